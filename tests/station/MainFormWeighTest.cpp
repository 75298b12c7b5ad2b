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
        UnitOrvane::Loadometer.loadometerNo = QStringLiteral("01");
        form = std::make_unique<TFrmMain_orvane>();
        const Station::LanePorts ports{&talk, &backend, &cameras, &timers};
        laneA = std::make_unique<Station::LaneControl>(form->core(), 1, ports);
        laneB = std::make_unique<Station::LaneControl>(form->core(), 2, ports);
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
    lane.weightValue = lane.weightValue2 = lane.weightValue3 = QStringLiteral("30.12");
    lane.stableLight = true;

    form->BtnWeightA->click();
    timers.fireAll();
    EXPECT_EQ(backend.weighCalls(), QStringList{QStringLiteral("purOnceWeigh")});
    EXPECT_TRUE(lane.done);
    EXPECT_EQ(form->lbl_inputPlate->text(), QStringLiteral("已完成"));
    EXPECT_FALSE(form->BtnWeightA->isHidden());
    EXPECT_FALSE(lane.buttonBusy);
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
    timerA.setSingleShot(true);
    timerA.start();
    QCoreApplication::processEvents();
    EXPECT_TRUE(backend.calls.isEmpty());

    timerB.setInterval(0);
    timerB.setSingleShot(true);
    timerB.start();
    QCoreApplication::processEvents();
    timers.fireAll();
    EXPECT_EQ(backend.weighCalls(), QStringList{QStringLiteral("purOnceWeigh")});
    EXPECT_TRUE(lane.done);
    EXPECT_EQ(cameras.gates, QList<int>{12});
}

TEST_F(MainFormWeigh, WeighTimerWithoutTheDeviceRecordLoadsItAndWeighsWithIt) {
    FakeWeighingBackend site;
    site.answerStationStart();
    UnitOrvane_BaseLoadometer::OVClearLoadometer(UnitOrvane::Loadometer);
    UnitOrvane::Loadometer.code = QStringLiteral("dev-1");
    form->WireWeighing(*laneA, *laneB, nullptr, nullptr);
    admitTruck(*laneA, QStringLiteral("粤A12345"), 1);
    Station::Lane& lane = form->laneA();
    lane.weightValue = lane.weightValue2 = lane.weightValue3 = QStringLiteral("30.12");
    lane.stableLight = true;

    form->inputTimerTimer();
    timers.fireAll();
    EXPECT_EQ(site.server().count("/api/sys/base/getBaseLoadometerDeliver"), 1);
    EXPECT_EQ(form->edt_MachineCode->text(), QStringLiteral("设备编号: A001"));
    ASSERT_EQ(backend.weighed.size(), 1u);
    EXPECT_EQ(backend.weighed[0].carArriveMachine, QStringLiteral("东门地磅"));
    EXPECT_TRUE(lane.done);
}

TEST_F(MainFormWeigh, ReprintWithoutWeighingSpeaksOnTheLane) {
    form->WireWeighing(*laneA, *laneB, nullptr, nullptr);
    form->BtnPrintBDB->click();
    ASSERT_EQ(talk.announced.size(), 1u);
    EXPECT_EQ(talk.announced[0], (Announcement{Station::NotWeighedNoReprintText, 2}));
}

} // namespace
