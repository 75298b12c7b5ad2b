// The device connection and the device check on the core.

#include "foundation/velkLogUnit.h"
#include "tests/common/TestSupport.h"
#include "tests/station/StationCoreFixture.h"

namespace {

class StationDevices : public StationCoreFixture {
protected:
    // Returns the matching device calls in the order they were made. Prefixes should end in a
    // space: "open 1 " leaves out a call for camera 11, which "open 1" would match.
    QStringList callsFor(const QString& prefix) const {
        QStringList out;
        for (const QString& c : devices.calls) {
            if (c.startsWith(prefix)) {
                out << c;
            }
        }
        return out;
    }
};

// Drives one plate camera and one monitor through the same table, as both follow the same
// reconnect rule.
TEST_F(StationDevices, CamerasAreReconnectedByReasonRefreshModeAndStatus) {
    struct Case {
        int reason;
        const char* refresh;
        bool online;
        bool reconnected;
    };
    // Reason 0 reconnects even a camera that is on line with refresh "0". Reason 1 needs refresh
    // "1" or "2". Reason 2 needs refresh "2" and a camera that is off line, so {2, "2", true}
    // leaves the link alone.
    const Case cases[] = {
        {0, "0", true, true},   {1, "0", false, false}, {1, "1", true, true},  {1, "2", true, true},
        {2, "1", false, false}, {2, "2", true, false},  {2, "2", false, true}, {2, "x", false, false},
    };
    // The spaces are deliberate: the open call expected below carries the trimmed address.
    core.settings.a.leftIP = " 192.168.1.20 ";
    core.settings.a.leftScreen = "1";
    core.settings.a.midIP = "192.168.1.30";
    core.settings.a.midScreen = "2";
    for (const Case& c : cases) {
        devices.calls.clear();
        core.settings.a.leftRefresh = c.refresh;
        core.settings.a.midRefresh = c.refresh;
        cameras.online = c.online ? std::set<int>{1} : std::set<int>{};
        devices.monitorsOnline = c.online ? std::set<int>{1} : std::set<int>{};
        station.ConnectDevices(c.reason);
        const QStringList plate = callsFor("open 1 ");
        const QStringList monitor = callsFor("restart 1 ");
        EXPECT_EQ(plate.size(), c.reconnected ? 1 : 0) << c.reason << " " << c.refresh << " " << c.online;
        EXPECT_EQ(monitor.size(), c.reconnected ? 1 : 0) << c.reason << " " << c.refresh << " " << c.online;
        if (c.reconnected) {
            EXPECT_EQ(plate[0], "open 1 192.168.1.20 1");
            EXPECT_EQ(monitor[0], "restart 1 2");
            EXPECT_TRUE(devices.calls.contains("close 1"));
            // Reached in the background: on line once the camera reports it.
            EXPECT_TRUE(devices.calls.contains("hint 1 离线"));
            EXPECT_FALSE(devices.calls.contains("hint 1 在线"));
        }
        // The layout call closes each run, whether or not anything was reconnected.
        EXPECT_EQ(devices.calls.last(), "layout");
        if (c.reconnected) {
            station.OnCameraOnline(1);
            EXPECT_EQ(devices.calls.last(), "hint 1 在线");
        }
    }
    const QString log = TestSupport::readGbkFile(velkLogUnit::NamedLogPath("avelkCamera"));
    EXPECT_TRUE(log.contains("连接左边摄像头成功(离场重连) 地磅A"));

    // The refresh mode is still "x" from the last row, but reason 0 tries the connection
    // regardless, so the failed open is reached.
    devices.opens = false;
    station.ConnectDevices(0);
    EXPECT_TRUE(devices.calls.contains("hint 1 离线"));
    EXPECT_TRUE(
        TestSupport::readGbkFile(velkLogUnit::NamedLogPath("avelkCamera")).contains("连接左边摄像头失败！地磅A"));
}

// Separates two kinds of bad setting. An address without a dot closes camera 1, while a good
// address on a screen without a panel neither opens camera 11 nor costs it its existing link.
TEST_F(StationDevices, UnusableAddressesCloseAndUnplacedCamerasKeepTheirLink) {
    core.settings.a.leftIP = "camera1";       // no dot
    core.settings.a.rightIP = "192.168.1.21"; // screen 5: no panel
    core.settings.a.rightScreen = "5";
    core.settings.b.midIP2 = " ";
    cameras.online = {11};
    station.ConnectDevices(0);
    EXPECT_TRUE(devices.calls.contains("close 1"));
    EXPECT_TRUE(callsFor("open 11").isEmpty());
    EXPECT_TRUE(devices.calls.contains("close 2"));
    EXPECT_TRUE(devices.calls.contains("close 12"));
    EXPECT_TRUE(devices.calls.contains("stop 4"));
    // The unplaced camera on line still gets the date.
    ASSERT_EQ(cameras.frames.size(), 1u);
    EXPECT_EQ(cameras.frames[0].camera, 11);
    // The date of the fixture's fixed clock, 2026-12-15 08:30:05, without the time.
    EXPECT_EQ(cameras.frames[0].text, "2026-12-15");
    EXPECT_EQ(cameras.frames[0].param, 0);
}

TEST_F(StationDevices, PlcIsConnectedByItsAddressRules) {
    struct Case {
        QString address;
        int reason;
        bool connected;
        bool connects;
    };
    const Case cases[] = {
        {"192.168.1.50", 0, true, true},
        {"192.168.1.50", 1, true, false},
        {"192.168.1.50", 1, false, true},
        {"192.168.1.50", 2, false, true},
        {"plc", 0, false, false},
        {"http://10.0.0.1", 0, false, false},
        {"", 0, false, false},
    };
    for (const Case& c : cases) {
        // Cleared for each row, so the size below counts this row's attempts alone.
        curtains.connects.clear();
        curtains.isConnected = c.connected;
        core.settings.rasterIP = c.address;
        station.ConnectDevices(c.reason);
        EXPECT_EQ(curtains.connects.size(), c.connects ? 1 : 0) << c.address.toStdString() << " " << c.reason;
    }
}

// The same tick is run twice, first with a plate held in lane B and then with both lanes free, so
// the difference comes from the lane and not from the settings.
TEST_F(StationDevices, DeviceCheckWaitsForFreeLanesAndStartsAMissingService) {
    core.settings.b.leftIP = "192.168.1.22";
    core.settings.b.leftScreen = "3";
    // Refresh "2" with the camera off line is the combination that a periodic check reconnects.
    core.settings.b.leftRefresh = "2";
    cameras.online.clear();
    b().admittedPlate = "闽B1";
    station.cameraTimerTimer();
    EXPECT_TRUE(devices.calls.isEmpty());

    b().admittedPlate.clear();
    // The service is installed but not running, which is the state in which the check starts it.
    scale.exists = true;
    station.cameraTimerTimer();
    EXPECT_TRUE(devices.calls.contains("open 2 192.168.1.22 3"));
    EXPECT_EQ(scale.starts, 1);
    EXPECT_TRUE(
        TestSupport::readGbkFile(velkLogUnit::NamedLogPath("velkCommLog")).contains("velkComm服务 未开启，关联启动"));
    // The busy mark must be down again once the check has finished.
    EXPECT_FALSE(core.cameraBusy);

    // With the service running, a full connect must not start it again, so the count stays at 1.
    scale.running = true;
    station.ConnectDevices(0);
    EXPECT_EQ(scale.starts, 1);
}

} // namespace
