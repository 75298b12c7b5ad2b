// The light-curtain timer, tick by tick, with a fake PLC and one test against
// the Modbus coil server.

#include "devices/UnitPLC_XinJe.h"
#include "foundation/velkLogUnit.h"
#include "platform/net/TcpClient.h"
#include "station/core/LaneWeighing.h"
#include "tests/common/TestSupport.h"
#include "tests/fakes/ModbusCoilServer.h"
#include "tests/station/StationCoreFixture.h"
#include "tests/station/WeighingTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

#include <algorithm>

using Station::NoCamera;

namespace {

// Lets the screen's events run until the PLC's background read has ended (at most ~10 s).
bool readEnds(const TPLC_XinJe& plc) {
    for (int i = 0; i < 1000 && plc.reading(); ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    QCoreApplication::processEvents();
    return !plc.reading();
}

// A loopback port with nothing listening on it (connections are refused).
int freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) {
        return 0;
    }
    const int port = probe.serverPort();
    probe.close();
    return port;
}

// The PLC over the Modbus coil server on loopback, as the station reads it.
struct LoopbackPlc {
    ModbusCoilServer server{TPLC_XinJe::AreaX, 16};
    TPLC_XinJe plc;
    TcpClient client;
    Station::PlcCurtains curtains{[this] { return &plc; }, client};

    bool connect() {
        if (!server.listening()) {
            return false;
        }
        plc.setPort(server.port());
        return curtains.connect("127.0.0.1");
    }
};

// A station on the fixture's ports whose back-end holds a purchase entry due
// for its first weighing, and the weighing of one of its lanes.
struct WeighingStation {
    WeighingStation(Station::MainScreenState& core, Station::StationLinks links, int lane)
        : station(core, [&] {
              links.backend = &bills;
              return links;
          }()),
          weighing(station.lane(lane), Station::WeighingPorts{}) {
        bills.entry.tableCode = "pur_arrival_entry";
        bills.entry.carFlag = "1";
    }
    WeighTest::FakeLaneBackend bills;
    Station::StationControl station;
    Station::LaneWeighing weighing;
};

class LaneCurtains : public StationCoreFixture {
protected:
    // A stable reading of lane A's scale, taken as the scale timer takes it.
    void reads(const QString& tonnes) {
        a().weightValue3 = a().weightValue2;
        a().weightValue2 = a().weightValue;
        a().weightValue = tonnes;
        a().stableLight = true;
        ++a().readingsTaken;
    }
    // What the driver is told at one tick of the automatic weighing.
    QString toldAtWeighTick(Station::LaneWeighing& weighing) {
        talk.announced.clear();
        weighing.WeighTimerTick();
        return talk.announced.empty() ? QString() : talk.announced.back().text;
    }
    // Curtains of lane A on X0 (left) and X1 (right), read from the PLC.
    void useCurtains() {
        core.settings.rasterIP = "192.168.1.50";
        core.settings.a.rasterEnabled = true;
        core.settings.a.leftCurtainCaption = "X0";
        core.settings.a.rightCurtainCaption = "X1";
    }
    // Lane A weighed after an admission through the camera, the scale empty again.
    void weighedA(int camera) {
        admitA("闽A12345", camera);
        a().done = true;
        a().phase = "已完成";
        a().weightValue = "0";
    }
    int ticksUntilFree(int limit = 400) {
        for (int i = 1; i <= limit; ++i) {
            station.rasterTimerTimer();
            if (a().isFree()) {
                return i;
            }
        }
        return -1;
    }
};

TEST_F(LaneCurtains, WeighedTruckFreesTheLaneOnceItHasPassedTheExitCurtain) {
    useCurtains();
    weighedA(1); // exit curtain: the right one
    curtains.inputs["X1"] = "1";
    station.rasterTimerTimer();
    EXPECT_EQ(a().rightCurtainState, "1");
    EXPECT_EQ(a().rightCurtainLatch, "1");
    EXPECT_FALSE(a().isFree());
    curtains.inputs["X1"] = "0";
    station.rasterTimerTimer();
    EXPECT_TRUE(a().isFree());

    // Entered on the right: the left curtain is the exit.
    weighedA(11);
    curtains.inputs["X1"] = "1";
    station.rasterTimerTimer();
    curtains.inputs["X1"] = "0";
    station.rasterTimerTimer();
    EXPECT_FALSE(a().isFree());
    curtains.inputs["X0"] = "1";
    station.rasterTimerTimer();
    curtains.inputs["X0"] = "0";
    station.rasterTimerTimer();
    EXPECT_TRUE(a().isFree());
}

TEST_F(LaneCurtains, WithoutAnExitSignalTheLaneIsFreedByTheTickCount) {
    struct Case {
        const char* what;
        bool curtains;
        bool readable;
        int camera;
        QString weight;
        int ticks; // -1: never within the limit
    };
    const Case cases[] = {
        {"unreadable PLC", true, false, 1, "0", 10},
        {"readable PLC, no passage", true, true, 1, "0", 10},
        {"no PLC: the empty scale latches the curtains", false, true, 1, "0", 1},
        {"no PLC, plate typed in", false, true, NoCamera, "0", 2},
        {"scale below zero", false, true, 1, "-0.05", -1},
        {"failed reading", false, true, 1, "0.001", -1},
    };
    for (const Case& c : cases) {
        laneA().ResetLane();
        core.settings.rasterIP = c.curtains ? "192.168.1.50" : "";
        core.settings.a.rasterEnabled = c.curtains;
        curtains.readable = c.readable;
        weighedA(c.camera);
        a().weightValue = c.weight;
        a().weightValid = c.weight != "0.001";
        EXPECT_EQ(ticksUntilFree(30), c.ticks) << c.what;
        a().weightValid = true;
    }
}

// Both lanes free, lane A's weighed truck still owed its exit barrier, which
// it left through by hand as the next truck drove on at a like load: its exit
// curtain is read all the same, and its passage ends the debt, so that the
// barrier is not opened later in front of the truck now on the scale.
TEST_F(LaneCurtains, ExitPassageOfAnEarlierTruckIsSeenWhileBothLanesAreFree) {
    useCurtains();
    Station::LaneTruck& earlier = a().earlierTruck;
    earlier.plate = "闽A12345";
    earlier.visit = a().visit;
    earlier.entryCamera = 1; // exit curtain: the right one
    earlier.place = Station::TruckPlace::Weighed;
    earlier.weighedAt = 20.13;
    a().owedExit.plate = earlier.plate;
    a().owedExit.camera = 11;
    a().owedExit.entryCamera = 1;
    a().owedExit.visit = earlier.visit;
    ++a().visit;
    reads("20.26");
    a().weightValid = true;
    ASSERT_TRUE(a().isFree());
    ASSERT_TRUE(b().isFree());

    curtains.inputs["X1"] = "1";
    station.rasterTimerTimer();
    curtains.inputs["X1"] = "0";
    station.rasterTimerTimer();
    EXPECT_FALSE(a().owedExit.isOwed());
    ASSERT_FALSE(talk.memo.isEmpty());
    EXPECT_TRUE(talk.memo.back().startsWith("车号:闽A12345")) << talk.memo.back().toStdString();
}

TEST_F(LaneCurtains, CurtainTestButtonStandsInForAPassage) {
    useCurtains();
    weighedA(1);
    laneA().CurtainTest(2);
    EXPECT_EQ(a().rightCurtainState, "1");
    EXPECT_EQ(a().rightCurtainLatch, "1");
    station.rasterTimerTimer(); // the state is gone, the latch stays
    EXPECT_TRUE(a().isFree());
}

TEST_F(LaneCurtains, TruckThatNeverDrivesOnIsRemindedThenDropped) {
    useCurtains();
    admitA("闽A12345", 1);
    for (int i = 1; i <= 89; ++i) {
        station.rasterTimerTimer();
    }
    EXPECT_TRUE(talk.announced.empty());
    station.rasterTimerTimer();
    ASSERT_EQ(talk.announced.size(), 1u);
    EXPECT_EQ(talk.announced[0].text, "车号:闽A12345, 请快上磅称重");
    EXPECT_EQ(talk.announced[0].lane, 1);

    // A blocked curtain or a loaded scale pauses the count without resetting it.
    curtains.inputs["X0"] = "1";
    station.rasterTimerTimer();
    curtains.inputs["X0"] = "0";
    a().weightValue = "15";
    station.rasterTimerTimer();
    a().weightValue = "0";
    EXPECT_EQ(a().ticks, 90);

    for (int i = 91; i < 180; ++i) {
        station.rasterTimerTimer();
    }
    EXPECT_FALSE(a().isFree());
    station.rasterTimerTimer();
    EXPECT_TRUE(a().isFree());
    EXPECT_EQ(talk.announced.back().text, "车号:闽A12345超过3分钟未上磅,请后退重新识别车牌");
}

TEST_F(LaneCurtains, TruckSentOffWithoutWeighingFreesTheLaneAfterAboutFiveTicks) {
    // Sent off as it stands on the scale, then off it.
    useCurtains();
    admitA("闽A12345", 1);
    a().weightValue = "20";
    ASSERT_TRUE(laneA().LeaveScale());
    a().weightValue = "0";
    EXPECT_EQ(ticksUntilFree(), 5);

    // Without a PLC the empty scale latches the exit at once.
    core.settings.rasterIP.clear();
    admitA("闽A12345", 1);
    a().weightValue = "20";
    ASSERT_TRUE(laneA().LeaveScale());
    a().weightValue = "0";
    EXPECT_EQ(ticksUntilFree(), 1);
}

// Sent off before it came on, behind its open entry barrier: no barrier
// opened, and the empty scale does not tell the truck gone, for it may still
// drive on. It keeps the three minutes of any truck let on, with or without a PLC.
TEST_F(LaneCurtains, TruckSentOffBeforeItCameOnKeepsItsThreeMinutes) {
    for (const bool plc : {true, false}) {
        SCOPED_TRACE(plc ? "curtains on the PLC" : "no PLC");
        if (plc) {
            useCurtains();
        } else {
            core.settings.rasterIP.clear();
        }
        talk.announced.clear();
        cameras.gates.clear();
        admitA("闽A12345", 1);
        ASSERT_EQ(cameras.gates, std::vector<int>{1});
        cameras.gates.clear();
        ASSERT_TRUE(laneA().LeaveScale());
        ASSERT_TRUE(cameras.gates.empty());
        EXPECT_EQ(ticksUntilFree(), 180);
        ASSERT_FALSE(talk.announced.empty());
        EXPECT_EQ(talk.announced.back().text, "车号:闽A12345超过3分钟未上磅,请后退重新识别车牌");
    }
}

TEST_F(LaneCurtains, ButtonsShowSignalSeenOrNothing) {
    EXPECT_EQ(Station::CurtainColour("1", "1"), Station::CurtainLight::Signal);
    EXPECT_EQ(Station::CurtainColour("0", "1"), Station::CurtainLight::Seen);
    EXPECT_EQ(Station::CurtainColour("0", "0"), Station::CurtainLight::None);

    // Free lanes are not read.
    station.rasterTimerTimer();
    EXPECT_EQ(curtains.reads, 0);

    station.CurtainReport();
    EXPECT_EQ(talk.okMessages, QStringList{"光栅1 没有信号\n光栅2 没有信号"});
    a().leftCurtainLatch = "1";
    a().rightCurtainState = "1";
    station.CurtainReport();
    EXPECT_EQ(talk.okMessages.last(), "光栅1 没有信号(响过)\n光栅2 出现信号");
}

TEST_F(LaneCurtains, TickInsideASlowLookUpLeavesTheOtherLanesCurtainsAlone) {
    useCurtains();
    core.settings.b.rasterEnabled = true;
    core.settings.b.leftCurtainCaption = "X2";
    core.settings.b.rightCurtainCaption = "X3";
    backend.answer = LaneFakes::Backend::found();
    laneB().AdmitPlate("闽B54321", QString(), false, 2);
    ASSERT_EQ(b().admittedPlate, "闽B54321");
    b().weightValue = "30";
    curtains.inputs["X2"] = "1"; // lane B's truck stands in its left curtain

    weighedA(1);
    a().waitingPlate = "闽A67890"; // queued behind the weighed truck
    curtains.inputs["X1"] = "1";
    station.rasterTimerTimer();
    curtains.inputs["X1"] = "0";

    // The next tick finishes lane A and looks the queued plate up; a tick
    // runs inside that look-up.
    QString insideLookUp;
    backend.during = [&] {
        station.rasterTimerTimer();
        insideLookUp = b().leftCurtainState;
    };
    station.rasterTimerTimer();
    backend.during = nullptr;
    EXPECT_EQ(a().admittedPlate, "闽A67890");
    EXPECT_EQ(insideLookUp, "1");
    EXPECT_EQ(b().leftCurtainState, "1");
}

TEST_F(LaneCurtains, CurtainsAreReadFromTheModbusServer) {
    LoopbackPlc peer;
    ASSERT_TRUE(peer.connect());
    Station::StationLinks l = links();
    l.curtains = &peer.curtains;
    Station::StationControl withPlc(core, l);

    core.settings.rasterIP = "127.0.0.1";
    core.settings.a.rasterEnabled = true;
    core.settings.a.leftCurtainCaption = "X0";
    core.settings.a.rightCurtainCaption = "X10"; // the ninth coil
    weighedA(1);
    // The PLC is read in the background; the tick goes on when the result is in.
    const auto tick = [&] {
        withPlc.rasterTimerTimer();
        ASSERT_TRUE(readEnds(peer.plc));
    };
    peer.server.setCoil(TPLC_XinJe::AreaX + 8, true);
    tick();
    EXPECT_EQ(a().rightCurtainState, "1");
    EXPECT_EQ(a().leftCurtainState, "0");
    peer.server.setCoil(TPLC_XinJe::AreaX + 8, false);
    tick();
    EXPECT_TRUE(a().isFree());
}

// A read that ends after lane A's truck was replaced by another: lane A takes
// nothing of it (its latches stay those of the new truck), lane B takes its states.
TEST_F(LaneCurtains, ReadThatEndsAfterTheTruckChangedLeavesThatLaneAlone) {
    useCurtains();
    core.settings.b.rasterEnabled = true;
    core.settings.b.leftCurtainCaption = "X2";
    core.settings.b.rightCurtainCaption = "X3";
    admitA("闽A12345", 1);
    laneB().AdmitPlate("闽B54321", QString(), false, 2);
    curtains.hold = true;
    station.rasterTimerTimer();
    ASSERT_TRUE(curtains.pending);
    EXPECT_TRUE(core.rasterBusy);

    laneA().ResetLane();
    admitA("闽A67890", 11);
    curtains.inputs["X0"] = "1";
    curtains.inputs["X2"] = "1";
    curtains.finishRead();
    EXPECT_FALSE(core.rasterBusy);
    EXPECT_EQ(a().leftCurtainState, "0");
    EXPECT_EQ(a().leftCurtainLatch, "0");
    EXPECT_EQ(a().ticks, 0);
    EXPECT_EQ(b().leftCurtainState, "1");
    EXPECT_EQ(b().leftCurtainLatch, "1");
}

// A PLC that takes the connection and never answers: the tick returns at
// once, the scale goes on being read on its 700 ms timer while the three tries
// and their pauses run, and the tick ends when the failed read is in.
TEST_F(LaneCurtains, StalledPlcIsReadWhileTheScaleKeepsBeingRead) {
    LoopbackPlc peer;
    ASSERT_TRUE(peer.connect());
    int shown = 0;
    peer.curtains.setAfterRead([&] { ++shown; });
    Station::StationLinks l = links();
    l.curtains = &peer.curtains;
    Station::StationControl withPlc(core, l);
    useCurtains();
    core.settings.rasterIP = "127.0.0.1";
    core.settings.weightIP = "127.0.0.1";
    core.settings.a.enabled = true;
    admitA("闽A12345", 1);
    a().leftCurtainState = "1"; // what the last tick read
    peer.server.setSilent(true);

    QTimer scaleTimer;
    scaleTimer.setInterval(700);
    QObject::connect(&scaleTimer, &QTimer::timeout, [&] { withPlc.weightTimerTimer(); });
    scaleTimer.start();
    withPlc.rasterTimerTimer();
    ASSERT_TRUE(peer.plc.reading());
    EXPECT_TRUE(core.rasterBusy);
    EXPECT_EQ(a().leftCurtainState, "1"); // the last tick's states hold until the result is in
    withPlc.rasterTimerTimer();           // starts nothing while the read runs
    const qsizetype readingsBefore = scale.hosts.size();
    ASSERT_TRUE(readEnds(peer.plc));
    scaleTimer.stop();
    EXPECT_GE(scale.hosts.size() - readingsBefore, 2);
    EXPECT_EQ(peer.server.requests().size(), 3u); // one read, three tries
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(core.rasterBusy);
    EXPECT_EQ(a().leftCurtainState, "0"); // an unreadable PLC leaves the states "0"
}

// A truck in the entry curtain when the PLC takes the connection and stops
// answering: the failed read leaves the states "0", which say nothing of the
// curtains, so the truck is not weighed until a read shows them clear.
TEST_F(LaneCurtains, TruckInACurtainIsNotWeighedWhileThePlcDoesNotAnswer) {
    LoopbackPlc peer;
    ASSERT_TRUE(peer.connect());
    Station::StationLinks l = links();
    l.curtains = &peer.curtains;
    WeighingStation site(core, l, 1);
    const WeighTest::FakeLaneBackend& bills = site.bills;
    useCurtains();
    core.settings.rasterIP = "127.0.0.1";
    WeighTest::admitTruck(site.station.lane(1), "闽A12345", 1);
    a().weightValue = a().weightValue2 = a().weightValue3 = "30.12";
    a().stableLight = true;

    const auto tick = [&] {
        site.station.rasterTimerTimer();
        ASSERT_TRUE(readEnds(peer.plc));
    };
    const auto weigh = [&] { return toldAtWeighTick(site.weighing); };
    const QString tailInCurtain = "车尾未通过光栅，请向前一点";
    peer.server.setCoil(TPLC_XinJe::AreaX, true); // the truck's tail in the entry curtain
    tick();
    EXPECT_EQ(weigh(), tailInCurtain);

    peer.server.setSilent(true);
    tick();
    EXPECT_EQ(a().leftCurtainState, "0");
    EXPECT_EQ(weigh(), Station::CurtainsUnreadableText);
    EXPECT_EQ(talk.announced.back().lane, 1);
    EXPECT_TRUE(talk.spoken.contains(Station::CurtainsUnreadableText));
    EXPECT_TRUE(bills.calls.isEmpty());
    const QString error = TestSupport::readGbkFile(velkLogUnit::NamedLogPath(QStringLiteral("ErrorLog")));
    EXPECT_TRUE(error.contains("地磅A 光栅读取失败,状态未知,不能过磅 车号:闽A12345")) << error.toStdString();

    // Answering again, the PLC shows the truck still in the curtain; once it is clear the truck is weighed.
    peer.server.setSilent(false);
    tick();
    EXPECT_EQ(weigh(), tailInCurtain);
    EXPECT_TRUE(bills.calls.isEmpty());
    peer.server.setCoil(TPLC_XinJe::AreaX, false);
    tick();
    // The truck stands still past the curtain, and the curtains are read again meanwhile.
    reads("30.12");
    tick();
    reads("30.12");
    reads("30.12");
    weigh();
    EXPECT_EQ(bills.weighCalls(), QStringList{"purOnceWeigh"});
}

// A slow PLC read begins while the truck is still driving on and ends once
// the scale has settled with the truck's tail in the entry curtain: the states
// it brings are from before, so the truck is not weighed on them; the next
// read shows the tail in the curtain, and once it is clear the truck is weighed.
TEST_F(LaneCurtains, TruckIsNotWeighedOnCurtainsReadBeforeTheScaleSettled) {
    WeighingStation site(core, links(), 1);
    const WeighTest::FakeLaneBackend& bills = site.bills;
    Station::StationControl& withPlc = site.station;
    useCurtains();
    WeighTest::admitTruck(withPlc.lane(1), "闽A12345", 1);
    const auto weigh = [&] { return toldAtWeighTick(site.weighing); };
    reads("0");
    curtains.hold = true;
    withPlc.rasterTimerTimer(); // begins as the truck drives on
    ASSERT_TRUE(curtains.pending);
    reads("15.06");
    reads("30.12");
    reads("30.12");
    reads("30.12");
    curtains.finishRead(); // the curtains as they were before the truck reached them
    ASSERT_EQ(a().leftCurtainState, "0");
    EXPECT_EQ(weigh(), Station::CurtainsNotYetReadText);
    EXPECT_TRUE(bills.calls.isEmpty());
    const QString error = TestSupport::readGbkFile(velkLogUnit::NamedLogPath(QStringLiteral("ErrorLog")));
    EXPECT_TRUE(error.contains("地磅A 光栅读数早于当前称重读数,等下次光栅读数后再过磅 车号:闽A12345"))
        << error.toStdString();

    curtains.hold = false;
    curtains.inputs["X0"] = "1";
    withPlc.rasterTimerTimer();
    EXPECT_EQ(weigh(), "车尾未通过光栅，请向前一点");
    EXPECT_TRUE(bills.calls.isEmpty());
    curtains.inputs["X0"] = "0";
    withPlc.rasterTimerTimer();
    EXPECT_EQ(weigh(), Station::CurtainsNotYetReadText); // the readings are from before it moved on
    reads("30.12");
    withPlc.rasterTimerTimer();
    reads("30.12");
    reads("30.12");
    weigh();
    EXPECT_EQ(bills.weighCalls(), QStringList{"purOnceWeigh"});
}

// The truck stands nosed into its exit curtain for three readings and backs
// off: the next read shows the curtains clear, but the readings are of the
// truck in the curtain, so nothing is weighed until the scale has settled
// again with the curtains read meanwhile.
TEST_F(LaneCurtains, TruckIsNotWeighedAtReadingsTakenBeforeTheCurtainsChanged) {
    WeighingStation site(core, links(), 1);
    useCurtains();
    WeighTest::admitTruck(site.station.lane(1), "闽A12345", 1); // the exit curtain is the right one
    const auto weigh = [&] { return toldAtWeighTick(site.weighing); };
    curtains.inputs["X1"] = "1";
    reads("24.1");
    site.station.rasterTimerTimer();
    reads("24.1");
    reads("24.1");
    EXPECT_EQ(weigh(), "车头超出光栅，请向后一点");
    EXPECT_TRUE(site.bills.calls.isEmpty());

    curtains.inputs["X1"] = "0"; // it backs off onto the scale
    site.station.rasterTimerTimer();
    EXPECT_EQ(weigh(), Station::CurtainsNotYetReadText);
    EXPECT_TRUE(site.bills.calls.isEmpty());
    const QString error = TestSupport::readGbkFile(velkLogUnit::NamedLogPath(QStringLiteral("ErrorLog")));
    EXPECT_TRUE(error.contains("地磅A 称重读数期间光栅有变化,等重量再次稳定后再过磅 车号:闽A12345")) << error.toStdString();

    reads("30.12");
    site.station.rasterTimerTimer();
    reads("30.12");
    reads("30.12");
    weigh();
    EXPECT_EQ(site.bills.weighCalls(), QStringList{"purOnceWeigh"});
    EXPECT_EQ(a().weightTaken, "30.12");
}

// While the weighing looks the truck up, it noses into its exit curtain and
// stands there still: the readings agree on its part load, but the curtains
// say where it stands, and nothing is weighed.
TEST_F(LaneCurtains, TruckThatMovesIntoACurtainWhileItsWeighingWaitsIsNotWeighed) {
    WeighingStation site(core, links(), 1);
    useCurtains();
    WeighTest::admitTruck(site.station.lane(1), "闽A12345", 1); // the exit curtain is the right one
    reads("30.12");
    site.station.rasterTimerTimer();
    reads("30.12");
    reads("30.12");
    site.bills.during["isWeigh"] = [&] {
        curtains.inputs["X1"] = "1";
        reads("24.1");
        site.station.rasterTimerTimer();
        reads("24.1");
        reads("24.1");
    };
    EXPECT_EQ(toldAtWeighTick(site.weighing), "车头超出光栅，请向后一点");
    EXPECT_TRUE(site.bills.weighCalls().isEmpty());
}

// After a weighing the exit curtain showed the truck, then the PLC cannot be
// read: the states "0" of the failed reads are no passage, and the lane is
// finished only by the ten-tick count; a read that shows the curtain clear
// finishes it at once.
TEST_F(LaneCurtains, FailedReadIsNoPassageOfTheLatchedExitCurtain) {
    const struct {
        const char* what;
        int lane;
        int camera;
        const char* exit; // the exit curtain's input
        bool readable;    // the reads after the signal
        int freeAtTick;
    } cases[] = {
        {"lane A entered at camera 1, PLC unreadable", 1, 1, "X1", false, 10},
        {"lane A entered at camera 11, PLC unreadable", 1, 11, "X0", false, 10},
        {"lane B entered at camera 2, PLC unreadable", 2, 2, "X3", false, 10},
        {"lane A entered at camera 1, curtain read clear", 1, 1, "X1", true, 2},
        {"lane B entered at camera 12, curtain read clear", 2, 12, "X2", true, 2},
    };
    useCurtains();
    core.settings.b.rasterEnabled = true;
    core.settings.b.leftCurtainCaption = "X2";
    core.settings.b.rightCurtainCaption = "X3";
    for (const auto& c : cases) {
        Station::LaneControl& control = c.lane == 1 ? laneA() : laneB();
        Station::Lane& lane = control.lane();
        laneA().ResetLane();
        laneB().ResetLane();
        curtains.inputs.clear();
        curtains.readable = true;
        backend.answer = LaneFakes::Backend::found();
        control.AdmitPlate(c.lane == 1 ? "闽A12345" : "闽B54321", QString(), false, c.camera);
        ASSERT_FALSE(lane.isFree()) << c.what;
        lane.done = true;
        lane.phase = "已完成";
        lane.weightValue = "0";

        curtains.inputs[c.exit] = "1"; // the truck passes the exit curtain
        station.rasterTimerTimer();
        curtains.inputs[c.exit] = "0";
        curtains.readable = c.readable;
        int freeAt = -1;
        for (int tick = 2; tick <= 30 && freeAt < 0; ++tick) {
            station.rasterTimerTimer();
            if (lane.isFree()) {
                freeAt = tick;
            }
        }
        EXPECT_EQ(freeAt, c.freeAtTick) << c.what;
    }
}

// The PLC refuses connections when the devices connect (the station came up
// before it) and listens a little later, while a truck stands on each lane
// (so the device check connects nothing): the curtain read connects it, and
// lane A's truck is weighed within a few ticks.
TEST_F(LaneCurtains, PlcDownWhenTheDevicesConnectIsReadOnceItListens) {
    const int port = freePort();
    ASSERT_NE(port, 0);
    TPLC_XinJe plc;
    plc.setPort(port);
    TcpClient client;
    Station::PlcCurtains plcCurtains{[&plc] { return &plc; }, client};
    WeighTest::FakeLaneBackend bills;
    bills.entry.tableCode = "pur_arrival_entry";
    bills.entry.carFlag = "1";
    Station::StationLinks l = links();
    l.curtains = &plcCurtains;
    l.backend = &bills;
    Station::StationControl withPlc(core, l);
    Station::LaneWeighing weighing(withPlc.lane(1), Station::WeighingPorts{});
    useCurtains();
    core.settings.rasterIP = "127.0.0.1";
    core.settings.b.rasterEnabled = true;
    core.settings.b.leftCurtainCaption = "X2";
    core.settings.b.rightCurtainCaption = "X3";

    QFile::remove(velkLogUnit::NamedLogPath(QStringLiteral("velkRaster")));
    withPlc.ConnectDevices(0);
    EXPECT_FALSE(plc.connected());
    WeighTest::admitTruck(withPlc.lane(1), "闽A12345", 1);
    WeighTest::admitTruck(withPlc.lane(2), "闽B54321", 2);
    a().weightValue = a().weightValue2 = a().weightValue3 = "30.12";
    a().stableLight = true;
    b().weightValue = "25.4";

    const auto tick = [&] {
        withPlc.rasterTimerTimer();
        ASSERT_TRUE(readEnds(plc));
    };
    const auto weigh = [&] {
        talk.announced.clear();
        weighing.WeighTimerTick();
        return talk.announced.empty() ? QString() : talk.announced.back().text;
    };
    tick();
    EXPECT_TRUE(a().curtainsUnknown);
    EXPECT_EQ(weigh(), Station::CurtainsUnreadableText);
    withPlc.cameraTimerTimer(); // both lanes hold a truck: the device check waits
    tick();
    EXPECT_EQ(weigh(), Station::CurtainsUnreadableText);
    EXPECT_TRUE(bills.calls.isEmpty());

    ModbusCoilServer server{TPLC_XinJe::AreaX, 16, port};
    ASSERT_TRUE(server.listening());
    for (int i = 0; i < 3 && bills.weighCalls().isEmpty(); ++i) {
        tick();
        weigh();
    }
    EXPECT_FALSE(a().curtainsUnknown);
    EXPECT_FALSE(b().curtainsUnknown);
    EXPECT_EQ(bills.weighCalls(), QStringList{"purOnceWeigh"});
    EXPECT_TRUE(plc.connected());
    const QString log = TestSupport::readGbkFile(velkLogUnit::NamedLogPath(QStringLiteral("velkRaster")));
    EXPECT_EQ(log.count("光栅PLC连接失败,读光栅时重连 127.0.0.1"), 1) << log.toStdString();
    EXPECT_EQ(log.count("光栅PLC重新连接成功 127.0.0.1"), 1) << log.toStdString();
}

// A PLC on a poor link answers only the last try of a read: every read takes
// its whole budget (600 ms time-outs and 600 ms pauses) while the scale is
// read every 700 ms. The curtain states are as old as the try that brought
// them, not as the read, so a truck that stands still between clear curtains
// is weighed right after such a read, as after a read answered at once.
TEST_F(LaneCurtains, TruckStandingStillIsWeighedOnReadsThatTakeTheirWholeTryBudget) {
    const struct {
        const char* what;
        int answerEvery;
        qint64 readMs; // how long a read takes at least
    } cases[] = {
        {"every try answered", 1, 0},
        {"one reply lost in each read", 2, 1100},
        {"two replies lost in each read", 3, 2300},
    };
    useCurtains();
    core.settings.rasterIP = "127.0.0.1";
    core.settings.weightIP = "127.0.0.1";
    core.settings.a.enabled = true;
    core.settings.a.caption = "COM1";
    scale.answer = R"({"COM1":{"value":30120,"stable":"true"}})"; // 30.12 t, standing still
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LoopbackPlc peer;
        ASSERT_TRUE(peer.connect());
        peer.server.setAnswerEvery(c.answerEvery);
        Station::StationLinks l = links();
        l.curtains = &peer.curtains;
        WeighingStation site(core, l, 1);
        WeighTest::admitTruck(site.station.lane(1), "闽A12345", 1);

        QElapsedTimer read;
        qint64 shortest = -1;
        QStringList told;
        peer.curtains.setAfterRead([&] {
            shortest = shortest < 0 ? read.elapsed() : std::min(shortest, read.elapsed());
            told << toldAtWeighTick(site.weighing); // the weigh timer's tick right after the read
        });
        QTimer scaleTimer;
        scaleTimer.setInterval(700);
        QObject::connect(&scaleTimer, &QTimer::timeout, [&] { site.station.weightTimerTimer(); });
        QTimer curtainTimer;
        curtainTimer.setInterval(800);
        QObject::connect(&curtainTimer, &QTimer::timeout, [&] {
            if (!peer.plc.reading()) {
                read.start();
            }
            site.station.rasterTimerTimer();
        });
        scaleTimer.start();
        curtainTimer.start();
        const bool weighed = TestSupport::processUntil([&] { return !site.bills.weighCalls().isEmpty(); }, 12000);
        scaleTimer.stop();
        curtainTimer.stop();
        ASSERT_TRUE(readEnds(peer.plc));
        EXPECT_TRUE(weighed) << told.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(site.bills.weighCalls(), QStringList{"purOnceWeigh"});
        EXPECT_EQ(a().weightTaken, "30.12");
        EXPECT_GE(shortest, c.readMs);
    }
}

// Without curtains of its own a lane is weighed whatever the PLC answers.
TEST_F(LaneCurtains, LaneWithoutCurtainsIsWeighedWhenThePlcCannotBeRead) {
    WeighingStation site(core, links(), 2);
    useCurtains(); // lane A's only
    curtains.readable = false;
    WeighTest::admitTruck(site.station.lane(2), "闽B12345", 2);
    b().weightValue = b().weightValue2 = b().weightValue3 = "30.12";
    b().stableLight = true;
    site.station.rasterTimerTimer();
    site.weighing.WeighTimerTick();
    EXPECT_EQ(site.bills.weighCalls(), QStringList{"purOnceWeigh"});
}

} // namespace
