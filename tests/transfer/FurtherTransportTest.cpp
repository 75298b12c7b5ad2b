// The transport of both further back-ends as one table: answers and HTTP
// failures, what is logged where, and which answer code ends the token,
// against each fake back-end on loopback.

#include "tests/transfer/TransferFixture.h"

#include <memory>

namespace {

const QString Refused = QStringLiteral("服务拒绝访问！请重新登录");

struct InternalTransferSide {
    using Fixture = TransferFixture;
    static void post(const QString& url, const QString& json, bool withToken, QString& reply) {
        UnitInternalTransfer::PostJson(url, json, withToken, reply);
    }
    static constexpr const char* ExpiryCode = "2";
    static constexpr const char* OtherCode = "30"; // the other back-end's expiry code
    static constexpr const char* TransportLog = "InternalTransfer";
    static constexpr const char* FailureLog = "InternalTransfer";
    static constexpr bool FailureLogsRequest = true;
    static const std::string& loginPath() { return FakeInternalTransferBackend::LoginPath; }
    static const std::string& issuedToken() { return FakeInternalTransferBackend::Token; }
    static QString& token() { return UnitInternalTransfer::Token; }
    static int& tokenMinutes() { return UnitInternalTransfer::TokenMinutes; }
    static std::string loginAnswer() { return FakeInternalTransferBackend::loginAnswer(); }
};

struct Pelta2Side {
    using Fixture = Pelta2Fixture;
    static void post(const QString& url, const QString& json, bool withToken, QString& reply) {
        UnitPelta2::PostJson(url, json, withToken, reply);
    }
    static constexpr const char* ExpiryCode = "30";
    static constexpr const char* OtherCode = "2";
    static constexpr const char* TransportLog = "Pelta2";
    static constexpr const char* FailureLog = "pelta2";
    static constexpr bool FailureLogsRequest = false;
    static const std::string& loginPath() { return FakePelta2Backend::LoginPath; }
    static const std::string& issuedToken() { return FakePelta2Backend::Token; }
    static QString& token() { return UnitPelta2::Token; }
    static int& tokenMinutes() { return UnitPelta2::TokenMinutes; }
    static std::string loginAnswer() { return FakePelta2Backend::loginAnswer(); }
};

// A list answer of n records of some fifty fields, as a busy day's page holds.
std::string bigPage(int n) {
    std::string rows;
    for (int i = 0; i < n; ++i) {
        rows += i ? "," : "";
        rows += R"({"id":")" + std::to_string(i) + '"';
        for (int f = 0; f < 50; ++f) {
            rows += R"(,"field)" + std::to_string(f) + R"(":"value of the field")";
        }
        rows += '}';
    }
    return R"({"code":"0","msg":"ok","data":{"list":[)" + rows + "]}}";
}

template <class Side> class FurtherTransportTest : public Side::Fixture {};

using Sides = ::testing::Types<InternalTransferSide, Pelta2Side>;
TYPED_TEST_SUITE(FurtherTransportTest, Sides);

} // namespace

TYPED_TEST(FurtherTransportTest, AnswersAndHttpFailuresAsOneTable) {
    using Side = TypeParam;
    using Json = JsonUtil::Json;
    using Reply = FakeHttpServer::Reply;
    enum Kind { Accepted, Rejected, Failure };
    const std::string expiry = Side::ExpiryCode;
    const std::string other = Side::OtherCode;
    const struct {
        std::string name;
        Reply reply;
        bool withToken;
        Kind kind;
        Json code; // Failure: the client-made object's code …
        std::string commonCode;
        QString msg;      // … its msg (empty: the failure's own text)
        bool renewsLogin; // the next call with token logs in first
        int sends = 1;    // a call whose token the back-end ended goes out once more after a new login
    } cases[] = {
        {"text code 0", Reply::json(R"({"code":"0","msg":"ok","data":{"x":1}})"), true, Accepted, {}, "", {}, false},
        {"number code 0", Reply::json(R"({"code":0,"msg":"ok","result":[]})"), true, Accepted, {}, "", {}, false},
        {"expiry code", Reply::json(R"({"code":)" + expiry + R"(,"msg":"x"})"), true, Rejected, {}, "", {}, true, 2},
        {"expiry code as text",
         Reply::json(R"({"code":")" + expiry + R"(","msg":"x"})"),
         true,
         Rejected,
         {},
         "",
         {},
         true,
         2},
        {"expiry code without token",
         Reply::json(R"({"code":)" + expiry + R"(,"msg":"x"})"),
         false,
         Rejected,
         {},
         "",
         {},
         false},
        {"the other back-end's expiry code",
         Reply::json(R"({"code":)" + other + R"(,"msg":"x"})"),
         true,
         Rejected,
         {},
         "",
         {},
         false},
        {"code 1", Reply::json(R"({"code":"1","msg":"单据不存在"})"), true, Rejected, {}, "", {}, false},
        {"401", Reply::withStatus(401), true, Failure, "401", "401", Refused, true, 2},
        {"403", Reply::withStatus(403), true, Failure, "403", "403", Refused, true, 2},
        {"401 without token", Reply::withStatus(401), false, Failure, -1, "401", "HTTP/1.1 401 Unauthorized", false},
        {"500", Reply::withStatus(500), true, Failure, "500", "500", QStringLiteral("服务错误！请稍等后，再测试！"),
         false},
        {"404", Reply::withStatus(404), true, Failure, "404", "404", QStringLiteral("未能连接主服务器,查看网络连接！"),
         false},
        {"HTML 200", Reply::withStatus(200, "<html>hello</html>"), true, Failure, -1, "200", {}, false},
        {"a page of 500 records", Reply::json(bigPage(500)), true, Accepted, {}, "", {}, false},
    };
    FakeHttpServer& server = this->server;
    server.on("/api/y", R"({"code":"0"})");
    const QString request = QStringLiteral(R"({"a":"1"})");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        this->loggedIn();
        server.on("/api/x", c.reply);
        server.clearRequests();
        QDir(TestSupport::programDir() + QStringLiteral("/Log")).removeRecursively();

        QString reply;
        Side::post(QStringLiteral("api/x"), request, c.withToken, reply);
        if (c.kind != Failure) {
            EXPECT_EQ(reply.toStdString(), c.reply.body);
        } else {
            const Json e = this->parse(reply);
            EXPECT_EQ(e["code"], c.code);
            EXPECT_EQ(e["_COMMON_CODE_"], c.commonCode);
            EXPECT_EQ(e.size(), 3u);
            if (c.msg.isEmpty()) {
                EXPECT_FALSE(JsonUtil::text(e, "msg").isEmpty());
            } else {
                EXPECT_EQ(JsonUtil::text(e, "msg"), c.msg);
            }
        }
        // A refusal is logged with its request to the transport log; a
        // failure with its reason (and, where the back-end says so, the
        // request) to the failure log.
        const QString transportLog = this->dayLog(QString::fromUtf8(Side::TransportLog));
        const QString failureLog = this->dayLog(QString::fromUtf8(Side::FailureLog));
        EXPECT_EQ(transportLog.contains(request), c.kind == Rejected || (c.kind == Failure && Side::FailureLogsRequest))
            << transportLog.toStdString();
        EXPECT_EQ(failureLog.contains(QStringLiteral("报错")), c.kind == Failure) << failureLog.toStdString();

        EXPECT_EQ(server.count("/api/x"), c.sends);

        QString next;
        Side::post(QStringLiteral("api/y"), request, true, next);
        EXPECT_EQ(this->backend.logins(), (c.sends - 1) + (c.renewsLogin ? 1 : 0));
        if (c.renewsLogin) {
            const auto order = server.requests();
            ASSERT_EQ(order.size(), size_t(2 * c.sends + 1));
            EXPECT_EQ(order[order.size() - 2].path, Side::loginPath());
            EXPECT_EQ(order.back().path, "/api/y");
        }
    }
}

// The back-end can drop a session before the token's expiry (its restart):
// it then ends the token (its expiry code, HTTP 401 or 403) and does nothing
// with the call. The call goes out once more after a new login, with the new
// session, and its answer is the caller's. A second such answer, or a login
// that fails, leaves the caller that answer (the back-end's text, or the
// error object of the HTTP status); the login is never sent twice for it,
// also when the token's life is so short that it is stale again at once.
TYPED_TEST(FurtherTransportTest, CallRefusedForItsTokenIsSentOnceMoreAfterANewLogin) {
    using Side = TypeParam;
    using Json = JsonUtil::Json;
    using Reply = FakeHttpServer::Reply;
    const std::string expiryAnswer = R"({"code":)" + std::string(Side::ExpiryCode) + R"(,"msg":"token失效"})";
    const struct {
        const char* name;
        Reply reply;
        std::string httpCode; // the error object's code and "_COMMON_CODE_"; empty: the answer is the reply
    } endings[] = {
        {"HTTP 403", Reply::withStatus(403), "403"},
        {"HTTP 401", Reply::withStatus(401), "401"},
        {"the expiry code", Reply::json(expiryAnswer), ""},
    };
    enum class Then { Accepts, RefusesAgain, RefusesTheLogin };
    const struct {
        const char* name;
        Then then;
        int sends;
        int tokenMinutes = 30;
    } cases[] = {
        {"the back-end then accepts", Then::Accepts, 2},
        {"a token life of 0 minutes", Then::Accepts, 2, 0},
        {"the token ended again", Then::RefusesAgain, 2},
        {"the login refused", Then::RefusesTheLogin, 1},
    };
    // Each reading of the clock is a millisecond later, so that a token of 0
    // minutes is stale as soon as it is stored.
    const auto ticks = std::make_shared<int>(0);
    Clock::setForTests([start = this->now, ticks] { return start.addMSecs(++*ticks); });
    const std::string dropped = "tok-dropped-by-restart";
    const std::string accepted = R"({"code":"0","msg":"成功","data":{"id":"9"}})";
    FakeHttpServer& server = this->server;
    const QString request = QStringLiteral(R"({"a":"1"})");
    for (const auto& ending : endings) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(ending.name) + ", " + c.name);
            const bool acceptsNewToken = c.then == Then::Accepts;
            server.on("/api/x", [acceptsNewToken, accepted, ended = ending.reply](const FakeHttpServer::Recorded& r) {
                return acceptsNewToken && r.header("token") == Side::issuedToken() ? Reply::json(accepted) : ended;
            });
            server.on(Side::loginPath(),
                      c.then == Then::RefusesTheLogin ? Reply::withStatus(403) : Reply::json(Side::loginAnswer()));
            this->loggedIn();
            Side::token() = QString::fromStdString(dropped);
            Side::tokenMinutes() = c.tokenMinutes;
            server.clearRequests();

            QString reply;
            Side::post(QStringLiteral("api/x"), request, true, reply);

            const auto order = server.requests();
            ASSERT_EQ(order.size(), size_t(c.sends + 1));
            EXPECT_EQ(order[0].path, "/api/x");
            EXPECT_EQ(order[0].header("token"), dropped);
            EXPECT_EQ(order[1].path, Side::loginPath());
            EXPECT_FALSE(order[1].hasHeader("token"));
            if (c.sends == 2) {
                EXPECT_EQ(order[2].path, "/api/x");
                EXPECT_EQ(order[2].header("Token"), Side::issuedToken());
                EXPECT_EQ(order[2].header("token"), Side::issuedToken());
                EXPECT_EQ(order[2].text(), request);
            }
            if (c.then == Then::Accepts) {
                EXPECT_EQ(reply.toStdString(), accepted);
                EXPECT_EQ(Side::token().toStdString(), Side::issuedToken());
            } else if (ending.httpCode.empty()) {
                EXPECT_EQ(reply.toStdString(), expiryAnswer);
            } else {
                const Json e = this->parse(reply);
                EXPECT_EQ(e["code"], ending.httpCode);
                EXPECT_EQ(e["_COMMON_CODE_"], ending.httpCode);
                EXPECT_EQ(JsonUtil::text(e, "msg"), Refused);
            }
        }
    }
}
