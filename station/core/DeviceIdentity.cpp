/*
 * Takes the station's machine code from the first place that has one: the stored setting, the
 * registry, then a fresh GUID. Registry and GUID access goes through the callbacks in
 * IdentitySources. The result's source and registryWriteFailed later tell IdentityKeptText which
 * places to name in the log line.
 */
#include "station/core/DeviceIdentity.h"

#include "foundation/velkLogUnit.h"
#include "station/core/MainScreenState.h"

#include <QStringList>

namespace Station {

IdentityResult ResolveDeviceIdentity(const QString& storedCode, const QString& appKey, const IdentitySources& sources) {
    IdentityResult r;
    if (!storedCode.trimmed().isEmpty()) {
        // Blanks alone count as no code, but a real code is passed on exactly as stored.
        r.machineCode = storedCode;
        r.source = IdentitySource::Settings;
        return r;
    }
    QString fromRegistry;
    if (sources.readRegistry) {
        sources.readRegistry(appKey, DeviceIdValueName, fromRegistry);
    }
    // Trimmed, so that the code kept in the settings (which come back trimmed)
    // is the same one from the first start on.
    fromRegistry = fromRegistry.trimmed();
    if (!fromRegistry.isEmpty()) {
        r.machineCode = fromRegistry;
        r.source = IdentitySource::Registry;
        return r;
    }
    // A missing callback ends like a failed one: empty code, source still None, one error logged.
    const QString guid = sources.newGuid ? sources.newGuid().trimmed() : QString();
    if (guid.isEmpty()) {
        velkLogUnit::WriteErrorLog(QStringLiteral("device identity: no GUID could be made"));
        return r;
    }
    r.machineCode = guid;
    r.source = IdentitySource::NewGuid;
    // A missing writer counts as a failed write; the GUID is still returned, so the caller can
    // keep it in the settings.
    if (!sources.writeRegistry || !sources.writeRegistry(appKey, DeviceIdValueName, guid)) {
        r.registryWriteFailed = true;
        velkLogUnit::WriteErrorLog(QStringLiteral("device identity not written to the registry; kept in the settings"));
    }
    return r;
}

QString IdentityKeptText(const IdentityResult& result, bool settingsHoldIt, const QString& settingsPath,
                         const QString& registryPath) {
    if (result.machineCode.isEmpty()) {
        return QStringLiteral("没有设备编号");
    }
    QStringList places;
    if (result.source == IdentitySource::Registry ||
        (result.source == IdentitySource::NewGuid && !result.registryWriteFailed)) {
        places << registryPath;
    }
    if (settingsHoldIt) {
        places << settingsPath;
    }
    QString text = places.isEmpty() ? QStringLiteral("设备编号未能保存")
                                    : QStringLiteral("设备编号保存在 ") + places.join(QStringLiteral(" 和 "));
    // After a failed write with the code in the settings, the text names settingsPath and then
    // adds in brackets that registryPath is not writable.
    if (result.registryWriteFailed) {
        text += QStringLiteral("（") + registryPath + QStringLiteral(" 不可写）");
    }
    return text;
}

} // namespace Station
