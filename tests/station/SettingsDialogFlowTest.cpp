// The hot keys and the run of a settings dialog on the core, with a port that
// records what the screen is asked to do.

#include "station/core/SettingsDialogFlow.h"
#include "backend/UnitOrvane.h"
#include "foundation/velkLogUnit.h"
#include "tests/common/TestSupport.h"
#include "tests/station/StationCoreFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>

using namespace Station;

namespace {

class RecordingPort final : public SettingsDialogPort {
public:
    QStringList calls;
    bool password = true;
    // Plays the operator: it may edit the fields in place, and its return value stands for confirm
    // (true) or cancel (false). It runs while the flow is still inside OpenSettingsDialog, so
    // tests also use it to let a truck arrive or a second hot key come in at that moment.
    std::function<bool(DevicesDialogFields&)> devicesDialog = [](DevicesDialogFields&) { return true; };
    std::function<bool()> backendForm = [] { return true; };
    std::optional<BackendClientSettings> formClient; // what the form chose, if anything
    bool chooser = true;
    // The chooser's answer is a plain bool, so events that happen while it is open need a hook of
    // their own.
    std::function<void()> whileChooserOpen = [] {};
    std::optional<BackendClientSettings> chooserClient;
    QString logoUrl;
    QString chooserUrl;
    int chooserMode = -1;
    // The call list notes just "interval" for a timer; the milliseconds are kept here by timer, so
    // a test can check the values without fixing the order in which the timers are set.
    std::map<StationTimer, int> intervals;

    void announce(const QString& text, int lane) override {
        calls << QStringLiteral("announce %1 %2").arg(lane).arg(text);
    }
    bool askPassword(const QString& expected) override {
        calls << QStringLiteral("password ") + expected;
        return password;
    }
    bool runDevicesDialog(DevicesDialogFields& fields, const QString& logo) override {
        calls << QStringLiteral("devices dialog");
        logoUrl = logo;
        return devicesDialog(fields);
    }
    bool runBackendForm(std::optional<BackendClientSettings>& client) override {
        calls << QStringLiteral("backend form");
        // Copied before the callback runs, so a callback that changed formClient would be too late
        // for this call. The address chooser does it the other way round: its hook runs first and
        // chooserClient is read afterwards.
        client = formClient;
        return backendForm();
    }
    bool runAddressChooser(const QString& url, int mode, std::optional<BackendClientSettings>& client) override {
        calls << QStringLiteral("address chooser");
        chooserUrl = url;
        chooserMode = mode;
        whileChooserOpen();
        client = chooserClient;
        return chooser;
    }
    void showTestButtonA() override { calls << QStringLiteral("test button"); }
    bool writes = true;
    // What the settings file would have received: the core's settings and the back-end client.
    std::function<void()> onWrite = [] {};
    bool writeSettings() override {
        calls << QStringLiteral("write");
        // Runs during the write, before the result is given, so a test can look at the settings as
        // they stand at exactly that moment. It runs for a write that reports failure as well.
        onWrite();
        return writes;
    }
    void storeMonitorCameraAddresses(const QString& a, const QString& a2, const QString& b,
                                     const QString& b2) override {
        // An empty address leaves its place blank but keeps the separating spaces: with a "x", b2
        // "y" and the two between empty the entry is "monitor x", three spaces, "y". Four empty
        // addresses give "monitor" and four spaces, which the expected lists below rely on.
        calls << QStringLiteral("monitor %1 %2 %3 %4").arg(a, a2, b, b2);
    }
    void connectDevices(int reason) override { calls << QStringLiteral("connect %1").arg(reason); }
    void setTimerInterval(StationTimer timer, int ms) override {
        intervals[timer] = ms;
        calls << QStringLiteral("interval");
    }
    void loadBackend() override { calls << QStringLiteral("load backend"); }
    void waitForFreeLanes() override { calls << QStringLiteral("wait"); }
};

// The entry askPassword leaves when the flow hands it the default password. It is the first entry
// of a dialog that gets past the truck check.
const QString ExpectedPassword = QStringLiteral("password ") + UnitOrvane::DefaultReprintPwd;

class SettingsDialogFlowTest : public StationCoreFixture {
protected:
    void SetUp() override {
        StationCoreFixture::SetUp();
        // Connects the fixture's station with the flow: ReloadConfiguration can then have settings
        // that still wait taken over through AdoptPending. The two reload tests below depend on
        // this link.
        station.setWaitingSettingsAdoption([this] { flow.AdoptPending(); });
    }
    // Declared before flow, because members are built in this order and flow is constructed with
    // the port.
    RecordingPort port;
    SettingsDialogFlow flow{core, port};
};

} // namespace

// Ctrl is what counts: Shift may be held as well, while Alt alone or no modifier gives no action.
// Ctrl+E depends on the updateWeight text too and acts for "0", but not for "1" or an empty text.
TEST(SettingsHotKeys, CtrlCombinationsAndTheTestWeightSwitch) {
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* updateWeight;
        HotKey action;
        // The number OpenSettingsDialog takes; 0 means the key opens no settings dialog. Reprint
        // shows that a key can have an action and still give 0 here.
        int dialog;
    };
    const Case cases[] = {
        {Qt::Key_Q, Qt::ControlModifier, "", HotKey::DevicesDialog, 1},
        {Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier, "", HotKey::DevicesDialog, 1},
        {Qt::Key_Q, Qt::NoModifier, "", HotKey::None, 0},
        {Qt::Key_Q, Qt::AltModifier, "", HotKey::None, 0},
        {Qt::Key_W, Qt::ControlModifier, "", HotKey::BackendForm, 2},
        {Qt::Key_E, Qt::ControlModifier, "0", HotKey::TestWeight, 3},
        {Qt::Key_E, Qt::ControlModifier, "1", HotKey::None, 0},
        {Qt::Key_E, Qt::ControlModifier, "", HotKey::None, 0},
        {Qt::Key_T, Qt::ControlModifier, "1", HotKey::AddressChooser, 4},
        {Qt::Key_P, Qt::ControlModifier, "", HotKey::Reprint, 0},
        {Qt::Key_A, Qt::ControlModifier, "0", HotKey::None, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "key " << c.key << " updateWeight '" << c.updateWeight << "'");
        const HotKey action = HotKeyFor(c.key, c.modifiers, QString::fromUtf8(c.updateWeight));
        EXPECT_EQ(action, c.action);
        EXPECT_EQ(SettingsDialogFor(action), c.dialog);
    }
}

TEST_F(SettingsDialogFlowTest, ATruckOnEitherLaneRefusesEveryDialogWithoutAskingThePassword) {
    for (int lane : {1, 2}) {
        for (int which : {1, 2, 3, 4}) {
            SCOPED_TRACE(::testing::Message() << "lane " << lane << " dialog " << which);
            // An admitted plate is what marks a lane as occupied. It is cleared again at the end
            // of the round, otherwise lane 1 would still be blocked while lane 2 is tried and the
            // check of lane 2 would prove nothing.
            core.lane(lane).admittedPlate = QStringLiteral("闽A12345");
            port.calls.clear();
            flow.OpenSettingsDialog(which);
            // The announcement is the whole list: the lanes are looked at before the password is
            // asked.
            EXPECT_EQ(port.calls, QStringList{QStringLiteral("announce 0 地磅上有车牌号,不能改配置")});
            core.lane(lane).admittedPlate.clear();
        }
    }
}

TEST_F(SettingsDialogFlowTest, AWrongPasswordDoesNothing) {
    port.password = false;
    for (int which : {1, 2, 3, 4}) {
        port.calls.clear();
        flow.OpenSettingsDialog(which);
        // The list ends with the password question, so no dialog was shown and nothing was
        // written.
        EXPECT_EQ(port.calls, QStringList{ExpectedPassword}) << which;
    }
    port.calls.clear();
    // A number outside 1 to 4 is dropped before the password question.
    flow.OpenSettingsDialog(5);
    EXPECT_TRUE(port.calls.isEmpty());
}

// Order after a confirm on free lanes: write the file, pass on the monitor addresses, reconnect
// the devices, then set four timers. The second half cancels the same dialog and expects the
// sequence to stop right after it.
TEST_F(SettingsDialogFlowTest, AConfirmedDevicesDialogIsWrittenReconnectedAndTimed) {
    UnitOrvane::PlatformUrl = QStringLiteral("http://192.168.0.2:26000/");
    core.settings.a.midIP = QStringLiteral("192.168.0.31");
    // A waiting plate is not an admitted one: it does not block the dialog, and it must still be
    // there after the settings have been applied.
    core.input.waitingPlate = QStringLiteral("闽A9"); // the lanes are not touched
    port.devicesDialog = [](DevicesDialogFields& f) {
        // The address set as midIP of lane A appears in the LeftMonitor slot of the dialog's
        // camera list.
        EXPECT_EQ(f.a.cameras[LeftMonitor].address, "192.168.0.31");
        f.weightIPRate = QStringLiteral("300");
        f.rasterIPRate = QStringLiteral("abc"); // read back as 0: the timer keeps its default
        f.a.interval = QStringLiteral("6000");
        f.b.interval = QStringLiteral("");
        f.b.cameras[RightMonitor].address = QStringLiteral("192.168.0.34");
        f.printExcel = true;
        return true;
    };
    flow.OpenSettingsDialog(1);
    EXPECT_EQ(port.calls,
              QStringList({ExpectedPassword, QStringLiteral("devices dialog"), QStringLiteral("write"),
                           QStringLiteral("monitor 192.168.0.31   192.168.0.34"), QStringLiteral("connect 0"),
                           QStringLiteral("interval"), QStringLiteral("interval"), QStringLiteral("interval"),
                           QStringLiteral("interval")}));
    // Built from the platform address by appending logo.jpg; the address already ends in a slash.
    EXPECT_EQ(port.logoUrl, "http://192.168.0.2:26000/logo.jpg");
    EXPECT_EQ(port.intervals[StationTimer::Weight], 300);
    // Fallbacks for unusable texts: "abc" leaves the raster timer at 800 and the empty interval of
    // lane B gives 10000 for the output timer, while the usable "300" and "6000" are taken as they
    // are.
    EXPECT_EQ(port.intervals[StationTimer::Raster], 800);
    EXPECT_EQ(port.intervals[StationTimer::Input], 6000);
    EXPECT_EQ(port.intervals[StationTimer::Output], 10000);
    // Uses count, since the index operator of the map would insert the missing timer and return 0.
    EXPECT_EQ(port.intervals.count(StationTimer::Camera), 0u);
    EXPECT_EQ(core.settings.weightIPRate, "300");
    EXPECT_TRUE(core.excelOut);
    EXPECT_EQ(core.input.waitingPlate, "闽A9");
    EXPECT_FALSE(flow.pending());

    port.calls.clear();
    port.devicesDialog = [](DevicesDialogFields& f) {
        // The edit goes into the dialog's own fields. Because the answer is cancel, the 300
        // confirmed earlier must survive in the core.
        f.weightIPRate = QStringLiteral("999");
        return false;
    };
    flow.OpenSettingsDialog(1);
    EXPECT_EQ(port.calls, QStringList({ExpectedPassword, QStringLiteral("devices dialog")}));
    EXPECT_EQ(core.settings.weightIPRate, "300"); // a cancelled dialog changes nothing
}

// Dialogs 2 and 4 share their ending: a confirm writes and then loads the back-end, a cancel stops
// after the dialog. Dialog 3 differs, as it has nothing to confirm and writes nothing.
TEST_F(SettingsDialogFlowTest, TheBackendDialogsWriteAndReloadTheBackend) {
    UnitOrvane::PlatformUrl = QStringLiteral("http://10.0.0.1:26000/");
    flow.OpenSettingsDialog(2);
    EXPECT_EQ(port.calls, QStringList({ExpectedPassword, QStringLiteral("backend form"), QStringLiteral("write"),
                                       QStringLiteral("load backend")}));
    port.calls.clear();
    port.backendForm = [] { return false; };
    flow.OpenSettingsDialog(2);
    EXPECT_EQ(port.calls, QStringList({ExpectedPassword, QStringLiteral("backend form")}));

    port.calls.clear();
    flow.OpenSettingsDialog(4);
    EXPECT_EQ(port.calls, QStringList({ExpectedPassword, QStringLiteral("address chooser"), QStringLiteral("write"),
                                       QStringLiteral("load backend")}));
    EXPECT_EQ(port.chooserUrl, "http://10.0.0.1:26000/");
    // Opened by its own number the chooser runs in mode 1; the button inside the back-end form
    // opens it in mode 0.
    EXPECT_EQ(port.chooserMode, 1);
    port.calls.clear();
    port.chooser = false;
    flow.OpenSettingsDialog(4);
    EXPECT_EQ(port.calls, QStringList({ExpectedPassword, QStringLiteral("address chooser")}));

    port.calls.clear();
    flow.OpenSettingsDialog(3);
    EXPECT_EQ(port.calls, QStringList({ExpectedPassword, QStringLiteral("test button")}));
}

// A modal dialog keeps handling events, so OpenSettingsDialog can be entered again before the
// first call has returned. The inner call must leave no trace, not even a second password
// question.
TEST_F(SettingsDialogFlowTest, AHotKeyWhileADialogIsUpOpensNothing) {
    port.devicesDialog = [this](DevicesDialogFields&) {
        flow.OpenSettingsDialog(2); // e.g. Ctrl+W handled while the devices dialog waits
        return false;
    };
    flow.OpenSettingsDialog(1);
    EXPECT_EQ(port.calls, QStringList({ExpectedPassword, QStringLiteral("devices dialog")}));
    port.calls.clear();
    flow.OpenSettingsDialog(2); // and once it is closed the next one opens
    // Entry 0 is the password question, entry 1 the dialog. The first dialog was cancelled, so the
    // block has to be lifted after a cancel too.
    EXPECT_EQ(port.calls.value(1), QStringLiteral("backend form"));
}

// A write that reports failure does not stop the sequence: the back-end is loaded all the same,
// and the failure goes to the ErrorLog file.
TEST_F(SettingsDialogFlowTest, AFailedWriteIsLoggedAndTheSettingsStillApply) {
    port.writes = false;
    flow.OpenSettingsDialog(2);
    EXPECT_EQ(port.calls, QStringList({ExpectedPassword, QStringLiteral("backend form"), QStringLiteral("write"),
                                       QStringLiteral("load backend")}));
    EXPECT_TRUE(TestSupport::readGbkFile(velkLogUnit::NamedLogPath(QStringLiteral("ErrorLog")))
                    .contains(QStringLiteral("配置文件保存失败")));
}

TEST_F(SettingsDialogFlowTest, SettingsConfirmedWhileATruckCameWaitForFreeLanes) {
    // A truck is admitted on lane B while the devices dialog is open.
    port.devicesDialog = [this](DevicesDialogFields& f) {
        // Set inside the dialog, after the check at opening has passed. The flow therefore has to
        // look at the lanes a second time after the confirm, which is why the file is written but
        // neither the monitor addresses nor the connection follow.
        core.output.admittedPlate = QStringLiteral("闽B7");
        f.rasterIp = QStringLiteral("192.168.0.77");
        return true;
    };
    flow.OpenSettingsDialog(1);
    EXPECT_EQ(port.calls,
              QStringList({ExpectedPassword, QStringLiteral("devices dialog"), QStringLiteral("write"),
                           QStringLiteral("announce 0 配置已保存,等待地磅空闲后生效"), QStringLiteral("wait")}));
    EXPECT_TRUE(flow.pending());

    // Lane B leaves, but another truck comes while the back-end form is open: its load waits too.
    core.output.admittedPlate.clear();
    port.calls.clear();
    // The form may be opened although device settings are still waiting, because lane B is free at
    // that moment. The truck that comes during the form then makes the back-end load wait beside
    // them.
    port.backendForm = [this] {
        core.output.admittedPlate = QStringLiteral("闽B7");
        return true;
    };
    flow.OpenSettingsDialog(2);
    EXPECT_TRUE(port.calls.contains(QStringLiteral("write")));
    EXPECT_FALSE(port.calls.contains(QStringLiteral("load backend")));

    port.calls.clear();
    // An occupied lane makes the attempt return false without a single port call. Both waiting
    // parts stay for the next attempt.
    EXPECT_FALSE(flow.ApplyPending());
    EXPECT_TRUE(port.calls.isEmpty());

    core.output.admittedPlate.clear();
    // One call now carries out both parts, devices first: monitor addresses, connection, four
    // timers, and the back-end load last.
    EXPECT_TRUE(flow.ApplyPending());
    EXPECT_EQ(port.calls.mid(0, 2), QStringList({QStringLiteral("monitor    "), QStringLiteral("connect 0")}));
    EXPECT_EQ(port.calls.count(QStringLiteral("interval")), 4);
    EXPECT_EQ(port.calls.last(), "load backend");
    EXPECT_FALSE(flow.pending());
    port.calls.clear();
    EXPECT_TRUE(flow.ApplyPending()); // nothing waits any more
    EXPECT_TRUE(port.calls.isEmpty());
}

TEST_F(SettingsDialogFlowTest, AReloadDoesWhatWaitingSettingsHadLeft) {
    // Marks both parts as waiting directly, with no dialog before it. After the reload neither may
    // still be waiting, otherwise ApplyPending would repeat the work.
    core.devicesApplyPending = true;
    core.backendLoadPending = true;
    station.ReloadConfiguration();
    EXPECT_FALSE(flow.pending());
    port.calls.clear();
    EXPECT_TRUE(flow.ApplyPending());
    EXPECT_TRUE(port.calls.isEmpty());
}

// What a lane talks to or reads (back-end client, scale service and ports,
// curtains, cameras) stays as it was under a truck: the settings file gets the
// confirmed values at once, the lanes only once both are free.
TEST_F(SettingsDialogFlowTest, WhatTheLanesTalkToChangesOnlyOnceBothAreFree) {
    // The back-end client lives in UnitOrvane's global fields, which outlast this test, so the
    // values found here are put back at the end.
    const BackendClientSettings opened = BackendClientSettings::current();
    BackendClientSettings::Stored(QStringLiteral("http://10.0.0.1:26000/"), QStringLiteral("Admin"),
                                  QStringLiteral("7"), QStringLiteral("一厂"), QStringLiteral("digest-1"))
        .restore();
    // Given a text so that it can be seen later whether the login token was kept or emptied.
    UnitOrvane::Token = QStringLiteral("token-1");
    core.settings.weightIP = QStringLiteral("127.0.0.1");
    core.settings.a.caption = QStringLiteral("comm");
    core.settings.a.leftIP = QStringLiteral("192.168.0.11");
    core.settings.a.leftScreen = QStringLiteral("1");

    // What the file receives at each write.
    StationSettings written;
    BackendClientSettings writtenClient;
    // Takes a copy of both at the moment of the write. During the write the core holds the
    // confirmed values, and once OpenSettingsDialog has returned it holds the old ones again;
    // comparing afterwards alone would miss the first half.
    port.onWrite = [&] {
        written = core.settings;
        writtenClient = BackendClientSettings::current();
    };
    // A truck is admitted on lane A while the dialog is open.
    port.devicesDialog = [this](DevicesDialogFields& f) {
        // From here on the confirm meets an occupied lane, so the values edited below must reach
        // the file but not the running settings.
        core.input.admittedPlate = QStringLiteral("闽A7");
        f.weightIp = QStringLiteral("127.0.0.2");
        f.a.caption = QStringLiteral("comm2");
        f.a.cameras[LeftPlate].address = QStringLiteral("192.168.0.12");
        f.b.cameras[RightMonitor].address = QStringLiteral("192.168.0.34");
        f.b.cameras[RightMonitor].screen = 4;
        f.a.rasterEnabled = true;
        f.a.leftCurtain = QStringLiteral("X0");
        f.a.rightCurtain = QStringLiteral("X1");
        f.rasterIp = QStringLiteral("192.168.0.77");
        return true;
    };
    flow.OpenSettingsDialog(1);
    EXPECT_EQ(written.weightIP, "127.0.0.2");
    EXPECT_EQ(written.a.caption, "comm2");
    EXPECT_EQ(written.a.leftIP, "192.168.0.12");
    EXPECT_TRUE(written.a.rasterEnabled);
    EXPECT_EQ(written.rasterIP, "192.168.0.77");
    EXPECT_EQ(core.settings.weightIP, "127.0.0.1");
    EXPECT_EQ(core.settings.a.caption, "comm");
    EXPECT_EQ(core.settings.a.leftIP, "192.168.0.11");
    EXPECT_FALSE(core.settings.a.rasterEnabled);
    EXPECT_TRUE(core.settings.rasterIP.isEmpty());
    EXPECT_EQ(port.calls,
              QStringList({ExpectedPassword, QStringLiteral("devices dialog"), QStringLiteral("write"),
                           QStringLiteral("announce 0 配置已保存,等待地磅空闲后生效"), QStringLiteral("wait")}));

    port.calls.clear();
    EXPECT_FALSE(flow.ApplyPending()); // still a truck on lane A
    EXPECT_TRUE(port.calls.isEmpty());
    EXPECT_EQ(core.settings.weightIP, "127.0.0.1");

    core.input.admittedPlate.clear();
    EXPECT_TRUE(flow.ApplyPending());
    // Just the right monitor of lane B has an address, hence three blank places before it.
    EXPECT_EQ(port.calls.mid(0, 2),
              QStringList({QStringLiteral("monitor    192.168.0.34"), QStringLiteral("connect 0")}));
    EXPECT_EQ(core.settings.weightIP, "127.0.0.2");
    EXPECT_EQ(core.settings.a.caption, "comm2");
    EXPECT_EQ(core.settings.a.leftIP, "192.168.0.12");
    EXPECT_TRUE(core.settings.a.rasterEnabled);
    EXPECT_EQ(core.settings.rasterIP, "192.168.0.77");

    // The back-end form and the address chooser hand on the client they chose.
    for (int which : {2, 4}) {
        SCOPED_TRACE(which);
        const QString url = QStringLiteral("http://10.0.0.%1:26000/").arg(which);
        const BackendClientSettings chosen = BackendClientSettings::Stored(
            url, QStringLiteral("zhang"), QStringLiteral("3"), QStringLiteral("水泥厂"), QStringLiteral("digest-2"));
        (which == 2 ? port.formClient : port.chooserClient) = chosen;
        // In the second round this is the client taken over in the first, with the token already
        // empty.
        const BackendClientSettings before = BackendClientSettings::current();
        const auto truckComes = [this] { core.input.admittedPlate = QStringLiteral("闽A8"); };
        port.backendForm = [truckComes] {
            truckComes();
            return true;
        };
        // The truck has to arrive while the chooser is open; before that the flow would refuse to
        // open it.
        port.whileChooserOpen = truckComes;
        port.calls.clear();
        flow.OpenSettingsDialog(which);
        EXPECT_EQ(writtenClient.platformUrl, url);
        EXPECT_EQ(writtenClient.loginUser, "zhang");
        EXPECT_EQ(writtenClient.loginPwd, "digest-2");
        EXPECT_EQ(UnitOrvane::PlatformUrl, before.platformUrl);
        EXPECT_EQ(UnitOrvane::LoginUser, before.loginUser);
        EXPECT_EQ(UnitOrvane::LoginPwd, before.loginPwd);
        EXPECT_EQ(UnitOrvane::Token, before.token);
        EXPECT_FALSE(port.calls.contains(QStringLiteral("load backend")));
        EXPECT_TRUE(port.calls.contains(QStringLiteral("announce 0 配置已保存,等待地磅空闲后生效")));

        EXPECT_FALSE(flow.ApplyPending());
        EXPECT_EQ(UnitOrvane::PlatformUrl, before.platformUrl);
        core.input.admittedPlate.clear();
        port.calls.clear();
        EXPECT_TRUE(flow.ApplyPending());
        // No device settings wait in this round, so freeing the lane leads to the back-end load
        // and nothing else.
        EXPECT_EQ(port.calls, QStringList{QStringLiteral("load backend")});
        EXPECT_EQ(UnitOrvane::PlatformUrl, url);
        EXPECT_EQ(UnitOrvane::LoginUser, "zhang");
        EXPECT_EQ(UnitOrvane::LoginTissueName, "水泥厂");
        EXPECT_EQ(UnitOrvane::LoginPwd, "digest-2");
        EXPECT_TRUE(UnitOrvane::Token.isEmpty()); // the next call logs in to the new back-end
    }

    // On free lanes the chosen client holds at once.
    port.whileChooserOpen = [] {};
    port.chooserClient =
        BackendClientSettings::Stored(QStringLiteral("http://10.0.0.5:26000/"), QStringLiteral("zhang"),
                                      QStringLiteral("3"), QStringLiteral("水泥厂"), QStringLiteral("digest-2"));
    port.calls.clear();
    flow.OpenSettingsDialog(4);
    EXPECT_EQ(UnitOrvane::PlatformUrl, "http://10.0.0.5:26000/");
    EXPECT_EQ(port.calls.last(), "load backend");
    EXPECT_FALSE(flow.pending());
    opened.restore();
}

// Unlike ApplyPending, a reload does not wait for the lanes: the truck is still admitted on lane B
// when ReloadConfiguration takes over the waiting settings.
TEST_F(SettingsDialogFlowTest, AReloadPutsTheWaitingSettingsIntoEffect) {
    const BackendClientSettings opened = BackendClientSettings::current();
    core.settings.weightIP = QStringLiteral("127.0.0.1");
    port.devicesDialog = [this](DevicesDialogFields& f) {
        core.output.admittedPlate = QStringLiteral("闽B7");
        f.weightIp = QStringLiteral("127.0.0.2");
        return true;
    };
    flow.OpenSettingsDialog(1);
    ASSERT_TRUE(flow.pending());
    EXPECT_EQ(core.settings.weightIP, "127.0.0.1");
    port.calls.clear();
    station.ReloadConfiguration();
    EXPECT_FALSE(flow.pending());
    EXPECT_EQ(core.settings.weightIP, "127.0.0.2");
    // Taking over during a reload passes on the monitor addresses but asks the port for no
    // connection, timers or back-end load.
    EXPECT_EQ(port.calls, QStringList{QStringLiteral("monitor    ")});

    // No stored login in the chosen client: the reload asks no back-end.
    port.formClient = BackendClientSettings::Stored(QStringLiteral("http://10.0.0.9:26000/"), QStringLiteral("li"),
                                                    QString(), QString(), QString());
    port.backendForm = [this] {
        core.output.admittedPlate = QStringLiteral("闽B7");
        return true;
    };
    // Opens without a plate being cleared here. Dialogs are refused while a plate is admitted, so
    // the reload above must have emptied lane B; the callback then admits the truck again.
    flow.OpenSettingsDialog(2);
    ASSERT_TRUE(flow.pending());
    EXPECT_NE(UnitOrvane::PlatformUrl, "http://10.0.0.9:26000/");
    station.ReloadConfiguration();
    EXPECT_FALSE(flow.pending());
    EXPECT_EQ(UnitOrvane::PlatformUrl, "http://10.0.0.9:26000/");
    EXPECT_EQ(UnitOrvane::LoginUser, "li");
    port.calls.clear();
    // Nothing is left to do after the reload, so the answer is true and the port stays untouched.
    EXPECT_TRUE(flow.ApplyPending());
    EXPECT_TRUE(port.calls.isEmpty());
    opened.restore();
}
