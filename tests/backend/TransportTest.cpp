/*
 * Runs the HTTP calls to the back-end against a local fake server and checks how addresses are
 * joined, what goes out, what failures turn into and when a login is made. A test scripts an
 * answer per path with server.on, makes the call, then compares the returned JSON text, the
 * requests the server recorded and, where logging matters, the day's log text. The token, its
 * expiry and the base address are static members of UnitOrvane, so tests that start from a valid
 * token set token and expiry together. Logins are recorded like other requests, so counting them
 * shows whether a call renewed the token first.
 */
#include "backend/UnitKestrom.h"
#include "backend/UnitKestrom_stk.h"
#include "devices/CommService.h"
#include "tests/backend/OrvaneFixture.h"
#include "tests/fakes/RawHttpPeer.h"

#include <QDir>
#include <QElapsedTimer>

#include <atomic>
#include <functional>

namespace {

class TransportTest : public OrvaneFixture {};

} // namespace

TEST_F(TransportTest, ResolveUrlJoinsPathsToTheBase) {
    const struct {
        QString base, url, resolved;
    } cases[] = {
        {"http://127.0.0.1:26000/", "api/sys/login", "http://127.0.0.1:26000/api/sys/login"},
        {"http://127.0.0.1:26000", "api/sys/login", "http://127.0.0.1:26000/api/sys/login"},
        {"http://127.0.0.1:26000/", "/api/sys/login", "http://127.0.0.1:26000//api/sys/login"},
        {"http://127.0.0.1:26000", "/api/sys/login", "http://127.0.0.1:26000/api/sys/login"},
        {"http://127.0.0.1:26000/", "  api/x  ", "http://127.0.0.1:26000/api/x"},
        {"http://127.0.0.1:26000/", "https://10.0.0.9/api/x", "https://10.0.0.9/api/x"},
        {"http://127.0.0.1:26000/", "see https://h/x", "see https://h/x"},
        {"http://127.0.0.1:26000/", "HTTP://h/x", "http://127.0.0.1:26000/HTTP://h/x"},
    };
    for (const auto& c : cases) {
        // ResolveUrl takes no base argument and reads this static member, so it must be set before
        // each row is resolved.
        UnitOrvane::PlatformUrl = c.base;
        EXPECT_EQ(UnitOrvane::ResolveUrl(c.url), c.resolved) << c.base.toStdString() << " + " << c.url.toStdString();
    }
}

TEST_F(TransportTest, EmptyUrlOrBodyIsRefusedWithoutTraffic) {
    // Blanks alone count as empty. No HTTP status exists at this point, so _COMMON_CODE_ is an
    // empty string instead of a number.
    EXPECT_EQ(post("  "), QStringLiteral(R"({"code":-1,"_COMMON_CODE_":"","msg":"post请求地址 url不能为空"})"));
    EXPECT_EQ(post("api/sys/x", " "), QStringLiteral(R"({"code":-1,"_COMMON_CODE_":"","msg":"请求参数为json字符串"})"));
    // Calls carry a token by default, so the empty list also proves that the refusal comes before
    // a login would be sent.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(TransportTest, SuccessAndServerRefusalAreReturnedUnchanged) {
    server.on("/api/sys/ok", R"({"code":"0","msg":"成功","data":{"x":1}})");
    server.on("/api/sys/no", R"({"code":1, "msg":"单据不存在"})");
    // The answer is compared as text. The blank after the comma in the refusal below would be lost
    // if the answer were parsed and written again.
    EXPECT_EQ(post("api/sys/ok"), QStringLiteral(R"({"code":"0","msg":"成功","data":{"x":1}})"));
    // The false argument sends the call without a token, so no login request gets mixed into this
    // case.
    EXPECT_EQ(post("api/sys/no", R"({"username":"Admin","password":"secret-pw"})", false),
              QStringLiteral(R"({"code":1, "msg":"单据不存在"})"));
    // The caller gets the server's code 1, while the error log holds the request with its password
    // masked and an object of the client's own shape with code -1 and the same msg.
    const QString errors = dayLog("ErrorLog");
    EXPECT_TRUE(errors.contains(QStringLiteral(R"({"username":"Admin","password":"******"})")));
    EXPECT_TRUE(errors.contains(QStringLiteral(R"({"code":-1,"_COMMON_CODE_":"","msg":"单据不存在"})")));
    EXPECT_FALSE(errors.contains("secret-pw"));
}

TEST_F(TransportTest, HttpFailuresBecomeClientMadeErrorObjects) {
    // The same HTTP 401 ends in two ways. Sent with a token it means the token has ended: code
    // 401, a login and a second send. Sent without one there is nothing to renew, so the code is
    // -1 and the msg is the bare status line. The last row shows that status 200 with a body that
    // is not JSON is a failure too, with _COMMON_CODE_ still "200".
    const struct {
        Reply reply;
        bool withToken;
        int code;
        std::string commonCode;
        QString msg;      // empty: the error's own text
        bool renewsLogin; // the next call with token logs in first
        int sends = 1;    // a call whose token the back-end ended goes out once more after a new login
    } cases[] = {
        {Reply::withStatus(500), true, 500, "500", QStringLiteral("服务错误！请稍等后，再测试！"), false},
        {Reply::withStatus(404), true, 404, "404", QStringLiteral("未能连接主服务器,查看网络连接！"), false},
        {Reply::withStatus(404), false, 404, "404", QStringLiteral("未能连接主服务器,查看网络连接！"), false},
        {Reply::withStatus(401), true, 401, "401", QStringLiteral("未能连接主服务器,查看网络连接！"), true, 2},
        {Reply::withStatus(401), false, -1, "401", QStringLiteral("HTTP/1.1 401 Unauthorized"), false},
        {Reply::withStatus(200, "<html>hello</html>"), true, -1, "200", QString(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.status);
        // A row with 401 leaves the token stale, so each row starts from a token valid for another
        // hour. Otherwise the login counted at the end could stem from the row before.
        UnitOrvane::Token = QString::fromStdString(IssuedToken);
        UnitOrvane::TokenExpire = now.addSecs(3600);
        server.on("/api/sys/x", c.reply);
        server.clearRequests();

        const Json e = parse(post("api/sys/x", QStringLiteral("{}"), c.withToken));
        EXPECT_EQ(e["code"], c.code);
        EXPECT_EQ(e["_COMMON_CODE_"], c.commonCode);
        // The object holds exactly code, _COMMON_CODE_ and msg; a further field would break this
        // count.
        EXPECT_EQ(e.size(), 3u);
        if (c.msg.isEmpty()) {
            EXPECT_FALSE(JsonUtil::text(e, "msg").isEmpty());
        } else {
            EXPECT_EQ(JsonUtil::text(e, "msg"), c.msg);
        }
        EXPECT_EQ(server.count("/api/sys/x"), c.sends);
        server.on("/api/sys/y", R"({"code":0})");
        // This second call, with token, makes visible whether the first one left the stored token
        // usable.
        post("api/sys/y");
        // For 401 with token this gives (2 - 1) + 1 = 2: one login inside the failing call before
        // its second send, and one before the call to y. The other rows give 0.
        EXPECT_EQ(server.count("/api/sys/login"), (c.sends - 1) + (c.renewsLogin ? 1 : 0));
    }
}

TEST_F(TransportTest, RefusedConnectionHasCodeMinusOne) {
    // Nothing listens on this port, so the connection is refused and no HTTP status ever arrives.
    // That is why _COMMON_CODE_ is "-1" here and not a status number.
    UnitOrvane::PlatformUrl = QStringLiteral("http://127.0.0.1:%1/").arg(RawHttpPeer::closedPort());
    const Json e = parse(post("api/sys/x", QStringLiteral("{}"), false));
    EXPECT_EQ(e["code"], -1);
    EXPECT_EQ(e["_COMMON_CODE_"], "-1");
    EXPECT_FALSE(JsonUtil::text(e, "msg").isEmpty());
}

TEST_F(TransportTest, AnswerCode403WithTokenMakesTheNextCallLogInFirst) {
    server.on("/api/sys/x", R"({"code":403,"msg":"token失效"})");
    server.on("/api/sys/y", R"({"code":0})");
    UnitOrvane::Token = QString::fromStdString(IssuedToken);
    // The expiry lies an hour ahead, so a login seen below can come from the 403 answer alone and
    // not from the clock.
    UnitOrvane::TokenExpire = now.addSecs(3600);

    // A 403 answer to a call that carried no token says nothing about the stored one, so the next
    // call still uses it without a login.
    post("api/sys/x", QStringLiteral("{}"), false);
    post("api/sys/y");
    EXPECT_EQ(server.count("/api/sys/login"), 0);

    // With token: one new login and a second send, refused again; the token
    // is stale once more, so the next call logs in first.
    post("api/sys/x");
    post("api/sys/y");
    EXPECT_EQ(server.count("/api/sys/login"), 2);
    const auto order = server.requests();
    // The seven requests are x, y, x, login, x, login, y. The size is asserted before the list is
    // indexed, because a shorter list would be read past its end.
    ASSERT_EQ(order.size(), 7u);
    EXPECT_EQ(order[3].path, "/api/sys/login");
    EXPECT_EQ(order[4].path, "/api/sys/x");
    EXPECT_EQ(order[5].path, "/api/sys/login");
    EXPECT_EQ(order[6].path, "/api/sys/y");
}

// The back-end can drop a session before the token's expiry (its restart):
// it then ends the token, with answer code 403 or HTTP 401, and records
// nothing. The call goes out once more after a new login, with the new
// token, and is recorded once. A second such answer, or a login that fails,
// fails the call as a lost answer (the caller's fail-log line); the login is
// never sent twice for it.
TEST_F(TransportTest, CallRefusedForItsTokenIsSentOnceMoreAfterANewLogin) {
    // Two calls, two ways of ending a token and three outcomes make twelve runs. The fail-log line
    // differs per call because it is written by the caller, not by the shared sending code.
    const struct {
        const char* name;
        std::string path;
        bool (*call)(TVCarWeightInfo&);
        QString failLine; // what the caller writes to the fail log when the call fails
    } calls[] = {
        {"stock bill", "/api/sys/stk/saveStkInPurchase", UnitKestrom_stk::VCarWeightInfo_saveStkInPurchase,
         QStringLiteral("VCarWeightInfo_saveStkInPurchase 车号:鄂A1 单号:XS001")},
        {"vehicle log", "/api/sys/saveBaseCarLog", UnitKestrom::VCarWeightInfo_baseCarLog,
         QStringLiteral("VCarWeightInfo_baseCarLog 无应答,称重可能已记录 车号:鄂A1")},
    };
    const struct {
        const char* name;
        Reply reply;
    } endings[] = {
        {"answer code 403", Reply::json(R"({"code":403,"msg":"登录已失效,请重新登录"})")},
        {"HTTP 401", Reply::withStatus(401)},
    };
    enum class Then { Accepts, RefusesAgain, RefusesTheLogin };
    const struct {
        const char* name;
        Then then;
        // Counts the sends of the call itself, without the login between them. When the login is
        // refused there is no new token to send with, so it stays at 1.
        int sends;
        bool recorded;
    } scenarios[] = {
        {"the back-end then accepts", Then::Accepts, 2, true},
        {"the token ended again", Then::RefusesAgain, 2, false},
        {"the login refused", Then::RefusesTheLogin, 1, false},
    };
    // Differs from IssuedToken, so the handler and the header checks can tell the first send from
    // the one after the login.
    const std::string dropped = "tok-dropped-by-restart";
    for (const auto& c : calls) {
        for (const auto& ending : endings) {
            for (const auto& s : scenarios) {
                SCOPED_TRACE(std::string(c.name) + ", " + ending.name + ", " + s.name);
                std::atomic<int> recorded = 0;
                const bool acceptsNewToken = s.then == Then::Accepts;
                server.on(c.path,
                          [&recorded, acceptsNewToken, ended = ending.reply](const FakeHttpServer::Recorded& r) {
                              // In the accepting scenario the old token is refused and the new one
                              // gets through, as after a restart. In the other two the token
                              // doesn't matter and every send is refused.
                              if (!acceptsNewToken || r.header("token") != IssuedToken) {
                                  return ended;
                              }
                              ++recorded;
                              return Reply::json(R"({"code":"0","msg":"ok"})");
                          });
                // The refused login answers 403 as well, the very code that makes an ordinary call
                // log in and go out again. The request count below proves that the login does not
                // do this for itself.
                server.on("/api/sys/login", s.then == Then::RefusesTheLogin
                                                ? Reply::json(R"({"code":403,"msg":"登录已失效"})")
                                                : Reply::json(FakeWeighingBackend::loginAnswer()));
                UnitOrvane::Token = QString::fromStdString(dropped);
                // By its expiry the dropped token is still good, so the client can learn of its
                // end from the server's answer alone.
                UnitOrvane::TokenExpire = now.addSecs(3600);
                server.clearRequests();
                // The program folder is shared by all runs in this process. A fail line left by an
                // earlier run would upset the check for its absence, and could satisfy the check
                // for its presence.
                QDir(TestSupport::programDir() + QStringLiteral("/Log")).removeRecursively();

                TVCarWeightInfo rec;
                rec.carNo = QStringLiteral("鄂A1");
                rec.billNo = QStringLiteral("XS001");
                EXPECT_EQ(c.call(rec), s.recorded);

                const auto order = server.requests();
                // The sends plus one login: 3 requests when the call goes out twice, 2 when the
                // login is refused.
                ASSERT_EQ(order.size(), static_cast<size_t>(s.sends) + 1);
                EXPECT_EQ(order[0].path, c.path);
                EXPECT_EQ(order[0].header("token"), dropped);
                EXPECT_EQ(order[1].path, "/api/sys/login");
                // The login must not carry the token that was just refused.
                EXPECT_FALSE(order[1].hasHeader("token"));
                if (s.sends == 2) {
                    EXPECT_EQ(order[2].path, c.path);
                    EXPECT_EQ(order[2].header("token"), IssuedToken);
                    // The second send repeats the first body byte for byte, so the back-end gets
                    // the same record and not a rebuilt one.
                    EXPECT_EQ(order[2].body, order[0].body);
                }
                EXPECT_EQ(recorded, s.recorded ? 1 : 0);
                const QString fail = dayLog("FailLog");
                // The fail line must appear exactly when the call failed; a call saved by its
                // second send leaves no trace there.
                EXPECT_EQ(fail.contains(c.failLine), !s.recorded) << fail.toStdString();
            }
        }
    }
}

TEST_F(TransportTest, TokenLivesTwoHoursAfterLogin) {
    server.on("/api/sys/x", R"({"code":0})");
    post("api/sys/x");
    EXPECT_EQ(server.count("/api/sys/login"), 1);
    // A life of two hours ending at 12:00 puts the login at 10:00 on the test clock. The two times
    // set below lie a minute before and a minute after the end.
    EXPECT_EQ(UnitOrvane::TokenExpire, QDateTime(QDate(2026, 12, 15), QTime(12, 0, 0)));

    now = QDateTime(QDate(2026, 12, 15), QTime(11, 59, 0));
    post("api/sys/x");
    EXPECT_EQ(server.count("/api/sys/login"), 1);

    now = QDateTime(QDate(2026, 12, 15), QTime(12, 1, 0));
    post("api/sys/x");
    EXPECT_EQ(server.count("/api/sys/login"), 2);
    EXPECT_EQ(server.last("/api/sys/x").header("token"), IssuedToken);
}

TEST_F(TransportTest, RequestHeadersAndVersionAsSent) {
    server.on("/api/sys/x", R"({"code":0})");
    // With no token held yet, this one call produces both requests examined below: the login, sent
    // without a token, and then the call itself. The body is not ASCII, so it also checks the text
    // encoding.
    post("api/sys/x", QStringLiteral(R"({"车牌":"鲁A12345"})"));
    const auto login = server.last("/api/sys/login");
    const auto call = server.last("/api/sys/x");
    EXPECT_EQ(call.method, "POST");
    EXPECT_EQ(call.version, "HTTP/1.0");
    EXPECT_EQ(call.header("Content-Type"), "application/json; charset=UTF-8");
    EXPECT_EQ(call.header("User-Agent"), JsonPost::BrowserUserAgent.toStdString());
    EXPECT_EQ(call.header("Accept"), "application/json, text/html, */*");
    EXPECT_EQ(call.header("Connection"), "keep-alive");
    EXPECT_EQ(call.header("token"), IssuedToken);
    EXPECT_EQ(call.header("Sec-Fetch-Dest"), "empty");
    EXPECT_EQ(call.header("Sec-Fetch-Mode"), "cors");
    EXPECT_EQ(call.header("Sec-Fetch-Site"), "same-origin");
    EXPECT_EQ(call.text(), QStringLiteral(R"({"车牌":"鲁A12345"})"));
    // Without token: no token and no Sec-Fetch headers.
    EXPECT_EQ(login.version, "HTTP/1.0");
    EXPECT_FALSE(login.hasHeader("token"));
    EXPECT_FALSE(login.hasHeader("Sec-Fetch-Dest"));
}

TEST_F(TransportTest, SilentServerNeverHoldsACallPastItsTimeouts) {
    // The server takes the request but never answers, so the read timeout has to end the call.
    server.on("/api/sys/x", Reply::never());
    QElapsedTimer t;
    t.start();
    // Sent without a token, so a single exchange is timed and no login adds its own timeouts.
    const Json e = parse(post("api/sys/x", QStringLiteral("{}"), false));
    EXPECT_EQ(e["code"], -1);
    EXPECT_EQ(e["_COMMON_CODE_"], "-1");
    EXPECT_LT(t.elapsed(), 10000 + 2000); // 5 s connect + 5 s read at the very most
}

TEST_F(TransportTest, EveryPeerFailsCleanlyOnDeepOrOversizedAnswers) {
    // Each HTTP peer of the station; the call returns what the station made of the answer.
    struct Peer {
        const char* name;
        std::string path;
        // The largest answer in bytes the peer accepts: 8 MiB for the login, 256 KiB for the other
        // two.
        qint64 cap;
        std::function<QString()> call;
    };
    const Peer peers[] = {
        {"back-end login", "/api/sys/login", 8LL * 1024 * 1024,
         [this] {
             // Login hands back no answer text, so its failure shows in the false result, the
             // emptied token and the reason in the fail log.
             EXPECT_FALSE(UnitOrvane::Login(server.url(), "Admin", "", Password, true));
             EXPECT_TRUE(UnitOrvane::Token.isEmpty());
             return dayLog("FailLog");
         }},
        {"scale service", "/getdata", 256 * 1024,
         [this] {
             QString response;
             PostCommService(server.url() + "getdata", response);
             return response;
         }},
        {"bulk-loading notice", "/notice", 256 * 1024,
         [this] {
             QString answer;
             UnitKestrom::PostServer(server.url() + "notice", "SO1", "鄂A1", "", "", "P.O 42.5", "30", "15", answer);
             EXPECT_EQ(parse(answer)["Success"], false);
             return answer;
         }},
    };
    for (const Peer& peer : peers) {
        // The nested text is 200000 bytes, below the smallest cap of 262144, so it is the depth
        // limit that refuses it and not the size limit.
        const std::string deep = std::string(100000, '[') + std::string(100000, ']');
        // The padding alone fills the cap, so the 19 bytes of JSON round it push the body over the
        // limit.
        const std::string oversized =
            R"({"code":0,"pad":")" + std::string(static_cast<size_t>(peer.cap), 'x') + R"("})";
        const std::pair<std::string, QString> answers[] = {
            {deep, QStringLiteral("JSON nested deeper than 256 levels")},
            {oversized, QStringLiteral("Answer larger than %1 bytes").arg(peer.cap)},
        };
        for (const auto& [body, reason] : answers) {
            SCOPED_TRACE(std::string(peer.name) + ": " + reason.toStdString());
            server.on(peer.path, Reply::json(body));
            const QString made = peer.call();
            EXPECT_TRUE(made.contains(reason)) << made.left(300).toStdString();
            // For the login the text is a log extract and not one JSON object, so it can't be
            // parsed here.
            if (peer.path != "/api/sys/login") {
                const Json failure = parse(made);
                EXPECT_EQ(failure["code"], -1);
                // The HTTP exchange itself succeeded, so the status stays "200" although the
                // answer was rejected.
                EXPECT_EQ(failure["_COMMON_CODE_"], "200");
            }
        }
    }
}
