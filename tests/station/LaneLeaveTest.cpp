// Reset, finish, leave and clear of a lane on the core.

#include "foundation/velkLogUnit.h"
#include "tests/common/TestSupport.h"
#include "tests/station/StationCoreFixture.h"

using Station::NoCamera;

namespace {

class LaneLeave : public StationCoreFixture {};

TEST_F(LaneLeave, ResetClearsTheTruckButKeepsTheWaitingPlate) {
    admitA("闽A11111", 1);
    a().waitingPlate = "闽A22222";
    a().waitingPicture = "Log/w.jpg";
    a().parkedPlate = "闽A33333";
    a().lastCamera = 11;
    a().done = true;
    a().testWeight = "1500";
    a().leftCurtainLatch = "1";
    a().downButtonRed = true;
    a().buttonBusy = true;
    const quint64 visit = a().visit;
    laneA().ResetLane();
    EXPECT_TRUE(a().isFree());
    EXPECT_FALSE(a().done);
    EXPECT_EQ(a().entryCamera, NoCamera);
    EXPECT_TRUE(a().phase.isEmpty());
    EXPECT_EQ(a().testWeight, "0.00");
    EXPECT_EQ(a().leftCurtainLatch, "0");
    EXPECT_FALSE(a().downButtonRed);
    EXPECT_FALSE(a().buttonBusy);
    EXPECT_EQ(a().weighInfo.code, -1);
    EXPECT_GT(a().visit, visit);
    EXPECT_EQ(a().waitingPlate, "闽A22222");
    EXPECT_EQ(a().waitingPicture, "Log/w.jpg");
    EXPECT_EQ(a().parkedPlate, "闽A33333");
    EXPECT_EQ(a().lastCamera, 11);
}

TEST_F(LaneLeave, FinishAdmitsOnlyAnotherWaitingPlate) {
    struct Case {
        QString waiting;
        bool admitsNext;
    };
    const Case cases[] = {
        {"闽A11111", false}, {" 闽a11111 ", false}, {"   ", false}, {"", false}, {"闽A22222", true},
    };
    for (const Case& c : cases) {
        laneA().ResetLane();
        admitA("闽A11111", 1);
        a().waitingPlate = c.waiting;
        a().lastCamera = 11;
        backend.lookups.clear();
        laneA().FinishLane(false);
        EXPECT_EQ(backend.lookups.size(), c.admitsNext ? 1u : 0u) << c.waiting.toStdString();
        if (c.admitsNext) {
            EXPECT_EQ(a().admittedPlate, "闽A22222");
            EXPECT_EQ(a().entryCamera, 11);
        } else {
            EXPECT_TRUE(a().isFree());
            EXPECT_TRUE(a().waitingPlate.isEmpty());
            EXPECT_EQ(a().lastCamera, NoCamera);
        }
    }
    // On a loaded scale the next plate is refused and keeps waiting.
    laneA().ResetLane();
    admitA("闽A11111", 1);
    a().waitingPlate = "闽A22222";
    a().weightValue = "20";
    laneA().FinishLane(false);
    EXPECT_TRUE(a().isFree());
    EXPECT_EQ(a().waitingPlate, "闽A22222");
    EXPECT_EQ(talk.memo.last(), "DB01地磅A重量不为0,无法抬杆");
    // Forced (after a weighing cleared at once): no weight check, no barrier.
    a().weightValue = "0";
    admitA("闽A11111", 1);
    a().waitingPlate = "闽A22222";
    a().lastCamera = 1;
    a().weightValue = "20";
    cameras.gates.clear();
    laneA().FinishLane(true);
    EXPECT_EQ(a().admittedPlate, "闽A22222");
    EXPECT_TRUE(cameras.gates.empty());
}

TEST_F(LaneLeave, LeaveBeforeTheWeighingOpensTheExitBarrier) {
    admitA("闽A11111", 1);
    a().weightValue = "20"; // the truck is on the scale
    a().ticks = 7;
    EXPECT_TRUE(laneA().DownClick());
    EXPECT_TRUE(talk.questions.isEmpty()); // commStopBits "0"
    EXPECT_EQ(cameras.gates, (std::vector<int>{1, 11}));
    EXPECT_EQ(cameras.mailboxResets, (std::vector<std::pair<int, int>>{{1, 1}}));
    EXPECT_TRUE(a().leave);
    EXPECT_EQ(a().ticks, 0);
    EXPECT_TRUE(a().downButtonRed);
    EXPECT_EQ(talk.announced.back().text, "无法称重,可先下磅,请联系管理员处理");
    EXPECT_EQ(talk.announced.back().lane, 1);
    EXPECT_FALSE(a().isFree()); // the curtain timer frees it

    // Pressed again: the count is not reset again.
    a().ticks = 3;
    EXPECT_TRUE(laneA().LeaveScale());
    EXPECT_EQ(a().ticks, 3);
}

// Sent off as it came on (a load shown, the lane not yet taking it as on the
// scale), a truck may stop short of the scale and come on after the barrier
// that 下磅 opened has closed again: once the lane sees it on the scale, the
// staff are told to press 下磅 again should it still stand there. A truck
// sent off from the scale is told nothing more.
TEST_F(LaneLeave, TruckSentOffBeforeItCameOnIsToldOnceItComesOn) {
    const auto loaded = [&](Station::Lane& lane, Station::LaneControl& control) {
        for (int i = 0; i < 3; ++i) {
            lane.weightValue = "20";
            control.OnScaleReading();
        }
    };
    const QString toldA = "车号:闽A11111 上磅前已按下A磅;如该车仍在磅上且出口道闸未开,请再按下A磅";
    admitA("闽A11111", 1);
    a().weightValue = "20";
    laneA().OnScaleReading();
    EXPECT_TRUE(laneA().DownClick());
    EXPECT_EQ(cameras.gates, (std::vector<int>{1, 11}));
    EXPECT_FALSE(talk.memo.contains(toldA));
    loaded(a(), laneA());
    EXPECT_EQ(talk.memo.count(toldA), 1);

    backend.answer = LaneFakes::Backend::found();
    laneB().AdmitPlate("闽B22222", {}, false, 2);
    ASSERT_EQ(b().admittedPlate, "闽B22222");
    loaded(b(), laneB());
    EXPECT_TRUE(laneB().DownClick());
    loaded(b(), laneB());
    for (const QString& line : talk.memo) {
        EXPECT_FALSE(line.contains("上磅前已按下B磅")) << line.toStdString();
    }
}

// The same with the barrier's answer late: the truck (a load shown as it
// comes on) is on the scale by the time 下磅 goes through, and the staff are
// told then.
TEST_F(LaneLeave, TruckSentOffBeforeItCameOnIsToldWhenItsBarrierAnswersLate) {
    const QString toldA = "车号:闽A11111 上磅前已按下A磅;如该车仍在磅上且出口道闸未开,请再按下A磅";
    admitA("闽A11111", 1);
    a().weightValue = "20"; // a load shown as it comes on
    laneA().OnScaleReading();
    cameras.holdAnswers = true;
    laneA().DownClick();
    for (int i = 0; i < 3; ++i) {
        a().weightValue = "20";
        laneA().OnScaleReading();
    }
    EXPECT_FALSE(talk.memo.contains(toldA));
    cameras.answerHeld();
    ASSERT_TRUE(a().leave);
    EXPECT_EQ(talk.memo.count(toldA), 1);
}

// 下磅 as the truck came on (a load shown), its barrier's answer late: it came
// on and was weighed meanwhile, and its weighing did not ask for the barrier
// again. The barrier opened in front of nobody, long enough ago to have shut
// again: the weighed truck is owed its way out, and the barrier is asked for.
TEST_F(LaneLeave, LateAnswerToADownBeforeTheTruckCameOnOwesTheWeighedTruckItsExit) {
    admitA("闽A11111", 1);
    a().weightValue = "20"; // a load shown as it comes on
    laneA().OnScaleReading();
    cameras.holdAnswers = true;
    laneA().DownClick();
    ASSERT_EQ(cameras.gates, (std::vector<int>{1, 11}));
    a().stableLight = true;
    for (int i = 0; i < 3; ++i) {
        a().weightValue = a().weightValue2 = a().weightValue3 = "20";
        laneA().OnScaleReading();
    }
    a().weightTaken = "20";
    a().done = true;
    laneA().OpenExitGateForTruck(); // as the weighing's end does: the answer that is out decides
    EXPECT_EQ(cameras.gates, (std::vector<int>{1, 11}));

    cameras.answerHeld();
    EXPECT_EQ(cameras.gates, (std::vector<int>{1, 11, 11}));
    EXPECT_TRUE(a().owedExit.isOwed());
    EXPECT_EQ(a().owedExit.plate, "闽A11111");
    cameras.answerHeld();
    EXPECT_FALSE(a().owedExit.isOwed());
}

TEST_F(LaneLeave, LeaveAsksOnceWhenTheDeviceWantsAReminder) {
    UnitOrvane::Loadometer.commStopBits = "1";
    admitA("闽A11111", 11);
    a().weightValue = "20"; // the truck is on the scale
    talk.yesNo = false;
    EXPECT_FALSE(laneA().DownClick());
    EXPECT_EQ(talk.questions, QStringList{"未过磅,确定下地磅吗？"});
    EXPECT_FALSE(a().leave);
    EXPECT_FALSE(a().downButtonRed);
    EXPECT_EQ(cameras.gates, std::vector<int>{11});

    talk.yesNo = true;
    EXPECT_TRUE(laneA().LeaveScale());
    EXPECT_EQ(cameras.gates, (std::vector<int>{11, 1}));
    EXPECT_TRUE(laneA().LeaveScale());
    EXPECT_EQ(talk.questions.size(), 2); // not asked once the driver was sent off

    // A box answered after the lane moved on does nothing to the next truck.
    laneB().ResetLane();
    backend.answer = LaneFakes::Backend::found();
    laneB().AdmitPlate("闽B11111", {}, false, 2);
    talk.during = [&] {
        laneB().ResetLane();
        laneB().AdmitPlate("闽B22222", {}, false, 12);
    };
    cameras.gates.clear();
    EXPECT_FALSE(laneB().LeaveScale());
    EXPECT_FALSE(b().leave);
    EXPECT_EQ(b().admittedPlate, "闽B22222");
    EXPECT_EQ(cameras.gates, std::vector<int>{12});
}

TEST_F(LaneLeave, LeaveAfterTheWeighingOrWithATypedPlate) {
    admitA("闽A11111", 1);
    a().done = true;
    EXPECT_TRUE(laneA().LeaveScale());
    EXPECT_EQ(talk.announced.back().text, "请拿小票下磅,没有则联系管理员补打");
    EXPECT_EQ(cameras.gates, (std::vector<int>{1, 11}));
    EXPECT_FALSE(a().leave);

    // A plate typed in has no barrier to open; the driver is still told.
    laneA().ResetLane();
    laneA().AdmitPlate("闽A22222", {}, false, NoCamera);
    cameras.gates.clear();
    EXPECT_TRUE(laneA().LeaveScale());
    EXPECT_TRUE(cameras.gates.empty());
    EXPECT_EQ(talk.announced.back().text, "无法称重,可先下磅,请联系管理员处理");

    // Nothing admitted: nothing to do.
    laneA().ResetLane();
    EXPECT_FALSE(laneA().DownClick());
}

TEST_F(LaneLeave, LeaveFailsWhenTheExitBarrierDoesNotOpen) {
    // The truck cannot leave through a shut barrier: the lane stays, the driver and the staff are told.
    const QString told = "车号:闽A11111 地磅A出口道闸未能打开,请联系管理员";
    admitA("闽A11111", 1);
    a().weightValue = "20"; // the truck is on the scale
    cameras.gatesWork = false;
    a().ticks = 7;
    talk.announced.clear();
    EXPECT_FALSE(laneA().DownClick());
    EXPECT_FALSE(a().leave);
    EXPECT_FALSE(a().downButtonRed);
    EXPECT_EQ(a().ticks, 7);
    ASSERT_EQ(talk.announced.size(), 1u);
    EXPECT_EQ(talk.announced[0].text, told);
    EXPECT_EQ(talk.announced[0].lane, 1);
    EXPECT_TRUE(talk.spoken.contains(told));
    a().done = true;
    EXPECT_FALSE(laneA().LeaveScale());
    EXPECT_EQ(talk.announced.size(), 2u);
    EXPECT_FALSE(laneA().OpenExitGate());
    const QString error = TestSupport::readGbkFile(velkLogUnit::NamedLogPath(QStringLiteral("ErrorLog")));
    EXPECT_TRUE(error.contains("地磅A 出口道闸未能打开: 摄像头11 车号:闽A11111")) << error.toStdString();
}

TEST_F(LaneLeave, ClearAsksBeforeTheWeighingAndKeepsOrAdmitsTheWaitingPlate) {
    admitA("闽A11111", 1);
    a().waitingPlate = "闽A22222";
    talk.yesNo = false;
    laneA().ClearLane();
    EXPECT_EQ(talk.questions, QStringList{"未过磅,确定清空车牌吗？"});
    EXPECT_EQ(a().admittedPlate, "闽A11111");

    talk.yesNo = true;
    laneA().ClearLane();
    EXPECT_TRUE(a().isFree());
    EXPECT_EQ(a().waitingPlate, "闽A22222"); // another plate keeps waiting

    // After a weighing: lane A leaves the waiting plate waiting, lane B admits it at once.
    struct Case {
        int lane;
        QString question;
        bool admits;
    };
    const Case cases[] = {{1, "未过磅,确定清空车牌吗？", false}, {2, "未过磅B,确定清空车牌吗？", true}};
    for (const Case& c : cases) {
        Station::LaneControl& control = station.lane(c.lane);
        Station::Lane& lane = control.lane();
        control.ResetLane();
        backend.answer = LaneFakes::Backend::found();
        control.AdmitPlate("闽C11111", {}, false, control.description().leftCamera);
        lane.waitingPlate = "闽C22222";
        lane.lastCamera = control.description().rightCamera;
        lane.done = true;
        talk.questions.clear();
        control.ClearLane();
        EXPECT_TRUE(talk.questions.isEmpty());
        EXPECT_EQ(lane.admittedPlate, c.admits ? "闽C22222" : "") << c.lane;
        EXPECT_EQ(lane.waitingPlate, "闽C22222");

        // Unweighed lane B asks its own question.
        control.ResetLane();
        // A plate of its own for each lane: a truck the other lane holds is refused.
        control.AdmitPlate(QStringLiteral("闽C3333%1").arg(c.lane), {}, false, control.description().leftCamera);
        talk.yesNo = false;
        control.ClearLane();
        EXPECT_EQ(talk.questions.last(), c.question);
        talk.yesNo = true;
    }

    // The question answered after the truck left and the next came changes nothing.
    laneA().ResetLane();
    a().waitingPlate.clear();
    admitA("闽A11111", 1);
    talk.during = [&] {
        a().done = true;
        laneA().FinishLane(false);
        admitA("闽A44444", 11);
    };
    laneA().ClearLane();
    EXPECT_EQ(a().admittedPlate, "闽A44444");
    EXPECT_EQ(a().entryCamera, 11);
}

// 下磅 for the admitted truck before it came on, once another camera read it
// (it drove over to the other lane): with no load on the scale its exit
// barrier would open a way across the scale through the entry barrier opened
// for it. No barrier opens, the truck is sent off and the staff are told.
// A load on the scale opens it as before; read again at its own camera, it
// is a truck that has not come on behind its open entry barrier.
TEST_F(LaneLeave, LeaveOfATruckReadElsewhereBeforeItCameOnOpensNoBarrier) {
    const QString told =
        "车号:闽A11111 尚未上磅,已在其他摄像头前识别,地磅A出口道闸未打开;如该车上磅后需让其下磅,请再按下A磅";
    const QString toldNotOn = "车号:闽A11111 尚未上磅,地磅A出口道闸未打开;如该车上磅后需让其下磅,请再按下A磅";
    const auto readAt = [&](int camera) {
        cameras.events[camera] = Station::PlateEventData{
            QStringLiteral("127.0.0.1"), QStringLiteral("闽A11111"), QStringLiteral("蓝色"), {}, {}};
        station.lane(camera == 2 || camera == 12 ? 2 : 1).OnPlate(camera, cameras.events[camera]);
    };
    const struct {
        const char* what;
        int readAgainAt; // 0: not read again
        QString weight;
        std::vector<int> gates;
        QString told; // empty: nothing told
    } cases[] = {
        {"at the other lane, scale empty", 0, "0", {}, told},
        {"at the other lane, reading failed", 0, "0.001", {}, told},
        {"at the other lane, a load on the scale", 0, "20", {1}, {}},
        {"back at its own camera", 11, "0", {}, toldNotOn},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        laneA().ResetLane();
        laneB().ResetLane();
        a().weightValue = "0";
        a().weightValid = true;
        admitA("闽A11111", 11);
        readAt(12);
        EXPECT_TRUE(b().isFree());
        if (c.readAgainAt != 0) {
            readAt(c.readAgainAt);
        }
        a().weightValue = c.weight;
        a().weightValid = c.weight != "0.001";
        cameras.gates.clear();
        talk.memo.clear();
        EXPECT_TRUE(laneA().DownClick());
        EXPECT_EQ(cameras.gates, c.gates);
        EXPECT_TRUE(a().leave);
        EXPECT_EQ(talk.memo.contains(told), c.told == told);
        EXPECT_EQ(talk.memo.contains(toldNotOn), c.told == toldNotOn);
    }
}

// 下磅 for the admitted truck before it came on, its entry barrier open and
// the scale showing no load of it: an exit barrier opened now would leave the
// lane open at both ends, for the next truck to drive across the scale. No
// barrier opens, the truck is sent off and the staff are told; once it stands
// on the scale, 下磅 again lets it off. A load shown as it comes on opens the
// exit barrier as before.
TEST_F(LaneLeave, LeaveOfATruckNotOnYetBehindItsOpenEntryBarrierOpensNoBarrier) {
    const struct {
        const char* what;
        QString weight;
        bool valid;
        bool opens;
    } cases[] = {
        {"scale empty", "0", true, false},
        {"reading failed", "0", false, false},
        {"a load shown as it comes on", "20", true, true},
    };
    for (int number : {1, 2}) {
        Station::LaneControl& control = station.lane(number);
        Station::Lane& lane = control.lane();
        const QString letter = number == 1 ? QStringLiteral("A") : QStringLiteral("B");
        const QString plate = QStringLiteral("闽%111111").arg(letter);
        const QString told = QStringLiteral("车号:%1 尚未上磅,地磅%2出口道闸未打开;如该车上磅后需让其下磅,请再按下%2磅")
                                 .arg(plate, letter);
        const int entry = control.description().rightCamera;
        const std::vector<int> exit{control.description().leftCamera};
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " on lane " + letter.toStdString());
            control.ResetLane();
            lane.weightValue = "0";
            lane.weightValid = true;
            backend.answer = LaneFakes::Backend::found();
            cameras.gates.clear();
            control.AdmitPlate(plate, {}, false, entry);
            ASSERT_EQ(lane.admittedPlate, plate);
            ASSERT_EQ(cameras.gates, std::vector<int>{entry});
            lane.weightValue = c.weight;
            lane.weightValid = c.valid;
            cameras.gates.clear();
            talk.memo.clear();
            EXPECT_TRUE(control.DownClick());
            EXPECT_TRUE(lane.leave);
            EXPECT_EQ(cameras.gates, c.opens ? exit : std::vector<int>{});
            EXPECT_EQ(talk.memo.count(told), c.opens ? 0 : 1);
            if (c.opens) {
                continue;
            }
            for (int i = 0; i < 3; ++i) {
                lane.weightValue = "20";
                lane.weightValid = true;
                control.OnScaleReading();
            }
            EXPECT_TRUE(control.DownClick());
            EXPECT_EQ(cameras.gates, exit);
        }
    }
}

// The weighed truck of an earlier visit holds the load, the scale reads
// empty once and a load stands again: it may be the next truck, which the
// free lane cannot place. The staff are told once how to go on.
TEST_F(LaneLeave, ALoadStandingOverAWeighedTruckInDoubtIsToldOnAFreeLane) {
    const QString told = "车号:闽A11111 已过磅,地磅A读数曾为空或重量已变,磅上可能已换车;"
                         "如需过磅,请用改车牌输入磅上车辆的车牌;如需让其下磅,请按下A磅;如磅上无车且该车已离开,请按清";
    const auto reading = [&](const char* weight) {
        a().weightValue = a().weightValue2 = a().weightValue3 = weight;
        laneA().OnScaleReading();
    };
    admitA("闽A11111", 1);
    reading("20");
    reading("20");
    a().weightTaken = "20";
    a().done = true;
    laneA().TruckWeighed();
    laneA().ResetLane();
    ASSERT_TRUE(a().earlierTruck.weighed());
    talk.memo.clear();
    reading("20");
    reading("20");
    EXPECT_FALSE(talk.memo.contains(told)); // its own load: nothing to tell
    reading("0");
    reading("30");
    EXPECT_FALSE(talk.memo.contains(told));
    reading("30");
    EXPECT_EQ(talk.memo.count(told), 1);
    reading("30");
    EXPECT_EQ(talk.memo.count(told), 1);
}

// 下磅 for the truck on the scale, its barrier's answer late: the lane was
// cleared meanwhile (a reload) with the truck unweighed on the scale. The
// barrier stayed shut: that truck is still the lane's, and the staff are told.
TEST_F(LaneLeave, ShutBarrierOfADownAnsweredAfterTheLaneWasClearedIsTold) {
    const QString told = "车号:闽A11111 地磅A出口道闸未能打开,请联系管理员";
    admitA("闽A11111", 1);
    for (int i = 0; i < 3; ++i) {
        a().weightValue = "20";
        laneA().OnScaleReading();
    }
    cameras.holdAnswers = true;
    cameras.gatesWork = false;
    laneA().DownClick();
    laneA().ResetLane();
    ASSERT_TRUE(laneA().earlierTruckOnScale());
    cameras.answerHeld();
    bool announced = false;
    for (const auto& a : talk.announced) {
        announced = announced || a.text == told;
    }
    EXPECT_TRUE(announced);
}

// Failed readings on a free lane may hide a load: a load told while they
// failed is told again once the readings show it, a truck that came on
// meanwhile among them.
TEST_F(LaneLeave, LoadOfNoTruckToldWhileTheReadingsFailedIsToldAgainOnceRead) {
    const QString told =
        "地磅A上有重量,但不是已登记车辆的;如需过磅,请用改车牌输入磅上车辆的车牌;如需让其下磅,请按下A磅";
    const auto reading = [&](const char* weight, bool valid) {
        a().weightValue = a().weightValue2 = a().weightValue3 = weight;
        a().weightValid = valid;
        laneA().OnScaleReading();
    };
    reading("0", true);
    for (int i = 0; i < 3; ++i) {
        reading("0.001", false);
    }
    EXPECT_EQ(talk.memo.filter(told).size(), 1) << talk.memo.join('|').toStdString();
    reading("20", true);
    reading("20", true);
    EXPECT_EQ(talk.memo.filter(told).size(), 2) << talk.memo.join('|').toStdString();
    reading("20", true);
    EXPECT_EQ(talk.memo.filter(told).size(), 2) << talk.memo.join('|').toStdString();
}

// 下磅 for a truck before it came on behind its open entry barrier sends it
// off with no barrier opened. Once the staff type another plate over that
// visit, the 下磅 was not the typed truck's: it is weighed as any truck, and
// the lane does not wait for it to leave.
TEST_F(LaneLeave, PlateTypedOverATruckSentOffBeforeItCameOnIsNotSentOff) {
    a().weightValue = "0";
    a().weightValid = true;
    admitA("闽A11111", 11);
    cameras.gates.clear();
    EXPECT_TRUE(laneA().DownClick());
    ASSERT_TRUE(a().leave);
    ASSERT_TRUE(cameras.gates.empty());
    for (int i = 0; i < 3; ++i) {
        a().weightValue = "20";
        laneA().OnScaleReading();
    }
    talk.plate = "闽A22222";
    backend.answer = LaneFakes::Backend::found();
    laneA().ChangePlate();
    ASSERT_EQ(a().admittedPlate, "闽A22222");
    EXPECT_FALSE(a().leave);
    EXPECT_FALSE(a().downButtonRed);
    for (int i = 0; i < 10; ++i) {
        laneA().OnScaleReading();
    }
    EXPECT_TRUE(talk.memo.filter("已停止过磅").isEmpty()) << talk.memo.join('|').toStdString();
    EXPECT_TRUE(cameras.gates.empty());
}

// A truck sent off before it came on, then cleared at its open entry barrier;
// the staff type the plate of the next truck, and a load comes on that may be
// the cleared truck's. 下磅, which the cleared truck's line asked for once it
// is on, is for the truck on the scale: the typed truck is not sent off, and
// the staff are told to open the exit by hand without a plate they could
// not find on the scale.
TEST_F(LaneLeave, DownOverTheLoadOfAClearedTruckSendsNoTypedTruckOff) {
    a().weightValue = "0";
    a().weightValid = true;
    admitA("闽A11111", 11);
    cameras.gates.clear();
    EXPECT_TRUE(laneA().DownClick());
    talk.yesNo = true;
    laneA().ClearLane();
    ASSERT_TRUE(a().isFree());
    talk.plate = "闽A22222";
    backend.answer = LaneFakes::Backend::found();
    laneA().ChangePlate();
    ASSERT_EQ(a().admittedPlate, "闽A22222");
    for (int i = 0; i < 3; ++i) {
        a().weightValue = "20";
        laneA().OnScaleReading();
    }
    talk.memo.clear();
    EXPECT_FALSE(laneA().DownClick());
    EXPECT_TRUE(cameras.gates.empty());
    EXPECT_FALSE(a().leave);
    EXPECT_EQ(a().admittedPlate, "闽A22222");
    EXPECT_EQ(talk.memo, QStringList{"下A磅: 磅上车辆未登记,出口方向不明,请人工打开出口道闸"});
}

} // namespace
