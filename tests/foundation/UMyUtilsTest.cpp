#include "foundation/UMyUtils.h"
#include "platform/ini/IniFile.h"
#include "platform/text/Gbk.h"
#include "tests/common/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

using UMyUtils::FormIniValue;

QString layoutText() {
    return TestSupport::readGbkFile(UMyUtils::FormLayoutPath());
}

bool read(const QString& section, const QString& key, QString& value) {
    return FormIniValue(section, key, value, 0);
}
bool write(const QString& section, const QString& key, QString value) {
    return FormIniValue(section, key, value, 1);
}
bool remove(const QString& section, const QString& key) {
    QString unused;
    return FormIniValue(section, key, unused, 2);
}

TEST(FormIniValue, PathsLieInBinBesideTheProgram) {
    EXPECT_EQ(UMyUtils::BinDir(), TestSupport::programDir() + "/bin/");
    EXPECT_EQ(UMyUtils::FormLayoutPath(), TestSupport::programDir() + "/bin/FormLayout.ini");
    EXPECT_EQ(UMyUtils::GridsWidthPath(), TestSupport::programDir() + "/bin/Gridswidth.ini");
}

TEST(FormIniValue, UpperCasedNamesOwnerOnlyGbkFile) {
    EXPECT_TRUE(write("TFrmMain", "loginPwd", QStringLiteral("口令")));
    EXPECT_EQ(TestSupport::readFile(UMyUtils::FormLayoutPath()),
              Gbk::encode(QStringLiteral("[TFRMMAIN]\r\nLOGINPWD=口令\r\n")));
    EXPECT_EQ(QFile(UMyUtils::FormLayoutPath()).permissions() &
                  (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
              0);
    QString v;
    EXPECT_TRUE(read("tfrmmain", "LOGINPWD", v));
    EXPECT_EQ(v, QStringLiteral("口令"));
}

TEST(FormIniValue, ReadsTrimmedWritesUntrimmedMissingKeyKeepsValue) {
    EXPECT_TRUE(write("S", "K", "  padded  "));
    EXPECT_TRUE(layoutText().contains("K=  padded  \r\n"));
    QString v = "old";
    EXPECT_TRUE(read("S", "K", v));
    EXPECT_EQ(v, "padded");
    v = "caller";
    EXPECT_FALSE(read("S", "NOKEY", v));
    EXPECT_EQ(v, "caller");
    EXPECT_FALSE(read("NOSECTION", "K", v));
    EXPECT_EQ(v, "caller");
    EXPECT_FALSE(FormIniValue("S", "K", v, 3));
}

TEST(FormIniValue, MarkedSectionIsErasedAtItsNextRead) {
    TestSupport::writeFile(UMyUtils::FormLayoutPath(), "[OTHER]\r\nA=1\r\n[FORM]\r\nX=1\r\n!@#DelFlag= !@#123 \r\n");
    QString v = "keep";
    EXPECT_FALSE(read("form", "x", v));
    EXPECT_EQ(v, "keep");
    IniFile ini(UMyUtils::FormLayoutPath());
    EXPECT_EQ(ini.sections(), QStringList{"OTHER"});
}

TEST(FormIniValue, DeleteMarksTheSectionAndAWriteKeepsTheMark) {
    write("FORM", "A", "1");
    write("FORM", "B", "2");
    EXPECT_TRUE(remove("Form", "a"));
    {
        IniFile ini(UMyUtils::FormLayoutPath());
        EXPECT_EQ(ini.keys("FORM"), (QStringList{"B", "!@#DelFlag"}));
        EXPECT_EQ(ini.readString("FORM", UMyUtils::DelFlagKey), UMyUtils::DelFlagValue);
    }
    // A write after the mark keeps it: the next read erases the new key too.
    EXPECT_TRUE(write("FORM", "C", "3"));
    QString v;
    EXPECT_FALSE(read("FORM", "C", v));
    EXPECT_FALSE(IniFile(UMyUtils::FormLayoutPath()).sectionExists("FORM"));
}

TEST(FormIniValue, DeletingAMissingKeyWritesNoMark) {
    write("FORM", "A", "1");
    EXPECT_FALSE(remove("FORM", "NOKEY"));
    EXPECT_FALSE(remove("NOSECTION", "A"));
    EXPECT_EQ(IniFile(UMyUtils::FormLayoutPath()).keys("FORM"), QStringList{"A"});
    EXPECT_FALSE(IniFile(UMyUtils::FormLayoutPath()).sectionExists("NOSECTION"));
}

TEST(FormIniValue, FileErrorsPropagate) {
    // bin/ cannot be created where a file of that name stands.
    TestSupport::writeFile(TestSupport::programDir() + "/bin", "x");
    QString v = "1";
    EXPECT_THROW(FormIniValue("S", "K", v, 1), IniFile::Error);
    EXPECT_THROW(FormIniValue("S", "K", v, 0), IniFile::Error);
}

struct KeyCase {
    int mode;
    const char* text;
    int selStart;
    int selEnd;
    char key;
    bool accepted;
};

TEST(NumberKeyRule, Table) {
    const KeyCase cases[] = {
        // Control keys pass, the apostrophe never, whatever the mode.
        {2, "12", 2, 2, '\b', true},
        {4, "12.34", 5, 5, '\r', true},
        {1, "ab", 2, 2, '\'', false},
        {9, "ab", 2, 2, '\'', false},
        {77, "", 0, 0, '\'', false},
        {77, "", 0, 0, 'x', true},
        // Modes 0 and 1: no leading sign, underscore or point.
        {0, "", 0, 0, '-', false},
        {0, "", 0, 0, '_', false},
        {0, "ab", 0, 0, '-', false},
        {0, "ab", 2, 2, '-', true},
        {0, "ab", 2, 2, '_', true},
        {0, "ab", 2, 2, '.', false},
        {0, "ab", 2, 2, 'Z', true},
        {0, "ab", 2, 2, '7', true},
        {0, "ab", 2, 2, ' ', false},
        {0, "ab", 2, 2, '#', false},
        {1, "", 0, 0, '.', false},
        {1, "", 0, 0, '_', false},
        {1, "ab", 2, 2, '.', true},
        {1, "ab", 2, 2, '#', true},
        {1, "", 0, 0, ' ', true},
        // Mode 2: integers; "." always refused, "-" only at the start and once.
        {2, "", 0, 0, '.', false},
        {2, "12", 2, 2, '.', false},
        {2, "12", 0, 0, '-', true},
        {2, "12", 1, 1, '-', false},
        {2, "-12", 0, 0, '-', false},
        {2, "-12", 0, 1, '-', true}, // replaces the selected sign
        {2, "12", 2, 2, 'a', false},
        {2, "123456", 6, 6, '9', true},
        // Mode 4: two decimals.
        {4, "12.34", 5, 5, '5', false},
        {4, "12.3", 4, 4, '5', true},
        {4, "12.34", 5, 5, '.', false},
        {4, "12.34", 0, 0, '.', false},
        {4, "12.34", 1, 4, '.', true},  // the point lies in the selection
        {4, "12.34", 1, 1, '5', true},  // before the point
        {4, "12.34", 4, 5, '5', true},  // replaces a decimal
        {4, "1234", 2, 2, '.', true},   // two digits follow
        {4, "1234", 1, 1, '.', false},  // three would follow
        {4, "-12", 0, 2, '.', false},   // a sign and a selection from the start
        {4, " 12.3 ", 4, 4, '5', true}, // the text is trimmed
        // Modes 3 and 8: one decimal, unlimited.
        {3, "1.2", 3, 3, '3', false},
        {3, "1.", 2, 2, '3', true},
        {8, "1.23456789", 10, 10, '1', true},
        // Grid modes give the rules of mode - 20.
        {24, "12.34", 5, 5, '5', false},
        {22, "", 0, 0, '.', false},
        {29, "", 0, 0, '.', true},
        {29, "", 0, 0, '\'', false},
    };
    for (const KeyCase& c : cases) {
        const QChar key = QLatin1Char(c.key);
        const QChar got = UMyUtils::NumberKeyRule(QString::fromLatin1(c.text), c.selStart, c.selEnd, key, c.mode);
        EXPECT_EQ(got, c.accepted ? key : QChar(0)) << "mode " << c.mode << " text \"" << c.text << "\" sel "
                                                    << c.selStart << "-" << c.selEnd << " key '" << c.key << "'";
    }
}

} // namespace
