// The exit barrier of a weighed truck over the camera link, against camera
// simulators on loopback: an exit camera that is off the network when the
// truck has been weighed, and comes back while the truck still waits.

#include "tests/station/CameraLinkSupport.h"
#include "tests/station/StationCoreFixture.h"
#include "tests/station/WeighingTestSupport.h"

#include "devices/UnitCarnoCamera.h"
#include "platform/platecam/CameraLink.h"
#include "sim/lib/PlateCameraSim.h"
#include "station/ui/UFrmMain_orvane.h"
#include "tests/fakes/FakeSpeech.h"

#include <map>
#include <memory>
#include <optional>

namespace {

using CameraLinkTest::freeCameraPort;
using CameraLinkTest::ToStation;
using TestSupport::processUntil;
using UnitCarnoCamera::CarnoCamera1;
using UnitCarnoCamera::CarnoCamera11;
using WeighTest::admitTruck;
using WeighTest::FakeLaneBackend;

// The station's core with lane A's plate cameras 1 and 11 over the camera link.
class LaneExitBarrier : public StationCoreFixture {
protected:
    void SetUp() override {
        StationCoreFixture::SetUp();
        bills.entry.tableCode = QStringLiteral("pur_arrival_entry");
        bills.entry.carFlag = QStringLiteral("1");

        ASSERT_TRUE(entry.start());
        exitPort = freeCameraPort();
        ASSERT_NE(exitPort, 0);
        Link::ClientOptions o;
        o.connectTimeoutMs = 1000;
        o.requestTimeoutMs = 2000;
        o.reconnectDelayMs = 50;
        UnitCarnoCamera::InitCarnoCameras(std::make_shared<PlateCamera::CameraLink>(o));
        CarnoCamera1->targetWindow = &target;
        CarnoCamera11->targetWindow = &target;
        ASSERT_TRUE(CarnoCamera1->OpenCamera(entry.cameraAddress(), nullptr));
        ASSERT_TRUE(CarnoCamera11->OpenCamera(QStringLiteral("127.0.0.1:%1").arg(exitPort), nullptr));
        ASSERT_TRUE(processUntil([&] { return target.online[1] == 1; }));
    }
    void TearDown() override {
        UnitCarnoCamera::FreeCarnoCameras();
        StationCoreFixture::TearDown();
    }

    Station::StationLinks cameraLinks() {
        Station::StationLinks l = links();
        l.cameras = &carno;
        l.plateEvents = &carno;
        l.backend = &bills;
        return l;
    }
    Station::LaneControl& lane() { return onCameras.lane(1); }

    // A truck admitted at the entry camera and weighed; the weighing's result.
    bool weighTruck(const QString& plate) {
        admitTruck(lane(), plate, 1);
        a().weightValue = a().weightValue2 = a().weightValue3 = QStringLiteral("30.12");
        a().stableLight = true;
        std::optional<bool> result;
        weighing.BillWeighLane(QString(), true, [&result](bool ok) { result = ok; });
        return result.value_or(false);
    }

    Sim::PlateCameraSim entry;
    quint16 exitPort = 0;
    Station::CarnoCameras carno;
    FakeLaneBackend bills;
    Station::StationControl onCameras{core, cameraLinks()};
    Station::LaneWeighing weighing{onCameras.lane(1), Station::WeighingPorts{}};
    ToStation target{onCameras, ToStation::Forward::OnLine};
};

TEST_F(LaneExitBarrier, BarrierOfAnOffLineExitCameraOpensWhenItIsBackWithinTheVisit) {
    const QString plate = QStringLiteral("粤A12345");
    ASSERT_TRUE(weighTruck(plate));
    EXPECT_TRUE(a().done);
    ASSERT_EQ(talk.announced.size(), 1u);
    EXPECT_EQ(talk.announced[0].text,
              QStringLiteral("车号:") + plate + QStringLiteral(" 地磅A出口道闸未能打开,请联系管理员"));
    EXPECT_EQ(talk.announced[0].lane, 1);
    EXPECT_TRUE(talk.spoken.contains(talk.announced[0].text));

    // A few moments later the exit camera is back on the network.
    Sim::PlateCameraSim exit(QStringLiteral("127.0.0.1"), exitPort);
    ASSERT_TRUE(exit.start());
    ASSERT_TRUE(processUntil([&] { return exit.gateRequests() == 1; }));
    ASSERT_TRUE(processUntil([&] { return !a().owedExit.asking; })); // its acknowledgement handled
    EXPECT_EQ(a().admittedPlate, plate); // the truck is still the lane's
    EXPECT_TRUE(
        talk.memo.contains(QStringLiteral("车号:") + plate + QStringLiteral(" 地磅A出口道闸已打开(摄像头11已上线)")));
    EXPECT_EQ(entry.gateRequests(), 0);

    // 下A磅 opens it again by hand, once the camera answered.
    std::optional<bool> left;
    lane().LeaveScale([&left](bool sent) { left = sent; });
    ASSERT_TRUE(processUntil([&] { return left.has_value(); }));
    EXPECT_TRUE(*left);
    EXPECT_EQ(exit.gateRequests(), 2);
}

TEST_F(LaneExitBarrier, BarrierOwedToAnEarlierTruckIsNotOpenedForTheNextOne) {
    ASSERT_TRUE(weighTruck(QStringLiteral("粤A12345")));
    ASSERT_EQ(talk.announced.size(), 1u);
    // The staff let the truck out; the lane is cleared and the next truck comes in.
    lane().ClearLane();
    a().weightValue = a().weightValue2 = a().weightValue3 = QStringLiteral("0");
    for (int i = 0; i < Station::LaneTruck::EmptyReadingsGone; ++i) {
        weighing.OnScaleReading();
    }
    admitTruck(lane(), QStringLiteral("粤C99999"), 1);

    Sim::PlateCameraSim exit(QStringLiteral("127.0.0.1"), exitPort);
    ASSERT_TRUE(exit.start());
    ASSERT_TRUE(processUntil([&] { return target.online[11] == 1; }));
    EXPECT_EQ(exit.gateRequests(), 0);
}

// 下A磅 for the lane's truck not yet weighed: the button turns red and the
// truck counts as sent off only once its exit barrier opened, which the call
// does not wait for; a barrier that stayed shut leaves the lane as it was.
TEST_F(LaneExitBarrier, LeaveButtonTurnsRedOnlyOnceTheExitBarrierOpened) {
    Sim::PlateCameraSim exit(QStringLiteral("127.0.0.1"), exitPort);
    ASSERT_TRUE(exit.start());
    ASSERT_TRUE(processUntil([&] { return target.online[11] == 1; }));
    talk.yesNo = true; // "未过磅,确定下地磅吗？"
    for (const bool opens : {true, false}) {
        SCOPED_TRACE(opens ? "the barrier opens" : "the barrier stays shut");
        exit.setGateAnswer(opens ? Sim::PlateCameraSim::GateAnswer::Result : Sim::PlateCameraSim::GateAnswer::Refusal);
        admitTruck(lane(), QStringLiteral("粤A12345"), 1);
        const int before = exit.gateRequests();
        const auto sent = std::make_shared<std::optional<bool>>();
        EXPECT_FALSE(lane().DownClick([sent](bool went) { *sent = went; }));
        EXPECT_FALSE(a().downButtonRed);
        EXPECT_FALSE(a().leave);
        ASSERT_TRUE(processUntil([&] { return sent->has_value(); }));
        EXPECT_EQ(**sent, opens);
        EXPECT_EQ(exit.gateRequests(), before + 1);
        EXPECT_EQ(a().downButtonRed, opens);
        EXPECT_EQ(a().leave, opens);
    }
}

// The main screen hands a camera's coming on line to its lanes.
TEST(LaneExitBarrierOnTheMainScreen, CameraComingOnLineOpensTheBarrierOwedToTheWeighedTruck) {
    FakeSpeech speech;
    Sim::PlateCameraSim exit;
    ASSERT_TRUE(exit.start());
    auto form = std::make_unique<TFrmMain_orvane>();
    Station::Lane& lane = form->laneA();
    lane.admittedPlate = QStringLiteral("粤A12345");
    lane.entryCamera = 1;
    lane.done = true;
    lane.owedExit.plate = lane.admittedPlate;
    lane.owedExit.camera = 11;
    lane.owedExit.entryCamera = 1;
    lane.owedExit.visit = lane.visit;
    // Its load on the scale, read since the start: the barrier is its own.
    lane.weightValue = lane.weightValue2 = lane.weightValue3 = QStringLiteral("30.12");
    lane.stableLight = true;
    lane.truck.plate = lane.admittedPlate;
    lane.truck.visit = lane.visit;
    lane.truck.entryCamera = 1;
    lane.truck.place = Station::TruckPlace::Weighed;
    ASSERT_TRUE(CarnoCamera11->OpenCamera(exit.cameraAddress(), nullptr));
    EXPECT_TRUE(processUntil([&] { return exit.gateRequests() == 1; }));
    // The acknowledgement settles it on the screen's thread.
    EXPECT_TRUE(processUntil([&] { return !lane.owedExit.isOwed(); }));
    form.reset();
}

} // namespace
