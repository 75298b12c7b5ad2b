// The main screen's weighing members wired to lane controls with fake ports: the weigh
// button and timer reach the lane's weighing, the widgets show the result,
// and each lane's automatic weighing timer weighs its own lane.

#include "tests/station/WeighingTestSupport.h"

#include "station/ui/UFrmMain_orvane.h"
#include "tests/fakes/FakeSpeech.h"
#include "tests/fakes/FakeWeighingBackend.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {

using namespace WeighTest;

// Every test gets a fresh screen and two lane controls that share one set of fake ports, so a call
// made for either lane lands in the same backend, talk and cameras records. The lane controls work
// on the form's core state, which is why SetUp builds the form before them.
class MainFormWeigh : public ::testing::Test {
protected:
    FakeSpeech speech;
    FakeTalk talk;
    FakeLaneBackend backend;
    FakeCameras cameras;
    ManualTimers timers;
    std::unique_ptr<TFrmMain_orvane> form;
    std::unique_ptr<Station::LaneControl> laneA;
    std::unique_ptr<Station::LaneControl> laneB;

    void SetUp() override {
        Clock::setForTests([] { return QDateTime(QDate(2026, 12, 15), QTime(10, 0, 0)); });
        // The loadometer record is global, so TearDown clears it to keep one test's device from
        // reaching the next. WeighTimerWithoutTheDeviceRecordLoadsItAndWeighsWithIt clears it
        // itself to start without a record.
        UnitOrvane::Loadometer.loadometerNo = QStringLiteral("01");
        form = std::make_unique<TFrmMain_orvane>();
        const Station::LanePorts ports{&talk, &backend, &cameras, &timers};
        laneA = std::make_unique<Station::LaneControl>(form->core(), 1, ports);
        laneB = std::make_unique<Station::LaneControl>(form->core(), 2, ports);
        // The weighing tests expect purOnceWeigh for a truck with this entry; another table code
        // or flag here would call for other expected calls.
        backend.entry.tableCode = QStringLiteral("pur_arrival_entry");
        backend.entry.carFlag = QStringLiteral("1");
    }
    void TearDown() override {
        form.reset();
        Clock::setForTests({});
        UnitOrvane_BaseLoadometer::OVClearLoadometer(UnitOrvane::Loadometer);
    }
};

TEST_F(MainFormWeigh, WeighButtonWeighsTheLaneAndTheScreenShowsIt) {
    form->WireWeighing(*laneA, *laneB, nullptr, nullptr);
    form->WireWeighing(*laneA, *laneB, nullptr, nullptr); // a second wiring connects nothing twice
    ASSERT_NE(form->weighing(1), nullptr);
    Station::Lane& lane = form->laneA();
    admitTruck(*laneA, QStringLiteral("粤A12345"), 1);
    // Three equal readings and the stable light present a settled weight directly, without running
    // any scale tick.
    lane.weightValue = lane.weightValue2 = lane.weightValue3 = QStringLiteral("30.12");
    lane.stableLight = true;

    form->BtnWeightA->click();
    // The lane's delayed steps wait in ManualTimers until they are fired by hand, so the test
    // depends on no real waiting time.
    timers.fireAll();
    // The whole list is compared, so a second weighing caused by the repeated wiring above would
    // fail here.
    EXPECT_EQ(backend.weighCalls(), QStringList{QStringLiteral("purOnceWeigh")});
    EXPECT_TRUE(lane.done);
    EXPECT_EQ(form->lbl_inputPlate->text(), QStringLiteral("已完成"));
    EXPECT_FALSE(form->BtnWeightA->isHidden());
    EXPECT_FALSE(lane.buttonBusy);
    // The truck was admitted at camera 1, so the barrier opened is the one at the other end of
    // lane A, camera 11.
    EXPECT_EQ(cameras.gates, QList<int>{11});
    EXPECT_TRUE(talk.announced.empty()); // one click, one weighing
}

TEST_F(MainFormWeigh, EachLanesTimerWeighsItsOwnLane) {
    QTimer timerA;
    QTimer timerB;
    form->WireWeighing(*laneA, *laneB, &timerA, &timerB);
    Station::Lane& lane = form->laneB();
    admitTruck(*laneB, QStringLiteral("粤B00001"), 2);
    lane.weightValue = lane.weightValue2 = lane.weightValue3 = QStringLiteral("25");
    lane.stableLight = true;

    // Lane A's timer: lane A holds no truck.
    timerA.setInterval(0);
    // An interval of 0 with single shot makes the timer fire once in the next processEvents call.
    // Lane B's timer is not started yet, so whatever happens there comes from lane A's timer.
    timerA.setSingleShot(true);
    timerA.start();
    QCoreApplication::processEvents();
    // Lane B already holds a truck with a settled weight, so a timer wired to the wrong lane would
    // show up as a backend call.
    EXPECT_TRUE(backend.calls.isEmpty());

    timerB.setInterval(0);
    timerB.setSingleShot(true);
    timerB.start();
    QCoreApplication::processEvents();
    timers.fireAll();
    EXPECT_EQ(backend.weighCalls(), QStringList{QStringLiteral("purOnceWeigh")});
    EXPECT_TRUE(lane.done);
    // Entry at camera 2 means exit at camera 12, lane B's other end.
    EXPECT_EQ(cameras.gates, QList<int>{12});
}

// Where a truck is counts the readings taken: a scale tick that read nothing
// (no scale address, the service call still busy) counts for no truck, while
// a lane whose reading was taken (a test weight) counts it.
TEST_F(MainFormWeigh, ScaleTicksThatReadNothingMoveNoTruck) {
    form->WireWeighing(*laneA, *laneB, nullptr, nullptr);
    Station::MainScreenState& core = form->core();
    core.settings.a.enabled = core.settings.b.enabled = true;
    laneA->AdmitPlate(QStringLiteral("粤A12345"), QString(), true, Station::NoCamera);
    laneB->AdmitPlate(QStringLiteral("粤B00001"), QString(), true, Station::NoCamera);
    Station::Lane& a = form->laneA();
    Station::Lane& b = form->laneB();
    ASSERT_EQ(a.truck.place, Station::TruckPlace::Waiting);
    ASSERT_EQ(b.truck.place, Station::TruckPlace::Waiting);
    a.weightValue = b.weightValue = QStringLiteral("30.12");
    // Two ticks are the number of readings after which the checks below expect a truck to have
    // moved from Waiting to OnScale.
    const auto ticks = [this] {
        form->weightTimerTimer();
        form->weightTimerTimer();
    };

    core.settings.weightIP.clear();
    ticks();
    EXPECT_EQ(a.truck.place, Station::TruckPlace::Waiting) << "no scale address";
    EXPECT_EQ(b.truck.place, Station::TruckPlace::Waiting) << "no scale address";

    core.settings.weightIP = QStringLiteral("127.0.0.1");
    // The flag is set by hand to stand for a running service call. Lane B's test weight needs no
    // service, so B moves on while A, with nothing to read, must stay Waiting.
    core.weightBusy = true; // a reading of the service is under way
    b.testWeight = QStringLiteral("25000");
    ticks();
    EXPECT_EQ(a.truck.place, Station::TruckPlace::Waiting) << "the service call busy";
    EXPECT_EQ(b.truck.place, Station::TruckPlace::OnScale) << "two test weights taken";

    // The service still counts as busy, so lane A can only move because of its own test weight.
    a.testWeight = QStringLiteral("30120");
    ticks();
    EXPECT_EQ(a.truck.place, Station::TruckPlace::OnScale) << "two test weights taken";
    core.weightBusy = false;
}

TEST_F(MainFormWeigh, WeighTimerWithoutTheDeviceRecordLoadsItAndWeighsWithIt) {
    // This backend answers the device lookup over HTTP, while the weighing itself still goes to
    // the fixture's fake lane backend.
    FakeWeighingBackend site;
    site.answerStationStart();
    UnitOrvane_BaseLoadometer::OVClearLoadometer(UnitOrvane::Loadometer);
    // Only the device code is put back after the clearing, which leaves the rest of the record to
    // be loaded by the timer's run.
    UnitOrvane::Loadometer.code = QStringLiteral("dev-1");
    form->WireWeighing(*laneA, *laneB, nullptr, nullptr);
    admitTruck(*laneA, QStringLiteral("粤A12345"), 1);
    Station::Lane& lane = form->laneA();
    lane.weightValue = lane.weightValue2 = lane.weightValue3 = QStringLiteral("30.12");
    lane.stableLight = true;

    // The handler is called directly instead of through a running timer. One call has to load the
    // record and then go on to weigh the waiting truck.
    form->inputTimerTimer();
    timers.fireAll();
    EXPECT_EQ(site.server().count("/api/sys/base/getBaseLoadometerDeliver"), 1);
    EXPECT_EQ(form->edt_MachineCode->text(), QStringLiteral("设备编号: A001"));
    ASSERT_EQ(backend.weighed.size(), 1u);
    // The record was blank before the tick, so this name shows that the weighing used the loaded
    // record and not the empty one.
    EXPECT_EQ(backend.weighed[0].carArriveMachine, QStringLiteral("东门地磅"));
    EXPECT_TRUE(lane.done);
}

// No truck has been weighed, so the button may only speak. The 2 is the number laneB was built
// with, so the text goes to that lane alone.
TEST_F(MainFormWeigh, ReprintWithoutWeighingSpeaksOnTheLane) {
    form->WireWeighing(*laneA, *laneB, nullptr, nullptr);
    form->BtnPrintBDB->click();
    ASSERT_EQ(talk.announced.size(), 1u);
    EXPECT_EQ(talk.announced[0], (Announcement{Station::NotWeighedNoReprintText, 2}));
}

} // namespace
