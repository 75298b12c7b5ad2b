#include "devices/HDCameraControl.h"
#include "devices/HDFileOperate.h"
#include "foundation/velkLogUnit.h"
#include "sim/lib/PlateCameraSim.h"
#include "station/ui/UFrmMain_orvane.h"
#include "tests/common/TestSupport.h"
#include "tests/fakes/FakeMonitorCameraSdk.h"
#include "tests/fakes/FakeSpeech.h"
#include "tests/fakes/ModbusCoilServer.h"

#include <QFrame>

#include <gtest/gtest.h>

#include <memory>

TEST(MainFormDevices, FormOwnsThePlcAndTheMonitorCamerasFromCreationToDestruction) {
    FakeSpeech speech;
    FakeMonitorCameraSdk* sdk = nullptr;
    MainFormDependencies deps;
    deps.monitorCameraSdk = [&sdk] {
        auto fake = std::make_unique<FakeMonitorCameraSdk>();
        sdk = fake.get();
        return std::unique_ptr<MonitorCam::MonitorCameraSdk>(std::move(fake));
    };
    auto form = std::make_unique<TFrmMain_orvane>(deps);
    ASSERT_NE(form->plc(), nullptr);
    ASSERT_NE(HDFileOperate::HDCamerasData, nullptr);
    EXPECT_EQ(HDFileOperate::HDCamerasData->Password, "807294");
    ASSERT_NE(HDCameraControl::HDCameraCtl, nullptr);
    ASSERT_NE(sdk, nullptr);
    EXPECT_EQ(sdk->inits, 1);

    // The PLC reads through the form's own client.
    ModbusCoilServer plcServer(TPLC_XinJe::AreaX, 16);
    plcServer.setCoil(TPLC_XinJe::AreaX + 1, true);
    form->plc()->setPort(plcServer.port());
    ASSERT_TRUE(form->plc()->ConnectPlc(form->plcClient(), "127.0.0.1", 0));
    ASSERT_TRUE(form->plc()->ReadPlcArea("X", 12));
    EXPECT_EQ(form->plc()->GetPlcInput("X1"), "1");

    HDFileOperate::HDCamerasData->Cameras[0].IP = "10.0.0.9";
    HDCameraControl::HDCameraCtl->InitHDCameraChannels(0);
    const int loginId = HDCameraControl::HDCameraCtl->LoginId(1);
    ASSERT_GT(loginId, 0);

    const int defaultLogin = HDCameraControl::HDCameraCtl->LoginId(2); // cameras 2 to 4 share "0.0.0.0"
    ASSERT_GT(defaultLogin, 0);

    form->setCanClose(true);
    form->close(); // FormClose stops every channel
    EXPECT_EQ(sdk->logouts, QList<int>({loginId, defaultLogin}));
    form.reset(); // FormDestroy frees the PLC and the control
    EXPECT_EQ(HDCameraControl::HDCameraCtl, nullptr);
}

// A plate camera's view shows it on line while its link is up, not because
// its address was taken; the connection log follows the link.
TEST(MainFormDevices, PlateCameraViewAndLogFollowTheLink) {
    FakeSpeech speech;
    MainFormDependencies deps;
    deps.monitorCameraSdk = [] { return std::unique_ptr<MonitorCam::MonitorCameraSdk>(new FakeMonitorCameraSdk); };
    auto form = std::make_unique<TFrmMain_orvane>(deps);
    quint16 port = 0;
    {
        Sim::PlateCameraSim probe; // a port where nothing listens once it is gone
        ASSERT_TRUE(probe.start());
        port = probe.port();
    }
    Station::LaneSettings& a = form->station().core().settings.a;
    a.leftIP = QStringLiteral("127.0.0.1:%1").arg(port);
    a.leftScreen = QStringLiteral("1");
    a.leftRefresh = QStringLiteral("2");
    const QString logPath = velkLogUnit::NamedLogPath(QStringLiteral("avelkCamera"));
    const qsizetype before = TestSupport::readGbkFile(logPath).size();
    const auto newLog = [&] { return TestSupport::readGbkFile(logPath).mid(before); };
    const QString connected = QStringLiteral("连接左边摄像头成功(离场重连) 地磅A");
    const QString offline = QStringLiteral("左边摄像头离线！地磅A");
    const auto hint = [&] { return form->carPanels[0]->toolTip(); };

    // The camera is off the network when the devices are connected.
    form->station().ConnectDevices(0);
    EXPECT_EQ(hint(), QStringLiteral("离线"));
    EXPECT_FALSE(newLog().contains(connected));
    ASSERT_TRUE(TestSupport::processUntil([&] { return newLog().contains(offline); })) << newLog().toStdString();
    EXPECT_EQ(hint(), QStringLiteral("离线"));
    // The device check reopens it, and says nothing new while it stays away.
    form->station().ConnectDevices(2);
    EXPECT_EQ(hint(), QStringLiteral("离线"));
    EXPECT_FALSE(newLog().contains(connected));

    // It comes on line: shown and logged once.
    Sim::PlateCameraSim camera(QStringLiteral("127.0.0.1"), port);
    ASSERT_TRUE(camera.start());
    ASSERT_TRUE(TestSupport::processUntil([&] { return hint() == QStringLiteral("在线"); }));
    EXPECT_EQ(newLog().count(connected), 1);

    // It drops: shown off line and logged again.
    camera.stop();
    ASSERT_TRUE(TestSupport::processUntil([&] { return hint() == QStringLiteral("离线"); }));
    EXPECT_EQ(newLog().count(offline), 2) << newLog().toStdString();
    EXPECT_EQ(newLog().count(connected), 1);
}
