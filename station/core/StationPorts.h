#pragma once
// The small interfaces through which the lane routines reach the outside:
// the driver and staff prompts, the weighing back-end, the plate cameras, the
// scale service, the light-curtain PLC, the monitor snapshots, the tickets and
// the timers. The main screen implements them over the real device and
// back-end layers; tests implement them with fakes and a manual clock.

#include "backend/UnitKestrom.h"
#include "devices/CameraStatus.h"

#include <QString>

#include <functional>
#include <optional>

namespace Station {

// The on-screen log, speech, lane announcements, boxes and keypads of the
// main screen. Every box may let timers and plate events run while it is open.
class TalkPort {
public:
    virtual ~TalkPort() = default;
    virtual void MemoLog(const QString& text) = 0;
    virtual bool VoiceSpeak(const QString& text) = 0;
    // Lane 0 both lanes, 1 lane A, 2 lane B.
    virtual bool AnnounceLane(const QString& text, int lane) = 0;
    virtual bool AskYesNo(const QString& text) = 0;
    // The yes/no box whose text runs over several lines.
    virtual bool AskYesNo3(const QString& text) { return AskYesNo(text); }
    virtual bool AskOperatorPassword(const QString& expected) = 0;
    // The plate keyboard, opened with a plate; the confirmed plate, or nothing.
    virtual std::optional<QString> AskPlate(const QString& initial) = 0;
    // The number keypad with a title; the confirmed text (an empty entry as "0"), or nothing.
    virtual std::optional<QString> AskNumber(const QString& title) = 0;
    // The progress panel (msgPanel): an empty text hides it.
    virtual void ShowProgress(const QString& text) = 0;
    // The OK box with a text.
    virtual void ShowOkMessage(const QString& text) { MemoLog(text); }
    // The plate test of the plate keyboard; a plate typed elsewhere meets it too.
    virtual bool IsValidPlate(const QString& plate) { return !plate.trimmed().isEmpty(); }
};

// The weighing back-end's bill calls that the lanes make.
class LaneBackendPort {
public:
    virtual ~LaneBackendPort() = default;
    virtual bool isWeigh(TVCarWeightInfo& rec, int type) = 0;
    virtual bool purOnceWeigh(TVCarWeightInfo& rec) = 0;
    virtual bool purTwiceWeigh(TVCarWeightInfo& rec) = 0;
    virtual bool salFirstWeigh(TVCarWeightInfo& rec) = 0;
    virtual bool salTwiceWeigh(TVCarWeightInfo& rec) = 0;
    virtual bool baseCarLog(TVCarWeightInfo& rec) = 0;
    virtual bool saveStkInPurchase(TVCarWeightInfo& rec) = 0;
    virtual bool saveStkOutSale(TVCarWeightInfo& rec) = 0;
    // The server's print time, or the local time when the server gives none.
    virtual QString printTime() = 0;
    // Uploads a Base64 picture; its address, empty on failure.
    virtual QString uploadImage64(const QString& base64) = 0;
};

// The timers a lane starts and stops itself, and short delays that must not
// block the event loop.
enum class LaneTimer { Like }; // the bill look-up retry timer of a lane (10 s)

class TimerPort {
public:
    virtual ~TimerPort() = default;
    virtual void start(int lane, LaneTimer timer) = 0;
    virtual void stop(int lane, LaneTimer timer) = 0;
    virtual bool isActive(int lane, LaneTimer timer) const = 0;
    // Runs fn once after ms milliseconds on the event loop.
    virtual void singleShot(int ms, std::function<void()> fn) = 0;
};

} // namespace Station

namespace Station {

using CameraStatus = UnitCarnoCamera::CameraStatus;

// The plate cameras of both lanes (ids 1, 11, 2, 12), as the lanes use them.
class PlateCameraPort {
public:
    virtual ~PlateCameraPort() = default;
    virtual bool isOpen(int camera) const = 0;
    virtual bool isOnline(int camera) const = 0;
    // isOnline with what stands behind an off-line reading.
    virtual CameraStatus status(int camera) const {
        return isOnline(camera) ? CameraStatus::Online : CameraStatus::Offline;
    }
    // status without waiting for the camera: `done` runs once, on the
    // screen's thread, at once when the query could not go out (NoAnswer) or
    // later with the camera's answer. This default waits, as status.
    virtual void postStatus(int camera, std::function<void(CameraStatus status)> done) { done(status(camera)); }
    virtual bool openGate(int camera) = 0;                                                  // OpenCameraGate
    // openGate without waiting for the camera: False when the command could
    // not go out (the camera is off line, or it let a request go unanswered
    // and has not answered since), and `done` is never called; otherwise
    // `done` runs later, once, on the screen's thread, with True only when
    // the camera acknowledged the barrier. This default waits, as openGate.
    virtual bool postOpenGate(int camera, std::function<void(bool opened)> done) {
        const bool opened = openGate(camera);
        if (done) {
            done(opened);
        }
        return true;
    }
    virtual bool showLedText(int camera, const QString& text) = 0;                          // ShowLedText
    virtual bool sendLedFrame(int camera, const QString& text, int command, int param) = 0; // SendLedFrame
    virtual bool writePlateMailbox(int camera, int lane) = 0;                               // WritePlateMailbox
    virtual bool resetPlateMailbox(int camera, int lane) = 0;                               // ResetPlateMailbox
};

} // namespace Station

namespace Station {

// One plate event as a camera object keeps it: texts read up to their zero.
struct PlateEventData {
    QString ip;
    QString plate;
    QString colour;
    QByteArray picture; // full picture, JPEG; may be empty
    QByteArray closeUp; // the plate, JPEG; may be empty
};

// What the plate events and the plate change read from the cameras beyond
// PlateCameraPort: the last event, a triggered capture, the picture trees and
// the plate mailbox. Picture routines return the path relative to the program
// folder, empty when nothing was written.
class PlateEventPort {
public:
    virtual ~PlateEventPort() = default;
    // The camera's last event; nothing when no camera has that id.
    virtual std::optional<PlateEventData> lastEvent(int camera) const = 0;
    // The plate a fresh capture reads; nothing when the capture failed.
    virtual std::optional<QString> triggerCapture(int camera) = 0;
    // triggerCapture without waiting for the camera: `done` runs once, on the
    // screen's thread, at once with nothing when the capture could not go out
    // (the camera off line or not answering), or later with what it read.
    // This default waits, as triggerCapture.
    virtual void postCapture(int camera, std::function<void(std::optional<QString> plate)> done) {
        done(triggerCapture(camera));
    }
    virtual QString savePictureToLog(int camera, const QByteArray& data, bool isPlate, const QString& plate) = 0;
    virtual QString savePictureToImage(int camera, const QByteArray& data, const QString& plate) = 0;
    virtual QString savePictureToError(int camera, const QByteArray& data, bool isPlate, const QString& text) = 0;
    // The camera id that the camera's plate mailbox of the lane names; 0 when it cannot be read.
    virtual int readPlateMailbox(int camera, int lane) = 0;
};

// The scale-reading service's program in the program's folder (no file extension on Linux).
inline const QString ScaleServiceProgram = QStringLiteral("velkComm");

// The local scale-reading service: the reading request and its program.
class ScaleServicePort {
public:
    virtual ~ScaleServicePort() = default;
    // The answer of the service at the host, or the client-made error object, as JSON text.
    virtual QString read(const QString& host) = 0;
    // The program file in the program's folder.
    virtual bool programExists() = 0;
    virtual bool programRunning() = 0;
    // Starts the program detached, without a console; False when it could not be started.
    virtual bool startProgram() = 0;
};

// The PLC of the light curtains.
class CurtainPort {
public:
    virtual ~CurtainPort() = default;
    virtual bool connected() const = 0;
    virtual bool connect(const QString& host) = 0;
    // Reads the twelve inputs of area "X" without holding up the screen:
    // `done` runs on the screen's thread once the read has ended (False: the
    // PLC could not be read), at once or later. False when a read is still
    // running: nothing is started and `done` is not called.
    virtual bool readInputs(std::function<void(bool read)> done) = 0;
    // One input of the last read ("X0" … "X13"): "1" or "0".
    virtual QString input(const QString& name) const = 0;
    // When the try that answered the last read was sent (the steady clock):
    // its inputs are of that moment or later. Nothing when it is not known:
    // the read's start stands for it.
    // In Clock::steadyMs().
    virtual std::optional<qint64> answeredTrySent() const { return std::nullopt; }
};

// The video side of the device connection: plate cameras opened into their
// video panels, monitor channels started into theirs, the panel layout.
class DeviceLinkPort {
public:
    virtual ~DeviceLinkPort() = default;
    virtual void closePlateCamera(int camera) = 0;
    // Opens the camera on the address with the plate view of video panel 1 to 4 as its video window.
    virtual bool openPlateCamera(int camera, const QString& address, int panel) = 0;
    // The status hint of a plate view ("在线" or "离线").
    virtual void setPlateViewHint(int panel, const QString& hint) = 0;
    virtual void stopMonitorChannel(int channel) = 0;
    // Logged in and playing.
    virtual bool monitorChannelOnline(int channel) const = 0;
    // Stops the channel, makes the monitor view of the panel its display and starts it.
    virtual void restartMonitorChannel(int channel, int panel) = 0;
    virtual void layoutVideoPanels() = 0;
};

// Address and login handed to one of the two further back-ends.
enum class FurtherBackend { InternalTransfer, Pelta2 };
struct FurtherServer {
    QString url;
    QString user;
    QString password;
    QString tokenMinutes; // the configuration item's note
    bool loginNow = false;
};

// The back-end load of the reload: device record, configuration items,
// warehouse and the further back-ends' servers. Each call tells in outcome
// what it came to; one without an answer ends the load.
class StationBackendPort {
public:
    virtual ~StationBackendPort() = default;
    // Clears the current device record (UnitOrvane::Loadometer) and loads it;
    // with a stale token the login goes first, and a failed login asks no more.
    virtual bool loadDevice(CallOutcome& outcome) = 0;
    // Loads the configuration items (UnitOrvane::OVConfig_…).
    virtual bool loadConfig(CallOutcome& outcome) = 0;
    // The first warehouse of stock group "2".
    virtual bool firstWarehouse(TBaseStock& rec, CallOutcome& outcome) = 0;
    virtual void setFurtherServer(FurtherBackend backend, const FurtherServer& server) = 0;
};

// The station's own timers, armed by the reload.
enum class StationTimer { Weight, Raster, Camera, Input, Output };

class StationTimerPort {
public:
    virtual ~StationTimerPort() = default;
    // Sets the interval and starts the timer.
    virtual void startTimer(StationTimer timer, int intervalMs) = 0;
};

} // namespace Station
