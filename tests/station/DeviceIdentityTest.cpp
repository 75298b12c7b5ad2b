/*
 * Checks the order in which the station finds its machine code: the settings, then the registry,
 * then a new GUID. The three sources are passed in as functions, so a fake can hold the registry
 * value, record each read and write, and make a write fail. The result names the source used and
 * says whether the settings must be written, which is the case whenever the code did not come from
 * them.
 */
#include "station/core/DeviceIdentity.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

using Station::IdentitySource;

// A registry and GUID source that records what it is asked.
struct FakeIdentity {
    QString registryValue;
    bool writeFails = false;
    QString guid = QStringLiteral("0F8E1C2A-1111-4222-8333-944455556666");
    QStringList reads;
    QStringList writes;

    // The functions hold a pointer to this fake, so it must outlive them. They read its members
    // when called.
    Station::IdentitySources sources() {
        Station::IdentitySources s;
        s.readRegistry = [this](const QString& subKey, const QString& name, QString& value) {
            reads << subKey + QLatin1Char('/') + name;
            value = registryValue;
        };
        s.writeRegistry = [this](const QString& subKey, const QString& name, const QString& value) {
            writes << subKey + QLatin1Char('/') + name + QLatin1Char('=') + value;
            // The attempt is recorded even when it is made to fail.
            return !writeFails;
        };
        s.newGuid = [this] { return guid; };
        return s;
    }
};

TEST(DeviceIdentity, SettingsComeFirst) {
    FakeIdentity fake;
    fake.registryValue = QStringLiteral("REG");
    const auto r =
        Station::ResolveDeviceIdentity(QStringLiteral("FROM-SETTINGS"), QStringLiteral("key"), fake.sources());
    EXPECT_EQ(r.machineCode, "FROM-SETTINGS");
    EXPECT_EQ(r.source, IdentitySource::Settings);
    EXPECT_FALSE(r.settingsNeedWrite());
    // A code in the settings ends the search before the registry is asked.
    EXPECT_TRUE(fake.reads.isEmpty());
}

TEST(DeviceIdentity, RegistryWhenTheSettingsHaveNone) {
    FakeIdentity fake;
    fake.registryValue = QStringLiteral(" REG-1 ");
    // Settings of blanks alone count as none, and the registry's value is trimmed.
    const auto r = Station::ResolveDeviceIdentity(QStringLiteral("   "), QStringLiteral("qpegGamhfgf"), fake.sources());
    EXPECT_EQ(r.machineCode, "REG-1");
    EXPECT_EQ(r.source, IdentitySource::Registry);
    EXPECT_TRUE(r.settingsNeedWrite());
    EXPECT_EQ(fake.reads, QStringList{QStringLiteral("qpegGamhfgf/deviceId")});
    EXPECT_TRUE(fake.writes.isEmpty());
}

TEST(DeviceIdentity, NewGuidIsWrittenToTheRegistry) {
    FakeIdentity fake;
    const auto r = Station::ResolveDeviceIdentity(QString(), QStringLiteral("qpegGamhfgf"), fake.sources());
    EXPECT_EQ(r.machineCode, fake.guid);
    EXPECT_EQ(r.source, IdentitySource::NewGuid);
    EXPECT_FALSE(r.registryWriteFailed);
    EXPECT_TRUE(r.settingsNeedWrite());
    EXPECT_EQ(fake.writes, QStringList{QStringLiteral("qpegGamhfgf/deviceId=") + fake.guid});
}

TEST(DeviceIdentity, FailedRegistryWriteStillUsesTheGuid) {
    FakeIdentity fake;
    fake.writeFails = true;
    const auto r = Station::ResolveDeviceIdentity(QString(), QStringLiteral("qpegGamhfgf"), fake.sources());
    EXPECT_EQ(r.machineCode, fake.guid);
    // The failure is reported but does not discard the code, which can still be kept in the
    // settings.
    EXPECT_TRUE(r.registryWriteFailed);
    EXPECT_TRUE(r.settingsNeedWrite());
}

TEST(DeviceIdentity, NoGuidWritesNothingToTheRegistry) {
    FakeIdentity fake;
    // Without a GUID the code stays empty, and an empty value must not be stored as an identity.
    fake.guid.clear();
    const auto r = Station::ResolveDeviceIdentity(QString(), QStringLiteral("k"), fake.sources());
    EXPECT_TRUE(r.machineCode.isEmpty());
    EXPECT_TRUE(fake.writes.isEmpty());
}

} // namespace
