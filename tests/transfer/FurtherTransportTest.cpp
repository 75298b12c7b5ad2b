// The transport of both further back-ends as one table: answers and HTTP
// failures, what is logged where, and which answer code ends the token,
// against each fake back-end on loopback.

#include "tests/transfer/TransferFixture.h"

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
    } cases[] = {
        {"text code 0", Reply::json(R"({"code":"0","msg":"ok","data":{"x":1}})"), true, Accepted, {}, "", {}, false},
        {"number code 0", Reply::json(R"({"code":0,"msg":"ok","result":[]})"), true, Accepted, {}, "", {}, false},
        {"expiry code", Reply::json(R"({"code":)" + expiry + R"(,"msg":"x"})"), true, Rejected, {}, "", {}, true},
        {"expiry code as text",
         Reply::json(R"({"code":")" + expiry + R"(","msg":"x"})"),
         true,
         Rejected,
         {},
         "",
         {},
         true},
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
        {"401", Reply::withStatus(401), true, Failure, "401", "401", Refused, true},
        {"403", Reply::withStatus(403), true, Failure, "403", "403", Refused, true},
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

        QString next;
        Side::post(QStringLiteral("api/y"), request, true, next);
        EXPECT_EQ(this->backend.logins(), c.renewsLogin ? 1 : 0);
        if (c.renewsLogin) {
            const auto order = server.requests();
            ASSERT_EQ(order.size(), 3u);
            EXPECT_EQ(order[1].path, Side::loginPath());
            EXPECT_EQ(order[2].path, "/api/y");
        }
    }
}
