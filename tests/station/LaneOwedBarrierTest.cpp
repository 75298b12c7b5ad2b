// The barriers the station owes a truck, over the camera link against camera
// simulators on loopback: a relay that answers result 0, refuses or does not
// answer at the exit after a weighing and at the entry at an admission, and
// the clearing after a weighing while the exit barrier is owed. Lane A weighs
// a purchase bill at cameras 1 and 11, lane B a sale bill at cameras 2 and 12.

#include "tests/station/CameraLinkSupport.h"
#include "tests/station/StationCoreFixture.h"
#include "tests/station/WeighingTestSupport.h"

#include "backend/UnitOrvane.h"
#include "devices/UnitCarnoCamera.h"
#include "platform/platecam/CameraLink.h"
#include "platform/text/Gbk.h"
#include "sim/lib/PlateCameraSim.h"

#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <utility>

namespace {

using CameraLinkTest::freeCameraPort;
using CameraLinkTest::ToStation;
using Station::LaneControl;
using TestSupport::processUntil;
using UnitCarnoCamera::CameraById;
using WeighTest::admitTruck;
using WeighTest::FakeLaneBackend;
using WeighTest::ManualTimers;
using GateAnswer = Sim::PlateCameraSim::GateAnswer;

using CameraLinkTest::LaneA;
using CameraLinkTest::LaneB;
using CameraLinkTest::LaneCase;

// How the relay fails at first.
struct RelayFault {
    const char* name;
    GateAnswer answer;
    int result;
};
const RelayFault ResultZero{"ResultZero", GateAnswer::Result, 0};
const RelayFault Refused{"Refused", GateAnswer::Refusal, 1};
const RelayFault NoAnswer{"NoAnswer", GateAnswer::None, 1};

// Lets the event loop run for about ms.
void processFor(int ms) {
    processUntil([] { return false; }, ms);
}

void breakRelay(Sim::PlateCameraSim& sim, const RelayFault& fault) {
    sim.setGateAnswer(fault.answer);
    sim.setGateResult(fault.result);
}
void mendRelay(Sim::PlateCameraSim& sim) {
    sim.setGateAnswer(GateAnswer::Result);
    sim.setGateResult(1);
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
        CameraById(c.entry)->targetWindow = &target;
        CameraById(c.exit)->targetWindow = &target;
        if (exitOnLine) {
            startExit();
        }
        ASSERT_TRUE(CameraById(c.entry)->OpenCamera(entry.cameraAddress(), nullptr));
        ASSERT_TRUE(CameraById(c.exit)->OpenCamera(QStringLiteral("127.0.0.1:%1").arg(exitPort), nullptr));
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
    // The cameras' answers to the barrier commands and second looks the lanes sent, waited for.
    bool answered() { return CameraLinkTest::answersIn(onCameras); }
    // 下A磅 / 下B磅, its barrier's answer waited for: whether the leave went through.
    bool downClick() { return CameraLinkTest::downClick(onCameras, c.lane); }
    // A plate message of the camera, gone on to the lanes once its status came.
    bool recognised(int camera) {
        int handled = 0;
        onCameras.setPlateHandled([&handled] { ++handled; });
        onCameras.OnPlateRecognised(camera);
        const bool done = processUntil([&] { return handled > 0; });
        onCameras.setPlateHandled({});
        return done;
    }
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
    // 改车牌 on the free lane: the plate typed in, admitted at the lane's last camera.
    void admitTyped(const QString& p) {
        state().lastCamera = c.entry;
        talk.plate = p;
        lane().ChangePlate();
        ASSERT_EQ(state().admittedPlate, p);
    }
    // The weighed truck drives off: the scale reads empty until the lane counts it gone.
    void truckLeaves() {
        for (int i = 0; i < Station::LaneTruck::EmptyReadingsGone; ++i) {
            reading(QStringLiteral("0"));
        }
    }

    // Fires the next delay and waits until the barrier try it sent has been
    // answered on the screen's thread (or could not go out). A camera that let
    // its last request go unanswered takes none until its status probe is
    // answered (about a second later, longer on a loaded machine): the try
    // waits for that, as the station's next try 5 s later would.
    bool fireRetry() {
        processUntil([&] {
            return carno.status(c.entry) != Station::CameraStatus::NoAnswer &&
                   carno.status(c.exit) != Station::CameraStatus::NoAnswer;
        });
        if (!retries.fireNext()) {
            return false;
        }
        return processUntil([&] { return !state().owedExit.asking && !state().owedEntry.asking; });
    }
    void fireAllRetries() {
        for (int guard = 0; guard < 100 && fireRetry(); ++guard) {
        }
    }

    // The truck's own load of 25.5 t read twice, then the weigh timer's tick:
    // the lane's first weighing is that truck's, at that load.
    void weighedAtItsOwnLoad(const QString& p) {
        reading(QStringLiteral("25.5"));
        reading(QStringLiteral("25.5"));
        weighing().WeighTimerTick();
        ASSERT_EQ(bills.weighed.size(), 1u);
        EXPECT_EQ(bills.weighed[0].carNo, p);
        EXPECT_EQ(bills.weighed[0].carArriveWeightAmount, QStringLiteral("25.5"));
    }

    // The truck admitted at the entry camera and weighed; the weighing's result.
    bool weighTruck() {
        admitTruck(lane(), plate, c.entry);
        state().weightValue = state().weightValue2 = state().weightValue3 = QStringLiteral("30.12");
        state().stableLight = true;
        std::optional<bool> result;
        weighing().BillWeighLane(QString(), true, [&result](bool ok) { result = ok; });
        answered(); // the exit barrier's answer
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
    // The barrier's answer comes after the weighing.
    ASSERT_TRUE(processUntil([&] { return !talk.announced.empty(); }));
    EXPECT_TRUE(state().done);
    EXPECT_EQ(exit->gateRequests(), 1);
    ASSERT_EQ(talk.announced.size(), 1u);
    EXPECT_EQ(talk.announced[0].text, told("出口"));
    EXPECT_EQ(talk.announced[0].lane, c.lane);
    EXPECT_TRUE(talk.spoken.contains(told("出口")));

    // Tried again after the pause: still shut, still owed.
    ASSERT_TRUE(retryWaits());
    ASSERT_TRUE(fireRetry());
    EXPECT_EQ(exit->gateRequests(), 2);
    EXPECT_FALSE(memoMentions(QStringLiteral("出口道闸已打开")));

    // The relay works again: the next try opens it, and nothing more is sent.
    mendRelay(*exit);
    ASSERT_TRUE(retryWaits());
    ASSERT_TRUE(fireRetry());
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
    // The barrier's answer comes after the admission.
    ASSERT_TRUE(processUntil([&] { return memoHas(told("入口")); }));
    EXPECT_EQ(entry.gateRequests(), 1);
    EXPECT_FALSE(memoMentions(QStringLiteral("触发成功")));
    EXPECT_TRUE(memoHas(told("入口")));
    EXPECT_TRUE(talk.spoken.contains(told("入口")));
    EXPECT_TRUE(state().owedEntry.isOwed());
    // The camera's screen tells the driver the same, and never "请上磅" at a
    // shut barrier. A camera that did not answer takes no screen text until
    // its status probe is answered: there the driver only hears it.
    if (fault().answer != GateAnswer::None) {
        ASSERT_TRUE(processUntil([&] { return ledShows(QStringLiteral("入口道闸未能打开")); }));
    }
    EXPECT_FALSE(ledShows(QStringLiteral("请上磅")));

    ASSERT_TRUE(retryWaits());
    ASSERT_TRUE(fireRetry());
    EXPECT_EQ(entry.gateRequests(), 2);
    EXPECT_FALSE(memoMentions(QStringLiteral("触发成功")));

    mendRelay(entry);
    ASSERT_TRUE(retryWaits());
    ASSERT_TRUE(fireRetry());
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
    processUntil([&] { return state().owedEntry.isOwed(); }); // the barrier's answer
    ASSERT_TRUE(state().owedEntry.isOwed());
    lane().ClearLane(); // the staff drop the truck
    mendRelay(entry);
    ASSERT_TRUE(fireRetry());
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
    truckLeaves();
    // Its barrier's answer comes after the reading.
    processUntil([&] { return memoHas(QStringLiteral("车号:%1 地磅已清空,请上磅").arg(queued)); });
    EXPECT_EQ(entry.gateRequests(), 1);
    EXPECT_TRUE(memoHas(QStringLiteral("车号:%1 地磅已清空,请上磅").arg(queued)));
}

// The queued truck is let on by the empty scale only while its camera still
// reads it: once the camera has read another truck, the queued one is no longer
// at the barrier (it came on and off unseen, or drove away), and the barrier
// would let on the truck behind it in its name. The staff are told to clear it.
TEST_P(ClearingOwesTheExit, QueuedTruckWhoseCameraReadAnotherTruckSinceIsNotLetOn) {
    const QString behind = QStringLiteral("粤C88888");
    start(true);
    ASSERT_TRUE(weighTruck());
    ASSERT_TRUE(processUntil([&] { return !talk.announced.empty() || exit->gateRequests() > 0; }));
    ASSERT_EQ(state().admittedPlate, queued);
    const int seen = target.plates;
    entry.sendPlate(behind);
    ASSERT_TRUE(processUntil([&] { return target.plates > seen; }));
    ASSERT_TRUE(recognised(c.entry));
    ASSERT_EQ(state().admittedPlate, queued);
    truckLeaves();
    answered();
    EXPECT_EQ(entry.gateRequests(), 0);
    EXPECT_FALSE(memoMentions(QStringLiteral("地磅已清空,请上磅")));
    EXPECT_TRUE(
        memoHas(QStringLiteral("车号:%1 地磅%2已清空,摄像头前已是车号%3,地磅%2入口道闸未打开;如该车已离开,请按清")
                    .arg(queued, c.letter, behind)));
    EXPECT_FALSE(weighing().needsEmptyScale());
}

TEST_P(ClearingOwesTheExit, RefusingRelayKeepsTheExitOwedAndTheLeaveButtonOpensItWithoutSendingTheQueuedTruckOff) {
    start(true);
    breakRelay(*exit, Refused);
    ASSERT_TRUE(weighTruck());
    // The barrier's answer comes after the weighing.
    ASSERT_TRUE(processUntil([&] { return !talk.announced.empty(); }));
    EXPECT_EQ(talk.announced.back().text, told("出口"));
    EXPECT_EQ(state().admittedPlate, queued);
    ASSERT_TRUE(state().owedExit.isOwed());
    EXPECT_EQ(state().owedExit.plate, plate);
    reading(QStringLiteral("30.12")); // still on the scale
    EXPECT_TRUE(state().owedExit.isOwed());
    EXPECT_EQ(entry.gateRequests(), 0);

    // 下A磅 / 下B磅: the weighed truck's barrier, not the queued truck's leave.
    mendRelay(*exit);
    EXPECT_TRUE(downClick());
    EXPECT_EQ(exit->gateRequests(), 2);
    EXPECT_EQ(talk.announced.back().text, QStringLiteral("请拿小票下磅,没有则联系管理员补打"));
    EXPECT_FALSE(state().owedExit.isOwed());
    EXPECT_EQ(state().admittedPlate, queued);
    EXPECT_FALSE(state().leave);
    EXPECT_FALSE(state().downButtonRed);

    // The scale reads empty, but the queued truck's entry relay refuses: told and owed, no "please drive on".
    breakRelay(entry, Refused);
    truckLeaves();
    answered();
    EXPECT_EQ(entry.gateRequests(), 1);
    EXPECT_FALSE(memoMentions(QStringLiteral("地磅已清空,请上磅")));
    EXPECT_TRUE(memoHas(QStringLiteral("车号:%1 地磅%2入口道闸未能打开,请联系管理员").arg(queued, c.letter)));
    EXPECT_FALSE(weighing().needsEmptyScale());
    mendRelay(entry);
    fireAllRetries();
    EXPECT_EQ(entry.gateRequests(), 2);
    EXPECT_TRUE(memoHas(triggered(queued)));
    EXPECT_FALSE(state().owedEntry.isOwed());
}

TEST_P(ClearingOwesTheExit, OwedExitBarrierIsNoLongerOpenedOnceTheScaleHasReadEmpty) {
    start(true);
    state().waitingPlate.clear();
    breakRelay(*exit, ResultZero);
    ASSERT_TRUE(weighTruck());
    processUntil([&] { return state().owedExit.isOwed(); }); // the barrier's answer
    EXPECT_TRUE(state().isFree());
    ASSERT_TRUE(state().owedExit.isOwed());
    truckLeaves(); // the staff let it out
    EXPECT_FALSE(state().owedExit.isOwed());
    mendRelay(*exit);
    retries.fireAll();
    onCameras.OnCameraOnline(c.exit);
    EXPECT_FALSE(downClick());
    EXPECT_EQ(exit->gateRequests(), 1);
}

INSTANTIATE_TEST_SUITE_P(Lanes, ClearingOwesTheExit, ::testing::Values(LaneA, LaneB),
                         [](const auto& info) { return "Lane" + info.param.letter.toStdString(); });

// ---- where the truck is settles what it is owed --------------------------------------------------------------

class TruckWhereabouts : public OwedBarrierBase, public ::testing::WithParamInterface<LaneCase> {
protected:
    void SetUp() override {}
    void start(bool exitOnLine) {
        setUpLane(GetParam(), exitOnLine);
        core.settings.lane(c.lane).rasterEnabled = true;
    }
    // The next try of the owed barriers after their pause.
    void retryAfterThePause() { retries.advance(LaneControl::BarrierRetryMs); }
    // What the reload does to the lane: its readings cleared, the lane reset, its holds told again.
    void reload() {
        state().weightValue.clear();
        state().weightValue2.clear();
        state().weightValue3.clear();
        lane().ResetLane();
        lane().RetellHolds();
    }
    void silentExitCamera(bool wholeCamera);
    // The other lane of the station, its weighing, and a stable reading of its scale.
    int otherLaneNumber() const { return c.lane == 1 ? 2 : 1; }
    Station::LaneWeighing& otherLaneWeighing() { return c.lane == 1 ? weighingB : weighingA; }
    void otherReading(const QString& w) {
        Station::Lane& other = onCameras.lane(otherLaneNumber()).lane();
        other.weightValue = other.weightValue2 = other.weightValue3 = w;
        other.stableLight = true;
        otherLaneWeighing().OnScaleReading();
    }
    // The truck admitted on an empty scale; its entry barrier stays shut and is owed.
    void admitAtAShutEntryBarrier() {
        start(true);
        reading(QStringLiteral("0"));
        breakRelay(entry, Refused);
        lane().AdmitPlate(plate, QString(), false, c.entry);
        answered();
        ASSERT_TRUE(state().owedEntry.isOwed());
    }
    // A forced admission, as a plate typed in by the staff.
    void admitByForce(const QString& p) {
        bills.entry.carFlag = QStringLiteral("1");
        lane().AdmitPlate(p, QString(), true, Station::NoCamera);
        answered();
        ASSERT_EQ(state().admittedPlate, p);
    }
    // The lane's truck admitted at its entry camera over an empty scale, its
    // barrier opened.
    void admitThroughItsOpenBarrier() {
        start(true);
        reading(QStringLiteral("0"));
        const int before = entry.gateRequests();
        lane().AdmitPlate(plate, QString(), false, c.entry);
        answered();
        ASSERT_EQ(state().admittedPlate, plate);
        ASSERT_TRUE(processUntil([&] { return entry.gateRequests() > before; }));
    }
    // The weighed truck leaves; the truck let on behind it drives on and is
    // weighed at its own weight.
    void typedTruckIsWeighedOnceTheWeighedOneLeft(const QString& typed) {
        truckLeaves();
        reading(QStringLiteral("18.4"));
        weighing().WeighTimerTick();
        ASSERT_EQ(bills.weighed.size(), 2u);
        EXPECT_EQ(bills.weighed[1].carNo, typed);
        EXPECT_EQ(bills.weighed[1].carArriveWeightAmount, QStringLiteral("18.4"));
    }
};

// An entry barrier owed at the admission is owed to a truck that has not
// arrived: once the scale carries it (two readings) or its entry curtain is
// broken with a load on the scale, no retry and no return of the camera opens
// that barrier again. A single reading with a load may be that truck coming
// on: the tries wait until the scale reads empty again.
TEST_P(TruckWhereabouts, EntryBarrierIsNotOpenedOnceItsTruckHasArrived) {
    start(true);
    enum class Then { Opens, Waits, GivenUp };
    struct Case {
        const char* name;
        std::function<void()> meanwhile;
        Then then;
    };
    const Case cases[] = {
        {"the scale empty", [] {}, Then::Opens},
        {"one reading with a load", [this] { reading(QStringLiteral("30.12")); }, Then::Waits},
        {"a load for two readings",
         [this] {
             reading(QStringLiteral("30.12"));
             reading(QStringLiteral("30.12"));
         },
         Then::GivenUp},
        {"the entry curtain broken with a load on the scale",
         [this] {
             reading(QStringLiteral("30.12"));
             state().leftCurtainState = QStringLiteral("1");
             state().leftCurtainLatch = QStringLiteral("1");
             lane().OnCurtainsRead();
         },
         Then::GivenUp},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        lane().ResetLane();
        retries.pending.clear();
        talk.memo.clear();
        // The truck of the case before has driven off: the scale reads empty twice.
        reading(QStringLiteral("0"));
        reading(QStringLiteral("0"));
        breakRelay(entry, Refused);
        lane().AdmitPlate(plate, QString(), false, c.entry);
        answered();
        ASSERT_TRUE(state().owedEntry.isOwed());
        const int before = entry.gateRequests();
        k.meanwhile(); // the staff opened it by hand, and the truck drove on (or not)
        mendRelay(entry);
        retryAfterThePause();
        onCameras.OnCameraOnline(c.entry);
        const int sent = k.then == Then::Opens ? 1 : 0;
        ASSERT_TRUE(processUntil([&] { return entry.gateRequests() == before + sent; }));
        processFor(200);
        EXPECT_EQ(entry.gateRequests(), before + sent);
        EXPECT_EQ(memoHas(triggered(plate)), k.then == Then::Opens);
        EXPECT_EQ(state().owedEntry.isOwed(), k.then == Then::Waits);
        if (k.then == Then::Waits) {
            reading(QStringLiteral("0")); // it was not the truck: the next try opens
            retryAfterThePause();
            ASSERT_TRUE(processUntil([&] { return entry.gateRequests() == before + 1; }));
            EXPECT_TRUE(processUntil([&] { return memoHas(triggered(plate)); }));
            EXPECT_FALSE(state().owedEntry.isOwed());
        }
    }
}

// The retry goes out and the truck arrives before the camera acknowledges it:
// the late acknowledgement is only logged.
TEST_P(TruckWhereabouts, LateAcknowledgementOfAnEntryBarrierWhoseTruckArrivedOpensNothingMore) {
    start(true);
    breakRelay(entry, Refused);
    lane().AdmitPlate(plate, QString(), false, c.entry);
    answered();
    ASSERT_TRUE(state().owedEntry.isOwed());
    mendRelay(entry);
    // The try waits its pause, then goes out; its acknowledgement comes back later.
    retries.advance(LaneControl::BarrierRetryMs - 1);
    processFor(100);
    EXPECT_EQ(entry.gateRequests(), 1);
    retries.advance(1);
    reading(QStringLiteral("30.12"));
    reading(QStringLiteral("30.12"));
    EXPECT_FALSE(state().owedEntry.isOwed());
    ASSERT_TRUE(processUntil([&] { return entry.gateRequests() == 2; }));
    processFor(300);
    EXPECT_FALSE(memoHas(triggered(plate)));
    EXPECT_FALSE(ledShows(plate + QStringLiteral("请上磅")));
    retries.advance(3 * LaneControl::BarrierRetryMs);
    EXPECT_EQ(entry.gateRequests(), 2);
}

// The clearing moved the lane on; the exit camera came back and opened the
// weighed truck's barrier. 下A磅 / 下B磅 while that truck still stands on the
// scale opens its barrier again and leaves the queued truck as it is.
TEST_P(TruckWhereabouts, LeaveButtonAfterThePaidDebtIsForTheWeighedTruckStillOnTheScale) {
    start(false);
    core.settings.finishWeightAutoClear = true;
    state().waitingPlate = queued;
    state().lastCamera = c.entry;
    ASSERT_TRUE(weighTruck());
    ASSERT_EQ(state().admittedPlate, queued);
    startExit();
    ASSERT_TRUE(processUntil([&] { return memoMentions(QStringLiteral("出口道闸已打开(摄像头")); }));
    ASSERT_FALSE(state().owedExit.isOwed());
    reading(QStringLiteral("30.12")); // the weighed truck has not driven off

    EXPECT_TRUE(downClick());
    EXPECT_EQ(exit->gateRequests(), 2);
    EXPECT_EQ(talk.announced.back().text, QStringLiteral("请拿小票下磅,没有则联系管理员补打"));
    EXPECT_EQ(state().admittedPlate, queued);
    EXPECT_FALSE(state().leave);
    EXPECT_FALSE(state().downButtonRed);
    EXPECT_EQ(entry.gateRequests(), 0);

    // Once it has gone the queued truck is let on, once.
    truckLeaves();
    // Its barrier's answer comes after the reading.
    processUntil([&] { return memoHas(QStringLiteral("车号:%1 地磅已清空,请上磅").arg(queued)); });
    EXPECT_EQ(entry.gateRequests(), 1);
    EXPECT_TRUE(memoHas(QStringLiteral("车号:%1 地磅已清空,请上磅").arg(queued)));
    truckLeaves();
    EXPECT_EQ(entry.gateRequests(), 1);
}

// A forced admission while the weighed truck of an earlier visit stands on
// the scale is kept, told and not weighed at that truck's weight.
TEST_P(TruckWhereabouts, ForcedAdmissionWaitsForTheWeighedTruckToLeave) {
    start(true);
    core.settings.finishWeightAutoClear = true;
    breakRelay(*exit, Refused);
    ASSERT_TRUE(weighTruck());
    ASSERT_TRUE(state().isFree());
    ASSERT_EQ(bills.weighed.size(), 1u);
    const QString typed = QStringLiteral("粤D77777");
    ASSERT_NO_FATAL_FAILURE(admitByForce(typed));
    EXPECT_TRUE(memoMentions(QStringLiteral("已过磅车辆") + plate));
    reading(QStringLiteral("30.12"));
    weighing().WeighTimerTick();
    std::optional<bool> pressed;
    weighing().BillWeighLane(QString(), true, [&pressed](bool ok) { pressed = ok; });
    EXPECT_EQ(pressed, false);
    EXPECT_EQ(talk.announced.back().text, Station::ScaleNotClearedText);
    EXPECT_EQ(bills.weighed.size(), 1u);

    typedTruckIsWeighedOnceTheWeighedOneLeft(typed);
}

// The weighed truck still on the scale, typed with 改车牌 over the truck let on
// behind it, starts no visit again: the truck behind it stays the lane's, and
// is weighed at its own load once the weighed truck has left.
TEST_P(TruckWhereabouts, WeighedTruckTypedOverTheTruckBehindItStartsNoVisit) {
    start(true);
    core.settings.finishWeightAutoClear = true;
    ASSERT_TRUE(weighTruck());
    ASSERT_TRUE(state().isFree());
    const QString typed = QStringLiteral("粤D77777");
    ASSERT_NO_FATAL_FAILURE(admitByForce(typed));
    talk.plate = plate;
    lane().ChangePlate();
    EXPECT_EQ(state().admittedPlate, typed);
    EXPECT_TRUE(memoMentions(QStringLiteral("车号:%1 已过磅,仍在地磅%2上,不再过磅").arg(plate, c.letter)));

    typedTruckIsWeighedOnceTheWeighedOneLeft(typed);
}

// The next truck let on without the weight check while the weighed truck still
// stands on the scale: the clearing's queued truck, a plate typed on the freed
// lane, a camera in mode 4 (weight ignored), a plate typed after 清. It is
// weighed, and the queued truck's entry barrier opened, only once the scale
// has read empty twice in a row, however soon it drives on after that; the
// weighed truck's exit barrier stays owed meanwhile.
TEST_P(TruckWhereabouts, NextTruckIsHeldUntilTheScaleHasReadEmptyTwiceInARow) {
    enum class How { Queued, Typed, ModeFour, TypedAfterClear };
    struct Row {
        const char* name;
        How how;
    };
    const Row rows[] = {
        {"the clearing's queued truck", How::Queued},
        {"a plate typed on the freed lane", How::Typed},
        {"a camera in mode 4", How::ModeFour},
        {"a plate typed after 清", How::TypedAfterClear},
    };
    const int gaps[] = {0, 1, 2, 9};
    start(true);
    const QString next = QStringLiteral("粤D77777");
    for (const Row& row : rows) {
        for (const int gap : gaps) {
            SCOPED_TRACE(std::string(row.name) + ", empty readings between: " + std::to_string(gap));
            // A fresh lane, the earlier truck of the last round gone.
            truckLeaves();
            lane().ResetLane();
            state().earlierTruck = Station::LaneTruck{};
            state().owedExit.clear();
            state().waitingPlate.clear();
            retries.pending.clear();
            talk.memo.clear();
            core.settings.lane(c.lane).leftEnabled.clear();
            core.settings.finishWeightAutoClear = row.how != How::TypedAfterClear;
            if (row.how == How::Queued) {
                state().waitingPlate = next;
                state().lastCamera = c.entry;
            }
            breakRelay(*exit, Refused);
            bills.entry.carFlag = QStringLiteral("1");
            ASSERT_TRUE(weighTruck());
            processUntil([&] { return state().owedExit.isOwed(); }); // the barrier's answer
            ASSERT_TRUE(state().owedExit.isOwed());
            mendRelay(*exit);
            bills.weighed.clear();
            if (row.how == How::TypedAfterClear) {
                lane().ClearLane();
            }
            const int entryGates = entry.gateRequests();
            switch (row.how) {
            case How::Queued:
                break;
            case How::Typed:
            case How::TypedAfterClear:
                ASSERT_NO_FATAL_FAILURE(admitByForce(next));
                break;
            case How::ModeFour:
                core.settings.lane(c.lane).leftEnabled = QStringLiteral("4");
                lane().AdmitPlate(next, QString(), false, c.entry);
                answered();
                break;
            }
            ASSERT_EQ(state().admittedPlate, next);
            const int admittedGates = entry.gateRequests();

            reading(QStringLiteral("30.12")); // the weighed truck has not driven off
            for (int i = 0; i < gap; ++i) {
                reading(QStringLiteral("0"));
                if (i == 0) {
                    EXPECT_EQ(entry.gateRequests(), admittedGates) << "after one empty reading";
                }
            }
            reading(QStringLiteral("25.5")); // the next truck's own load
            reading(QStringLiteral("25.5"));
            weighing().WeighTimerTick();
            const bool offTheScale = gap >= Station::LaneTruck::EmptyReadingsOffScale;
            ASSERT_EQ(bills.weighed.size(), offTheScale ? 1u : 0u);
            if (offTheScale) {
                EXPECT_EQ(bills.weighed[0].carNo, next);
                EXPECT_EQ(bills.weighed[0].carArriveWeightAmount, QStringLiteral("25.5"));
            } else {
                std::optional<bool> pressed;
                weighing().BillWeighLane(QString(), true, [&pressed](bool ok) { pressed = ok; });
                EXPECT_EQ(pressed, false);
                EXPECT_EQ(talk.announced.back().text, Station::ScaleNotClearedText);
                EXPECT_TRUE(bills.weighed.empty());
            }
            answered(); // an entry barrier asked for reaches the camera
            if (row.how == How::Queued) {
                EXPECT_EQ(entry.gateRequests(), entryGates + (offTheScale ? 1 : 0));
            } else {
                EXPECT_EQ(entry.gateRequests(), admittedGates);
            }
            // Not ten empty readings yet: the weighed truck has not gone, its barrier is still owed.
            if (!offTheScale || row.how == How::TypedAfterClear) {
                EXPECT_TRUE(state().owedExit.isOwed());
                EXPECT_EQ(state().owedExit.plate, plate);
            }
        }
    }
}

// Gone is ten empty readings since the weighing: a load between them pauses
// the count and does not start it again. Only then is the exit barrier no longer owed.
TEST_P(TruckWhereabouts, ExitBarrierStaysOwedUntilTenEmptyReadingsCountedAcrossALoad) {
    start(true);
    breakRelay(*exit, Refused);
    ASSERT_TRUE(weighTruck());
    processUntil([&] { return state().owedExit.isOwed(); }); // the barrier's answer
    lane().ClearLane();
    ASSERT_TRUE(state().owedExit.isOwed());
    for (int i = 0; i < Station::LaneTruck::EmptyReadingsGone - 1; ++i) {
        reading(QStringLiteral("0"));
    }
    EXPECT_FALSE(lane().earlierTruckOnScale());
    reading(QStringLiteral("25.5"));
    reading(QStringLiteral("25.5"));
    EXPECT_TRUE(state().owedExit.isOwed());
    EXPECT_TRUE(state().earlierTruck.there());
    reading(QStringLiteral("0"));
    EXPECT_FALSE(state().owedExit.isOwed());
    EXPECT_FALSE(state().earlierTruck.there());
}

// A person, rain or dust in the entry curtain while the truck waits at the
// shut barrier: with the scale empty the truck has not arrived, the barrier
// stays owed and its retry opens it.
TEST_P(TruckWhereabouts, EntryCurtainWithAnEmptyScaleKeepsTheEntryBarrierOwed) {
    ASSERT_NO_FATAL_FAILURE(admitAtAShutEntryBarrier());
    state().leftCurtainState = QStringLiteral("1");
    state().leftCurtainLatch = QStringLiteral("1");
    lane().OnCurtainsRead();
    reading(QStringLiteral("0"));
    EXPECT_TRUE(state().owedEntry.isOwed());
    mendRelay(entry);
    ASSERT_TRUE(fireRetry());
    EXPECT_EQ(entry.gateRequests(), 2);
    EXPECT_TRUE(memoHas(triggered(plate)));
    EXPECT_FALSE(state().owedEntry.isOwed());
}

// The camera reads the truck again in front of its entry barrier that did not
// open: its screen shows the plate over what the driver was told, so the
// driver is told again.
TEST_P(TruckWhereabouts, TruckReadAgainAtItsShutEntryBarrierIsToldAgain) {
    ASSERT_NO_FATAL_FAILURE(admitAtAShutEntryBarrier());
    const QString told = QStringLiteral("车号:%1 地磅%2入口道闸未能打开,请联系管理员").arg(plate, c.letter);
    ASSERT_EQ(talk.spoken.count(told), 1);
    const int seen = target.plates;
    entry.sendPlate(plate);
    ASSERT_TRUE(processUntil([&] { return target.plates > seen; }));
    ASSERT_TRUE(recognised(c.entry));
    EXPECT_EQ(talk.spoken.count(told), 2);
    ASSERT_TRUE(processUntil([&] {
        const QList<QByteArray> frames = entry.serialReceived();
        return !frames.isEmpty() && frames.back().contains(Gbk::encode(told));
    }));
    EXPECT_TRUE(state().owedEntry.isOwed());
}

// The retry of an entry barrier goes out, the staff press 清 and the next truck
// is admitted at the same camera before its answer: the late "opened" speaks
// for a truck the lane no longer holds and touches nothing of the next one.
TEST_P(TruckWhereabouts, LateEntryAcknowledgementAfterTheNextAdmissionLeavesTheNextTruckAlone) {
    ASSERT_NO_FATAL_FAILURE(admitAtAShutEntryBarrier());
    // The try goes out; its acknowledgement reaches the screen's thread only
    // once events run again, after the staff's 清 and the next admission.
    mendRelay(entry);
    retries.advance(LaneControl::BarrierRetryMs);
    ASSERT_TRUE(state().owedEntry.asking);
    lane().ClearLane();
    const QString next = QStringLiteral("粤D77777");
    lane().AdmitPlate(next, QString(), false, c.entry);
    answered();
    ASSERT_EQ(state().admittedPlate, next);
    ASSERT_TRUE(processUntil([&] { return !state().owedEntry.isOwed(); }));
    ASSERT_TRUE(processUntil([&] { return ledShows(next + QStringLiteral("请上磅")); }));
    processFor(300);
    EXPECT_EQ(entry.gateRequests(), 3);
    EXPECT_FALSE(memoHas(triggered(plate)));
    EXPECT_FALSE(ledShows(plate + QStringLiteral("请上磅")));
    EXPECT_TRUE(ledShows(next + QStringLiteral("请上磅")));
    EXPECT_FALSE(state().owedEntry.isOwed());
}

// 清 on a weighed lane frees it, but the truck still on the scale keeps its exit barrier.
TEST_P(TruckWhereabouts, ClearOnAWeighedLaneKeepsTheExitBarrierOwedUntilTheTruckHasGone) {
    start(false);
    ASSERT_TRUE(weighTruck());
    ASSERT_TRUE(state().owedExit.isOwed());
    reading(QStringLiteral("30.12"));
    lane().ClearLane();
    EXPECT_TRUE(state().isFree());
    EXPECT_TRUE(state().owedExit.isOwed());
    EXPECT_TRUE(memoMentions(QStringLiteral("出口道闸仍未打开")));

    startExit();
    ASSERT_TRUE(processUntil([&] { return exit->gateRequests() == 1; }));
    ASSERT_TRUE(processUntil([&] { return !state().owedExit.isOwed(); }));
    retries.advance(3 * LaneControl::BarrierRetryMs);
    processFor(200);
    EXPECT_EQ(exit->gateRequests(), 1);
}

// The exit barrier owed to the truck weighed before never opens in front of
// the next truck standing unweighed on the scale: neither the retries nor the
// exit camera coming back ask for it while the next truck's load is there.
// The next truck's own exit barrier, once it is weighed, pays that debt too.
TEST_P(TruckWhereabouts, OwedExitBarrierWaitsWhileTheNextTruckStandsOnTheScale) {
    start(true);
    core.settings.finishWeightAutoClear = true;
    state().waitingPlate = queued;
    state().lastCamera = c.entry;
    breakRelay(*exit, Refused);
    ASSERT_TRUE(weighTruck());
    processUntil([&] { return state().owedExit.isOwed(); }); // the barrier's answer
    ASSERT_TRUE(state().owedExit.isOwed());
    ASSERT_EQ(state().admittedPlate, queued);
    // The staff let the weighed truck out by hand: the queued truck's barrier opens, and it drives on.
    reading(QStringLiteral("0"));
    reading(QStringLiteral("0"));
    answered();
    ASSERT_EQ(entry.gateRequests(), 1);
    reading(QStringLiteral("25.5"));
    reading(QStringLiteral("25.5"));
    ASSERT_TRUE(state().owedExit.isOwed()); // not ten empty readings: it may still stand before the barrier

    mendRelay(*exit);
    retryAfterThePause();
    onCameras.OnCameraOnline(c.exit);
    retryAfterThePause();
    processFor(300);
    EXPECT_EQ(exit->gateRequests(), 1);
    EXPECT_TRUE(state().owedExit.isOwed());

    // The queued truck is weighed: its exit barrier opens, and the earlier debt with it.
    core.settings.finishWeightAutoClear = false;
    state().stableLight = true;
    weighing().WeighTimerTick();
    answered();
    ASSERT_TRUE(state().done);
    EXPECT_EQ(exit->gateRequests(), 2);
    EXPECT_FALSE(state().owedExit.isOwed());
    retryAfterThePause();
    onCameras.OnCameraOnline(c.exit);
    processFor(300);
    EXPECT_EQ(exit->gateRequests(), 2);
}

// With a load on the scale, the weighed truck's exit curtain passed may be the
// next truck coming on as it leaves: its debt ends there, and the staff are
// told that 下磅 serves it should it have backed onto the scale.
TEST_P(TruckWhereabouts, ExitCurtainPassedWithALoadEndsTheEarlierTrucksExitDebt) {
    start(true);
    breakRelay(*exit, Refused);
    ASSERT_TRUE(weighTruck());
    lane().ClearLane();
    ASSERT_TRUE(state().owedExit.isOwed());
    reading(QStringLiteral("30.12"));
    // Its exit curtain broken and cleared, a load still on the scale.
    state().rightCurtainLatch = QStringLiteral("1");
    state().rightCurtainState = QStringLiteral("0");
    lane().OnCurtainsRead();
    EXPECT_FALSE(state().owedExit.isOwed());
    EXPECT_TRUE(memoHas(QStringLiteral("车号:%1 已通过地磅%2出口光栅,出口道闸不再补开;如该车仍在磅上,请按下%2磅")
                            .arg(plate, c.letter)));
    mendRelay(*exit);
    retryAfterThePause();
    onCameras.OnCameraOnline(c.exit);
    processFor(300);
    EXPECT_EQ(exit->gateRequests(), 1);
    // It did back onto the scale: the staff's 下磅 opens its barrier.
    EXPECT_TRUE(downClick());
    EXPECT_EQ(exit->gateRequests(), 2);
}

// A camera that ignores the weight lets the next truck in while the weighed
// one still stands on the scale, and it drives on before the scale has read
// empty twice: the lane cannot tell the loads apart and holds it. The
// admission says so, and how to end it; 清 on the freed lane asks whether the
// weighed truck has left and, told so, forgets it. The load is then no
// truck's of the lane: the staff type the plate of the truck on the scale,
// say it is there, and it is weighed at its own load.
TEST_P(TruckWhereabouts, ClearOnAFreeLaneEndsTheHoldBehindAWeighedTruck) {
    start(true);
    ASSERT_TRUE(weighTruck());
    lane().ClearLane();
    reading(QStringLiteral("30.12"));
    ASSERT_TRUE(lane().earlierTruckOnScale());
    core.settings.lane(c.lane).leftEnabled = QStringLiteral("4");
    const QString next = QStringLiteral("粤D77777");
    bills.weighed.clear();
    lane().AdmitPlate(next, QString(), false, c.entry);
    answered();
    ASSERT_EQ(state().admittedPlate, next);
    EXPECT_TRUE(memoHas(QStringLiteral("车号:%1 暂不过磅: 地磅%2上已过磅车辆%3尚未下磅,请等其下磅后再过磅;如%3仍在磅上,"
                                       "请按下%2磅让其下磅;如%3已离开地磅,请按清清空本车道后再按一次清")
                            .arg(next, c.letter, plate)));
    EXPECT_EQ(entry.gateRequests(), 0); // its barrier waits while the load may be the weighed truck's

    // It came on all the same (the barrier opened by hand), one empty reading after the weighed truck.
    reading(QStringLiteral("0"));
    for (int i = 0; i < 3; ++i) {
        reading(QStringLiteral("25.5"));
    }
    weighing().WeighTimerTick();
    EXPECT_TRUE(bills.weighed.empty());
    ASSERT_TRUE(lane().earlierTruckOnScale());

    // 清 clears its visit (asked), 清 again asks whether the weighed truck has
    // left; the staff say it has: it and its debt are forgotten.
    lane().ClearLane();
    ASSERT_TRUE(state().isFree());
    EXPECT_TRUE(state().earlierTruck.there());
    talk.questions.clear();
    lane().ClearLane();
    EXPECT_EQ(talk.questions, QStringList{QStringLiteral("车号:%1 是否已驶离地磅?").arg(plate)});
    EXPECT_FALSE(state().earlierTruck.there());
    EXPECT_FALSE(state().owedExit.isOwed());
    EXPECT_TRUE(memoHas(QStringLiteral("车号:%1 工作人员确认已驶离地磅,地磅%2不再等待其下磅,下一车辆按其自身重量过磅")
                            .arg(plate, c.letter)));

    // The load on the scale is no truck's of the lane now: the staff type the
    // plate of the truck they see on it, and say so.
    talk.questions.clear();
    ASSERT_NO_FATAL_FAILURE(admitTyped(next));
    EXPECT_EQ(talk.questions, QStringList{QStringLiteral("车号:%1 是否已在地磅上?").arg(next)});
    EXPECT_EQ(entry.gateRequests(), 0);
    ASSERT_NO_FATAL_FAILURE(weighedAtItsOwnLoad(next));
}

// A passage of the weighed truck's exit curtain with a load on the scale ends
// its exit debt once: the debt 下磅 makes after it waits for a new passage,
// and the camera coming back opens that barrier.
TEST_P(TruckWhereabouts, OnePassageOfTheExitCurtainEndsOneExitDebt) {
    start(true);
    breakRelay(*exit, Refused);
    ASSERT_TRUE(weighTruck());
    lane().ClearLane();
    reading(QStringLiteral("30.12"));
    state().rightCurtainLatch = QStringLiteral("1");
    state().rightCurtainState = QStringLiteral("0");
    lane().OnCurtainsRead();
    ASSERT_FALSE(state().owedExit.isOwed());
    // The staff's 下磅 while the camera still refuses: owed again.
    EXPECT_FALSE(downClick());
    ASSERT_TRUE(state().owedExit.isOwed());
    for (int tick = 0; tick < 3; ++tick) {
        lane().OnCurtainsRead(); // the latch of the passage that was spent
    }
    EXPECT_TRUE(state().owedExit.isOwed());
    mendRelay(*exit);
    const int before = exit->gateRequests();
    onCameras.OnCameraOnline(c.exit);
    ASSERT_TRUE(processUntil([&] { return !state().owedExit.isOwed(); }));
    EXPECT_EQ(exit->gateRequests(), before + 1);

    // A new passage (a signal, then none) ends a new debt.
    breakRelay(*exit, Refused);
    EXPECT_FALSE(downClick());
    ASSERT_TRUE(state().owedExit.isOwed());
    state().rightCurtainState = QStringLiteral("1");
    lane().OnCurtainsRead();
    EXPECT_TRUE(state().owedExit.isOwed());
    state().rightCurtainState = QStringLiteral("0");
    lane().OnCurtainsRead();
    EXPECT_FALSE(state().owedExit.isOwed());
}

// After one empty reading the load on the scale may be the next truck's: the
// weighed truck's owed exit barrier is not asked for by itself any more,
// neither with the next truck's load on the scale nor while the scale reads
// empty (the next truck may be driving on). The staff are told; their 下磅
// opens it.
TEST_P(TruckWhereabouts, OwedExitBarrierIsNotAskedForByItselfAfterAnEmptyReading) {
    struct Row {
        const char* name;
        std::vector<const char*> readings; // after the weighing
    };
    const Row rows[] = {
        {"the next truck on after one empty reading", {"30.12", "0", "25.5", "25.5"}},
        {"the scale reading empty once", {"30.12", "0"}},
    };
    start(true);
    core.settings.finishWeightAutoClear = true;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        talk.memo.clear();
        breakRelay(*exit, Refused);
        const int before = exit->gateRequests();
        ASSERT_TRUE(weighTruck());
        ASSERT_TRUE(state().owedExit.isOwed());
        for (const char* r : row.readings) {
            reading(QString::fromLatin1(r));
        }
        mendRelay(*exit);
        onCameras.OnCameraOnline(c.exit);
        retryAfterThePause();
        processFor(300);
        EXPECT_EQ(exit->gateRequests(), before + 1) << "only the weighing's own command";
        EXPECT_TRUE(state().owedExit.isOwed());
        EXPECT_TRUE(memoMentions(QStringLiteral("车号:%1 地磅%2出口道闸暂不补开(").arg(plate, c.letter)));
        EXPECT_TRUE(memoMentions(QStringLiteral(");如该车仍在磅上,请按下%1磅").arg(c.letter)));
        // The staff see it still there: 下磅 opens its barrier.
        EXPECT_TRUE(downClick());
        EXPECT_EQ(exit->gateRequests(), before + 2);
        EXPECT_FALSE(state().owedExit.isOwed());
        truckLeaves();
    }
}

// A camera in mode 4 lets the next truck in behind the weighed one: its entry
// barrier waits, untold. Once the weighed truck has left, a try that fails is
// told as any entry barrier that did not open, once.
TEST_P(TruckWhereabouts, WaitingEntryBarrierThatStaysShutIsToldOnce) {
    start(true);
    core.settings.finishWeightAutoClear = true;
    ASSERT_TRUE(weighTruck());
    reading(QStringLiteral("30.12"));
    core.settings.lane(c.lane).leftEnabled = QStringLiteral("4");
    const QString next = QStringLiteral("粤D77777");
    const int before = entry.gateRequests();
    lane().AdmitPlate(next, QString(), false, c.entry);
    answered();
    ASSERT_EQ(state().admittedPlate, next);
    ASSERT_TRUE(state().owedEntry.isOwed());
    const QString told = QStringLiteral("车号:%1 地磅%2入口道闸未能打开,请联系管理员").arg(next, c.letter);
    EXPECT_FALSE(memoHas(told));
    breakRelay(entry, Refused);
    reading(QStringLiteral("0"));
    reading(QStringLiteral("0"));
    ASSERT_TRUE(fireRetry());
    ASSERT_TRUE(fireRetry());
    EXPECT_EQ(entry.gateRequests(), before + 2);
    EXPECT_EQ(talk.memo.count(told), 1);
    EXPECT_EQ(talk.spoken.count(told), 1);
    EXPECT_TRUE(ledShows(told));
    EXPECT_TRUE(state().owedEntry.isOwed());
}

// A truck let on before a reload cleared the lane drives on afterwards: the
// scale carries a load that no truck of the lane holds. A camera that ignores
// the weight admits the next truck over it: that truck is still at the
// camera, so its entry barrier waits and it is not weighed at that load; the
// staff are told, and 下磅 lets the unknown truck out without sending the
// admitted one off. Once the scale reads empty its barrier opens.
TEST_P(TruckWhereabouts, TruckAdmittedOverALoadOfNoTruckOfTheLaneWaitsForTheEmptyScale) {
    start(true);
    core.settings.lane(c.lane).leftEnabled = QStringLiteral("4");
    reading(QStringLiteral("0"));
    lane().AdmitPlate(plate, QString(), false, c.entry);
    answered();
    ASSERT_EQ(state().admittedPlate, plate);
    lane().ResetLane(); // as the reload does
    reading(QStringLiteral("30.12"));
    reading(QStringLiteral("30.12"));

    const QString next = QStringLiteral("粤D77777");
    const int entryBefore = entry.gateRequests();
    lane().AdmitPlate(next, QString(), false, c.entry);
    answered();
    ASSERT_EQ(state().admittedPlate, next);
    EXPECT_TRUE(memoMentions(QStringLiteral("车号:%1 暂不过磅: 地磅%2上有重量,但不是已登记车辆的").arg(next, c.letter)));
    state().stableLight = true;
    reading(QStringLiteral("30.12"));
    weighing().WeighTimerTick();
    EXPECT_TRUE(bills.weighed.empty());
    EXPECT_EQ(entry.gateRequests(), entryBefore);

    const int exitBefore = exit->gateRequests();
    EXPECT_TRUE(downClick());
    EXPECT_EQ(exit->gateRequests(), exitBefore + 1);
    EXPECT_EQ(state().admittedPlate, next);
    EXPECT_FALSE(state().leave);

    reading(QStringLiteral("0"));
    ASSERT_TRUE(fireRetry());
    EXPECT_EQ(entry.gateRequests(), entryBefore + 1);
    ASSERT_NO_FATAL_FAILURE(weighedAtItsOwnLoad(next));
}

// The truck let on behind a load of no truck may be that load itself (it came
// on unseen before its admission): the line names the way the staff take when
// they see it there, 改车牌 with its plate, which weighs it at that load.
TEST_P(TruckWhereabouts, TruckAdmittedOverALoadOfNoTruckThatIsItselfIsWeighedOnceTyped) {
    start(true);
    core.settings.lane(c.lane).leftEnabled = QStringLiteral("4");
    reading(QStringLiteral("25.5"));
    reading(QStringLiteral("25.5"));
    lane().AdmitPlate(plate, QString(), false, c.entry);
    answered();
    ASSERT_EQ(state().admittedPlate, plate);
    EXPECT_TRUE(memoHas(QStringLiteral("车号:%1 暂不过磅: 地磅%2上有重量,但不是已登记车辆的;请等该车下磅后再过磅,"
                                       "或按下%2磅让其下磅;如磅上即是本车,请用改车牌输入本车车牌")
                            .arg(plate, c.letter)));

    talk.plate = plate;
    talk.yesNo = true;
    lane().ChangePlate();
    state().stableLight = true;
    ASSERT_NO_FATAL_FAILURE(weighedAtItsOwnLoad(plate));
}

// A plate typed with 改车牌 on the free lane while the scale carries a load
// that no truck of the lane holds: the staff are asked whether that truck is
// on the scale. 是: it is weighed at the load; 否: it waits for the scale to
// read empty and is not weighed at that load.
TEST_P(TruckWhereabouts, PlateTypedOverALoadOfNoTruckOfTheLaneAsksWhetherItIsOnTheScale) {
    start(true);
    struct Row {
        const char* name;
        bool onScale;
    };
    for (const Row row : {Row{"the truck on the scale", true}, Row{"a truck before the barrier", false}}) {
        SCOPED_TRACE(row.name);
        lane().ResetLane();
        reading(QStringLiteral("0"));
        reading(QStringLiteral("0"));
        bills.weighed.clear();
        reading(QStringLiteral("30.12")); // a truck the lane does not know
        reading(QStringLiteral("30.12"));
        state().stableLight = true;
        talk.questions.clear();
        talk.yesNo = row.onScale;
        ASSERT_NO_FATAL_FAILURE(admitTyped(plate));
        EXPECT_EQ(talk.questions, QStringList{QStringLiteral("车号:%1 是否已在地磅上?").arg(plate)});
        reading(QStringLiteral("30.12"));
        weighing().WeighTimerTick();
        EXPECT_EQ(bills.weighed.size(), row.onScale ? 1u : 0u);
        talk.yesNo = true;
        lane().ClearLane();
    }
}

// 改车牌 on the free lane before the scale has been read since a reload: the
// lane cannot tell whether the typed truck stands on the scale or before its
// barrier, so it is not let on. Once the scale reads a load that no truck of
// the lane holds, typing it again asks the staff, and 否 weighs nothing.
TEST_P(TruckWhereabouts, PlateTypedBeforeTheScaleIsReadAfterAReloadIsNotLetOn) {
    start(true);
    reading(QStringLiteral("0"));
    // The reload clears the readings.
    state().weightValue.clear();
    state().weightValue2.clear();
    state().weightValue3.clear();
    state().lastCamera = c.entry;
    talk.plate = plate;
    lane().ChangePlate();
    EXPECT_TRUE(state().isFree());
    ASSERT_FALSE(talk.okMessages.isEmpty());
    EXPECT_EQ(talk.okMessages.back(), QStringLiteral("车号:%1 地磅%2尚未读数,请稍后再改车牌").arg(plate, c.letter));

    reading(QStringLiteral("30.12"));
    reading(QStringLiteral("30.12"));
    state().stableLight = true;
    talk.questions.clear();
    talk.yesNo = false;
    ASSERT_NO_FATAL_FAILURE(admitTyped(plate));
    EXPECT_EQ(talk.questions, QStringList{QStringLiteral("车号:%1 是否已在地磅上?").arg(plate)});
    weighing().WeighTimerTick();
    EXPECT_TRUE(bills.weighed.empty());
}

// An entry barrier owed to the admitted truck is not opened once its camera
// has read another plate: another truck stands in front of it. Read again,
// the admitted truck gets its barrier.
TEST_P(TruckWhereabouts, OwedEntryBarrierIsNotOpenedForAnotherTruckTheCameraReads) {
    ASSERT_NO_FATAL_FAILURE(admitAtAShutEntryBarrier());
    const int before = entry.gateRequests();
    const auto cameraReads = [&](const QString& p) {
        const int seen = target.plates;
        entry.sendPlate(p);
        ASSERT_TRUE(processUntil([&] { return target.plates > seen; }));
    };
    ASSERT_NO_FATAL_FAILURE(cameraReads(plate));
    ASSERT_NO_FATAL_FAILURE(cameraReads(queued));
    mendRelay(entry);
    onCameras.OnCameraOnline(c.entry);
    retryAfterThePause();
    processFor(300);
    EXPECT_EQ(entry.gateRequests(), before);
    EXPECT_TRUE(state().owedEntry.isOwed());
    ASSERT_NO_FATAL_FAILURE(cameraReads(plate));
    ASSERT_TRUE(fireRetry());
    EXPECT_EQ(entry.gateRequests(), before + 1);
    EXPECT_FALSE(state().owedEntry.isOwed());
}

// The entry barrier opened for the admitted truck, which has not come on,
// and the camera reads another truck in front of it: the load that follows
// may be either truck's. It is not weighed, and the staff are told.
TEST_P(TruckWhereabouts, AnotherTruckReadAtTheOpenEntryBarrierIsNotWeighedAsTheAdmittedOne) {
    ASSERT_NO_FATAL_FAILURE(admitThroughItsOpenBarrier());
    ASSERT_FALSE(state().owedEntry.isOwed());
    const int seen = target.plates;
    entry.sendPlate(queued);
    ASSERT_TRUE(processUntil([&] { return target.plates > seen; }));
    ASSERT_TRUE(recognised(c.entry));
    EXPECT_TRUE(memoMentions(QStringLiteral("车号:%1 暂不过磅: 尚未上磅,摄像头%2前已是车号%3")
                                 .arg(plate, QString::number(c.entry), queued)));
    reading(QStringLiteral("25.5"));
    reading(QStringLiteral("25.5"));
    state().stableLight = true;
    weighing().WeighTimerTick();
    EXPECT_TRUE(bills.weighed.empty());
}

// The same once the admitted truck was read at another camera: it no longer
// stands before its open barrier, so a load that comes as the camera there
// reads another truck is no more its own than that truck's.
TEST_P(TruckWhereabouts, AnotherTruckReadAtTheOpenEntryBarrierAsALoadComesIsNotWeighedAsTheAdmittedOneReadElsewhere) {
    ASSERT_NO_FATAL_FAILURE(admitThroughItsOpenBarrier());
    int seen = target.plates;
    exit->sendPlate(plate);
    ASSERT_TRUE(processUntil([&] { return target.plates > seen; }));
    ASSERT_TRUE(recognised(c.exit));
    ASSERT_TRUE(state().truck.readElsewhere);
    reading(QStringLiteral("25.5"));
    seen = target.plates;
    entry.sendPlate(queued);
    ASSERT_TRUE(processUntil([&] { return target.plates > seen; }));
    ASSERT_TRUE(recognised(c.entry));
    EXPECT_TRUE(memoMentions(QStringLiteral("车号:%1 暂不过磅: 尚未上磅,摄像头%2前已是车号%3")
                                 .arg(plate, QString::number(c.entry), queued)));
    reading(QStringLiteral("25.5"));
    state().stableLight = true;
    weighing().WeighTimerTick();
    EXPECT_TRUE(bills.weighed.empty());
}

// The same while the scale's readings fail: a failed reading shows no load,
// so the admitted truck may still be before the barrier, where the camera
// reads another truck. Neither truck is weighed at the load that follows.
TEST_P(TruckWhereabouts, AnotherTruckReadAtTheOpenEntryBarrierWhileTheReadingsFailIsNotWeighedAsTheAdmittedOne) {
    start(true);
    reading(QStringLiteral("0"));
    const int before = entry.gateRequests();
    lane().AdmitPlate(plate, QString(), false, c.entry);
    ASSERT_EQ(state().admittedPlate, plate);
    ASSERT_TRUE(processUntil([&] { return entry.gateRequests() > before; }));
    ASSERT_FALSE(state().owedEntry.isOwed());
    state().weightValid = false;
    reading(QStringLiteral("0.001"));
    const int seen = target.plates;
    entry.sendPlate(queued);
    ASSERT_TRUE(processUntil([&] { return target.plates > seen; }));
    ASSERT_TRUE(recognised(c.entry));
    EXPECT_TRUE(memoMentions(QStringLiteral("车号:%1 暂不过磅: 尚未上磅,摄像头%2前已是车号%3")
                                 .arg(plate, QString::number(c.entry), queued)));
    state().weightValid = true;
    reading(QStringLiteral("0"));
    reading(QStringLiteral("25.5"));
    reading(QStringLiteral("25.5"));
    state().stableLight = true;
    weighing().WeighTimerTick();
    EXPECT_TRUE(bills.weighed.empty());
}

// The admitted truck stood on the scale and the scale read empty since: the
// load that follows may be another truck's. It is not weighed, and the staff
// are told how to go on.
TEST_P(TruckWhereabouts, TruckThatLeftTheScaleIsNotWeighedAtTheLoadThatFollows) {
    start(true);
    reading(QStringLiteral("0"));
    lane().AdmitPlate(plate, QString(), false, c.entry);
    answered();
    ASSERT_EQ(state().admittedPlate, plate);
    reading(QStringLiteral("30.12"));
    reading(QStringLiteral("30.12"));
    reading(QStringLiteral("0"));
    EXPECT_TRUE(memoMentions(QStringLiteral("车号:%1 暂不过磅: 地磅%2读数曾为空,磅上可能已换车").arg(plate, c.letter)));
    reading(QStringLiteral("25.5"));
    reading(QStringLiteral("25.5"));
    state().stableLight = true;
    weighing().WeighTimerTick();
    EXPECT_TRUE(bills.weighed.empty());
}

// Another plate at the entry camera while the admitted truck has not come on
// counts as another truck there however the camera's event goes on: its status
// query unanswered, or its trigger check reading yet another plate.
TEST_P(TruckWhereabouts, AnotherPlateAtTheOpenEntryBarrierIsSeenWhicheverWayItsEventGoes) {
    start(true);
    enum class Path { StatusUnanswered, TriggerReadsAnother };
    for (const Path path : {Path::StatusUnanswered, Path::TriggerReadsAnother}) {
        SCOPED_TRACE(path == Path::StatusUnanswered ? "status unanswered" : "trigger reads another");
        lane().ResetLane();
        lane().ClearLane();
        reading(QStringLiteral("0"));
        reading(QStringLiteral("0"));
        bills.weighed.clear();
        talk.memo.clear();
        lane().AdmitPlate(plate, QString(), false, c.entry);
        answered();
        ASSERT_EQ(state().admittedPlate, plate);
        ASSERT_FALSE(state().owedEntry.isOwed());
        const Station::PlateEventData event{QStringLiteral("127.0.0.1"), queued, QStringLiteral("蓝色"), {}, {}};
        if (path == Path::StatusUnanswered) {
            lane().OnPlate(c.entry, event, false);
        } else {
            UnitOrvane::Loadometer.tFlag = QStringLiteral("1");
            entry.setTriggerPlate(QStringLiteral("粤E55555"));
            lane().OnPlate(c.entry, event, true);
            answered();
            UnitOrvane::Loadometer.tFlag = QStringLiteral("0");
        }
        EXPECT_TRUE(memoMentions(QStringLiteral("车号:%1 暂不过磅: 尚未上磅,摄像头%2前已是车号%3")
                                     .arg(plate, QString::number(c.entry), queued)))
            << talk.memo.join(QLatin1Char('\n')).toStdString();
        reading(QStringLiteral("25.5"));
        reading(QStringLiteral("25.5"));
        state().stableLight = true;
        weighing().WeighTimerTick();
        EXPECT_TRUE(bills.weighed.empty());
        talk.yesNo = true;
        lane().ClearLane();
    }
}

// The camera reads another plate while the admission's look-up runs: the
// looked-up truck gets no barrier on that guess, and the truck the camera
// reads now is asked for with the usual checks and weighed as itself.
TEST_P(TruckWhereabouts, AdmissionWhoseLookUpOutlivedAnotherPlateOpensNoBarrierForIt) {
    start(true);
    reading(QStringLiteral("0"));
    bool once = false;
    bills.during[QStringLiteral("isWeigh")] = [&] {
        if (std::exchange(once, true)) {
            return;
        }
        lane().OnPlate(c.entry, Station::PlateEventData{QStringLiteral("127.0.0.1"), queued, QStringLiteral("蓝色"), {}, {}});
    };
    const int before = entry.gateRequests();
    lane().AdmitPlate(plate, QString(), false, c.entry);
    answered();
    EXPECT_TRUE(memoMentions(QStringLiteral("车号:%1 查询期间摄像头%2已识别车号%3").arg(plate, QString::number(c.entry), queued)));
    ASSERT_EQ(state().admittedPlate, queued);
    ASSERT_TRUE(processUntil([&] { return entry.gateRequests() > before; }));
    EXPECT_EQ(entry.gateRequests(), before + 1); // the barrier, for the truck read last
    state().stableLight = true;
    ASSERT_NO_FATAL_FAILURE(weighedAtItsOwnLoad(queued));
}

// The looked-up plate is read at another camera while its look-up runs (the
// lane's other camera, or one of the other lane): the truck has moved away
// from this barrier, which does not open in front of whoever stands there
// now. The staff are told, and the lane stays free.
TEST_P(TruckWhereabouts, AdmissionWhoseTruckWasReadElsewhereDuringTheLookUpOpensNoBarrier) {
    start(true);
    core.settings.lane(c.lane).rasterEnabled = false;
    reading(QStringLiteral("0"));
    const Station::LaneDescription& other = Station::LaneDescription::forNumber(otherLaneNumber());
    const struct {
        const char* what;
        int laneNumber;
        int camera;
    } cases[] = {
        {"at the lane's other camera", c.lane, c.exit},
        {"at a camera of the other lane", otherLaneNumber(), c.lane == 1 ? other.rightCamera : other.leftCamera},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        talk.memo.clear();
        bool once = false;
        bills.during[QStringLiteral("isWeigh")] = [&] {
            if (!std::exchange(once, true)) {
                onCameras.lane(k.laneNumber)
                    .OnPlate(k.camera, Station::PlateEventData{
                                           QStringLiteral("127.0.0.1"), plate, QStringLiteral("蓝色"), {}, {}});
            }
        };
        const int before = entry.gateRequests();
        lane().AdmitPlate(plate, QString(), false, c.entry);
        bills.during.clear();
        answered();
        EXPECT_TRUE(
            memoHas(QStringLiteral("车号:%1 查询期间已在其他摄像头前识别,地磅%2不为其开闸").arg(plate, c.letter)))
            << talk.memo.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(state().isFree());
        processFor(200);
        EXPECT_EQ(entry.gateRequests(), before);
    }
}

// The exit relay refused after the weighing, and the entry camera has read
// another truck since: that truck may have driven on at a like weight as the
// weighed one left by a barrier the staff opened, which the scale cannot
// tell. Neither the pause's tries nor the exit camera coming on line open the
// owed barrier in front of it; the staff are told, and 下磅 opens it.
TEST_P(TruckWhereabouts, OwedExitBarrierWaitsForTheStaffOnceAnotherTruckWasReadAtTheEntry) {
    start(true);
    core.settings.lane(c.lane).rasterEnabled = false;
    breakRelay(*exit, Refused);
    ASSERT_TRUE(weighTruck());
    ASSERT_TRUE(processUntil([&] { return state().owedExit.isOwed() && !state().owedExit.asking; }));
    const int seen = target.plates;
    entry.sendPlate(queued);
    ASSERT_TRUE(processUntil([&] { return target.plates > seen; }));
    ASSERT_TRUE(recognised(c.entry));
    reading(QStringLiteral("30.12"));
    reading(QStringLiteral("30.12"));
    mendRelay(*exit);
    const int before = exit->gateRequests();
    fireAllRetries();
    onCameras.OnCameraOnline(c.exit);
    processFor(200);
    EXPECT_EQ(exit->gateRequests(), before);
    EXPECT_TRUE(state().owedExit.isOwed());
    EXPECT_TRUE(memoMentions(QStringLiteral("车号:%1 地磅%2出口道闸暂不补开(摄像头%3前已是车号%4")
                                 .arg(plate, c.letter, QString::number(c.entry), queued)))
        << talk.memo.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(downClick());
    EXPECT_EQ(exit->gateRequests(), before + 1);
    EXPECT_FALSE(state().owedExit.isOwed());
}

// A truck cleared after its entry barrier opened, before the lane saw it come
// on, may still be driving on: the load that comes after it is not the next
// truck's on a guess. The staff, typing the plate of the truck they see on the
// scale and saying it is there, get it weighed at its own load.
TEST_P(TruckWhereabouts, TruckClearedAsItDrivesOnLeavesTheNextLoadToTheStaff) {
    start(true);
    core.settings.lane(c.lane).leftEnabled = QStringLiteral("4");
    reading(QStringLiteral("0"));
    lane().AdmitPlate(plate, QString(), false, c.entry);
    answered();
    ASSERT_EQ(state().admittedPlate, plate);
    ASSERT_FALSE(state().owedEntry.isOwed());
    talk.yesNo = true;
    lane().ClearLane(); // "未过磅,确定清空车牌吗？" 是
    ASSERT_TRUE(state().isFree());

    lane().AdmitPlate(queued, QString(), false, c.entry);
    answered();
    ASSERT_EQ(state().admittedPlate, queued);
    EXPECT_TRUE(memoMentions(QStringLiteral("车号:%1 暂不过磅: 已清除的车号%2").arg(queued, plate)));
    reading(QStringLiteral("30.12")); // the cleared truck comes on
    reading(QStringLiteral("30.12"));
    state().stableLight = true;
    weighing().WeighTimerTick();
    EXPECT_TRUE(bills.weighed.empty());

    talk.questions.clear();
    talk.plate = plate;
    lane().ChangePlate();
    EXPECT_EQ(talk.questions, QStringList{QStringLiteral("车号:%1 是否已在地磅上?").arg(plate)});
    weighing().WeighTimerTick();
    ASSERT_EQ(bills.weighed.size(), 1u);
    EXPECT_EQ(bills.weighed[0].carNo, plate);
    EXPECT_EQ(bills.weighed[0].carArriveWeightAmount, QStringLiteral("30.12"));
}

// After the finish at once, the weighed truck's owed exit barrier is not
// opened over a load that stands still at another weight than it was weighed
// at: the truck has been swapped for another on the deck without the scale
// reading empty between them.
TEST_P(TruckWhereabouts, OwedExitBarrierIsNotOpenedOverAStableLoadOfAnotherWeight) {
    start(true);
    core.settings.finishWeightAutoClear = true;
    breakRelay(*exit, Refused);
    ASSERT_TRUE(weighTruck());
    ASSERT_TRUE(state().owedExit.isOwed());
    mendRelay(*exit);
    reading(QStringLiteral("30.12"));
    reading(QStringLiteral("27.6"));
    reading(QStringLiteral("25.5"));
    state().stableLight = true;
    reading(QStringLiteral("25.5"));
    const int before = exit->gateRequests();
    fireAllRetries();
    EXPECT_EQ(exit->gateRequests(), before);
    EXPECT_TRUE(state().owedExit.isOwed());
    EXPECT_TRUE(memoMentions(QStringLiteral("车号:%1 地磅%2出口道闸暂不补开(磅上可能已不是车号%1)").arg(plate, c.letter)));
}

// A truck held by the other lane and read at this one: a truck stands at one
// lane only. This lane refuses it and opens no barrier, the other lane weighs
// nothing as that truck's on a guess, and the staff are told how to go on:
// 改车牌 on the other lane (the truck is there) weighs it; 清 there (it is
// here) lets this lane's look-up retry admit it.
TEST_P(TruckWhereabouts, TruckReadAtBothLanesIsWeighedAtNeitherOnAGuess) {
    start(true);
    reading(QStringLiteral("0"));
    const int otherNumber = otherLaneNumber();
    LaneControl& other = onCameras.lane(otherNumber);
    Station::LaneWeighing& otherWeighing = otherLaneWeighing();
    otherReading(QStringLiteral("0"));
    other.AdmitPlate(plate, QString(), false, Station::NoCamera);
    ASSERT_EQ(other.lane().admittedPlate, plate);

    const int before = entry.gateRequests();
    lane().AdmitPlate(plate, QString(), false, c.entry);
    answered();
    EXPECT_TRUE(state().isFree());
    processFor(100);
    EXPECT_EQ(entry.gateRequests(), before);
    const QChar otherLetter = Station::LaneDescription::forNumber(otherNumber).letter;
    EXPECT_TRUE(memoMentions(QStringLiteral("车号:%1 已在地磅%2登记,地磅%3不予入场").arg(plate, otherLetter, c.letter)));
    otherReading(QStringLiteral("30.12"));
    otherReading(QStringLiteral("30.12"));
    otherWeighing.WeighTimerTick();
    EXPECT_TRUE(bills.weighed.empty());

    // It is on the other lane: 改车牌 there, and the staff say it is on the scale.
    talk.plate = plate;
    talk.yesNo = true;
    other.ChangePlate();
    otherWeighing.WeighTimerTick();
    ASSERT_EQ(bills.weighed.size(), 1u);
    EXPECT_EQ(bills.weighed[0].carNo, plate);
}

// The same truck read at this lane while this lane would refuse any truck
// (its reading failed, a load on its scale, a truck of its own): it no longer
// stands before the other lane's barrier all the same, so the other lane
// weighs no load as its own on a guess, and the staff are told how to go on.
TEST_P(TruckWhereabouts, TruckReadAtBothLanesIsWeighedAtNeitherOnAGuessWhateverHoldsThisLane) {
    start(true);
    const int otherNumber = otherLaneNumber();
    LaneControl& other = onCameras.lane(otherNumber);
    Station::LaneWeighing& otherWeighing = otherLaneWeighing();
    const QChar otherLetter = Station::LaneDescription::forNumber(otherNumber).letter;
    struct Row {
        const char* name;
        std::function<void()> here;
    };
    const Row rows[] = {
        {"its reading failed",
         [&] {
             state().weightValid = false;
             reading(QStringLiteral("0.001"));
         }},
        {"a load on its scale",
         [&] {
             reading(QStringLiteral("30.12"));
             reading(QStringLiteral("30.12"));
         }},
        {"a truck of its own", [&] { admitByForce(QStringLiteral("粤D77777")); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        lane().ResetLane();
        other.ResetLane();
        talk.memo.clear();
        bills.weighed.clear();
        state().weightValid = true;
        reading(QStringLiteral("0"));
        reading(QStringLiteral("0"));
        otherReading(QStringLiteral("0"));
        otherReading(QStringLiteral("0"));
        other.AdmitPlate(plate, QString(), false, Station::NoCamera);
        ASSERT_EQ(other.lane().admittedPlate, plate);
        row.here();
        const QString admitted = state().admittedPlate;

        lane().AdmitPlate(plate, QString(), false, c.entry);
        answered();
        EXPECT_EQ(state().admittedPlate, admitted);
        EXPECT_TRUE(memoMentions(QStringLiteral("车号:%1 已在地磅%2登记,地磅%3不予入场").arg(plate, otherLetter, c.letter)));
        otherReading(QStringLiteral("30.12"));
        otherReading(QStringLiteral("30.12"));
        otherWeighing.WeighTimerTick();
        EXPECT_TRUE(bills.weighed.empty());
    }
}

// The staff placed the truck read at both lanes on the other lane's scale:
// this lane's look-up retries of that same read still refuse it, but leave
// the staff's answer standing, and the other lane weighs it at its load.
TEST_P(TruckWhereabouts, TruckPlacedByTheStaffStaysWeighableThroughTheOtherLanesRetries) {
    start(true);
    core.settings.lane(c.lane).maxLike = QStringLiteral("10");
    reading(QStringLiteral("0"));
    const int otherNumber = otherLaneNumber();
    LaneControl& other = onCameras.lane(otherNumber);
    Station::LaneWeighing& otherWeighing = otherLaneWeighing();
    otherReading(QStringLiteral("0"));
    other.AdmitPlate(plate, QString(), false, Station::NoCamera);
    ASSERT_EQ(other.lane().admittedPlate, plate);
    lane().AdmitPlate(plate, QString(), false, c.entry);
    answered();
    ASSERT_TRUE(state().isFree());
    ASSERT_EQ(state().waitingPlate, plate);
    otherReading(QStringLiteral("30.12"));
    otherReading(QStringLiteral("30.12"));

    talk.plate = plate;
    talk.yesNo = true;
    other.ChangePlate();
    ASSERT_FALSE(other.laneTruckLoadInDoubt());
    const int before = entry.gateRequests();
    const auto memoBefore = talk.memo.size();
    for (int i = 0; i < 3; ++i) {
        lane().LikeTimerTick();
    }
    EXPECT_TRUE(state().isFree());
    EXPECT_EQ(entry.gateRequests(), before);
    EXPECT_EQ(talk.memo.size(), memoBefore);
    EXPECT_FALSE(other.laneTruckLoadInDoubt());
    otherWeighing.WeighTimerTick();
    ASSERT_EQ(bills.weighed.size(), 1u);
    EXPECT_EQ(bills.weighed[0].carNo, plate);
    EXPECT_EQ(bills.weighed[0].carArriveWeightAmount, QStringLiteral("30.12"));
}

// The bill names the truck otherwise than its camera read it: read again
// there, it is the admitted truck, at the barrier that opened (weighed as
// usual) and at one that stayed shut (told again that it did not open).
TEST_P(TruckWhereabouts, AdmittedTruckReadAgainAsItsCameraReadsItIsThatTruck) {
    start(true);
    const QString read = QStringLiteral("粤A1234S");
    bills.entry.carNo = plate;
    for (const bool shut : {false, true}) {
        SCOPED_TRACE(shut ? "barrier shut" : "barrier open");
        lane().ResetLane();
        lane().ClearLane();
        reading(QStringLiteral("0"));
        reading(QStringLiteral("0"));
        bills.weighed.clear();
        talk.memo.clear();
        if (shut) {
            breakRelay(entry, Refused);
        }
        lane().AdmitPlate(read, QString(), false, c.entry);
        answered();
        ASSERT_EQ(state().admittedPlate, plate);
        ASSERT_EQ(state().owedEntry.isOwed(), shut);
        const int toldBefore = static_cast<int>(talk.memo.count(told("入口")));
        lane().OnPlate(c.entry, Station::PlateEventData{QStringLiteral("127.0.0.1"), read, QStringLiteral("蓝色"), {}, {}});
        EXPECT_FALSE(memoMentions(QStringLiteral("暂不过磅")));
        EXPECT_FALSE(memoMentions(QStringLiteral("请稍等排队中")));
        if (shut) {
            EXPECT_EQ(talk.memo.count(told("入口")), toldBefore + 1);
            mendRelay(entry);
        } else {
            state().stableLight = true;
            ASSERT_NO_FATAL_FAILURE(weighedAtItsOwnLoad(plate));
        }
        talk.yesNo = true;
        lane().ClearLane();
    }
}

// A truck the staff typed under its own plate where its bill names it
// otherwise, cleared unweighed on the scale: typed again as before, it is the
// truck that holds the load, which it takes on as the lane's truck, not one
// held behind itself.
TEST_P(TruckWhereabouts, ClearedTruckTypedAgainAsBeforeTakesItsLoadOn) {
    start(true);
    const QString billPlate = plate + QStringLiteral("挂");
    bills.entry.carNo = billPlate;
    reading(QStringLiteral("0"));
    lane().AdmitPlate(plate, QString(), false, c.entry);
    answered();
    ASSERT_EQ(state().admittedPlate, billPlate);
    talk.plate = plate;
    lane().ChangePlate();
    ASSERT_EQ(state().admittedPlate, plate);
    reading(QStringLiteral("25.5"));
    reading(QStringLiteral("25.5"));
    talk.yesNo = true;
    lane().ClearLane();
    ASSERT_TRUE(lane().earlierTruckOnScale());

    lane().ChangePlate();
    EXPECT_EQ(state().admittedPlate, billPlate);
    EXPECT_FALSE(lane().earlierTruckOnScale());
    EXPECT_FALSE(memoMentions(QStringLiteral("暂不过磅")));
    state().stableLight = true;
    ASSERT_NO_FATAL_FAILURE(weighedAtItsOwnLoad(billPlate));
}

// A truck whose load was put in doubt (the scale read empty once while it
// stood there) has a truthful way to its weighing: 改车牌 with its plate asks
// whether it is on the scale, and 是 weighs it at its load. The screen names
// that way.
TEST_P(TruckWhereabouts, TruckInDoubtIsWeighedOnceTheStaffSayItIsOnTheScale) {
    start(true);
    reading(QStringLiteral("0"));
    lane().AdmitPlate(plate, QString(), false, c.entry);
    answered();
    reading(QStringLiteral("30.12"));
    reading(QStringLiteral("30.12"));
    reading(QStringLiteral("0"));
    reading(QStringLiteral("30.12"));
    reading(QStringLiteral("30.12"));
    state().stableLight = true;
    EXPECT_TRUE(memoMentions(QStringLiteral("请用改车牌输入磅上车辆的车牌")));
    weighing().WeighTimerTick();
    ASSERT_TRUE(bills.weighed.empty());
    talk.plate = plate;
    talk.yesNo = true;
    talk.questions.clear();
    lane().ChangePlate();
    EXPECT_EQ(talk.questions, QStringList{QStringLiteral("车号:%1 是否已在地磅上?").arg(plate)});
    weighing().WeighTimerTick();
    ASSERT_EQ(bills.weighed.size(), 1u);
    EXPECT_EQ(bills.weighed[0].carArriveWeightAmount, QStringLiteral("30.12"));
}

// Readings that fail (shown as 0.001) say nothing of the load: they do not
// hide from a camera that ignores the weight the load of no truck that the
// last reading that did not fail showed.
TEST_P(TruckWhereabouts, FailedReadingsDoNotHideALoadOfNoTruck) {
    start(true);
    const auto failed = [&](int times) {
        for (int i = 0; i < times; ++i) {
            state().weightValue = QStringLiteral("0.001");
            state().weightValid = false;
            weighing().OnScaleReading();
        }
        state().weightValid = true;
    };
    reading(QStringLiteral("30.12"));
    reading(QStringLiteral("30.12"));
    failed(1);
    state().weightValid = false;
    core.settings.lane(c.lane).leftEnabled = QStringLiteral("4");
    const QString next = QStringLiteral("粤D77777");
    const int entryBefore = entry.gateRequests();
    lane().AdmitPlate(next, QString(), false, c.entry);
    ASSERT_EQ(state().admittedPlate, next);
    EXPECT_TRUE(memoMentions(QStringLiteral("车号:%1 暂不过磅: 地磅%2上有重量,但不是已登记车辆的").arg(next, c.letter)));
    EXPECT_EQ(entry.gateRequests(), entryBefore);
    EXPECT_TRUE(state().truck.behindUnknownLoad);
}

// Holds on a free lane tell the staff once, with what ends them: a load that
// no truck of the lane holds (say, on the scale across a reload), and a truck
// cleared unweighed that still holds the load; told again after a reload.
TEST_P(TruckWhereabouts, HoldsOnAFreeLaneTellTheStaffOnceWhatEndsThem) {
    start(true);
    const QString noTruck = QStringLiteral("地磅%1上有重量,但不是已登记车辆的;如需过磅,请用改车牌输入磅上车辆的车牌").arg(c.letter);
    const auto told = [&](const QString& part) {
        return std::count_if(talk.memo.begin(), talk.memo.end(), [&](const QString& l) { return l.contains(part); });
    };
    reading(QStringLiteral("30.12"));
    reading(QStringLiteral("30.12"));
    reading(QStringLiteral("30.12"));
    EXPECT_EQ(told(noTruck), 1);
    state().lastCamera = c.entry;
    const int before = exit->gateRequests();
    EXPECT_TRUE(downClick()); // 下磅 lets it out through the far barrier
    EXPECT_EQ(exit->gateRequests(), before + 1);
    reload();
    reading(QStringLiteral("30.12"));
    reading(QStringLiteral("30.12"));
    EXPECT_EQ(told(noTruck), 2);

    reading(QStringLiteral("0"));
    reading(QStringLiteral("0"));
    lane().AdmitPlate(plate, QString(), false, c.entry);
    answered();
    reading(QStringLiteral("30.12"));
    reading(QStringLiteral("30.12"));
    talk.yesNo = true;
    lane().ClearLane();
    const QString cleared = QStringLiteral("车号:%1 未过磅已清除,其重量仍在地磅%2上").arg(plate, c.letter);
    EXPECT_EQ(told(cleared), 1);
    EXPECT_TRUE(memoMentions(QStringLiteral("如需过磅,请用改车牌输入%1").arg(plate)));
    reload();
    EXPECT_EQ(told(cleared), 2);
}

// 改车牌 for a load that no truck of the lane holds, answered after the lane
// moved on (清 while the keypad was open), takes nothing: the load is told
// again, so that the staff know it still waits on them.
TEST_P(TruckWhereabouts, PlateChangeThatOutlivedItsVisitTellsTheLoadAgain) {
    start(true);
    const QString noTruck = QStringLiteral("地磅%1上有重量,但不是已登记车辆的").arg(c.letter);
    const auto told = [&] {
        return std::count_if(talk.memo.begin(), talk.memo.end(), [&](const QString& l) { return l.contains(noTruck); });
    };
    reading(QStringLiteral("30.12"));
    reading(QStringLiteral("30.12"));
    ASSERT_EQ(told(), 1);
    talk.plate = plate;
    talk.during = [&] { lane().ClearLane(); };
    lane().ChangePlate();
    talk.during = {};
    EXPECT_TRUE(state().isFree());
    reading(QStringLiteral("30.12"));
    reading(QStringLiteral("30.12"));
    EXPECT_EQ(told(), 2);
}

// A plate the staff typed whose look-up got no answer is asked for by no
// retry: the staff are told to type it again. A refusal is retried, and says nothing more.
TEST_P(TruckWhereabouts, TypedPlateWhoseLookUpGotNoAnswerAsksTheStaffToTypeItAgain) {
    start(true);
    const QString again = QStringLiteral("车号:%1 查询未得到应答,地磅%2未登记该车,请稍后再改车牌").arg(plate, c.letter);
    struct Row {
        const char* name;
        int code;
        bool told;
    };
    for (const Row row : {Row{"no answer", -1, true}, Row{"refused", 1, false}}) {
        SCOPED_TRACE(row.name);
        talk.memo.clear();
        reading(QStringLiteral("0"));
        bills.found = false;
        bills.failCode = row.code;
        bills.failMsg = QStringLiteral("网络不通");
        state().lastCamera = c.entry;
        talk.plate = plate;
        lane().ChangePlate();
        EXPECT_TRUE(state().isFree());
        EXPECT_EQ(talk.memo.contains(again), row.told);
    }
}

// A truck cleared unweighed and let off with 下磅 through a barrier that did
// not open is owed nothing: a try by itself could open it after the truck has
// gone unseen, in front of the next truck. The staff press 下磅 again.
TEST_P(TruckWhereabouts, TruckLetOffUnweighedIsOwedNoExitBarrier) {
    start(true);
    reading(QStringLiteral("0"));
    lane().AdmitPlate(plate, QString(), false, c.entry);
    answered();
    reading(QStringLiteral("30.12"));
    reading(QStringLiteral("30.12"));
    talk.yesNo = true;
    lane().ClearLane();
    ASSERT_TRUE(lane().earlierTruckOnScale());
    breakRelay(*exit, Refused);
    EXPECT_FALSE(downClick());
    EXPECT_FALSE(state().owedExit.isOwed());
    mendRelay(*exit);
    state().stableLight = true;
    reading(QStringLiteral("30.12"));
    const int before = exit->gateRequests();
    fireAllRetries();
    EXPECT_EQ(exit->gateRequests(), before);
    EXPECT_TRUE(downClick());
    EXPECT_EQ(exit->gateRequests(), before + 1);
}

// A forced admission opens no barrier: its truck is not told to drive on, nor
// is the admission logged as triggered.
TEST_P(TruckWhereabouts, ForcedAdmissionAtACameraIsNotToldAsABarrierThatOpened) {
    start(true);
    reading(QStringLiteral("0"));
    lane().AdmitPlate(plate, QString(), true, c.entry);
    answered();
    ASSERT_EQ(state().admittedPlate, plate);
    EXPECT_FALSE(ledShows(plate + QStringLiteral("请上磅")));
    EXPECT_FALSE(memoHas(triggered(plate)));
}

// A camera that keeps its connection but does not answer (its relay alone, or
// the whole camera): the first command waits out its reply time-out; the
// retries never wait for it, nor, while the camera says nothing, do its other
// commands; the barrier opens once the camera answers again.
void TruckWhereabouts::silentExitCamera(bool wholeCamera) {
    start(true);
    if (wholeCamera) {
        exit->setAnswering(false);
    } else {
        breakRelay(*exit, NoAnswer);
    }
    QElapsedTimer first;
    first.start();
    ASSERT_TRUE(weighTruck());
    EXPECT_GE(first.elapsed(), 900); // the one wait: its 1 s reply time-out
    ASSERT_TRUE(state().owedExit.isOwed());
    reading(QStringLiteral("30.12"));
    qint64 longest = 0;
    const auto timed = [&](const std::function<void()>& fn) {
        QElapsedTimer held;
        held.start();
        fn();
        longest = std::max(longest, held.elapsed());
    };
    for (int i = 0; i < 3; ++i) {
        timed([&] { retryAfterThePause(); });
        if (wholeCamera) {
            timed([&] { EXPECT_NE(carno.status(c.exit), Station::CameraStatus::Online); });
            timed([&] { carno.showLedText(c.exit, QStringLiteral("请拿小票下磅")); });
        }
        processFor(1200); // a try's reply time-out runs out beside the screen
    }
    EXPECT_TRUE(state().owedExit.isOwed());
    if (wholeCamera) {
        exit->setAnswering(true);
    } else {
        mendRelay(*exit);
    }
    ASSERT_TRUE(processUntil(
        [&] {
            timed([&] { retryAfterThePause(); });
            return !state().owedExit.isOwed();
        },
        15000));
    EXPECT_LT(longest, 300);
    EXPECT_TRUE(memoHas(QStringLiteral("车号:%1 地磅%2出口道闸已打开").arg(plate, c.letter)));
}

TEST_P(TruckWhereabouts, SilentRelayHoldsTheScreenOnceAndItsRetriesNever) {
    silentExitCamera(false);
}

TEST_P(TruckWhereabouts, SilentCameraHoldsTheScreenOnceAndItsRetriesNever) {
    silentExitCamera(true);
}

INSTANTIATE_TEST_SUITE_P(Lanes, TruckWhereabouts, ::testing::Values(LaneA, LaneB),
                         [](const auto& info) { return "Lane" + info.param.letter.toStdString(); });

// ---- a truck that holds the load after its visit ended ----------------------------------------------------------

// How the truck came to hold the load with its visit ended.
enum class HeldBy { WeighedAndFinishedAtOnce, WeighedAndReleased, ClearedUnweighed };
const char* heldByName(HeldBy h) {
    switch (h) {
    case HeldBy::WeighedAndFinishedAtOnce:
        return "WeighedAndFinishedAtOnce";
    case HeldBy::WeighedAndReleased:
        return "WeighedAndReleased";
    case HeldBy::ClearedUnweighed:
        break;
    }
    return "ClearedUnweighed";
}

class HeldLoad : public OwedBarrierBase, public ::testing::WithParamInterface<std::tuple<LaneCase, HeldBy>> {
protected:
    void SetUp() override {
        setUpLane(std::get<0>(GetParam()), true);
        reading(QStringLiteral("0"));
    }
    HeldBy heldBy() const { return std::get<1>(GetParam()); }
    bool weighed() const { return heldBy() != HeldBy::ClearedUnweighed; }
    // The truck on the scale, its visit ended; a weighed one's exit barrier owed.
    void holdTheLoad() {
        switch (heldBy()) {
        case HeldBy::WeighedAndFinishedAtOnce:
            core.settings.finishWeightAutoClear = true;
            breakRelay(*exit, Refused);
            ASSERT_TRUE(weighTruck());
            break;
        case HeldBy::WeighedAndReleased:
            breakRelay(*exit, Refused);
            ASSERT_TRUE(weighTruck());
            lane().ClearLane(); // the usual release of a weighed lane: nothing asked
            break;
        case HeldBy::ClearedUnweighed:
            lane().AdmitPlate(plate, QString(), false, c.entry);
            answered();
            ASSERT_EQ(state().admittedPlate, plate);
            reading(QStringLiteral("30.12"));
            reading(QStringLiteral("30.12"));
            lane().ClearLane(); // "未过磅,确定清空车牌吗？" answered 是
            break;
        }
        ASSERT_TRUE(state().isFree());
        reading(QStringLiteral("30.12"));
        ASSERT_EQ(state().owedExit.isOwed(), weighed());
        talk.questions.clear();
    }
    QString question() const { return QStringLiteral("车号:%1 是否已驶离地磅?").arg(plate); }
    void steadyAt(const QString& weight) {
        reading(weight);
        state().stableLight = true;
    }
};

// 清 on the free lane asks whether the truck holding the load has left,
// naming it. 否 changes nothing: the next truck (a camera in mode 4, or a
// plate typed in) is let in behind it with its entry barrier shut and is not
// weighed at that load, and 下磅 still serves the truck on the scale. 是
// forgets it, and the next truck is weighed at its own load.
TEST_P(HeldLoad, ClearAsksWhetherTheTruckHasLeftBeforeItIsForgotten) {
    ASSERT_NO_FATAL_FAILURE(holdTheLoad());
    mendRelay(*exit);
    talk.yesNo = false;
    lane().ClearLane();
    EXPECT_EQ(talk.questions, QStringList{question()});
    EXPECT_TRUE(lane().earlierTruckOnScale());
    EXPECT_EQ(state().owedExit.isOwed(), weighed());

    const QString next = QStringLiteral("粤D77777");
    core.settings.lane(c.lane).leftEnabled = QStringLiteral("4");
    const int entryBefore = entry.gateRequests();
    const size_t weighedBefore = bills.weighed.size();
    lane().AdmitPlate(next, QString(), false, c.entry);
    answered();
    ASSERT_EQ(state().admittedPlate, next);
    steadyAt(QStringLiteral("30.12"));
    weighing().WeighTimerTick();
    EXPECT_EQ(entry.gateRequests(), entryBefore);
    EXPECT_EQ(bills.weighed.size(), weighedBefore);

    const int exitBefore = exit->gateRequests();
    EXPECT_TRUE(downClick());
    EXPECT_EQ(exit->gateRequests(), exitBefore + 1);
    EXPECT_EQ(state().admittedPlate, next);

    // 清 for the next truck (asked and answered 是), then the truck that held the load.
    talk.yesNo = true;
    lane().ClearLane();
    ASSERT_TRUE(state().isFree());
    talk.questions.clear();
    lane().ClearLane();
    EXPECT_EQ(talk.questions, QStringList{question()});
    EXPECT_FALSE(state().earlierTruck.there());
    EXPECT_FALSE(state().owedExit.isOwed());

    ASSERT_NO_FATAL_FAILURE(admitTyped(next));
    steadyAt(QStringLiteral("25.5"));
    steadyAt(QStringLiteral("25.5"));
    weighing().WeighTimerTick();
    ASSERT_EQ(bills.weighed.size(), weighedBefore + 1);
    EXPECT_EQ(bills.weighed.back().carNo, next);
    EXPECT_EQ(bills.weighed.back().carArriveWeightAmount, QStringLiteral("25.5"));
}

// Once the scale has read empty twice the truck is off it: 清 forgets it without a question.
TEST_P(HeldLoad, ClearAsksNothingOnceTheScaleHasReadEmptyTwice) {
    ASSERT_NO_FATAL_FAILURE(holdTheLoad());
    reading(QStringLiteral("0"));
    reading(QStringLiteral("0"));
    lane().ClearLane();
    EXPECT_TRUE(talk.questions.isEmpty());
    EXPECT_FALSE(state().earlierTruck.there());
}

// The plate of the truck that holds the load typed in again: cleared
// unweighed, it is that truck, weighed at its load, not held behind itself,
// and no entry barrier opens behind it. Weighed, it is no new visit: it is
// told to leave, nothing is weighed, and its owed exit barrier stays owed to
// it, which 下磅 opens.
TEST_P(HeldLoad, SamePlateAgainIsTheTruckThatHoldsTheLoad) {
    ASSERT_NO_FATAL_FAILURE(holdTheLoad());
    if (weighed()) {
        const size_t weighedBefore = bills.weighed.size();
        state().lastCamera = c.entry;
        talk.plate = plate;
        lane().ChangePlate();
        core.settings.lane(c.lane).leftEnabled = QStringLiteral("4");
        lane().AdmitPlate(plate, QString(), false, c.entry); // a camera that ignores the weight reads it
        answered();
        EXPECT_TRUE(state().isFree());
        EXPECT_EQ(std::count_if(talk.memo.begin(), talk.memo.end(),
                                [&](const QString& l) {
                                    return l.startsWith(QStringLiteral("车号:%1 已过磅,仍在地磅%2上,不再过磅").arg(plate, c.letter));
                                }),
                  1);
        EXPECT_TRUE(talk.spoken.contains(QStringLiteral("请拿小票下磅,没有则联系管理员补打")));
        steadyAt(QStringLiteral("30.12"));
        weighing().WeighTimerTick();
        EXPECT_EQ(bills.weighed.size(), weighedBefore);
        ASSERT_TRUE(state().owedExit.isOwed());
        mendRelay(*exit);
        const int exitBefore = exit->gateRequests();
        EXPECT_TRUE(downClick());
        EXPECT_EQ(exit->gateRequests(), exitBefore + 1);
        EXPECT_FALSE(state().owedExit.isOwed());
        return;
    }
    mendRelay(*exit);
    bills.entry.carFlag = weighed() ? QStringLiteral("2") : QStringLiteral("1");
    bills.entry.stockId = QStringLiteral("S1"); // a sale's second weighing needs its warehouse
    core.settings.finishWeightAutoClear = false; // the lane shows the weighing it made
    const size_t weighedBefore = bills.weighed.size();
    const int entryBefore = entry.gateRequests();
    ASSERT_NO_FATAL_FAILURE(admitTyped(plate));
    EXPECT_FALSE(memoMentions(QStringLiteral("暂不过磅")));
    EXPECT_FALSE(lane().earlierTruckOnScale());
    steadyAt(QStringLiteral("30.12"));
    weighing().WeighTimerTick();
    EXPECT_TRUE(state().done);
    EXPECT_EQ(state().weightTaken, QStringLiteral("30.12"));
    ASSERT_GT(bills.weighed.size(), weighedBefore);
    EXPECT_EQ(bills.weighed[weighedBefore].carNo, plate);
    EXPECT_EQ(entry.gateRequests(), entryBefore);
}

// The weighed truck read where it stands by a camera that did not answer its
// status query: it is told to leave as for any read, and no look-up retry
// lets it on again once it has gone.
TEST_P(HeldLoad, WeighedTruckReadByACameraWithoutStatusIsNotLetOnAgainOnceGone) {
    if (!weighed()) {
        GTEST_SKIP() << "a truck cleared unweighed is taken on again when read";
    }
    ASSERT_NO_FATAL_FAILURE(holdTheLoad());
    mendRelay(entry);
    Station::PlateEventData event;
    event.plate = plate;
    lane().OnPlate(c.entry, event, false);
    EXPECT_TRUE(talk.spoken.contains(QStringLiteral("请拿小票下磅,没有则联系管理员补打")));
    for (int i = 0; i < Station::LaneTruck::EmptyReadingsGone; ++i) {
        reading(QStringLiteral("0"));
    }
    ASSERT_FALSE(state().earlierTruck.there());
    const int entryBefore = entry.gateRequests();
    lane().LikeTimerTick();
    EXPECT_TRUE(state().isFree());
    EXPECT_EQ(entry.gateRequests(), entryBefore);
}

INSTANTIATE_TEST_SUITE_P(Lanes, HeldLoad,
                         ::testing::Combine(::testing::Values(LaneA, LaneB),
                                            ::testing::Values(HeldBy::WeighedAndFinishedAtOnce,
                                                              HeldBy::WeighedAndReleased, HeldBy::ClearedUnweighed)),
                         [](const auto& info) {
                             return "Lane" + std::get<0>(info.param).letter.toStdString() + "_" +
                                    heldByName(std::get<1>(info.param));
                         });

} // namespace
