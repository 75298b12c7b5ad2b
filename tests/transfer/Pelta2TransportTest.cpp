// The phase-2 client's own side of the transport: its session headers, its
// login body and token, SetServer, the login settings and that no secret
// reaches a log, against the fake back-end on loopback.

#include "foundation/UMyUtils.h"
#include "tests/fakes/RawHttpPeer.h"
#include "tests/transfer/TransferFixture.h"

namespace {

namespace P2 = UnitPelta2;

// Drives the phase-2 client through PostJson, Login, SetServer and LoadSettings, and checks what
// reaches the other end, what the client keeps and what it writes to the day logs. No test logs in
// beforehand, so a call that wants a token first runs the client's own login at ServerUrl and then
// goes out with whatever token that left. ServerUrl, Token, TokenExpire and the login settings are
// shared client state, so each step starts from what the step before it stored.
class Pelta2TransportTest : public Pelta2Fixture {
protected:
    QString post(const QString& path, bool withToken = true) {
        QString reply;
        P2::PostJson(path, QStringLiteral(R"({"a":"1"})"), withToken, reply);
        return reply;
    }
};

} // namespace

TEST_F(Pelta2TransportTest, OnlyTokenHeadersAreSentAndTheLoginSendsUsername) {
    P2::ServerUrl = QStringLiteral("http://127.0.0.1:%1/").arg(RawHttpPeer::closedPort()); // the login fails
    // The peer gets a full URL, so this call reaches it while the login goes to the closed port.
    // Content-Length is the 12 bytes of {"code":"0"}.
    RawHttpPeer peer(QByteArrayLiteral("HTTP/1.0 200 OK\r\nContent-Length: 12\r\n\r\n{\"code\":\"0\"}"));
    QString reply;
    P2::PostJson(peer.url("/api/sys/x"), QStringLiteral("{}"), true, reply);
    EXPECT_EQ(reply, QStringLiteral(R"({"code":"0"})"));
    QList<QByteArray> lines = peer.headerLines();
    // These two lines vary with the port and the body; the rest is compared as raw lines, so order
    // and letter case count.
    lines.removeIf([](const QByteArray& l) { return l.startsWith("Host:") || l.startsWith("Content-Length:"); });
    const QList<QByteArray> expected = {
        "Content-Type: application/json; charset=UTF-8",
        "User-Agent: " + JsonPost::BrowserUserAgent,
        "Accept: application/json, text/html, */*",
        "Connection: keep-alive",
        "Token:",
        "token:",
    };
    EXPECT_EQ(lines, expected);

    P2::ServerUrl = server.url();
    server.on("/api/sys/x", R"({"code":"0"})");
    post(QStringLiteral("api/sys/x"));
    const auto call = server.last("/api/sys/x");
    // Both spellings, Token and token, are counted here.
    EXPECT_EQ(call.headerCount("token"), 2);
    EXPECT_EQ(call.header("Token"), FakePelta2Backend::Token);
    EXPECT_FALSE(call.hasHeader("client"));
    const auto login = server.last(FakePelta2Backend::LoginPath);
    // The login leaves the token headers out altogether, whereas a call without a token sends them
    // empty.
    EXPECT_FALSE(login.hasHeader("token"));
    const Json body = backend.lastBody(FakePelta2Backend::LoginPath);
    EXPECT_EQ(keysOf(body), (std::vector<std::string>{"username", "password"}));
    EXPECT_EQ(body["username"], "Admin");
    EXPECT_EQ(body["password"], FakePelta2Backend::Password.toStdString());
    // The clock stands at 10:00:00, so a lifetime of 30 minutes ends at 10:30:00.
    EXPECT_TRUE(dayLog(QStringLiteral("SuccessLog"))
                    .contains(QStringLiteral("pelta2 登录成功 token失效时间2026-12-15 10:30:00")));
}

TEST_F(Pelta2TransportTest, LoginAnswerWithoutTokenMakesTheNextCallLogInAgain) {
    // Code 0 alone does not make a login: without data.token the client stores nothing and logs a
    // failure.
    server.on(FakePelta2Backend::LoginPath, R"({"code":0,"msg":"ok","data":{"user":{}}})");
    server.on("/api/sys/x", R"({"code":"0"})");
    post(QStringLiteral("api/sys/x"));
    EXPECT_TRUE(P2::Token.isEmpty());
    EXPECT_FALSE(P2::TokenExpire.isValid());
    // The call still goes out after the failed login, with an empty token.
    EXPECT_EQ(server.last("/api/sys/x").header("token"), "");
    EXPECT_TRUE(
        dayLog(QStringLiteral("FailLog")).contains(QStringLiteral("pelta2 登录接口失败 返回数据缺少data.token")));
    EXPECT_TRUE(dayLog(QStringLiteral("SuccessLog")).isEmpty());
    EXPECT_FALSE(P2::Login(server.url(), QStringLiteral("Admin"), FakePelta2Backend::Password, false));
    post(QStringLiteral("api/sys/x"));
    // One login for each of the two posts and one for the direct Login call make 3.
    EXPECT_EQ(backend.logins(), 3);

    // A login that stores a token ends that.
    server.on(FakePelta2Backend::LoginPath, FakePelta2Backend::loginAnswer());
    post(QStringLiteral("api/sys/x"));
    post(QStringLiteral("api/sys/x"));
    // The first of these posts logs in and stores the token; the second reuses it, so the count
    // rises by one to 4.
    EXPECT_EQ(backend.logins(), 4);
}

TEST_F(Pelta2TransportTest, SetServerForgetsTheTokenAndLogsInOnlyWhenAsked) {
    // This token would still be valid for ten minutes, so it is SetServer that drops it, not the
    // clock.
    P2::Token = QStringLiteral("old");
    P2::TokenExpire = now.addSecs(600);
    // Address, user and password are trimmed, and the unreadable minutes "abc" become 30.
    EXPECT_TRUE(P2::SetServer(" " + server.url() + " ", QStringLiteral(" Admin "), QStringLiteral(" pw "),
                              QStringLiteral("abc"), false));
    EXPECT_EQ(P2::ServerUrl, server.url());
    EXPECT_EQ(P2::LoginUser, QStringLiteral("Admin"));
    EXPECT_EQ(P2::LoginPwd, QStringLiteral("pw"));
    EXPECT_EQ(P2::TokenMinutes, 30);
    EXPECT_TRUE(P2::Token.isEmpty());
    EXPECT_FALSE(P2::TokenExpire.isValid());
    EXPECT_EQ(backend.logins(), 0);

    // The address lacks its final slash here, yet the login must still arrive at /api/sys/login.
    // With 45 minutes the token ends at 10:45:00.
    EXPECT_TRUE(P2::SetServer(server.url().chopped(1), QStringLiteral("Admin"), FakePelta2Backend::Password,
                              QStringLiteral("45"), true));
    EXPECT_EQ(server.last(FakePelta2Backend::LoginPath).target, "/api/sys/login");
    EXPECT_EQ(P2::Token.toStdString(), FakePelta2Backend::Token);
    EXPECT_EQ(P2::TokenExpire, now.addSecs(45 * 60));

    // A blank user makes SetServer fail before any request, so the login count stays at 1.
    EXPECT_FALSE(P2::SetServer(server.url(), QStringLiteral(" "), QStringLiteral("pw"), QString(), true));
    EXPECT_EQ(backend.logins(), 1);
}

TEST_F(Pelta2TransportTest, NoSecretReachesAnyLog) {
    const std::string leaked = "tok-leak-p2";
    // The refused answer carries a token too, so a log line that copies a rejected answer whole
    // would show it.
    const struct {
        const char* name;
        Reply login;
    } cases[] = {
        {"refused", Reply::json(R"({"code":"1","msg":"密码错误","data":{"token":")" + leaked + R"("}})")},
        {"401", Reply::withStatus(401, "<html>denied</html>")},
        {"not JSON", Reply::withStatus(200, "<html>login</html>")},
        {"accepted", Reply::json(R"({"code":0,"msg":"ok","data":{"token":")" + leaked + R"("}})")},
    };
    server.on("/api/sys/x", R"({"code":30,"msg":"token失效"})");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(TestSupport::programDir() + QStringLiteral("/Log")).removeRecursively();
        // Without a stored token each case has to log in again and so meets its own answer.
        P2::Token.clear();
        server.on(FakePelta2Backend::LoginPath, c.login);
        post(QStringLiteral("api/sys/x"));
        const QString logs = allLogs();
        // An empty log would pass the two checks below without proving anything.
        EXPECT_FALSE(logs.isEmpty());
        EXPECT_FALSE(logs.contains(FakePelta2Backend::Password)) << logs.toStdString();
        EXPECT_FALSE(logs.contains(QString::fromStdString(leaked))) << logs.toStdString();
    }
    // The accepted case runs last, so its token must be in the client although no log shows it.
    EXPECT_EQ(P2::Token.toStdString(), leaked);

    // A login that does not store the token logs the answer without it.
    QDir(TestSupport::programDir() + QStringLiteral("/Log")).removeRecursively();
    // The server still gives the accepted answer of the last case.
    EXPECT_TRUE(P2::Login(server.url(), QStringLiteral("Admin"), FakePelta2Backend::Password, false));
    const QString success = dayLog(QStringLiteral("SuccessLog"));
    EXPECT_TRUE(success.contains(QStringLiteral("pelta2 登录接口成功"))) << success.toStdString();
    EXPECT_FALSE(success.contains(QStringLiteral("token"))) << success.toStdString();
}

TEST_F(Pelta2TransportTest, LoginSettingsComeFromTheSettingsFileWithTheirDefaults) {
    EXPECT_EQ(P2::DefaultLoginUser, QStringLiteral("Admin"));
    EXPECT_EQ(P2::DefaultLoginPwd, QStringLiteral("7b2f04d18c6e93a5f0b7d2c48e1a6f39"));
    // Nothing is stored yet, so both values fall back to their defaults.
    P2::LoadSettings();
    EXPECT_EQ(P2::LoginUser, P2::DefaultLoginUser);
    EXPECT_EQ(P2::LoginPwd, P2::DefaultLoginPwd);

    QString value = QStringLiteral("Weigher2");
    // With 1 as the last argument the value is written; LoadSettings reads it back below.
    UMyUtils::FormIniValue(P2::SettingsSection, P2::LoginUserKey, value, 1);
    value = QStringLiteral("0123456789abcdef0123456789abcdef");
    UMyUtils::FormIniValue(P2::SettingsSection, P2::LoginPwdKey, value, 1);
    P2::LoadSettings();
    EXPECT_EQ(P2::LoginUser, QStringLiteral("Weigher2"));
    EXPECT_EQ(P2::LoginPwd, QStringLiteral("0123456789abcdef0123456789abcdef"));
    // The file would outlast the test, and the first half counts on finding no stored login. The
    // checks above are EXPECT, so this line runs even when one fails.
    QFile::remove(UMyUtils::FormLayoutPath());
}
