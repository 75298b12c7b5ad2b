#include "platform/monitorcam/MonitorCameraLink.h"
#include "devices/HDCameraControl.h"
#include "platform/clock/Clock.h"
#include "platform/image/ImageCodec.h"
#include "sim/lib/MonitorCameraSim.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

using HDCameraControl::THDCameraControl;

namespace {

class CountingSurface final : public MonitorCam::FrameSurface {
public:
    void presentFrame(const QImage& frame) override {
        std::lock_guard lock(m_lock);
        m_size = frame.size();
        ++frames;
    }
    QSize size() const {
        std::lock_guard lock(m_lock);
        return m_size;
    }
    std::atomic<int> frames{0};

private:
    mutable std::mutex m_lock;
    QSize m_size;
};

// Bounded wait for something the link's threads bring about.
bool eventually(const std::function<bool()>& done, int ms = 5000) {
    for (int waited = 0; waited < ms; waited += 20) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

class MonitorCameraLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        Sim::MonitorCameraSim::Options options;
        options.password = "cam-pw";
        options.frameIntervalMs = 30;
        sim = std::make_unique<Sim::MonitorCameraSim>(options);
        ASSERT_TRUE(sim->start());
        settings.Cameras[0].IP = "127.0.0.1";
        settings.Cameras[0].TheadPort = sim->port();
        for (int i = 1; i < 4; ++i) {
            settings.Cameras[size_t(i)].IP = "";
        }
        settings.Password = "cam-pw";
        settings.IfShowMainCode = false;
        MonitorCam::LinkSdkOptions sdkOptions;
        sdkOptions.reconnectDelayMs = 50;
        control = std::make_unique<THDCameraControl>(std::make_unique<MonitorCam::LinkSdk>(sdkOptions), &settings);
        control->SetDisplay(1, &surface);
    }
    void TearDown() override {
        control.reset();
        sim.reset();
    }

    HDFileOperate::THDCamerasData settings;
    std::unique_ptr<Sim::MonitorCameraSim> sim;
    CountingSurface surface;
    std::unique_ptr<THDCameraControl> control;
};

} // namespace

TEST_F(MonitorCameraLinkTest, LiveFramesReachTheDisplayAndSnapshotsAreWritten) {
    control->InitHDCameraChannels(0);
    ASSERT_GT(control->LoginId(1), 0);
    EXPECT_EQ(sim->logins(), 1);
    ASSERT_TRUE(eventually([&] { return surface.frames.load() >= 2; }));
    EXPECT_EQ(surface.size(), QSize(320, 180)); // the sub-stream
    EXPECT_TRUE(control->StreamHeader(1).startsWith("MJPG"));
    // The password never went over the wire.
    for (const QJsonObject& r : sim->server().requests()) {
        for (const QJsonValue& v : r) {
            EXPECT_FALSE(v.toString().contains("cam-pw"));
        }
    }
    ASSERT_TRUE(control->SnapHDCameraToLog(1));
    const QByteArray jpeg = TestSupport::readFile(TestSupport::programDir() + "/" + control->SnapPath(1));
    EXPECT_EQ(ImageCodec::decodeJpeg(jpeg).image.size(), QSize(1280, 720));

    control->StopHDCameras(0);
    EXPECT_EQ(control->LoginId(1), 0);
    const int shown = surface.frames.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(surface.frames.load(), shown); // nothing is drawn once stopped
}

TEST_F(MonitorCameraLinkTest, LostConnectionLogsInAgainAndRestartsTheStream) {
    control->InitHDCameraChannels(0);
    ASSERT_TRUE(eventually([&] { return surface.frames.load() > 0; }));
    const int firstPlay = control->PlayHandle(1);
    sim->dropClients();
    ASSERT_TRUE(eventually([&] { return sim->logins() == 2 && control->PlayHandle(1) != firstPlay; }));
    const int before = surface.frames.load();
    EXPECT_TRUE(eventually([&] { return surface.frames.load() > before; }));
    EXPECT_EQ(sim->plays(), 2);
}

TEST_F(MonitorCameraLinkTest, WrongPasswordFailsTheLoginAndIsLogged) {
    Clock::setForTests([] { return QDateTime(QDate(2026, 12, 15), QTime(9, 0, 0)); });
    settings.Password = "wrong";
    control->InitHDCameraChannels(0);
    Clock::setForTests({});
    EXPECT_EQ(control->LoginId(1), 0);
    EXPECT_EQ(sim->logins(), 0);
    EXPECT_EQ(TestSupport::readGbkFile(TestSupport::programDir() + "/Log/2026-12-15.log"),
              "2026-12-15 09:00:00  [E]InitHDCameraChannels：1-login refused: bad user or password\r\n");
    EXPECT_FALSE(control->SnapHDCameraToLog(1));
}

TEST_F(MonitorCameraLinkTest, ShortHeaderFromTheCameraLeavesTheStreamUndrawn) {
    sim->setHeaderLength(100);
    control->InitHDCameraChannels(0);
    ASSERT_TRUE(eventually([&] { return sim->plays() == 1 && control->PlayHandle(1) > 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(surface.frames.load(), 0);
    EXPECT_TRUE(control->StreamHeader(1).isEmpty());
    EXPECT_TRUE(control->SnapHDCameraToLog(1)); // the camera still answers snapshots
}
