#include "foundation/Tarm.h"
#include "platform/text/Gbk.h"

#include <gtest/gtest.h>

namespace {

TEST(TarmTest, FilterCharsKeepsTheClassesOfItsMode) {
    struct Case {
        const char* text;
        int mode;
        bool stop;
        const char* expected;
    };
    const Case cases[] = {
        {" A1.b-2 ", 0, false, "A1.b2"},
        {" A1.b-2 ", 0, true, "A1.b"},
        {"P.O 42.5R", 1, false, ".42.5"},
        {"a1B2", 2, false, "aB"},
        {"AbC", 3, false, "AC"},
        {"AbC", 4, false, "b"},
        {"水泥P.O42.5R袋装", 5, false, "水泥袋装"},
        {"水泥P.O42.5R", 0, false, "P.O42.5R"},
        {"P.O水泥42.5", 0, true, "P.O"},
        {"abc", 9, false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TarmUtils.FilterChars(QString::fromUtf8(c.text), c.mode, c.stop), QString::fromUtf8(c.expected))
            << c.text << " mode " << c.mode;
    }
}

TEST(TarmTest, FilterCharsNeverTestsOrReadsPastASecondByte) {
    // 0xB5 0x41 is one two-byte character whose second byte is the letter A.
    EXPECT_EQ(TarmUtils.FilterChars(QByteArray("\xB5"
                                               "A1"),
                                    0, false),
              QByteArray("1"));
    // A lead byte at the end has no partner: mode 5 keeps nothing of it.
    EXPECT_EQ(TarmUtils.FilterChars(QByteArray("\xCB\xAE"
                                               "x\xCB"),
                                    5, false),
              QByteArray("\xCB\xAE"));
    EXPECT_EQ(TarmUtils.FilterChars(QByteArray("ab\xCB"), 0, false), QByteArray("ab"));
}

TEST(TarmTest, UnescapeUnicodeDecodesEscapesIntoGbk) {
    struct Case {
        const char* text;
        int mode;
        const char* expected;
    };
    const Case cases[] = {
        {"\\U5F20\\u4e09", 0, "张三"},
        {"x\\u005Cu0041y", 0, "xAy"}, // the decoded backslash forms a new escape
        {"ab\\u4e", 0, "ab一"},       // U+4E00 from two digits at the end
        {"\\u5f20\\u5F20", 0, "张张"},
        {"&#x5F20;&#x41;", 1, "张&#x41;"},
        {"\\U5F20", 2, "\\u5F20"},
        {"no marker", 0, "no marker"},
        {"a\\u", 0, "a\\u"},                // marker at the end
        {"\\uZZZZ\\u4e09", 0, "\\uZZZZ三"}, // marker without hex digits stays
        {"\\u00e9", 0, "é"},
        {"\\u00ff", 0, "?"}, // ÿ has no GBK form
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TarmUtils.UnescapeUnicode(QString::fromUtf8(c.text), c.mode), QString::fromUtf8(c.expected))
            << c.text;
    }
}

TEST(TarmTest, UnescapeUnicodeIgnoresABackslashThatIsASecondByte) {
    // 0x81 0x5C is one GBK character whose second byte is "\".
    const QByteArray text("\x81\x5Cu0041");
    EXPECT_EQ(TarmUtils.UnescapeUnicode(text, 0), text);
    EXPECT_EQ(TarmUtils.UnescapeUnicode(QByteArray("\x81\x5C\\u0041"), 0), QByteArray("\x81\x5C"
                                                                                      "A"));
}

TEST(TarmTest, HexValues) {
    EXPECT_EQ(TTarm::HexDigitValue('7'), 7);
    EXPECT_EQ(TTarm::HexDigitValue('a'), 10);
    EXPECT_EQ(TTarm::HexDigitValue('F'), 15);
    EXPECT_EQ(TTarm::HexWordValue("5F20"), Gbk::encode(QStringLiteral("张")));
    EXPECT_EQ(TTarm::HexWordValue("0041XYZ"), QByteArray("A"));
}

} // namespace
