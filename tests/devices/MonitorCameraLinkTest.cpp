#include "platform/monitorcam/MonitorCameraLink.h"
#include "devices/HDCameraControl.h"
#include "platform/clock/Clock.h"
#include "platform/image/ImageCodec.h"
#include "platform/link/LinkFraming.h"
#include "sim/lib/MonitorCameraSim.h"
#include "tests/common/TestSupport.h"

#include <QElapsedTimer>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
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
        auto linkSdk = std::make_unique<MonitorCam::LinkSdk>(sdkOptions);
        sdk = linkSdk.get();
        control = std::make_unique<THDCameraControl>(std::move(linkSdk), &settings);
        control->SetDisplay(1, &surface);
    }
    void TearDown() override {
        control.reset();
        sim.reset();
    }

    static QString hdLog() { return TestSupport::readGbkFile(THDCameraControl::HDLogPath()); }

    Sim::MonitorCameraSim::Options options;
    HDFileOperate::THDCamerasData settings;
    std::unique_ptr<Sim::MonitorCameraSim> sim;
    MonitorCam::LinkSdk* sdk = nullptr; // owned by the control
    CountingSurface surface;
    std::unique_ptr<THDCameraControl> control;
};

} // namespace

TEST_F(MonitorCameraLinkTest, LiveFramesReachTheDisplayAndSnapshotsAreWritten) {
    control->InitHDCameraChannels(0);
    ASSERT_GT(control->LoginId(1), 0);
    ASSERT_TRUE(eventually([&] { return surface.frames.load() >= 2; }));
    EXPECT_EQ(sim->logins(), 1);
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

// A camera that hangs (connected, answering nothing) costs the station's
// thread one snapshot time-out per outage, not one for every picture asked
// for in it; once it answers again, snapshots work again by themselves.
TEST_F(MonitorCameraLinkTest, HungCameraFailsItsSnapshotsAtOnceAfterTheFirstUntilItAnswersAgain) {
    MonitorCam::LinkSdkOptions sdkOptions;
    sdkOptions.reconnectDelayMs = 50;
    sdkOptions.requestTimeoutMs = 600;
    auto linkSdk = std::make_unique<MonitorCam::LinkSdk>(sdkOptions);
    control = std::make_unique<THDCameraControl>(std::move(linkSdk), &settings);
    control->SetDisplay(1, &surface);
    control->InitHDCameraChannels(0);
    ASSERT_TRUE(eventually([&] { return surface.frames.load() > 0 && control->PlayHandle(1) > 0; }));
    sim->setAnswering(false);
    QElapsedTimer first;
    first.start();
    EXPECT_FALSE(control->SnapHDCameraToLog(1));
    EXPECT_GE(first.elapsed(), sdkOptions.requestTimeoutMs - 50);
    for (int picture = 0; picture < 3; ++picture) {
        QElapsedTimer next;
        next.start();
        EXPECT_FALSE(control->SnapHDCameraToLog(1));
        EXPECT_LT(next.elapsed(), 200) << "picture " << picture;
    }
    sim->setAnswering(true);
    EXPECT_TRUE(eventually([&] { return control->SnapHDCameraToLog(1); }));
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

// A camera that starts again takes connections before it takes logins: the
// refused login after the loss is asked again after the pause, the outage and
// the return are logged once each, and snapshots work again by themselves.
TEST_F(MonitorCameraLinkTest, RefusedLoginAfterALossIsAskedAgainUntilTheCameraTakesIt) {
    control->InitHDCameraChannels(0);
    ASSERT_TRUE(eventually([&] { return surface.frames.load() > 0; }));
    const int loginId = control->LoginId(1);
    const int firstPlay = control->PlayHandle(1);
    sim->refuseLogins(2);
    sim->dropClients();
    ASSERT_TRUE(eventually([&] { return sim->logins() == 2 && control->PlayHandle(1) != firstPlay; }));
    EXPECT_EQ(control->LoginId(1), loginId);
    EXPECT_EQ(sim->server().requests(QStringLiteral("login")).size(), 4);
    EXPECT_TRUE(control->SnapHDCameraToLog(1));
    const int before = surface.frames.load();
    EXPECT_TRUE(eventually([&] { return surface.frames.load() > before; }));

    const QString log = hdLog();
    const QString address = QStringLiteral("127.0.0.1:%1").arg(sim->port());
    EXPECT_EQ(log.count(QStringLiteral("[E]monitor camera %1: connection lost").arg(address)), 1) << log.toStdString();
    EXPECT_EQ(
        log.count(QStringLiteral("[E]monitor camera %1: login refused: camera starting, trying again").arg(address)), 1)
        << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("monitor camera %1: logged in again").arg(address)), 1) << log.toStdString();
}

// The login is made in the background: its refusal is logged as it comes and
// leaves the channel without a login.
TEST_F(MonitorCameraLinkTest, WrongPasswordFailsTheLoginAndIsLogged) {
    Clock::setForTests([] { return QDateTime(QDate(2026, 12, 15), QTime(9, 0, 0)); });
    settings.Password = "wrong";
    control->InitHDCameraChannels(0);
    const QString log = TestSupport::programDir() + "/Log/2026-12-15.log";
    // The slot loses its login before the camera's thread writes the log line.
    const bool failed =
        eventually([&] { return control->LoginId(1) == 0 && !TestSupport::readGbkFile(log).isEmpty(); });
    Clock::setForTests({});
    ASSERT_TRUE(failed);
    EXPECT_EQ(sim->logins(), 0);
    EXPECT_EQ(TestSupport::readGbkFile(log),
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

// A camera switched on after the station: its login waits in the background
// and the stream starts once the camera is there.
TEST_F(MonitorCameraLinkTest, ACameraSwitchedOnLaterComesOnLineByItself) {
    options.port = sim->port();
    sim.reset(); // nothing listens there now
    control->InitHDCameraChannels(0);
    EXPECT_GT(control->LoginId(1), 0);
    EXPECT_EQ(control->PlayHandle(1), 0);
    EXPECT_FALSE(control->SnapHDCameraToLog(1));
    sim = std::make_unique<Sim::MonitorCameraSim>(options);
    ASSERT_TRUE(sim->start());
    ASSERT_TRUE(eventually([&] { return surface.frames.load() > 0; }));
    EXPECT_EQ(sim->logins(), 1);
    EXPECT_TRUE(control->SnapHDCameraToLog(1));
}

// Closing down while the layer's thread waits, inside the ready callback, for
// a play the camera never answers: the control ends the layer and waits for
// that callback before anything of it goes.
TEST_F(MonitorCameraLinkTest, DestroyingTheControlDuringAPlayThatIsNeverAnswered) {
    sim->setUnanswered(QStringLiteral("play"));
    control->InitHDCameraChannels(0);
    ASSERT_TRUE(sim->server().waitForRequests(QStringLiteral("play"), 1, 5000));
    control.reset();
    // The callback returned before the control was gone: its failure is logged.
    EXPECT_TRUE(hdLog().contains(QStringLiteral("[E]StatusEventCallBack：1-live stream refused: stopped")))
        << hdLog().toStdString();
}

// A camera that logs in, never answers "play" and keeps reporting: while the
// ready callback waits for the play, its status events do not pile up.
TEST_F(MonitorCameraLinkTest, StatusFloodWhileAPlayIsNeverAnsweredStaysWithinABound) {
    sim->setUnanswered(QStringLiteral("play"));
    control->InitHDCameraChannels(0);
    ASSERT_TRUE(sim->server().waitForRequests(QStringLiteral("play"), 1, 5000));
    const auto status = [](int code) {
        return QJsonObject{{QStringLiteral("event"), QStringLiteral("status")}, {QStringLiteral("code"), code}};
    };
    for (int i = 0; i < 500; ++i) {
        sim->server().pushEvent(status(i % 2 == 0 ? MonitorCam::StatusLost : MonitorCam::StatusReady));
    }
    for (int code = 10; code < 30; ++code) {
        sim->server().pushEvent(status(code));
    }
    // The link keeps the newest events, so the distinct codes at the end reach the layer.
    ASSERT_TRUE(eventually([&] { return sdk->dispatchQueue().statusDropped >= 1; }));
    const MonitorCam::DispatchStats d = sdk->dispatchQueue();
    EXPECT_LE(d.peakStatusWaiting, MonitorCam::LinkSdkOptions().maxQueuedStatus);
    EXPECT_GE(d.statusCoalesced, 1u);
    EXPECT_TRUE(eventually([&] {
        return hdLog().contains(QStringLiteral("status events pile up, the oldest dropped"));
    })) << hdLog().toStdString();
}

// Numbers of a camera that do not fit their integer are bad messages: the
// message is dropped and logged, and the stream goes on.
TEST_F(MonitorCameraLinkTest, NumbersOutOfRangeAreDroppedAndLogged) {
    control->InitHDCameraChannels(0);
    ASSERT_TRUE(eventually([&] { return surface.frames.load() > 0; }));
    sim->setStreaming(false); // only the frames below, none to take a bad frame's place
    const int play = control->PlayHandle(1);
    const QString picture = Link::toBase64(ImageCodec::encodeJpeg(sim->picture(1, QSize(32, 18)), 80).bytes);
    auto frame = [&](const QJsonValue& seq, const QJsonValue& time) {
        return QJsonObject{{QStringLiteral("event"), QStringLiteral("frame")},
                           {QStringLiteral("play"), play},
                           {QStringLiteral("seq"), seq},
                           {QStringLiteral("time"), time},
                           {QStringLiteral("picture"), picture}};
    };
    struct Case {
        const char* name;
        QJsonObject event;
        QString logged;
    };
    const QString frameLine = QStringLiteral("play %1: frame with seq or time out of range dropped").arg(play);
    const QString statusLine = QStringLiteral("status without a usable code dropped");
    const Case cases[] = {
        {"seq -1", frame(-1, 5), frameLine},
        {"seq 1e20", frame(1e20, 5), frameLine},
        {"seq 1.5", frame(1.5, 5), frameLine},
        {"seq as text", frame(QStringLiteral("7"), 5), frameLine},
        {"time 2^32", frame(1, 4294967296.0), frameLine},
        {"status code 1e300",
         QJsonObject{{QStringLiteral("event"), QStringLiteral("status")}, {QStringLiteral("code"), 1e300}}, statusLine},
        {"status code -1",
         QJsonObject{{QStringLiteral("event"), QStringLiteral("status")}, {QStringLiteral("code"), -1}}, statusLine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = hdLog().count(c.logged);
        sim->server().pushEvent(c.event);
        EXPECT_TRUE(eventually([&] { return hdLog().count(c.logged) == before + 1; }));
    }
    EXPECT_EQ(control->PlayHandle(1), play);
    EXPECT_GT(control->LoginId(1), 0); // a camera's -1 is not the layer's own failed login
    const int shown = surface.frames.load();
    sim->server().pushEvent(frame(4294967295.0, 86399999));
    EXPECT_TRUE(eventually([&] { return surface.frames.load() > shown; }));
}

// A posted snapshot is taken off the caller's thread: its path comes back
// later on the caller's thread, with the picture on disk. A control freed
// while its snapshot hangs drops the result and logs it.
TEST_F(MonitorCameraLinkTest, PostedSnapshotsAnswerLaterAndAFreedControlDropsTheirResults) {
    control->InitHDCameraChannels(0);
    ASSERT_TRUE(eventually([&] { return control->PlayHandle(1) > 0; }));
    std::optional<QString> path;
    control->PostSnapHDCameraToLog(1, [&path](const QString& p) { path = p; });
    EXPECT_FALSE(path.has_value()); // not within the call
    ASSERT_TRUE(TestSupport::processUntil([&] { return path.has_value(); }));
    EXPECT_EQ(*path, control->SnapPath(1));
    EXPECT_TRUE(ImageCodec::formatOf(TestSupport::readFile(TestSupport::programDir() + "/" + *path)) ==
                ImageCodec::Format::Jpeg);

    sim->setAnswering(false);
    path.reset();
    QElapsedTimer call;
    call.start();
    control->PostSnapHDCameraToImage(1, QStringLiteral("闽A1"));
    control->PostSnapHDCameraToLog(1, [&path](const QString& p) { path = p; });
    EXPECT_LT(call.elapsed(), 200);
    ASSERT_TRUE(sim->server().waitForRequests(QStringLiteral("snapshot"), 2, 3000));
    control.reset();
    TestSupport::processUntil([] { return false; }, 100);
    EXPECT_FALSE(path.has_value());
    EXPECT_TRUE(hdLog().contains(QStringLiteral("[E]SnapHDCameraToLog：1-monitor cameras closed, snapshot dropped")));
}
