// The cameras over the real camera link against the camera simulator on loopback.

#include "PlateCameraFixture.h"

#include "platform/clock/Clock.h"
#include "platform/platecam/CameraLink.h"
#include "platform/text/Gbk.h"
#include "sim/lib/PlateCameraSim.h"

#include <QImage>

#include <mutex>
#include <thread>

using namespace UnitCarnoCamera;
using namespace PlateCameraTesting;

namespace {

class RecordingPreview final : public PlateCamera::PreviewTarget {
public:
    void showPreview(const QImage& picture) override {
        ++shown;
        last = picture;
        onUiThread = onUiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    }
    int shown = 0;
    QImage last;
    bool onUiThread = true;
};

class PlateCameraLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim.start());
        o.connectTimeoutMs = 1000;
        o.requestTimeoutMs = 2000;
        o.reconnectDelayMs = 50;
        link = std::make_shared<PlateCamera::CameraLink>(o, [this](const QString& line) {
            std::lock_guard lock(notesMutex);
            notes.append(line);
        });
        InitCarnoCameras(link);
        ASSERT_TRUE(CarnoCamera1->OpenCamera(sim.cameraAddress(), &preview));
        CarnoCamera1->targetWindow = &target;
        ASSERT_TRUE(sim.server().waitForClients(1, 2000));
        ASSERT_TRUE(waitUntilOnline(CarnoCamera1));
        // On line, the camera shows the date on its screen.
        ASSERT_TRUE(sim.server().waitForRequests(QStringLiteral("serial"), 1, 2000));
        sim.server().clearRequests();
    }
    void TearDown() override {
        FreeCarnoCameras();
        sim.stop();
    }

    QStringList notesSoFar() {
        std::lock_guard lock(notesMutex);
        return notes;
    }

    Sim::PlateCameraSim sim;
    Link::ClientOptions o;
    std::shared_ptr<PlateCamera::CameraLink> link;
    RecordingTarget target;
    RecordingPreview preview;
    std::mutex notesMutex;
    QStringList notes;
};

TEST_F(PlateCameraLinkTest, APlateEventIsVoicedShownAndHandedToTheUserInterface) {
    sim.setCameraIp(QStringLiteral("10.0.0.5"));
    const QByteArray picture = Sim::PlateCameraSim::drawPicture(QStringLiteral("闽A12345"));
    sim.sendPlate(QStringLiteral("闽A12345"), QStringLiteral("蓝色"), picture, "close-up");
    ASSERT_TRUE(processUntil([&] { return target.received.size() == 1 && preview.shown >= 1; }));
    // Voice and screen text go out without waiting: they may land after the plate.
    ASSERT_TRUE(sim.server().waitForRequests(QStringLiteral("serial"), 1, 2000));
    EXPECT_EQ(sim.voiceReceived(), QStringList{QStringLiteral("121,76,1,2,3,4,5,32")});
    ASSERT_EQ(sim.serialReceived().size(), 1);
    EXPECT_EQ(sim.serialReceived()[0], Gbk::encode(QStringLiteral("闽A12345 已入场")));
    EXPECT_TRUE(target.received[0].onUiThread);
    EXPECT_EQ(target.received[0].picture, picture);
    EXPECT_EQ(CarnoCamera1->eventIp, QByteArray("10.0.0.5"));
    EXPECT_EQ(CarnoCamera1->eventColour, Gbk::encode(QStringLiteral("蓝色")));
    EXPECT_EQ(CarnoCamera1->closeUp, QByteArray("close-up"));
    EXPECT_TRUE(preview.onUiThread);
    EXPECT_EQ(preview.last.size(), QSize(640, 360));
}

TEST_F(PlateCameraLinkTest, ABurstArrivesWholeAndInOrder) {
    constexpr int count = 25;
    for (int i = 0; i < count; ++i) {
        const QString plate = QStringLiteral("闽A%1").arg(10000 + i);
        sim.sendPlate(plate, QStringLiteral("蓝色"), QByteArray(50000 + i, static_cast<char>('a' + i)), "c");
    }
    ASSERT_TRUE(processUntil([&] { return static_cast<int>(target.received.size()) == count; }));
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(target.received[i].plate, Gbk::encode(QStringLiteral("闽A%1").arg(10000 + i)));
        EXPECT_EQ(target.received[i].picture, QByteArray(50000 + i, static_cast<char>('a' + i)));
    }
}

TEST_F(PlateCameraLinkTest, BarrierScreenStatusAndTriggerOverTcp) {
    sim.setGateResult(0);
    EXPECT_FALSE(CarnoCamera1->OpenCameraGate()); // the relay did not switch
    EXPECT_EQ(sim.gateRequests(), 1);
    EXPECT_TRUE(CarnoCamera1->ShowLedText(QStringLiteral("AB")));
    EXPECT_TRUE(CarnoCamera1->SendLedFrame(QStringLiteral("闽A12345"), LedParamCommand, 1));
    ASSERT_EQ(sim.serialReceived().size(), 2);
    EXPECT_EQ(sim.serialReceived()[0], QByteArray::fromHex("0064FFFF3003014142B7CA"));
    EXPECT_EQ(sim.serialReceived()[1], BuildLedFrame(QStringLiteral("闽A12345"), LedParamCommand, 1));
    EXPECT_TRUE(CarnoCamera1->BroadcastVoice(QStringLiteral("45")));
    EXPECT_EQ(sim.voiceReceived(), QStringList{QStringLiteral("45")});
    EXPECT_TRUE(CarnoCamera1->IsCameraOnline());

    sim.setTriggerPlate(QStringLiteral("闽A12345"));
    EXPECT_TRUE(CarnoCamera1->TriggerCapture());
    EXPECT_EQ(CarnoCamera1->triggerPlate, Gbk::encode(QStringLiteral("闽A12345")));
    sim.setTriggerPlate(QString());
    EXPECT_FALSE(CarnoCamera1->TriggerCapture());

    sim.stop();
    bool offline = false;
    for (int i = 0; i < 200 && !offline; ++i) {
        offline = !CarnoCamera1->IsCameraOnline();
    }
    EXPECT_TRUE(offline);
    EXPECT_FALSE(CarnoCamera1->online);
}

// The barrier counts as opened only when the camera acknowledged it: a
// refusal, a relay that did not switch or no answer in time is not done and
// says why; the other requests of a camera whose relay hangs still work.
TEST_F(PlateCameraLinkTest, TheBarrierIsOpenedOnlyWhenTheCameraAcknowledgedIt) {
    using Answer = Sim::PlateCameraSim::GateAnswer;
    struct Case {
        const char* name;
        Answer answer;
        int result;
        bool opened;
        QString note;
    };
    const QString at = sim.cameraAddress() + QStringLiteral(" openGate: ");
    const Case cases[] = {
        {"acknowledged", Answer::Result, 1, true, QString()},
        {"relay did not switch", Answer::Result, 0, false, QString()},
        {"refused", Answer::Refusal, 1, false, at + QStringLiteral("refused relay fault")},
        {"no answer", Answer::None, 1, false, at + QStringLiteral("timed out")},
    };
    int requests = 0;
    for (const Case& c : cases) {
        sim.setGateAnswer(c.answer);
        sim.setGateResult(c.result);
        EXPECT_EQ(CarnoCamera1->OpenCameraGate(), c.opened) << c.name;
        EXPECT_EQ(sim.gateRequests(), ++requests) << c.name;
        if (!c.note.isEmpty()) {
            EXPECT_TRUE(notesSoFar().contains(c.note)) << c.name << notesSoFar().join(QLatin1Char('\n')).toStdString();
        }
        EXPECT_TRUE(CarnoCamera1->IsCameraOnline()) << c.name;
        EXPECT_TRUE(CarnoCamera1->ShowLedText(QStringLiteral("AB"))) << c.name;
    }
}

// A camera that is switched on after the station: it opens at once, is off
// line (barrier, screen, voice and capture fail at once and say why) and
// comes on line by itself once it listens.
TEST_F(PlateCameraLinkTest, ACameraSwitchedOnLaterComesOnLineAndCallsFailUntilThen) {
    quint16 port = 0;
    {
        Sim::PlateCameraSim probe;
        ASSERT_TRUE(probe.start());
        port = probe.port();
    } // nothing listens there now
    const QString address = QStringLiteral("127.0.0.1:%1").arg(port);
    ASSERT_TRUE(CarnoCamera11->OpenCamera(address, nullptr));
    EXPECT_TRUE(CarnoCamera11->isOpen());
    EXPECT_EQ(CarnoCamera11->ip, address);
    EXPECT_FALSE(CarnoCamera11->IsCameraOnline());
    EXPECT_FALSE(CarnoCamera11->OpenCameraGate());
    EXPECT_FALSE(CarnoCamera11->ShowLedText(QStringLiteral("AB")));
    EXPECT_FALSE(CarnoCamera11->BroadcastVoice(QStringLiteral("45")));
    EXPECT_FALSE(CarnoCamera11->TriggerCapture());
    const QString offline = notesSoFar().join(QLatin1Char('\n'));
    for (const char* command : {"openGate", "serial", "broadcast", "trigger"}) {
        EXPECT_TRUE(
            offline.contains(address + QLatin1Char(' ') + QLatin1String(command) + QStringLiteral(": not connected")))
            << command;
    }

    Sim::PlateCameraSim later(QStringLiteral("127.0.0.1"), port);
    ASSERT_TRUE(later.start());
    ASSERT_TRUE(waitUntilOnline(CarnoCamera11));
    EXPECT_TRUE(CarnoCamera11->OpenCameraGate());
    EXPECT_EQ(later.gateRequests(), 1);
    CarnoCamera11->CloseCamera();
}

// A camera that comes up after the station, and again after it was lost,
// shows today's date on the first line of its screen.
TEST_F(PlateCameraLinkTest, ACameraThatComesOnLineGetsTodaysDateEachTime) {
    Clock::setForTests([] { return QDateTime(QDate(2026, 12, 15), QTime(8, 0)); });
    const QByteArray date = BuildLedFrame(QStringLiteral("2026-12-15"), LedParamCommand, 0);
    quint16 port = 0;
    {
        Sim::PlateCameraSim probe;
        ASSERT_TRUE(probe.start());
        port = probe.port();
    } // nothing listens there now
    ASSERT_TRUE(CarnoCamera11->OpenCamera(QStringLiteral("127.0.0.1:%1").arg(port), nullptr));
    for (int time = 1; time <= 2; ++time) {
        SCOPED_TRACE(time);
        Sim::PlateCameraSim later(QStringLiteral("127.0.0.1"), port);
        ASSERT_TRUE(later.start());
        ASSERT_TRUE(later.server().waitForRequests(QStringLiteral("serial"), 1, 5000));
        EXPECT_EQ(later.serialReceived(), QList<QByteArray>{date});
    } // switched off again after each
    CarnoCamera11->CloseCamera();
    Clock::setForTests({});
}

// A camera that floods big plate events and frames and answers no request:
// the plates' voice and screen text go out without waiting for an answer, so
// the events never queue up behind them; the link holds no more than its
// caps, and the plates reach the user-interface thread, in order.
TEST_F(PlateCameraLinkTest, AFloodFromACameraThatAnswersNothingStaysBoundedAndThePlatesArrive) {
    sim.setAnswering(false);
    constexpr int count = 24;
    const QByteArray picture(700 * 1024, 'p');
    for (int i = 0; i < count; ++i) {
        sim.sendPlate(QStringLiteral("闽A%1").arg(30000 + i), QStringLiteral("蓝色"), picture + QByteArray::number(i),
                      picture);
        sim.sendFrame(Sim::PlateCameraSim::drawPicture(QString::number(i), 64, 36));
    }
    const QByteArray last = Gbk::encode(QStringLiteral("闽A%1").arg(30000 + count - 1));
    ASSERT_TRUE(processUntil([&] { return !target.received.empty() && target.received.back().plate == last; }));
    const auto held = link->eventQueue(CarnoCamera1->handle.load());
    ASSERT_TRUE(held.has_value());
    EXPECT_LE(held->peakWaiting, o.maxQueuedEvents);
    EXPECT_LE(held->peakBytes, o.maxQueuedBytes);
    EXPECT_EQ(target.received.size() + held->dropped, size_t(count));
    for (size_t k = 1; k < target.received.size(); ++k) {
        EXPECT_LT(target.received[k - 1].plate, target.received[k].plate);
    }
    EXPECT_EQ(target.received.back().picture, picture + QByteArray::number(count - 1));
    // Every plate that arrived had its voice and screen text sent, unanswered.
    ASSERT_TRUE(sim.server().waitForRequests(QStringLiteral("serial"), int(target.received.size()), 5000));
    EXPECT_EQ(sim.voiceReceived().size(), qsizetype(target.received.size()));
}

// Freeing the cameras while events are still coming in: no crash, nothing
// reaches the target afterwards.
TEST_F(PlateCameraLinkTest, FreeingWhileEventsAreInFlight) {
    ASSERT_TRUE(CarnoCamera11->OpenCamera(sim.cameraAddress(), &preview));
    CarnoCamera11->targetWindow = &target;
    ASSERT_TRUE(sim.server().waitForClients(2, 2000));
    for (int i = 0; i < 40; ++i) {
        sim.sendPlate(QStringLiteral("闽A%1").arg(20000 + i), QStringLiteral("蓝色"), QByteArray(20000, 'x'), "c");
    }
    sim.server().waitForRequests(QStringLiteral("broadcast"), 2, 2000); // some callbacks are running
    FreeCarnoCameras();
    const size_t handled = target.received.size();
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(target.received.size(), handled);
    EXPECT_LT(handled, 80u);
    EXPECT_EQ(CarnoCamera1, nullptr);
}

} // namespace
