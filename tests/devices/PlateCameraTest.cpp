// The camera objects over a fake SDK: plate callback, hand-off, thin calls.

#include "PlateCameraFixture.h"

#include "foundation/velkLogUnit.h"
#include "platform/text/Gbk.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QDirIterator>

#include <thread>

using namespace UnitCarnoCamera;
using namespace PlateCameraTesting;

namespace {

// Drives the camera objects through a fake SDK that records their calls and lets a test set
// results and fire plate events. A fired plate takes two paths: voice and screen text reach the
// SDK before firePlate returns, while the hand-off to the target window waits in a queue until the
// test processes events. Tests therefore check SDK calls at once but pump events before they look
// at what the target received. Plate and colour texts travel as GBK bytes, so expected values are
// encoded the same way. The flood and freeing tests fire from a second thread to fill the queue
// while the test thread is blocked.
PlateCamera::PlateEvent plateEvent(const QString& plate, const QByteArray& picture = "JPEG") {
    return {"10.0.0.5", Gbk::encode(plate), Gbk::encode(QStringLiteral("蓝色")), picture, "CLOSEUP"};
}

using PlateCameraTest = PlateCameraFixture;

TEST_F(PlateCameraTest, InitMakesSixCamerasWithDistinctStamps) {
    const TCarnoCamera* cams[] = {CarnoCamera1,  CarnoCamera2,  CarnoCamera3,
                                  CarnoCamera11, CarnoCamera12, CarnoCamera13};
    const int ids[] = {1, 2, 3, 11, 12, 13};
    QStringList stamps;
    for (int i = 0; i < 6; ++i) {
        ASSERT_NE(cams[i], nullptr);
        EXPECT_EQ(cams[i]->id, ids[i]);
        EXPECT_FALSE(cams[i]->isOpen());
        // Collected to prove the stamps distinct: removeDuplicates below leaves six entries only
        // if no two cameras share one.
        stamps << cams[i]->idText;
    }
    stamps.removeDuplicates();
    EXPECT_EQ(stamps.size(), 6);
    // One SDK initialisation serves all six cameras.
    EXPECT_EQ(sdk->initCount(), 1);
}

TEST_F(PlateCameraTest, PlateOfAnExitCameraIsVoicedAndSentToTheScreen) {
    ASSERT_TRUE(CarnoCamera11->OpenCamera(QStringLiteral(" 10.0.0.5 "), nullptr));
    EXPECT_EQ(CarnoCamera11->ip, QStringLiteral("10.0.0.5"));
    RecordingTarget target;
    CarnoCamera11->targetWindow = &target;
    ASSERT_TRUE(sdk->firePlate(QStringLiteral("10.0.0.5"), plateEvent(QStringLiteral("闽A12345"))));

    // No events are processed between firePlate and these checks, so the voice and screen calls
    // must already have been made when it returns.
    const auto broadcast = sdk->calls(QStringLiteral("broadcast"));
    ASSERT_EQ(broadcast.size(), 1);
    // One clip number for each character of the plate, then a closing clip: 33 for an exit camera,
    // where an entry camera sends 32. The digits 1 to 5 are their own clip numbers.
    EXPECT_EQ(broadcast[0].data, QByteArray("121,76,1,2,3,4,5,33"));
    const auto serial = sdk->calls(QStringLiteral("serial"));
    ASSERT_EQ(serial.size(), 1);
    EXPECT_EQ(serial[0].data, Gbk::encode(QStringLiteral("闽A12345 已出场")));

    // The target gets the plate only through the event loop, so it has to be pumped here.
    ASSERT_TRUE(processUntil([&] { return target.received.size() == 1; }));
    EXPECT_EQ(target.received[0].cameraId, 11);
    EXPECT_EQ(target.received[0].plate, Gbk::encode(QStringLiteral("闽A12345")));
    EXPECT_TRUE(target.received[0].onUiThread);
    EXPECT_EQ(CarnoCamera11->closeUp, QByteArray("CLOSEUP"));
    EXPECT_EQ(CarnoCamera11->eventColour, Gbk::encode(QStringLiteral("蓝色")));
}

TEST_F(PlateCameraTest, EntryCamerasAddTheEntryClipAndSpareCamerasNothing) {
    struct Case {
        TCarnoCamera* camera;
        QByteArray voiceTail;
        QString serial;
    };
    const Case cases[] = {
        {CarnoCamera1, ",5,32", QStringLiteral("粤B5 已入场")},
        {CarnoCamera2, ",5,32", QStringLiteral("粤B5 已入场")},
        {CarnoCamera12, ",5,33", QStringLiteral("粤B5 已出场")},
        {CarnoCamera3, "77,5", QStringLiteral("粤B5")},
    };
    for (const Case& c : cases) {
        // Drops the calls of the previous camera, so that index 0 and the size of 1 below refer to
        // this one.
        sdk->clearCalls();
        const QString ip = QStringLiteral("10.0.1.%1").arg(c.camera->id);
        ASSERT_TRUE(c.camera->OpenCamera(ip, nullptr));
        ASSERT_TRUE(sdk->firePlate(ip, plateEvent(QStringLiteral("粤B5"))));
        ASSERT_EQ(sdk->calls(QStringLiteral("broadcast")).size(), 1);
        EXPECT_TRUE(sdk->calls(QStringLiteral("broadcast"))[0].data.endsWith(c.voiceTail)) << c.camera->id;
        EXPECT_EQ(sdk->calls(QStringLiteral("serial"))[0].data, Gbk::encode(c.serial)) << c.camera->id;
    }
}

TEST_F(PlateCameraTest, EventsLongerThanTheirFieldsAreCut) {
    ASSERT_TRUE(CarnoCamera1->OpenCamera(QStringLiteral("10.0.0.5"), nullptr));
    RecordingTarget target;
    CarnoCamera1->targetWindow = &target;
    PlateCamera::PlateEvent e;
    e.ip = QByteArray(60, '9');
    // 41 bytes in GBK: one for the letter and two for each of the twenty characters. The cut at 15
    // bytes keeps the letter and seven whole characters, 1 + 7 * 2.
    e.plate = Gbk::encode(QStringLiteral("A") + QString(20, QChar(0x95FD))); // "A" and twenty "闽"
    e.colour = QByteArray(40, 'c');
    e.picture = QByteArray(PictureSize + 5000, 'p');
    e.closeUp = QByteArray(PictureSize + 1, 'q');
    // The address given here picks the camera. The 60-byte one inside the event is only data, to
    // be cut like the other fields.
    ASSERT_TRUE(sdk->firePlate(QStringLiteral("10.0.0.5"), e));
    ASSERT_TRUE(processUntil([&] { return target.received.size() == 1; }));
    EXPECT_EQ(CarnoCamera1->eventIp.size(), IpSize - 1);
    EXPECT_EQ(CarnoCamera1->eventPlate, Gbk::encode(QStringLiteral("A") + QString(7, QChar(0x95FD)))); // 15 bytes
    EXPECT_EQ(CarnoCamera1->eventColour.size(), ColourSize - 1);
    // Pictures may fill their whole limit, while the text fields above stop one byte short of
    // theirs.
    EXPECT_EQ(CarnoCamera1->picture.size(), PictureSize);
    EXPECT_EQ(CarnoCamera1->closeUp.size(), PictureSize);
}

TEST_F(PlateCameraTest, ThinCallsWhenClosedAndOpen) {
    TCarnoCamera* cam = CarnoCamera12;
    EXPECT_FALSE(cam->OpenCameraGate());
    EXPECT_FALSE(cam->SendSerialText("x"));
    EXPECT_FALSE(cam->BroadcastVoice(QStringLiteral("1")));
    EXPECT_FALSE(cam->IsCameraOnline());
    EXPECT_FALSE(cam->TriggerCapture());
    EXPECT_FALSE(cam->ShowLedText(QStringLiteral("AB")));
    // A closed camera refuses by itself: none of the six calls above got as far as the SDK.
    EXPECT_TRUE(sdk->calls().isEmpty());

    ASSERT_TRUE(cam->OpenCamera(QStringLiteral("10.0.0.12"), nullptr));
    sdk->status = 0;
    EXPECT_FALSE(cam->IsCameraOnline());
    sdk->status = 1;
    EXPECT_TRUE(cam->IsCameraOnline());
    EXPECT_TRUE(cam->online);
    sdk->serialResult = 0;
    EXPECT_FALSE(cam->SendSerialText("x"));
    sdk->serialResult = 1;
    EXPECT_TRUE(cam->ShowLedText(QStringLiteral("AB")));
    EXPECT_EQ(sdk->calls(QStringLiteral("serial")).last().data, QByteArray::fromHex("0064FFFF3003014142B7CA"));
    // serialResult is still 1, as for the accepted ShowLedText above, so it is the arguments that
    // make this call fail.
    EXPECT_FALSE(cam->SendLedFrame(QStringLiteral("AB"), 0x31, 1));
    // A non-zero result is not enough for success: 2 counts as a failure.
    sdk->broadcastResult = 2;
    EXPECT_FALSE(cam->BroadcastVoice(QStringLiteral("1")));

    cam->CloseCamera();
    EXPECT_FALSE(cam->isOpen());
    // Closing resets the flag itself, as the fake's status is still 1.
    EXPECT_FALSE(cam->online);
    EXPECT_FALSE(sdk->isOpen(QStringLiteral("10.0.0.12")));
}

TEST_F(PlateCameraTest, OpeningRules) {
    sdk->openSucceeds = false;
    EXPECT_FALSE(CarnoCamera1->OpenCamera(QStringLiteral("10.0.0.1"), nullptr));
    sdk->openSucceeds = true;
    EXPECT_TRUE(CarnoCamera3->OpenCamera(QStringLiteral("10.0.0.3"), nullptr)); // works like the others
    ASSERT_TRUE(CarnoCamera1->OpenCamera(QStringLiteral("10.0.0.1"), nullptr));
    ASSERT_TRUE(CarnoCamera1->OpenCamera(QStringLiteral("10.0.0.9"), nullptr)); // closes the first
    EXPECT_FALSE(sdk->isOpen(QStringLiteral("10.0.0.1")));
    EXPECT_TRUE(sdk->isOpen(QStringLiteral("10.0.0.9")));
    // A camera made outside the set of six has no id and must refuse to open, even though the SDK
    // would now accept it.
    TCarnoCamera noId;
    EXPECT_FALSE(noId.OpenCamera(QStringLiteral("10.0.0.2"), nullptr));
}

TEST_F(PlateCameraTest, GateWhoseRelayFailsIsNotOpenedAndIsLogged) {
    ASSERT_TRUE(CarnoCamera1->OpenCamera(QStringLiteral("10.0.0.1"), nullptr));
    sdk->gateResult = 0;
    EXPECT_FALSE(CarnoCamera1->OpenCameraGate());
    // The relay was tried exactly once: a failed result is reported, not retried.
    EXPECT_EQ(sdk->calls(QStringLiteral("gate")).size(), 1);
    QString all;
    QDirIterator it(velkLogUnit::LogRootDir(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        all += TestSupport::readGbkFile(it.next());
    }
    EXPECT_TRUE(all.contains(QStringLiteral("摄像头1(10.0.0.1) 开闸, 结果 0"))) << all.toStdString();
}

TEST_F(PlateCameraTest, TriggeredCapture) {
    ASSERT_TRUE(CarnoCamera1->OpenCamera(QStringLiteral("10.0.0.1"), nullptr));
    sdk->triggerPlate = Gbk::encode(QStringLiteral("闽A12345"));
    sdk->triggerColour = Gbk::encode(QStringLiteral("蓝色"));
    EXPECT_TRUE(CarnoCamera1->TriggerCapture());
    EXPECT_EQ(CarnoCamera1->triggerPlate, Gbk::encode(QStringLiteral("闽A12345")));
    EXPECT_EQ(CarnoCamera1->triggerColour, Gbk::encode(QStringLiteral("蓝色")));

    // The SDK call succeeds but its text says the car has no plate. That counts as a failed
    // capture, yet the text is still kept in triggerPlate.
    sdk->triggerPlate = Gbk::encode(QStringLiteral("无牌车"));
    EXPECT_FALSE(CarnoCamera1->TriggerCapture());
    EXPECT_EQ(CarnoCamera1->triggerPlate, Gbk::encode(QStringLiteral("无牌车")));

    sdk->triggerResult = 0;
    EXPECT_FALSE(CarnoCamera1->TriggerCapture());
    // A failed trigger wipes the earlier plate, leaving PlateSize zero bytes and not an empty
    // array. Code that tests isEmpty() would take this for a plate.
    EXPECT_EQ(CarnoCamera1->triggerPlate, QByteArray(PlateSize, '\0'));
}

// A camera that floods plate events while the screen is held up: what waits
// for the screen stays within the caps, the newest events arrive in order and
// the drop is logged with its count; a burst within the caps arrives whole.
TEST_F(PlateCameraTest, FloodWhileTheScreenIsHeldUpStaysWithinTheCaps) {
    const bool debug = velkLogUnit::LogDebugEnabled();
    velkLogUnit::SetLogDebugEnabled(true); // the camera log is a debug log
    // Starts from an empty log, so the drop counts checked at the end can only come from this
    // test.
    QFile::remove(velkLogUnit::NamedLogPath(QStringLiteral("velkCamera")));
    ASSERT_TRUE(CarnoCamera1->OpenCamera(QStringLiteral("10.0.0.1"), nullptr));
    RecordingTarget target;
    CarnoCamera1->targetWindow = &target;
    const auto flood = [&](int first, int count, qsizetype pictureBytes) {
        std::thread sdkThread([&] {
            for (int i = first; i < first + count; ++i) {
                PlateCamera::PlateEvent e = plateEvent(QStringLiteral("闽A%1").arg(10000 + i));
                e.picture = e.closeUp = QByteArray(pictureBytes, 'p');
                sdk->firePlate(QStringLiteral("10.0.0.1"), e);
            }
        });
        // Joining blocks the test thread, which is also the one that delivers events. Nothing
        // leaves the queue during a flood, so the counts read afterwards are exact.
        sdkThread.join();
    };
    const auto plate = [](int i) { return Gbk::encode(QStringLiteral("闽A%1").arg(10000 + i)); };

    flood(0, 10, 1000); // a burst: all of it arrives
    ASSERT_TRUE(processUntil([&] { return target.received.size() == 10; }));
    EXPECT_EQ(CarnoCamera1->waitingEvents().dropped, 0u);

    target.received.clear();
    flood(10, 500, 1000);
    TCarnoCamera::WaitingEvents w = CarnoCamera1->waitingEvents();
    EXPECT_EQ(w.waiting, MaxWaitingEvents);
    // The first burst dropped nothing, so the running total holds this flood's drops alone.
    EXPECT_EQ(w.dropped, 500u - MaxWaitingEvents);
    ASSERT_TRUE(processUntil([&] { return target.received.size() == size_t(MaxWaitingEvents); }));
    for (int k = 0; k < MaxWaitingEvents; ++k) {
        // The oldest go first: of events 10 to 509 the last MaxWaitingEvents remain, ending with
        // number 509, plate 闽A10509.
        EXPECT_EQ(target.received[k].plate, plate(510 - MaxWaitingEvents + k));
    }

    // Full-size pictures: the byte cap holds.
    target.received.clear();
    flood(600, 60, PictureSize);
    // Taken before any event is processed, and kept as the number of deliveries to expect below.
    w = CarnoCamera1->waitingEvents();
    EXPECT_LE(w.peakBytes, MaxWaitingBytes);
    // Each event carries two full pictures, so the queue must stop on bytes before it reaches the
    // event count.
    EXPECT_LT(w.waiting, MaxWaitingEvents);
    // Waits for the last plate fired, number 659, because how many survive depends on the byte
    // cap.
    ASSERT_TRUE(processUntil([&] { return !target.received.empty() && target.received.back().plate == plate(659); }));
    EXPECT_EQ(target.received.size(), size_t(w.waiting));
    EXPECT_EQ(CarnoCamera1->waitingEvents().waiting, 0);
    EXPECT_EQ(CarnoCamera1->waitingEvents().bytes, 0);
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents(); // calls for events dropped meanwhile find nothing
    }
    EXPECT_EQ(target.received.size(), size_t(w.waiting));

    const QString log = TestSupport::readGbkFile(velkLogUnit::NamedLogPath(QStringLiteral("velkCamera")));
    velkLogUnit::SetLogDebugEnabled(debug);
    // The 个 right after the digit makes the match exact: a total of 10 or 100 would not satisfy
    // it.
    EXPECT_TRUE(log.contains(QStringLiteral("摄像头1 车牌事件等候过多, 最早的已丢弃 (共丢弃1个"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("(共丢弃400个"))) << log.toStdString();
}

// Messages still queued when the cameras are freed never reach the target.
TEST_F(PlateCameraTest, QueuedMessagesOfFreedCamerasAreDropped) {
    ASSERT_TRUE(CarnoCamera1->OpenCamera(QStringLiteral("10.0.0.1"), nullptr));
    RecordingTarget target;
    CarnoCamera1->targetWindow = &target;
    std::thread sdkThread([&] {
        for (int i = 0; i < 5; ++i) {
            sdk->firePlate(QStringLiteral("10.0.0.1"), plateEvent(QStringLiteral("闽A1234%1").arg(i)));
        }
    });
    // With the test thread blocked until here, all five messages are still queued when the cameras
    // are freed.
    sdkThread.join();
    FreeCarnoCameras();
    // Gives any leftover queued call the chance to run. One that still used its freed camera would
    // show up here.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(target.received.empty());
    EXPECT_EQ(CarnoCamera1, nullptr);
    EXPECT_EQ(sdk->finiCount(), 1);
}

} // namespace
