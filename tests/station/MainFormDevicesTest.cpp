#include "devices/HDCameraControl.h"
#include "devices/HDFileOperate.h"
#include "station/ui/UFrmMain_orvane.h"
#include "tests/fakes/FakeMonitorCameraSdk.h"
#include "tests/fakes/FakeSpeech.h"
#include "tests/fakes/ModbusCoilServer.h"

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
