// The real main screen, its timers running, against its peers on loopback
// (the fake weighing back-end, the scale-service simulator, the Modbus coil
// server and plate cameras 1, 11, 2 and 12 over the camera link), while lane
// A's exit camera 11 is lost: it stops taking connections, or it keeps its
// connection and answers nothing. Ten announcements on lane A meanwhile never
// hold the screen's thread, the well camera of the lane shows every one, the
// lost camera's outage is logged once, and lane B weighs its truck.

#include "backend/UnitOrvane.h"
#include "devices/UnitCarnoCamera.h"
#include "devices/UnitPLC_XinJe.h"
#include "foundation/velkLogUnit.h"
#include "platform/text/Gbk.h"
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

const QString PlateB = QStringLiteral("闽B54321");

// The longest the screen's thread may be held while the camera is lost.
constexpr qint64 MaxStallMs = 200;

class MainFormLostCamera : public ::testing::Test {
protected:
    void SetUp() override {
        for (Sim::PlateCameraSim* c : {&camera1, &camera11, &camera2, &camera12}) {
            ASSERT_TRUE(c->start());
        }
        ASSERT_TRUE(plcServer.listening());
        ASSERT_TRUE(scale.start({"COM1=0", "COM2=0"}));

        backend.answerStationStart();
        backend.answerArrivalForEveryPlate();
        backend.server().on("/api/sys/pur/onceWeigh", R"({"code":0,"msg":"ok"})");

        // Lane A: cameras 1 and 11, no truck. Lane B: cameras 2 and 12, its
        // automatic weighing every second, without curtains.
        const QString settings =
            QStringLiteral("[FRMMAIN_ORVANE]\r\nMACHINECODE=dev-1\r\nWEIGHTIP=127.0.0.1\r\nAENABLED=1\r\n"
                           "ACAPTION=COM1\r\nALEFTIP=%1\r\nALEFTSCREEN=1\r\nALEFTENABLED=2\r\n"
                           "ARIGHTIP=%2\r\nARIGHTSCREEN=2\r\nARIGHTENABLED=3\r\nAINTERVAL=600000\r\n"
                           "BENABLED=1\r\nBCAPTION=COM2\r\nBLEFTIP=%3\r\nBLEFTSCREEN=3\r\nBLEFTENABLED=2\r\n"
                           "BRIGHTIP=%4\r\nBRIGHTSCREEN=4\r\nBRIGHTENABLED=3\r\nBINTERVAL=1000\r\n"
                           "OV_PLATFORMURL=%5\r\nOV_LOGINUSER=Admin\r\nOV_LOGINPWD=%6\r\n")
                .arg(camera1.cameraAddress(), camera11.cameraAddress(), camera2.cameraAddress(),
                     camera12.cameraAddress(), backend.server().url(), FakeWeighingBackend::Password);
        ASSERT_TRUE(TestSupport::writeFile(TestSupport::programDir() + "/bin/FormLayout.ini", Gbk::encode(settings)));

        MainFormDependencies deps;
        deps.scaleServicePort = scale.port();
        form = std::make_unique<TFrmMain_orvane>(deps);
        form->plc()->setPort(plcServer.port());
        form->ShowMaximisedOnScreen();
        for (Sim::PlateCameraSim* c : {&camera1, &camera11, &camera2, &camera12}) {
            ASSERT_TRUE(c->server().waitForClients(1, 3000));
        }
        ASSERT_TRUE(runUntil([&] { return UnitCarnoCamera::CarnoCamera11->IsLinkUp(); }, 5000));
        // The lane B scale has been read empty: a plate is admitted at once.
        ASSERT_TRUE(runUntil([&] { return !form->laneB().weightValue.isEmpty(); }, 5000));
    }
    void TearDown() override {
        form.reset();
        QFile::remove(TestSupport::programDir() + "/bin/FormLayout.ini");
        scale.stop();
        UnitOrvane::LoginPwd.clear();
    }

    int weighingsOf(const QString& plate) {
        int n = 0;
        for (const auto& r : backend.server().requests("/api/sys/pur/onceWeigh")) {
            n += r.text().contains(plate) ? 1 : 0;
        }
        return n;
    }
    int serialFramesAt(const Sim::PlateCameraSim& camera, const QByteArray& frame) const {
        const QList<QByteArray> got = camera.serialReceived();
        return int(std::count(got.begin(), got.end(), frame));
    }

    FakeSpeech speech;
    FakeWeighingBackend backend;
    Sim::PlateCameraSim camera1;
    Sim::PlateCameraSim camera11;
    Sim::PlateCameraSim camera2;
    Sim::PlateCameraSim camera12;
    ModbusCoilServer plcServer{TPLC_XinJe::AreaX, 16};
    ScaleSimProgram scale;
    std::unique_ptr<TFrmMain_orvane> form;
};

// Camera 11 is lost in either way while ten announcements are made on lane A,
// one every 600 ms (a lost connection is tried again after 2 s, and a camera
// that stopped taking connections lets the new one hang in its backlog).
TEST_F(MainFormLostCamera, TenAnnouncementsToALostCameraHoldNothingAndTheOtherLaneWeighs) {
    struct Case {
        const char* name;
        std::function<void(Sim::PlateCameraSim&)> lose;
        std::function<void(Sim::PlateCameraSim&)> heal;
    };
    const Case cases[] = {
        {"stops taking connections", [](Sim::PlateCameraSim& c) { c.setAccepting(false); },
         [](Sim::PlateCameraSim& c) { c.setAccepting(true); }},
        {"hangs on its connection", [](Sim::PlateCameraSim& c) { c.setAnswering(false); },
         [](Sim::PlateCameraSim& c) { c.setAnswering(true); }},
    };
    const QString errorLog = velkLogUnit::NamedLogPath(QStringLiteral("ErrorLog"));
    const QString outage = QStringLiteral("摄像头11(%1) 离线或无应答").arg(camera11.cameraAddress());
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++round;
        const QString plate = PlateB.left(PlateB.size() - 1) + QString::number(round);
        const int outagesBefore = int(TestSupport::readGbkFile(errorLog).count(outage));
        c.lose(camera11);

        StallWatch watch;
        QStringList texts;
        QTimer announcer;
        announcer.setInterval(600);
        QObject::connect(&announcer, &QTimer::timeout, [&] {
            texts << QStringLiteral("地磅A 通知%1-%2").arg(round).arg(texts.size() + 1);
            form->AnnounceLane(texts.back(), 1);
            if (texts.size() == 10) {
                announcer.stop();
            }
        });
        announcer.start();

        // Lane B's truck meanwhile: read at camera 2, on the scale, weighed by its timer.
        camera2.sendPlate(plate);
        ASSERT_TRUE(runUntil([&] { return form->edt_carNo_output->text() == plate; }, 5000));
        scale.send("COM2 18000 stable");
        ASSERT_TRUE(runUntil([&] { return texts.size() == 10 && weighingsOf(plate) == 1; }, 30000))
            << texts.size() << " announcements, " << weighingsOf(plate) << " weighings";

        EXPECT_LT(watch.longest(), MaxStallMs);
        // Lane A's well camera shows every text (the last may still be on its
        // way); the lost one's outage is logged once.
        const auto frameOf = [](const QString& text) {
            return UnitCarnoCamera::BuildLedFrame(text, UnitCarnoCamera::LedTextCommand, 1);
        };
        runUntil([&] { return serialFramesAt(camera1, frameOf(texts.back())) > 0; }, 2000);
        for (const QString& text : texts) {
            EXPECT_EQ(serialFramesAt(camera1, frameOf(text)), 1) << text.toStdString();
        }
        EXPECT_EQ(TestSupport::readGbkFile(errorLog).count(outage), outagesBefore + 1);

        // The truck drives off and the camera comes back, for the next case.
        scale.send("COM2 0 stable");
        ASSERT_TRUE(runUntil([&] { return form->laneB().isFree(); }, 30000));
        c.heal(camera11);
        const QString back = QStringLiteral("地磅A 恢复%1").arg(round);
        const QByteArray backFrame = UnitCarnoCamera::BuildLedFrame(back, UnitCarnoCamera::LedTextCommand, 1);
        QTimer retell;
        QObject::connect(&retell, &QTimer::timeout, [&] { form->AnnounceLane(back, 1); });
        retell.start(500);
        ASSERT_TRUE(runUntil([&] { return serialFramesAt(camera11, backFrame) > 0; }, 20000));
    }
}

// The device check asks every plate camera whether it is on line (and sends
// it the date when it is): a camera that hangs is told off line from its link
// without being asked, so the check waits for nothing.
TEST_F(MainFormLostCamera, TheDeviceCheckDoesNotWaitForAHangingCamera) {
    camera11.setAnswering(false);
    ASSERT_TRUE(runUntil([&] { return form->laneA().isFree() && form->laneB().isFree(); }, 1000));
    QElapsedTimer check;
    check.start();
    form->station().cameraTimerTimer();
    EXPECT_LT(check.elapsed(), MaxStallMs);
    // The well cameras got the date; nothing waits for camera 11 the next time either.
    EXPECT_TRUE(camera1.server().waitForRequests(QStringLiteral("serial"), 2, 3000));
    check.restart();
    form->station().cameraTimerTimer();
    EXPECT_LT(check.elapsed(), MaxStallMs);
}

} // namespace
