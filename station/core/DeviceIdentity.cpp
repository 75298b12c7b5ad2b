#include "station/core/DeviceIdentity.h"

#include "foundation/velkLogUnit.h"
#include "station/core/MainScreenState.h"

namespace Station {

IdentityResult ResolveDeviceIdentity(const QString& storedCode, const QString& appKey, const IdentitySources& sources) {
    IdentityResult r;
    if (!storedCode.trimmed().isEmpty()) {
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
    const QString guid = sources.newGuid ? sources.newGuid().trimmed() : QString();
    if (guid.isEmpty()) {
        velkLogUnit::WriteErrorLog(QStringLiteral("device identity: no GUID could be made"));
        return r;
    }
    r.machineCode = guid;
    r.source = IdentitySource::NewGuid;
    if (!sources.writeRegistry || !sources.writeRegistry(appKey, DeviceIdValueName, guid)) {
        r.registryWriteFailed = true;
        velkLogUnit::WriteErrorLog(QStringLiteral("device identity not written to the registry; kept in the settings"));
    }
    return r;
}

} // namespace Station
