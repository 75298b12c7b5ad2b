// The cameras over the real camera link against the camera simulator on loopback.

#include "PlateCameraFixture.h"

#include "foundation/velkLogUnit.h"
#include "platform/clock/Clock.h"
#include "platform/platecam/CameraLink.h"
#include "platform/text/Gbk.h"
#include "sim/lib/PlateCameraSim.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <future>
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
        sizes.push_back(picture.size());
        onUiThread = onUiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    }
    int shown = 0;
    QImage last;
    std::vector<QSize> sizes;
    bool onUiThread = true;
};

QByteArray jpegOf(const QImage& image) {
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 80);
    return jpeg;
}

// A progressive JPEG of that size, of one colour: about a hundred kilobytes for
// 4096 x 4096 pixels, whose decoding takes from a fraction of a second to
// seconds.
QByteArray progressiveJpegOf(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(90, 100, 110));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    if (!writer.supportsOption(QImageIOHandler::ProgressiveScanWrite)) {
        return {};
    }
    writer.setProgressiveScanWrite(true);
    writer.setQuality(80);
    if (!writer.write(image) || !jpeg.contains("\xFF\xC2")) { // start of a progressive frame
        return {};
    }
    return jpeg;
}

// A JPEG of `width` x 64 pixels whose header declares `declaredHeight` rows:
// about a kilobyte on the wire, yet the decoder builds (and fills) the whole
// declared picture, which takes from half a second to seconds.
QByteArray jpegDeclaringHeight(int width, int declaredHeight) {
    QImage image(width, 64, QImage::Format_RGB32);
    image.fill(QColor(40, 60, 110));
    QByteArray jpeg = jpegOf(image);
    for (qsizetype i = 0; i + 8 < jpeg.size(); ++i) {
        const auto marker = static_cast<unsigned char>(jpeg[i + 1]);
        if (static_cast<unsigned char>(jpeg[i]) == 0xFF && (marker == 0xC0 || marker == 0xC2)) {
            // Start of frame: length (2), precision (1), then the height.
            jpeg[i + 5] = static_cast<char>(declaredHeight >> 8);
            jpeg[i + 6] = static_cast<char>(declaredHeight & 0xFF);
            return jpeg;
        }
    }
    return {};
}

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

    // A plate event without the frame the simulator sends before each plate.
    void sendPlateAlone(const QString& plate) {
        sim.server().pushEvent({{QStringLiteral("event"), QStringLiteral("plate")},
                                {QStringLiteral("ip"), QStringLiteral("10.0.0.5")},
                                {QStringLiteral("plate"), plate},
                                {QStringLiteral("colour"), QStringLiteral("蓝色")}});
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

// A frame whose header declares a picture far larger than any preview (a
// kilobyte that takes half a second or more to decode) is dropped without being
// decoded and logged once: the plate event sent right behind two of them
// reaches the user interface before even one of them could have been
// decoded, and the next normal frame shows.
TEST_F(PlateCameraLinkTest, AFrameDeclaringAHugePictureNeverHoldsUpThePlateBehindIt) {
    const QSize hugeSize(493, 65338);
    const QByteArray huge = jpegDeclaringHeight(hugeSize.width(), hugeSize.height());
    ASSERT_FALSE(huge.isEmpty());
    ASSERT_LT(huge.size(), 4096);
    // What one decoding of it costs on this machine: a plate that waited
    // behind the two frames would take about twice as long after the second.
    QElapsedTimer decoding;
    decoding.start();
    ASSERT_EQ(QImage::fromData(huge).size(), hugeSize); // decodable: only its size makes it unusable
    const qint64 decodeMs = decoding.elapsed();

    sim.sendFrame(huge);
    // Apart, so that the second is not skipped for being older than the first.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    QElapsedTimer sent;
    sent.start();
    sim.sendFrame(huge);
    sendPlateAlone(QStringLiteral("闽A12345"));
    ASSERT_TRUE(processUntil([&] { return target.received.size() == 1; }, 30000));
    EXPECT_LT(sent.elapsed(), decodeMs) << "one decoding takes " << decodeMs << " ms";
    EXPECT_EQ(target.received[0].plate, Gbk::encode(QStringLiteral("闽A12345")));
    // A frame decoded before the plate would have been shown before it.
    EXPECT_EQ(std::count(preview.sizes.begin(), preview.sizes.end(), hugeSize), 0);

    const int before = preview.shown;
    sim.sendFrame(Sim::PlateCameraSim::drawPicture(QStringLiteral("闽A12345"), 320, 180));
    ASSERT_TRUE(processUntil([&] { return preview.shown > before && preview.last.size() == QSize(320, 180); }));
    const QString dropped = sim.cameraAddress() + QStringLiteral(" 预览画面过大");
    const QStringList lines = notesSoFar().filter(dropped);
    ASSERT_EQ(lines.size(), 1) << notesSoFar().join(QLatin1Char('\n')).toStdString(); // once per camera
    EXPECT_TRUE(lines[0].contains(QStringLiteral("493x65338"))) << lines[0].toStdString();
}

// The preview takes frames up to 4096 pixels on a side, whichever side is
// over. A plate event behind each frame tells when the frame's size was
// checked (a frame is never skipped for a plate event); the preview of a frame
// taken comes, decoded, after it, and a small frame sent behind one dropped
// shows without it.
TEST_F(PlateCameraLinkTest, ThePreviewTakesFramesUpTo4096PixelsOnASide) {
    struct Case {
        QSize size;
        bool shown;
    };
    constexpr int most = PlateCamera::CameraLink::MaxPreviewSide;
    static_assert(most == 4096);
    const Case cases[] = {
        {QSize(most, 8), true},
        {QSize(8, most), true},
        {QSize(most + 1, 8), false},
        {QSize(8, most + 1), false},
    };
    const QSize marker(16, 16);
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(c.size.width()).arg(c.size.height()).toStdString());
        QImage image(c.size, QImage::Format_RGB32);
        image.fill(Qt::gray);
        sim.sendFrame(jpegOf(image));
        const size_t plates = target.received.size();
        sendPlateAlone(QStringLiteral("闽A%1").arg(40000 + plates));
        ASSERT_TRUE(processUntil([&] { return target.received.size() == plates + 1; }));
        auto shown = [&] { return std::count(preview.sizes.begin(), preview.sizes.end(), c.size); };
        if (c.shown) {
            ASSERT_TRUE(processUntil([&] { return shown() == 1; }));
        } else {
            const int before = preview.shown;
            QImage small(marker, QImage::Format_RGB32);
            small.fill(Qt::white);
            sim.sendFrame(jpegOf(small));
            ASSERT_TRUE(processUntil([&] { return preview.shown > before && preview.last.size() == marker; }));
        }
        EXPECT_EQ(shown(), c.shown ? 1 : 0);
    }
}

// A progressive JPEG of 4096 x 4096 pixels, as large as a preview takes, is
// decoded off the link's event thread: the plate event sent right behind it
// reaches the user interface before the frame's preview does (that decoding
// takes far longer than the plate's way), and the preview still shows.
TEST_F(PlateCameraLinkTest, APlateEventNeverWaitsForTheDecodingOfAFrameBeforeIt) {
    const QSize size(PlateCamera::CameraLink::MaxPreviewSide, PlateCamera::CameraLink::MaxPreviewSide);
    const QByteArray heavy = progressiveJpegOf(size);
    ASSERT_FALSE(heavy.isEmpty());
    QBuffer buffer;
    buffer.setData(heavy);
    buffer.open(QIODevice::ReadOnly);
    ASSERT_EQ(QImageReader(&buffer).size(), size); // the size check takes it

    sim.sendFrame(heavy);
    sendPlateAlone(QStringLiteral("闽A12345"));
    ASSERT_TRUE(processUntil([&] { return target.received.size() == 1; }, 30000));
    EXPECT_EQ(target.received[0].plate, Gbk::encode(QStringLiteral("闽A12345")));
    EXPECT_EQ(std::count(preview.sizes.begin(), preview.sizes.end(), size), 0)
        << "the plate waited for the frame before it to be decoded";
    ASSERT_TRUE(processUntil([&] { return std::count(preview.sizes.begin(), preview.sizes.end(), size) == 1; }, 30000));
    EXPECT_TRUE(preview.onUiThread);
}

// While a camera's frame is decoded, of the frames that come behind it only
// the newest waits: one it replaced is never decoded, so decoding never piles
// up behind a camera's rate. A plate event behind each frame tells that the
// frame was taken off the link's queue (where, too, only the newest waits).
TEST_F(PlateCameraLinkTest, WhileAFrameIsDecodedOnlyTheNewestFrameWaits) {
    const QByteArray heavy =
        progressiveJpegOf(QSize(PlateCamera::CameraLink::MaxPreviewSide, PlateCamera::CameraLink::MaxPreviewSide));
    ASSERT_FALSE(heavy.isEmpty());
    const QSize replaced(320, 180);
    const QSize newest(160, 90);
    const QByteArray frames[] = {
        heavy, Sim::PlateCameraSim::drawPicture(QStringLiteral("B"), replaced.width(), replaced.height()),
        Sim::PlateCameraSim::drawPicture(QStringLiteral("C"), newest.width(), newest.height())};
    for (const QByteArray& frame : frames) {
        sim.sendFrame(frame);
        const size_t plates = target.received.size();
        sendPlateAlone(QStringLiteral("闽A%1").arg(50000 + plates));
        ASSERT_TRUE(processUntil([&] { return target.received.size() == plates + 1; }, 30000));
    }
    ASSERT_TRUE(processUntil([&] { return preview.shown > 0 && preview.last.size() == newest; }, 30000));
    EXPECT_EQ(std::count(preview.sizes.begin(), preview.sizes.end(), replaced), 0);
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
// says why; the other requests of a camera whose relay hangs work again once
// it answered the status probe.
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
        ASSERT_TRUE(waitUntilOnline(CarnoCamera1)) << c.name;
        EXPECT_TRUE(CarnoCamera1->ShowLedText(QStringLiteral("AB"))) << c.name;
    }
}

// A camera that keeps its connection and answers nothing holds the caller
// once, for one time-out: until it answers again every call fails at once,
// sends nothing and says that it does not answer; then it is waited on again.
TEST_F(PlateCameraLinkTest, ACameraThatStopsAnsweringIsWaitedOnOnceUntilItAnswersAgain) {
    sim.setAnswering(false);
    EXPECT_FALSE(CarnoCamera1->OpenCameraGate()); // no reply within the time-out
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(CarnoCamera1->OpenCameraGate());
    EXPECT_FALSE(CarnoCamera1->ShowLedText(QStringLiteral("AB")));
    EXPECT_FALSE(CarnoCamera1->BroadcastVoice(QStringLiteral("45")));
    EXPECT_FALSE(CarnoCamera1->TriggerCapture());
    EXPECT_EQ(CarnoCamera1->QueryCameraStatus(), CameraStatus::NoAnswer);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
    EXPECT_EQ(sim.gateRequests(), 1);
    EXPECT_TRUE(sim.serialReceived().isEmpty());
    const QString notes = notesSoFar().join(QLatin1Char('\n'));
    for (const char* command : {"openGate", "serial", "broadcast", "trigger", "status"}) {
        EXPECT_TRUE(notes.contains(sim.cameraAddress() + QLatin1Char(' ') + QLatin1String(command) +
                                   QStringLiteral(": not answering")))
            << command;
    }
    EXPECT_TRUE(TestSupport::readGbkFile(velkLogUnit::NamedLogPath(QStringLiteral("ErrorLog")))
                    .contains(QStringLiteral("摄像头1(%1) 开闸失败: 摄像头无应答").arg(sim.cameraAddress())));
    // The status probe goes out meanwhile, unanswered too.
    EXPECT_TRUE(sim.server().waitForRequests(QStringLiteral("status"), 1, 5000));

    sim.setAnswering(true);
    ASSERT_TRUE(waitUntilOnline(CarnoCamera1));
    EXPECT_TRUE(CarnoCamera1->OpenCameraGate());
    EXPECT_EQ(sim.gateRequests(), 2);
}

// The barrier command posted without waiting: the camera's result settles it
// later (0 for a refusal or no reply); a camera that let a request go
// unanswered takes no command until it answers again (nothing settles it).
TEST_F(PlateCameraLinkTest, APostedBarrierCommandIsSettledByTheCamerasAnswer) {
    const PlateCamera::Handle h = CarnoCamera1->handle.load();
    auto calls = std::make_shared<std::atomic<int>>(0); // may outlive the test when a command is not settled
    auto post = [&](std::future<int>& result) {
        auto promise = std::make_shared<std::promise<int>>();
        result = promise->get_future();
        return link->postOpenGate(h, [promise, calls](int rc) {
            ++*calls;
            promise->set_value(rc);
        });
    };
    auto settled = [](std::future<int>& result) {
        return result.wait_for(std::chrono::seconds(5)) == std::future_status::ready ? result.get() : -99;
    };
    using Answer = Sim::PlateCameraSim::GateAnswer;
    struct Case {
        const char* name;
        Answer answer;
        int gateResult;
        int result;
    };
    const Case cases[] = {
        {"acknowledged", Answer::Result, 1, 1},
        {"relay did not switch", Answer::Result, 0, 0},
        {"refused", Answer::Refusal, 1, 0},
        {"no answer", Answer::None, 1, 0},
    };
    int requests = 0;
    for (const Case& c : cases) {
        sim.setGateAnswer(c.answer);
        sim.setGateResult(c.gateResult);
        std::future<int> result;
        const auto before = std::chrono::steady_clock::now();
        ASSERT_TRUE(post(result)) << c.name;
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1)) << c.name; // never waits
        EXPECT_EQ(settled(result), c.result) << c.name;
        EXPECT_EQ(sim.gateRequests(), ++requests) << c.name;
        ASSERT_TRUE(waitUntilOnline(CarnoCamera1)) << c.name; // after no answer: once it answered the probe
    }

    sim.setGateAnswer(Answer::Result);
    sim.setGateResult(1);
    sim.setAnswering(false);
    std::future<int> first;
    ASSERT_TRUE(post(first));
    EXPECT_EQ(settled(first), 0);
    const int before = calls->load();
    std::future<int> refused;
    EXPECT_FALSE(post(refused));
    EXPECT_EQ(sim.gateRequests(), ++requests);

    sim.setAnswering(true);
    ASSERT_TRUE(waitUntilOnline(CarnoCamera1));
    std::future<int> again;
    ASSERT_TRUE(post(again));
    EXPECT_EQ(settled(again), 1);
    EXPECT_EQ(sim.gateRequests(), ++requests);
    EXPECT_EQ(calls->load(), before + 1); // the one not sent was never settled
}

// The camera object's capture without waiting: its plate (or a failed
// capture) on the user-interface thread, later; a capture left unanswered
// fails after the reply time-out.
TEST_F(PlateCameraLinkTest, TheCaptureWithoutWaitingIsSettledOnTheUserInterfaceThread) {
    struct Captured {
        bool captured = false;
        QByteArray plate;
        bool onUiThread = false;
    };
    std::vector<Captured> seen;
    auto record = [&](bool captured) {
        seen.push_back({captured, CarnoCamera1->triggerPlate,
                        QThread::currentThread() == QCoreApplication::instance()->thread()});
    };
    const struct {
        QString plate; // what the camera reads; empty: the capture fails
        bool captured;
    } cases[] = {{QStringLiteral("闽A12345"), true}, {QString(), false}, {QStringLiteral("无牌车"), false}};
    for (const auto& c : cases) {
        sim.setTriggerPlate(c.plate);
        const size_t before = seen.size();
        ASSERT_TRUE(CarnoCamera1->TriggerCaptureAsync(record));
        EXPECT_EQ(seen.size(), before); // later, never within the call
        ASSERT_TRUE(processUntil([&] { return seen.size() == before + 1; })) << c.plate.toStdString();
        EXPECT_EQ(seen.back().captured, c.captured) << c.plate.toStdString();
        EXPECT_TRUE(seen.back().onUiThread);
        const QByteArray plate = seen.back().plate;
        EXPECT_EQ(plate.indexOf('\0') < 0 ? plate : plate.left(plate.indexOf('\0')), Gbk::encode(c.plate));
    }

    sim.setTriggerAnswered(false);
    QElapsedTimer waited;
    waited.start();
    ASSERT_TRUE(CarnoCamera1->TriggerCaptureAsync(record));
    ASSERT_TRUE(processUntil([&] { return seen.size() == 4; }, 10000));
    EXPECT_FALSE(seen.back().captured);
    EXPECT_GE(waited.elapsed(), 1500); // after the reply time-out
    EXPECT_EQ(sim.server().requests(QStringLiteral("trigger")).size(), 4);
}

// The camera object's barrier without waiting: settled on the user-interface
// thread, logged as the waiting one; not sent to a camera that does not
// answer; dropped with the freed camera.
TEST_F(PlateCameraLinkTest, TheBarrierWithoutWaitingIsSettledOnTheUserInterfaceThread) {
    struct Settled {
        bool opened = false;
        bool onUiThread = false;
    };
    std::vector<Settled> settled;
    auto record = [&](bool opened) {
        settled.push_back({opened, QThread::currentThread() == QCoreApplication::instance()->thread()});
    };
    sim.setGateResult(1);
    ASSERT_TRUE(CarnoCamera1->OpenCameraGateAsync(record));
    EXPECT_TRUE(settled.empty()); // later, never within the call
    ASSERT_TRUE(processUntil([&] { return settled.size() == 1; }));
    EXPECT_TRUE(settled[0].opened);
    EXPECT_TRUE(settled[0].onUiThread);
    sim.setGateResult(0);
    ASSERT_TRUE(CarnoCamera1->OpenCameraGateAsync(record));
    ASSERT_TRUE(processUntil([&] { return settled.size() == 2; }));
    EXPECT_FALSE(settled[1].opened);
    const QString line = QStringLiteral("摄像头1(%1) 开闸, 结果 ").arg(sim.cameraAddress());
    EXPECT_TRUE(TestSupport::readGbkFile(velkLogUnit::NamedLogPath(QStringLiteral("velkCamera")))
                    .contains(line + QStringLiteral("1")));
    // The caller tells a barrier it owes itself: the failure is the camera log's, not the error log's.
    EXPECT_TRUE(TestSupport::readGbkFile(velkLogUnit::NamedLogPath(QStringLiteral("velkCamera")))
                    .contains(line + QStringLiteral("0, 道闸未打开")));
    EXPECT_FALSE(TestSupport::readGbkFile(velkLogUnit::NamedLogPath(QStringLiteral("ErrorLog")))
                     .contains(line + QStringLiteral("0, 道闸未打开")));

    sim.setAnswering(false);
    ASSERT_TRUE(CarnoCamera1->OpenCameraGateAsync(record));
    ASSERT_TRUE(processUntil([&] { return settled.size() == 3; }));
    EXPECT_FALSE(settled[2].opened);
    EXPECT_FALSE(CarnoCamera1->OpenCameraGateAsync(record));
    EXPECT_EQ(sim.gateRequests(), 3);

    sim.setAnswering(true);
    ASSERT_TRUE(waitUntilOnline(CarnoCamera1));
    sim.setGateAnswer(Sim::PlateCameraSim::GateAnswer::None);
    ASSERT_TRUE(CarnoCamera1->OpenCameraGateAsync(record));
    ASSERT_TRUE(sim.server().waitForRequests(QStringLiteral("openGate"), 4, 2000));
    FreeCarnoCameras();
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(settled.size(), 3u);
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
    // Every plate that arrived had its voice and screen text sent, unanswered,
    // until the first of them timed out; from then on they fail at once.
    const QString unanswered = sim.cameraAddress() + QStringLiteral(" serial: not answering");
    const int sent = int(target.received.size()) - int(notesSoFar().filter(unanswered).size());
    ASSERT_TRUE(sim.server().waitForRequests(QStringLiteral("serial"), sent, 5000));
    EXPECT_EQ(sim.server().requests(QStringLiteral("serial")).size(), sent);
    EXPECT_EQ(sim.voiceReceived().size(), sent);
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
