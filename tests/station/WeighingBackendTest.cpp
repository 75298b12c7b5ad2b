// A lane's bill weighing over HTTP against the fake weighing back-end, with the
// station's real bill calls: look-up, picture upload and first weighing as
// they go on the wire, and a refused weighing.

#include "tests/station/WeighingTestSupport.h"

#include "station/core/StationAdapters.h"
#include "tests/fakes/FakeWeighingBackend.h"

#include <QRegularExpression>

#include <nlohmann/json.hpp>

namespace {

using namespace WeighTest;

// Runs one lane's weighing through the real bill calls against a fake HTTP back-end and checks the
// requests, the lane's state, the tickets and the logs. The set-up admits a truck with a steady
// 18.62 on the scale and prepares the answers to the look-up and the picture upload; each test
// then adds the answer to the weighing call itself. The first attempt goes through run(), later
// ones through the weighing timer's tick, and in both cases the fake timers must be fired for the
// work to proceed.
class WeighingOverHttp : public WeighingFixture {
protected:
    FakeWeighingBackend fake;
    Station::KestromBackend real;
    // Declared before the weighing object, which is built from it, since members are constructed
    // in the order of their declaration.
    Station::LaneControl httpLane{core, 1, Station::LanePorts{&talk, &real, &cameras, &timers}};
    Station::LaneWeighing weigh{httpLane, weighingPorts};

    void SetUp() override {
        WeighingFixture::SetUp();
        admit(httpLane, Plate, 1);
        steady(httpLane.lane(), QStringLiteral("18.62"));
        core.settings.a.midEnabled = QStringLiteral("1");
        // The base path of the lane's picture; the upload is expected to carry
        // "Log/cam1/shot-1.jpg", made from it.
        snapshots.paths.insert(1, QStringLiteral("Log/cam1/shot"));
        // A sales order still open at its first weighing, which is what carFlag "1" stands for.
        fake.server().on("/api/sys/pur/isWeigh",
                         R"({"code":0,"data":{"tableCode":"sal_order_entry","carFlag":"1","billId":"SO-1",)"
                         R"("billNo":"SO2026121501","entryId":"E7","carNo":"粤A12345","shipFlag":"0"}})");
        fake.server().on("/api/sys/file/upload64Img", R"({"code":0,"data":{"data":"/upload/2026/a1.jpg"}})");
    }
    static nlohmann::json body(const FakeHttpServer::Recorded& r) { return nlohmann::json::parse(r.body); }
    // Returns an empty value if the callback was never called, which differs from false, a
    // weighing that failed. The callback writes to a local variable, so it must be called before
    // this method returns.
    std::optional<bool> run() {
        std::optional<bool> result;
        weigh.BillWeighLane(QString(), true, [&result](bool ok) { result = ok; });
        timers.fireAll();
        return result;
    }
};

TEST_F(WeighingOverHttp, FirstWeighingOfASalesOrderGoesOutWithWeightNumberAndPicture) {
    fake.server().on("/api/sys/sal/firstWeigh", R"({"code":0,"msg":"ok"})");
    EXPECT_EQ(run(), true) << talk.memo.join(QLatin1Char('|')).toStdString();

    const nlohmann::json lookUp = body(fake.server().last("/api/sys/pur/isWeigh"));
    // The default makes a missing field show up as a failed comparison instead of an exception.
    EXPECT_EQ(lookUp.value("code", ""), "粤A12345");
    EXPECT_EQ(lookUp.value("type", 0), 1);

    EXPECT_EQ(body(fake.server().last("/api/sys/file/upload64Img")).value("code", ""), "B64:Log/cam1/shot-1.jpg");

    const nlohmann::json weighed = body(fake.server().last("/api/sys/sal/firstWeigh"));
    EXPECT_EQ(weighed.value("billId", ""), "SO-1");
    EXPECT_EQ(weighed.value("carNo", ""), "粤A12345");
    EXPECT_EQ(weighed.value("carArriveWeightAmount", ""), "18.62");
    EXPECT_EQ(weighed.value("carArriveMachine", ""), "1号地磅");
    // This is the address from the upload's answer, so the upload has to be finished before the
    // weighing is sent.
    EXPECT_EQ(weighed.value("carArriveImage", ""), "/upload/2026/a1.jpg");
    // The number differs from run to run, so only its form is checked: "in" and 32 upper-case hex
    // digits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^in[0-9A-F]{32}$"))
                    .match(QString::fromStdString(weighed.value("carArriveNo", "")))
                    .hasMatch());

    const Station::Lane& l = httpLane.lane();
    EXPECT_TRUE(l.done);
    // The lane moves its own copy on from "1" to "2" after the accepted first weighing, without
    // another look-up.
    EXPECT_EQ(l.weighInfo.carFlag, QStringLiteral("2"));
    EXPECT_EQ(l.weighInfo.carArriveWeightTime, QString::fromStdString(FakeWeighingBackend::PrintTime));
    EXPECT_EQ(l.weighInfo.msg, QStringLiteral(" 提货单一次称重成功！18.62"));
    ASSERT_EQ(tickets.printed.size(), 1u);
    EXPECT_EQ(tickets.printed[0].ticket, Station::BillTicket::Load);
}

TEST_F(WeighingOverHttp, RefusedWeighingStaysOnTheScreenAndIsTriedAgain) {
    fake.server().on("/api/sys/sal/firstWeigh", R"({"code":1,"msg":"提货单已作废"})");
    EXPECT_EQ(run(), false);
    EXPECT_EQ(talk.memo.last(), QStringLiteral("车号:") + Plate + QStringLiteral(" 提货单已作废"));
    EXPECT_FALSE(httpLane.lane().done);
    EXPECT_TRUE(tickets.printed.empty());
    // The busy mark must be cleared after a refusal, or the next tick could not weigh.
    EXPECT_FALSE(httpLane.lane().weighBusy);

    // The next tick tries again with the picture already uploaded.
    fake.server().on("/api/sys/sal/firstWeigh", R"({"code":0})");
    weigh.WeighTimerTick();
    timers.fireAll();
    EXPECT_TRUE(httpLane.lane().done);
    // One upload but two weighing calls over both attempts: a refusal keeps the picture's address
    // for the retry.
    EXPECT_EQ(fake.server().count("/api/sys/file/upload64Img"), 1);
    EXPECT_EQ(fake.server().count("/api/sys/sal/firstWeigh"), 2);
}

TEST_F(WeighingOverHttp, WeighingWhoseAnswerIsLostIsNotRecordedASecondTimeInTheVisit) {
    // The back-end records the first weighing and its answer never comes (the call times out).
    fake.server().on("/api/sys/sal/firstWeigh", FakeHttpServer::Reply::never());
    EXPECT_EQ(run(), false);
    EXPECT_EQ(fake.server().count("/api/sys/sal/firstWeigh"), 1);
    const QString fail = dayLog(QStringLiteral("FailLog"));
    EXPECT_TRUE(fail.contains(QStringLiteral("VCarWeightInfo_salFirstWeigh 无应答,称重可能已记录 车号:") + Plate))
        << fail.toStdString();
    // The log keeps the weight that was sent, so staff can check by hand whether it was recorded.
    EXPECT_TRUE(fail.contains(QStringLiteral("\"carArriveWeightAmount\":\"18.62\""))) << fail.toStdString();

    // The next ticks find the bill at its second weighing: nothing more is recorded for this truck.
    fake.server().on("/api/sys/pur/isWeigh",
                     R"({"code":0,"data":{"tableCode":"sal_order_entry","carFlag":"2","billId":"SO-1",)"
                     R"("billNo":"SO2026121501","entryId":"E7","carNo":"粤A12345","shipFlag":"0","stockId":"S1"}})");
    // A second weighing would succeed if it were sent, so the count of 0 below shows that the lane
    // itself held it back.
    fake.server().on("/api/sys/sal/secondWeigh", R"({"code":0})");
    // Two ticks, to show that the stop lasts and does not just skip one attempt.
    for (int tick = 0; tick < 2; ++tick) {
        weigh.WeighTimerTick();
        timers.fireAll();
    }
    EXPECT_EQ(fake.server().count("/api/sys/sal/secondWeigh"), 0);
    EXPECT_EQ(fake.server().count("/api/sys/stk/saveStkOutSale"), 0);
    EXPECT_TRUE(tickets.printed.empty());
    EXPECT_FALSE(httpLane.lane().done);
    EXPECT_TRUE(talk.texts().contains(QStringLiteral("车号:") + Plate +
                                      QStringLiteral(" 本次过磅可能已记录,请联系管理员处理")));
}

} // namespace
