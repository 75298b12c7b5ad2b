// The barriers the station owes a truck, over the camera link against camera
// simulators on loopback: a relay that answers result 0, refuses or does not
// answer at the exit after a weighing and at the entry at an admission, and
// the clearing after a weighing while the exit barrier is owed. Lane A weighs
// a purchase bill at cameras 1 and 11, lane B a sale bill at cameras 2 and 12.

#include "tests/station/CameraLinkSupport.h"
#include "tests/station/StationCoreFixture.h"
#include "tests/station/WeighingTestSupport.h"

#include "devices/UnitCarnoCamera.h"
#include "platform/platecam/CameraLink.h"
#include "platform/text/Gbk.h"
#include "sim/lib/PlateCameraSim.h"

#include <map>
#include <memory>
#include <tuple>

namespace {

using CameraLinkTest::freeCameraPort;
using CameraLinkTest::ToStation;
using Station::LaneControl;
using TestSupport::processUntil;
using UnitCarnoCamera::TCarnoCamera;
using WeighTest::admitTruck;
using WeighTest::FakeLaneBackend;
using WeighTest::ManualTimers;
using GateAnswer = Sim::PlateCameraSim::GateAnswer;

struct LaneCase {
    int lane;
    int entry;
    int exit;
    QString letter;
};
const LaneCase LaneA{1, 1, 11, QStringLiteral("A")};
const LaneCase LaneB{2, 2, 12, QStringLiteral("B")};

// How the relay fails at first.
struct RelayFault {
    const char* name;
    GateAnswer answer;
    int result;
};
const RelayFault ResultZero{"ResultZero", GateAnswer::Result, 0};
const RelayFault Refused{"Refused", GateAnswer::Refusal, 1};
const RelayFault NoAnswer{"NoAnswer", GateAnswer::None, 1};

void breakRelay(Sim::PlateCameraSim& sim, const RelayFault& fault) {
    sim.setGateAnswer(fault.answer);
    sim.setGateResult(fault.result);
}
void mendRelay(Sim::PlateCameraSim& sim) {
    sim.setGateAnswer(GateAnswer::Result);
    sim.setGateResult(1);
}

TCarnoCamera* cameraObject(int id) {
    switch (id) {
    case 1:
        return UnitCarnoCamera::CarnoCamera1;
    case 11:
        return UnitCarnoCamera::CarnoCamera11;
    case 2:
        return UnitCarnoCamera::CarnoCamera2;
    default:
        return UnitCarnoCamera::CarnoCamera12;
    }
}

class OwedBarrierBase : public StationCoreFixture {
protected:
    void setUpLane(const LaneCase& lane, bool exitOnLine) {
        StationCoreFixture::SetUp();
        c = lane;
        const bool sale = lane.lane == 2;
        bills.entry.tableCode = sale ? core.tableCodeSale : core.tableCodePurchase;
        bills.entry.carFlag = QStringLiteral("1");
        ASSERT_TRUE(entry.start());
        exitPort = freeCameraPort();
        ASSERT_NE(exitPort, 0);
        Link::ClientOptions o;
        o.connectTimeoutMs = 1000;
        o.requestTimeoutMs = 1000;
        o.reconnectDelayMs = 50;
        UnitCarnoCamera::InitCarnoCameras(std::make_shared<PlateCamera::CameraLink>(o));
        cameraObject(c.entry)->targetWindow = &target;
        cameraObject(c.exit)->targetWindow = &target;
        if (exitOnLine) {
            startExit();
        }
        ASSERT_TRUE(cameraObject(c.entry)->OpenCamera(entry.cameraAddress(), nullptr));
        ASSERT_TRUE(cameraObject(c.exit)->OpenCamera(QStringLiteral("127.0.0.1:%1").arg(exitPort), nullptr));
        ASSERT_TRUE(processUntil([&] { return target.online[c.entry] == 1; }));
        if (exitOnLine) {
            ASSERT_TRUE(processUntil([&] { return target.online[c.exit] == 1; }));
        }
    }
    void TearDown() override {
        UnitCarnoCamera::FreeCarnoCameras();
        StationCoreFixture::TearDown();
    }

    void startExit() {
        exit = std::make_unique<Sim::PlateCameraSim>(QStringLiteral("127.0.0.1"), exitPort);
        ASSERT_TRUE(exit->start());
    }

    Station::StationLinks cameraLinks() {
        Station::StationLinks l = links();
        l.cameras = &carno;
        l.plateEvents = &carno;
        l.backend = &bills;
        l.timers = &retries;
        return l;
    }
    LaneControl& lane() { return onCameras.lane(c.lane); }
    Station::Lane& state() { return lane().lane(); }
    Station::LaneWeighing& weighing() { return c.lane == 2 ? weighingB : weighingA; }
    QString told(const char* which) const {
        return QStringLiteral("车号:%1 地磅%2%3道闸未能打开,请联系管理员")
            .arg(plate, c.letter, QString::fromUtf8(which));
    }
    QString triggered(const QString& p) const {
        return QStringLiteral("车号:%1请上%2地磅 【触发成功】").arg(p, c.letter);
    }
    bool memoHas(const QString& text) const { return talk.memo.contains(text); }
    // A screen text that reached the entry camera.
    bool ledShows(const QString& part) const {
        for (const QByteArray& frame : entry.serialReceived()) {
            if (frame.contains(Gbk::encode(part))) {
                return true;
            }
        }
        return false;
    }
    bool memoMentions(const QString& part) const {
        for (const QString& line : talk.memo) {
            if (line.contains(part)) {
                return true;
            }
        }
        return false;
    }
    // The retries waiting (the barrier's pause) and the next one fired.
    bool retryWaits() const {
        for (const auto& p : retries.pending) {
            if (p.ms == LaneControl::BarrierRetryMs) {
                return true;
            }
        }
        return false;
    }
    void reading(const QString& weight) {
        state().weightValue = state().weightValue2 = state().weightValue3 = weight;
        weighing().OnScaleReading();
    }

    // The truck admitted at the entry camera and weighed; the weighing's result.
    bool weighTruck() {
        admitTruck(lane(), plate, c.entry);
        state().weightValue = state().weightValue2 = state().weightValue3 = QStringLiteral("30.12");
        state().stableLight = true;
        std::optional<bool> result;
        weighing().BillWeighLane(QString(), true, [&result](bool ok) { result = ok; });
        return result.value_or(false);
    }

    LaneCase c = LaneA;
    const QString plate = QStringLiteral("粤A12345");
    const QString queued = QStringLiteral("粤C99999");
    Sim::PlateCameraSim entry;
    std::unique_ptr<Sim::PlateCameraSim> exit;
    quint16 exitPort = 0;
    Station::CarnoCameras carno;
    FakeLaneBackend bills;
    ManualTimers retries;
    Station::StationControl onCameras{core, cameraLinks()};
    Station::LaneWeighing weighingA{onCameras.lane(1), Station::WeighingPorts{}};
    Station::LaneWeighing weighingB{onCameras.lane(2), Station::WeighingPorts{}};
    ToStation target{onCameras, ToStation::Forward::OnLine};
};

// ---- a relay that does not do what it was asked ---------------------------------------------------------------

class RelayFaults : public OwedBarrierBase, public ::testing::WithParamInterface<std::tuple<LaneCase, RelayFault>> {
protected:
    void SetUp() override { setUpLane(std::get<0>(GetParam()), true); }
    const RelayFault& fault() const { return std::get<1>(GetParam()); }
};

TEST_P(RelayFaults, ExitBarrierIsToldRetriedAndOpenedOnceTheRelayWorks) {
    breakRelay(*exit, fault());
    ASSERT_TRUE(weighTruck());
    EXPECT_TRUE(state().done);
    EXPECT_EQ(exit->gateRequests(), 1);
    ASSERT_EQ(talk.announced.size(), 1u);
    EXPECT_EQ(talk.announced[0].text, told("出口"));
    EXPECT_EQ(talk.announced[0].lane, c.lane);
    EXPECT_TRUE(talk.spoken.contains(told("出口")));

    // Tried again after the pause: still shut, still owed.
    ASSERT_TRUE(retryWaits());
    ASSERT_TRUE(retries.fireNext());
    EXPECT_EQ(exit->gateRequests(), 2);
    EXPECT_FALSE(memoMentions(QStringLiteral("出口道闸已打开")));

    // The relay works again: the next try opens it, and nothing more is sent.
    mendRelay(*exit);
    ASSERT_TRUE(retryWaits());
    ASSERT_TRUE(retries.fireNext());
    EXPECT_EQ(exit->gateRequests(), 3);
    EXPECT_TRUE(memoHas(QStringLiteral("车号:%1 地磅%2出口道闸已打开").arg(plate, c.letter)));
    EXPECT_FALSE(state().owedExit.isOwed());
    EXPECT_FALSE(retryWaits());
    EXPECT_EQ(entry.gateRequests(), 0);
}

TEST_P(RelayFaults, EntryBarrierAtTheAdmissionIsToldRetriedAndSucceedsOnlyWhenItOpened) {
    breakRelay(entry, fault());
    lane().AdmitPlate(plate, QString(), false, c.entry);
    ASSERT_EQ(state().admittedPlate, plate);
    EXPECT_EQ(entry.gateRequests(), 1);
    EXPECT_FALSE(memoMentions(QStringLiteral("触发成功")));
    EXPECT_TRUE(memoHas(told("入口")));
    EXPECT_TRUE(talk.spoken.contains(told("入口")));
    EXPECT_TRUE(state().owedEntry.isOwed());
    // The camera's screen tells the driver the same, and never "请上磅" at a shut barrier.
    ASSERT_TRUE(processUntil([&] { return ledShows(QStringLiteral("入口道闸未能打开")); }));
    EXPECT_FALSE(ledShows(QStringLiteral("请上磅")));

    ASSERT_TRUE(retryWaits());
    ASSERT_TRUE(retries.fireNext());
    EXPECT_EQ(entry.gateRequests(), 2);
    EXPECT_FALSE(memoMentions(QStringLiteral("触发成功")));

    mendRelay(entry);
    ASSERT_TRUE(retryWaits());
    ASSERT_TRUE(retries.fireNext());
    EXPECT_EQ(entry.gateRequests(), 3);
    EXPECT_TRUE(memoHas(triggered(plate)));
    EXPECT_TRUE(processUntil([&] { return ledShows(plate + QStringLiteral("请上磅")); }));
    EXPECT_FALSE(state().owedEntry.isOwed());
    EXPECT_FALSE(retryWaits());
    EXPECT_EQ(exit->gateRequests(), 0);
}

TEST_P(RelayFaults, EntryBarrierOwedToATruckIsNotOpenedOnceTheLaneHoldsAnotherVisit) {
    breakRelay(entry, fault());
    lane().AdmitPlate(plate, QString(), false, c.entry);
    ASSERT_TRUE(state().owedEntry.isOwed());
    lane().ClearLane(); // the staff drop the truck
    mendRelay(entry);
    ASSERT_TRUE(retries.fireNext());
    EXPECT_EQ(entry.gateRequests(), 1);
    EXPECT_FALSE(state().owedEntry.isOwed());
}

INSTANTIATE_TEST_SUITE_P(Lanes, RelayFaults,
                         ::testing::Combine(::testing::Values(LaneA, LaneB),
                                            ::testing::Values(ResultZero, Refused, NoAnswer)),
                         [](const auto& info) {
                             return "Lane" + std::get<0>(info.param).letter.toStdString() +
                                    std::get<1>(info.param).name;
                         });

// ---- the clearing after the weighing while the exit barrier is owed --------------------------------------------

class ClearingOwesTheExit : public OwedBarrierBase, public ::testing::WithParamInterface<LaneCase> {
protected:
    void SetUp() override {}
    void start(bool exitOnLine) {
        setUpLane(GetParam(), exitOnLine);
        core.settings.finishWeightAutoClear = true;
        // Another truck queued behind the weighed one at the entry camera.
        state().waitingPlate = queued;
        state().lastCamera = c.entry;
    }
};

TEST_P(ClearingOwesTheExit, ExitCameraBackAfterTheClearingOpensTheBarrierOnceAndTheQueuedTruckWaitsForTheEmptyScale) {
    start(false);
    ASSERT_TRUE(weighTruck());
    ASSERT_EQ(talk.announced.size(), 1u);
    EXPECT_EQ(talk.announced[0].text, told("出口"));
    // The clearing admitted the queued truck by force: its barrier stays shut.
    EXPECT_EQ(state().admittedPlate, queued);
    EXPECT_EQ(entry.gateRequests(), 0);

    // A few seconds later the exit camera is back on the network.
    startExit();
    ASSERT_TRUE(processUntil([&] { return exit->gateRequests() == 1; }));
    ASSERT_TRUE(processUntil([&] { return memoMentions(QStringLiteral("出口道闸已打开(摄像头")); }));
    EXPECT_TRUE(
        memoHas(QStringLiteral("车号:%1 地磅%2出口道闸已打开(摄像头%3已上线)").arg(plate, c.letter).arg(c.exit)));
    EXPECT_FALSE(state().owedExit.isOwed());
    // Once: neither the pause's try nor the camera coming on line again sends it again.
    retries.fireAll();
    onCameras.OnCameraOnline(c.exit);
    EXPECT_EQ(exit->gateRequests(), 1);

    // The queued truck is let on once the weighed one has left the scale.
    EXPECT_EQ(entry.gateRequests(), 0);
    EXPECT_EQ(state().admittedPlate, queued);
    reading(QStringLiteral("0"));
    EXPECT_EQ(entry.gateRequests(), 1);
    EXPECT_TRUE(memoHas(QStringLiteral("车号:%1 地磅已清空,请上磅").arg(queued)));
}

TEST_P(ClearingOwesTheExit, RefusingRelayKeepsTheExitOwedAndTheLeaveButtonOpensItWithoutSendingTheQueuedTruckOff) {
    start(true);
    breakRelay(*exit, Refused);
    ASSERT_TRUE(weighTruck());
    EXPECT_EQ(talk.announced.back().text, told("出口"));
    EXPECT_EQ(state().admittedPlate, queued);
    ASSERT_TRUE(state().owedExit.isOwed());
    EXPECT_EQ(state().owedExit.plate, plate);
    reading(QStringLiteral("30.12")); // still on the scale
    EXPECT_TRUE(state().owedExit.isOwed());
    EXPECT_EQ(entry.gateRequests(), 0);

    // 下A磅 / 下B磅: the weighed truck's barrier, not the queued truck's leave.
    mendRelay(*exit);
    EXPECT_TRUE(lane().DownClick());
    EXPECT_EQ(exit->gateRequests(), 2);
    EXPECT_EQ(talk.announced.back().text, QStringLiteral("请拿小票下磅,没有则联系管理员补打"));
    EXPECT_FALSE(state().owedExit.isOwed());
    EXPECT_EQ(state().admittedPlate, queued);
    EXPECT_FALSE(state().leave);
    EXPECT_FALSE(state().downButtonRed);

    // The scale reads empty, but the queued truck's entry relay refuses: told and owed, no "please drive on".
    breakRelay(entry, Refused);
    reading(QStringLiteral("0"));
    EXPECT_EQ(entry.gateRequests(), 1);
    EXPECT_FALSE(memoMentions(QStringLiteral("地磅已清空,请上磅")));
    EXPECT_TRUE(memoHas(QStringLiteral("车号:%1 地磅%2入口道闸未能打开,请联系管理员").arg(queued, c.letter)));
    EXPECT_FALSE(weighing().needsEmptyScale());
    mendRelay(entry);
    retries.fireAll();
    EXPECT_EQ(entry.gateRequests(), 2);
    EXPECT_TRUE(memoHas(triggered(queued)));
    EXPECT_FALSE(state().owedEntry.isOwed());
}

TEST_P(ClearingOwesTheExit, OwedExitBarrierIsNoLongerOpenedOnceTheScaleHasReadEmpty) {
    start(true);
    state().waitingPlate.clear();
    breakRelay(*exit, ResultZero);
    ASSERT_TRUE(weighTruck());
    EXPECT_TRUE(state().isFree());
    ASSERT_TRUE(state().owedExit.isOwed());
    reading(QStringLiteral("0")); // the truck has gone (the staff let it out)
    EXPECT_FALSE(state().owedExit.isOwed());
    mendRelay(*exit);
    retries.fireAll();
    onCameras.OnCameraOnline(c.exit);
    EXPECT_FALSE(lane().DownClick());
    EXPECT_EQ(exit->gateRequests(), 1);
}

INSTANTIATE_TEST_SUITE_P(Lanes, ClearingOwesTheExit, ::testing::Values(LaneA, LaneB),
                         [](const auto& info) { return "Lane" + info.param.letter.toStdString(); });

} // namespace
