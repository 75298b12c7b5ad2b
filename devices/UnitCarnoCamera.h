#pragma once
// The plate cameras of the two lanes: one TCarnoCamera per camera over the
// plate-camera SDK. Plate events arrive on the SDK's thread; the camera voices
// the plate, sends it to its LED screen and hands a copy of the event to the
// user-interface thread, where it becomes the camera's last event and its
// message target is told the camera's id. A camera that comes on line (also
// again after a loss) gets today's date on the first line of its LED screen,
// and its message target is told so on the user-interface thread.

#include "devices/CameraStatus.h"
#include "platform/platecam/PlateCameraSdk.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <utility>

class IniFile;

namespace UnitCarnoCamera {

// Receives the plate messages of the cameras (user-interface thread).
class PlateMessageTarget {
public:
    virtual ~PlateMessageTarget() = default;
    virtual void plateMessage(int cameraId) = 0;
    // The camera came on line (at start, later, or again after a loss).
    virtual void cameraOnline(int /*cameraId*/) {}
    // The camera went off line, or its first connection failed.
    virtual void cameraOffline(int /*cameraId*/) {}
};

// Sizes of the event fields, terminating zero included.
inline constexpr int IpSize = 33;
inline constexpr int PlateSize = 17;
inline constexpr int ColourSize = 33;
inline constexpr int PictureSize = 1024 * 1024;

// Plate events waiting for the user-interface thread, per camera: at most
// this many, holding at most this many bytes (the newest always waits).
// Beyond either the oldest waiting event is dropped and logged, counted.
inline constexpr int MaxWaitingEvents = 32;
inline constexpr qsizetype MaxWaitingBytes = 40 * 1024 * 1024;

// LED frame commands.
inline constexpr int LedTextCommand = 0x30;
inline constexpr int LedParamCommand = 0x62;

class TCarnoCamera final : public QObject {
    Q_OBJECT
public:
    // The owner is ignored; the camera uses the SDK of InitCarnoCameras.
    explicit TCarnoCamera(QObject* owner = nullptr);
    ~TCarnoCamera() override;

    int id = 0;
    QString idText;
    std::atomic<PlateCamera::Handle> handle{0};
    QString ip;
    bool online = false;

    // The last plate event (user-interface thread).
    QByteArray eventIp;
    QByteArray eventPlate;
    QByteArray eventColour;
    QByteArray picture;
    QByteArray closeUp;

    // A triggered capture's plate and colour, or those of the status file.
    QByteArray triggerPlate;
    QByteArray triggerColour;
    int msgHint = 0;

    PlateMessageTarget* targetWindow = nullptr;

    bool isOpen() const { return handle.load() != 0; }

    // True at once for a usable address: the camera is reached in the
    // background (and again after a loss), so one switched on later comes on
    // line by itself. IsCameraOnline tells whether it is; while it is not,
    // the gate, LED and voice calls fail at once and log why.
    bool OpenCamera(const QString& cameraIp, PlateCamera::PreviewTarget* videoWindow);
    void CloseCamera();
    bool IsCameraOnline();
    // IsCameraOnline with what stands behind an off-line reading; a closed
    // camera is off line.
    CameraStatus QueryCameraStatus();
    // True only when the camera acknowledged the command (its relay switched);
    // a refusal, another result or no reply in time is logged and False.
    // A camera that let a request go unanswered is not waited on again until
    // it answers: meanwhile this and the LED, voice and status calls fail at once.
    bool OpenCameraGate();
    // OpenCameraGate without waiting: True when the command went out, and
    // `done` runs later, once, on the user-interface thread (not after the
    // camera is freed) with True only when the camera acknowledged it. The
    // caller retries a barrier it owes and tells its failures itself: a
    // failure goes to the camera log only. False (logged) when it could not
    // go out, and `done` is never called.
    bool OpenCameraGateAsync(std::function<void(bool opened)> done);
    // Whether the camera can be asked now, told without asking it: open, its
    // link up, and it has not let a request go unanswered since. A camera
    // whose link is down is off line at once.
    bool IsLinkUp() const;
    // QueryCameraStatus without waiting: True when the query went out, and
    // `done` runs later, once, on the user-interface thread (not after the
    // camera is freed). False when it could not go out (closed, off line,
    // not answering): `done` is never called, the camera gave no answer.
    bool QueryCameraStatusAsync(std::function<void(CameraStatus status)> done);
    bool SendSerialText(const QByteArray& data);
    bool BroadcastVoice(const QString& indexList);
    void CameraPhraseIndex(const QString& phrase, QString& index) const;
    void CameraTextToIndexList(const QString& text, QString& list) const;
    bool TriggerCapture();
    // TriggerCapture without waiting: True when the request went out, and
    // `done` runs later, once, on the user-interface thread (not after the
    // camera is freed), with TriggerCapture's result, triggerPlate and
    // triggerColour set as it sets them; a camera that does not answer in
    // time captured nothing. False when it could not go out (closed, off
    // line, not answering): `done` is never called.
    bool TriggerCaptureAsync(std::function<void(bool captured)> done);

    // LED screen frames.
    bool SendLedFrame(const QString& text, int command, int param);
    bool ShowLedText(const QString& text);
    // The two without waiting for the camera, for the user-interface thread:
    // True when the frame went out (the camera's answer is only logged). A
    // camera that is off line (link down, or not answering) takes nothing:
    // the text is dropped at once, and only the first dropped in an outage is
    // logged. A text is for the truck in front of the camera now; kept for a
    // camera's return it would tell a later truck what was meant for this one.
    bool SendLedFrameAsync(const QString& text, int command, int param);
    bool ShowLedTextAsync(const QString& text);

    // Plate status file bin/CarnoCamera.ini.
    bool OpenCameraIni();
    void FreeCameraIni();
    bool WritePlateMailbox(int lane);
    bool ResetPlateMailbox(int lane);
    bool ReadPlateMailbox(int lane);

    // Plate pictures; each returns the path relative to the program's folder,
    // empty when the picture could not be written.
    static void SavePictureToLog(const QByteArray& data, const QString& cameraIp, const QString& idText, bool isPlate,
                                 const QString& plate, QString& path);
    static void SavePictureToImage(const TCarnoCamera& camera, const QByteArray& data, const QString& plate,
                                   QString& path);
    static void SavePictureToError(const QByteArray& data, const QString& cameraIp, const QString& idText, bool isPlate,
                                   const QString& text, QString& path);

    // Run on the SDK's thread.
    void onPlate(const PlateCamera::PlateEvent& event);
    void onStatus(PlateCamera::Handle handle, bool online);

    // The plate events handed over and not yet taken by the user-interface thread.
    struct WaitingEvents {
        int waiting = 0;
        qsizetype bytes = 0;
        int peakWaiting = 0;
        qsizetype peakBytes = 0;
        quint64 dropped = 0;
    };
    WaitingEvents waitingEvents() const;

private:
    bool writeMailbox(int lane, std::initializer_list<std::pair<QString, QString>> values);
    // Logs the barrier's result as the camera gave it; true when it opened.
    // Logs a barrier command's result; a failure goes to the error log, or
    // only to the camera log where its caller tells the failure itself.
    static bool gateResult(int cameraId, const QString& cameraIp, int result, bool errorLog);
    // Queues a copy for the user-interface thread within the caps (SDK's thread).
    void handOver(PlateCamera::PlateEvent event);
    // Takes the oldest waiting event, if any (user-interface thread).
    void takeWaiting();
    void receive(const PlateCamera::PlateEvent& event);
    // Tells the message target that the camera is on line (user-interface thread).
    void reportOnline();
    // Tells the message target that the camera's link of that handle is off
    // line, while it is still the camera's (user-interface thread).
    void reportOffline(PlateCamera::Handle h);

    std::shared_ptr<PlateCamera::PlateCameraSdk> m_sdk;
    std::unique_ptr<IniFile> m_ini;
    // A screen text was dropped in the outage that goes on (logged), and the
    // camera's reply count then: the outage ends with a text that goes out
    // once the camera has answered since (with any text that goes out where
    // the SDK counts no replies). Screen texts go out from one thread.
    bool m_textDropNoted = false;
    quint64 m_answersAtDrop = 0;

    mutable std::mutex m_waitingMutex; // guards the four below
    std::deque<PlateCamera::PlateEvent> m_waiting;
    int m_posted = 0; // queued calls that will take a waiting event; never more than are waiting
    WaitingEvents m_waitingStats;
};

inline TCarnoCamera* CarnoCamera1 = nullptr;
inline TCarnoCamera* CarnoCamera2 = nullptr;
inline TCarnoCamera* CarnoCamera3 = nullptr;
inline TCarnoCamera* CarnoCamera11 = nullptr;
inline TCarnoCamera* CarnoCamera12 = nullptr;
inline TCarnoCamera* CarnoCamera13 = nullptr;

// Starts the SDK (the camera link unless a test gives another) and creates the
// six cameras.
void InitCarnoCameras(std::shared_ptr<PlateCamera::PlateCameraSdk> sdk = {});
// Closes every camera, waits until no plate callback runs, frees the cameras
// (plate messages still queued for them are dropped) and ends the SDK.
void FreeCarnoCameras();
// The SDK the cameras use; null before InitCarnoCameras.
std::shared_ptr<PlateCamera::PlateCameraSdk> Sdk();
// The camera of that id among the six; null when none.
TCarnoCamera* CameraById(int id);

void VoicePhraseIndex(const QString& phrase, QString& index);
void TextToVoiceIndexList(const QString& text, QString& list);

// The frame for command 0x30 or 0x62 (empty for any other); a text longer
// than its length byte can count is cut at a character boundary.
QByteArray BuildLedFrame(const QString& text, int command, int param);

// Tests replace the random digits and the GUID of picture names; empty
// functions restore the station's own.
void SetPictureNameSourcesForTests(std::function<QString(int)> randomDigits, std::function<QString()> guid32);

} // namespace UnitCarnoCamera
