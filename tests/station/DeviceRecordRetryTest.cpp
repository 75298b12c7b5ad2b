// A station started while its weighing back-end refused connections, then
// the back-end answering again on its address: the device check and a lane's
// weigh timer load the device record again, with the station's real client
// against the fake back-end on loopback and the station's clock moved by hand.
// A back-end that takes connections and never answers holds each try for one
// call's time-outs.

#include "tests/station/StationCoreFixture.h"
#include "tests/station/WeighingTestSupport.h"

#include "foundation/velkLogUnit.h"
#include "station/core/BillTicketPrint.h"
#include "station/core/LaneWeighing.h"
#include "tests/common/TestSupport.h"
#include "tests/fakes/FakeWeighingBackend.h"
#include "tests/fakes/HeldPort.h"

#include <QElapsedTimer>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

const QString Plate = QStringLiteral("闽A12345");
const QString Loaded = QStringLiteral("加载配置完成 设备编号:A001东门地磅");
const QString RetryFailed = QStringLiteral("设备档案重新加载失败(未配置注册或服务断开),稍后再试");
const std::string DevicePath = "/api/sys/base/getBaseLoadometerDeliver";

// The main screen's share in the weighing, over the station core as the main screen wires it.
class StationWeighScreen final : public Station::WeighingScreenPort {
public:
    explicit StationWeighScreen(Station::StationControl& station) : m_station(station) {}

    void setWeighButtonVisible(int, bool, bool) override {}
    void setReprintButtonVisible(int, bool) override {}
    void focusPlateField(int) override {}
    void showMessage(const QString& text) override { messages << text; }
    void reload() override { m_station.ReloadConfiguration(); }
    void laneChanged(int) override {}
    bool loadDeviceRecordAgain() override { return m_station.LoadDeviceRecordAgain(true); }

    QStringList messages;

private:
    Station::StationControl& m_station;
};

class DeviceRecordRetry : public StationCoreFixture {
protected:
    void SetUp() override {
        StationCoreFixture::SetUp();
        Clock::setForTests([this] { return m_now; });
        velkLogUnit::SetLogDebugEnabled(true);
        UnitOrvane::Loadometer = TOVBaseLoadometer();
        UnitOrvane::Loadometer.code = QStringLiteral("dev-1");
        // The station's client knows its back-end, which then goes down: its
        // port stays held, refusing connections, until the back-end returns.
        { FakeWeighingBackend gone(m_port.port()); }
        // The lane weighs through the station's real client.
        laneA().ports().backend = &stationBackend;
    }
    void TearDown() override {
        m_fake.reset();
        UnitOrvane::LoginPwd.clear();
        UnitOrvane::Token.clear();
        StationCoreFixture::TearDown();
    }

    // The back-end comes back on its address.
    FakeWeighingBackend& backendReturns() {
        m_fake = std::make_unique<FakeWeighingBackend>(m_port.port());
        FakeHttpServer& s = m_fake->server();
        s.on(DevicePath, R"({"code":0,"msg":"ok","data":{"loadometerNo":"A001","loadometerName":"东门地磅",
                 "commPort":"0","commStopBits":"0","commParity":"0.2","tMark":"0","stockGroupId":"G7"}})");
        s.on("/api/sys/base/getBaseConfigPage", R"({"code":0,"data":{"list":[]}})");
        s.on("/api/sys/getBaseStockPage", R"({"code":0,"data":{"list":[{"stockId":"S1","stockName":"一号库"}]}})");
        s.on("/api/sys/pur/isWeigh", R"({"code":0,"data":{"tableCode":"pur_arrival_entry","carFlag":"1",)"
                                     R"("billId":"B1","billNo":"DH001","entryId":"E1","carNo":"闽A12345"}})");
        s.on("/api/sys/pur/onceWeigh", R"({"code":0,"msg":"ok"})");
        return *m_fake;
    }
    int requests(const std::string& path) const { return m_fake ? m_fake->server().count(path) : 0; }
    // The paths asked for since the last call, in order.
    std::vector<std::string> askedSinceLast() {
        std::vector<std::string> paths;
        for (const FakeHttpServer::Recorded& r : m_fake->server().requests()) {
            paths.push_back(r.path);
        }
        m_fake->server().clearRequests();
        return paths;
    }

    // The truck stands steady on lane A's scale, ready to be weighed.
    void truckOnLaneA() {
        WeighTest::admitTruck(laneA(), Plate, 1);
        a().weightValue = a().weightValue2 = a().weightValue3 = QStringLiteral("30.12");
        a().stableLight = true;
    }
    void later(int seconds) { m_now = m_now.addSecs(seconds); }
    int announcedOnA(const QString& text) const {
        int n = 0;
        for (const auto& an : talk.announced) {
            n += an.text == text && an.lane == 1 ? 1 : 0;
        }
        return n;
    }
    static int failedRetriesLogged() {
        return TestSupport::readGbkFile(TestSupport::programDir() +
                                        QStringLiteral("/Log/Debug/2026-12/velkOrvane_refreshUserInfo_20261215.txt"))
            .count(RetryFailed);
    }

    QDateTime m_now{QDate(2026, 12, 15), QTime(8, 30, 5)};
    HeldPort m_port;
    std::unique_ptr<FakeWeighingBackend> m_fake;
    WeighTest::FakeSnapshots snapshots;
    WeighTest::FakeTickets tickets;
    StationWeighScreen screen{station};
    Station::BillTicketPrint print{core, tickets, talk, timers};
    Station::LaneWeighing weighA{laneA(), Station::WeighingPorts{&snapshots, &screen, &print}};
};

TEST_F(DeviceRecordRetry, DeviceCheckLoadsTheRecordOnceTheBackEndAnswersAndThenNoMore) {
    station.ReloadConfiguration();
    ASSERT_TRUE(UnitOrvane::Loadometer.loadometerNo.isEmpty());
    EXPECT_EQ(talk.memo.last(), QStringLiteral("未配置注册或加载失败(服务断开)"));
    EXPECT_EQ(core.emptyWeight, QStringLiteral("0.002"));

    // Still refused: the device check's try goes to the log, not to the screen.
    const int memoLines = talk.memo.size();
    const int logged = failedRetriesLogged();
    station.cameraTimerTimer();
    EXPECT_TRUE(UnitOrvane::Loadometer.loadometerNo.isEmpty());
    EXPECT_EQ(talk.memo.size(), memoLines);
    EXPECT_EQ(failedRetriesLogged(), logged + 1);

    backendReturns();
    later(300);
    station.cameraTimerTimer();
    EXPECT_EQ(UnitOrvane::Loadometer.loadometerNo, QStringLiteral("A001"));
    EXPECT_EQ(station.screen().machineCodeText, QStringLiteral("设备编号: A001"));
    EXPECT_EQ(core.emptyWeight, QStringLiteral("0.2"));
    EXPECT_EQ(core.stockId, QStringLiteral("S1"));
    EXPECT_EQ(requests("/api/sys/base/getBaseConfigPage"), 1);
    EXPECT_EQ(talk.memo.mid(memoLines), QStringList{Loaded});
    EXPECT_TRUE(a().isFree() && b().isFree());

    // Loaded: neither the device check nor the weigh timer asks for it again.
    later(300);
    station.cameraTimerTimer();
    truckOnLaneA();
    later(120);
    weighA.WeighTimerTick();
    EXPECT_EQ(requests(DevicePath), 1);
    EXPECT_EQ(requests("/api/sys/pur/onceWeigh"), 1);
    EXPECT_EQ(talk.memo.filter(Loaded).size(), 1);
}

TEST_F(DeviceRecordRetry, WeighTimerLoadsTheRecordWithinAMinuteAndTheFirstWeighingCarriesTheWeighbridge) {
    station.ReloadConfiguration();
    ASSERT_TRUE(UnitOrvane::Loadometer.loadometerNo.isEmpty());
    truckOnLaneA();

    // Without the record nothing is weighed; the lane says why once.
    const int logged = failedRetriesLogged();
    weighA.WeighTimerTick();
    later(10);
    weighA.WeighTimerTick();
    EXPECT_EQ(announcedOnA(Station::BackendMissingText), 1);
    EXPECT_FALSE(a().weighBusy);
    // A minute after the start's load, still refused: tried once more, logged.
    later(50);
    const int memoLines = talk.memo.size();
    weighA.WeighTimerTick();
    weighA.WeighTimerTick();
    EXPECT_EQ(failedRetriesLogged(), logged + 1);
    EXPECT_EQ(talk.memo.size(), memoLines);

    // The back-end answers again: within the minute since the last try nothing is sent.
    backendReturns();
    station.cameraTimerTimer(); // a truck on lane A: the device check touches nothing
    later(30);
    weighA.WeighTimerTick();
    EXPECT_TRUE(m_fake->server().requests().empty());
    EXPECT_FALSE(a().done);

    // A minute after the last try: the record loads and the truck is weighed with it.
    later(30);
    weighA.WeighTimerTick();
    EXPECT_EQ(requests(DevicePath), 1);
    EXPECT_EQ(station.screen().machineCodeText, QStringLiteral("设备编号: A001"));
    EXPECT_EQ(core.emptyWeight, QStringLiteral("0.2"));
    EXPECT_EQ(talk.memo.filter(Loaded).size(), 1);
    EXPECT_EQ(announcedOnA(Station::BackendMissingText), 1);

    ASSERT_EQ(requests("/api/sys/pur/onceWeigh"), 1) << talk.memo.join(QLatin1Char('|')).toStdString();
    const nlohmann::json lookUp = nlohmann::json::parse(m_fake->server().last("/api/sys/pur/isWeigh").body);
    EXPECT_EQ(lookUp.value("stockGroupId", ""), "G7");
    const nlohmann::json weighed = nlohmann::json::parse(m_fake->server().last("/api/sys/pur/onceWeigh").body);
    EXPECT_EQ(weighed.value("carArriveMachine", ""), "东门地磅");
    EXPECT_EQ(weighed.value("carArriveWeightAmount", ""), "30.12");
    EXPECT_TRUE(a().done);
    EXPECT_TRUE(screen.messages.isEmpty());

    // Loaded: later ticks ask for it no more.
    later(120);
    weighA.WeighTimerTick();
    EXPECT_EQ(requests(DevicePath), 1);
}

// Each try ends at its first call without an answer, here the login of its
// stale token: the device record and the warehouse are not asked for, and the
// screen waits for one call's time-outs (5 s to connect, 5 s for the answer).
TEST_F(DeviceRecordRetry, ABackEndThatNeverAnswersHoldsEachTryForOneCallsTimeOutAtMost) {
    station.ReloadConfiguration();
    ASSERT_TRUE(UnitOrvane::Loadometer.loadometerNo.isEmpty());
    backendReturns().server().answerNothing();
    const int logged = failedRetriesLogged();

    const auto oneTry = [this](const char* what, const std::function<void()>& run) {
        SCOPED_TRACE(what);
        QElapsedTimer held;
        held.start();
        run();
        const qint64 heldMs = held.elapsed();
        EXPECT_EQ(askedSinceLast(), std::vector<std::string>{"/api/sys/login"});
        EXPECT_LT(heldMs, 10000);
        EXPECT_TRUE(UnitOrvane::Loadometer.loadometerNo.isEmpty());
    };
    later(300);
    oneTry("device check", [this] { station.cameraTimerTimer(); });
    truckOnLaneA();
    later(60);
    oneTry("weigh timer", [this] { weighA.WeighTimerTick(); });

    EXPECT_EQ(failedRetriesLogged(), logged + 2);
    EXPECT_FALSE(a().weighBusy);
    EXPECT_FALSE(a().done);
}

} // namespace
