#pragma once
// The small interfaces through which the lane routines reach the outside:
// the driver and staff prompts, the weighing back-end, the plate cameras, the
// scale service, the light-curtain PLC, the monitor snapshots, the tickets and
// the timers. The main screen implements them over the real device and
// back-end layers; tests implement them with fakes and a manual clock.

#include "backend/UnitKestrom.h"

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
    virtual bool AskOperatorPassword(const QString& expected) = 0;
    // The plate keyboard, opened with a plate; the confirmed plate, or nothing.
    virtual std::optional<QString> AskPlate(const QString& initial) = 0;
    // The number keypad with a title; the confirmed text (an empty entry as "0"), or nothing.
    virtual std::optional<QString> AskNumber(const QString& title) = 0;
    // The progress panel (msgPanel): an empty text hides it.
    virtual void ShowProgress(const QString& text) = 0;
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

// The plate cameras of both lanes (ids 1, 11, 2, 12), as the lanes use them.
class PlateCameraPort {
public:
    virtual ~PlateCameraPort() = default;
    virtual bool isOpen(int camera) const = 0;
    virtual bool isOnline(int camera) const = 0;
    virtual bool openGate(int camera) = 0;                                                // OpenCameraGate
    virtual bool showLedText(int camera, const QString& text) = 0;                         // ShowLedText
    virtual bool sendLedFrame(int camera, const QString& text, int command, int param) = 0; // SendLedFrame
    virtual bool writePlateMailbox(int camera, int lane) = 0;                              // WritePlateMailbox
    virtual bool resetPlateMailbox(int camera, int lane) = 0;                              // ResetPlateMailbox
};

} // namespace Station
