/*
 * Tests a registry kept in a file: keys hold named strings, and a read or write returns a status
 * with a value or an error text. The tests work on paths below TestSupport::programDir() and
 * expect no leftovers there, as they begin from missing keys or end on a file that must not exist.
 * Key and value names match without regard to case.
 */
#include "platform/registry/Registry.h"

#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

class RegistryTest : public ::testing::Test {
protected:
    // Nothing here creates the reg folder, so the first write has to.
    QString file() const { return TestSupport::programDir() + "/reg/registry.ini"; }
};

TEST_F(RegistryTest, TestsNeverTouchTheMachinesFile) {
    EXPECT_EQ(Registry::defaultPath(), "/var/lib/weighstation/registry.ini");
    EXPECT_TRUE(Registry::path().startsWith(TestSupport::programDir() + "/"));
    EXPECT_EQ(Registry().filePath(), Registry::path());
}

TEST_F(RegistryTest, KeyMissingValueMissingAndFound) {
    Registry reg(file());
    EXPECT_EQ(reg.readString("SOFTWARE\\VelkERP\\app", "deviceId").status, Registry::Status::KeyMissing);
    EXPECT_FALSE(reg.keyExists("SOFTWARE\\VelkERP\\app"));
    ASSERT_TRUE(reg.writeString("SOFTWARE\\VelkERP\\app", "other", "1").ok());
    EXPECT_TRUE(reg.keyExists("software\\velkerp\\APP"));
    EXPECT_EQ(reg.readString("SOFTWARE\\VelkERP\\app", "deviceId").status, Registry::Status::ValueMissing);
    EXPECT_EQ(reg.readString("SOFTWARE\\VelkERP\\app", "OTHER").value, "1");
    // A sibling key is another key.
    EXPECT_EQ(reg.readString("SOFTWARE\\VelkERP\\app2", "other").status, Registry::Status::KeyMissing);
}

TEST_F(RegistryTest, ValuesComeBackExactly) {
    Registry reg(file());
    const QStringList values = {
        "", "  padded  ", "\"quoted\"", "'single'", "a=b;c", QStringLiteral("地磅 A"), "[not a section]"};
    for (int i = 0; i < values.size(); ++i) {
        const QString name = QStringLiteral("v%1").arg(i);
        ASSERT_TRUE(reg.writeString("K", name, values[i]).ok()) << i;
        // Read through a second Registry, so that the value has to come from the file and not from
        // the memory of the first.
        const Registry::Result r = Registry(file()).readString("K", name);
        EXPECT_EQ(r.status, Registry::Status::Ok) << i;
        EXPECT_EQ(r.value, values[i]) << i;
    }
    ASSERT_TRUE(reg.writeString("K", "v0", "replaced").ok());
    EXPECT_EQ(reg.readString("K", "v0").value, "replaced");
}

TEST_F(RegistryTest, KeyPathsAreNormalised) {
    EXPECT_EQ(Registry::normalizedKeyPath("SOFTWARE\\VelkERP\\"), "SOFTWARE\\VelkERP");
    // Leading, doubled and trailing backslashes drop out and the spaces round app are trimmed, so
    // differently typed paths reach one key.
    EXPECT_EQ(Registry::normalizedKeyPath("\\SOFTWARE\\\\VelkERP\\ app \\"), "SOFTWARE\\VelkERP\\app");
    Registry reg(file());
    ASSERT_TRUE(reg.writeString("SOFTWARE\\VelkERP\\app\\", "x", "1").ok());
    EXPECT_EQ(reg.readString("SOFTWARE\\\\VelkERP\\app", "x").value, "1");
}

TEST_F(RegistryTest, NamesAndValuesTheFileCannotHoldAreRefused) {
    Registry reg(file());
    struct Case {
        QString key, name, value;
    };
    // Each case has one bad part: an empty key or name, a bracket that would end the section, an
    // equals sign that would end the name, a line break, or a character that needs two UTF-16
    // units.
    const std::vector<Case> cases = {
        {"", "x", "1"},    {"a]b", "x", "1"},  {"a\nb", "x", "1"},       {"k", "", "1"},
        {"k", "a=b", "1"}, {"k", "x\ny", "1"}, {"k", "x", "two\nlines"}, {"k", "x", QStringLiteral("\U0001F600")},
    };
    for (const Case& c : cases) {
        const Registry::Result r = reg.writeString(c.key, c.name, c.value);
        EXPECT_EQ(r.status, Registry::Status::Failed) << c.key.toStdString() << "/" << c.name.toStdString();
        EXPECT_FALSE(r.error.isEmpty());
    }
    EXPECT_FALSE(QFile::exists(file()));
}

TEST_F(RegistryTest, FileErrorsAreFailuresWithTheirText) {
    ASSERT_TRUE(TestSupport::writeFile(TestSupport::programDir() + "/blocker", "x"));
    // A plain file stands where the folder should be, so the folder cannot be created whatever
    // rights the test runs with.
    Registry blocked(TestSupport::programDir() + "/blocker/registry.ini");
    const Registry::Result w = blocked.writeString("k", "x", "1");
    EXPECT_EQ(w.status, Registry::Status::Failed);
    EXPECT_TRUE(w.error.contains("blocker")) << w.error.toStdString();

    ASSERT_TRUE(QDir().mkpath(TestSupport::programDir() + "/adir"));
    Registry folder(TestSupport::programDir() + "/adir");
    // A path that cannot be read as a file is Failed, unlike a missing file, which gives
    // KeyMissing.
    EXPECT_EQ(folder.readString("k", "x").status, Registry::Status::Failed);
    EXPECT_EQ(folder.writeString("k", "x", "1").status, Registry::Status::Failed);
}

} // namespace
