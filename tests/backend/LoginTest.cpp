/*
 * Tests Login, SetServer and the login that PostJson makes by itself, looking at the request sent,
 * the session values in UnitOrvane and the log files. The last argument of Login decides whether
 * the result is stored: with true the token, user and expiry are kept, with false the login is
 * merely tried. A failed login leaves the earlier session as it was, whereas SetServer drops it.
 * The last two tests search all logs for passwords and tokens.
 */
#include "tests/backend/OrvaneFixture.h"

namespace {
class LoginTest : public OrvaneFixture {};
} // namespace

TEST_F(LoginTest, BodyAndAddress) {
    // The user is trimmed. The tissueId is sent as loginTissueId if it is a number other than 0: "
    // 12 " goes out as "12", while "", "0" and "abc" leave the key out.
    const struct {
        QString url, user, tissueId;
        std::string body;
    } cases[] = {
        {"", "  Admin  ", "", R"({"username":"Admin","password":"e10adc3949ba59abbe56e057f20f883e"})"},
        {"", "Admin", "0", R"({"username":"Admin","password":"e10adc3949ba59abbe56e057f20f883e"})"},
        {"", "Admin", "abc", R"({"username":"Admin","password":"e10adc3949ba59abbe56e057f20f883e"})"},
        {"", "Admin", " 12 ",
         R"({"username":"Admin","password":"e10adc3949ba59abbe56e057f20f883e","loginTissueId":"12"})"},
    };
    for (const auto& c : cases) {
        // Without this the count of 1 below would hold for the first case alone.
        server.clearRequests();
        QString base = server.url();
        base.chop(1); // without its last slash: one is added before "api/sys/login"
        EXPECT_TRUE(UnitOrvane::Login(base, c.user, c.tissueId, Password, false));
        ASSERT_EQ(server.count("/api/sys/login"), 1) << c.body;
        EXPECT_EQ(server.last("/api/sys/login").body, c.body);
        EXPECT_FALSE(server.last("/api/sys/login").hasHeader("token"));
    }
    EXPECT_TRUE(UnitOrvane::Token.isEmpty()); // not stored
    // A blank address or user is refused before any request is made, even when the login is to be
    // stored.
    server.clearRequests();
    EXPECT_FALSE(UnitOrvane::Login("  ", "Admin", "", Password, true));
    EXPECT_FALSE(UnitOrvane::Login(server.url(), "  ", "", Password, true));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(LoginTest, StoredLoginKeepsTokenUserAndTwoHourExpiry) {
    EXPECT_TRUE(UnitOrvane::Login(server.url(), "Admin", "", Password, true));
    EXPECT_EQ(UnitOrvane::Token.toStdString(), IssuedToken);
    EXPECT_EQ(UnitOrvane::NickName, QStringLiteral("管理员"));
    EXPECT_EQ(UnitOrvane::LoginTissueId, "7");
    EXPECT_EQ(UnitOrvane::LoginTissueName, QStringLiteral("一厂"));
    // The expiry counts from the client's clock: 10:00:00 plus 7200 seconds is the 12:00:00 in the
    // log line below.
    EXPECT_EQ(UnitOrvane::TokenExpire, now.addSecs(7200));
    EXPECT_TRUE(dayLog("SuccessLog").contains(QStringLiteral("登录成功 token失效时间2026-12-15 12:00:00")));
}

TEST_F(LoginTest, LoginAnswerWithoutATokenIsAFailedLogin) {
    // This first login succeeds and sets up the session that the failures below must leave alone.
    EXPECT_TRUE(UnitOrvane::Login(server.url(), "Admin", "", Password, true));
    const QDateTime expiry = UnitOrvane::TokenExpire;
    // The clock moves on so that an expiry wrongly set again would come out 60 seconds later than
    // the saved one.
    now = now.addSecs(60);
    // The code says success in all four, but the token is absent, blank or null, and that alone
    // makes the login fail.
    for (const char* answer : {R"({"code":0})", R"({"code":0,"data":{"user":{"nickName":"x"}}})",
                               R"({"code":"0","data":{"token":" "}})", R"({"code":0,"data":{"token":null}})"}) {
        SCOPED_TRACE(answer);
        server.on("/api/sys/login", answer);
        // The log of the successful login above, or of the previous answer, would otherwise still
        // be there and spoil the check that SuccessLog is empty.
        QDir(TestSupport::programDir() + QStringLiteral("/Log")).removeRecursively();
        EXPECT_FALSE(UnitOrvane::Login(server.url(), "Admin", "", Password, true));
        EXPECT_FALSE(UnitOrvane::Login(server.url(), "Admin", "", Password, false)); // the settings' test
        // The earlier login stays as it was.
        EXPECT_EQ(UnitOrvane::Token.toStdString(), IssuedToken);
        EXPECT_EQ(UnitOrvane::NickName, QStringLiteral("管理员"));
        EXPECT_EQ(UnitOrvane::TokenExpire, expiry);
        EXPECT_TRUE(dayLog("FailLog").contains(QStringLiteral("登录接口失败 返回数据缺少data.token")));
        EXPECT_TRUE(dayLog("SuccessLog").isEmpty());
    }
}

TEST_F(LoginTest, FailedLoginKeepsTheTokenAndIsLogged) {
    // A made-up token is enough here, as the test needs only something that could be overwritten.
    UnitOrvane::Token = "old";
    server.on("/api/sys/login", R"({"code":500,"msg":"密码错误"})");
    EXPECT_FALSE(UnitOrvane::Login(server.url(), "Admin", "", Password, true));
    EXPECT_EQ(UnitOrvane::Token, "old");
    EXPECT_TRUE(dayLog("FailLog").contains(QStringLiteral("登录接口失败")));
}

TEST_F(LoginTest, SetServerStoresTrimmedSettingsAndForgetsTheToken) {
    UnitOrvane::Token = "old";
    UnitOrvane::NickName = "someone";
    // The last argument is false, so the settings are stored without a login, and no request goes
    // out. The old token belongs to the former settings and is dropped with its expiry and
    // nickname.
    EXPECT_TRUE(UnitOrvane::SetServer(" " + server.url() + " ", " Op ", " 3 ", Password, false));
    EXPECT_EQ(UnitOrvane::PlatformUrl, server.url());
    EXPECT_EQ(UnitOrvane::LoginUser, "Op");
    EXPECT_EQ(UnitOrvane::LoginTissueId, "3");
    EXPECT_TRUE(UnitOrvane::Token.isEmpty());
    EXPECT_TRUE(UnitOrvane::NickName.isEmpty());
    EXPECT_FALSE(UnitOrvane::TokenExpire.isValid());
    EXPECT_TRUE(server.requests().empty());

    EXPECT_FALSE(UnitOrvane::SetServer(server.url(), " ", "", Password, true));
    EXPECT_TRUE(server.requests().empty());
    // With true the new settings are tried at once: one login request, and its token is stored.
    EXPECT_TRUE(UnitOrvane::SetServer(server.url(), "Op", "", Password, true));
    EXPECT_EQ(server.count("/api/sys/login"), 1);
    EXPECT_EQ(UnitOrvane::Token.toStdString(), IssuedToken);
}

TEST_F(LoginTest, NoPasswordOrTokenReachesAnyLogFile) {
    // A day of calls: logins stored and tested, refusals, failures and errors.
    server.on("/api/sys/x", R"({"code":1,"msg":"失败"})");
    server.on("/api/sys/getUserTissueList", R"({"code":0,"data":[{"id":1}]})");
    EXPECT_TRUE(UnitOrvane::Login(server.url(), "Admin", "", Password, false));
    QString response;
    // Here the passwords sit in the request body, under a call that the server refuses, so the
    // failure log is the place where they could appear.
    UnitOrvane::PostJson("api/sys/x", R"({"loginPassword":"lp-4711","reprintPassword":"rp-0815"})", true, response);
    UnitOrvane::OVGetUserTissueList(server.url(), "Admin", response);
    // A refused login can still carry a token in its data. The expiry one second in the past then
    // makes the next PostJson log in again and meet this answer.
    server.on("/api/sys/login", R"({"code":1,"msg":"no","data":{"token":"tok-5f1e9a77c2"}})");
    UnitOrvane::TokenExpire = now.addSecs(-1);
    UnitOrvane::PostJson("api/sys/x", "{}", true, response);
    server.on("/api/sys/login", Reply::withStatus(500));
    UnitOrvane::Login(server.url(), "Admin", "", Password, true);

    const QString logs = allLogs();
    // Finding no secret means nothing if nothing was logged, so the logs must hold some text
    // first.
    ASSERT_FALSE(logs.isEmpty());
    for (const QString& secret :
         {Password, QString::fromStdString(IssuedToken), QStringLiteral("lp-4711"), QStringLiteral("rp-0815")}) {
        EXPECT_FALSE(logs.contains(secret)) << secret.toStdString();
    }
}

TEST_F(LoginTest, AnswerCutOffInsideTheTokenLeavesNoTokenInAnyLog) {
    const std::string full = FakeWeighingBackend::loginAnswer();
    // The log could never contain the full token here, as it is never sent whole, so the search is
    // for the part that is.
    const std::string sentPart = IssuedToken.substr(0, IssuedToken.size() - 2);
    // Cuts the answer two characters before the token's end, leaving JSON that can't be parsed.
    // With a token of 10 characters at position 50, the first 58 characters are sent.
    server.on("/api/sys/login", full.substr(0, full.find(IssuedToken) + sentPart.size()));
    server.on("/api/sys/x", R"({"code":0})");
    EXPECT_FALSE(UnitOrvane::Login(server.url(), "Admin", "", Password, true));
    post("api/sys/x"); // logs in first, with the same answer
    // One request from Login and one from post, which holds no token and therefore tries to log in
    // before its own call.
    EXPECT_EQ(server.count("/api/sys/login"), 2);

    const QString logs = allLogs();
    ASSERT_TRUE(logs.contains(QStringLiteral("登录接口失败"))) << logs.toStdString();
    EXPECT_FALSE(logs.contains(QString::fromStdString(sentPart))) << logs.toStdString();
}
