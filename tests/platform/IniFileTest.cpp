/*
 * Checks that IniFile reads and writes GBK files with CR LF line ends, and that Gbk converts and
 * cuts text without splitting a character. Writes are verified through the raw bytes or through a
 * second IniFile on the same path, so that a value held only in memory would not pass.
 */
#include "platform/ini/IniFile.h"
#include "platform/text/Gbk.h"
#include "tests/common/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// The tests share this path and count on finding no file there when they start.
QString iniPath() { return TestSupport::programDir() + QStringLiteral("/bin/test.ini"); }

TEST(IniFile, MissingFileReadsDefaults) {
    IniFile ini(iniPath());
    EXPECT_EQ(ini.readString("S", "K", "dflt"), "dflt");
    EXPECT_FALSE(ini.sectionExists("S"));
}

TEST(IniFile, NamesWithoutCaseValuesTrimmedAndUnquoted) {
    TestSupport::writeFile(iniPath(), Gbk::encode("[Main]\r\nKey1=  padded  \r\nKey2=\"quoted \"\r\nKey3='x'\r\n"));
    IniFile ini(iniPath());
    EXPECT_EQ(ini.readString("MAIN", "key1"), "padded");
    // The blank stands inside the quotes, so trimming does not reach it.
    EXPECT_EQ(ini.readString("main", "KEY2"), "quoted ");
    EXPECT_EQ(ini.readString("main", "KEY3"), "x");
    EXPECT_TRUE(ini.valueExists("MaIn", "kEy1"));
    EXPECT_FALSE(ini.valueExists("MaIn", "nokey"));
}

TEST(IniFile, WritesReachTheFileAtOnceAsGbkWithCrLf) {
    IniFile ini(iniPath());
    ini.writeString("FRMMAIN", "PLATE", QStringLiteral("  闽A12345"));
    const QByteArray raw = TestSupport::readFile(iniPath());
    // The leading blanks are written as given; it is reading that trims them.
    EXPECT_EQ(raw, Gbk::encode(QStringLiteral("[FRMMAIN]\r\nPLATE=  闽A12345\r\n")));
    IniFile other(iniPath());
    EXPECT_EQ(other.readString("frmmain", "plate"), QStringLiteral("闽A12345"));
}

TEST(IniFile, EraseAndDeleteKeepOtherSections) {
    IniFile ini(iniPath());
    ini.writeString("A", "x", "1");
    ini.writeString("B", "y", "2");
    // Section B already follows A in the file, yet this key must still land in A.
    ini.writeString("A", "z", "3");
    ini.deleteKey("a", "X");
    EXPECT_EQ(ini.keys("A"), QStringList{"z"});
    ini.eraseSection("b");
    EXPECT_EQ(ini.sections(), QStringList{"A"});
    EXPECT_EQ(IniFile(iniPath()).readString("A", "z"), "3");
}

TEST(IniFile, OwnerOnlyFile) {
    IniFile ini(iniPath());
    ini.setOwnerOnly(true);
    ini.writeString("S", "secret", "v");
    EXPECT_EQ(QFile(iniPath()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
}

TEST(IniFile, UnwritableFolderThrows) {
    // A plain file stands where a folder is needed, which fails for any user, even one that
    // permission bits would not stop.
    TestSupport::writeFile(TestSupport::programDir() + "/blocker", "x");
    IniFile ini(TestSupport::programDir() + "/blocker/sub/f.ini");
    EXPECT_THROW(ini.writeString("S", "K", "V"), IniFile::Error);
}

TEST(Gbk, RoundTripAndCuts) {
    const QString text = QStringLiteral("闽A12345请上磅");
    // Four Chinese characters of two bytes each and six ASCII characters: 4 x 2 + 6 = 14.
    EXPECT_EQ(Gbk::byteLength(text), 14);
    EXPECT_EQ(Gbk::decode(Gbk::encode(text)), text);
    // A cut never ends inside a two-byte character.
    EXPECT_EQ(Gbk::cutAtCharBoundary(Gbk::encode(text), 8), Gbk::encode(QStringLiteral("闽A12345")));
    // Byte 9 is the first half of the next character, so the cut falls back to 8; at 10 that
    // character fits whole.
    EXPECT_EQ(Gbk::cutAtCharBoundary(Gbk::encode(text), 9), Gbk::encode(QStringLiteral("闽A12345")));
    EXPECT_EQ(Gbk::cutAtCharBoundary(Gbk::encode(text), 10), Gbk::encode(QStringLiteral("闽A12345请")));
    // The emoji takes two UTF-16 units but becomes a single question mark.
    EXPECT_EQ(Gbk::encode(QStringLiteral("a😀b")), QByteArray("a?b"));
}

} // namespace
