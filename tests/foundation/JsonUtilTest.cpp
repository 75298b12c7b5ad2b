/*
 * Checks the JSON helpers for parsing, reading members by dotted path and masking secrets before a
 * text is written out. Parsing has to return errors as values, without quoting the text, and to
 * refuse deep nesting early. Masking works on parsed JSON where it can and falls back on plain
 * text for anything else, so both ways are tested with the same kinds of keys. The nesting test
 * also reads the error log that the refused parse writes.
 */
#include "foundation/JsonUtil.h"
#include "foundation/velkLogUnit.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

using JsonUtil::Json;

TEST(JsonUtilTest, ParseKeepsKeyOrderAndReportsErrorsWithoutThrowing) {
    // The keys are deliberately not in alphabetical order, so a parser that sorts them would fail
    // the comparison of the dumped text.
    const auto ok = JsonUtil::parse(QStringLiteral(R"({"z":1,"a":"车","m":[1,2]})"));
    ASSERT_TRUE(ok.ok);
    EXPECT_EQ(JsonUtil::dump(ok.value), QStringLiteral(R"({"z":1,"a":"车","m":[1,2]})"));

    // Text after a complete value is an error too, as in the last one.
    for (const char* bad : {"<html></html>", "", "{\"a\":", "{} x"}) {
        const auto r = JsonUtil::parse(QString::fromLatin1(bad));
        EXPECT_FALSE(r.ok) << bad;
        EXPECT_FALSE(r.error.isEmpty()) << bad;
    }
}

// Missing and null members read as empty text and 0, and so does a path that goes through
// something that is no object. As an integer, 2.5 is cut to 2 and blanks are ignored, but "4x"
// gives 0 because the whole text must be a number.
TEST(JsonUtilTest, MembersAsTextAndInteger) {
    const Json v = Json::parse(R"({"s":"12","i":-7,"u":18446744073709551615,"f":2.5,"b":true,"n":null,
                                   "o":{"k":"v","deep":{"x":"y"}},"t":" 42 ","w":"4x"})");
    const struct {
        const char* path;
        QString text;
        qint64 integer;
    } cases[] = {
        {"s", "12", 12},
        {"i", "-7", -7},
        {"f", "2.5", 2},
        {"b", "true", 1},
        {"n", "", 0},
        {"missing", "", 0},
        {"o.k", "v", 0},
        {"o.deep.x", "y", 0},
        {"o.nope.x", "", 0},
        {"s.x", "", 0},
        {"t", " 42 ", 42},
        {"w", "4x", 0},
        {"o.deep", R"({"x":"y"})", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JsonUtil::text(v, c.path), c.text) << c.path;
        EXPECT_EQ(JsonUtil::integer(v, c.path), c.integer) << c.path;
    }
    // The value is 2^64 - 1, more than a qint64 holds; it must not wrap to -1.
    EXPECT_EQ(JsonUtil::integer(v, "u"), 0); // out of range
    EXPECT_TRUE(JsonUtil::codeIsZero(Json::parse(R"({"code":0})")));
    EXPECT_TRUE(JsonUtil::codeIsZero(Json::parse(R"({"code":"0"})")));
    EXPECT_FALSE(JsonUtil::codeIsZero(Json::parse(R"({"msg":"no code"})")));
    EXPECT_FALSE(JsonUtil::codeIsZero(Json::parse(R"([0])")));
}

// Keys that merely contain the word password are masked as well, and so are Client and
// configValue3. Key order and the other values stay as they are.
TEST(JsonUtilTest, MaskHidesEverySecretAtAnyDepth) {
    const QString in = QStringLiteral(
        R"({"username":"Admin","password":"e10adc39","data":{"token":"abc","user":{"loginPassword":"x",)"
        R"("ReprintPassword":"y"}},"list":[{"configNo":"internalTransfer","configValue3":"pw3"}],"Client":"c1"})");
    EXPECT_EQ(JsonUtil::mask(in),
              QStringLiteral(R"({"username":"Admin","password":"******","data":{"token":"******","user":)"
                             R"({"loginPassword":"******","ReprintPassword":"******"}},"list":[{"configNo":)"
                             R"("internalTransfer","configValue3":"******"}],"Client":"******"})"));
    // Text that is not JSON (cut off, or framed by other words) is masked too.
    EXPECT_EQ(JsonUtil::mask(QStringLiteral(R"(请求 {"password" : "p\"w", "token":12, "b":1)")),
              QStringLiteral(R"(请求 {"password" : "******", "token":"******", "b":1)"));
    EXPECT_EQ(JsonUtil::mask(QStringLiteral("plain text")), QStringLiteral("plain text"));
}

TEST(JsonUtilTest, TextsNestedTooDeepAreRefusedBeforeTheyAreParsed) {
    const auto nested = [](int depth, const char* open, const char* close) {
        return QString::fromLatin1(open).repeated(depth) + QStringLiteral("1") +
               QString::fromLatin1(close).repeated(depth);
    };
    for (const auto& [open, close] : {std::pair{"[", "]"}, std::pair{R"({"a":)", "}"}}) {
        SCOPED_TRACE(open);
        // 100000 levels could exhaust the stack of a recursive parser, so the depth has to be
        // found before parsing.
        const QString deep = nested(100000, open, close);
        const auto r = JsonUtil::parse(deep);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, QStringLiteral("JSON nested deeper than 256 levels"));
        EXPECT_EQ(JsonUtil::mask(deep), deep); // masked as text, never walked
        // The limit itself is allowed: 256 levels pass and 257 are refused.
        EXPECT_TRUE(JsonUtil::parse(nested(JsonUtil::MaxDepth, open, close)).ok);
        EXPECT_FALSE(JsonUtil::parse(nested(JsonUtil::MaxDepth + 1, open, close)).ok);
    }
    // Brackets inside strings are text.
    EXPECT_TRUE(JsonUtil::parse(QStringLiteral(R"(["\"%1"])").arg(QStringLiteral("[{").repeated(1000))).ok);
    // The refusals above must also be in the error log, which is read as GBK.
    EXPECT_TRUE(TestSupport::readGbkFile(velkLogUnit::NamedLogPath(QStringLiteral("ErrorLog")))
                    .contains(QStringLiteral("nested deeper than 256 levels")));
}

TEST(JsonUtilTest, ParseErrorsNeverQuoteTheText) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"code":0,"data":{"token":"tok-5f1e9a77)", "tok-5f1e9a77"}, // cut off inside a string
        {R"({"password":pw-4711x})", "pw-4711x"},                       // a bare word
        {R"({"token":"ab\u12zz-secret"})", "ab\\u12zz"},                // a broken escape
        {R"({"pwd":7e4711999})", "7e4711999"},                          // a number out of range
        {R"({"token":"tok-77"} trailing-secret)", "trailing-secret"},
    };
    for (const auto& [text, secret] : cases) {
        const auto r = JsonUtil::parse(QString::fromUtf8(text));
        EXPECT_FALSE(r.ok) << text;
        EXPECT_FALSE(r.error.isEmpty()) << text;
        // Error texts may end up in logs, so they must not repeat the part of the input where
        // parsing stopped.
        EXPECT_FALSE(r.error.contains(QString::fromUtf8(secret))) << r.error.toStdString();
    }
}

TEST(JsonUtilTest, MaskOfALongTextThatIsNoJsonStillMasks) {
    const QString secret = QStringLiteral("s").repeated(100000);
    // The leading words make this no JSON, so it is masked as text. The key PWD is found despite
    // its capitals, and its bare number is replaced by a quoted mask.
    const QString text = QStringLiteral("x").repeated(30000) + QStringLiteral(R"( {"token":")") + secret +
                         QStringLiteral(R"(", "PWD" : 4711, "b":1)");
    const QString masked = JsonUtil::mask(text);
    // Twenty characters are enough to notice a secret that is masked only in part.
    EXPECT_FALSE(masked.contains(secret.left(20)));
    EXPECT_FALSE(masked.contains(QStringLiteral("4711")));
    EXPECT_TRUE(masked.endsWith(QStringLiteral(R"( {"token":"******", "PWD" : "******", "b":1)")));
    // Cut off inside the secret.
    EXPECT_EQ(JsonUtil::mask(QStringLiteral(R"({"password":")") + secret), QStringLiteral(R"({"password":"******")"));
}
