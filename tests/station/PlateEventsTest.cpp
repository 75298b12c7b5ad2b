// Plate events on the core: the lane a camera serves, the pictures it files,
// the plate normalised and the trigger check; and, against the camera
// simulator on loopback, a camera that does not answer its status query.

#include "tests/station/CameraLinkSupport.h"
#include "tests/station/StationCoreFixture.h"

#include "devices/UnitCarnoCamera.h"
#include "foundation/velkLogUnit.h"
#include "platform/platecam/CameraLink.h"
#include "sim/lib/PlateCameraSim.h"
#include "tests/common/TestSupport.h"

namespace {

using CameraLinkTest::ToStation;
using TestSupport::processUntil;

class PlateEvents : public StationCoreFixture {
protected:
    void SetUp() override {
        StationCoreFixture::SetUp();
        backend.answer = LaneFakes::Backend::found();
    }
    void event(int camera, const QString& plate, const QString& colour = "蓝色", QByteArray picture = "full",
               QByteArray closeUp = "close") {
        cameras.events[camera] = {"10.0.0.1", plate, colour, picture, closeUp};
        station.OnPlateRecognised(camera);
    }
    QStringList trees() const {
        QStringList t;
        for (const auto& p : cameras.pictures) {
            t << p.tree + (p.isPlate ? "+plate" : "");
        }
        return t;
    }
};

TEST_F(PlateEvents, PlatesAreNormalisedBeforeTheAdmission) {
    struct Case {
        QString plate;
        QString colour;
        QString admitted;
    };
    const Case cases[] = {
        {"闽ptd12a", "蓝色", "闽PT012A"}, {"闽PT70981", "黄色", "闽PT7098"},  {"闽PT70981", "蓝色", "闽PT70981"},
        {"粤B7098D", "黄色", "粤B7098D"}, {" 闽A12345 ", "蓝色", "闽A12345"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Station::NormalisePlate(c.plate.trimmed(), c.colour), c.admitted) << c.plate.toStdString();
        laneA().ResetLane();
        event(1, c.plate, c.colour);
        EXPECT_EQ(a().admittedPlate, c.admitted);
        EXPECT_EQ(a().waitingPlate, c.admitted);
        EXPECT_EQ(a().lastCamera, 1);
    }
    EXPECT_EQ(backend.lookups.back().carNo, "闽A12345");
}

TEST_F(PlateEvents, CamerasServeTheirLaneOnlyWhileTheyRecognise) {
    struct Case {
        const char* what;
        int camera;
        const char* mode;
        bool online;
        QStringList trees;
        int lane; // 0: no lane takes it
    };
    const Case cases[] = {
        {"lane A", 11, "1", true, {"log+plate", "log", "image"}, 1},
        {"lane B", 12, "2", true, {"log+plate", "log", "image"}, 2},
        {"recognition off", 11, "0", true, {"log+plate"}, 0},
        {"off line", 1, "1", false, {}, 0},
        {"a camera of no lane", 3, "1", true, {"log+plate"}, 0},
    };
    for (const Case& c : cases) {
        laneA().ResetLane();
        laneB().ResetLane();
        a().waitingPlate.clear();
        b().waitingPlate.clear();
        cameras.pictures.clear();
        core.settings.a.rightEnabled = c.mode;
        core.settings.b.rightEnabled = c.mode;
        cameras.online = c.online ? std::set<int>{c.camera} : std::set<int>{};
        event(c.camera, "闽A12345");
        EXPECT_EQ(trees(), c.trees) << c.what;
        EXPECT_EQ(a().admittedPlate.isEmpty(), c.lane != 1) << c.what;
        EXPECT_EQ(b().admittedPlate.isEmpty(), c.lane != 2) << c.what;
    }
}

TEST_F(PlateEvents, WaitingPictureIsTheFullPictureInTheLogTree) {
    event(12, "闽B12345");
    EXPECT_EQ(b().waitingPicture, "Log/cam12/2.jpg");
    EXPECT_EQ(b().admittedPicture, "Log/cam12/2.jpg");
    // Shown on the camera's LED before the admission.
    EXPECT_EQ(cameras.frames.front().text, "闽B12345");
    EXPECT_EQ(cameras.frames.front().param, 1);

    // Without a full picture the path is empty.
    event(2, "闽B22222", "蓝色", {}, {});
    EXPECT_TRUE(b().waitingPicture.isEmpty());
}

TEST_F(PlateEvents, NoPlateFilesThePicturesAndAdmitsNothing) {
    event(1, "无牌车");
    EXPECT_EQ(trees(), (QStringList{"log+plate", "log", "image"}));
    EXPECT_TRUE(a().waitingPlate.isEmpty());
    EXPECT_TRUE(backend.lookups.empty());
    event(1, "  ");
    EXPECT_TRUE(backend.lookups.empty());
}

TEST_F(PlateEvents, UnconfirmedPlateIsParkedUntilTheLanesNextEvent) {
    UnitOrvane::Loadometer.tFlag = "1";
    cameras.captures[1] = QString("闽A99999");
    event(1, "闽A12345");
    EXPECT_EQ(a().parkedPlate, "闽A12345");
    EXPECT_TRUE(a().waitingPlate.isEmpty());
    EXPECT_TRUE(backend.lookups.empty());

    // The next event is admitted even if the capture disagrees again.
    event(1, "闽A12345");
    EXPECT_TRUE(a().parkedPlate.isEmpty());
    EXPECT_EQ(a().admittedPlate, "闽A12345");

    // A capture that agrees, or fails, lets the event through.
    laneA().ResetLane();
    cameras.captures[1] = QString(" 闽a55555 ");
    event(1, "闽A55555");
    EXPECT_EQ(a().admittedPlate, "闽A55555");
    laneA().ResetLane();
    cameras.captures.erase(1);
    event(1, "闽A66666");
    EXPECT_EQ(a().admittedPlate, "闽A66666");
    EXPECT_EQ(cameras.captureCalls, 4);
}

// Lane A's entry camera 1 over the camera link, the rest on the fakes.
class PlateEventsOnTheLink : public StationCoreFixture {
protected:
    void SetUp() override {
        StationCoreFixture::SetUp();
        backend.answer = LaneFakes::Backend::found();
        ASSERT_TRUE(camera.start());
        Link::ClientOptions o;
        o.requestTimeoutMs = 300;
        o.reconnectDelayMs = 50;
        UnitCarnoCamera::InitCarnoCameras(std::make_shared<PlateCamera::CameraLink>(o));
        UnitCarnoCamera::CarnoCamera1->targetWindow = &target;
        ASSERT_TRUE(UnitCarnoCamera::CarnoCamera1->OpenCamera(camera.cameraAddress(), nullptr));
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
        return l;
    }

    Sim::PlateCameraSim camera;
    Station::CarnoCameras carno;
    Station::StationControl onLink{core, cameraLinks()};
    ToStation target{onLink, ToStation::Forward::Plates};
};

// The camera voiced and showed the plate, then its status query got no
// answer: the plate waits for the lane's retry, which admits it once the
// camera answers again.
TEST_F(PlateEventsOnTheLink, PlateWhoseStatusQueryIsNotAnsweredIsAdmittedByTheRetry) {
    camera.setAnswering(false);
    camera.sendPlate(QStringLiteral("闽A12345"));
    ASSERT_TRUE(processUntil([&] { return target.plates == 1; }));
    // The status query's time-out passes beside the screen.
    ASSERT_TRUE(processUntil([&] { return !a().waitingPlate.isEmpty(); }));
    EXPECT_TRUE(a().admittedPlate.isEmpty());
    EXPECT_EQ(a().waitingPlate, QStringLiteral("闽A12345"));
    EXPECT_EQ(a().lastCamera, 1);
    EXPECT_TRUE(a().waitingPicture.startsWith(QStringLiteral("Log/"))) << a().waitingPicture.toStdString();
    EXPECT_TRUE(backend.lookups.empty());
    EXPECT_EQ(camera.gateRequests(), 0);
    EXPECT_EQ(timers.likeActive, std::set<int>{1});
    const QString line = QStringLiteral("摄像头1 识别车牌闽A12345后状态查询无应答, 车牌留待重试查询");
    EXPECT_TRUE(TestSupport::readGbkFile(velkLogUnit::NamedLogPath(QStringLiteral("velkCamera"))).contains(line));
    EXPECT_TRUE(TestSupport::readGbkFile(velkLogUnit::LogDebugDir() + QStringLiteral("/2026-12/ErrorLog_20261215.txt"))
                    .contains(line));

    // The camera that let the query go unanswered is waited on again once it
    // answered the link's status probe.
    camera.setAnswering(true);
    ASSERT_TRUE(processUntil([&] { return carno.isOnline(1); }));
    onLink.lane(1).LikeTimerTick();
    EXPECT_EQ(a().admittedPlate, QStringLiteral("闽A12345"));
    EXPECT_EQ(a().entryCamera, 1);
    ASSERT_EQ(backend.lookups.size(), 1u);
    EXPECT_EQ(backend.lookups[0].carNo, QStringLiteral("闽A12345"));
    processUntil([&] { return camera.gateRequests() > 0; }); // the barrier command goes out without waiting
    EXPECT_EQ(camera.gateRequests(), 1);
    EXPECT_TRUE(timers.likeActive.empty());
}

} // namespace
