#include "foundation/JsonUtil.h"

#include <gtest/gtest.h>

using JsonUtil::Json;

TEST(JsonUtilTest, ParseKeepsKeyOrderAndReportsErrorsWithoutThrowing) {
    const auto ok = JsonUtil::parse(QStringLiteral(R"({"z":1,"a":"车","m":[1,2]})"));
    ASSERT_TRUE(ok.ok);
    EXPECT_EQ(JsonUtil::dump(ok.value), QStringLiteral(R"({"z":1,"a":"车","m":[1,2]})"));

    for (const char* bad : {"<html></html>", "", "{\"a\":", "{} x"}) {
        const auto r = JsonUtil::parse(QString::fromLatin1(bad));
        EXPECT_FALSE(r.ok) << bad;
        EXPECT_FALSE(r.error.isEmpty()) << bad;
    }
}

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
    EXPECT_EQ(JsonUtil::integer(v, "u"), 0); // out of range
    EXPECT_TRUE(JsonUtil::codeIsZero(Json::parse(R"({"code":0})")));
    EXPECT_TRUE(JsonUtil::codeIsZero(Json::parse(R"({"code":"0"})")));
    EXPECT_FALSE(JsonUtil::codeIsZero(Json::parse(R"({"msg":"no code"})")));
    EXPECT_FALSE(JsonUtil::codeIsZero(Json::parse(R"([0])")));
}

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
