/*
 * Checks how the station's settings travel between the FormLayout.ini file and memory. Tests write
 * a section by hand, read it over fresh defaults and compare the fields, or write settings out and
 * look at the file's bytes. Some settings are not fields of the settings object but globals, such
 * as the platform address, the login and the debug-log switch, so a read changes them as a side
 * effect and the fixture puts them back. Further tests cover protected passwords, refused files,
 * the cached store, the delete mode and the timer intervals.
 */
#include "station/core/StationSettings.h"
#include "backend/UnitOrvane.h"
#include "foundation/ProtectedText.h"
#include "foundation/UMyUtils.h"
#include "foundation/velkToolUnit.h"
#include "foundation/velkLogUnit.h"
#include "platform/text/Gbk.h"
#include "tests/common/TestSupport.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using Station::LoadSaveSettings;
using Station::SettingKind;
using Station::StationSettings;

QString layoutPath() {
    return TestSupport::programDir() + QStringLiteral("/bin/FormLayout.ini");
}

QString errorLogPath() {
    return velkLogUnit::NamedLogPath(QStringLiteral("ErrorLog"));
}
QString errorLog() {
    return TestSupport::readGbkFile(errorLogPath());
}

// Writes the whole file anew, with the section header in front, so keys from an earlier call are
// gone. A failed ASSERT in here leaves just this helper, and the calling test runs on.
void writeSection(const QString& body) {
    ASSERT_TRUE(TestSupport::writeFile(layoutPath(), Gbk::encode(QStringLiteral("[FRMMAIN_ORVANE]\r\n") + body)));
}

// Defaults go in before the read because a key that is missing from the file leaves its field
// unchanged. Mode 0 reads; the globals behind some keys are changed as well.
StationSettings readSettings() {
    StationSettings s;
    Station::ApplyDefaults(s);
    EXPECT_TRUE(LoadSaveSettings(s, 0, &UMyUtils::FormIniValue));
    return s;
}

// Saves the platform address and user before a test and restores them afterwards, together with
// the other globals that the settings reach. Without that, a value read in one test would be taken
// for a default in the next.
class StationSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_url = UnitOrvane::PlatformUrl;
        m_user = UnitOrvane::LoginUser;
    }
    void TearDown() override {
        UnitOrvane::PlatformUrl = m_url;
        UnitOrvane::LoginUser = m_user;
        UnitOrvane::LoginPwd.clear();
        UnitOrvane::LoginTissueId.clear();
        UnitOrvane::LoginTissueName.clear();
        UnitOrvane::DefaultReprintPwd = UnitOrvane::ShippedReprintPwd;
        velkLogUnit::SetLogDebugEnabled(true);
    }
    QString m_url;
    QString m_user;
};

TEST_F(StationSettingsTest, DefaultsWithoutAFile) {
    const StationSettings s = readSettings();
    EXPECT_EQ(s.printCompany, "rera");
    EXPECT_EQ(s.weightIPRate, "700");
    EXPECT_EQ(s.rasterIPRate, "800");
    EXPECT_EQ(s.a.interval, "10000");
    EXPECT_EQ(s.b.maxLike, "60");
    EXPECT_EQ(s.b.rightScreen, "0");
    EXPECT_EQ(s.outputOpenGate, "0");
    EXPECT_FALSE(s.a.enabled);
    EXPECT_FALSE(s.finishWeightAutoClear);
    EXPECT_TRUE(s.machineCode.isEmpty());
    EXPECT_TRUE(velkLogUnit::LogDebugEnabled());
    EXPECT_EQ(UnitOrvane::PlatformUrl, m_url); // the back-end keeps its own default
    EXPECT_TRUE(UnitOrvane::LoginPwd.isEmpty());
}

TEST_F(StationSettingsTest, ReadAppliesTheKindOfEachKey) {
    // The kinds differ in how they treat blanks and odd values: texts are trimmed, and a text of
    // blanks keeps its default. A yes/no key counts as on just for "1", so "true" gives False, and
    // an empty one is False rather than the default.
    writeSection(QStringLiteral("MACHINECODE= AB-12 \r\n"
                                "PRINTCOMPANY=   \r\n" // blanks keep the default
                                "INPUTPRINTER=打印机1\r\n"
                                "OUTPUTOPENGATE=yes\r\n" // anything but "1" is "0"
                                "POSTSERVERENABLED=  1  \r\n"
                                "AENABLED=1\r\n"
                                "BENABLED=\r\n"            // empty Boolean is False
                                "RASTER_BENABLED=true\r\n" // only "1" is True
                                "LOGDEBUG=\r\n"            // present and empty: switches the log off
                                "BLEFTIP=192.168.1.12\r\n"
                                "RASTER3_CAPTION=X10\r\n"
                                "OV_PLATFORMURL=http://10.0.0.5:26000/\r\n"
                                "OV_LOGINPWD=0123abcd\r\n"));
    const StationSettings s = readSettings();
    EXPECT_EQ(s.machineCode, "AB-12");
    EXPECT_EQ(s.printCompany, "rera");
    EXPECT_EQ(s.inputPrinter, "打印机1");
    EXPECT_EQ(s.outputOpenGate, "0");
    EXPECT_EQ(s.postServerEnabled, "1");
    EXPECT_TRUE(s.a.enabled);
    EXPECT_FALSE(s.b.enabled);
    EXPECT_FALSE(s.b.rasterEnabled);
    EXPECT_FALSE(velkLogUnit::LogDebugEnabled());
    EXPECT_EQ(s.b.leftIP, "192.168.1.12");
    // RASTER3_CAPTION belongs to the second lane's left curtain, which its key does not show.
    EXPECT_EQ(s.b.leftCurtainCaption, "X10");
    EXPECT_EQ(UnitOrvane::PlatformUrl, "http://10.0.0.5:26000/");
    EXPECT_EQ(UnitOrvane::LoginPwd, "0123abcd");
    EXPECT_EQ(UnitOrvane::LoginUser, m_user); // missing: unchanged
}

TEST_F(StationSettingsTest, MissingBooleanKeepsItsDefault) {
    // The file exists but has no LOGDEBUG line. The log then keeps its default of on, unlike a
    // line that is present and empty, which switches it off.
    writeSection(QStringLiteral("AENABLED=0\r\n"));
    readSettings();
    EXPECT_TRUE(velkLogUnit::LogDebugEnabled());
}

TEST_F(StationSettingsTest, IntervalsAreNumbersWithALowerBound) {
    struct Case {
        const char* stored;
        const char* weightRate;
        const char* rasterRate;
    };
    // The lower bounds are the defaults themselves, 700 and 800: 650 is raised to them and 1200 is
    // kept. "0900" comes back as "900", so the number is written out again and not copied as text.
    const Case cases[] = {
        {"650", "700", "800"},  {"1200", "1200", "1200"}, {"abc", "700", "800"},
        {"0900", "900", "900"}, {"-5", "700", "800"},     {"", "700", "800"}, // empty keeps the default
    };
    for (const Case& c : cases) {
        writeSection(QStringLiteral("WEIGHTIPRATE=%1\r\nRASTERIPRATE=%1\r\n").arg(QString::fromUtf8(c.stored)));
        const StationSettings s = readSettings();
        EXPECT_EQ(s.weightIPRate, c.weightRate) << c.stored;
        EXPECT_EQ(s.rasterIPRate, c.rasterRate) << c.stored;
    }
}

TEST_F(StationSettingsTest, WriteStoresEveryFieldAndReadsItBack) {
    // Give every setting a value of its own, write, and read into fresh defaults.
    StationSettings written;
    Station::ApplyDefaults(written);
    int n = 0;
    // The loop walks the table of keys, so a key added to the table is covered without changing
    // this test. The counter gives neighbouring settings different values, and the check below
    // repeats the same count in the same order.
    for (const Station::SettingKey& k : Station::SettingKeys()) {
        ++n;
        if (k.kind == SettingKind::Boolean) {
            // A Boolean without a flag pointer lives outside the settings object and is reached
            // through setFlag and getFlag.
            if (k.binding.flag != nullptr) {
                *k.binding.flag(written) = n % 2 == 0;
            } else {
                // The debug log is on by default, so storing False makes a value that was not
                // written or not read stand out.
                k.binding.setFlag(false);
            }
        } else if (k.kind == SettingKind::Interval) {
            *k.binding.text(written) = QString::number(1000 + n);
        } else if (k.kind == SettingKind::Flag) {
            *k.binding.text(written) = QStringLiteral("1");
        } else if (k.kind == SettingKind::Digest) {
            *k.binding.text(written) = QStringLiteral("%1").arg(n, 32, 10, QLatin1Char('0'));
        } else {
            *k.binding.text(written) = QStringLiteral("值%1").arg(n);
        }
    }
    ASSERT_TRUE(LoadSaveSettings(written, 1, &UMyUtils::FormIniValue));

    // Settings kept in globals still hold the written values at this point; they are set back so
    // that the read has to fetch them from the file.
    UnitOrvane::PlatformUrl = m_url;
    UnitOrvane::LoginPwd.clear();
    UnitOrvane::DefaultReprintPwd = UnitOrvane::ShippedReprintPwd;
    velkLogUnit::SetLogDebugEnabled(true);
    StationSettings read = readSettings();
    n = 0;
    for (const Station::SettingKey& k : Station::SettingKeys()) {
        ++n;
        StationSettings& r = read;
        if (k.kind == SettingKind::Boolean) {
            const bool expected = k.binding.flag != nullptr ? n % 2 == 0 : false;
            const bool got = k.binding.flag != nullptr ? *k.binding.flag(r) : k.binding.getFlag();
            EXPECT_EQ(got, expected) << k.name.toStdString();
        } else {
            // Values are chosen to pass the reader unchanged: intervals start at 1001, above both
            // lower bounds, and digests are the counter padded to 32 digits. Equality therefore
            // means a true round trip.
            EXPECT_EQ(*k.binding.text(r), *k.binding.text(written)) << k.name.toStdString();
        }
    }
    EXPECT_FALSE(velkLogUnit::LogDebugEnabled());
}

TEST_F(StationSettingsTest, FileIsGbkUpperCasedAndOwnerOnly) {
    // The stored 650 is raised to 700 while reading, so the write below puts 700 in the file.
    writeSection(QStringLiteral("WEIGHTIPRATE=650\r\n"));
    StationSettings s = readSettings();
    s.machineCode = QStringLiteral("CD0EEEAD-5563-4C14-8135-A7D5EB697CCF");
    s.printCompany = QStringLiteral("水泥厂");
    ASSERT_TRUE(LoadSaveSettings(s, 1, &UMyUtils::FormIniValue));

    const QByteArray bytes = TestSupport::readFile(layoutPath());
    EXPECT_TRUE(bytes.contains("[FRMMAIN_ORVANE]"));
    EXPECT_TRUE(bytes.contains("MACHINECODE=CD0EEEAD-5563-4C14-8135-A7D5EB697CCF\r\n"));
    EXPECT_TRUE(bytes.contains(Gbk::encode(QStringLiteral("PRINTCOMPANY=水泥厂\r\n"))));
    EXPECT_TRUE(bytes.contains("WEIGHTIPRATE=700\r\n"));  // the clamped value
    // The line break in front ties the match to the start of a line, so a longer key that ends in
    // the same letters would not satisfy it.
    EXPECT_TRUE(bytes.contains("\r\nINPUTPRINTER=\r\n")); // empty texts are written empty
    EXPECT_TRUE(bytes.contains("\r\nLOGDEBUG=1\r\n"));
    const QFile::Permissions perms = QFileInfo(layoutPath()).permissions();
    EXPECT_TRUE(perms.testFlag(QFile::ReadOwner));
    EXPECT_FALSE(perms.testFlag(QFile::ReadGroup));
    EXPECT_FALSE(perms.testFlag(QFile::ReadOther));
}

TEST_F(StationSettingsTest, LoginDigestIsStoredProtectedAndAClearOneStillRead) {
    writeSection(QStringLiteral("OV_LOGINPWD=0123abcd\r\n")); // an older file
    StationSettings s = readSettings();
    EXPECT_EQ(UnitOrvane::LoginPwd, "0123abcd");
    // Reading a clear password sets this mark, and a successful write clears it, since the file
    // then holds the protected form.
    EXPECT_TRUE(s.rewriteNeeded);

    ASSERT_TRUE(LoadSaveSettings(s, 1, &UMyUtils::FormIniValue));
    EXPECT_FALSE(s.rewriteNeeded);
    const QString text = TestSupport::readGbkFile(layoutPath());
    EXPECT_FALSE(text.contains(QStringLiteral("0123abcd")));
    EXPECT_TRUE(text.contains(QStringLiteral("OV_LOGINPWD=ENC1:")));
    UnitOrvane::LoginPwd.clear();
    // A second read takes the protected value back to the same digest and no longer asks for a
    // rewrite.
    EXPECT_FALSE(readSettings().rewriteNeeded);
    EXPECT_EQ(UnitOrvane::LoginPwd, "0123abcd");

    // Protected on another machine (or changed): not read, and said so.
    ProtectedText::setKeyMaterialForTests("another machine");
    writeSection(QStringLiteral("OV_LOGINPWD=") + ProtectedText::protect(QStringLiteral("0123abcd")) +
                 QStringLiteral("\r\n"));
    ProtectedText::setKeyMaterialForTests({});
    UnitOrvane::LoginPwd.clear();
    readSettings();
    EXPECT_TRUE(UnitOrvane::LoginPwd.isEmpty());
    EXPECT_TRUE(errorLog().contains(QStringLiteral("OV_LoginPwd: the protected value cannot be read")));

    // An empty password is written empty.
    StationSettings none;
    Station::ApplyDefaults(none);
    // The password is a global and not part of the new object; it is empty here because the failed
    // read above left it so.
    ASSERT_TRUE(LoadSaveSettings(none, 1, &UMyUtils::FormIniValue));
    EXPECT_TRUE(TestSupport::readGbkFile(layoutPath()).contains(QStringLiteral("\r\nOV_LOGINPWD=\r\n")));
}

// The setting takes a digest of 32 hexadecimal digits, in either case and with blanks around it,
// and keeps it in lower case. An absent or empty key leaves the shipped value silently, while a
// value of another form is refused with a line in the error log.
TEST_F(StationSettingsTest, DefaultOperatorPasswordIsASettingInStoredForm) {
    const struct {
        const char* line; // none: the key is absent
        QString expected;
        bool refused;
    } cases[] = {
        {nullptr, UnitOrvane::ShippedReprintPwd, false},
        {"OV_DEFAULTREPRINTPWD=0123456789abcdef0123456789abcdef", "0123456789abcdef0123456789abcdef", false},
        {"OV_DEFAULTREPRINTPWD= 0123456789ABCDEF0123456789ABCDEF ", "0123456789abcdef0123456789abcdef", false},
        {"OV_DEFAULTREPRINTPWD=", UnitOrvane::ShippedReprintPwd, false},
        {"OV_DEFAULTREPRINTPWD=807294", UnitOrvane::ShippedReprintPwd, true}, // the password itself, not its digest
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line ? c.line : "absent");
        // The log is removed for each case, so that a refusal found in it belongs to the line just
        // read.
        QFile::remove(errorLogPath());
        writeSection(c.line ? QString::fromUtf8(c.line) + QStringLiteral("\r\n") : QString());
        readSettings();
        EXPECT_EQ(UnitOrvane::DefaultReprintPwd, c.expected);
        EXPECT_EQ(errorLog().contains(QStringLiteral("OV_DefaultReprintPwd: not an MD5 digest")), c.refused);
        // An accepted digest would otherwise remain in the global and show up in the next case as
        // if it were the default.
        UnitOrvane::DefaultReprintPwd = UnitOrvane::ShippedReprintPwd;
    }
    // The stored form is the MD5 digest of the digest's lower-case hexadecimal text, so the hash
    // is applied twice.
    EXPECT_EQ(UnitOrvane::ShippedReprintPwd, velkToolUnit::Md5LowerHex(velkToolUnit::Md5LowerHex("807294")));
}

TEST_F(StationSettingsTest, OversizedFileIsRefusedAndLeftAsItIs) {
    QByteArray big = Gbk::encode(QStringLiteral("[FRMMAIN_ORVANE]\r\nPRINTCOMPANY=厂\r\n"));
    // The filling alone is as long as the limit, so together with the section in front of it the
    // file is certain to be over it.
    big.append(QByteArray(static_cast<qsizetype>(UMyUtils::MaxFormLayoutBytes), ';'));
    ASSERT_TRUE(TestSupport::writeFile(layoutPath(), big));
    // Reading an oversized file still succeeds, but with the defaults: the company name in it is
    // not taken over.
    StationSettings s = readSettings();
    EXPECT_EQ(s.printCompany, "rera");
    EXPECT_TRUE(errorLog().contains(QStringLiteral("FormLayout.ini is larger than")));
    // Writing must fail here. The settings in memory are just defaults, and storing them would
    // replace the contents that could not be read.
    EXPECT_THROW(LoadSaveSettings(s, 1, &UMyUtils::FormIniValue), IniFile::Error);
    EXPECT_EQ(TestSupport::readFile(layoutPath()), big);
}

TEST_F(StationSettingsTest, StoreReadsTheFileOnceForAPass) {
    writeSection(QStringLiteral("PRINTCOMPANY=一厂\r\n"));
    // The store takes its copy of the file when it is created, so the second writeSection comes
    // too late to be seen through it.
    UMyUtils::FormIniStore store;
    writeSection(QStringLiteral("PRINTCOMPANY=二厂\r\nAENABLED=1\r\n")); // changed behind the store's back
    QString value;
    ASSERT_TRUE(store.value(Station::SettingsSection, QStringLiteral("printCompany"), value, 0));
    EXPECT_EQ(value, "一厂");
    // The key exists on disk by now but not in the store's copy, so the lookup reports it as
    // missing.
    EXPECT_FALSE(store.value(Station::SettingsSection, QStringLiteral("aEnabled"), value, 0));
    // Writes reach the file at once, from the store's copy.
    value = QStringLiteral("三厂");
    ASSERT_TRUE(store.value(Station::SettingsSection, QStringLiteral("printCompany"), value, 1));
    EXPECT_EQ(readSettings().printCompany, "三厂");
}

TEST_F(StationSettingsTest, DeleteModeErasesTheSectionAtTheNextRead) {
    writeSection(QStringLiteral("PRINTCOMPANY=厂\r\nAENABLED=1\r\n"));
    StationSettings s = readSettings();
    ASSERT_EQ(s.printCompany, "厂");
    // The mode argument selects the work: 0 reads, 1 writes and 2 deletes the section.
    EXPECT_TRUE(LoadSaveSettings(s, 5, &UMyUtils::FormIniValue)); // 5 counts as 2
    EXPECT_EQ(s.printCompany, "厂");                              // no field changes
    const StationSettings again = readSettings();
    EXPECT_EQ(again.printCompany, "rera");
    EXPECT_FALSE(again.a.enabled);
}

TEST_F(StationSettingsTest, UnknownModeTouchesNothing) {
    int calls = 0;
    StationSettings s;
    // Mode 6 is rejected before the callback is used; the counter proves that no key was passed to
    // it.
    EXPECT_FALSE(LoadSaveSettings(s, 6, [&calls](const QString&, const QString&, QString&, int) {
        ++calls;
        return true;
    }));
    EXPECT_EQ(calls, 0);
}

TEST(TimerInterval, ZeroOrBelowOrNoNumberGivesTheDefault) {
    EXPECT_EQ(Station::TimerInterval(QStringLiteral("10000"), 10000), 10000);
    // No lower bound applies here: 300 is accepted although the default is 700. Raising small
    // values is done when the settings file is read, where 650 becomes 700.
    EXPECT_EQ(Station::TimerInterval(QStringLiteral("300"), 700), 300);
    EXPECT_EQ(Station::TimerInterval(QStringLiteral("0"), 10000), 10000);
    EXPECT_EQ(Station::TimerInterval(QStringLiteral("-1"), 800), 800);
    EXPECT_EQ(Station::TimerInterval(QStringLiteral("x"), 800), 800);
}

} // namespace
