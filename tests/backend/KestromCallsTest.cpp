/*
 * Drives the back-end calls against the fixture's HTTP server and checks both directions: path,
 * token and body of the request, and what the answer does to the record. A test sets a reply with
 * server.on(), makes the call, then reads the request with server.last() and the logs with
 * dayLog(). The two kinds of call treat the code differently: a look-up takes over the code of a
 * failure, while a failed weighing leaves it as it was. The outcome field tells an answer, a
 * refusal and no answer apart for both.
 */
#include "backend/KestromBodies.h"
#include "backend/UnitKestrom.h"
#include "tests/backend/KestromTestSupport.h"
#include "tests/backend/OrvaneFixture.h"

#include <tuple>

namespace {

// The base SetUp has to run first, as the token set here relies on the state it prepares. body()
// parses the latest request to a path, so it must be read before the next call to the same path.
class KestromCallsTest : public OrvaneFixture {
protected:
    void SetUp() override {
        OrvaneFixture::SetUp();
        // Log in once so that the requests below are the only ones to the calls' paths.
        UnitOrvane::Token = QString::fromStdString(IssuedToken);
        // The token is valid for an hour from the fixture's now, so no call needs to log in on its
        // way.
        UnitOrvane::TokenExpire = now.addSecs(3600);
    }
    Json body(const std::string& path) { return parse(server.last(path).body); }
};

constexpr const char* IsWeigh = "/api/sys/pur/isWeigh";

TEST_F(KestromCallsTest, OpenEntryLookupSendsThePlateAndReadsTheEntry) {
    // The code arrives as the text "0" and still counts as success. basePrice loses its trailing
    // zeros, 12.500000 to 12.5.
    server.on(IsWeigh, R"({"code":"0","msg":"ok","data":{"carNo":"鄂A1","tableCode":"sal_order_entry",
                           "basePrice":"12.500000","carFlag":"2"}})");
    TVCarWeightInfo rec;
    rec.carNo = " 鄂A1 ";
    // A field the answer does not mention; it must survive the reading of the entry.
    rec.printerName = "P1";
    ASSERT_TRUE(UnitKestrom::VCarWeightInfo_isWeigh(rec, 11));
    EXPECT_EQ(rec.code, 0);
    EXPECT_EQ(rec.tableCode, "sal_order_entry");
    EXPECT_EQ(rec.basePrice, "12.5");
    EXPECT_EQ(rec.printerName, "P1");
    const auto request = server.last(IsWeigh);
    EXPECT_EQ(request.header("token"), IssuedToken);
    EXPECT_EQ(parse(request.body), parse(std::string(R"({"pageNum":1,"pageSize":50,"code":"鄂A1","type":11})")));

    // An empty plate still sends "code".
    TVCarWeightInfo empty;
    UnitKestrom::VCarWeightInfo_isWeigh(empty, 1);
    EXPECT_EQ(body(IsWeigh)["code"], "");
}

TEST_F(KestromCallsTest, OpenEntryLookupWithoutAnEntryObjectFails) {
    // A success code without an entry must not open the barrier.
    for (const char* answer : {R"({"code":0,"msg":"ok","data":null})", R"({"code":0,"msg":"ok"})",
                               R"({"code":0,"data":"鄂A1"})", R"({"code":0,"data":[{"carNo":"鄂A1"}]})"}) {
        server.on(IsWeigh, answer);
        TVCarWeightInfo rec;
        rec.carNo = "鄂A1";
        // Starts at the success value, so the -1 expected below can only come from the call.
        rec.code = 0;
        EXPECT_FALSE(UnitKestrom::VCarWeightInfo_isWeigh(rec, 1)) << answer;
        EXPECT_EQ(rec.code, -1) << answer;
        // Said so to the driver's screen and in the error log, like every other failure.
        EXPECT_EQ(rec.msg, QStringLiteral("后台返回成功但没有单据")) << answer;
    }
    velkLogUnit::SetLogDebugEnabled(false); // the error log is written whatever the switch says
    // The error log line must hold the name of the call, the reason and the raw answer, so that it
    // can be understood without the request at hand.
    server.on(IsWeigh, R"({"code":0,"msg":"no entry"})");
    TVCarWeightInfo rec;
    EXPECT_FALSE(UnitKestrom::VCarWeightInfo_isWeigh(rec, 2));
    EXPECT_TRUE(
        dayLog("ErrorLog")
            .contains(QStringLiteral(R"(VCarWeightInfo_isWeigh 后台返回成功但没有单据 {"code":0,"msg":"no entry"})")));
}

TEST_F(KestromCallsTest, OpenEntryLookupFailures) {
    struct Case {
        Reply reply;
        int code;
        QString msg; // empty: any non-empty text
    };
    // The code comes from the answer if it can be read as a number, also from text such as "7";
    // "x" gives -1. For an HTTP error it is the status, 500 or 404, together with a fixed message.
    const Case cases[] = {
        {Reply::json(R"({"code":500,"msg":"没有该车的单据"})"), 500, QStringLiteral("没有该车的单据")},
        {Reply::json(R"({"code":"7","msg":"停用"})"), 7, QStringLiteral("停用")},
        {Reply::json(R"({"code":"x","msg":"?"})"), -1, QStringLiteral("?")}, // never 0 on failure
        {Reply::withStatus(500), 500, QStringLiteral("服务错误！请稍等后，再测试！")},
        {Reply::withStatus(404), 404, QStringLiteral("未能连接主服务器,查看网络连接！")},
        {Reply::withStatus(200, "<html>busy</html>"), -1, {}},
    };
    for (const auto& c : cases) {
        server.on(IsWeigh, c.reply);
        TVCarWeightInfo rec;
        EXPECT_FALSE(UnitKestrom::VCarWeightInfo_isWeigh(rec, 1));
        EXPECT_EQ(rec.code, c.code) << c.reply.body;
        if (c.msg.isEmpty()) {
            EXPECT_FALSE(rec.msg.isEmpty());
        } else {
            EXPECT_EQ(rec.msg, c.msg);
        }
    }
    // A refusal is also written to the day log that carries the name of the call.
    EXPECT_TRUE(dayLog("VCarWeightInfo_isWeigh").contains("没有该车的单据"));
}

// Success needs a row, not just code 0: an empty list or a missing one fails with -1. The record
// is used again from call to call, so each expected code also shows that the one before was
// replaced.
TEST_F(KestromCallsTest, WarehouseLookupTakesTheFirstRowOfStockGroupTwo) {
    const std::string path = "/api/sys/getBaseStockPage";
    TBaseStock rec;
    server.on(path, R"({"code":0,"data":{"list":[]}})");
    EXPECT_FALSE(UnitKestrom::BaseStock_materialGroup(rec));
    EXPECT_EQ(rec.code, -1);
    // The record had no filter set, so stock group 2 is put in by the call itself.
    EXPECT_EQ(body(path), parse(std::string(R"({"pageNum":1,"pageSize":50,"stockGroup":"2"})")));

    server.on(path, R"({"code":"0","data":{"total":2,"list":[{"stockId":"S1","stockName":"一号库"},
                                                          {"stockId":"S2","stockName":"二号库"}]}})");
    ASSERT_TRUE(UnitKestrom::BaseStock_materialGroup(rec));
    EXPECT_EQ(rec.code, 0);
    EXPECT_EQ(rec.stockId, "S1");
    EXPECT_EQ(rec.stockName, "一号库");

    server.on(path, R"({"code":500,"msg":"数据库忙"})");
    EXPECT_FALSE(UnitKestrom::BaseStock_materialGroup(rec));
    EXPECT_EQ(rec.code, 500);
    EXPECT_EQ(rec.msg, "数据库忙");

    server.on(path, R"({"code":0,"msg":"ok"})"); // no "data": an empty list
    EXPECT_FALSE(UnitKestrom::BaseStock_materialGroup(rec));
    EXPECT_EQ(rec.code, -1);
    EXPECT_TRUE(dayLog("BaseStock_materialGroup").contains("数据库忙"));
}

// The answer is a refusal, yet its text comes back unchanged in place of "old". Judging it is left
// to the caller, as the call returns nothing.
TEST_F(KestromCallsTest, PageCallsHandBackTheAnswerUnread) {
    server.on("/api/sys/pur/listWeigh", R"({"code":1,"msg":"x"})");
    TVCarWeightInfo filter;
    filter.sortDate = "2022-09-14";
    QString response = "old";
    UnitKestrom::listWeigh(filter, 0, 0, response);
    EXPECT_EQ(response, R"({"code":1,"msg":"x"})");
    EXPECT_EQ(body("/api/sys/pur/listWeigh")["sortDate"], "2022-09-14 23:59:59.999");
}

TEST_F(KestromCallsTest, WeighingCallsGoToTheirPaths) {
    using Call = bool (*)(TVCarWeightInfo&);
    const std::pair<Call, std::string> calls[] = {
        {UnitKestrom::VCarWeightInfo_baseCarLog, "/api/sys/saveBaseCarLog"},
        {UnitKestrom::VCarWeightInfo_purOnceWeigh, "/api/sys/pur/onceWeigh"},
        {UnitKestrom::VCarWeightInfo_purTwiceWeigh, "/api/sys/pur/twiceWeigh"},
        {UnitKestrom::VCarWeightInfo_salFirstWeigh, "/api/sys/sal/firstWeigh"},
        {UnitKestrom::VCarWeightInfo_salTwiceWeigh, "/api/sys/sal/secondWeigh"},
    };
    for (const auto& [call, path] : calls) {
        server.on(path, R"({"code":"0","msg":"ok"})");
        TVCarWeightInfo rec;
        rec.carNo = "鄂A1";
        rec.msg = "before";
        EXPECT_TRUE(call(rec)) << path;
        // The code of a new record is -1, so a successful weighing sets it to 0. The server's "ok"
        // is not taken over: msg keeps its text.
        EXPECT_EQ(rec.code, 0) << path;
        EXPECT_EQ(rec.msg, "before") << path;
        EXPECT_EQ(body(path)["carNo"], "鄂A1") << path;

        // A refusal: the server's message, the code as it was.
        server.on(path, R"({"code":1,"msg":"重复过磅"})");
        // Set to 0 to show that a refusal does not touch it. After a weighing the return value or
        // the outcome has to be asked, because the code can read 0 although the weighing was
        // refused.
        rec.code = 0;
        EXPECT_FALSE(call(rec)) << path;
        EXPECT_EQ(rec.code, 0) << path;
        EXPECT_EQ(rec.msg, "重复过磅") << path;
    }
}

// The fail log is for weighings whose result is unknown and must be looked up by hand. The log
// line names the plate and carries the request, so the weighing can be found in the back-end.
TEST_F(KestromCallsTest, WeighingWithoutAnAnswerGoesToTheFailLogWithItsRequest) {
    const std::string path = "/api/sys/pur/onceWeigh";
    TVCarWeightInfo rec;
    rec.carNo = "鄂A1";
    rec.carArriveNo = "in0001";
    // A refusal is the back-end's own answer: nothing to check by hand.
    server.on(path, R"({"code":1,"msg":"重复过磅"})");
    EXPECT_FALSE(UnitKestrom::VCarWeightInfo_purOnceWeigh(rec));
    EXPECT_TRUE(dayLog("FailLog").isEmpty());
    // A cut-off answer may stand for a recorded weighing.
    server.on(path, R"({"code":"0","msg)");
    EXPECT_FALSE(UnitKestrom::VCarWeightInfo_purOnceWeigh(rec));
    const QString fail = dayLog("FailLog");
    EXPECT_TRUE(fail.contains("VCarWeightInfo_purOnceWeigh 无应答,称重可能已记录 车号:鄂A1")) << fail.toStdString();
    EXPECT_TRUE(fail.contains("\"carArriveNo\":\"in0001\"")) << fail.toStdString();
}

// What a look-up or a weighing came to, from what the post saw: the
// back-end's answer, its refusal, or no answer about the request (an HTTP
// error status, a refused login, an unreadable text, an answer without a code
// of its own, no connection). A weighing leaves `code` as it was; only a
// weighing without an answer goes to the fail log.
TEST_F(KestromCallsTest, CallsTellAnAnswerARefusalAndNoAnswerApart) {
    struct Case {
        const char* name;
        Reply reply;
        CallOutcome outcome;
        // The rec.code expected after the look-up. The weighing in the same round is expected to
        // end with 0.
        int lookUpCode;
    };
    // A code in the body is not enough for a refusal: 1 is the back-end's own no, but 403 is a
    // refused login and says nothing about the weighing, so it counts as no answer. A code of -1
    // is treated like a missing one.
    const Case cases[] = {
        {"answered", Reply::json(R"({"code":0,"msg":"ok","data":{"carNo":"鄂A1"}})"), CallOutcome::Answered, 0},
        {"refused", Reply::json(R"({"code":1,"msg":"重复过磅"})"), CallOutcome::Refused, 1},
        {"HTTP 500", Reply::withStatus(500), CallOutcome::NoAnswer, 500},
        {"HTTP 404", Reply::withStatus(404), CallOutcome::NoAnswer, 404},
        {"HTTP 401", Reply::withStatus(401), CallOutcome::NoAnswer, 401},
        {"login refused", Reply::json(R"({"code":403,"msg":"登录已失效"})"), CallOutcome::NoAnswer, 403},
        {"not JSON", Reply::withStatus(200, "<html>ok</html>"), CallOutcome::NoAnswer, -1},
        // JSON that says neither success nor refusal.
        {"no code", Reply::json(R"({"msg":"x"})"), CallOutcome::NoAnswer, -1},
        {"null code", Reply::json(R"({"code":null})"), CallOutcome::NoAnswer, -1},
        {"code -1", Reply::json(R"({"code":-1})"), CallOutcome::NoAnswer, -1},
        {"code no number", Reply::json(R"({"code":"x"})"), CallOutcome::NoAnswer, -1},
        {"no object", Reply::json("[]"), CallOutcome::NoAnswer, -1},
    };
    const std::string weighPath = "/api/sys/pur/onceWeigh";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both paths get the same reply, so look-up and weighing must come to the same outcome.
        server.on(IsWeigh, c.reply);
        server.on(weighPath, c.reply);
        TVCarWeightInfo rec;
        rec.carNo = "鄂A1";
        UnitKestrom::VCarWeightInfo_isWeigh(rec, 1);
        EXPECT_EQ(rec.outcome, c.outcome);
        EXPECT_EQ(rec.code, c.lookUpCode);
        if (c.outcome != CallOutcome::Answered) {
            EXPECT_FALSE(rec.msg.isEmpty()); // what the driver's screen is told
        }

        // The look-up has left its own code here. Back at 0, the check after the weighing shows
        // that a failure did not change it.
        rec.code = 0;
        // The log grows from case to case. Remembering its length lets mid() cut out what this
        // weighing added.
        const qsizetype before = dayLog("FailLog").size();
        EXPECT_EQ(UnitKestrom::VCarWeightInfo_purOnceWeigh(rec), c.outcome == CallOutcome::Answered);
        EXPECT_EQ(rec.outcome, c.outcome);
        EXPECT_EQ(rec.code, 0);
        const QString fail = dayLog("FailLog").mid(before);
        EXPECT_EQ(fail.contains("VCarWeightInfo_purOnceWeigh 无应答,称重可能已记录"),
                  c.outcome == CallOutcome::NoAnswer)
            << fail.toStdString();
    }

    // No connection at all.
    UnitOrvane::PlatformUrl = "http://127.0.0.1:1/";
    TVCarWeightInfo rec;
    // Preset to the opposite value, so the call must write the outcome even when no connection is
    // made. It is set again before the weighing for the same reason.
    rec.outcome = CallOutcome::Answered;
    EXPECT_FALSE(UnitKestrom::VCarWeightInfo_isWeigh(rec, 1));
    EXPECT_EQ(rec.outcome, CallOutcome::NoAnswer);
    rec.outcome = CallOutcome::Answered;
    EXPECT_FALSE(UnitKestrom::VCarWeightInfo_salTwiceWeigh(rec));
    EXPECT_EQ(rec.outcome, CallOutcome::NoAnswer);
}

// Sends one fully filled record through all five calls and compares the body that arrived with
// that of the matching builder. Arrival and leaving values differ throughout, so a call wired to
// the wrong builder is noticed.
TEST_F(KestromCallsTest, EachWeighingCallSendsItsOwnBody) {
    TVCarWeightInfo rec;
    rec.entryId = "E1";
    rec.billId = "B1";
    rec.carNo = "鄂A1";
    rec.carDriver = "张三";
    rec.carFlag = "1";
    rec.carArriveWeightAmount = "15";
    rec.carArriveNo = "0001";
    rec.carArriveMachine = "1号地磅";
    rec.carArriveImage = "a.jpg,b.jpg";
    rec.carLeaveWeightAmount = "40";
    rec.carLeaveNo = "0002";
    rec.carLeaveMachine = "2号地磅";
    rec.carLeaveImage = "c.jpg";
    rec.stockId = "S1";
    rec.stockName = "一号库";
    rec.transportType = "汽运";
    rec.transportFee = "0";
    using Call = bool (*)(TVCarWeightInfo&);
    using Builder = Json (*)(const TVCarWeightInfo&);
    // Both first weighings use the same builder, so the path alone tells purchase and sale apart.
    const std::tuple<Call, std::string, Builder> calls[] = {
        {UnitKestrom::VCarWeightInfo_baseCarLog, "/api/sys/saveBaseCarLog", UnitKestrom::BaseCarLogBody},
        {UnitKestrom::VCarWeightInfo_purOnceWeigh, "/api/sys/pur/onceWeigh", UnitKestrom::FirstWeighBody},
        {UnitKestrom::VCarWeightInfo_purTwiceWeigh, "/api/sys/pur/twiceWeigh", UnitKestrom::PurTwiceWeighBody},
        {UnitKestrom::VCarWeightInfo_salFirstWeigh, "/api/sys/sal/firstWeigh", UnitKestrom::FirstWeighBody},
        {UnitKestrom::VCarWeightInfo_salTwiceWeigh, "/api/sys/sal/secondWeigh", UnitKestrom::SalTwiceWeighBody},
    };
    // The record gives each kind of body a shape of its own.
    EXPECT_NE(KestromTest::unordered(UnitKestrom::PurTwiceWeighBody(rec)),
              KestromTest::unordered(UnitKestrom::SalTwiceWeighBody(rec)));
    EXPECT_NE(KestromTest::unordered(UnitKestrom::FirstWeighBody(rec)),
              KestromTest::unordered(UnitKestrom::BaseCarLogBody(rec)));
    for (const auto& [call, path, builder] : calls) {
        server.on(path, R"({"code":0})");
        // The call writes its result into the record it is given, so it gets a copy and the
        // builder below still sees the original values.
        TVCarWeightInfo sent = rec;
        ASSERT_TRUE(call(sent)) << path;
        EXPECT_EQ(KestromTest::unordered(body(path)), KestromTest::unordered(builder(rec))) << path;
    }
}

TEST_F(KestromCallsTest, SecondWeighingsCopyBackWhatTheBackEndComputed) {
    // Both paths answer with the same data, so a difference between the two records comes from the
    // calls: the purchase takes over the voucher fields, the sale leaves them empty.
    const std::string data = R"({"code":0,"data":{"grossWeight":"40","tareWeight":"15","netWeight":"25",
        "sourceVoucherId":"SV9","sourceVoucherEntryId":"SE9","billRemark":"备注"}})";
    server.on("/api/sys/pur/twiceWeigh", data);
    server.on("/api/sys/sal/secondWeigh", data);

    TVCarWeightInfo pur;
    ASSERT_TRUE(UnitKestrom::VCarWeightInfo_purTwiceWeigh(pur));
    EXPECT_EQ(pur.grossWeight + "/" + pur.tareWeight + "/" + pur.netWeight, "40/15/25");
    EXPECT_EQ(pur.sourceVoucherId + pur.sourceVoucherEntryId + pur.billRemark, "SV9SE9备注");

    TVCarWeightInfo sal;
    ASSERT_TRUE(UnitKestrom::VCarWeightInfo_salTwiceWeigh(sal));
    EXPECT_EQ(sal.grossWeight + "/" + sal.tareWeight + "/" + sal.netWeight, "40/15/25");
    EXPECT_EQ(sal.billRemark, "备注");
    EXPECT_EQ(sal.sourceVoucherId + sal.sourceVoucherEntryId, ""); // a sale reads no source fields

    // Without "data" the fields stay as they were.
    server.on("/api/sys/pur/twiceWeigh", R"({"code":0})");
    // The same record as above, so 25 and SV9 are the values of the first answer. An answer
    // without data must not clear them.
    ASSERT_TRUE(UnitKestrom::VCarWeightInfo_purTwiceWeigh(pur));
    EXPECT_EQ(pur.netWeight, "25");
    EXPECT_EQ(pur.sourceVoucherId, "SV9");
}

TEST_F(KestromCallsTest, UnreachableBackEndLeavesTheTransportsMessage) {
    server.on("/api/sys/pur/onceWeigh", Reply::withStatus(404));
    TVCarWeightInfo rec;
    EXPECT_FALSE(UnitKestrom::VCarWeightInfo_purOnceWeigh(rec));
    EXPECT_EQ(rec.msg, "未能连接主服务器,查看网络连接！");
    // Still the -1 of a new record. A look-up would have stored the status 404 here.
    EXPECT_EQ(rec.code, -1);
}

} // namespace
