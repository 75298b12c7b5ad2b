// The internal-transfer client's transport: answers and HTTP failures, the
// session headers, token life, SetServer and the login, against the fake
// back-end on loopback.

#include "foundation/UMyUtils.h"
#include "tests/fakes/RawHttpPeer.h"
#include "tests/transfer/TransferFixture.h"

namespace {

namespace IT = UnitInternalTransfer;

// Drives the internal-transfer client over real loopback connections and checks what it sends,
// returns, stores and logs. A test scripts the fake server's answers, sends a call through post()
// and then reads the recorded requests, the day logs and the client's state. That state (server
// address, user, token and its expiry) lives in the namespace UnitInternalTransfer and not in an
// object, so tests set it directly. The order matters: answers are scripted before the call, and a
// call with a token logs in first when no live session is stored.
class InternalTransferTransportTest : public TransferFixture {
protected:
    // The default body doubles as a marker: tests search the logs for {"a":"1"} to see whether the
    // request was written there. The return value is whatever PostJson left in reply, either the
    // back-end's text or the error object the client made itself.
    QString post(const QString& path, bool withToken = true, const QString& body = QStringLiteral(R"({"a":"1"})")) {
        QString reply;
        IT::PostJson(path, body, withToken, reply);
        return reply;
    }
};

} // namespace

// The logged object is built by the client and is not the raw answer: the number 2 becomes the
// text "2", and "_COMMON_CODE_" is empty because the HTTP exchange itself succeeded. The same text
// has to reach both the transport's log and the general error log.
TEST_F(InternalTransferTransportTest, RefusalIsLoggedWithTheAnswersCodeAndMessage) {
    loggedIn();
    server.on("/api/x", R"({"code":2,"msg":"token已失效"})");
    post(QStringLiteral("api/x"));
    const QString expected = QStringLiteral(R"({"code":"2","_COMMON_CODE_":"","msg":"token已失效"})");
    EXPECT_TRUE(dayLog(QStringLiteral("InternalTransfer")).contains(expected));
    EXPECT_TRUE(dayLog(QStringLiteral("ErrorLog")).contains(expected));

    // The transport's own log is written also with the debug switch off.
    velkLogUnit::SetLogDebugEnabled(false);
    // Emptying the log folder makes the checks below see only lines written after the debug switch
    // went off; the refusal above has already logged the same request body.
    QDir(TestSupport::programDir() + QStringLiteral("/Log")).removeRecursively();
    server.on("/api/x", Reply::withStatus(500));
    post(QStringLiteral("api/x"));
    const QString log = dayLog(QStringLiteral("InternalTransfer"));
    EXPECT_TRUE(log.contains(QStringLiteral("报错HTTP/1.1 500"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral(R"({"a":"1"})")));
}

// The back-end's error text helps to diagnose a 500, but it may echo a token. So the body goes to
// the log after the request, with the token masked, and the caller gets only the object with code
// "500".
TEST_F(InternalTransferTransportTest, TheBodyOfAnHttpErrorFollowsTheRequestInTheFailureLogMasked) {
    loggedIn();
    server.on("/api/x",
              Reply::withStatus(500, R"({"error":"数据库连接失败","token":"tok-leak-31"})", "application/json"));
    const Json e = parse(post(QStringLiteral("api/x")));
    EXPECT_EQ(e["code"], "500"); // the caller still gets the client-made object
    const QString log = dayLog(QStringLiteral("InternalTransfer"));
    const qsizetype request = log.indexOf(QStringLiteral(R"({"a":"1"})"));
    const qsizetype body = log.indexOf(QStringLiteral("数据库连接失败"));
    // indexOf gives -1 for a missing text, and any body position is greater than that. Without
    // this assertion the order check would pass with the request not logged at all.
    ASSERT_GE(request, 0) << log.toStdString();
    EXPECT_GT(body, request) << log.toStdString();
    EXPECT_FALSE(allLogs().contains(QStringLiteral("tok-leak-31")));
}

// Failures without an HTTP status: code is the number -1, whereas a 500 gives the text "500".
// "_COMMON_CODE_" tells them apart: "-1" after a failed connection, empty when the arguments were
// refused.
TEST_F(InternalTransferTransportTest, ClosedPortAndEmptyRequests) {
    IT::ServerUrl = QStringLiteral("http://127.0.0.1:%1/").arg(RawHttpPeer::closedPort());
    // Sent without a token, so that the failure seen is that of this call and not of a login
    // before it.
    const Json e = parse(post(QStringLiteral("api/x"), false));
    EXPECT_EQ(e["code"], -1);
    EXPECT_EQ(e["_COMMON_CODE_"], "-1");
    EXPECT_FALSE(JsonUtil::text(e, "msg").isEmpty());

    // A path or body of blanks counts as empty. The whole reply is compared as text, so the order
    // of its keys and the number type of the code are fixed too.
    EXPECT_EQ(post(QStringLiteral(" ")),
              QStringLiteral(R"({"code":-1,"_COMMON_CODE_":"","msg":"post请求地址 url不能为空"})"));
    EXPECT_EQ(post(QStringLiteral("api/x"), true, QStringLiteral("  ")),
              QStringLiteral(R"({"code":-1,"_COMMON_CODE_":"","msg":"请求参数为json字符串"})"));
}

// A 401 on a call without a token has no session to end, so its code stays -1 and only
// "_COMMON_CODE_" carries the 401. On a call with a token the code itself would be "401".
TEST_F(InternalTransferTransportTest, LoginRefusedWith401KeepsCodeMinusOne) {
    server.on(FakeInternalTransferBackend::LoginPath, Reply::withStatus(401));
    const Json e = parse(post(QStringLiteral("sso/login"), false));
    EXPECT_EQ(e["code"], -1);
    EXPECT_EQ(e["_COMMON_CODE_"], "401");

    server.on("/api/x", R"({"code":"0"})");
    // No token is stored, so this call tries to log in and gets the scripted 401. The failed login
    // does not stop the call.
    post(QStringLiteral("api/x"));
    EXPECT_TRUE(IT::Token.isEmpty());
    // The call went out all the same, with the empty session.
    EXPECT_EQ(server.count("/api/x"), 1);
}

// Uses a raw peer because the exact header lines, their order and their spelling are what is
// checked. Both spellings of the session headers go out even with no value.
TEST_F(InternalTransferTransportTest, SessionHeadersAreSentEmptyBeforeTheFirstLogin) {
    IT::ServerUrl = QStringLiteral("http://127.0.0.1:%1/").arg(RawHttpPeer::closedPort()); // the login fails
    RawHttpPeer peer(QByteArrayLiteral("HTTP/1.0 200 OK\r\nContent-Length: 12\r\n\r\n{\"code\":\"0\"}"));
    QString reply;
    // The absolute address is used as it is, so the call reaches the peer while the login, which
    // goes to ServerUrl, meets a closed port.
    IT::PostJson(peer.url("/api/x"), QStringLiteral("{}"), true, reply);
    EXPECT_EQ(reply, QStringLiteral(R"({"code":"0"})"));
    EXPECT_EQ(peer.requestLine(), QByteArrayLiteral("POST /api/x HTTP/1.0"));
    QList<QByteArray> lines = peer.headerLines();
    // Host depends on the peer's port and Content-Length on the body, so both are left out of the
    // comparison.
    lines.removeIf([](const QByteArray& l) { return l.startsWith("Host:") || l.startsWith("Content-Length:"); });
    const QList<QByteArray> expected = {
        "Content-Type: application/json; charset=UTF-8",
        "User-Agent: " + JsonPost::BrowserUserAgent,
        "Accept: application/json, text/html, */*",
        "Connection: keep-alive",
        "Client:",
        "client:",
        "Token:",
        "token:",
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(InternalTransferTransportTest, SessionHeadersCarryTheLoginsValues) {
    server.on("/api/x", R"({"code":"0"})");
    // The test does not call loggedIn(), so this call first logs in and then carries the values
    // from that login's answer.
    post(QStringLiteral("api/x"));
    const auto call = server.last("/api/x");
    // The count ignores case: "Client" and "client" together make 2, and likewise for the token.
    EXPECT_EQ(call.headerCount("client"), 2);
    EXPECT_EQ(call.headerCount("token"), 2);
    EXPECT_EQ(call.header("Client"), FakeInternalTransferBackend::Client);
    EXPECT_EQ(call.header("Token"), FakeInternalTransferBackend::Token);
    EXPECT_FALSE(call.hasHeader("Sec-Fetch-Dest"));
    // Without token: no session headers.
    const auto login = server.last(FakeInternalTransferBackend::LoginPath);
    EXPECT_FALSE(login.hasHeader("token"));
    EXPECT_FALSE(login.hasHeader("client"));
    EXPECT_EQ(backend.lastBody(FakeInternalTransferBackend::LoginPath),
              Json::parse(R"({"userNo":"Admin","password":")" + FakeInternalTransferBackend::Password.toStdString() +
                          R"("})"));
    EXPECT_EQ(keysOf(backend.lastBody(FakeInternalTransferBackend::LoginPath)),
              (std::vector<std::string>{"userNo", "password"}));
}

TEST_F(InternalTransferTransportTest, TokenLivesTheSetMinutes) {
    server.on("/api/x", R"({"code":"0"})");
    post(QStringLiteral("api/x"));
    EXPECT_EQ(backend.logins(), 1);
    // The expiry is the login time plus TokenMinutes: a login at 10:00 with 30 minutes gives
    // 10:30. The two clock settings below lie one minute on either side of it, so 10:29 reuses the
    // token and 10:31 logs in anew.
    EXPECT_EQ(IT::TokenExpire, QDateTime(QDate(2026, 12, 15), QTime(10, 30, 0)));
    EXPECT_TRUE(dayLog(QStringLiteral("SuccessLog"))
                    .contains(QStringLiteral("内部转运 登录成功 token失效时间2026-12-15 10:30:00")));

    now = QDateTime(QDate(2026, 12, 15), QTime(10, 29, 0));
    post(QStringLiteral("api/x"));
    EXPECT_EQ(backend.logins(), 1);

    now = QDateTime(QDate(2026, 12, 15), QTime(10, 31, 0));
    post(QStringLiteral("api/x"));
    EXPECT_EQ(backend.logins(), 2);

    // SetServer drops the stored session even when address and user stay the same, so the next
    // call logs in for the third time. The new life then counts from that login: 10:31 plus 45
    // minutes is 11:16.
    IT::SetServer(server.url(), QStringLiteral("Admin"), FakeInternalTransferBackend::Password, QStringLiteral("45"),
                  false);
    post(QStringLiteral("api/x"));
    EXPECT_EQ(backend.logins(), 3);
    EXPECT_EQ(IT::TokenExpire, now.addSecs(45 * 60));
}

// Minutes that are no number, or empty, fall back to 30, while " 15 " is trimmed and gives 15.
// Incomplete settings are stored all the same; only the login asked for with them fails.
TEST_F(InternalTransferTransportTest, SetServerStoresTrimmedSettingsAndLogsInOnlyWhenAsked) {
    const QString base = server.url(); // ends in "/"
    const QString bare = base.chopped(1);
    const struct {
        const char* name;
        QString url, user, minutes;
        bool loginNow;
        bool result;
        int tokenMinutes;
        int logins;
        bool complains; // an address that cannot log in is an error; no address is a back-end not used
    } cases[] = {
        {"no login now", " " + base + " ", " Admin ", "abc", false, true, 30, 0, false},
        {"minutes", base, "Admin", " 15 ", false, true, 15, 0, false},
        {"login now, base without slash", bare, "Admin", "", true, true, 30, 1, false},
        {"empty user", base, "  ", "20", true, false, 20, 0, true},
        {"empty url", " ", "Admin", "20", true, false, 20, 0, false},
    };
    const QString errorLogPath = velkLogUnit::NamedLogPath(QStringLiteral("ErrorLog"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        // This session would be good for another 600 seconds. Finding it gone afterwards shows
        // that SetServer clears it, and that it did not simply run out.
        IT::Client = QStringLiteral("old");
        IT::Token = QStringLiteral("old");
        IT::TokenExpire = now.addSecs(600);
        // The error log grows from case to case. Remembering its length lets the check below look
        // only at what this case added.
        const qsizetype logged = TestSupport::readGbkFile(errorLogPath).size();
        EXPECT_EQ(IT::SetServer(c.url, c.user, QStringLiteral(" pw "), c.minutes, c.loginNow), c.result);
        EXPECT_EQ(TestSupport::readGbkFile(errorLogPath).mid(logged).contains(QStringLiteral("服务器设置不完整")),
                  c.complains);
        EXPECT_EQ(IT::ServerUrl, c.url.trimmed());
        EXPECT_EQ(IT::LoginUser, c.user.trimmed());
        EXPECT_EQ(IT::LoginPwd, QStringLiteral("pw"));
        EXPECT_EQ(IT::TokenMinutes, c.tokenMinutes);
        EXPECT_EQ(backend.logins(), c.logins);
        EXPECT_EQ(server.requests().size(), static_cast<size_t>(c.logins));
        if (c.logins > 0) {
            // The base given without its final slash must still lead to this path, with exactly
            // one slash between the two.
            EXPECT_EQ(server.last(FakeInternalTransferBackend::LoginPath).target, "/sso/login");
            EXPECT_EQ(IT::Token.toStdString(), FakeInternalTransferBackend::Token);
        } else {
            EXPECT_TRUE(IT::Token.isEmpty());
            EXPECT_TRUE(IT::Client.isEmpty());
            EXPECT_FALSE(IT::TokenExpire.isValid());
        }
    }
}

// The password, token and client id must stay out of the logs however the login ends, also when a
// refused login's answer contains them.
TEST_F(InternalTransferTransportTest, NoSecretReachesAnyLog) {
    const std::string leakedToken = "tok-leak-51";
    const std::string leakedClient = "cli-leak-52";
    const struct {
        const char* name;
        Reply login;
    } cases[] = {
        {"refused", Reply::json(R"({"code":"1","msg":"密码错误","result":{"Client":")" + leakedClient +
                                R"(","Token":")" + leakedToken + R"("}})")},
        {"401", Reply::withStatus(401, "<html>denied</html>")},
        {"not JSON", Reply::withStatus(200, "<html>login</html>")},
        {"accepted", Reply::json(R"({"code":0,"msg":"ok","result":{"Client":")" + leakedClient + R"(","Token":")" +
                                 leakedToken + R"("}})")},
    };
    server.on("/api/x", R"({"code":2,"msg":"token失效"})");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(TestSupport::programDir() + QStringLiteral("/Log")).removeRecursively();
        // An empty token forces a login in this case, so that its scripted answer is really used.
        IT::Token.clear();
        server.on(FakeInternalTransferBackend::LoginPath, c.login);
        post(QStringLiteral("api/x"));
        ASSERT_GE(backend.logins(), 1);
        const QString logs = allLogs();
        // With no log written, the three searches below would pass without proving anything.
        EXPECT_FALSE(logs.isEmpty());
        EXPECT_FALSE(logs.contains(FakeInternalTransferBackend::Password)) << logs.toStdString();
        EXPECT_FALSE(logs.contains(QString::fromStdString(leakedToken))) << logs.toStdString();
        EXPECT_FALSE(logs.contains(QString::fromStdString(leakedClient))) << logs.toStdString();
    }
    // Shows that the client did read the token it had to keep out of the logs. This relies on the
    // accepted login being the last case.
    EXPECT_EQ(IT::Token.toStdString(), leakedToken);
}

// User and password fall back to their defaults separately: first only the user is set, then only
// the password. A user stored as empty text counts as not set.
TEST_F(InternalTransferTransportTest, LoginSettingsComeFromTheSettingsFileWithTheirDefaults) {
    QString value = QStringLiteral("Weigher7");
    UMyUtils::FormIniValue(IT::SettingsSection, IT::LoginUserKey, value, 1);
    IT::LoadSettings();
    EXPECT_EQ(IT::LoginUser, QStringLiteral("Weigher7"));
    EXPECT_EQ(IT::LoginPwd, IT::DefaultLoginPwd);
    EXPECT_EQ(IT::DefaultLoginUser, QStringLiteral("Admin"));
    EXPECT_EQ(IT::DefaultLoginPwd, QStringLiteral("7b2f04d18c6e93a5f0b7d2c48e1a6f39"));

    value = QStringLiteral("0123456789abcdef0123456789abcdef");
    UMyUtils::FormIniValue(IT::SettingsSection, IT::LoginPwdKey, value, 1);
    value = QString();
    UMyUtils::FormIniValue(IT::SettingsSection, IT::LoginUserKey, value, 1);
    IT::LoadSettings();
    EXPECT_EQ(IT::LoginUser, IT::DefaultLoginUser);
    EXPECT_EQ(IT::LoginPwd, QStringLiteral("0123456789abcdef0123456789abcdef"));
    QFile::remove(UMyUtils::FormLayoutPath());
}
