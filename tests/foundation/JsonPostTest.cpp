/*
 * Checks how a JsonPost profile shapes a request and turns failures into the error object its
 * caller expects. A fake server on this machine answers with fixed replies and keeps the last
 * request, so both directions can be examined. otherPeer builds one unusual profile, and the tests
 * change single settings of it, such as the event handling or the size limit, before sending
 * again.
 */
#include "foundation/JsonPost.h"
#include "tests/fakes/FakeHttpServer.h"

#include <QTimer>

#include <gtest/gtest.h>

using JsonUtil::Json;
using Reply = FakeHttpServer::Reply;

namespace {

// A peer unlike the weighing back-end: text codes, a token rule for 403,
// no content type, escaped answers, no events let through.
JsonPost::Profile otherPeer() {
    JsonPost::Profile p;
    // The template for failures: a rule or transport error overwrites the codes, and the reason is
    // added under reasonKey.
    p.errorObject = Json::object({{"Success", false}, {"code", -1}, {"_COMMON_CODE_", "500"}});
    p.reasonKey = QStringLiteral("message");
    p.headers = JsonPost::browserHeaders({}, "close");
    p.connectTimeoutMs = 1000;
    p.readTimeoutMs = 1000;
    p.letEventsRun = false;
    // In order: the HTTP status, whether the request must have carried a token, the code to
    // report, the reason, and whether the token is to be expired.
    p.failureRules = {{403, true, "403", QStringLiteral("服务拒绝访问！请重新登录"), true}};
    // Runs before the answer is parsed; without it the escaped quotes would make the answer
    // invalid JSON.
    p.decodeAnswer = [](const QString& s) { return QString(s).replace(QStringLiteral("%22"), QStringLiteral("\"")); };
    return p;
}

} // namespace

TEST(JsonPostTest, ProfileShapesRequestAndFailures) {
    FakeHttpServer peer;
    peer.on("/ok", Reply::json("{%22Success%22:true}"));
    peer.on("/denied", Reply::withStatus(403));
    const JsonPost::Profile p = otherPeer();

    JsonPost::Outcome out = JsonPost::send(p, peer.url() + "ok", "{}", {{"Token", "t"}}, true);
    ASSERT_TRUE(out.answered);
    EXPECT_EQ(out.answer, Json::parse(R"({"Success":true})"));
    const auto req = peer.last("/ok");
    // The profile names no content type, so none may be added on its behalf.
    EXPECT_FALSE(req.hasHeader("Content-Type"));
    EXPECT_EQ(req.header("Connection"), "close");
    EXPECT_EQ(req.header("Token"), "t");

    out = JsonPost::send(p, peer.url() + "denied", "{}", {}, true);
    EXPECT_FALSE(out.answered);
    EXPECT_TRUE(out.expireToken);
    EXPECT_EQ(
        JsonUtil::dump(out.error),
        QStringLiteral(R"({"Success":false,"code":"403","_COMMON_CODE_":"403","message":"服务拒绝访问！请重新登录"})"));

    out = JsonPost::send(p, peer.url() + "denied", "{}", {}, false); // the rule needs a token
    EXPECT_FALSE(out.expireToken);
    // Without a matching rule the template's code stays -1 and the status line becomes the reason.
    EXPECT_EQ(out.error["code"], -1);
    EXPECT_EQ(out.error["message"], "HTTP/1.1 403 Forbidden");

    EXPECT_EQ(
        JsonUtil::dump(*JsonPost::refuseEmpty(p, " ", "{}", false)),
        QStringLiteral(R"({"Success":false,"code":-1,"_COMMON_CODE_":"500","message":"post请求地址 url不能为空"})"));
    // Only an empty address is refused with this flag; an empty body is let through.
    EXPECT_FALSE(JsonPost::refuseEmpty(p, "http://x/", "", false).has_value());
}

TEST(JsonPostTest, PendingEventsRunOnceBeforeAndAfterOnlyWhenTheProfileSaysSo) {
    FakeHttpServer peer;
    peer.on("/x", "{}");
    JsonPost::Profile p = otherPeer();
    int fired = 0;
    // Due at once, but it can only fire when events are processed. The first send must therefore
    // leave it waiting, and the second, with events allowed, lets it run.
    QTimer::singleShot(0, [&] { ++fired; });
    JsonPost::send(p, peer.url() + "x", "{}", {}, false);
    EXPECT_EQ(fired, 0);
    p.letEventsRun = true;
    JsonPost::send(p, peer.url() + "x", "{}", {}, false);
    EXPECT_EQ(fired, 1);
}

TEST(JsonPostTest, AnswerAboveTheProfilesCapFailsUndecoded) {
    FakeHttpServer peer;
    peer.on("/big", Reply::json(R"({"Success":true,"pad":")" + std::string(10000, 'x') + R"("})"));
    JsonPost::Profile p = otherPeer();
    int decoded = 0;
    p.decodeAnswer = [&decoded](const QString& s) {
        ++decoded;
        return s;
    };
    // The answer has over 10000 bytes. Above the limit neither the text nor the body is kept and
    // the decoder is not called; with 64 KiB the same answer passes and is decoded once.
    p.maxAnswerBytes = 4096;
    JsonPost::Outcome out = JsonPost::send(p, peer.url() + "big", "{}", {}, false);
    EXPECT_FALSE(out.answered);
    EXPECT_EQ(decoded, 0);
    EXPECT_TRUE(out.answerText.isEmpty());
    EXPECT_TRUE(out.http.body.isEmpty());
    EXPECT_EQ(out.error["code"], -1);
    EXPECT_EQ(out.error["message"], "Answer larger than 4096 bytes");

    p.maxAnswerBytes = 64 * 1024;
    out = JsonPost::send(p, peer.url() + "big", "{}", {}, false);
    EXPECT_TRUE(out.answered);
    EXPECT_EQ(decoded, 1);
}
