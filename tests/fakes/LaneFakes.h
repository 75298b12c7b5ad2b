#pragma once
// Fakes of the lane ports for tests that drive the station's core tick by
// tick: they record what the core asks of them and answer as the test sets.
// A test may run code "during" a wait (a box, a keypad, a look-up), as the
// station's event loop would run timers and plate events then.

#include "backend/UnitOrvane_BaseLoadometer.h"
#include "station/core/StationPorts.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace LaneFakes {

class Talk final : public Station::TalkPort {
public:
    struct Announcement {
        QString text;
        int lane = 0;
    };

    void MemoLog(const QString& text) override { memo << text; }
    bool VoiceSpeak(const QString& text) override {
        spoken << text;
        return true;
    }
    bool AnnounceLane(const QString& text, int lane) override {
        memo << text;
        spoken << text;
        announced.push_back({text, lane});
        return true;
    }
    bool AskYesNo(const QString& text) override;
    bool AskOperatorPassword(const QString& expected) override;
    std::optional<QString> AskPlate(const QString& initial) override;
    std::optional<QString> AskNumber(const QString& title) override;
    void ShowProgress(const QString& text) override { progress << text; }
    void ShowOkMessage(const QString& text) override {
        okMessages << text;
        if (okBoxOpen) {
            okBoxOpen();
        }
    }
    bool IsValidPlate(const QString& plate) override { return validPlate ? validPlate(plate) : !plate.isEmpty(); }

    // Answers; `during` runs while a box or keypad is open.
    bool yesNo = true;
    bool password = true;
    std::optional<QString> plate;
    std::optional<QString> number;
    std::function<void()> during;
    // Runs while an OK box is open.
    std::function<void()> okBoxOpen;
    std::function<bool(const QString&)> validPlate;

    QStringList memo;
    QStringList spoken;
    std::vector<Announcement> announced;
    QStringList questions;
    QStringList passwordsAsked;
    QStringList platesAsked;
    QStringList numbersAsked;
    QStringList progress;
    QStringList okMessages;

private:
    void runDuring();
};

// The bill look-up; the other bill calls fail.
class Backend final : public Station::LaneBackendPort {
public:
    struct Lookup {
        QString carNo;
        QString stockGroupId;
        int type = 0;
    };

    // Answers a look-up: the record as the back-end would fill it.
    std::function<bool(TVCarWeightInfo&, int)> answer;
    // Runs inside the look-up, before the answer.
    std::function<void()> during;
    std::vector<Lookup> lookups;
    // What every look-up came to; unset: by its code (0 or found an answer, a server code a refusal, -1 no answer).
    std::optional<CallOutcome> outcome;

    // An entry found for the plate with the car flag.
    static std::function<bool(TVCarWeightInfo&, int)> found(const QString& carFlag = QStringLiteral("1"),
                                                            const QString& carNo = QString());
    // A refusal with the server's code and message.
    static std::function<bool(TVCarWeightInfo&, int)> refused(int code, const QString& msg);

    bool isWeigh(TVCarWeightInfo& rec, int type) override;
    bool purOnceWeigh(TVCarWeightInfo&) override { return false; }
    bool purTwiceWeigh(TVCarWeightInfo&) override { return false; }
    bool salFirstWeigh(TVCarWeightInfo&) override { return false; }
    bool salTwiceWeigh(TVCarWeightInfo&) override { return false; }
    bool baseCarLog(TVCarWeightInfo&) override { return false; }
    bool saveStkInPurchase(TVCarWeightInfo&) override { return false; }
    bool saveStkOutSale(TVCarWeightInfo&) override { return false; }
    QString printTime() override { return QStringLiteral("2026-12-15 10:00:00"); }
    QString uploadImage64(const QString&) override { return {}; }
};

class Cameras final : public Station::PlateCameraPort, public Station::PlateEventPort {
public:
    struct Frame {
        int camera = 0;
        QString text;
        int command = 0; // 0x30 for ShowLedText
        int param = 0;
    };
    struct Picture {
        QString tree; // "log", "image", "error"
        int camera = 0;
        bool isPlate = false;
        QString name; // plate or text
    };

    std::set<int> open{1, 11, 2, 12};
    std::set<int> online{1, 11, 2, 12};
    bool gatesWork = true;
    std::map<int, Station::PlateEventData> events;
    std::map<int, std::optional<QString>> captures; // a camera missing here: capture fails
    std::map<int, int> mailbox;                     // camera -> the camera id its mailbox names

    std::vector<int> gates;
    std::vector<Frame> frames;
    std::vector<std::pair<int, int>> mailboxWrites; // camera, lane
    std::vector<std::pair<int, int>> mailboxResets;
    std::vector<Picture> pictures;
    int captureCalls = 0;

    // The texts shown on a camera (ShowLedText), in order.
    QStringList ledTexts(int camera) const;

    bool isOpen(int camera) const override { return open.count(camera) > 0; }
    bool isOnline(int camera) const override { return online.count(camera) > 0; }
    bool openGate(int camera) override;
    // With acksLater, a barrier sent without waiting opens at once but its
    // acknowledgement waits in lateAcks until deliverLateAcks().
    bool postOpenGate(int camera, std::function<void(bool opened)> done) override;
    void deliverLateAcks();
    bool acksLater = false;
    std::vector<std::function<void()>> lateAcks;
    bool showLedText(int camera, const QString& text) override;
    bool sendLedFrame(int camera, const QString& text, int command, int param) override;
    bool writePlateMailbox(int camera, int lane) override;
    bool resetPlateMailbox(int camera, int lane) override;

    std::optional<Station::PlateEventData> lastEvent(int camera) const override;
    std::optional<QString> triggerCapture(int camera) override;
    QString savePictureToLog(int camera, const QByteArray& data, bool isPlate, const QString& plate) override;
    QString savePictureToImage(int camera, const QByteArray& data, const QString& plate) override;
    QString savePictureToError(int camera, const QByteArray& data, bool isPlate, const QString& text) override;
    int readPlateMailbox(int camera, int lane) override;
};

class Timers final : public Station::TimerPort, public Station::StationTimerPort {
public:
    std::set<int> likeActive; // lanes whose retry timer runs
    int likeStarts = 0;
    std::map<Station::StationTimer, int> started; // timer -> interval

    void start(int lane, Station::LaneTimer) override {
        likeActive.insert(lane);
        ++likeStarts;
    }
    void stop(int lane, Station::LaneTimer) override { likeActive.erase(lane); }
    bool isActive(int lane, Station::LaneTimer) const override { return likeActive.count(lane) > 0; }
    void singleShot(int, std::function<void()> fn) override { fn(); }
    void startTimer(Station::StationTimer timer, int intervalMs) override { started[timer] = intervalMs; }
};

class Scale final : public Station::ScaleServicePort {
public:
    QString answer = QStringLiteral("{}");
    bool exists = false;
    bool running = false;
    int starts = 0;
    QStringList hosts;
    std::function<void()> during;

    QString read(const QString& host) override;
    bool programExists() override { return exists; }
    bool programRunning() override { return running; }
    bool startProgram() override {
        ++starts;
        return true;
    }
};

class Curtains final : public Station::CurtainPort {
public:
    bool isConnected = false;
    bool readable = true;
    std::map<QString, QString> inputs; // "X1" -> "1"
    QStringList connects;
    int reads = 0;
    // Held reads end only when the test says so (finishRead), as a slow PLC's would.
    bool hold = false;
    std::function<void(bool)> pending;

    bool connected() const override { return isConnected; }
    bool connect(const QString& host) override {
        connects << host;
        isConnected = true;
        return true;
    }
    bool readInputs(std::function<void(bool)> done) override {
        if (pending) {
            return false;
        }
        ++reads;
        if (hold) {
            pending = std::move(done);
        } else {
            done(readable);
        }
        return true;
    }
    // Ends a held read with the inputs as they stand now.
    void finishRead() {
        auto done = std::move(pending);
        pending = nullptr;
        if (done) {
            done(readable);
        }
    }
    QString input(const QString& name) const override;
};

// The back-end load: the device record and configuration items a test sets.
class StationBackend final : public Station::StationBackendPort {
public:
    TOVBaseLoadometer device;     // becomes UnitOrvane::Loadometer (its code kept)
    std::function<void()> config; // fills the configuration items; none: the load fails
    std::optional<TBaseStock> warehouse;
    struct Handed {
        Station::FurtherBackend backend;
        Station::FurtherServer server;
    };
    std::vector<Handed> handed;
    int deviceLoads = 0;

    bool loadDevice(CallOutcome& outcome) override;
    bool loadConfig(CallOutcome& outcome) override;
    bool firstWarehouse(TBaseStock& rec, CallOutcome& outcome) override;
    void setFurtherServer(Station::FurtherBackend backend, const Station::FurtherServer& server) override {
        handed.push_back({backend, server});
    }
};

class DeviceLink final : public Station::DeviceLinkPort {
public:
    bool opens = true;
    std::set<int> monitorsOnline;
    QStringList calls; // "close 1", "open 1 <address> <panel>", "hint 1 在线", "stop 3", "restart 3 2", "layout"

    void closePlateCamera(int camera) override;
    bool openPlateCamera(int camera, const QString& address, int panel) override;
    void setPlateViewHint(int panel, const QString& hint) override;
    void stopMonitorChannel(int channel) override;
    bool monitorChannelOnline(int channel) const override { return monitorsOnline.count(channel) > 0; }
    void restartMonitorChannel(int channel, int panel) override;
    void layoutVideoPanels() override { calls << QStringLiteral("layout"); }
};

} // namespace LaneFakes
