/*
 * Binds the three callbacks of IdentitySources to the system tools' registry and GUID routines,
 * which keeps ResolveDeviceIdentity free of direct system calls and able to run on other sources.
 */
#include "foundation/velkToolUnit.h"
#include "station/core/DeviceIdentity.h"

namespace Station {

IdentitySources SystemIdentitySources() {
    IdentitySources s;
    s.readRegistry = [](const QString& subKey, const QString& name, QString& value) {
        velkToolUnit::ReadRegistryValue(subKey, name, value);
    };
    s.writeRegistry = [](const QString& subKey, const QString& name, const QString& value) {
        return velkToolUnit::WriteRegistryValue(subKey, name, value);
    };
    s.newGuid = [] { return velkToolUnit::NewGuidNoBraces(); };
    return s;
}

} // namespace Station
