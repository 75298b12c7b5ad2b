// Both lanes on the station's real bill calls against the fake weighing
// back-end: what a weighing or look-up without an answer, a refused weighing
// and a further bill of the plate mean for the visit. Lane A weighs a
// purchase arrival, lane B a sales order.

#include "tests/station/WeighingTestSupport.h"

#include "station/core/StationAdapters.h"
#include "tests/fakes/FakeWeighingBackend.h"

#include <string>

namespace {

using namespace WeighTest;
using Reply = FakeHttpServer::Reply;

constexpr const char* IsWeigh = "/api/sys/pur/isWeigh";

struct LaneKind {
    int lane;
    const char* plate;
    const char* tableCode;
    const char* firstPath;
    const char* secondPath;
    const char* secondTag; // the second weighing's log tag
    const char* stockBill; // written after the second weighing
};

const LaneKind Kinds[] = {
    {1, "粤A12345", "pur_arrival_entry", "/api/sys/pur/onceWeigh", "/api/sys/pur/twiceWeigh",
     "VCarWeightInfo_purTwiceWeigh", "采购入库单"},
    {2, "粤B54321", "sal_order_entry", "/api/sys/sal/firstWeigh", "/api/sys/sal/secondWeigh",
     "VCarWeightInfo_salTwiceWeigh", "销售出库单"},
};

std::string trace(const LaneKind& k) {
    return std::string("lane ") + std::to_string(k.lane) + " " + k.tableCode;
}

class WeighingOutcome : public WeighingFixture {
protected:
    FakeWeighingBackend fake;
    Station::KestromBackend real;
    Station::LaneControl httpA{core, 1, Station::LanePorts{&talk, &real, &cameras, &timers}};
    Station::LaneControl httpB{core, 2, Station::LanePorts{&talk, &real, &cameras, &timers}};
    Station::LaneWeighing weighHttpA{httpA, weighingPorts};
    Station::LaneWeighing weighHttpB{httpB, weighingPorts};

    Station::LaneControl& control(const LaneKind& k) { return k.lane == 1 ? httpA : httpB; }
    Station::Lane& lane(const LaneKind& k) { return control(k).lane(); }
    static QString plate(const LaneKind& k) { return QString::fromUtf8(k.plate); }

    // The look-up's answer: bill `bill` of the plate, open at carFlag.
    static std::string entry(const LaneKind& k, const char* carFlag, const std::string& bill = "1",
                             const char* tableCode = nullptr) {
        return std::string(R"({"code":0,"data":{"tableCode":")") + (tableCode ? tableCode : k.tableCode) +
               R"(","carFlag":")" + carFlag + R"(","billId":"B-)" + bill + R"(","billNo":"NO)" + bill +
               R"(","entryId":"E)" + bill + R"(","carNo":")" + k.plate +
               R"(","shipFlag":"0","stockId":"S1","carArriveWeightAmount":"14.5"}})";
    }
    // The truck admitted at its left camera at the phase of carFlag, on a steady 30.12 t.
    void admitAt(const LaneKind& k, const char* carFlag) {
        admitTruck(control(k), plate(k), control(k).description().leftCamera, phaseOf(QString::fromLatin1(carFlag)));
        steady(lane(k), QStringLiteral("30.12"));
        talk.announced.clear();
        tickets.printed.clear();
        fake.server().clearRequests();
    }
    void tick(const LaneKind& k, int ticks = 1) {
        for (int i = 0; i < ticks; ++i) {
            (k.lane == 1 ? weighHttpA : weighHttpB).WeighTimerTick();
            timers.fireAll();
        }
    }
    bool told(const QString& text) const { return talk.texts().contains(text); }
    static QString mayBeRecorded(const LaneKind& k) {
        return QStringLiteral("车号:") + plate(k) + QStringLiteral(" 本次过磅可能已记录,请联系管理员处理");
    }
    // The line of the lane's FailLog for the unconfirmed second weighing of bill 1.
    static QString unconfirmedSecond(const LaneKind& k) {
        return QStringLiteral("车号:") + plate(k) +
               QStringLiteral(" 单据:NO1/E1 二次过磅未收到结果,单据已关闭,称重可能已记录,未生成") +
               QString::fromUtf8(k.stockBill) +
               QStringLiteral(",请核对后手工录入 一次重量:14.5 二次重量:30.12 净重:15.62");
    }
    static qsizetype logSize(const QString& name) { return dayLog(name).size(); }
    static QString logSince(const QString& name, qsizetype from) { return dayLog(name).mid(from); }
};

// After a weighing without an answer, look-ups that got no answer about the
// bill (HTTP 500, 404, 401, a token refused again after a new login) tell
// the driver as any look-up does and leave the visit open; the next answered
// look-up finds the bill still at its first weighing, so the lost call
// recorded nothing: the truck is weighed.
TEST_F(WeighingOutcome, LookUpsWithoutAnAnswerAfterALostWeighingSayNothingAboutTheBill) {
    for (const LaneKind& k : Kinds) {
        SCOPED_TRACE(trace(k));
        admitAt(k, "1");
        fake.server().onSequence(IsWeigh,
                                 {Reply::json(entry(k, "1")), Reply::withStatus(500), Reply::withStatus(404),
                                  Reply::withStatus(401), Reply::json(R"({"code":403,"msg":"登录已失效"})"),
                                  Reply::json(R"({"code":403,"msg":"登录已失效"})"), Reply::json(entry(k, "1"))});
        fake.server().on(k.firstPath, Reply::withStatus(500)); // the server failed during the weighing
        tick(k);
        ASSERT_EQ(fake.server().count(k.firstPath), 1);
        ASSERT_TRUE(lane(k).unconfirmedWeighing.has_value());

        fake.server().on(k.firstPath, R"({"code":0,"msg":"ok"})");
        tick(k, 5);
        EXPECT_EQ(fake.server().count(IsWeigh), 7);
        EXPECT_EQ(fake.server().count(k.firstPath), 2);
        EXPECT_TRUE(lane(k).done);
        EXPECT_FALSE(lane(k).weighingStopped);
        EXPECT_EQ(tickets.printed.size(), 1u);
        EXPECT_FALSE(told(mayBeRecorded(k)));
        EXPECT_TRUE(told(QStringLiteral("车号:") + plate(k) + QStringLiteral("服务错误！请稍等后，再测试！")));
        EXPECT_TRUE(told(QStringLiteral("车号:") + plate(k) + QStringLiteral("未能连接主服务器,查看网络连接！")));
        EXPECT_TRUE(told(QStringLiteral("车号:") + plate(k) + QStringLiteral("登录已失效")));
    }
}

// The control: an answered look-up that finds no bill after the lost weighing
// (a refusal or code 0 without an entry) means the weighing closed it.
TEST_F(WeighingOutcome, AnsweredLookUpWithoutTheBillAfterALostWeighingStopsTheVisit) {
    const char* const noBill[] = {R"({"code":1,"msg":"没有可过磅的单据"})", R"({"code":0,"msg":"ok"})"};
    for (const LaneKind& k : Kinds) {
        for (const char* answer : noBill) {
            SCOPED_TRACE(trace(k) + " " + answer);
            admitAt(k, "1");
            fake.server().onSequence(IsWeigh, {Reply::json(entry(k, "1")), Reply::json(answer)});
            fake.server().on(k.firstPath, Reply::withStatus(500));
            tick(k, 3);
            EXPECT_EQ(fake.server().count(k.firstPath), 1);
            EXPECT_TRUE(lane(k).weighingStopped);
            EXPECT_FALSE(lane(k).done);
            EXPECT_TRUE(tickets.printed.empty());
            EXPECT_TRUE(told(mayBeRecorded(k)));
        }
    }
}

// A second weighing that the back-end refused recorded nothing: when the bill
// is gone at the next look-up the driver hears the back-end's words and the
// staff get no line asking for a stock bill by hand. The same call without
// an answer (HTTP 500) may have closed the bill: the visit stops and both
// FailLog lines name it.
TEST_F(WeighingOutcome, RefusedSecondWeighingIsNotTakenForALostOne) {
    struct Case {
        const char* name;
        Reply weighing;
        bool unconfirmed;
    };
    const Case cases[] = {
        {"refused", Reply::json(R"({"code":1,"msg":"单据已锁定"})"), false},
        {"no answer", Reply::withStatus(500), true},
    };
    const QString gone = QStringLiteral("没有可过磅的送货单或提货单");
    for (const LaneKind& k : Kinds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(trace(k) + " " + c.name);
            admitAt(k, "2");
            fake.server().onSequence(IsWeigh, {Reply::json(entry(k, "2")),
                                               Reply::json(R"({"code":1,"msg":")" + gone.toStdString() + "\"}")});
            fake.server().on(k.secondPath, c.weighing);
            const qsizetype from = logSize(QStringLiteral("FailLog"));
            tick(k, 2);
            EXPECT_EQ(fake.server().count(k.secondPath), 1);
            const QString fail = logSince(QStringLiteral("FailLog"), from);
            const QString noAnswer =
                QString::fromUtf8(k.secondTag) + QStringLiteral(" 无应答,称重可能已记录 车号:") + plate(k);
            EXPECT_EQ(fail.contains(noAnswer), c.unconfirmed) << fail.toStdString();
            EXPECT_EQ(fail.contains(unconfirmedSecond(k)), c.unconfirmed) << fail.toStdString();
            EXPECT_EQ(told(mayBeRecorded(k)), c.unconfirmed);
            EXPECT_EQ(lane(k).weighingStopped, c.unconfirmed);
            EXPECT_EQ(told(QStringLiteral("车号:") + plate(k) + gone), !c.unconfirmed);
            if (!c.unconfirmed) {
                EXPECT_FALSE(fail.contains(QStringLiteral("二次过磅未收到结果"))) << fail.toStdString();
            }
        }
    }
}

// After a lost second weighing, a look-up that finds another open bill of the
// plate (before its first weighing or at its second) means the lost call
// closed bill 1: the truck's weight is not recorded on the other bill in the
// same visit, and the staff are told of bill 1.
TEST_F(WeighingOutcome, AnotherBillAfterALostSecondWeighingIsNotWeighedInTheVisit) {
    struct Other {
        const char* carFlag;
        const char* phase;
    };
    const Other others[] = {{"1", "进场过磅"}, {"2", "出场过磅"}};
    for (const LaneKind& k : Kinds) {
        for (const Other& o : others) {
            SCOPED_TRACE(trace(k) + " other bill at " + o.carFlag);
            admitAt(k, "2");
            fake.server().onSequence(IsWeigh, {Reply::json(entry(k, "2")), Reply::json(entry(k, o.carFlag, "2"))});
            fake.server().on(k.secondPath, Reply::withStatus(500));
            fake.server().on(k.firstPath, R"({"code":0,"msg":"ok"})");
            const qsizetype from = logSize(QStringLiteral("FailLog"));
            const qsizetype errorFrom = logSize(QStringLiteral("ErrorLog"));
            tick(k, 3);
            EXPECT_EQ(fake.server().count(k.secondPath), 1);
            EXPECT_EQ(fake.server().count(k.firstPath), 0);
            EXPECT_FALSE(lane(k).done);
            EXPECT_TRUE(tickets.printed.empty());
            EXPECT_TRUE(cameras.gates.isEmpty());
            EXPECT_TRUE(lane(k).weighingStopped);
            EXPECT_EQ(talk.texts(), QStringList{mayBeRecorded(k)});
            const QString fail = logSince(QStringLiteral("FailLog"), from);
            EXPECT_TRUE(fail.contains(unconfirmedSecond(k))) << fail.toStdString();
            const QString error = logSince(QStringLiteral("ErrorLog"), errorFrom);
            EXPECT_TRUE(error.contains(QStringLiteral("车号:") + plate(k) +
                                       QStringLiteral(" 单据:NO1/E1 入场时状态:出场过磅 当前状态:另一单据:NO2/E2 ") +
                                       QString::fromUtf8(o.phase)))
                << error.toStdString();
        }
    }
}

// A vehicle-log passage whose call got no answer is logged as what it was:
// one weight, the passage's direction, no stock bill; not as a second weighing.
TEST_F(WeighingOutcome, UnconfirmedVehicleLogPassageIsLoggedAsSuch) {
    struct Case {
        const LaneKind& kind;
        const char* cameraMode; // of the entry camera: 3 an exit, 2 an entry
        const char* direction;
    };
    const Case cases[] = {{Kinds[0], "3", "已出场"}, {Kinds[1], "2", "已入场"}};
    for (const Case& c : cases) {
        const LaneKind& k = c.kind;
        SCOPED_TRACE(trace(k));
        core.settings.lane(k.lane).leftEnabled = QString::fromLatin1(c.cameraMode);
        admitAt(k, "1");
        fake.server().onSequence(IsWeigh, {Reply::json(entry(k, "1", "1", "base_car_log")),
                                           Reply::json(R"({"code":1,"msg":"没有可过磅的单据"})")});
        fake.server().on("/api/sys/saveBaseCarLog", Reply::withStatus(500));
        const qsizetype from = logSize(QStringLiteral("FailLog"));
        tick(k, 2);
        EXPECT_EQ(fake.server().count("/api/sys/saveBaseCarLog"), 1);
        EXPECT_TRUE(lane(k).weighingStopped);
        const QString fail = logSince(QStringLiteral("FailLog"), from);
        EXPECT_TRUE(fail.contains(QStringLiteral("车号:") + plate(k) +
                                  QStringLiteral(" 单据:NO1/E1 小车进出未收到结果,进出记录可能已保存(") +
                                  QString::fromUtf8(c.direction) + QStringLiteral(") 重量:30.12 无库存单据")))
            << fail.toStdString();
        EXPECT_FALSE(fail.contains(QStringLiteral("二次过磅"))) << fail.toStdString();
    }
}

// The vehicle-log save names no bill of its own: the entry the look-up finds
// stays as it was whether or not the passage was saved. A save without an
// answer therefore ends what the visit records: it is never saved twice.
TEST_F(WeighingOutcome, VehicleLogPassageWithoutAnAnswerIsNotSavedAgainInTheVisit) {
    for (const LaneKind& k : Kinds) {
        SCOPED_TRACE(trace(k));
        admitAt(k, "1");
        fake.server().on(IsWeigh, Reply::json(entry(k, "1", "1", "base_car_log")));
        fake.server().on("/api/sys/saveBaseCarLog", Reply::withStatus(500)); // saved, but the answer is lost
        tick(k, 3);
        EXPECT_EQ(fake.server().count("/api/sys/saveBaseCarLog"), 1);
        EXPECT_TRUE(lane(k).weighingStopped);
        EXPECT_TRUE(told(mayBeRecorded(k)));
        EXPECT_FALSE(lane(k).done);
    }
}

} // namespace
