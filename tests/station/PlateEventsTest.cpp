// Plate events on the core: the lane a camera serves, the pictures it files,
// the plate normalised and the trigger check.

#include "tests/station/StationCoreFixture.h"

namespace {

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

} // namespace
