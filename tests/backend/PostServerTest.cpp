/*
 * Tests the notice sent to the card service, first the body and the answer decoding as plain
 * functions, then PostServer over HTTP against a second fake server. PostServer hands back JSON
 * text in every case tried here: the service's answer once decoded, or an object of its own with
 * Success false and code -1. In that object _COMMON_CODE_ tells the failures apart by HTTP status,
 * or by "-1" if no status arrived.
 */
#include "backend/KestromBodies.h"
#include "backend/UnitKestrom.h"
#include "tests/backend/OrvaneFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

class PostServerTest : public OrvaneFixture {
protected:
    // Separate from the fixture's back-end, because the notice goes to an address of its own and
    // carries no token.
    FakeHttpServer service;
    const std::string path = "/card/notice";

    QString url() const { return service.url() + "card/notice"; }
    // Everything but the address is fixed, so the request body expected further down follows from
    // these arguments.
    QString notify(const QString& address) {
        QString answer;
        UnitKestrom::PostServer(address, "SO123", "鄂A1", "", "", "P.O 42.5R", "30", "15.2", answer);
        return answer;
    }
};

// Finds a port on loopback where nothing listens. Binding with port 0 lets the system choose a
// free one, getsockname reads back which it was, and closing the socket without ever listening
// makes a connection there refused.
int closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

TEST(PostServerBodyTest, TimeStampGradeAndNumbers) {
    // The letters count wherever they stand. SO in the number drops the first two characters, so
    // DSO12 gives O12; failing that, a D drops the first one, so X2D3 gives 2D3. XS0001 has
    // neither and stays whole.
    const std::pair<const char*, const char*> stamps[] = {
        {"D123", "123"}, {"SO123", "123"}, {"XS0001", "XS0001"}, {"X2D3", "2D3"}, {"DSO12", "O12"}};
    for (const auto& [billNo, stamp] : stamps) {
        EXPECT_EQ(UnitKestrom::PostServerBody(billNo, "", "", "", "")["时间戳"], stamp) << billNo;
    }
    // The kept name loses its blanks and Chinese characters. 42.5 gives 2, and 3 with a capital R;
    // a small r doesn't count. 32.5 gives 1 with or without R, and a name without a grade gives 0.
    const std::tuple<const char*, const char*, const char*> grades[] = {
        {" 普通硅酸盐P.O 42.5R水泥 ", "P.O42.5R", "3"},
        {"P.C 32.5", "P.C32.5", "1"},
        {"水泥42.5", "42.5", "2"},
        {"P.O 42.5r", "P.O42.5r", "2"},
        {"32.5R", "32.5R", "1"},
        {"散装熟料", "", "0"},
    };
    for (const auto& [name, kept, code] : grades) {
        const auto body = UnitKestrom::PostServerBody("", "", QString::fromUtf8(name), "", "");
        EXPECT_EQ(body["品类名称"], kept) << name;
        EXPECT_EQ(body["品类编码"], code) << name;
    }
    // Up to six significant digits survive: 30.125 stays as it is, 1.2345678 becomes 1.23457.
    const std::pair<const char*, const char*> numbers[] = {
        {"30", "30"}, {"30.125", "30.125"}, {"1.2345678", "1.23457"}, {"", "0"}, {"abc", "0"}};
    for (const auto& [text, formatted] : numbers) {
        const auto body = UnitKestrom::PostServerBody("", "", "", text, text);
        EXPECT_EQ(body["请发"], formatted) << text;
        EXPECT_EQ(body["皮重"], formatted) << text;
    }
    // The plate keeps its blanks, unlike the grade name, which loses them.
    const auto body = UnitKestrom::PostServerBody("D1", " 鄂A1 ", "", "", "");
    EXPECT_EQ(body["车牌"], " 鄂A1 ");
    EXPECT_EQ(body["状态"], "等待二次重");
}

TEST(PostServerBodyTest, AnswerDecoding) {
    EXPECT_EQ(UnitKestrom::DecodeServiceAnswer(QStringLiteral(R"({"m":"%u5F20\u4e09%41"})")),
              QStringLiteral(R"({"m":"张三A"})"));
    // A percent sign without hex digits after it is ordinary text and must come through unchanged.
    EXPECT_EQ(UnitKestrom::DecodeServiceAnswer(QStringLiteral(R"({"m":"100%","n":"%zz"})")),
              QStringLiteral(R"({"m":"100%","n":"%zz"})"));
    EXPECT_EQ(UnitKestrom::DecodeServiceAnswer(QStringLiteral("{\"m\":\"写卡成功\"}")),
              QStringLiteral("{\"m\":\"写卡成功\"}"));
}

TEST_F(PostServerTest, EmptyUrlIsRefusedWithoutTrafficOrLog) {
    EXPECT_EQ(
        notify("  "),
        QStringLiteral(R"({"Success":false,"code":-1,"_COMMON_CODE_":"500","message":"post请求地址 url不能为空"})"));
    EXPECT_TRUE(service.requests().empty());
    EXPECT_TRUE(allLogs().isEmpty());
}

TEST_F(PostServerTest, NoticeGoesOutAsItStandsAndIsLogged) {
    velkLogUnit::SetLogDebugEnabled(false); // this log is always written
    service.on(path, R"({"Success":true,"message":"\u5199\u5361\u6210\u529f"})");
    const QString answer = notify(url());
    EXPECT_EQ(answer, QStringLiteral(R"({"Success":true,"message":"写卡成功"})"));

    const auto request = service.last(path);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.version, "HTTP/1.0");
    EXPECT_EQ(request.header("Connection"), "close");
    EXPECT_FALSE(request.hasHeader("token"));
    EXPECT_FALSE(request.hasHeader("Content-Type"));
    // Both sides are parsed, so spacing doesn't matter. SO123 has become 123, and "P.O 42.5R" has
    // lost its blank and got the code 3.
    EXPECT_EQ(parse(request.body),
              parse(std::string(R"({"时间戳":"123","车牌":"鄂A1","品类名称":"P.O42.5R","品类编码":"3",
                                             "请发":"30","皮重":"15.2","状态":"等待二次重"})")));
    const QString log = dayLog("PostServer");
    EXPECT_TRUE(log.contains(QStringLiteral("请求参数:{\"时间戳\":\"123\"")));
    EXPECT_TRUE(log.contains(QStringLiteral("返回结果:{\"Success\":true,\"message\":\"写卡成功\"}")));
    EXPECT_TRUE(dayLog("ErrorLog").isEmpty());
}

TEST_F(PostServerTest, RefusedNoticeComesBackReserialisedAndInTheErrorLog) {
    // The blanks inside this answer are gone in the result, which shows that a refusal is parsed
    // and written out anew after its escapes are decoded.
    service.on(path, R"({ "Success" : false, "message" : "%u5361%u5FD9" })");
    EXPECT_EQ(notify(url()), QStringLiteral(R"({"Success":false,"message":"卡忙"})"));
    EXPECT_TRUE(dayLog("ErrorLog").contains(QStringLiteral("卡忙")));
}

TEST_F(PostServerTest, TransportFailures) {
    struct Case {
        Reply reply;
        const char* commonCode;
        QString message; // empty: the error's own text, not checked word for word
    };
    // 500 and 404 have fixed messages for the operator. The last case has status 200 but no JSON
    // in its body, so it is a failure too, with "200" as its common code.
    const Case cases[] = {
        {Reply::withStatus(500), "500", QStringLiteral("打印服务错误！请稍等后，再测试！")},
        {Reply::withStatus(404), "404", QStringLiteral("未能连接打印服务,查看网络连接！或轮询com口 ")},
        {Reply::withStatus(503), "503", {}},
        {Reply::withStatus(200, "<html>ok</html>"), "200", {}},
    };
    for (const auto& c : cases) {
        service.on(path, c.reply);
        const Json answer = parse(notify(url()));
        EXPECT_EQ(answer["Success"], false) << c.commonCode;
        EXPECT_EQ(answer["code"], -1) << c.commonCode;
        EXPECT_EQ(answer["_COMMON_CODE_"], c.commonCode);
        if (c.message.isEmpty()) {
            EXPECT_FALSE(answer["message"].get<std::string>().empty()) << c.commonCode;
        } else {
            EXPECT_EQ(answer["message"], c.message.toStdString());
        }
    }
    EXPECT_TRUE(dayLog("PostServer").contains(QStringLiteral("接口报错:")));
}

TEST_F(PostServerTest, RefusedConnectionAndSilentServiceEndWithinTheBound) {
    const Json refused = parse(notify(QStringLiteral("http://127.0.0.1:%1/card").arg(closedPort())));
    // No HTTP status exists when the connection is refused, so the common code is the text "-1",
    // beside the number -1 in code.
    EXPECT_EQ(refused["_COMMON_CODE_"], "-1");
    EXPECT_EQ(refused["code"], -1);
    EXPECT_FALSE(refused["message"].get<std::string>().empty());

    // A service that accepts and never answers gives up after the read time-out.
    service.on(path, Reply::never());
    // The connection is made but no status ever arrives, so the result looks the same as for a
    // refused one.
    const Json silent = parse(notify(url()));
    EXPECT_EQ(silent["_COMMON_CODE_"], "-1");
    EXPECT_EQ(silent["Success"], false);
}

} // namespace
