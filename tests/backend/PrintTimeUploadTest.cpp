/*
 * Runs the print-time and base64 picture-upload calls of UnitOrvane against the fixture's fake
 * server. Each of the two call tests sets a reply for a path, makes the call, then checks the
 * output argument and the request the server recorded. The last test sends nothing and only
 * compares the held password defaults.
 */
#include "tests/backend/OrvaneFixture.h"

#include "foundation/velkToolUnit.h"

namespace {
class PrintTimeUploadTest : public OrvaneFixture {};
} // namespace

TEST_F(PrintTimeUploadTest, PrintTimeFromTheServerElseTheLocalTime) {
    // The fallback rows can match only while the fixture holds the clock at this moment.
    const QString local = QStringLiteral("2026-12-15 10:00:00");
    const struct {
        Reply reply;
        QString time;
    } cases[] = {
        {Reply::json(R"({"code":0,"data":"2026-12-15 09:58:31"})"), QStringLiteral("2026-12-15 09:58:31")},
        {Reply::json(R"({"code":"0","data":"  "})"), local}, // blank: the local time stays
        {Reply::json(R"({"code":0})"), local},
        {Reply::json(R"({"code":1,"msg":"x","data":"2000-01-01 00:00:00"})"), local},
        {Reply::withStatus(500), local},
        {Reply::withStatus(200, "<html/>"), local},
    };
    for (const auto& c : cases) {
        server.on("/api/sys/printTime", c.reply);
        // Starts filled, so a call that left its output untouched would fail the comparison.
        QString time = "stale";
        UnitOrvane::OVGetPrintTime(time);
        EXPECT_EQ(time, c.time) << c.reply.body;
    }
    EXPECT_EQ(server.last("/api/sys/printTime").body, "{}");
    EXPECT_FALSE(server.last("/api/sys/printTime").hasHeader("token"));
    EXPECT_EQ(server.count("/api/sys/login"), 0);

    UnitOrvane::PlatformUrl = "http://127.0.0.1:1/"; // nobody listens there
    QString time;
    UnitOrvane::OVGetPrintTime(time);
    EXPECT_EQ(time, local);
}

TEST_F(PrintTimeUploadTest, UploadReturnsThePicturePath) {
    server.on("/api/sys/file/upload64Img", R"({"code":0,"data":{"data":"/upload/2026/12/a b.jpg"}})");
    QString url = "stale";
    UnitOrvane::OVUploadImage64(QStringLiteral("  "), url);
    // A blank picture still clears the caller's old path, and no request goes out.
    EXPECT_TRUE(url.isEmpty());
    EXPECT_TRUE(server.requests().empty());

    UnitOrvane::OVUploadImage64(QStringLiteral("/9j/4AAQSkZJRg=="), url);
    // The path comes back as sent, its space unescaped.
    EXPECT_EQ(url, "/upload/2026/12/a b.jpg");
    EXPECT_EQ(server.last("/api/sys/file/upload64Img").body, R"({"code":"/9j/4AAQSkZJRg=="})");
    EXPECT_TRUE(dayLog("velkImageUpload").contains(QStringLiteral("上传图片base64接口成功")));

    server.on("/api/sys/file/upload64Img", R"({"code":1,"msg":"too big"})");
    UnitOrvane::OVUploadImage64(QStringLiteral("AAAA"), url);
    // The path of the earlier upload was still in url, so a refused upload must clear it.
    EXPECT_TRUE(url.isEmpty());
    EXPECT_TRUE(dayLog("velkImageUpload").contains(QStringLiteral("上传图片base64接口失败")));
}

TEST_F(PrintTimeUploadTest, DefaultOperatorPasswordIsHeldInStoredForm) {
    // Stored form is the MD5 lower-case hex of the MD5 lower-case hex.
    EXPECT_EQ(UnitOrvane::DefaultReprintPwd, velkToolUnit::Md5LowerHex(velkToolUnit::Md5LowerHex("807294")));
    EXPECT_EQ(UnitOrvane::ReprintPwd, UnitOrvane::DefaultReprintPwd);
}
