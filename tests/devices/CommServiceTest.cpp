/*
 * Checks the call to the scale service against a fake HTTP server: a reading comes back as compact
 * JSON, while failures come back as an error object and are written to the service log. Each test
 * scripts /getdata, calls PostCommService through call() and compares the response text. The clock
 * is fixed because the log's folder and file name are built from the date.
 */
#include "devices/CommService.h"
#include "foundation/velkLogUnit.h"
#include "platform/clock/Clock.h"
#include "tests/common/TestSupport.h"
#include "tests/fakes/FakeHttpServer.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

class CommServiceTest : public ::testing::Test {
protected:
    using Reply = FakeHttpServer::Reply;
    FakeHttpServer service;

    void SetUp() override {
        Clock::setForTests([] { return QDateTime(QDate(2026, 12, 15), QTime(8, 0, 0)); });
        velkLogUnit::SetLogDebugEnabled(false); // the service log is written all the same
    }
    void TearDown() override {
        // An empty function takes the fixed clock away again; both settings are global and would
        // otherwise reach later tests.
        Clock::setForTests({});
        velkLogUnit::SetLogDebugEnabled(true);
    }
    QString call() {
        QString response;
        PostCommService(service.url() + "getdata", response);
        return response;
    }
    static QString commLog() {
        return TestSupport::readGbkFile(TestSupport::programDir() + "/Log/Debug/2026-12/velkComm_20261215.txt");
    }
};

} // namespace

TEST_F(CommServiceTest, ReadingIsReturnedReserialisedAndNotLogged) {
    service.on("/getdata", R"({ "COM1" : {"value": 18120, "stable":"true"},
                                "COM2" : {"value": 0.5, "stable":"false"} })");
    // Blanks and line breaks are gone, but the order of the keys and the numbers 18120 and 0.5 are
    // kept.
    EXPECT_EQ(call(), R"({"COM1":{"value":18120,"stable":"true"},"COM2":{"value":0.5,"stable":"false"}})");
    const auto req = service.last("/getdata");
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.version, "HTTP/1.0");
    EXPECT_TRUE(req.body.empty());
    EXPECT_EQ(req.header("Content-Type"), "application/x-www-form-urlencoded; charset=UTF-8");
    EXPECT_EQ(req.header("Connection"), "close");
    EXPECT_FALSE(req.hasHeader("token"));
    // A missing log reads as empty. The log folder is not cleared between tests, so this holds as
    // long as nothing was logged earlier in the same process.
    EXPECT_TRUE(commLog().isEmpty());
}

TEST_F(CommServiceTest, ServiceErrorAnswerIsLoggedRaw) {
    service.on("/getdata", R"({"code": 1, "message":"COM3 打不开"})");
    EXPECT_EQ(call(), QStringLiteral(R"({"code":1,"message":"COM3 打不开"})"));
    EXPECT_TRUE(commLog().contains(QStringLiteral(R"({"code":1,"message":"COM3 打不开"})")));
}

TEST_F(CommServiceTest, FailuresBecomeTheServiceErrorObject) {
    const struct {
        Reply reply;
        QString response; // empty: only code and _COMMON_CODE_ are checked
        std::string commonCode;
    } cases[] = {
        {Reply::withStatus(500),
         QStringLiteral(R"({"code":-1,"_COMMON_CODE_":"500","message":"打印服务错误！请稍等后，再测试！"})"), "500"},
        {Reply::withStatus(404),
         QStringLiteral(R"({"code":-1,"_COMMON_CODE_":"404","message":"未能连接打印服务,查看网络连接！或轮询com口 "})"),
         "404"},
        {Reply::withStatus(401),
         QStringLiteral(R"({"code":-1,"_COMMON_CODE_":"401","message":"HTTP/1.1 401 Unauthorized"})"), "401"},
        {Reply::withStatus(200, "not json"), QString(), "200"},
    };
    for (const auto& c : cases) {
        service.on("/getdata", c.reply);
        const QString response = call();
        const auto parsed = JsonUtil::parse(response);
        // The parse must succeed before its fields are read; the response is always JSON, even
        // when the service sent none.
        ASSERT_TRUE(parsed.ok);
        EXPECT_EQ(parsed.value["code"], -1);
        EXPECT_EQ(parsed.value["_COMMON_CODE_"], c.commonCode);
        if (!c.response.isEmpty()) {
            EXPECT_EQ(response, c.response);
        }
        EXPECT_TRUE(commLog().contains(response));
    }
    QString response;
    PostCommService("  ", response);
    // A blank address gives _COMMON_CODE_ "200" although nothing was sent, unlike the back-end
    // call, which leaves it empty.
    EXPECT_EQ(response, QStringLiteral(R"({"code":-1,"_COMMON_CODE_":"200","message":"post请求地址 url不能为空"})"));
}

TEST_F(CommServiceTest, SilentOrMissingServiceEndsWithinItsTimeouts) {
    service.on("/getdata", Reply::never());
    QElapsedTimer t;
    t.start();
    const auto parsed = JsonUtil::parse(call());
    EXPECT_EQ(parsed.value["code"], -1);
    EXPECT_EQ(parsed.value["_COMMON_CODE_"], "-1");
    // Two timeouts of 1.5 s each plus 1 s of slack for a busy machine.
    EXPECT_LT(t.elapsed(), 3000 + 1000); // 1.5 s connect + 1.5 s read at the very most

    QString response;
    // Here the connection itself fails instead of the read, and both end with the same "-1".
    PostCommService("http://127.0.0.1:1/getdata", response);
    EXPECT_EQ(JsonUtil::parse(response).value["_COMMON_CODE_"], "-1");
}
