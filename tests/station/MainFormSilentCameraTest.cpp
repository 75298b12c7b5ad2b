// The real main screen, its timers running, against its peers on loopback
// (the fake weighing back-end, the scale-service simulator, the Modbus coil
// server and plate cameras 1, 11 and 2 over the camera link), while a plate
// camera keeps its connection but answers nothing, or leaves its barrier
// commands or captures unanswered. Nothing waits for such a camera: barrier
// commands, captures and a plate event's status query go out without
// waiting, and the lane goes on with their answers. Lane A's owed exit
// barrier is asked for again without waiting, the staff's leave button does
// not wait, and lane B goes on admitting and reading its scale. Once the
// camera answers again the barrier opens.

#include "backend/UnitOrvane.h"
#include "devices/UnitPLC_XinJe.h"
#include "foundation/JsonUtil.h"
#include "platform/text/Gbk.h"
#include "sim/lib/PlateCameraSim.h"
#include "station/ui/StabilityLight.h"
#include "station/ui/UFrmMain_orvane.h"
#include "tests/common/StallWatch.h"
#include "tests/common/TestSupport.h"
#include "tests/fakes/FakeSpeech.h"
#include "tests/fakes/FakeWeighingBackend.h"
#include "tests/fakes/ModbusCoilServer.h"
#include "tests/fakes/ScaleSimProgram.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using TestSupport::processUntil;
using TestSupport::runUntil;
using TestSupport::StallWatch;

const QString PlateA = QStringLiteral("闽A12345");
const QString PlateB = QStringLiteral("闽B54321");
const QString PlateB2 = QStringLiteral("闽B66666");

// The reply time-out of the camera link as the main screen opens its cameras.
constexpr qint64 ReplyTimeoutMs = 3000;
// The longest pause of the screen's thread that counts as not held: the scale
// is read every 700 ms, and the back-end and the scale answer at once on loopback.
constexpr qint64 NotHeldMs = 1500;

// The pauses of the screen's thread, seen by a timer ticking on it every 100 ms.
class ScreenWatch {
public:
    ScreenWatch() {
        m_timer.setInterval(100);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsed();
            m_longest = std::max(m_longest, now - m_last);
            if (now - m_last > NotHeldMs) {
                ++m_held;
            }
            m_last = now;
        });
        m_clock.start();
        m_timer.start();
    }
    // Forgets what was seen so far.
    void restart() {
        m_last = m_clock.elapsed();
        m_longest = 0;
        m_held = 0;
    }
    // The longest pause so far, the one still running included.
    qint64 longest() const { return std::max(m_longest, m_clock.elapsed() - m_last); }
    // How often a pause was longer than NotHeldMs, the one still running included.
    int held() const { return m_held + (m_clock.elapsed() - m_last > NotHeldMs ? 1 : 0); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    int m_held = 0;
};

// Lets the event loop run for ms of wall time.
void runFor(qint64 ms) {
    QElapsedTimer t;
    t.start();
    processUntil([&] { return t.elapsed() >= ms; }, int(ms) + 60000);
}

// Lets the event loop run until done() holds, for at most ms of wall time.
class MainFormSilentCamera : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(camera1.start());
        ASSERT_TRUE(camera11.start());
        ASSERT_TRUE(camera2.start());
        ASSERT_TRUE(plcServer.listening());
        ASSERT_TRUE(scale.start({"COM1=0", "COM2=0"}));

        FakeHttpServer& server = backend.server();
        backend.answerStationStart();
        // Every plate has an arrival bill at its first weighing.
        backend.answerArrivalForEveryPlate();
        server.on("/api/sys/pur/onceWeigh", R"({"code":0,"msg":"ok"})");

        // Lane A: cameras 1 and 11, curtains X0 and X1. Lane B: camera 2, its
        // automatic weighing far off so that its truck is only admitted and read.
        const QString settings =
            QStringLiteral("[FRMMAIN_ORVANE]\r\nMACHINECODE=dev-1\r\nWEIGHTIP=127.0.0.1\r\nAENABLED=1\r\n"
                           "ACAPTION=COM1\r\nALEFTIP=%1\r\nALEFTSCREEN=1\r\nALEFTENABLED=2\r\n"
                           "ARIGHTIP=%2\r\nARIGHTSCREEN=2\r\nARIGHTENABLED=3\r\nRASTERIP=127.0.0.1\r\n"
                           "RASTER_AENABLED=1\r\nRASTER1_CAPTION=X0\r\nRASTER2_CAPTION=X1\r\n"
                           "BENABLED=1\r\nBCAPTION=COM2\r\nBLEFTIP=%3\r\nBLEFTSCREEN=3\r\nBLEFTENABLED=2\r\n"
                           "BINTERVAL=600000\r\n"
                           "OV_PLATFORMURL=%4\r\nOV_LOGINUSER=Admin\r\nOV_LOGINPWD=%5\r\n")
                .arg(camera1.cameraAddress(), camera11.cameraAddress(), camera2.cameraAddress(), backend.server().url(),
                     FakeWeighingBackend::Password);
        ASSERT_TRUE(TestSupport::writeFile(TestSupport::programDir() + "/bin/FormLayout.ini", Gbk::encode(settings)));

        MainFormDependencies deps;
        deps.scaleServicePort = scale.port();
        form = std::make_unique<TFrmMain_orvane>(deps);
        form->plc()->setPort(plcServer.port());
        form->ShowMaximisedOnScreen(); // the reload connects the devices and starts the timers
        ASSERT_TRUE(form->weightTimer->isActive());
        ASSERT_TRUE(camera1.server().waitForClients(1, 3000));
        ASSERT_TRUE(camera11.server().waitForClients(1, 3000));
        ASSERT_TRUE(camera2.server().waitForClients(1, 3000));
        ASSERT_TRUE(processUntil([&] { return form->carPanels[0]->toolTip() == "在线"; }));
    }
    void TearDown() override {
        form.reset();
        QFile::remove(TestSupport::programDir() + "/bin/FormLayout.ini");
        scale.stop();
        UnitOrvane::LoginPwd.clear();
    }

    // The lane's last three readings equal the weight, its stable light on.
    static bool stableAt(const Station::Lane& lane, double tonnes) {
        return lane.stableLight && lane.weightValue.toDouble() == tonnes && lane.weightValue2.toDouble() == tonnes &&
               lane.weightValue3.toDouble() == tonnes;
    }
    bool memoHas(const QString& part) const { return form->edt_memo->toPlainText().contains(part); }

    FakeSpeech speech;
    FakeWeighingBackend backend;
    Sim::PlateCameraSim camera1;
    Sim::PlateCameraSim camera11;
    Sim::PlateCameraSim camera2;
    ModbusCoilServer plcServer{TPLC_XinJe::AreaX, 16};
    ScaleSimProgram scale;
    std::unique_ptr<TFrmMain_orvane> form;
};

// Lane A's exit camera falls silent before its truck is weighed: nothing
// waits for it, neither the weighing's exit barrier nor anything after it.
TEST_F(MainFormSilentCamera, SilentExitCameraHoldsNothingAndItsOwedBarrierOpensWhenItAnswersAgain) {
    Station::Lane& laneA = form->laneA();
    Station::Lane& laneB = form->laneB();

    camera1.sendPlate(PlateA);
    ASSERT_TRUE(runUntil([&] { return form->edt_carNo_input->text() == PlateA; }, 5000));
    ASSERT_TRUE(runUntil([&] { return camera1.gateRequests() == 1; }, 5000));

    // The truck stands on the scale: three equal readings with the stable light.
    scale.send("COM1 25000 stable");
    ASSERT_TRUE(runUntil([&] { return stableAt(laneA, 25.0); }, 8000)) << laneA.weightValue.toStdString();

    // The exit camera says nothing from now on. The weigh button: recorded,
    // the exit barrier not opened and owed once its command went unanswered,
    // which the screen does not wait for.
    camera11.setAnswering(false);
    ScreenWatch weighingWatch;
    form->BtnWeightA->click();
    ASSERT_TRUE(runUntil([&] { return laneA.done && !laneA.weighing; }, 20000));
    ASSERT_TRUE(runUntil([&] { return laneA.owedExit.isOwed(); }, ReplyTimeoutMs + NotHeldMs));
    EXPECT_EQ(weighingWatch.held(), 0);
    EXPECT_LT(weighingWatch.longest(), NotHeldMs);
    EXPECT_EQ(laneA.owedExit.camera, 11);
    EXPECT_EQ(camera11.gateRequests(), 1);
    EXPECT_TRUE(memoHas(QStringLiteral("车号:%1 地磅A出口道闸未能打开,请联系管理员").arg(PlateA)));

    // About 20 s of silence, the screen watched all along.
    ScreenWatch watch;
    QElapsedTimer silence;
    silence.start();
    runFor(1000);

    // Lane B admits a truck at camera 2 meanwhile, and reads its scale.
    QElapsedTimer admission;
    admission.start();
    camera2.sendPlate(PlateB);
    ASSERT_TRUE(
        runUntil([&] { return form->edt_carNo_output->text() == PlateB && camera2.gateRequests() == 1; }, 5000));
    EXPECT_LT(admission.elapsed(), 3000);
    QElapsedTimer reading;
    reading.start();
    scale.send("COM2 18000 stable");
    ASSERT_TRUE(runUntil([&] { return laneB.weightValue.toDouble() == 18.0; }, 5000))
        << laneB.weightValue.toStdString();
    EXPECT_LT(reading.elapsed(), NotHeldMs);

    // The staff's leave button: its barrier command fails at once, the barrier stays owed.
    QElapsedTimer leave;
    leave.start();
    form->BtnDownA->click();
    EXPECT_LT(leave.elapsed(), 500);
    EXPECT_TRUE(laneA.owedExit.isOwed());

    runFor(20000 - silence.elapsed()); // the owed barrier's tries every 5 s
    EXPECT_LT(watch.longest(), NotHeldMs);
    EXPECT_EQ(watch.held(), 0);
    EXPECT_TRUE(laneA.owedExit.isOwed());
    EXPECT_EQ(camera11.gateRequests(), 1); // nothing more was sent to the silent camera
    EXPECT_FALSE(memoHas(QStringLiteral("出口道闸已打开")));
    EXPECT_EQ(laneB.admittedPlate.trimmed(), PlateB);

    // The camera answers again: the next try opens the barrier, once.
    camera11.setAnswering(true);
    ASSERT_TRUE(runUntil([&] { return !laneA.owedExit.isOwed(); }, 12000));
    EXPECT_EQ(camera11.gateRequests(), 2);
    EXPECT_TRUE(runUntil([&] { return memoHas(QStringLiteral("车号:%1 地磅A出口道闸已打开").arg(PlateA)); }, 2000));
    EXPECT_LT(watch.longest(), NotHeldMs);
    EXPECT_EQ(watch.held(), 0);
}

// Lane B's entry camera is silent when its plate event comes: the status
// query after it goes out without waiting and, unanswered, keeps the plate as
// the lane's waiting plate; the next plate of the still silent camera is kept
// at once; once the camera answers again the look-up retry admits the waiting plate.
TEST_F(MainFormSilentCamera, SilentEntryCameraKeepsItsPlateWaitingWithoutHoldingTheScreen) {
    Station::Lane& laneB = form->laneB();
    ScreenWatch watch;

    camera2.setAnswering(false);
    camera2.sendPlate(PlateB);
    ASSERT_TRUE(runUntil([&] { return laneB.waitingPlate == PlateB; }, 8000));
    // The status query's reply time-out passed beside the screen.
    EXPECT_EQ(watch.held(), 0);
    EXPECT_LT(watch.longest(), NotHeldMs);
    EXPECT_TRUE(laneB.admittedPlate.trimmed().isEmpty());
    EXPECT_TRUE(form->edt_carNo_output->text().isEmpty());
    EXPECT_EQ(camera2.gateRequests(), 0);

    // The next plate of the camera, still silent: kept at once.
    watch.restart();
    camera2.sendPlate(PlateB2);
    ASSERT_TRUE(runUntil([&] { return laneB.waitingPlate == PlateB2; }, 3000));
    runFor(4000);
    EXPECT_LT(watch.longest(), NotHeldMs);
    EXPECT_EQ(watch.held(), 0);
    EXPECT_EQ(camera2.gateRequests(), 0);

    // The camera answers again: the look-up retry (every 10 s) admits the
    // waiting plate and its entry barrier opens.
    camera2.setAnswering(true);
    ASSERT_TRUE(runUntil(
        [&] {
            return laneB.admittedPlate.trimmed() == PlateB2 && !laneB.owedEntry.isOwed() && camera2.gateRequests() >= 1;
        },
        20000))
        << laneB.admittedPlate.toStdString();
    EXPECT_EQ(form->edt_carNo_output->text(), PlateB2);
    EXPECT_LT(watch.longest(), NotHeldMs);
}

// The longest the screen's thread may be held by a camera that hangs.
constexpr qint64 MaxStallMs = 200;

// Cameras that leave an admission's entry barrier, a second capture and a
// weighing's exit barrier unanswered: the screen's thread is never held, the
// lane tells nothing before the answer, and the failures are owed and told
// as ever once the reply time-out has passed.
TEST_F(MainFormSilentCamera, HangingBarrierCommandsAndCapturesNeverHoldTheScreen) {
    Station::Lane& laneA = form->laneA();
    Station::Lane& laneB = form->laneB();
    const QString tFlag = UnitOrvane::Loadometer.tFlag;
    StallWatch watch;

    // Lane B's entry barrier: the truck is admitted, not told to drive on
    // while its command is out, and owed its barrier once it went unanswered.
    camera2.setGateAnswer(Sim::PlateCameraSim::GateAnswer::None);
    camera2.sendPlate(PlateB);
    ASSERT_TRUE(runUntil([&] { return laneB.admittedPlate.trimmed() == PlateB && camera2.gateRequests() == 1; }, 5000));
    EXPECT_FALSE(laneB.owedEntry.isOwed());
    ASSERT_TRUE(runUntil([&] { return laneB.owedEntry.isOwed(); }, ReplyTimeoutMs + NotHeldMs));
    EXPECT_EQ(laneB.owedEntry.camera, 2);
    EXPECT_FALSE(laneB.truck.entryOpened);
    EXPECT_TRUE(memoHas(QStringLiteral("车号:%1 地磅B入口道闸未能打开,请联系管理员").arg(PlateB)));
    EXPECT_FALSE(memoHas(QStringLiteral("【触发成功】")));
    EXPECT_LT(watch.longest(), MaxStallMs);

    // Lane A's plate waits for its second look; a look that gets no answer
    // confirms nothing and parks nothing: the plate is admitted after it.
    UnitOrvane::Loadometer.tFlag = QStringLiteral("1");
    camera1.setTriggerAnswered(false);
    camera1.sendPlate(PlateA);
    ASSERT_TRUE(runUntil([&] { return camera1.server().requests(QStringLiteral("trigger")).size() == 1; }, 5000));
    runFor(1000);
    EXPECT_TRUE(laneA.admittedPlate.trimmed().isEmpty());
    ASSERT_TRUE(runUntil([&] { return laneA.admittedPlate.trimmed() == PlateA; }, ReplyTimeoutMs + NotHeldMs));
    EXPECT_TRUE(laneA.parkedPlate.isEmpty());
    UnitOrvane::Loadometer.tFlag = tFlag;
    camera1.setTriggerAnswered(true);
    EXPECT_LT(watch.longest(), MaxStallMs);

    // Lane A's truck weighed: its exit barrier at camera 11 goes unanswered,
    // and is owed and told after the reply time-out.
    ASSERT_TRUE(runUntil([&] { return camera1.gateRequests() >= 1 && !laneA.owedEntry.isOwed(); }, 15000));
    scale.send("COM1 25000 stable");
    ASSERT_TRUE(runUntil([&] { return stableAt(laneA, 25.0); }, 8000)) << laneA.weightValue.toStdString();
    camera11.setGateAnswer(Sim::PlateCameraSim::GateAnswer::None);
    form->BtnWeightA->click();
    ASSERT_TRUE(runUntil([&] { return laneA.done && !laneA.weighing; }, 20000));
    ASSERT_TRUE(runUntil([&] { return camera11.gateRequests() == 1; }, 2000));
    EXPECT_FALSE(laneA.owedExit.isOwed());
    ASSERT_TRUE(runUntil([&] { return laneA.owedExit.isOwed(); }, ReplyTimeoutMs + NotHeldMs));
    EXPECT_EQ(laneA.owedExit.camera, 11);
    EXPECT_TRUE(memoHas(QStringLiteral("车号:%1 地磅A出口道闸未能打开,请联系管理员").arg(PlateA)));
    EXPECT_LT(watch.longest(), MaxStallMs);
}

} // namespace
