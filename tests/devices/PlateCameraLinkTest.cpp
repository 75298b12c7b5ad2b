// The cameras over the real camera link against the camera simulator on loopback.

#include "PlateCameraFixture.h"

#include "platform/platecam/CameraLink.h"
#include "platform/text/Gbk.h"
#include "sim/lib/PlateCameraSim.h"

#include <QImage>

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
        Link::ClientOptions o;
        o.connectTimeoutMs = 1000;
        o.requestTimeoutMs = 2000;
        o.reconnectDelayMs = 50;
        InitCarnoCameras(std::make_shared<PlateCamera::CameraLink>(o));
        ASSERT_TRUE(CarnoCamera1->OpenCamera(sim.cameraAddress(), &preview));
        CarnoCamera1->targetWindow = &target;
        ASSERT_TRUE(sim.server().waitForClients(1, 2000));
    }
    void TearDown() override {
        FreeCarnoCameras();
        sim.stop();
    }

    Sim::PlateCameraSim sim;
    RecordingTarget target;
    RecordingPreview preview;
};

TEST_F(PlateCameraLinkTest, APlateEventIsVoicedShownAndHandedToTheUserInterface) {
    sim.setCameraIp(QStringLiteral("10.0.0.5"));
    const QByteArray picture = Sim::PlateCameraSim::drawPicture(QStringLiteral("闽A12345"));
    sim.sendPlate(QStringLiteral("闽A12345"), QStringLiteral("蓝色"), picture, "close-up");
    ASSERT_TRUE(processUntil([&] { return target.received.size() == 1 && preview.shown >= 1; }));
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
    EXPECT_TRUE(CarnoCamera1->OpenCameraGate());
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

TEST_F(PlateCameraLinkTest, AnUnreachableCameraDoesNotOpen) {
    Sim::PlateCameraSim gone;
    ASSERT_TRUE(gone.start());
    const QString address = gone.cameraAddress();
    gone.stop();
    EXPECT_FALSE(CarnoCamera11->OpenCamera(address, nullptr));
    EXPECT_FALSE(CarnoCamera11->isOpen());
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
