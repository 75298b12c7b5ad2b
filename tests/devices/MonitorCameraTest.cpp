/*
 * Drives THDCameraControl against a fake camera SDK and checks its logins, plays, stream headers,
 * snapshots and day log. A test fills the settings first and then calls InitHDCameraChannels,
 * which gives a channel its login id. A StatusReady event for that id starts the play, and a
 * header block for the play's handle opens the stream and attaches the display. The tests fire
 * these events themselves, so they can also send them late, twice or for an unknown login. The
 * clock is fixed, so log lines and picture names can be compared exactly.
 */
#include "devices/HDCameraControl.h"
#include "devices/HDFileOperate.h"
#include "platform/clock/Clock.h"
#include "tests/common/TestSupport.h"
#include "tests/fakes/FakeMonitorCameraSdk.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <thread>

using HDCameraControl::THDCameraControl;
using HDFileOperate::THDCamerasData;

namespace {

// Only the address of this surface matters: tests compare it with the surface the fake holds for a
// play, so a frame handed to it is dropped.
class RecordingSurface final : public MonitorCam::FrameSurface {
public:
    void presentFrame(const QImage&) override {}
};

class MonitorCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::setForTests([] { return QDateTime(QDate(2026, 12, 15), QTime(8, 30, 5)); });
        // Other tests of the binary write the same day's log: each of these reads only its own lines.
        QFile::remove(TestSupport::programDir() + "/Log/2026-12-15.log");
        auto fake = std::make_unique<FakeMonitorCameraSdk>();
        // The raw pointer is taken before the move because the control owns the fake from then on;
        // it must not be used once the control is reset.
        sdk = fake.get();
        // The control gets the address of the settings, so a test can still change them after this
        // point, and they must outlive the control.
        control = std::make_unique<THDCameraControl>(std::move(fake), &settings);
    }
    void TearDown() override {
        // The control goes before the clock is restored, so anything it might log while closing
        // would still carry the fixed time.
        control.reset();
        Clock::setForTests({});
    }
    void setAddresses(const QString& a, const QString& b, const QString& c, const QString& d) {
        const QString ips[4] = {a, b, c, d};
        for (int i = 0; i < 4; ++i) {
            settings.Cameras[size_t(i)].IP = ips[i];
        }
    }
    // Logs in every channel and starts its stream as the layer would.
    void loginAndPlay(int which = 0) {
        control->InitHDCameraChannels(which);
        // The loop covers all four channels whatever `which` was, so a channel still logged in
        // from an earlier call gets a ready event as well. Login id 0 means no login.
        for (int channel = 1; channel <= 4; ++channel) {
            if (control->LoginId(channel) > 0) {
                sdk->fireStatus(control->LoginId(channel), MonitorCam::StatusReady);
            }
        }
    }
    static QString hdLog() { return TestSupport::readGbkFile(TestSupport::programDir() + "/Log/2026-12-15.log"); }

    THDCamerasData settings;
    FakeMonitorCameraSdk* sdk = nullptr;
    std::unique_ptr<THDCameraControl> control;
};

} // namespace

TEST_F(MonitorCameraTest, RepeatedAddressLogsInOnceAndIsNeverSnapshotted) {
    // Channel 2 differs from channel 1 only by the blanks around it. It counts as the same
    // address, so four channels give three logins and channel 2 keeps login id 0.
    setAddresses("10.0.0.1", " 10.0.0.1 ", "10.0.0.3", "10.0.0.4");
    settings.Cameras[2].TheadPort = 9000;
    settings.UserName = "op";
    settings.Password = "pw";
    loginAndPlay();
    EXPECT_EQ(sdk->inits, 1);
    ASSERT_EQ(sdk->logins.size(), 3u);
    EXPECT_GT(control->LoginId(1), 0);
    EXPECT_EQ(control->LoginId(2), 0);
    const auto& third = sdk->logins.at(control->LoginId(3));
    EXPECT_EQ(third.address, "10.0.0.3");
    EXPECT_EQ(third.port, 9000);
    EXPECT_EQ(third.user, "op");
    EXPECT_EQ(third.password, "pw");

    // Channel 0 asks for all channels. The skipped repeat does not make the call fail: three
    // captures are taken and the result is still true.
    EXPECT_TRUE(control->SnapHDCameraToLog(0));
    EXPECT_EQ(sdk->captures.size(), 3);
    EXPECT_EQ(control->SnapPath(2), "");
    const QRegularExpression logName("^Log/10\\.0\\.0\\.3/2026-12/[0-9A-F]{32}\\.jpg$");
    EXPECT_TRUE(logName.match(control->SnapPath(3)).hasMatch()) << control->SnapPath(3).toStdString();
    EXPECT_TRUE(QFile::exists(TestSupport::programDir() + "/" + control->SnapPath(3)));
}

TEST_F(MonitorCameraTest, ChosenChannelOnlyAndEmptyFirstAddressTakesNoSnapshot) {
    setAddresses("10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4");
    loginAndPlay(3);
    EXPECT_EQ(sdk->logins.size(), 1u);
    EXPECT_GT(control->LoginId(3), 0);
    loginAndPlay(0);
    // An address of blanks counts as empty. It is changed after the login, so the refusal shows
    // that the settings are read again at the snapshot; channel 1 alone stops the request for all
    // channels although the others are playing.
    settings.Cameras[0].IP = "  ";
    EXPECT_FALSE(control->SnapHDCameraToLog(0));
    EXPECT_TRUE(sdk->captures.isEmpty());
    EXPECT_TRUE(control->SnapHDCameraToLog(2)); // a chosen channel does not look at channel 1
}

TEST_F(MonitorCameraTest, LoggedInButNotPlayingTakesNoSnapshot) {
    setAddresses("10.0.0.1", "", "", "");
    control->InitHDCameraChannels(0);
    ASSERT_GT(control->LoginId(1), 0);
    EXPECT_FALSE(control->SnapHDCameraToLog(1));
    EXPECT_EQ(control->SnapPath(1), "");
    sdk->fireStatus(control->LoginId(1), MonitorCam::StatusReady);
    // The channel now plays, so this second refusal comes from the capture itself; a failed
    // capture must leave no path behind.
    sdk->failCapture = true;
    EXPECT_FALSE(control->SnapHDCameraToLog(1));
    EXPECT_EQ(control->SnapPath(1), "");
}

TEST_F(MonitorCameraTest, ReadyEventStartsAndRestartsThePlay) {
    setAddresses("10.0.0.1", "", "", "");
    settings.Cameras[0].CameraPort = 1554;
    settings.bIsTcp = 1;
    settings.IfShowMainCode = false;
    control->InitHDCameraChannels(0);
    const int id = control->LoginId(1);
    sdk->fireStatus(id, MonitorCam::StatusReady);
    const int first = control->PlayHandle(1);
    ASSERT_GT(first, 0);
    const auto& info = sdk->plays.at(first).info;
    EXPECT_EQ(info.streamPort, 1554);
    EXPECT_EQ(info.transport, 1);
    EXPECT_EQ(info.streamChoice, 1);

    sdk->fireStatus(id, MonitorCam::StatusLost); // other events change nothing
    // This id belongs to no login, so the event must not touch channel 1's play.
    sdk->fireStatus(id + 7, MonitorCam::StatusReady);
    EXPECT_EQ(control->PlayHandle(1), first);
    EXPECT_EQ(sdk->plays.size(), 1u);

    // A repeated ready event for the same login replaces the play: a new handle appears and the
    // old play is stopped, so only one stays running.
    sdk->fireStatus(id, MonitorCam::StatusReady);
    const int second = control->PlayHandle(1);
    EXPECT_NE(second, first);
    EXPECT_TRUE(sdk->plays.at(first).stopped);
    EXPECT_FALSE(sdk->plays.at(second).stopped);
}

TEST_F(MonitorCameraTest, StreamHeaderOpensTheStreamsAndShortBlocksAreIgnored) {
    setAddresses("10.0.0.1", "", "", "");
    RecordingSurface surface;
    control->SetDisplay(1, &surface);
    loginAndPlay();
    const int h = control->PlayHandle(1);
    const auto& play = sdk->plays.at(h);

    // At 571 bytes this block is one short of the 572 accepted further down. None of the three
    // short blocks may open a stream, store a header or attach the display.
    sdk->fireData(h, MonitorCam::DataHeader, FakeMonitorCameraSdk::headerBlock(1, 0, 571));
    sdk->fireData(h, MonitorCam::DataHeader, FakeMonitorCameraSdk::headerBlock(1, 1, 1000));
    sdk->fireData(h, MonitorCam::DataHeader, QByteArray(20, '\x01'));
    EXPECT_TRUE(play.openedKinds.isEmpty());
    EXPECT_TRUE(control->StreamHeader(1).isEmpty());
    EXPECT_EQ(play.surface, nullptr);
    EXPECT_TRUE(hdLog().contains("[E]RealDataCallBack[lRealHandle：" + QString::number(h)));

    sdk->fireData(h, MonitorCam::DataHeader, FakeMonitorCameraSdk::headerBlock(1, 0, 572));
    EXPECT_EQ(play.openedKinds, QList<int>({0}));
    EXPECT_EQ(control->StreamHeader(1).size(), MonitorCam::HeaderSize);
    EXPECT_TRUE(control->StreamHeader(1).startsWith("MJPG"));
    EXPECT_EQ(play.surface, &surface);

    sdk->fireData(h, MonitorCam::DataHeader, FakeMonitorCameraSdk::headerBlock(1, 1));
    // The list accumulates over both headers: the first added 0, and the second opened 0 again and
    // then 1.
    EXPECT_EQ(play.openedKinds, QList<int>({0, 0, 1}));
    sdk->fireData(h, MonitorCam::DataStream, QByteArray("frame"));
    // Type 7 is neither header nor stream data, so the input count stays at 1.
    sdk->fireData(h, 7, QByteArray("other"));
    EXPECT_EQ(play.inputs, 1);
}

TEST_F(MonitorCameraTest, ImageSnapshotNameCarriesChannelAndTrimmedPlate) {
    setAddresses("10.0.0.1", "10.0.0.2", "10.0.0.3", "");
    loginAndPlay();
    EXPECT_TRUE(control->SnapHDCameraToImage(3, QStringLiteral("  粤A1/345 ")));
    // The fixed clock gives 20261215083005. The plate loses its outer blanks and its slash becomes
    // an underscore, since a slash would split the file name into a directory.
    const QRegularExpression name(QStringLiteral("^image/2026-12/15/20261215083005-0203-粤A1_345-[0-9A-F]{32}\\.jpg$"));
    EXPECT_TRUE(name.match(control->SnapPath(3)).hasMatch()) << control->SnapPath(3).toStdString();
    EXPECT_TRUE(QFile::exists(TestSupport::programDir() + "/" + control->SnapPath(3)));
    EXPECT_EQ(control->SnapPath(1), "");
}

TEST_F(MonitorCameraTest, StopLogsOutForgetsTheDisplayAndLateEventsAreIgnored) {
    setAddresses("10.0.0.1", "10.0.0.2", "", "");
    RecordingSurface surface;
    control->SetDisplay(2, &surface);
    loginAndPlay();
    const int id = control->LoginId(2);
    const int h = control->PlayHandle(2);
    control->StopHDCameras(2);
    EXPECT_TRUE(sdk->plays.at(h).playerStopped);
    EXPECT_EQ(sdk->logouts, QList<int>({id}));
    EXPECT_EQ(control->LoginId(2), 0);
    EXPECT_EQ(control->PlayHandle(2), 0);
    EXPECT_GT(control->LoginId(1), 0);
    // The id was logged out above, so a ready event arriving late must not start a play on the
    // stopped channel.
    sdk->fireStatus(id, MonitorCam::StatusReady);
    EXPECT_EQ(control->PlayHandle(2), 0);

    control->InitHDCameraChannels(2);
    sdk->fireStatus(control->LoginId(2), MonitorCam::StatusReady);
    sdk->fireData(control->PlayHandle(2), MonitorCam::DataHeader, FakeMonitorCameraSdk::headerBlock(1, 0));
    // The header is valid and the channel is logged in again, yet no surface is attached: after a
    // stop, the caller has to set the display again.
    EXPECT_EQ(sdk->plays.at(control->PlayHandle(2)).surface, nullptr); // the display was forgotten
}

TEST_F(MonitorCameraTest, DefaultAddressesTryOneLoginAndLogTheFailure) {
    sdk->refusedAddresses.insert("0.0.0.0");
    control->InitHDCameraChannels(0);
    for (int channel = 1; channel <= 4; ++channel) {
        EXPECT_EQ(control->LoginId(channel), 0);
    }
    // The whole file is compared, so a second failed login would show as an extra line. This
    // relies on SetUp removing the day's log.
    EXPECT_EQ(hdLog(), "2026-12-15 08:30:05  [E]InitHDCameraChannels：1-not connected to 0.0.0.0\r\n");
}

TEST(MonitorCameraLog, DayFileWithoutLeadingZerosAndWholeLinesFromManyThreads) {
    Clock::setForTests([] { return QDateTime(QDate(2022, 9, 4), QTime(7, 5, 0)); });
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value because the loop variable changes while the
        // threads run.
        writers.emplace_back([t] {
            for (int i = 0; i < 50; ++i) {
                THDCameraControl::WriteHDLog(QStringLiteral("线程%1-%2").arg(t).arg(i));
            }
        });
    }
    // All writers must end before the clock is restored and the file is read, or lines could carry
    // another time or be missing.
    for (auto& w : writers) {
        w.join();
    }
    Clock::setForTests({});
    const QString text = TestSupport::readGbkFile(TestSupport::programDir() + "/Log/2022-9-4.log");
    const QStringList lines = text.split("\r\n", Qt::SkipEmptyParts);
    // Four threads of 50 lines give 200. A lost line breaks this count, and a line mixed with
    // another fails the anchored pattern below. The date in the line keeps its zeros, 2022-09-04,
    // while the file name is 2022-9-4.
    ASSERT_EQ(lines.size(), 200);
    const QRegularExpression line(QStringLiteral("^2022-09-04 07:05:00  线程[0-3]-[0-9]+$"));
    for (const QString& l : lines) {
        EXPECT_TRUE(line.match(l).hasMatch()) << l.toStdString();
    }
}
