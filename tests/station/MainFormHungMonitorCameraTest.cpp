// The real main screen, its timers running, against its peers on loopback
// (the fake weighing back-end, the scale-service simulator, the Modbus coil
// server, plate cameras 2 and 12 over the camera link and lane B's monitor
// cameras 3 and 4 over the monitor-camera link), while monitor camera 3 keeps
// its connection but answers nothing as lane B's weighing takes its pictures.
// The screen's thread never waits for it: the weighing goes on without that
// camera's picture, as when a picture fails, and with the other camera's.

#include "backend/UnitOrvane.h"
#include "devices/HDCameraControl.h"
#include "devices/UnitPLC_XinJe.h"
#include "platform/text/Gbk.h"
#include "sim/lib/MonitorCameraSim.h"
#include "sim/lib/PlateCameraSim.h"
#include "station/ui/UFrmMain_orvane.h"
#include "tests/common/StallWatch.h"
#include "tests/common/TestSupport.h"
#include "tests/fakes/FakeSpeech.h"
#include "tests/fakes/FakeWeighingBackend.h"
#include "tests/fakes/ModbusCoilServer.h"
#include "tests/fakes/ScaleSimProgram.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

using TestSupport::processUntil;
using TestSupport::runUntil;
using TestSupport::StallWatch;

const QString Plate = QStringLiteral("闽B54321");
const QString UploadedPicture = QStringLiteral("/upload/2026/12/monitor.jpg");

// The longest the screen's thread may be held while the camera hangs.
constexpr qint64 MaxStallMs = 200;

Sim::MonitorCameraSim::Options monitorAt(const char* address) {
    Sim::MonitorCameraSim::Options o;
    o.address = QString::fromLatin1(address);
    return o;
}

class MainFormHungMonitorCamera : public ::testing::Test {
protected:
    void SetUp() override {
        for (Sim::PlateCameraSim* c : {&camera2, &camera12}) {
            ASSERT_TRUE(c->start());
        }
        ASSERT_TRUE(monitor3.start());
        ASSERT_TRUE(monitor4.start());
        ASSERT_TRUE(plcServer.listening());
        ASSERT_TRUE(scale.start({"COM1=0", "COM2=0"}));

        backend.answerStationStart();
        backend.answerArrivalForEveryPlate();
        backend.server().on("/api/sys/pur/onceWeigh", R"({"code":0,"msg":"ok"})");
        backend.server().on("/api/sys/file/upload64Img",
                            QStringLiteral(R"({"code":0,"data":{"data":"%1"}})").arg(UploadedPicture).toStdString());

        // Lane B only: plate cameras 2 and 12, monitor channels 3 and 4 whose
        // pictures are uploaded (a failed upload stops the weighing), its
        // automatic weighing every second, without curtains.
        const QString settings =
            QStringLiteral("[FRMMAIN_ORVANE]\r\nMACHINECODE=dev-1\r\nWEIGHTIP=127.0.0.1\r\nAENABLED=0\r\n"
                           "BENABLED=1\r\nBCAPTION=COM2\r\nBLEFTIP=%1\r\nBLEFTSCREEN=3\r\nBLEFTENABLED=2\r\n"
                           "BRIGHTIP=%2\r\nBRIGHTSCREEN=4\r\nBRIGHTENABLED=3\r\nBINTERVAL=1000\r\n"
                           "BMIDIP=%3\r\nBMIDSCREEN=3\r\nBMIDENABLED=1\r\n"
                           "BMIDIP2=%4\r\nBMIDSCREEN2=4\r\nBMIDENABLED2=1\r\n"
                           "OV_PLATFORMURL=%5\r\nOV_LOGINUSER=Admin\r\nOV_LOGINPWD=%6\r\n")
                .arg(camera2.cameraAddress(), camera12.cameraAddress(), monitor3.server().address(),
                     monitor4.server().address(), backend.server().url(), FakeWeighingBackend::Password);
        ASSERT_TRUE(TestSupport::writeFile(TestSupport::programDir() + "/bin/FormLayout.ini", Gbk::encode(settings)));
        const QString cameras = QStringLiteral("[CAMERA]\r\nIP=\r\nIP2=\r\nIP3=%1\r\nTheadPort3=%2\r\n"
                                               "IP4=%3\r\nTheadPort4=%4\r\n")
                                    .arg(monitor3.server().address())
                                    .arg(monitor3.port())
                                    .arg(monitor4.server().address())
                                    .arg(monitor4.port());
        ASSERT_TRUE(TestSupport::writeFile(TestSupport::programDir() + "/HDCamera.ini", Gbk::encode(cameras)));

        MainFormDependencies deps;
        deps.scaleServicePort = scale.port();
        form = std::make_unique<TFrmMain_orvane>(deps);
        form->plc()->setPort(plcServer.port());
        form->ShowMaximisedOnScreen();
        for (Sim::PlateCameraSim* c : {&camera2, &camera12}) {
            ASSERT_TRUE(c->server().waitForClients(1, 3000));
        }
        ASSERT_TRUE(runUntil(
            [&] {
                return HDCameraControl::HDCameraCtl && HDCameraControl::HDCameraCtl->PlayHandle(3) > 0 &&
                       HDCameraControl::HDCameraCtl->PlayHandle(4) > 0;
            },
            5000));
        // The lane B scale has been read empty: a plate is admitted at once.
        ASSERT_TRUE(runUntil([&] { return !form->laneB().weightValue.isEmpty(); }, 5000));
    }
    void TearDown() override {
        form.reset();
        QFile::remove(TestSupport::programDir() + "/bin/FormLayout.ini");
        QFile::remove(TestSupport::programDir() + "/HDCamera.ini");
        scale.stop();
        UnitOrvane::LoginPwd.clear();
    }

    std::vector<FakeHttpServer::Recorded> weighingsOf(const QString& plate) {
        std::vector<FakeHttpServer::Recorded> found;
        for (const auto& r : backend.server().requests("/api/sys/pur/onceWeigh")) {
            if (r.text().contains(plate)) {
                found.push_back(r);
            }
        }
        return found;
    }

    FakeSpeech speech;
    FakeWeighingBackend backend;
    Sim::PlateCameraSim camera2;
    Sim::PlateCameraSim camera12;
    Sim::MonitorCameraSim monitor3{monitorAt("127.0.0.3")};
    Sim::MonitorCameraSim monitor4{monitorAt("127.0.0.4")};
    ModbusCoilServer plcServer{TPLC_XinJe::AreaX, 16};
    ScaleSimProgram scale;
    std::unique_ptr<TFrmMain_orvane> form;
};

TEST_F(MainFormHungMonitorCamera, AWeighingsPicturesDoNotWaitForAHangingMonitorCamera) {
    monitor3.setAnswering(false);
    StallWatch watch;
    camera2.sendPlate(Plate);
    ASSERT_TRUE(runUntil([&] { return form->edt_carNo_output->text() == Plate; }, 5000));
    scale.send("COM2 18000 stable");
    ASSERT_TRUE(runUntil([&] { return weighingsOf(Plate).size() == 1; }, 30000));

    EXPECT_LT(watch.longest(), MaxStallMs);
    // The hanging camera was asked for its pictures.
    EXPECT_TRUE(monitor3.server().waitForRequests(QStringLiteral("snapshot"), 1, 0));
    // Recorded without camera 3's picture, with camera 4's taken and uploaded.
    const Station::Lane& lane = form->laneB();
    EXPECT_TRUE(lane.imageLeft.isEmpty()) << lane.imageLeft.toStdString();
    EXPECT_TRUE(lane.imageRight.startsWith(QStringLiteral("Log/127.0.0.4/"))) << lane.imageRight.toStdString();
    EXPECT_TRUE(QFile::exists(TestSupport::programDir() + "/" + lane.imageRight));
    EXPECT_EQ(lane.imageRightUrl, UploadedPicture);
    EXPECT_EQ(backend.server().count("/api/sys/file/upload64Img"), 1);
    EXPECT_TRUE(weighingsOf(Plate).front().text().contains(UploadedPicture));
}

} // namespace
