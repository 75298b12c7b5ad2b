#pragma once
// The station's device identity: the settings' machine code, else the
// registry value "deviceId" under the application key, else a new GUID
// (without braces) that is written to the registry. Whenever the settings
// had none, the caller writes the settings back so the code is kept there.

#include <QString>

#include <functional>

namespace Station {

struct IdentitySources {
    // ReadRegistryValue(subKey, name, value): value empty when there is none.
    std::function<void(const QString&, const QString&, QString&)> readRegistry;
    // WriteRegistryValue(subKey, name, value): False when it failed.
    std::function<bool(const QString&, const QString&, const QString&)> writeRegistry;
    // A new GUID without braces; empty when none can be made.
    std::function<QString()> newGuid;
};

// The registry and GUID routines of the system tools.
IdentitySources SystemIdentitySources();

enum class IdentitySource { Settings, Registry, NewGuid, None };

struct IdentityResult {
    QString machineCode;
    IdentitySource source = IdentitySource::None;
    bool registryWriteFailed = false;

    // The settings file had no machine code: write the settings back.
    bool settingsNeedWrite() const { return source != IdentitySource::Settings; }
};

IdentityResult ResolveDeviceIdentity(const QString& storedCode, const QString& appKey, const IdentitySources& sources);

// The start-up log's line on where the identity is kept: the registry file
// when it was read from there or written there, the settings file when it
// came from there or was written into it (settingsHoldIt).
QString IdentityKeptText(const IdentityResult& result, bool settingsHoldIt, const QString& settingsPath,
                         const QString& registryPath);

} // namespace Station
