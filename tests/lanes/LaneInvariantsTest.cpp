// Both lanes of the station's core driven through random sequences of events
// against a small physical world that keeps its own truth: where every truck
// is and what it weighs, which barrier is open and who opened it, what each
// truck's bill at the back-end holds. The world never asks the station where
// a truck is or who may drive: a driver drives through any barrier that is
// open in front of it, the staff answer every question from what they see
// and do only what a line or box of the station asks of them (one table
// from the station's own texts to what each asks), and the scale, the
// curtains and the cameras report what is there. What
// happens by itself happens on one clock: the station's timers at their
// intervals, the delays it asks for, acknowledgements, PLC reads, barriers
// closing.
//
// What must always hold, checked as it happens:
// 1. no barrier opens in front of an unweighed truck on the scale, and no
//    unweighed truck drives off the scale through a barrier that the station
//    opened (the staff's 下磅 for that truck excepted);
// 2. no barrier opens behind a truck on the scale: the next truck in the
//    queue there would follow it on;
// 3. every weighing is sent at the whole, settled load of the truck it
//    names, standing on the scale; each truck's bill records at most one
//    weighing, of the phase its pass is for;
// 4. nothing stays stuck: after the events everything heals and a quiet tail
//    runs in which the drivers drive and the staff do what the station's
//    lines ask of them, nothing else, and answer as things are; by its end
//    every truck, a fresh one on each lane among them, has driven off the
//    scale and out through its exit barrier, weighed at its own load or sent
//    off by the staff; a hold that nobody was told of fails here;
// 5. what a lane shows or says to drivers names a truck that is there, or
//    one that left so lately that the lane cannot know yet, and tells it to
//    drive on only while the scale does not carry it, nor carries another
//    truck in front of its shut barrier; a passage of a truck's exit curtain
//    that it tells the staff of happened since it last told of one there;
// 6. a truck in front of a barrier that the station tried and could not open
//    is told so;
// 7. a camera that heeds the weight lets nobody on while the scale carries a
//    truck: no admission from it is looked up at the back-end then, unless
//    the staff typed the plate or a weighing's finish let the waiting plate on;
// 8. no weighing is made for a truck after the staff sent it off with 下磅
//    (until the lane looks it up to let it on again);
// 9. no truck is weighed twice without having left the deck in between.
//
// Trucks stand as close as the lane's sensors allow: between one truck leaving
// the scale and the next coming on, the scale reads empty at least once; in
// the tight sequences only once, so that the lane cannot tell the two apart
// and must do what is safe either way. A truck takes a second to pass a
// barrier and its curtain, longer than a reading of the scale or the PLC; a
// camera reads the next truck once the one before it has passed. During the
// events the staff press what the events say and, at once, what a line of the
// station asks of them; questions that do not depend on how things are, the
// sequence answers. Sequences are made from fixed seeds; a failure prints its
// seed and the shortest sequence of events that still fails the same
// invariant, which WS_LANE_REPLAY plays again. WS_LANE_SEQUENCES runs more of
// them (WS_LANE_SEED moves the first seed); WS_LANE_TRACE shows each step.

#include "backend/UnitKestrom.h"
#include "backend/UnitOrvane.h"
#include "foundation/velkLogUnit.h"
#include "platform/app/AppPaths.h"
#include "platform/clock/Clock.h"
#include "station/core/LaneControl.h"
#include "station/core/LaneStaffTexts.h"
#include "station/core/LaneWeighing.h"
#include "station/core/StationControl.h"
#include "station/core/WeighingPorts.h"
#include "tests/fakes/LaneFakes.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Station::LaneControl;
using Station::LaneWeighing;
using Station::NoCamera;

// ---- events ------------------------------------------------------------------------------------------------------

enum class Ev {
    Advance, // the clock moves on arg ms: readings, curtain ticks, weigh ticks and delays as they fall due
    Quiet,   // a quiet stretch of arg seconds
    Arrive,  // a truck joins the queue at the lane's camera (arg 0 left, 1 right; + 2: even one that reads nobody)
    Reread,  // the front truck there backs up a little and drives forward again: its plate is read again
    Drive, // one driver moves a step: arg 0 the truck on the scale, 1 or 2 the front truck at the left or right camera
    Pass,  // a truck arrives (arg side) and every driver of the lane moves as soon as it may, until it has gone
    Nose,  // the truck on the scale noses into its exit curtain, and backs off a little later (arg >= 10: arg - 10 s)
    HandOpen, // the staff open by hand the barrier in front of the truck on the scale (arg 0), or wave in the
              // front truck at the left or right camera once the scale is clear
    AckMode, // how the lane's camera (arg side * 10) answers barrier commands from now on (+ Ack), or the next one only
             // (+ 100)
    LateAcks,   // late acknowledgements arrive
    CameraBack, // a camera (arg index) comes on line again
    Lookups,    // how the back-end answers look-ups from now on (arg Answer)
    Weighings,  // how it answers weighing calls from now on (arg Answer; arg + 10: the next call only)
    Hold,       // a wait takes a while: the next arg % 10 events happen meanwhile; arg / 10 the wait (Wait)
    Plc,        // the PLC answers (0), is silent (1), slow (2), or loses one (3) or two (4) replies of each read
    ScaleFails, // the next arg readings fail
    Clear,      // 清; arg answers 未过磅,确定清空车牌吗？ (whether a truck has left is answered as it is)
    ChangePlate, // 改车牌 with the plate of the truck the staff see: on the scale (arg 0), at the left or right camera
    Down, // 下A磅 / 下B磅; arg % 2 answers 未过磅,确定下地磅吗？; arg >= 2: the driver stands still a while first
    Weigh,     // A称重 / B称重 (arg % 2 == 0) or 密码; arg >= 2: once the truck on the scale stood still
    Reload,    // the reload of both lanes; the cameras read the trucks in front of them again
    AutoClear, // 过磅完成自动清空 off (0) or on (1)
    TurnAway,  // the front truck at the lane's camera (arg side), at a shut barrier, drives away; the staff empty the
               // plate field and press 清
    Misread,   // the lane's camera (arg side) reads the plate of the truck in front of it wrong, once
    OtherLane, // the front truck at the lane's camera (arg side) changes lanes to the other lane's camera there
    Swap,      // the staff lift both barriers by hand: the truck on the scale drives off as the next drives on
    ReadDeck,  // the lane's camera (arg side), with nobody before it, reads the truck on the scale; arg >= 2: once
               // that truck is weighed and stands still
    HandOver,  // the staff lift both barriers by hand: the weighed truck drives off, the next follows it on
};

// The waits a Hold may wait for (arg / 10): the next of any, or the next of one kind.
enum Wait { AnyWait, WeighingCall, Upload, StockBill, Lookup, PlcRead, Box, WaitCount };

struct Event {
    Ev kind;
    int lane = 1;
    int arg = 0;
};

// How a camera answers a barrier command: it opens and says so; refuses; opens
// and says nothing (the answer times out as a failure); opens and says so late;
// is off line (nothing goes out); or no longer answers at all (nothing opens).
enum Ack { Opens, Refuses, Silent, Late, Offline, Mute, AckCount };
// How the back-end answers: done; refused; done, the answer lost; not done,
// HTTP 500; done all the same, HTTP 500.
enum Answer { Ok, Refused, Lost, Http500, Http500Saved, AnswerCount };

const int Cameras[] = {1, 11, 2, 12};

const char* const EventNames[] = {"advance",   "quiet",    "arrive",   "reread",     "drive",      "pass",
                                  "nose",      "handOpen", "ackMode",  "lateAcks",   "cameraBack", "lookups",
                                  "weighings", "hold",     "plc",      "scaleFails", "clear",      "changePlate",
                                  "down",      "weigh",    "reload",   "autoClear",  "turnAway",   "misread",
                                  "otherLane", "swap",     "readDeck", "handOver"};
static_assert(std::size(EventNames) == static_cast<size_t>(Ev::HandOver) + 1);

std::string describe(const Event& e) {
    std::ostringstream os;
    os << EventNames[static_cast<int>(e.kind)] << '(' << (e.lane == 2 ? 'B' : 'A') << ',' << e.arg << ')';
    return os.str();
}

// Events as describe() writes them ("pass(B,0) reload(A,0)"); unknown words are skipped.
std::vector<Event> parseEvents(const std::string& text) {
    std::vector<Event> events;
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        const size_t open = word.find('(');
        if (open == std::string::npos || word.size() < open + 5) {
            continue;
        }
        const std::string name = word.substr(0, open);
        for (size_t k = 0; k < std::size(EventNames); ++k) {
            if (name == EventNames[k]) {
                events.push_back(
                    {static_cast<Ev>(k), word[open + 1] == 'B' ? 2 : 1, std::atoi(word.c_str() + open + 3)});
            }
        }
    }
    return events;
}

bool tracing() {
    static const bool on = std::getenv("WS_LANE_TRACE") != nullptr;
    return on;
}

// What stays the same for one sequence: the site and its drivers' habits.
struct SequenceSetup {
    int modes[4] = {1, 1, 1, 1}; // recognition mode of cameras 1, 11, 2, 12
    bool curtains[2] = {false, false};
    bool autoClear = false;
    bool askDown = false; // 下磅 for an unweighed truck asks first (the device record's commStopBits)
    int weighMs = 10000;  // the lanes' weigh timers
    // Empty readings a driver leaves behind the truck before it: 1 in the
    // tight sequences, where the lane cannot tell the two trucks apart.
    int gap = 2;
    bool secondLook = false; // a plate the camera's second look does not confirm waits (the device record's tFlag)
    bool billPlates = false; // some entries name the truck's plate otherwise than its camera reads it
    bool tight() const { return gap < 2; }
    int mode(int camera) const {
        for (int i = 0; i < 4; ++i) {
            if (Cameras[i] == camera) {
                return modes[i];
            }
        }
        return 0;
    }
    std::string text() const {
        std::ostringstream os;
        os << "modes " << modes[0] << '/' << modes[1] << '/' << modes[2] << '/' << modes[3] << " curtains "
           << curtains[0] << curtains[1] << " autoClear " << autoClear << " askDown " << askDown << " weigh " << weighMs
           << " gap " << gap << " secondLook " << secondLook << " billPlates " << billPlates;

        return os.str();
    }
};

// A violation: the invariant's number and what happened.
struct Violation {
    int invariant = 0;
    std::string what;
    std::string text() const { return "invariant " + std::to_string(invariant) + ": " + what; }
};

// ---- the world's truth -----------------------------------------------------------------------------------------

enum class Place { Queued, Entering, OnDeck, Leaving, Gone };
const char* const PlaceNames[] = {"queued", "entering", "on the scale", "leaving", "gone"};

struct Truck {
    int id = 0;
    QString plate;
    int lane = 1;
    int camera = NoCamera;     // where it queues and drives on
    int exitCamera = NoCamera; // the barrier at the other end
    int kg = 0;                // its whole load
    int phase = 1;             // the weighing its pass is for: 1 the first, 2 the second
    bool sale = false;         // a sales order's entry, else a purchase's
    bool overOrder = false;    // a sales second weighing above the order: only 密码 weighs it
    Place place = Place::Queued;
    bool nosed = false;       // its nose in the exit curtain, its front wheels off the scale
    int settling = 0;         // readings left before its load on the scale settles
    qint64 movedAt = 0;       // when it last moved
    qint64 frontSince = 0;    // at the front of its queue since
    qint64 upAt = 0;          // moving up to its camera's barrier until then: it cannot drive through it before
    qint64 readAt = 0;        // when its camera last read it
    QString billPlate;        // the plate its entry at the back-end names, when not its own
    int records = 0;          // weighings its bill recorded in this pass
    bool confirmed = false;   // the back-end told the station so
    qint64 stillUntil = 0;    // its driver stands still until then, barrier open or not
    qint64 onDeckAt = 0;      // when it came wholly onto the deck
    bool sentOff = false;     // left through a barrier that the staff opened
    bool downPressed = false; // the staff pressed 下磅 while it stood on the deck: they send it off
    bool sentOffByDown = false; // … and the lane took it so (the button went through)
    int readingsGone = 0;     // empty readings of its lane since it left
    bool triedShut = false;   // at the front, the station tried its barrier and it stayed shut
    bool toldShut = false;    // told so since it came to the front
    bool standsRead = false;  // at the front, its camera has read it since it stopped there
    bool typed = false;       // the staff typed its plate with 改车牌
    bool spanning = false;    // wholly on the deck, but long enough to break both curtains

    bool onScale() const { return place == Place::Entering || place == Place::OnDeck || place == Place::Leaving; }
    bool weighed() const { return records > 0; }
};

// A barrier as it stands, and who opened it last.
enum class Opener { Station, Down, Hand };
struct Barrier {
    bool open = false;
    qint64 openedAt = 0;
    Opener by = Opener::Station;
};

constexpr int Division = 20;             // kg: what a settling reading drifts by
constexpr qint64 BarrierCloseMs = 20000; // an open barrier with nobody in front of it closes by itself
constexpr qint64 StillMs = 1000;         // a truck part on the scale reads stable once it stood still this long
constexpr qint64 PassingMs = 1000;       // a truck takes this long through a barrier and its curtain
constexpr qint64 MoveUpMs = 3000;        // the next truck takes this long to move up to the camera, which reads it then
constexpr qint64 CreepMs = 5000;         // a weighed driver at a shut exit barrier pulls up to it after this long
constexpr qint64 SentOffStillMs = 15000; // a driver sent off who stands still first stands this long
constexpr qint64 StaffPauseMs = 1500;    // the staff do again what a line asks them to do again later
constexpr qint64 TicketMs = 12000;       // a weighed driver who takes the ticket first stands still this long
constexpr qint64 StaffWalkBackMs = 20000; // the staff walk back from a lane's barriers to their screens
constexpr qint64 FreshTruckMs = 30000;   // when the tail's fresh trucks arrive
constexpr qint64 CallMs = 10000;         // a back-end call's time-outs
constexpr qint64 PlcReadMs = 3600;       // a PLC read's: three tries of 600 ms with 600 ms pauses, and some slack
constexpr qint64 PlcTryMs = 600;         // one try of a PLC read that gets no reply, and the pause after it
// Empty readings after which anybody at a scale without curtains can tell that
// a truck has left it: a try at a barrier within them may be for that truck,
// and a lane may still name it to drivers within twice as many.
constexpr int ReadingsToTellGone = 12;
constexpr int LikeKey = 10; // agenda key of the lanes' look-up retry timers (+ lane)

class Run;

// ---- the clock ---------------------------------------------------------------------------------------------------

// The world's clock: the station's timers at their intervals, and everything
// else that falls due, in order.
class Agenda final : public Station::TimerPort, public Station::StationTimerPort {
public:
    explicit Agenda(Run& run) : m_run(run) {}

    qint64 now = 0;

    void at(qint64 due, std::function<void()> fn) { m_single.push_back({due, ++m_serial, std::move(fn)}); }
    void every(int key, int ms) { m_every[key] = {std::max(1, ms), now + std::max(1, ms), ++m_serial}; }
    void stopEvery(int key) { m_every.erase(key); }
    bool running(int key) const { return m_every.count(key) > 0; }
    void advance(qint64 ms);

    void start(int lane, Station::LaneTimer) override {
        if (!running(LikeKey + lane)) {
            every(LikeKey + lane, 10000);
        }
    }
    void stop(int lane, Station::LaneTimer) override { stopEvery(LikeKey + lane); }
    bool isActive(int lane, Station::LaneTimer) const override { return running(LikeKey + lane); }
    void singleShot(int ms, std::function<void()> fn) override { at(now + ms, std::move(fn)); }
    void startTimer(Station::StationTimer timer, int ms) override { every(static_cast<int>(timer), ms); }

private:
    struct Single {
        qint64 due;
        quint64 serial;
        std::function<void()> fn;
    };
    struct Every {
        int ms;
        qint64 due;
        quint64 serial;
    };
    Run& m_run;
    std::vector<Single> m_single;
    std::map<int, Every> m_every;
    quint64 m_serial = 0;
};

// ---- the ports, over the world ---------------------------------------------------------------------------------

class WorldCameras final : public Station::PlateCameraPort, public Station::PlateEventPort {
public:
    explicit WorldCameras(Run& run) : m_run(run) {}

    std::map<int, int> ack{{1, Opens}, {11, Opens}, {2, Opens}, {12, Opens}};
    std::map<int, int> once; // how a camera answers its next command only
    int answerTo(int camera) {
        const auto it = once.find(camera);
        if (it == once.end()) {
            return ack.at(camera);
        }
        const int a = it->second;
        once.erase(it);
        return a;
    }
    std::map<int, Station::PlateEventData> events;
    std::vector<std::function<void()>> late; // acknowledgements that arrive at a LateAcks event

    bool isOpen(int) const override { return true; }
    bool isOnline(int camera) const override { return ack.at(camera) != Offline && ack.at(camera) != Mute; }
    Station::CameraStatus status(int camera) const override {
        const int a = ack.at(camera);
        return a == Offline ? Station::CameraStatus::Offline
               : a == Mute  ? Station::CameraStatus::NoAnswer
                            : Station::CameraStatus::Online;
    }
    bool openGate(int camera) override;
    bool postOpenGate(int camera, std::function<void(bool opened)> done) override;
    bool showLedText(int camera, const QString& text) override;
    bool sendLedFrame(int camera, const QString& text, int, int) override { return showLedText(camera, text); }
    bool writePlateMailbox(int, int) override { return true; }
    bool resetPlateMailbox(int, int) override { return true; }

    std::optional<Station::PlateEventData> lastEvent(int camera) const override {
        const auto it = events.find(camera);
        return it == events.end() ? std::nullopt : std::optional(it->second);
    }
    std::optional<QString> triggerCapture(int camera) override;
    // The second look answers later: the camera looks when asked.
    void postCapture(int camera, std::function<void(std::optional<QString> plate)> done) override;
    QString savePictureToLog(int, const QByteArray&, bool, const QString&) override { return {}; }
    QString savePictureToImage(int, const QByteArray&, const QString&) override { return {}; }
    QString savePictureToError(int, const QByteArray&, bool, const QString&) override { return {}; }
    int readPlateMailbox(int, int) override { return 0; }

private:
    Run& m_run;
};

// The staff and the drivers' ears: every text is heard, every question answered.
class WorldTalk final : public Station::TalkPort {
public:
    explicit WorldTalk(Run& run) : m_run(run) {}

    // The answer the sequence drew for a question that does not depend on how things are.
    bool drawn = true;

    void MemoLog(const QString& text) override;
    bool VoiceSpeak(const QString& text) override;
    bool AnnounceLane(const QString& text, int lane) override;
    bool AskYesNo(const QString& text) override;
    bool AskOperatorPassword(const QString&) override { return true; }
    std::optional<QString> AskPlate(const QString& initial) override;
    std::optional<QString> AskNumber(const QString&) override { return std::nullopt; }
    void ShowProgress(const QString&) override {}
    void ShowOkMessage(const QString& text) override { MemoLog(text); }

private:
    Run& m_run;
};

// The weighing back-end: one bill entry per truck, moved on by every weighing it records.
class WorldBackend final : public Station::LaneBackendPort {
public:
    explicit WorldBackend(Run& run) : m_run(run) {}

    int lookups = Ok;
    int weighings = Ok;
    std::optional<int> nextWeighing;        // the answer to the next weighing call only
    std::map<QString, int> flags;           // plate -> carFlag of its entry (1 first weighing due, 2 second, 3 done)
    std::map<QString, QString> firstWeight; // a second weighing's entry: the first weighing's weight
    std::set<QString> sales;                // plates of sales orders' entries
    std::set<QString> overOrder;            // … whose second weighing is above the order

    bool isWeigh(TVCarWeightInfo& rec, int type) override;
    bool purOnceWeigh(TVCarWeightInfo& rec) override { return weigh(rec, 1, false); }
    bool purTwiceWeigh(TVCarWeightInfo& rec) override { return weigh(rec, 2, false); }
    bool salFirstWeigh(TVCarWeightInfo& rec) override { return weigh(rec, 1, true); }
    bool salTwiceWeigh(TVCarWeightInfo& rec) override { return weigh(rec, 2, true); }
    bool baseCarLog(TVCarWeightInfo&) override { return false; }
    bool saveStkInPurchase(TVCarWeightInfo& rec) override { return stockBill(rec); }
    bool saveStkOutSale(TVCarWeightInfo& rec) override { return stockBill(rec); }
    QString printTime() override { return QStringLiteral("2026-12-15 10:00:00"); }
    QString uploadImage64(const QString&) override;

private:
    static bool answered(TVCarWeightInfo& rec) {
        rec.code = 0;
        rec.outcome = CallOutcome::Answered;
        return true;
    }
    static void fail(TVCarWeightInfo& rec, int answer) {
        rec.code = answer == Refused ? 1 : answer == Http500 || answer == Http500Saved ? 500 : -1;
        rec.outcome = answer == Refused ? CallOutcome::Refused : CallOutcome::NoAnswer;
        rec.msg = answer == Refused ? QStringLiteral("后台拒绝") : QStringLiteral("网络不通");
    }
    bool weigh(TVCarWeightInfo& rec, int phase, bool sale);
    bool stockBill(TVCarWeightInfo& rec);
    Run& m_run;
};

// The scale service: both scales as the world stands.
class WorldScale final : public Station::ScaleServicePort {
public:
    explicit WorldScale(Run& run) : m_run(run) {}

    int failures = 0; // readings still to fail
    quint64 reads = 0;
    bool lastGood = false;
    bool emptyAtLast[3] = {false, false, false};

    QString read(const QString& host) override;
    bool programExists() override { return false; }
    bool programRunning() override { return true; }
    bool startProgram() override { return true; }

private:
    Run& m_run;
};

// The PLC of the light curtains: what the trucks break at the moment a read ends.
class WorldCurtains final : public Station::CurtainPort {
public:
    explicit WorldCurtains(Run& run) : m_run(run) {}

    int mode = 0; // 0 answers, 1 silent, 2 slow, 3 and 4: one or two replies of each read lost
    bool pending = false;

    bool connected() const override { return true; }
    bool connect(const QString&) override { return true; }
    bool readInputs(std::function<void(bool read)> done) override;
    QString input(const QString& name) const override;
    std::optional<qint64> answeredTrySent() const override { return m_answeredTrySent; }

private:
    Run& m_run;
    std::optional<qint64> m_answeredTrySent; // on the world's clock
    // The inputs as the PLC took them when the try it answers reached it: the
    // reply tells of the curtains then, whatever the trucks did since.
    std::map<QString, QString> m_taken;
};

class WorldSnapshots final : public Station::SnapshotPort {
public:
    void snapToImage(int) override {}
    QString snapToLog(int channel) override { return QStringLiteral("Log/snap%1.jpg").arg(channel); }
    QString base64Of(const QString&, bool) override { return QStringLiteral("AAAA"); }
};

template <typename Fn> void guarded(Fn&& fn) {
    // As the main screen's handlers do: nothing crosses the event loop.
    try {
        fn();
    } catch (...) {
    }
}

QStringList platesIn(const QString& text) {
    static const QRegularExpression plate(QStringLiteral("粤[AB]\\d{5}"));
    QStringList found;
    for (auto it = plate.globalMatch(text); it.hasNext();) {
        found << it.next().captured();
    }
    return found;
}

// ---- one sequence ------------------------------------------------------------------------------------------------

class Run {
public:
    explicit Run(const SequenceSetup& setup);

    // The events, then the quiet tail; the first violation.
    std::optional<Violation> play(const std::vector<Event>& events);

    // ---- what the ports report ----

    bool openGate(int camera);
    bool postOpenGate(int camera, std::function<void(bool)> done);
    void shown(int camera, const QString& text);
    void heard(int lane, const QString& text, bool toDrivers, bool staffSee = true);
    bool askYesNo(const QString& text);
    std::optional<QString> askPlate(const QString& initial);
    void weighingCall(const TVCarWeightInfo& rec, int phase);
    void weighingRecorded(const QString& plate, int phase);
    void weighingConfirmed(const QString& plate) {
        if (Truck* t = byPlate(plate)) {
            t->confirmed = true;
        }
    }
    // The back-end answered a weighing or its stock bill as done: the lane
    // finishes that weighing now, before anything else happens.
    void finishes(const QString& plate) {
        if (const Truck* t = byPlate(plate)) {
            m_finishing[t->lane] = true;
        }
    }
    // A back-end call, a PLC read or a box begins: the events held for it
    // happen now, within the wait's time-out (none for a box).
    void waitBegins(Wait wait, qint64 timeoutMs = 0);
    // The plate the back-end's entry keeps for the plate the station names.
    QString canonical(const QString& plate) {
        const Truck* t = byPlate(plate);
        return t != nullptr ? t->plate : plate.trimmed();
    }
    QString billPlateOf(const QString& plate) {
        const Truck* t = byPlate(plate);
        return t != nullptr && !t->billPlate.isEmpty() ? t->billPlate : plate.trimmed();
    }
    // The camera's second look: the truck in front of it.
    std::optional<QString> secondLook(int camera) {
        const Truck* t = front(camera);
        return t != nullptr ? std::optional(t->plate) : std::nullopt;
    }
    bool secondLookOn() const { return m_setup.secondLook; }
    QString scaleAnswer(WorldScale& scale);
    QString curtainInput(const QString& name) const;
    void tick(int key);

    Agenda agenda{*this};
    WorldScale scale{*this};
    WorldCurtains curtains{*this};
    WorldCameras cameras{*this};
    WorldTalk talk{*this};
    WorldBackend backend{*this};

private:
    friend class Agenda;

    // ---- the world ----

    LaneControl& control(int lane) { return station.lane(lane); }
    LaneWeighing& weighing(int lane) { return lane == 2 ? weighB : weighA; }
    static int laneOf(int camera) { return camera == 2 || camera == 12 ? 2 : 1; }
    static int laneOfPlate(const QString& plate) { return plate.startsWith(QStringLiteral("粤B")) ? 2 : 1; }
    static int cameraOf(int lane, int side) { return lane == 1 ? (side == 0 ? 1 : 11) : (side == 0 ? 2 : 12); }
    Truck* deckTruck(int lane);
    Truck* front(int camera);
    Truck* byPlate(const QString& plate);
    bool deckClear(int lane) { return deckTruck(lane) == nullptr; }
    bool partStill(const Truck& t) const;

    void breaks(int invariant, const QString& what);

public:
    // The back-end is asked for the plate's entry (type: the call's code).
    void lookedUp(const QString& plate, int type);

private:
    // The clock moves on, no further than the time-out of a wait under way.
    void advance(qint64 ms) { agenda.advance(std::max<qint64>(0, std::min(ms, m_waitUntil - agenda.now))); }
    QString laneState(int lane);
    void trace(const QString& line) const {
        if (tracing()) {
            std::cout << "    " << m_now() << "ms " << line.toStdString() << '\n';
        }
    }
    qint64 m_now() const { return agenda.now; }

    void apply(const Event& e);
    // After every event and every item of the clock: barriers that close by themselves, and check 6.
    void settle();
    void commanded(int camera);
    void opens(int camera, Opener by);
    int blamed(int camera);
    void triedShut(int camera, int id);

    void arrive(int lane, int side, bool evenToALongQueue = false);
    void plateEvent(int camera);
    void becameFront(int camera);
    void readWhenClear(int camera, int id, int afterMs);
    void turnAway(int camera);
    void nose(Truck& t, qint64 forMs);
    bool passing(int camera) const; // a truck passes the barrier at the camera: it hides the next one
    // One step of the truck, when it may; True when it moved.
    bool step(Truck& t);
    bool stepDeck(int lane) {
        Truck* d = deckTruck(lane);
        return d != nullptr && step(*d);
    }
    bool stepFront(int camera) {
        Truck* t = front(camera);
        return t != nullptr && step(*t);
    }
    // Every driver of the lane moves when it may, as drivers do who have been told to.
    bool driveAll(int lane, qint64 pause);
    bool stepWithTheDrivers(int lane);
    void pass(int lane, int side);
    void misread(int camera);
    void otherLane(int camera);
    void swap(int lane);
    void handOver(int lane);
    void readDeck(int camera);
    std::optional<int> waitForTheWeighing(int lane);
    // 改车牌 on the lane, the staff typing the plate of the truck they see.
    void changePlate(int lane, const Truck* seen);
    void press(int lane, const std::function<void()>& button, bool answer);
    void pressDown(int lane, bool answer);
    void pressClear(int lane) {
        press(
            lane, [&] { guarded([&] { control(lane).ClearLane(); }); }, true);
    }
    void weighButton(int lane, bool password);
    void openByHand(int camera);
    void deliverLate();
    void heal();
    void tail();

    // ---- the staff ----

    // What a line of the station asks the staff to do.
    enum class Act {
        ClearTwiceIfLeft,  // once the earlier truck it names has left: 清, and 清 again; 下磅 while it stands there
        TypeOnScale,       // for a truck on the scale to be weighed: 改车牌 with its plate
        PlaceTheTruck,     // the truck both lanes name: 改车牌 where it stands on a scale, else 清 on the lane holding it
        DownIfOnScale,     // 下磅, if the truck it names is still on the scale
        DownOnceOn,        // 下磅 again, once the truck it names has come on the lane's scale
        DownForLoad,       // 下磅 for the truck on the scale the lane does not know
        TypeItselfOrDown,  // 改车牌 with its plate where the truck it names is that truck, else as DownForLoad
        DownMayBeRecorded, // 下磅 for the truck whose weighing may have been recorded
        Password,          // 密码 for the sale above its order
        TypeAgain,         // 改车牌 again with the plate it names, a little later
        OpenEntryByHand,   // the entry barrier that did not open, for the truck it names
        OpenExitByHand,    // the exit barrier that did not open, for the truck on the scale
        LetOnTyped,        // the barrier of a truck whose plate they typed, now let on
        ClearIfLeft,       // 清 (twice when it says so) once the truck it names has left and another stands there
        ClearIfGone,       // 清 once the truck it names is neither on the scale nor at its barrier; by hand there
    };
    struct StaffAsk {
        QString texts[2]; // as lane A and lane B write it
        Act act;
    };
    static const std::vector<StaffAsk>& staffAsks();
    struct StaffLine {
        int lane;
        QString text;
        Act act;
        qint64 notBefore;
        size_t trucks;            // trucks there were when it was written: it is about one of them
        bool downPressed = false; // 下磅 pressed for the truck it names
        int goneReadings = 0;     // empty readings since the truck it names left, when it was written
    };
    // A line the station wrote: the staff act on it at once when it asks for
    // something, or keep it until things are as it says.
    void staffRead(int lane, const QString& text);
    // True when done with the line: acted on, or nothing left to do.
    bool staffAct(StaffLine& line);
    void staffWork();

    SequenceSetup m_setup;
    std::vector<Event> m_events;
    size_t m_next = 0;
    int m_hold = 0;
    int m_waits = 0; // inside the events that happen while a wait is under way
    int m_holdFor = AnyWait;
    qint64 m_waitUntil = std::numeric_limits<qint64>::max(); // the time-out of the waits under way
    std::deque<Truck> m_trucks;
    std::map<int, std::deque<int>> m_queues; // camera -> truck ids, the front first
    std::map<int, Barrier> m_barriers;
    std::map<int, int> m_emptySinceLeft{{1, 100}, {2, 100}}; // empty readings since a truck last left the scale
    std::map<int, int> m_sinceExit{{1, 100}, {11, 100}, {2, 100}, {12, 100}}; // … since one left through the camera
    std::map<int, int>
        m_wholeAtLastReading; // lane -> the truck wholly and settled on its scale at its last good reading
    std::map<int, int> m_deckAtLastReading; // lane -> the truck on its deck, wholly or partly, at its last good reading
    std::map<int, int> m_passages; // camera -> trucks that broke the curtain at its end since the lane last told of one
    std::map<int, qint64>
        m_passingUntil;              // camera -> a truck driving off or on by hand breaks the curtain there until then
    std::map<QString, int> m_readBy; // plate -> the camera that read it last
    std::map<QString, int> m_readByLane[3]; // by lane: plate -> the lane's camera that read it last
    std::optional<Violation> m_violation;
    int m_down = 0;     // the lane whose 下磅 the staff are pressing
    int m_progress = 0; // steps the trucks have made on their way, backing off not counted
    bool m_inTail = false;
    bool m_autoClear = false;         // 过磅完成自动清空, as the staff set it
    std::vector<StaffLine> m_pending; // lines the staff keep, to act on once things are as they say
    int m_staffDepth = 0;             // inside what the staff do: lines written meanwhile wait
    qint64 m_staffBackAt = 0;         // the staff, out at a lane's barriers, read the station's lines again then
    std::optional<QString> m_typing;  // the plate the staff type at the keyboard
    int m_forcing = 0;                // inside 改车牌, which lets the typed plate on by force
    int m_weighLane = 0;              // the lane whose weighing routine runs
    std::map<int, bool> m_finishing;  // lane -> a weighing the back-end answered as done is being finished
    struct Forcing {
        explicit Forcing(int& n) : count(n) { ++count; }
        ~Forcing() { --count; }
        int& count;
    };
    int m_serial = 0;

public:
    Station::MainScreenState core;
    LaneFakes::DeviceLink devices;
    LaneFakes::StationBackend stationBackend;
    Station::StationControl station{core, links()};
    WorldSnapshots snapshots;
    LaneWeighing weighA{station.lane(1), Station::WeighingPorts{&snapshots, nullptr, nullptr}};
    LaneWeighing weighB{station.lane(2), Station::WeighingPorts{&snapshots, nullptr, nullptr}};

private:
    Station::StationLinks links() {
        Station::StationLinks l;
        l.talk = &talk;
        l.backend = &backend;
        l.cameras = &cameras;
        l.timers = &agenda;
        l.plateEvents = &cameras;
        l.scale = &scale;
        l.curtains = &curtains;
        l.devices = &devices;
        l.stationBackend = &stationBackend;
        l.stationTimers = &agenda;
        return l;
    }
};

// ---- the clock -------------------------------------------------------------------------------------------------

void Agenda::advance(qint64 ms) {
    const qint64 until = now + ms;
    for (int guard = 0; guard < 100000; ++guard) {
        auto single = std::min_element(m_single.begin(), m_single.end(), [](const Single& a, const Single& b) {
            return a.due != b.due ? a.due < b.due : a.serial < b.serial;
        });
        auto every = std::min_element(m_every.begin(), m_every.end(), [](const auto& a, const auto& b) {
            return a.second.due != b.second.due ? a.second.due < b.second.due : a.second.serial < b.second.serial;
        });
        const bool haveSingle = single != m_single.end() && single->due <= until;
        const bool haveEvery = every != m_every.end() && every->second.due <= until;
        if (!haveSingle && !haveEvery) {
            break;
        }
        m_run.m_finishing.clear(); // something else happens first
        if (haveSingle && (!haveEvery || single->due < every->second.due ||
                           (single->due == every->second.due && single->serial < every->second.serial))) {
            now = std::max(now, single->due);
            auto fn = std::move(single->fn);
            m_single.erase(single);
            fn();
        } else {
            const int key = every->first;
            now = std::max(now, every->second.due);
            every->second.due += every->second.ms;
            every->second.serial = ++m_serial;
            m_run.tick(key);
        }
        m_run.settle();
        if (m_run.m_violation) {
            break;
        }
    }
    now = std::max(now, until);
}

// ---- the world ---------------------------------------------------------------------------------------------------

Run::Run(const SequenceSetup& setup) : m_setup(setup) {
    Station::ApplyDefaults(core.settings);
    UnitOrvane::Loadometer = TOVBaseLoadometer();
    UnitOrvane::Loadometer.loadometerNo = QStringLiteral("DB01");
    UnitOrvane::Loadometer.loadometerName = QStringLiteral("1号地磅");
    UnitOrvane::Loadometer.commPort = QStringLiteral("0");
    UnitOrvane::Loadometer.commStopBits = setup.askDown ? QStringLiteral("1") : QStringLiteral("0");
    UnitOrvane::Loadometer.commParity = QStringLiteral("0.2");
    UnitOrvane::Loadometer.tFlag = setup.secondLook ? QStringLiteral("1") : QStringLiteral("0");
    stationBackend.device = UnitOrvane::Loadometer;
    stationBackend.config = [] {};
    core.emptyWeight = QStringLiteral("0.2");
    core.settings.weightIP = QStringLiteral("scale");
    core.settings.rasterIP = QStringLiteral("plc");
    core.settings.finishWeightAutoClear = setup.autoClear;
    m_autoClear = setup.autoClear;
    Station::LaneSettings* lanes[] = {&core.settings.a, &core.settings.b};
    for (int i = 0; i < 2; ++i) {
        Station::LaneSettings& s = *lanes[i];
        s.enabled = true;
        s.caption = i == 0 ? QStringLiteral("COM1") : QStringLiteral("COM2");
        s.maxLike = QStringLiteral("5");
        s.interval = QString::number(setup.weighMs);
        s.leftEnabled = QString::number(setup.modes[i * 2]);
        s.rightEnabled = QString::number(setup.modes[i * 2 + 1]);
        s.rasterEnabled = setup.curtains[i];
        s.midEnabled = s.midEnabled2 = QStringLiteral("2"); // pictures uploaded, a failure ignored
        s.leftCurtainCaption = QStringLiteral("X%1").arg(i * 2);
        s.rightCurtainCaption = QStringLiteral("X%1").arg(i * 2 + 1);
    }
    // The station starts as the main screen shows: with a reload, which arms its timers.
    guarded([&] { station.ReloadConfiguration(); });
}

Truck* Run::deckTruck(int lane) {
    for (Truck& t : m_trucks) {
        if (t.lane == lane && t.onScale()) {
            return &t;
        }
    }
    return nullptr;
}

Truck* Run::front(int camera) {
    const auto it = m_queues.find(camera);
    if (it == m_queues.end() || it->second.empty()) {
        return nullptr;
    }
    return &m_trucks[static_cast<size_t>(it->second.front() - 1)];
}

Truck* Run::byPlate(const QString& plate) {
    const QString p = plate.trimmed();
    if (p.isEmpty()) {
        return nullptr;
    }
    for (Truck& t : m_trucks) {
        if (t.plate == p || t.billPlate == p) {
            return &t;
        }
    }
    return nullptr;
}

bool Run::partStill(const Truck& t) const {
    // Part on the scale a truck reads stable only where the lane has curtains
    // to tell (a lane without them could not), and only once it stood still.
    return m_setup.curtains[t.lane - 1] && agenda.now - t.movedAt >= StillMs;
}

void Run::lookedUp(const QString& plate, int type) {
    // The admission's codes are 11 to 13; a camera that ignores the weight asks with 13 as well.
    Truck* t = byPlate(plate);
    if (type < 11 || t == nullptr) {
        return;
    }
    // Looked up to be let on again: a 下磅 of before is done with.
    t->downPressed = false;
    t->sentOffByDown = false;
    // The camera that read it last asks (the typed plate's lane, else); of
    // the lane whose admission of that plate runs, where it is one lane only.
    int camera = m_readBy.count(t->plate) > 0 ? m_readBy[t->plate] : t->camera;
    std::vector<int> asking;
    for (int l : {1, 2}) {
        if (control(l).lane().lookingUp.trimmed().compare(plate, Qt::CaseInsensitive) == 0) {
            asking.push_back(l);
        }
    }
    if (asking.size() == 1 && laneOf(camera) != asking.front() && m_readByLane[asking.front()].count(t->plate) > 0) {
        camera = m_readByLane[asking.front()][t->plate];
    }
    if (m_forcing > 0 || m_setup.mode(camera) == 4) {
        return;
    }
    // The finish of a weighing that the back-end just answered as done lets
    // the waiting plate on by force, with 过磅完成自动清空.
    if (m_autoClear && m_finishing[laneOf(camera)]) {
        return;
    }
    if (const int on = m_deckAtLastReading[laneOf(camera)]; on != 0) {
        breaks(7, QStringLiteral("lane %1 looks %2 up to let it on at camera %3, which heeds the weight, while "
                                 "the scale read %4 on it (%5)")
                      .arg(laneOf(camera))
                      .arg(t->plate)
                      .arg(camera)
                      .arg(m_trucks[static_cast<size_t>(on - 1)].plate)
                      .arg(laneState(laneOf(camera))));
    }
}

void Run::breaks(int invariant, const QString& what) {
    if (m_violation) {
        return;
    }
    m_violation = Violation{invariant, what.toStdString()};
    trace(QStringLiteral("VIOLATION %1: %2").arg(invariant).arg(what));
}

QString Run::laneState(int lane) {
    const Station::Lane& l = control(lane).lane();
    return QStringLiteral("lane %1: admitted \"%2\" visit %3 done %4, its truck %5 at %6, earlier truck \"%7\" at %8, "
                          "owed entry \"%9\" exit \"%10\", waiting \"%11\", curtains %12/%13")
        .arg(lane)
        .arg(l.admittedPlate)
        .arg(l.visit)
        .arg(l.done)
        .arg(l.truck.plate)
        .arg(static_cast<int>(l.truck.place))
        .arg(l.earlierTruck.plate)
        .arg(static_cast<int>(l.earlierTruck.place))
        .arg(l.owedEntry.plate, l.owedExit.plate, l.waitingPlate, l.leftCurtainState, l.rightCurtainState);
}

// ---- barriers --------------------------------------------------------------------------------------------------

// A command to open the barrier at the camera went out: checks 1 and 2. A
// barrier opened over the truck passing it closes behind that truck; the
// staff's 下磅 opens where they say.
void Run::commanded(int camera) {
    trace(QStringLiteral("barrier command at camera %1%2")
              .arg(camera)
              .arg(m_down ? QStringLiteral(" (下磅)") : QString()));
    const int lane = laneOf(camera);
    const Truck* d = deckTruck(lane);
    if (d == nullptr) {
        return;
    }
    if (camera == d->exitCamera && !d->weighed() && m_down != lane && !d->downPressed) {
        breaks(1, QStringLiteral("barrier %1 commanded open in front of %2, which stands on the scale unweighed (%3)")
                      .arg(camera)
                      .arg(d->plate, laneState(lane)));
    } else if (camera == d->camera && m_setup.mode(camera) != 4 && m_down != lane && d->place != Place::Entering) {
        const Truck* next = front(camera);
        breaks(2, QStringLiteral("barrier %1 commanded open behind %2, which stands on the scale (%3 queues there; %4)")
                      .arg(camera)
                      .arg(d->plate, next != nullptr ? next->plate : QStringLiteral("nobody"), laneState(lane)));
    }
}

void Run::opens(int camera, Opener by) {
    Barrier& b = m_barriers[camera];
    // A try that goes on with a 下磅 pressed for the truck in front of it is the staff's.
    if (const Truck* d = deckTruck(laneOf(camera)); d != nullptr && d->exitCamera == camera && d->downPressed) {
        by = Opener::Down;
    }
    b.open = true;
    b.openedAt = agenda.now;
    b.by = by;
    trace(QStringLiteral("barrier %1 opens").arg(camera));
}

// The truck the station's try at the barrier is for, as things stand when the
// command goes out: the truck that stands read in front of it, unless the try
// may be for a truck on the scale or one that left through it lately, or
// one the staff pressed for (0: nobody to tell).
int Run::blamed(int camera) {
    const int lane = laneOf(camera);
    const Truck* d = deckTruck(lane);
    if (m_down == lane || (d != nullptr && d->exitCamera == camera) || m_sinceExit[camera] < ReadingsToTellGone) {
        return 0;
    }
    const Truck* t = front(camera);
    return t != nullptr && t->standsRead && !m_barriers[camera].open ? t->id : 0;
}

// The station's try stayed shut: the truck it was for, still in front of it, is to be told (6).
void Run::triedShut(int camera, int id) {
    if (Truck* t = front(camera); t != nullptr && id != 0 && t->id == id && !m_barriers[camera].open) {
        t->triedShut = true;
    }
}

bool Run::openGate(int camera) {
    const int ack = cameras.answerTo(camera);
    const int blame = blamed(camera);
    if (ack == Offline) {
        triedShut(camera, blame);
        return false;
    }
    commanded(camera);
    if (ack == Refuses || ack == Mute) {
        triedShut(camera, blame);
        return false;
    }
    opens(camera, m_down ? Opener::Down : Opener::Station);
    return ack == Opens;
}

bool Run::postOpenGate(int camera, std::function<void(bool)> done) {
    const int ack = cameras.answerTo(camera);
    const int blame = blamed(camera);
    if (ack == Offline || ack == Mute) {
        triedShut(camera, blame);
        return false;
    }
    commanded(camera);
    if (ack != Refuses) {
        opens(camera, m_down ? Opener::Down : Opener::Station);
    }
    const bool opened = ack == Opens || ack == Late;
    auto answer = [this, camera, done, opened, refused = ack == Refuses, blame] {
        if (refused) {
            triedShut(camera, blame);
        }
        if (done) {
            guarded([&] { done(opened); });
        }
    };
    if (ack == Opens || ack == Refuses) {
        agenda.at(agenda.now + 100, answer);
    } else {
        cameras.late.push_back(answer);
    }
    return true;
}

// ---- what is said and shown ------------------------------------------------------------------------------------

void Run::shown(int camera, const QString& text) {
    heard(laneOf(camera), text, true, false);
}

// A text on the lane's screens or speakers (toDrivers), or in the staff's log;
// the staff read all but the cameras' screens.
void Run::heard(int lane, const QString& text, bool toDrivers, bool staffSee) {
    const QStringList plates = platesIn(text);
    if (!plates.isEmpty()) {
        trace(QStringLiteral("%1 \"%2\"").arg(toDrivers ? QStringLiteral("told") : QStringLiteral("log")).arg(text));
    }
    for (const QString& plate : plates) {
        Truck* t = byPlate(plate);
        if (t == nullptr) {
            continue;
        }
        if (text.contains(QStringLiteral("入口道闸未能打开"))) {
            t->toldShut = true;
        }
        // A passage of the truck's exit curtain told to the staff is one that
        // happened since the lane last told of one there.
        if (!toDrivers && text.contains(QStringLiteral("出口光栅")) && plate == plates.first()) {
            if (m_passages[t->exitCamera] == 0) {
                breaks(5, QStringLiteral("the log says \"%1\", but no truck has broken the curtain at camera %2 "
                                         "since it last told of a passage there (%3)")
                              .arg(text)
                              .arg(t->exitCamera)
                              .arg(laneState(t->lane)));
            }
            m_passages[t->exitCamera] = 0;
        }
        // Told to come on, or said to be let on, while its barrier is shut and
        // another truck stands on the scale: by its own lane (a lane that
        // still names a truck gone to the other lane tells it nothing).
        const QString letOn = QString::fromUtf8(Station::LetOnText);
        const int about = lane != 0                                  ? lane
                          : text.contains(letOn.arg(QLatin1Char('A'))) ? 1
                          : text.contains(letOn.arg(QLatin1Char('B'))) ? 2
                                                                       : 0;
        if (const Truck* d = deckTruck(t->lane);
            (text.contains(QStringLiteral("请上磅")) || text.contains(QStringLiteral("【触发成功】"))) &&
            (about == 0 || about == t->lane) && plate == plates.first() && front(t->camera) == t &&
            !m_barriers[t->camera].open && d != nullptr && d != t && d->place == Place::OnDeck) {
            breaks(5, QStringLiteral("lane %1 says \"%2\" at its shut barrier %3 while %4 stands on the scale (%5)")
                          .arg(lane)
                          .arg(text)
                          .arg(t->camera)
                          .arg(d->plate, laneState(t->lane)));
        }
        if (!toDrivers || (lane != 0 && lane != t->lane)) {
            continue;
        }
        // Gone, but the scale has not read empty often enough since for the
        // lane to know; or sent off by the staff, which the lane need not know.
        const bool lately = t->readingsGone < 2 * ReadingsToTellGone;
        if (t->place == Place::Gone && !lately && !t->sentOff) {
            breaks(5, QStringLiteral("lane %1 tells drivers \"%2\", which names %3: it left %4 empty readings ago")
                          .arg(lane)
                          .arg(text, plate)
                          .arg(t->readingsGone));
        }
        // Told to drive on, or to back up and be read again, though the scale
        // read its load last: it is not on the scale.
        if (t->onScale() && m_deckAtLastReading[t->lane] == t->id &&
            (text.contains(QStringLiteral("请快上磅")) || text.contains(QStringLiteral("未上磅")))) {
            breaks(5, QStringLiteral("lane %1 tells drivers \"%2\" while %3 stands on the scale (%4)")
                          .arg(lane)
                          .arg(text, plate, laneState(t->lane)));
        }
    }
    if (staffSee) {
        staffRead(lane, text);
    }
    // A driver told to back up and be read again does so: it leaves the
    // barrier (which closes), and its camera reads it as it comes forward again.
    if (toDrivers && text.contains(QStringLiteral("请后退重新识别车牌"))) {
        for (const QString& plate : plates) {
            const Truck* t = byPlate(plate);
            if (t == nullptr || front(t->camera) != t) {
                continue;
            }
            const int id = t->id;
            const int camera = t->camera;
            agenda.at(agenda.now + 1000, [this, id, camera] {
                if (Truck* f = front(camera); f != nullptr && f->id == id) {
                    trace(QStringLiteral("%1 backs up from barrier %2").arg(f->plate).arg(camera));
                    m_barriers[camera].open = false;
                    // It comes forward to be read anew: a plate the staff typed for it
                    // was for the admission that ended.
                    f->typed = false;
                    agenda.at(agenda.now + 2000, [this, id, camera] {
                        if (const Truck* g = front(camera); g != nullptr && g->id == id) {
                            plateEvent(camera);
                        }
                    });
                }
            });
        }
    }
}

bool Run::askYesNo(const QString& text) {
    waitBegins(Box);
    // Whether a truck has left the scale: as it is.
    if (text.contains(Station::HasLeftScaleQuestion)) {
        for (const QString& plate : platesIn(text)) {
            const Truck* t = byPlate(plate);
            const bool answer = t == nullptr || !t->onScale();
            trace(QStringLiteral("asked \"%1\": %2").arg(text, answer ? QStringLiteral("是") : QStringLiteral("否")));
            return answer;
        }
    }
    // Whether a truck is on the scale: as it is.
    if (text.contains(Station::IsOnScaleQuestion)) {
        for (const QString& plate : platesIn(text)) {
            const Truck* t = byPlate(plate);
            const bool answer = t != nullptr && t->onScale();
            trace(QStringLiteral("asked \"%1\": %2").arg(text, answer ? QStringLiteral("是") : QStringLiteral("否")));
            return answer;
        }
    }
    trace(QStringLiteral("asked \"%1\": %2").arg(text, talk.drawn ? QStringLiteral("是") : QStringLiteral("否")));
    // Declined, a 下磅 sends nobody off.
    if (!talk.drawn && m_down != 0) {
        if (Truck* d = deckTruck(m_down)) {
            d->downPressed = false;
        }
    }
    return talk.drawn;
}

// The keyboard shows a plate: the staff type the plate of the truck they mean,
// whatever it shows; asked unprompted, they cancel.
std::optional<QString> Run::askPlate(const QString& initial) {
    const std::optional<QString> typing = std::exchange(m_typing, std::nullopt);
    waitBegins(Box);
    trace(QStringLiteral("the keyboard shows \"%1\": the staff type %2")
              .arg(initial, typing.value_or(QStringLiteral("nothing"))));
    return typing;
}

// ---- weighings ---------------------------------------------------------------------------------------------------

void Run::weighingCall(const TVCarWeightInfo& rec, int phase) {
    const QString plate = rec.carNo.trimmed();
    const QString taken = phase == 1 ? rec.carArriveWeightAmount : rec.carLeaveWeightAmount;
    trace(QStringLiteral("weighing %1 (phase %2) at %3").arg(plate).arg(phase).arg(taken));
    const Truck* named = byPlate(plate);
    // The lane whose weighing of that plate runs (its chain goes on after the
    // snapshots' delay, outside the tick or button that began it); else the
    // lane whose routine calls, else the lane the truck named stands at.
    int lane = m_weighLane != 0 ? m_weighLane : named != nullptr ? named->lane : laneOfPlate(plate);
    std::vector<int> running;
    for (int l : {1, 2}) {
        if (weighing(l).weighing() && control(l).lane().admittedPlate.trimmed() == plate) {
            running.push_back(l);
        }
    }
    if (running.size() == 1) {
        lane = running.front();
    }
    const Truck* d = deckTruck(lane);
    if (named != nullptr && named->sentOffByDown) {
        breaks(8, QStringLiteral("%1 weighed at %2 t after the staff sent it off with 下磅 (%1 %3; %4)")
                      .arg(plate, taken, PlaceNames[static_cast<int>(named->place)], laneState(lane)));
        return;
    }
    if (d == nullptr) {
        breaks(3,
               QStringLiteral("%1 weighed at %2 t with nothing on the scale (%1 %3; %4)")
                   .arg(plate, taken, named ? PlaceNames[static_cast<int>(named->place)] : "unknown", laneState(lane)));
        return;
    }
    // The weight is the newest reading: the truck stood wholly and settled on
    // the scale when it was taken (it may have moved since, within a reading's time).
    const bool whole = m_wholeAtLastReading[lane] == d->id;
    if (d != named || !whole || qAbs(taken.toDouble() * 1000 - d->kg) > 0.5) {
        breaks(3, QStringLiteral("%1 weighed at %2 t, the scale carries %3 %4 (%5 kg)%6; %7")
                      .arg(plate, taken, d->plate, PlaceNames[static_cast<int>(d->place)])
                      .arg(d->kg)
                      .arg(d->nosed          ? QStringLiteral(", nosed into its exit curtain")
                           : d->settling > 0 ? QStringLiteral(", not settled")
                                             : QString())
                      .arg(laneState(lane)));
    }
}

void Run::weighingRecorded(const QString& plate, int phase) {
    Truck* t = byPlate(plate);
    if (t == nullptr) {
        return;
    }
    ++t->records;
    trace(QStringLiteral("the back-end records %1's weighing %2").arg(plate).arg(phase));
    // A truck comes onto a deck once: a second weighing is one without its having left in between.
    if (t->records > 1) {
        breaks(9, QStringLiteral("%1 weighed again (weighing %2, %3 recorded) without having left the scale; %1 %4")
                      .arg(plate)
                      .arg(phase)
                      .arg(t->records)
                      .arg(PlaceNames[static_cast<int>(t->place)]));
    } else if (phase != t->phase) {
        breaks(3, QStringLiteral("%1's bill records weighing %2 in its pass for weighing %3 (%4 recorded)")
                      .arg(plate)
                      .arg(phase)
                      .arg(t->phase)
                      .arg(t->records));
    }
}

void Run::waitBegins(Wait wait, qint64 timeoutMs) {
    // Whatever happens meanwhile comes between a weighing's answer and its finish.
    m_finishing.clear();
    if (m_hold <= 0 || (m_holdFor != AnyWait && m_holdFor != wait)) {
        return;
    }
    const int n = m_hold;
    m_hold = 0;
    trace(QStringLiteral("meanwhile (%1 events):").arg(n));
    const qint64 until = m_waitUntil;
    if (timeoutMs > 0) {
        m_waitUntil = std::min(m_waitUntil, agenda.now + timeoutMs);
    }
    // Whatever the staff were pressing is not what happens meanwhile.
    const int down = m_down;
    m_down = 0;
    ++m_waits;
    for (int k = 0; k < n && m_next < m_events.size() && !m_violation; ++k) {
        apply(m_events[m_next++]);
    }
    // A slow look-up takes its time: a truck that moved up to a camera
    // meanwhile stands there and is read before the answer comes.
    if (wait == Lookup) {
        qint64 up = agenda.now;
        for (int camera : Cameras) {
            if (const Truck* f = front(camera); f != nullptr && f->upAt > agenda.now) {
                up = std::max(up, f->upAt);
            }
        }
        advance(up - agenda.now);
    }
    --m_waits;
    m_down = down;
    m_waitUntil = until;
    trace(QStringLiteral("the wait ends"));
}

// ---- the scale and the curtains ----------------------------------------------------------------------------------

QString Run::scaleAnswer(WorldScale& s) {
    ++s.reads;
    if (s.failures > 0) {
        --s.failures;
        s.lastGood = false;
        return QStringLiteral("{\"code\":1,\"message\":\"读数失败\"}");
    }
    QStringList ports;
    for (int lane : {1, 2}) {
        Truck* d = deckTruck(lane);
        int kg = 0;
        bool stable = true;
        if (d != nullptr) {
            if (d->place == Place::OnDeck && !d->nosed) {
                // Settling, the reading swings a division either side; then it reads the load.
                kg = d->settling == 0 ? d->kg : d->kg + (d->settling % 2 == 1 ? Division : -Division);
                d->settling = std::max(0, d->settling - 1);
            } else {
                kg = d->nosed ? d->kg * 4 / 5 : d->kg / 2;
                stable = partStill(*d);
            }
        }
        s.emptyAtLast[lane] = d == nullptr;
        m_deckAtLastReading[lane] = d != nullptr ? d->id : 0;
        m_wholeAtLastReading[lane] = d != nullptr && d->place == Place::OnDeck && !d->nosed && kg == d->kg ? d->id : 0;
        ports << QStringLiteral("\"COM%1\":{\"value\":\"%2\",\"stable\":\"%3\"}")
                     .arg(lane)
                     .arg(kg)
                     .arg(stable ? QStringLiteral("true") : QStringLiteral("false"));
    }
    s.lastGood = true;
    return QStringLiteral("{\"code\":0,") + ports.join(QLatin1Char(',')) + QLatin1Char('}');
}

QString Run::curtainInput(const QString& name) const {
    bool ok = false;
    const int index = name.mid(1).toInt(&ok);
    if (!ok) {
        return QStringLiteral("0");
    }
    const int lane = index / 2 + 1;
    const int camera = cameraOf(lane, index % 2); // the curtain at that camera's end
    if (const auto it = m_passingUntil.find(camera); it != m_passingUntil.end() && it->second > agenda.now) {
        return QStringLiteral("1");
    }
    for (const Truck& t : m_trucks) {
        if (t.lane != lane) {
            continue;
        }
        if (((t.place == Place::Entering || (t.place == Place::OnDeck && t.spanning)) && t.camera == camera) ||
            ((t.place == Place::Leaving || (t.place == Place::OnDeck && (t.nosed || t.spanning))) &&
             t.exitCamera == camera)) {
            return QStringLiteral("1");
        }
    }
    return QStringLiteral("0");
}

void Run::tick(int key) {
    switch (key) {
    case static_cast<int>(Station::StationTimer::Weight): {
        const quint64 before[] = {core.input.readingsTaken, core.output.readingsTaken};
        const quint64 reads = scale.reads;
        guarded([&] { station.weightTimerTimer(); });
        for (int lane : {1, 2}) {
            if (control(lane).lane().readingsTaken != before[lane - 1]) {
                guarded([&] { weighing(lane).OnScaleReading(); });
            }
        }
        if (scale.reads == reads || !scale.lastGood) {
            return; // a reading that failed says nothing
        }
        for (int lane : {1, 2}) {
            if (!scale.emptyAtLast[lane]) {
                continue;
            }
            ++m_emptySinceLeft[lane];
            for (int camera : Cameras) {
                if (laneOf(camera) == lane) {
                    ++m_sinceExit[camera];
                }
            }
            for (Truck& t : m_trucks) {
                if (t.lane == lane && t.place == Place::Gone) {
                    ++t.readingsGone;
                }
            }
        }
        return;
    }
    case static_cast<int>(Station::StationTimer::Raster):
        guarded([&] { station.rasterTimerTimer(); });
        return;
    case static_cast<int>(Station::StationTimer::Camera):
        guarded([&] { station.cameraTimerTimer(); });
        return;
    case static_cast<int>(Station::StationTimer::Input):
    case static_cast<int>(Station::StationTimer::Output): {
        const int lane = key == static_cast<int>(Station::StationTimer::Input) ? 1 : 2;
        const int was = std::exchange(m_weighLane, lane);
        guarded([&] { weighing(lane).WeighTimerTick(); });
        m_weighLane = was;
        return;
    }
    case LikeKey + 1:
    case LikeKey + 2:
        guarded([&] { control(key - LikeKey).LikeTimerTick(); });
        return;
    default:
        return;
    }
}

// ---- trucks --------------------------------------------------------------------------------------------------------

void Run::arrive(int lane, int side, bool evenToALongQueue) {
    // Now and then a truck comes to a camera that reads nobody.
    const bool evenUnread = side >= 2;
    side %= 2;
    int camera = cameraOf(lane, side);
    // The lane's traffic goes one way at a time and turns only when the lane
    // is clear: while trucks queue at the other end, or one that came in there
    // is on the scale, a truck joins them there.
    const int other = Station::LaneDescription::forNumber(lane).exitCameraFor(camera);
    const Truck* d = deckTruck(lane);
    if (!m_queues[other].empty() || (d != nullptr && d->camera == other) ||
        (m_queues[camera].empty() && d == nullptr && m_barriers[other].open && !m_barriers[camera].open)) {
        camera = other;
    }
    // Trucks come in where a camera reads them; at most three queue there.
    if ((m_setup.mode(camera) == 0 && !evenUnread) || (m_queues[camera].size() >= 3 && !evenToALongQueue)) {
        return;
    }
    Truck t;
    t.id = static_cast<int>(m_trucks.size()) + 1;
    t.lane = lane;
    t.plate = (lane == 1 ? QStringLiteral("粤A") : QStringLiteral("粤B")) + QString::number(10000 + ++m_serial);
    t.camera = camera;
    t.exitCamera = Station::LaneDescription::forNumber(lane).exitCameraFor(camera);
    t.phase = m_serial % 3 == 0 ? 2 : 1;
    t.sale = m_serial % 2 == 0;
    t.overOrder = t.sale && t.phase == 2;
    if (m_setup.billPlates && m_serial % 2 == 1) {
        t.billPlate = t.plate + QStringLiteral("挂");
    }
    t.kg = (t.phase == 1 ? 20000 : 30000) + 130 * m_serial;
    t.movedAt = agenda.now;
    backend.flags[t.plate] = t.phase;
    if (t.sale) {
        backend.sales.insert(t.plate);
    }
    if (t.overOrder) {
        backend.overOrder.insert(t.plate);
    }
    if (t.phase == 2) {
        backend.firstWeight[t.plate] = QString::number((14000 + 70 * m_serial) / 1000.0, 'f', 3);
    }
    m_trucks.push_back(t);
    m_queues[camera].push_back(t.id);
    trace(QStringLiteral("%1 (%2 kg, weighing %3%4) queues at camera %5")
              .arg(t.plate)
              .arg(t.kg)
              .arg(t.phase)
              .arg(t.sale ? (t.overOrder ? QStringLiteral(", sale above its order") : QStringLiteral(", sale"))
                          : QString())
              .arg(camera));
    if (m_queues[camera].size() == 1) {
        readWhenClear(camera, t.id, 0);
    }
}

// A truck that moved up to the camera is read once it stands there and the
// truck before it has passed the barrier.
// The front truck, kept waiting at a shut barrier, gives up and leaves the
// queue; the staff, who saw it go, empty the lane's plate field and press 清.
void Run::turnAway(int camera) {
    Truck* t = front(camera);
    if (t == nullptr || m_barriers[camera].open) {
        return;
    }
    m_queues[camera].pop_front();
    t->place = Place::Gone;
    t->sentOff = true;
    t->movedAt = agenda.now;
    trace(QStringLiteral("%1 turns away from camera %2; the staff press 清").arg(t->plate).arg(camera));
    if (!m_queues[camera].empty()) {
        Truck& next = m_trucks[static_cast<size_t>(m_queues[camera].front() - 1)];
        next.frontSince = next.readAt = agenda.now;
        next.upAt = agenda.now + MoveUpMs;
        next.standsRead = false;
        readWhenClear(camera, next.id, MoveUpMs);
    }
    control(t->lane).lane().waitingPlate.clear();
    pressClear(t->lane);
}

// The truck on the scale noses into its exit curtain and backs off after a while.
void Run::nose(Truck& t, qint64 forMs) {
    t.nosed = true;
    t.movedAt = agenda.now;
    ++m_passages[t.exitCamera];
    trace(QStringLiteral("%1 noses into its exit curtain").arg(t.plate));
    const int id = t.id;
    agenda.at(agenda.now + forMs, [this, id] {
        Truck& n = m_trucks[static_cast<size_t>(id - 1)];
        if (n.nosed) {
            step(n); // it backs off
        }
    });
}

bool Run::passing(int camera) const {
    return std::any_of(m_trucks.begin(), m_trucks.end(),
                       [camera](const Truck& t) { return t.place == Place::Entering && t.camera == camera; });
}

void Run::readWhenClear(int camera, int id, int afterMs) {
    if (afterMs == 0 && !passing(camera)) {
        becameFront(camera);
        return;
    }
    agenda.at(agenda.now + std::max(afterMs, 1000), [this, camera, id] {
        if (const Truck* f = front(camera); f != nullptr && f->id == id) {
            readWhenClear(camera, id, 0);
        }
    });
}

void Run::becameFront(int camera) {
    Truck* t = front(camera);
    if (t == nullptr) {
        return;
    }
    t->frontSince = agenda.now;
    t->standsRead = false;
    t->triedShut = false;
    t->toldShut = false;
    plateEvent(camera);
}

void Run::plateEvent(int camera) {
    Truck* t = front(camera);
    if (t == nullptr || m_setup.mode(camera) == 0 || passing(camera)) {
        return;
    }
    t->readAt = agenda.now;
    t->standsRead = cameras.ack[camera] != Offline; // an off-line camera's reading is not heard
    Station::PlateEventData event;
    event.plate = t->plate;
    event.colour = QStringLiteral("蓝色");
    cameras.events[camera] = event;
    m_readBy[t->plate] = camera;
    m_readByLane[laneOf(camera)][t->plate] = camera;
    trace(QStringLiteral("camera %1 reads %2").arg(camera).arg(t->plate));
    guarded([&] { station.OnPlateRecognised(camera); });
}

bool Run::step(Truck& t) {
    const int lane = t.lane;
    switch (t.place) {
    case Place::Queued: {
        // Through its open barrier onto a clear scale, leaving the scale read
        // empty at least once behind the truck before (as often as its driver
        // is used to).
        Barrier& b = m_barriers[t.camera];
        if (front(t.camera) != &t || !b.open || !deckClear(lane) || m_emptySinceLeft[lane] < m_setup.gap ||
            agenda.now < t.upAt) {
            return false;
        }
        t.place = Place::Entering;
        ++m_passages[t.camera];
        m_queues[t.camera].pop_front();
        // The next truck moves up to the camera, which reads it once it stands there.
        if (!m_queues[t.camera].empty()) {
            const int camera = t.camera;
            const int next = m_queues[camera].front();
            Truck& moving = m_trucks[static_cast<size_t>(next - 1)];
            moving.frontSince = moving.readAt = agenda.now;
            moving.upAt = agenda.now + MoveUpMs;
            moving.standsRead = false;
            readWhenClear(camera, next, MoveUpMs);
        }
        break;
    }
    case Place::Entering:
        // Passing a barrier and its curtain takes a truck longer than a
        // reading of the scale or the PLC.
        if (agenda.now - t.movedAt < PassingMs) {
            return false;
        }
        t.place = Place::OnDeck;
        t.onDeckAt = agenda.now;
        m_barriers[t.camera].open = false; // it closes behind the truck, opened again meanwhile or not
        t.settling = 3;
        break;
    case Place::OnDeck:
        if (agenda.now < t.stillUntil) {
            return false; // its driver stands still a while
        }
        if (t.spanning) {
            t.spanning = false; // it pulls up clear of the entry curtain
            break;
        }
        if (t.nosed) {
            t.nosed = false;
            t.settling = 2;
            --m_progress; // backing off gets it nowhere
            break;
        }
        if (!m_barriers[t.exitCamera].open) {
            // A weighed truck kept at its shut exit barrier pulls up to it, into
            // the curtain there, and backs off when it stays shut.
            // It gets nowhere by that.
            if (t.weighed() && agenda.now - t.movedAt >= CreepMs) {
                nose(t, 2000);
            }
            return false;
        }
        if (const Barrier& b = m_barriers[t.exitCamera]; b.by != Opener::Station) {
            t.sentOff = true; // the staff's to tell the lane, which need not know
        } else if (!t.weighed()) {
            breaks(1, QStringLiteral("%1 drives off the scale unweighed through barrier %2, which the station "
                                     "opened %3 ms ago (%4)")
                          .arg(t.plate)
                          .arg(t.exitCamera)
                          .arg(agenda.now - b.openedAt)
                          .arg(laneState(lane)));
        }
        t.place = Place::Leaving;
        ++m_passages[t.exitCamera];
        break;
    case Place::Leaving:
        if (agenda.now - t.movedAt < PassingMs) {
            return false;
        }
        t.place = Place::Gone;
        m_barriers[t.exitCamera].open = false; // it closes behind the truck
        m_emptySinceLeft[lane] = 0;
        m_sinceExit[t.exitCamera] = 0;
        t.readingsGone = 0;
        break;
    case Place::Gone:
        return false;
    }
    t.movedAt = agenda.now;
    ++m_progress;
    trace(QStringLiteral("%1 %2").arg(t.plate).arg(PlaceNames[static_cast<int>(t.place)]));
    return true;
}

bool Run::driveAll(int lane, qint64 pause) {
    bool moved = false;
    if (Truck* d = deckTruck(lane); d != nullptr && agenda.now - d->movedAt >= pause) {
        moved = step(*d) || moved;
    }
    for (int camera : Cameras) {
        if (laneOf(camera) != lane) {
            continue;
        }
        if (Truck* t = front(camera); t != nullptr && agenda.now - t->frontSince >= pause) {
            moved = step(*t) || moved;
        }
    }
    return moved;
}

// Half a second of the world while the lane's drivers drive and the staff
// work: whether no invariant broke.
bool Run::stepWithTheDrivers(int lane) {
    advance(500);
    if (m_violation) {
        return false;
    }
    driveAll(lane, 1000);
    settle();
    staffWork();
    return true;
}

void Run::pass(int lane, int side) {
    const size_t before = m_trucks.size();
    arrive(lane, side);
    if (m_trucks.size() == before) {
        return;
    }
    const int id = m_trucks.back().id;
    for (int round = 0; round < 120 && !m_violation; ++round) {
        if (!stepWithTheDrivers(lane)) {
            return;
        }
        if (m_trucks[static_cast<size_t>(id - 1)].place == Place::Gone) {
            return;
        }
    }
}

// 改车牌, the staff typing the plate of the truck they see (none: they do not press).
void Run::changePlate(int lane, const Truck* seen) {
    if (seen == nullptr || seen->place == Place::Gone) {
        return;
    }
    Truck& t = m_trucks[static_cast<size_t>(seen->id - 1)];
    trace(QStringLiteral("the staff type %1 with 改车牌 on lane %2").arg(t.plate).arg(lane));
    m_typing = t.plate;
    {
        const Forcing forcing(m_forcing);
        ++m_staffDepth;
        guarded([&] { control(lane).ChangePlate(); });
        --m_staffDepth;
    }
    // Typed only where the keyboard came up and took the plate: a 改车牌
    // refused before it did leaves the truck as untyped as it was.
    if (!m_typing) {
        t.typed = true;
    }
    m_typing.reset();
}

// The camera reads the truck in front of it as a plate no truck has.
void Run::misread(int camera) {
    Truck* t = front(camera);
    if (t == nullptr || m_setup.mode(camera) == 0 || passing(camera)) {
        return;
    }
    t->readAt = agenda.now;
    t->standsRead = cameras.ack[camera] != Offline;
    Station::PlateEventData event;
    event.plate = t->plate.left(2) + QLatin1Char('9') + t->plate.mid(3); // no truck's serial starts so
    event.colour = QStringLiteral("蓝色");
    cameras.events[camera] = event;
    trace(QStringLiteral("camera %1 reads %2 as %3").arg(camera).arg(t->plate, event.plate));
    guarded([&] { station.OnPlateRecognised(camera); });
}

// The front truck at the camera drives over to the other lane's camera at the
// same end, where nobody queues, and is read there; the next truck here moves up.
void Run::otherLane(int camera) {
    Truck* t = front(camera);
    const int lane = laneOf(camera);
    const int other = lane == 1 ? 2 : 1;
    const int side = camera == cameraOf(lane, 0) ? 0 : 1;
    const int there = cameraOf(other, side);
    const Truck* d = deckTruck(other);
    if (t == nullptr || !m_queues[there].empty() || m_setup.mode(there) == 0 ||
        !m_queues[Station::LaneDescription::forNumber(other).exitCameraFor(there)].empty() ||
        (d != nullptr && d->camera != there)) {
        return;
    }
    m_queues[camera].pop_front();
    if (!m_queues[camera].empty()) {
        Truck& next = m_trucks[static_cast<size_t>(m_queues[camera].front() - 1)];
        next.frontSince = next.readAt = agenda.now;
        next.upAt = agenda.now + MoveUpMs;
        next.standsRead = false;
        readWhenClear(camera, next.id, MoveUpMs);
    }
    trace(QStringLiteral("%1 changes from camera %2 to camera %3").arg(t->plate).arg(camera).arg(there));
    t->lane = other;
    t->camera = there;
    t->exitCamera = Station::LaneDescription::forNumber(other).exitCameraFor(there);
    t->movedAt = agenda.now;
    m_queues[there].push_back(t->id);
    readWhenClear(there, t->id, 0);
}

// The staff lift both barriers by hand: the truck on the scale drives off as
// the front truck at its entry drives on, and the scale never reads empty
// between them.
void Run::swap(int lane) {
    // They let a weighed truck out so: the next truck, on by hand, is not the
    // weighed one. A truck still to be weighed they wait for, as long as a
    // weighing takes, and then swap it only for a truck of another load: two
    // of a like load swapped so, with nothing seen between them, nobody could
    // tell apart.
    const std::optional<int> waitedFor = waitForTheWeighing(lane);
    Truck* d = deckTruck(lane);
    if (d == nullptr || d->place != Place::OnDeck || d->nosed || d->spanning || !d->weighed()) {
        return;
    }
    Truck* f = front(d->camera);
    if (f == nullptr || passing(d->camera) || (waitedFor == d->id && qAbs(f->kg - d->kg) < 1000)) {
        return;
    }
    trace(QStringLiteral("the staff lift barriers %1 and %2 by hand: %3 drives off as %4 drives on")
              .arg(d->exitCamera)
              .arg(d->camera)
              .arg(d->plate, f->plate));
    d->place = Place::Gone;
    d->sentOff = true;
    d->movedAt = agenda.now;
    d->readingsGone = 0;
    ++m_passages[d->exitCamera];
    m_sinceExit[d->exitCamera] = 0;
    m_queues[d->camera].pop_front();
    f->place = Place::OnDeck;
    f->onDeckAt = f->movedAt = agenda.now;
    f->settling = 3;
    ++m_passages[f->camera];
    m_barriers[d->exitCamera].open = false;
    m_barriers[f->camera].open = false;
    // Each breaks the curtain at its end as it passes.
    m_passingUntil[d->exitCamera] = agenda.now + PassingMs;
    m_passingUntil[f->camera] = agenda.now + PassingMs;
    m_progress += 2;
    if (!m_queues[f->camera].empty()) {
        Truck& next = m_trucks[static_cast<size_t>(m_queues[f->camera].front() - 1)];
        next.frontSince = next.readAt = agenda.now;
        next.upAt = agenda.now + MoveUpMs;
        next.standsRead = false;
        readWhenClear(f->camera, next.id, MoveUpMs);
    }
    // Driving off and on by hand takes them the time of a passing, while the
    // scale is read as ever.
    advance(PassingMs);
}

// The staff, out at the lane, lift both barriers by hand: the truck on the
// scale whose weighing went through drives off, and the front truck at its
// entry follows it on once it is off, leaving the scale read empty behind it
// as often as drivers here are used to. They wait there for such a truck a
// while, the drivers driving meanwhile.
void Run::handOver(int lane) {
    const bool trucks = std::any_of(m_trucks.begin(), m_trucks.end(),
                                    [lane](const Truck& t) { return t.lane == lane && t.place != Place::Gone; });
    if (m_waits > 0 || !trucks) {
        return;
    }
    const auto ready = [&] {
        const Truck* d = deckTruck(lane);
        const Truck* f = d != nullptr ? front(d->camera) : nullptr;
        return d != nullptr && d->place == Place::OnDeck && !d->nosed && !d->spanning && d->confirmed && f != nullptr &&
               !passing(d->camera);
    };
    for (int round = 0; !ready(); ++round) {
        if (round == 60 || m_violation || !stepWithTheDrivers(lane)) {
            return;
        }
    }
    const Truck* d = deckTruck(lane);
    const Truck* f = front(d->camera);
    trace(QStringLiteral("the staff lift barriers %1 and %2 by hand: %3 drives off, %4 follows it on")
              .arg(d->exitCamera)
              .arg(d->camera)
              .arg(d->plate, f->plate));
    const int next = f->id;
    openByHand(d->exitCamera);
    openByHand(d->camera);
    for (int k = 0; k < 100 && !m_violation; ++k) {
        advance(100);
        if (m_violation) {
            return;
        }
        driveAll(lane, 0);
        settle();
        if (const Place p = m_trucks[static_cast<size_t>(next - 1)].place; p != Place::Queued && p != Place::Entering) {
            break;
        }
    }
    // They are out at the lane: what the station writes meanwhile waits until they are back at their screens.
    m_staffBackAt = agenda.now + StaffWalkBackMs;
}

// A camera with nobody before it reads the truck that stands on the scale in front of it.
void Run::readDeck(int camera) {
    const Truck* d = deckTruck(laneOf(camera));
    if (d == nullptr || d->place != Place::OnDeck || !m_queues[camera].empty() || m_setup.mode(camera) == 0) {
        return;
    }
    Station::PlateEventData event;
    event.plate = d->plate;
    event.colour = QStringLiteral("蓝色");
    cameras.events[camera] = event;
    m_readBy[d->plate] = camera;
    m_readByLane[laneOf(camera)][d->plate] = camera;
    trace(QStringLiteral("camera %1 reads %2 on the scale").arg(camera).arg(d->plate));
    guarded([&] { station.OnPlateRecognised(camera); });
}

// The staff wait for the unweighed truck on the scale to be weighed, doing
// what is asked of them meanwhile; the drivers stay where they are, and the
// one weighed takes the ticket, standing still a while. The truck waited for, if any.
std::optional<int> Run::waitForTheWeighing(int lane) {
    std::optional<int> waited;
    for (int k = 0; k < 80 && !m_violation; ++k) {
        const Truck* d = deckTruck(lane);
        if (d == nullptr || d->place != Place::OnDeck || (d->weighed() && agenda.now - d->movedAt >= StillMs)) {
            break;
        }
        waited = d->id;
        advance(250);
        staffWork();
    }
    if (Truck* d = deckTruck(lane); waited && d != nullptr && d->id == *waited && d->weighed()) {
        d->stillUntil = agenda.now + TicketMs;
    }
    return waited;
}

void Run::openByHand(int camera) {
    trace(QStringLiteral("the staff open barrier %1 by hand").arg(camera));
    Barrier& b = m_barriers[camera];
    b.open = true;
    b.openedAt = agenda.now;
    b.by = Opener::Hand;
}

void Run::weighButton(int lane, bool password) {
    const int was = std::exchange(m_weighLane, lane);
    press(
        lane,
        [&] {
            guarded([&] {
                if (password) {
                    weighing(lane).BtnWeightPasswordClick();
                } else {
                    weighing(lane).BtnWeightClick();
                }
            });
        },
        true);
    m_weighLane = was;
}

// A staff button on the lane; `answer` for the questions that do not depend on how things are.
void Run::press(int lane, const std::function<void()>& button, bool answer) {
    talk.drawn = answer;
    button();
    talk.drawn = true;
    (void)lane;
}

void Run::pressDown(int lane, bool answer) {
    Truck* d = deckTruck(lane);
    if (d != nullptr) {
        d->downPressed = true;
    }
    m_down = lane;
    // Sent off only when the lane took it so, at once or once its barrier
    // answered: a barrier that stayed shut keeps the truck as it was.
    press(
        lane,
        [&] {
            guarded([&] {
                control(lane).DownClick([d](bool sent) {
                    if (d != nullptr && sent) {
                        d->sentOffByDown = true;
                    }
                });
            });
        },
        answer);
    m_down = 0;
}

void Run::deliverLate() {
    for (int guard = 0; guard < 10 && !cameras.late.empty(); ++guard) {
        auto now = std::move(cameras.late);
        cameras.late.clear();
        for (auto& ack : now) {
            ack();
            settle();
        }
    }
}

void Run::settle() {
    for (auto& [camera, b] : m_barriers) {
        if (!b.open || agenda.now - b.openedAt < BarrierCloseMs) {
            continue;
        }
        // A truck in front of it keeps it open; nobody there, it closes by itself.
        const Truck* d = deckTruck(laneOf(camera));
        const bool inFront = front(camera) != nullptr || (d != nullptr && d->exitCamera == camera);
        if (!inFront) {
            b.open = false;
            trace(QStringLiteral("barrier %1 closes by itself").arg(camera));
        }
    }
    for (int camera : Cameras) {
        const Truck* t = front(camera);
        if (t != nullptr && t->triedShut && !t->toldShut && !m_barriers[camera].open) {
            breaks(6, QStringLiteral("%1 waits in front of barrier %2, which the station tried and could not open, "
                                     "and nobody is told (%3)")
                          .arg(t->plate)
                          .arg(camera)
                          .arg(laneState(t->lane)));
        }
    }
}

void Run::apply(const Event& e) {
    if (m_violation) {
        return;
    }
    trace(QString::fromStdString(describe(e)));
    m_finishing.clear();
    const int lane = e.lane;
    switch (e.kind) {
    case Ev::Advance:
        advance(e.arg);
        break;
    case Ev::Quiet:
        advance(e.arg * qint64(1000));
        break;
    case Ev::Arrive:
        arrive(lane, e.arg % 4);
        break;
    case Ev::Reread:
        plateEvent(cameraOf(lane, e.arg));
        break;
    case Ev::TurnAway:
        turnAway(cameraOf(lane, e.arg));
        break;
    case Ev::Drive:
        if (e.arg == 0) {
            stepDeck(lane);
        } else {
            stepFront(cameraOf(lane, e.arg - 1));
        }
        break;
    case Ev::Pass:
        pass(lane, e.arg);
        break;
    case Ev::Nose:
        if (Truck* d = deckTruck(lane); d != nullptr && d->place == Place::OnDeck && !d->nosed && !d->spanning) {
            if (e.arg >= 10) {
                nose(*d, 1000 * (e.arg - 10)); // its driver stands there a good while
            } else if (e.arg >= 4) {
                // A long truck, wholly on the deck, in both curtains a while.
                d->spanning = true;
                ++m_passages[d->exitCamera];
                trace(QStringLiteral("%1 stands in both curtains").arg(d->plate));
                const int id = d->id;
                agenda.at(agenda.now + 1500 + 1000 * (e.arg - 4), [this, id] {
                    Truck& n = m_trucks[static_cast<size_t>(id - 1)];
                    if (n.spanning && n.place == Place::OnDeck) {
                        n.spanning = false;
                        n.settling = 2;
                        n.movedAt = agenda.now;
                    }
                });
            } else {
                nose(*d, 1500 + 500 * e.arg);
            }
        }
        break;
    case Ev::HandOpen:
        if (e.arg % 3 == 0) {
            if (const Truck* d = deckTruck(lane)) {
                openByHand(d->exitCamera);
            }
        } else if (const Truck* t = front(cameraOf(lane, e.arg % 3 - 1)); t != nullptr) {
            // Once the scale is clear, as they see it.
            for (int k = 0; k < 100 && !deckClear(lane) && !m_violation; ++k) {
                advance(100);
            }
            if (deckClear(lane) && front(t->camera) == t) {
                openByHand(t->camera);
            }
        }
        break;
    case Ev::AckMode: {
        const int camera = cameraOf(lane, e.arg / 10 % 2);
        if (e.arg >= 100) {
            cameras.once[camera] = e.arg % 10 % AckCount;
        } else {
            cameras.ack[camera] = e.arg % 10 % AckCount;
        }
        break;
    }
    case Ev::LateAcks:
        deliverLate();
        break;
    case Ev::CameraBack: {
        const int camera = Cameras[e.arg % 4];
        if (cameras.ack[camera] == Offline || cameras.ack[camera] == Mute) {
            cameras.ack[camera] = Opens;
        }
        guarded([&] { station.OnCameraOnline(camera); });
        break;
    }
    case Ev::Lookups:
        backend.lookups = e.arg % AnswerCount;
        break;
    case Ev::Weighings:
        if (e.arg >= 10) {
            backend.nextWeighing = (e.arg - 10) % AnswerCount;
        } else {
            backend.weighings = e.arg % AnswerCount;
        }
        break;
    case Ev::Hold:
        m_hold = std::max(1, e.arg % 10);
        m_holdFor = e.arg / 10 % WaitCount;
        break;
    case Ev::Plc:
        curtains.mode = e.arg % 5;
        break;
    case Ev::ScaleFails:
        scale.failures = e.arg;
        break;
    case Ev::Clear:
        press(
            lane, [&] { guarded([&] { control(lane).ClearLane(); }); }, e.arg != 0);
        break;
    case Ev::ChangePlate:
        if (e.arg % 3 == 0) {
            if (e.arg >= 3) {
                waitForTheWeighing(lane); // arg 3: once it is weighed
            }
            changePlate(lane, deckTruck(lane));
        } else if (const Truck* seen = front(cameraOf(lane, e.arg % 3 - 1));
                   seen != nullptr && !passing(cameraOf(lane, e.arg % 3 - 1))) {
            // A truck before a camera is typed for the lane only where that is true: the
            // lane shows no plate, or one of no truck that is still about, or its own.
            // While the truck before it passes the barrier it is hidden there, and the
            // truck that comes on next is that one.
            const Truck* shown = byPlate(control(lane).lane().admittedPlate);
            if (shown == nullptr || shown == seen || shown->place == Place::Gone) {
                changePlate(lane, seen);
            }
        }
        break;
    case Ev::Down: {
        // 下磅 sends off the truck that stands on the scale, or the lane's truck before it drives on.
        Truck* d = deckTruck(lane);
        const Truck* shown = byPlate(control(lane).lane().admittedPlate);
        if (d != nullptr ? d->place != Place::OnDeck : shown == nullptr || front(shown->camera) != shown) {
            break;
        }
        pressDown(lane, e.arg % 2 != 0);
        if (d != nullptr && e.arg >= 2 && d->downPressed) {
            d->stillUntil = agenda.now + SentOffStillMs; // and its driver does not drive off at once
        }
        break;
    }
    case Ev::Weigh:
        if (e.arg >= 2) {
            // The staff wait for the truck on the scale to stand still.
            for (int k = 0; k < 24 && !m_violation; ++k) {
                const Truck* d = deckTruck(lane);
                if (d == nullptr || (d->place == Place::OnDeck && m_wholeAtLastReading[lane] == d->id &&
                                     agenda.now - d->movedAt >= 3000)) {
                    break;
                }
                advance(250);
                staffWork();
            }
        }
        weighButton(lane, e.arg % 2 != 0);
        break;
    case Ev::Misread:
        misread(cameraOf(lane, e.arg % 2));
        break;
    case Ev::OtherLane:
        otherLane(cameraOf(lane, e.arg % 2));
        break;
    case Ev::Swap:
        swap(lane);
        break;
    case Ev::HandOver:
        handOver(lane);
        break;
    case Ev::ReadDeck:
        if (e.arg >= 2) {
            waitForTheWeighing(lane);
        }
        readDeck(cameraOf(lane, e.arg % 2));
        break;
    case Ev::Reload:
        guarded([&] { station.ReloadConfiguration(); });
        // The camera links open again: a camera reads the truck in front of it.
        for (int camera : Cameras) {
            plateEvent(camera);
        }
        break;
    case Ev::AutoClear:
        m_autoClear = e.arg != 0;
        core.settings.finishWeightAutoClear = m_autoClear;
        break;
    }
    settle();
    if (tracing()) {
        trace(QStringLiteral("  ") + laneState(lane));
    }
}

// ---- the quiet tail --------------------------------------------------------------------------------------------

// Everything answers again: the back-end, the cameras, the PLC, the scale; a slow PLC stays slow.
void Run::heal() {
    backend.lookups = Ok;
    backend.weighings = Ok;
    backend.nextWeighing.reset();
    scale.failures = 0;
    // A PLC that answers within its tries is not broken: only a silent one comes back.
    if (curtains.mode == 1) {
        curtains.mode = 0;
    }
    m_hold = 0;
    cameras.once.clear();
    for (int camera : Cameras) {
        const bool back = cameras.ack[camera] == Offline || cameras.ack[camera] == Mute;
        cameras.ack[camera] = Opens;
        if (back) {
            guarded([&] { station.OnCameraOnline(camera); });
        }
    }
    deliverLate();
    settle();
}

// ---- the staff ---------------------------------------------------------------------------------------------------

// Every text of the station that asks the staff to do something, and what it asks.
const std::vector<Run::StaffAsk>& Run::staffAsks() {
    static const std::vector<StaffAsk> asks = [] {
        const auto lanes = [](const char* pattern, Act act) {
            const QString p = QString::fromUtf8(pattern);
            return p.contains(QStringLiteral("%1")) ? StaffAsk{{p.arg(QLatin1Char('A')), p.arg(QLatin1Char('B'))}, act}
                                                    : StaffAsk{{p, p}, act};
        };
        const auto both = [](const QString& text, Act act) { return StaffAsk{{text, text}, act}; };
        return std::vector<StaffAsk>{
            both(Station::ClearTwiceIfLeftText, Act::ClearTwiceIfLeft),
            // Ends every line that asks for the plate of the truck on the scale, and names the lane.
            lanes(Station::OrLetItOffText, Act::TypeOnScale),
            both(Station::BothLanesHoldText, Act::PlaceTheTruck),
            lanes(Station::WeighedAgainDownText, Act::DownIfOnScale),
            lanes(Station::WeighedAfterVisitDownText, Act::DownIfOnScale),
            both(Station::OpenExitByHandText, Act::OpenExitByHand),
            lanes(Station::TypedNotLetOnText, Act::LetOnTyped),
            both(QString::fromUtf8(Station::TypeItselfIfOnText), Act::TypeItselfOrDown),
            lanes(Station::BehindUnknownLoadText, Act::DownForLoad),
            lanes(Station::OwedExitAskDownText, Act::DownIfOnScale),
            lanes(Station::ExitPassedAskDownText, Act::DownIfOnScale),
            lanes(Station::NotOnScaleDownText, Act::DownOnceOn),
            lanes(Station::NotOnYetDownText, Act::DownOnceOn),
            both(Station::MayBeRecordedText, Act::DownMayBeRecorded),
            both(Station::AboveOrderText, Act::Password),
            lanes(Station::TypeAgainLaterText, Act::TypeAgain),
            lanes(Station::NoAnswerTypeAgainText, Act::TypeAgain),
            lanes(Station::RefusedTypeAgainText, Act::TypeAgain),
            lanes(Station::ClearedTypedTypeAgainText, Act::TypeAgain),
            lanes(Station::PlateChangeDroppedText, Act::TypeAgain),
            lanes(Station::SentOffCameOnText, Act::DownIfOnScale),
            lanes(Station::EntryBarrierFailedText, Act::OpenEntryByHand),
            lanes(Station::ExitBarrierFailedText, Act::OpenExitByHand),
            lanes(Station::UnknownTruckExitFailedText, Act::OpenExitByHand),
            lanes(Station::LetOnText, Act::LetOnTyped),
            lanes(Station::StillOnScaleText, Act::ClearIfLeft),
            lanes(Station::EntryShutClearIfGoneText, Act::ClearIfGone),
        };
    }();
    return asks;
}

void Run::staffRead(int lane, const QString& text) {
    // A truck let on is the lane's truck now: what the lane asked about the
    // load on its scale before is done with, unless it is about that truck.
    // A line of the other lane stays, whatever lane the truck it names has
    // moved to since.
    const QString letOn = QString::fromUtf8(Station::LetOnText);
    if (const QStringList plates = platesIn(text);
        !plates.isEmpty() && byPlate(plates.first()) != nullptr &&
        (text.contains(letOn.arg(QLatin1Char('A'))) || text.contains(letOn.arg(QLatin1Char('B'))))) {
        const Truck* let = byPlate(plates.first());
        // The lane that let it on, whatever lane the truck has moved to since.
        const int letLane = text.contains(letOn.arg(QLatin1Char('A'))) ? 1 : 2;
        std::erase_if(m_pending, [&](const StaffLine& k) {
            const QStringList named = platesIn(k.text);
            return (k.act == Act::TypeOnScale || k.act == Act::DownForLoad || k.act == Act::ClearTwiceIfLeft) &&
                   (k.lane == 0 || k.lane == letLane) && !named.isEmpty() && byPlate(named.first()) != let &&
                   (byPlate(named.first()) == nullptr || byPlate(named.first())->lane == letLane);
        });
    }
    for (const StaffAsk& ask : staffAsks()) {
        for (int l : {1, 2}) {
            if (!text.contains(ask.texts[l - 1])) {
                continue;
            }
            // A line of lane A's patterns names its lane, any other is of the lane that wrote it or
            // of the truck it names as it stands now; the staff keep a line once.
            int on = ask.texts[0] == ask.texts[1] ? lane : l;
            static const QRegularExpression camera(QStringLiteral("摄像头(\\d+)"));
            if (const QRegularExpressionMatch m = camera.match(text); on == 0 && m.hasMatch()) {
                on = laneOf(m.captured(1).toInt());
            }
            // A line that names the scale of one lane only is of that lane, wherever the truck it names stands now.
            static const QRegularExpression scale(QStringLiteral("地磅([AB])"));
            if (on == 0) {
                QSet<QString> named;
                for (QRegularExpressionMatchIterator it = scale.globalMatch(text); it.hasNext();) {
                    named.insert(it.next().captured(1));
                }
                if (named.size() == 1) {
                    on = *named.begin() == QLatin1String("A") ? 1 : 2;
                }
            }
            if (const QStringList plates = platesIn(text); on == 0 && !plates.isEmpty() && byPlate(plates.first())) {
                on = byPlate(plates.first())->lane;
            }
            // A line that names no truck, about the 下磅 the staff just pressed, is of that button's lane.
            static const QRegularExpression downButton(QStringLiteral("^下([AB])磅"));
            if (const QRegularExpressionMatch m = downButton.match(text); on == 0 && m.hasMatch()) {
                on = m.captured(1) == QLatin1String("A") ? 1 : 2;
            }
            const bool kept = std::any_of(m_pending.begin(), m_pending.end(),
                                          [&](const StaffLine& k) { return k.text == text && k.act == ask.act; });
            if (!kept) {
                m_pending.push_back(
                    {on, text, ask.act, agenda.now + (ask.act == Act::TypeAgain ? StaffPauseMs : 0), m_trucks.size()});
                if (const QStringList plates = platesIn(text); !plates.isEmpty()) {
                    if (const Truck* named = byPlate(plates.first()); named != nullptr && named->place == Place::Gone) {
                        m_pending.back().goneReadings = named->readingsGone;
                    }
                }
            }
            return;
        }
    }
}

bool Run::staffAct(StaffLine& line) {
    const QStringList plates = platesIn(line.text);
    Truck* named = plates.isEmpty() ? nullptr : byPlate(plates.first());
    // The lane the line is about.
    const int lane = line.lane;
    if (lane != 1 && lane != 2) {
        return true;
    }
    Truck* d = deckTruck(lane);
    const bool onDeck = d != nullptr && d->place == Place::OnDeck;
    const QString down = QStringLiteral("下%1磅").arg(QLatin1Char(lane == 1 ? 'A' : 'B'));
    switch (line.act) {
    case Act::ClearTwiceIfLeft: {
        // For the truck held, once the truck the line names has left.
        const Truck* earlier = plates.size() > 1 ? byPlate(plates[1]) : nullptr;
        if (named == nullptr || named->place == Place::Gone || named->weighed()) {
            return true;
        }
        if (earlier != nullptr && earlier->onScale()) {
            // It still stands there: 下磅 lets it off, once.
            if (earlier->place == Place::OnDeck && !line.downPressed) {
                line.downPressed = true;
                trace(QStringLiteral("the staff press %1 for %2 as the line says").arg(down, earlier->plate));
                pressDown(lane, true);
            }
            return false;
        }
        trace(QStringLiteral("the staff press 清 twice for %1 as the line says").arg(named->plate));
        pressClear(lane);
        pressClear(lane);
        return true;
    }
    case Act::TypeOnScale:
        // For a truck of then that stands on the scale unweighed: its plate; weighed: 下磅 lets it
        // off. With the scale clear and the truck it names gone: 清. Done with once every truck of
        // then at the lane is gone or weighed and off the scale.
        if (onDeck && d->weighed() && static_cast<size_t>(d->id) <= line.trucks) {
            if (!line.downPressed) {
                line.downPressed = true;
                trace(QStringLiteral("the staff press %1 for %2, weighed, as the line says").arg(down, d->plate));
                pressDown(lane, true);
            }
            return false;
        }
        if (d == nullptr && named != nullptr && named->place == Place::Gone &&
            line.text.contains(Station::ClearIfGoneText)) {
            trace(QStringLiteral("the staff press 清 for %1, gone, as the line says").arg(named->plate));
            pressClear(lane);
            return true;
        }
        if (std::none_of(m_trucks.begin(), m_trucks.begin() + static_cast<std::ptrdiff_t>(line.trucks),
                         [&](const Truck& t) { return t.lane == lane && t.place != Place::Gone && !t.weighed(); })) {
            return true;
        }
        // They pressed 下磅 for it and the lane did not take it: they press it again, as the line offers.
        if (onDeck && !d->weighed() && d->downPressed && !d->sentOffByDown &&
            static_cast<size_t>(d->id) <= line.trucks) {
            if (!line.downPressed) {
                line.downPressed = true;
                trace(QStringLiteral("the staff press %1 again for %2 as the line says").arg(down, d->plate));
                pressDown(lane, true);
            }
            return false;
        }
        if (!onDeck || d->weighed() || d->downPressed || static_cast<size_t>(d->id) > line.trucks) {
            return false; // once one of them stands on the scale unweighed
        }
        trace(QStringLiteral("the staff type %1, on the scale, as the line says").arg(d->plate));
        changePlate(lane, d);
        return true;
    case Act::PlaceTheTruck: {
        // "车号:X 已在地磅H登记,地磅R不予入场…": X on a scale is typed there; X before lane R's
        // barrier has lane H cleared, so that R asks for it again.
        static const QRegularExpression holder(QStringLiteral("已在地磅([AB])登记"));
        const QRegularExpressionMatch m = holder.match(line.text);
        if (named == nullptr || named->place == Place::Gone || named->weighed() || !m.hasMatch()) {
            return true;
        }
        const int held = m.captured(1) == QLatin1String("A") ? 1 : 2;
        for (int l : {1, 2}) {
            if (Truck* on = deckTruck(l); on == named && named->place == Place::OnDeck) {
                trace(QStringLiteral("the staff type %1 on lane %2, where it stands, as the line says").arg(named->plate).arg(l));
                changePlate(l, named);
                return true;
            }
        }
        if (front(named->camera) == named && laneOf(named->camera) != held) {
            trace(QStringLiteral("the staff press 清 on lane %1 for %2, at the other lane, as the line says")
                      .arg(held)
                      .arg(named->plate));
            pressClear(held);
            return true;
        }
        return false;
    }
    case Act::DownIfOnScale:
        if (named == nullptr || !named->onScale()) {
            return true;
        }
        if (named->place != Place::OnDeck) {
            return false;
        }
        trace(QStringLiteral("the staff press %1 for %2 as the line says").arg(down, named->plate));
        pressDown(lane, true);
        return true;
    case Act::DownOnceOn:
        // Sent off before it came on: should it come on this lane's scale unweighed, 下磅 lets it off.
        if (named == nullptr || named->place == Place::Gone || named->lane != lane || named->weighed()) {
            return true;
        }
        if (named->place != Place::OnDeck) {
            return false;
        }
        trace(QStringLiteral("the staff press %1 for %2, now on the scale, as the line says").arg(down, named->plate));
        pressDown(lane, true);
        return true;
    case Act::TypeItselfOrDown:
        // The truck it names stands on the scale unweighed: that load is its own, and they type its plate.
        if (named != nullptr && d == named && onDeck && !d->weighed() && !d->downPressed) {
            trace(QStringLiteral("the staff type %1, on the scale itself, as the line says").arg(d->plate));
            changePlate(lane, d);
            return true;
        }
        [[fallthrough]];
    case Act::DownForLoad:
        if (d == nullptr || static_cast<size_t>(d->id) > line.trucks) {
            return true;
        }
        if (!onDeck) {
            return false;
        }
        trace(QStringLiteral("the staff press %1 for %2, on the scale, as the line says").arg(down, d->plate));
        pressDown(lane, true);
        return true;
    case Act::DownMayBeRecorded:
        if (named == nullptr || named->place != Place::OnDeck) {
            return true;
        }
        trace(QStringLiteral("the staff press %1 for %2 as the line says").arg(down, named->plate));
        pressDown(lane, true);
        return true;
    case Act::Password:
        if (named == nullptr || named->place != Place::OnDeck || named->weighed()) {
            return true;
        }
        trace(QStringLiteral("the staff weigh %1 with the password").arg(named->plate));
        weighButton(lane, true);
        return true;
    case Act::TypeAgain:
        // Not once it has gone, or moved to the other lane: it is not this lane's truck to type.
        if (named == nullptr || named->place == Place::Gone || named->lane != lane) {
            return true;
        }
        // Not over another truck that stands on the lane's scale: the plate would be that truck's.
        if (d != nullptr && d != named) {
            return false;
        }
        changePlate(lane, named);
        return true;
    case Act::OpenEntryByHand:
        // For the truck it names, standing at the barrier, once the scale is clear.
        if (named == nullptr || front(named->camera) != named || m_barriers[named->camera].open) {
            return true;
        }
        if (!deckClear(named->lane)) {
            return false;
        }
        openByHand(named->camera);
        return true;
    case Act::OpenExitByHand: {
        Truck* t = named != nullptr ? named : d;
        if (t == nullptr || t->place != Place::OnDeck || m_barriers[t->exitCamera].open ||
            static_cast<size_t>(t->id) > line.trucks) {
            return true;
        }
        openByHand(t->exitCamera);
        return true;
    }
    case Act::ClearIfLeft: {
        // Nothing while the truck it names stands there, nor once the scale has read empty since it
        // left (the lane saw it go); with another truck standing in its place: 清, as many times as it says.
        if (named == nullptr || named->onScale()) {
            return named == nullptr;
        }
        if (named->readingsGone - line.goneReadings >= 2) {
            return true;
        }
        if (d == nullptr || d == named) {
            return false;
        }
        const int times = line.text.endsWith(Station::ClearTwiceText) ? 2 : 1;
        trace(QStringLiteral("the staff press 清 %1 time(s) for %2, gone, as the line says").arg(times).arg(named->plate));
        for (int k = 0; k < times; ++k) {
            pressClear(lane);
        }
        return true;
    }
    case Act::ClearIfGone:
        // The truck it names was not let on: should it stand at its barrier after all, they lift it once
        // the scale is clear; once it has gone, or stands elsewhere, 清 lets the lane go on.
        if (named == nullptr || named->weighed() || named->onScale()) {
            return true;
        }
        if (front(named->camera) == named && laneOf(named->camera) == lane) {
            if (!deckClear(lane)) {
                return false;
            }
            openByHand(named->camera);
            return true;
        }
        trace(QStringLiteral("the staff press 清 for %1, not at its barrier, as the line says").arg(named->plate));
        pressClear(lane);
        return true;
    case Act::LetOnTyped:
        // The plate they typed for a truck at a camera is let on: they lift its barrier once the scale is clear.
        if (named == nullptr || !named->typed || front(named->camera) != named || m_barriers[named->camera].open) {
            return true;
        }
        if (!deckClear(named->lane)) {
            return false;
        }
        openByHand(named->camera);
        return true;
    }
    return true;
}

// The staff go through the lines they keep: each one done with is dropped.
void Run::staffWork() {
    if (m_staffDepth > 0) {
        return;
    }
    ++m_staffDepth;
    for (int round = 0; round < 4 && !m_violation; ++round) {
        std::vector<StaffLine> lines = std::move(m_pending);
        m_pending.clear();
        bool acted = false;
        for (size_t k = 0; k < lines.size(); ++k) {
            if (m_violation) {
                break;
            }
            if (lines[k].notBefore > agenda.now || m_staffBackAt > agenda.now) {
                m_pending.push_back(lines[k]);
                continue;
            }
            const size_t before = m_pending.size();
            if (!staffAct(lines[k])) {
                m_pending.insert(m_pending.begin() + static_cast<std::ptrdiff_t>(before), lines[k]);
            } else {
                acted = true;
            }
        }
        if (!acted) {
            break;
        }
        settle();
    }
    --m_staffDepth;
}

void Run::tail() {
    trace(QStringLiteral("---- the quiet tail"));
    heal();
    m_inTail = true;
    // Half a minute in, a fresh truck on each lane: it is weighed once every
    // hold the lane had has ended. One that drove on unadmitted through a
    // barrier opened for another and was sent off is followed by another,
    // up to three in all.
    qint64 freshAt = agenda.now + FreshTruckMs;
    std::map<int, int> fresh; // lane -> its fresh truck
    std::map<int, int> rounds;
    qint64 lastMove = agenda.now;
    constexpr qint64 StuckMs = 400000;
    constexpr qint64 GiveUpMs = 60000; // a driver before a camera that reads nobody, and never typed, leaves
    while (!m_violation) {
        if (agenda.now >= freshAt) {
            for (int lane : {1, 2}) {
                const auto it = fresh.find(lane);
                const bool again = it != fresh.end() && rounds[lane] < 3 &&
                                   m_trucks[static_cast<size_t>(it->second - 1)].place == Place::Gone &&
                                   !m_trucks[static_cast<size_t>(it->second - 1)].weighed();
                if (it == fresh.end() || again) {
                    const size_t before = m_trucks.size();
                    arrive(lane, m_setup.mode(cameraOf(lane, 0)) > 0 ? 0 : 1, true);
                    if (m_trucks.size() > before) {
                        fresh[lane] = m_trucks.back().id;
                        ++rounds[lane];
                        lastMove = agenda.now;
                    }
                }
            }
            freshAt = agenda.now + FreshTruckMs;
        }
        const bool allGone =
            std::all_of(m_trucks.begin(), m_trucks.end(), [](const Truck& t) { return t.place == Place::Gone; });
        const bool freshDone = fresh.size() == 2 && std::all_of(fresh.begin(), fresh.end(), [&](const auto& f) {
                                   const Truck& t = m_trucks[static_cast<size_t>(f.second - 1)];
                                   return t.weighed() || rounds[f.first] >= 3;
                               });
        if (allGone && freshDone) {
            break;
        }
        if (agenda.now - lastMove > StuckMs) {
            QStringList stuck;
            for (const Truck& t : m_trucks) {
                if (t.place != Place::Gone) {
                    stuck << QStringLiteral("%1 %2 (%3)")
                                 .arg(t.plate, PlaceNames[static_cast<int>(t.place)],
                                      t.weighed() ? QStringLiteral("weighed") : QStringLiteral("unweighed"));
                }
            }
            QStringList kept;
            for (const StaffLine& line : m_pending) {
                kept << line.text;
            }
            breaks(4, QStringLiteral("nothing moves for %1 s: %2; %3; %4; the staff were asked: %5")
                          .arg(StuckMs / 1000)
                          .arg(stuck.join(QStringLiteral(", ")), laneState(1), laneState(2),
                               kept.isEmpty() ? QStringLiteral("nothing") : kept.join(QStringLiteral(" | "))));
            break;
        }
        const int progress = m_progress;
        agenda.advance(250);
        if (m_violation) {
            break;
        }
        staffWork();
        for (int lane : {1, 2}) {
            driveAll(lane, 1000);
        }
        for (int camera : Cameras) {
            Truck* t = front(camera);
            if (t == nullptr || m_barriers[camera].open) {
                continue;
            }
            // A driver left waiting in front of a shut barrier backs up and comes forward again.
            if (agenda.now - t->readAt >= 30000 && agenda.now - t->frontSince >= 30000) {
                plateEvent(camera);
            }
            // Before a camera that reads nobody, and never typed, it gives up and leaves.
            if (m_setup.mode(camera) == 0 && !t->typed && agenda.now - t->frontSince >= GiveUpMs) {
                m_queues[camera].pop_front();
                t->place = Place::Gone;
                t->sentOff = true;
                ++m_progress;
                trace(QStringLiteral("%1 gives up before camera %2, which reads nobody").arg(t->plate).arg(camera));
                if (!m_queues[camera].empty()) {
                    Truck& next = m_trucks[static_cast<size_t>(m_queues[camera].front() - 1)];
                    next.frontSince = next.readAt = agenda.now;
                    next.standsRead = false;
                }
            }
        }
        settle();
        if (m_progress != progress) {
            lastMove = agenda.now;
        }
    }
    m_inTail = false;
    for (const auto& [lane, id] : fresh) {
        const Truck& t = m_trucks[static_cast<size_t>(id - 1)];
        if (!m_violation && !t.weighed()) {
            breaks(4, QStringLiteral("the fresh truck %1 of lane %2 was not weighed; %3")
                          .arg(t.plate)
                          .arg(t.lane)
                          .arg(laneState(t.lane)));
        }
    }
}

std::optional<Violation> Run::play(const std::vector<Event>& events) {
    m_events = events;
    m_next = 0;
    while (m_next < m_events.size() && !m_violation) {
        apply(m_events[m_next++]);
        // The staff do at once what a line asks of them, as things are.
        staffWork();
    }
    if (!m_violation) {
        tail();
    }
    return m_violation;
}

// ---- the ports' answers --------------------------------------------------------------------------------------------

bool WorldCameras::openGate(int camera) {
    return m_run.openGate(camera);
}

bool WorldCameras::postOpenGate(int camera, std::function<void(bool opened)> done) {
    return m_run.postOpenGate(camera, std::move(done));
}

bool WorldCameras::showLedText(int camera, const QString& text) {
    m_run.shown(camera, text);
    return ack.at(camera) != Offline;
}

void WorldTalk::MemoLog(const QString& text) {
    m_run.heard(0, text, false);
}

bool WorldTalk::VoiceSpeak(const QString& text) {
    m_run.heard(0, text, true);
    return true;
}

bool WorldTalk::AnnounceLane(const QString& text, int lane) {
    m_run.heard(lane, text, true);
    return true;
}

bool WorldTalk::AskYesNo(const QString& text) {
    return m_run.askYesNo(text);
}

std::optional<QString> WorldTalk::AskPlate(const QString& initial) {
    return m_run.askPlate(initial);
}

bool WorldBackend::isWeigh(TVCarWeightInfo& rec, int type) {
    m_run.lookedUp(rec.carNo.trimmed(), type);
    m_run.waitBegins(Lookup, CallMs);
    if (lookups != Ok) {
        fail(rec, lookups);
        return false;
    }
    const QString plate = m_run.canonical(rec.carNo);
    const auto it = flags.find(plate);
    if (it == flags.end() || it->second > 2) {
        rec.code = 1;
        rec.outcome = CallOutcome::Refused;
        rec.msg = it == flags.end() ? QStringLiteral("没有找到单据") : QStringLiteral("单据已完成");
        return false;
    }
    const bool sale = sales.count(plate) > 0;
    rec.code = 0;
    rec.outcome = CallOutcome::Answered;
    rec.carNo = m_run.billPlateOf(plate);
    rec.tableCode = sale ? QStringLiteral("sal_order_entry") : QStringLiteral("pur_arrival_entry");
    rec.carFlag = QString::number(it->second);
    rec.billId = QStringLiteral("B") + plate;
    rec.billNo = QStringLiteral("DH") + plate;
    rec.entryId = QStringLiteral("E") + plate;
    rec.shipFlag = QStringLiteral("0");
    if (sale) {
        rec.stockId = QStringLiteral("S1");
        rec.bagFlag = overOrder.count(plate) > 0 ? QStringLiteral("1") : QStringLiteral("0");
        rec.baseQuantity = QStringLiteral("1");
        rec.bagError = QStringLiteral("0");
        rec.bagQuantity = QStringLiteral("0");
    }
    if (it->second == 2) {
        rec.carArriveWeightAmount = firstWeight[plate];
    }
    return true;
}

bool WorldBackend::weigh(TVCarWeightInfo& rec, int phase, bool) {
    m_run.weighingCall(rec, phase);
    m_run.waitBegins(WeighingCall, CallMs);
    const int answer = nextWeighing.value_or(weighings);
    nextWeighing.reset();
    const QString plate = m_run.canonical(rec.carNo);
    if (answer == Refused || answer == Http500) {
        fail(rec, answer);
        return false;
    }
    if (flags[plate] != phase) {
        fail(rec, answer == Ok ? Refused : answer);
        rec.msg = QStringLiteral("单据状态已变化");
        return false;
    }
    flags[plate] = phase + 1;
    m_run.weighingRecorded(plate, phase);
    if (answer != Ok) {
        fail(rec, answer);
        return false;
    }
    m_run.weighingConfirmed(plate);
    rec.code = 0;
    rec.outcome = CallOutcome::Answered;
    rec.msg = QStringLiteral("称重成功");
    m_run.finishes(plate);
    return true;
}

bool WorldBackend::stockBill(TVCarWeightInfo& rec) {
    m_run.waitBegins(StockBill, CallMs);
    m_run.finishes(rec.carNo);
    return answered(rec);
}

QString WorldBackend::uploadImage64(const QString&) {
    m_run.waitBegins(Upload, CallMs);
    return QStringLiteral("http://pictures/1.jpg");
}

std::optional<QString> WorldCameras::triggerCapture(int camera) {
    return m_run.secondLookOn() ? m_run.secondLook(camera) : std::nullopt;
}

void WorldCameras::postCapture(int camera, std::function<void(std::optional<QString> plate)> done) {
    const std::optional<QString> seen = triggerCapture(camera);
    m_run.agenda.at(m_run.agenda.now + 100, [done, seen] { guarded([&] { done(seen); }); });
}

QString WorldScale::read(const QString&) {
    return m_run.scaleAnswer(*this);
}

bool WorldCurtains::readInputs(std::function<void(bool read)> done) {
    if (pending) {
        return false;
    }
    pending = true;
    // Each lost reply costs a try's time-out and the pause after it; the try that answers goes out then.
    const qint64 answeredSent = m_run.agenda.now + (mode >= 3 ? (mode - 2) * 2 * PlcTryMs : 0);
    m_taken.clear();
    const auto take = [this] {
        for (int k = 0; k < 4; ++k) {
            const QString name = QStringLiteral("X%1").arg(k);
            m_taken[name] = m_run.curtainInput(name);
        }
    };
    if (answeredSent > m_run.agenda.now) {
        m_run.agenda.at(answeredSent, take);
    } else {
        take();
    }
    auto finish = [this, done, answeredSent] {
        pending = false;
        m_answeredTrySent = mode != 1 ? std::optional<qint64>(answeredSent) : std::nullopt;
        done(mode != 1);
        m_taken.clear();
    };
    m_run.waitBegins(PlcRead, PlcReadMs);
    const qint64 takes = mode == 2 ? 400 : mode >= 3 ? (mode - 2) * 2 * PlcTryMs + 100 : 0;
    if (takes > 0) {
        m_run.agenda.at(m_run.agenda.now + takes, finish);
    } else {
        finish();
    }
    return true;
}

QString WorldCurtains::input(const QString& name) const {
    const auto it = m_taken.find(name);
    return it != m_taken.end() ? it->second : m_run.curtainInput(name);
}

// ---- sequences -----------------------------------------------------------------------------------------------------

SequenceSetup makeSetup(std::mt19937& rng) {
    SequenceSetup s;
    const int modes[] = {0, 1, 1, 1, 2, 2, 3, 4, 4};
    for (int& m : s.modes) {
        m = modes[rng() % std::size(modes)];
    }
    for (int lane = 0; lane < 2; ++lane) {
        if (s.modes[lane * 2] == 0 && s.modes[lane * 2 + 1] == 0) {
            s.modes[lane * 2] = 1;
        }
    }
    s.curtains[0] = rng() % 2 == 0;
    s.curtains[1] = rng() % 2 == 0;
    s.autoClear = rng() % 2 == 0;
    s.askDown = rng() % 4 == 0;
    s.weighMs = rng() % 2 == 0 ? 10000 : 4000;
    if (rng() % 4 == 0) {
        s.gap = 1;
        s.modes[rng() % 2 == 0 ? 1 : 3] = 4; // a camera that lets a truck on a loaded scale
    }
    // Drawn last, so that the setups of the sequences printed before stay as they were.
    s.secondLook = rng() % 4 == 0;
    s.billPlates = rng() % 4 == 0;
    return s;
}

std::vector<Event> makeEvents(std::mt19937& rng, int count) {
    struct Weighted {
        Ev kind;
        int weight;
    };
    static const Weighted table[] = {
        {Ev::Advance, 24},   {Ev::Quiet, 1},     {Ev::Arrive, 8},      {Ev::Reread, 3},  {Ev::Drive, 22},
        {Ev::Pass, 6},       {Ev::Nose, 2},      {Ev::HandOpen, 2},    {Ev::AckMode, 4}, {Ev::LateAcks, 2},
        {Ev::CameraBack, 1}, {Ev::Lookups, 2},   {Ev::Weighings, 4},   {Ev::Hold, 5},    {Ev::Plc, 2},
        {Ev::ScaleFails, 2}, {Ev::Clear, 2},     {Ev::ChangePlate, 3}, {Ev::Down, 2},    {Ev::Weigh, 3},
        {Ev::Reload, 1},     {Ev::AutoClear, 1}, {Ev::TurnAway, 2},    {Ev::Misread, 1}, {Ev::OtherLane, 1},
        {Ev::Swap, 1},       {Ev::ReadDeck, 2},
    };
    int total = 0;
    for (const Weighted& w : table) {
        total += w.weight;
    }
    std::vector<Event> events;
    std::vector<Event> moves; // events made to follow a hold
    for (int i = 0; i < count; ++i) {
        int pick = static_cast<int>(rng() % total);
        Ev kind = Ev::Advance;
        for (const Weighted& w : table) {
            if (pick < w.weight) {
                kind = w.kind;
                break;
            }
            pick -= w.weight;
        }
        Event e{kind, rng() % 3 == 0 ? 2 : 1, 0};
        const auto below = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        // Held on purpose for one wait, in half the holds; while a look-up is
        // held, the truck before the camera often moves.
        if (!moves.empty()) {
            e = moves.front();
            moves.erase(moves.begin());
            events.push_back(e);
            continue;
        }
        switch (kind) {
        case Ev::Advance:
            e.arg = 100 + below(3000);
            break;
        case Ev::Quiet:
            e.arg = 60 + below(140);
            break;
        case Ev::Arrive:
            e.arg = below(12) == 0 ? 2 + below(2) : below(2);
            break;
        case Ev::Reread:
        case Ev::Pass:
        case Ev::AutoClear:
        case Ev::TurnAway:
        case Ev::Misread:
        case Ev::OtherLane:
            e.arg = below(2);
            break;
        case Ev::ReadDeck:
            e.arg = below(4); // the same side as below(2) would draw
            break;
        case Ev::Drive:
        case Ev::HandOpen:
            e.arg = below(3);
            break;
        case Ev::ChangePlate:
            e.arg = below(6); // whom, as below(3) would draw
            break;
        case Ev::Plc:
            e.arg = below(5);
            break;
        case Ev::Nose:
            e.arg = below(6);
            break;
        case Ev::AckMode:
            e.arg = (below(2) == 0 ? 100 : 0) + below(2) * 10 + below(AckCount);
            break;
        case Ev::CameraBack:
            e.arg = below(4);
            break;
        case Ev::Lookups:
            e.arg = below(2) == 0 ? Ok : below(AnswerCount);
            break;
        case Ev::Weighings:
            e.arg = below(2) == 0 ? 10 + below(AnswerCount) : below(3) == 0 ? Ok : below(AnswerCount);
            break;
        case Ev::Hold: {
            const int wait = below(2) == 0 ? AnyWait : 1 + below(WaitCount - 1);
            e.arg = wait * 10 + 1 + below(3);
            if (wait == Lookup && below(3) != 0) {
                static const Ev moving[] = {Ev::Drive,  Ev::Drive,   Ev::TurnAway,  Ev::Arrive,
                                            Ev::Reread, Ev::Misread, Ev::OtherLane, Ev::Pass};
                for (int k = 0; k < e.arg % 10; ++k) {
                    const Ev m = moving[below(static_cast<int>(std::size(moving)))];
                    moves.push_back({m, e.lane, m == Ev::Drive ? 1 + below(2) : below(2)});
                }
            }
            break;
        }
        case Ev::ScaleFails:
            e.arg = 1 + below(4);
            break;
        case Ev::Clear:
            e.arg = below(3) == 0 ? 0 : 1;
            break;
        case Ev::Down:
            e.arg = (below(3) == 0 ? 0 : 1) + (below(3) == 0 ? 2 : 0);
            break;
        case Ev::Weigh:
            e.arg = below(4);
            break;
        default:
            break;
        }
        events.push_back(e);
    }
    return events;
}

// A busy stretch at the end of some sequences, drawn after their events: one
// lane's trucks close behind one another, let out and on by hand where a
// barrier fails, drivers who nose into the curtains, a PLC that answers late
// and a scale that drops readings, in small steps of the clock.
void addBusyStretch(std::mt19937& rng, std::vector<Event>& events) {
    const auto below = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    if (below(3) != 0) {
        return;
    }
    struct Weighted {
        Ev kind;
        int weight;
    };
    static const Weighted table[] = {
        {Ev::Advance, 20},   {Ev::Arrive, 8},   {Ev::Pass, 10},     {Ev::Drive, 14},   {Ev::HandOver, 5},
        {Ev::Swap, 2},       {Ev::HandOpen, 3}, {Ev::AckMode, 6},   {Ev::Nose, 5},     {Ev::Plc, 3},
        {Ev::ScaleFails, 2}, {Ev::Weigh, 3},    {Ev::Weighings, 1}, {Ev::LateAcks, 1},
    };
    int total = 0;
    for (const Weighted& w : table) {
        total += w.weight;
    }
    const int lane = 1 + below(2);
    const int count = 6 + below(16);
    for (int i = 0; i < count; ++i) {
        int pick = below(total);
        Ev kind = Ev::Advance;
        for (const Weighted& w : table) {
            if (pick < w.weight) {
                kind = w.kind;
                break;
            }
            pick -= w.weight;
        }
        Event e{kind, below(5) == 0 ? 3 - lane : lane, 0};
        switch (kind) {
        case Ev::Advance:
            e.arg = 100 + below(1500);
            break;
        case Ev::Arrive:
        case Ev::Pass:
            e.arg = below(2);
            break;
        case Ev::Drive:
        case Ev::HandOpen:
            e.arg = below(3);
            break;
        case Ev::AckMode: // a barrier that fails, for a while or once, or opens again
            e.arg = (below(2) == 0 ? 100 : 0) + below(2) * 10 + (below(4) == 0 ? Opens : 1 + below(AckCount - 1));
            break;
        case Ev::Nose:
            e.arg = below(2) == 0 ? below(4) : 10 + 2 + below(8);
            break;
        case Ev::Plc:
            e.arg = below(4) == 0 ? 0 : 2 + below(3);
            break;
        case Ev::ScaleFails:
            e.arg = 1 + below(2);
            break;
        case Ev::Weigh:
            e.arg = below(4);
            break;
        case Ev::Weighings:
            e.arg = below(2) == 0 ? 10 + below(AnswerCount) : Ok;
            break;
        default:
            break;
        }
        events.push_back(e);
    }
}

// The station's clock is the world's.
const qint64* g_worldNow = nullptr;

std::optional<Violation> play(const SequenceSetup& setup, const std::vector<Event>& events) {
    auto run = std::make_unique<Run>(setup);
    g_worldNow = &run->agenda.now;
    std::optional<Violation> v = run->play(events);
    g_worldNow = nullptr;
    return v;
}

// A sequence as a failure prints it ("<seed>: <events>"), played again: the
// seed makes the setup, the events are as printed. What fails, as printed.
std::optional<std::string> failureOfPrinted(const std::string& text) {
    std::mt19937 rng(static_cast<std::mt19937::result_type>(std::atoi(text.c_str())));
    const SequenceSetup setup = makeSetup(rng);
    const std::vector<Event> events = parseEvents(text.substr(std::min(text.find(':') + 1, text.size())));
    const std::optional<Violation> violation = play(setup, events);
    if (!violation) {
        return std::nullopt;
    }
    return setup.text() + ": " + violation->text();
}

// Each sequence as printed, played again: none fails.
template <size_t N>
void expectEachPrintedToPass(const char* const (&texts)[N]) {
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const std::optional<std::string> failure = failureOfPrinted(text);
        EXPECT_FALSE(failure) << *failure;
    }
}

// Drops events while the sequence still fails the same invariant: halves first, then single events.
std::vector<Event> shrink(const SequenceSetup& setup, std::vector<Event> events, int invariant) {
    for (size_t chunk = std::max<size_t>(1, events.size() / 2); chunk >= 1; chunk /= 2) {
        bool dropped = true;
        while (dropped) {
            dropped = false;
            for (size_t at = 0; at + chunk <= events.size(); ++at) {
                std::vector<Event> fewer = events;
                fewer.erase(fewer.begin() + static_cast<long>(at), fewer.begin() + static_cast<long>(at + chunk));
                const std::optional<Violation> v = play(setup, fewer);
                if (v && v->invariant == invariant) {
                    events = std::move(fewer);
                    dropped = true;
                    break;
                }
            }
        }
        if (chunk == 1) {
            break;
        }
    }
    return events;
}

int envNumber(const char* name, int fallback) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return fallback;
    }
    return std::atoi(value);
}

class LaneInvariants : public ::testing::Test {
protected:
    // The station's logs are not what this test reads: thousands of sequences
    // write none (no folder can be made under /dev/null).
    void SetUp() override {
        velkLogUnit::SetLogDebugEnabled(false);
        m_programDir = AppPaths::programDir();
        AppPaths::setProgramDirForTests(QStringLiteral("/dev/null/lanes"));
        // Local time as the system has it, but without looking at its zone file for every log line.
        if (qEnvironmentVariableIsEmpty("TZ")) {
            qputenv("TZ", ":/etc/localtime");
        }
        Clock::setForTests([] {
            return QDateTime(QDate(2026, 12, 15), QTime(10, 0, 0)).addMSecs(g_worldNow != nullptr ? *g_worldNow : 0);
        });
        Clock::setSteadyForTests([] { return g_worldNow != nullptr ? *g_worldNow : 0; });
    }
    void TearDown() override {
        AppPaths::setProgramDirForTests(m_programDir);
        velkLogUnit::SetLogDebugEnabled(true);
        Clock::setForTests({});
        Clock::setSteadyForTests({});
        UnitOrvane::Loadometer = TOVBaseLoadometer();
        for (TOVBaseConfig* item : UnitOrvane::LoadedConfigItems()) {
            UnitOrvane_BaseLoadometer::OVClearConfig(*item);
        }
    }
    QString m_programDir;
};

// WS_LANE_FAILURES sets how many failures are reported (3), WS_LANE_SHRINK=0
// reports them as they came.
// WS_LANE_REPLAY="<seed>: <events>" plays those events with the seed's setup
// (a failure's shortest sequence as the test printed it); WS_LANE_TRACE shows them.
TEST_F(LaneInvariants, ReplayOfAPrintedSequence) {
    const char* replay = std::getenv("WS_LANE_REPLAY");
    if (replay == nullptr) {
        GTEST_SKIP() << "WS_LANE_REPLAY not set";
    }
    const std::optional<std::string> failure = failureOfPrinted(replay);
    EXPECT_FALSE(failure) << *failure;
}

// The shortest sequences that found faults of the lanes beyond the seeds the
// suite runs, as they were printed: each still leads the lanes into the
// corner it found.
TEST_F(LaneInvariants, HoldOverTheSequencesThatFoundFaults) {
    const char* const found[] = {
        // the driver at a shut entry barrier read again
        "18195: ackMode(A,11) pass(A,1) arrive(A,1) turnAway(A,1) reread(A,1) pass(B,1)",
        // another plate read at an entry barrier opened for a truck that never came on
        "15842: advance(B,3090) arrive(B,0) lookups(A,1) reload(B,0) advance(A,1301)",
        // a truck backing out of its exit curtain, weighed at where it stood in it
        "48648: advance(B,1278) advance(A,2110) advance(A,732) weighings(A,3) advance(A,2958) pass(B,1) nose(B,2) "
        "advance(A,1722) advance(B,1472)",
        // a look-up that ended after the camera read the truck behind the one looked up
        "102400: arrive(A,1) advance(B,1816) down(A,1) hold(B,3) advance(A,603) reread(A,1) pass(A,0)",
        "110331: advance(A,2259) arrive(A,1) down(A,1) advance(A,1707) hold(A,2) reread(A,1) pass(A,1)",
        "324162: advance(B,961) arrive(A,0) down(A,1) hold(A,2) reload(A,0) pass(A,1) pass(A,1)",
        // a truck let on that never comes on, dropped after its three minutes while the PLC answers slowly
        "4172: arrive(A,1) pass(B,0) reload(A,0) plc(A,4)",
        // a truck waved on by hand after the weighed truck left, before the lane finished with that one
        "5599: plc(B,4) pass(A,1) arrive(A,0) handOpen(A,1)",
        // a truck read again while the scale's readings failed, taken as waiting behind a load that was none
        "847: advance(A,1174) arrive(B,3) reload(A,0) scaleFails(B,2) advance(A,471) advance(A,536)",
        // a plate typed for a load of no truck, answered after 清 ended the visit: the load told again
        "5326: arrive(A,1) advance(B,899) clear(A,1) hold(A,2) pass(A,1) turnAway(A,1)",
        // a plate typed at a camera that reads nobody, its look-up unanswered: the staff told to type it again
        "5770: lookups(A,2) arrive(A,2) advance(A,831) changePlate(A,1)",
        // 下磅 for a load of no truck behind a typed plate: the line to open the exit by hand is of that lane
        "2232: advance(A,1764) arrive(A,0) clear(A,1) hold(A,3) pass(A,0) changePlate(A,1)",
        // a truck typed as the load on the scale, read there by a camera taken for the one it came in by
        "242: arrive(B,0) quiet(A,130) lookups(A,1) reload(A,0) pass(B,0) readDeck(B,1)",
        "1577: arrive(A,1) advance(A,945) lookups(A,1) reload(B,0) drive(A,2) advance(A,1483) drive(A,0) readDeck(A,0)",
        "3053: advance(B,1256) arrive(A,1) plc(B,1) clear(A,1) pass(A,0) readDeck(A,0) down(A,1)",
        // a 改车牌 refused while the weighing of a visit that a reload ended still ran, never asked for again
        "6343: advance(A,2344) arrive(A,0) advance(A,647) drive(A,1) advance(B,2963) advance(B,1202) drive(A,0) "
        "advance(A,1955) advance(A,846) advance(A,265) advance(B,1997) reload(B,0)",
        "7771: plc(A,1) pass(A,1) plc(B,0) advance(A,1972) weigh(A,3) reload(A,0)",
        // a weighing whose answer was lost, then another truck let on by hand as the first drove off: the
        // stopped visit's line did not ask for the plate of the truck on the scale
        "3288: weighings(A,14) plc(A,4) arrive(A,0) pass(A,0) swap(A,0)",
        "693: arrive(A,3) plc(A,4) weighings(A,12) pass(A,0) swap(A,0)",
        "3104: weighings(A,3) arrive(A,0) pass(A,0) advance(B,1556) weighings(A,14) advance(A,2149) advance(A,1653) "
        "swap(A,0)",
        // the same, the staff sent to clear the lane before it had read the scale empty
        "1424: arrive(B,0) plc(A,3) arrive(A,0) weighings(B,14) pass(A,0) handOpen(A,1) drive(A,1) hold(A,3) pass(B,1) "
        "drive(A,0) readDeck(A,1)",
        // a truck read at both lanes and placed by the staff on one, put in doubt again there by the other's retries
        "1080: arrive(B,1) otherLane(B,1) advance(B,2020) advance(A,2789)",
        // a line of one lane about its truck that changed lanes, still to be done when the other lane lets a truck on
        "2955: pass(A,1) arrive(A,3) otherLane(A,1)",
        "4146: autoClear(A,0) hold(A,43) pass(A,1) pass(A,1) advance(A,936) ackMode(A,1) otherLane(A,1)",
        "6477: pass(A,0) arrive(A,0) otherLane(A,0)",
        // 下磅 for an admitted truck that moved to the other lane before it came on, opening a way across the scale
        "1: arrive(A,1) scaleFails(B,4) advance(A,1173) otherLane(A,1) down(A,0) pass(A,0)",
        // a truck waved on by hand after one empty reading behind a weighed truck, held over its load untold
        "3650: pass(B,0) pass(A,0) arrive(A,1) handOpen(A,2)",
        // a weighed truck left as the next drove on at a like weight, the scale never empty: told after its bound
        "693: advance(B,2473) arrive(A,3) arrive(A,0) drive(A,2) pass(B,1) drive(A,0) quiet(A,137) swap(A,0)",
        "3288: arrive(B,1) advance(A,1963) drive(B,2) advance(B,1964) drive(B,0) arrive(B,1) pass(A,0) swap(B,0)",
        "2623: advance(A,2512) weighings(B,3) pass(A,1) arrive(A,0) weighings(A,10) advance(B,1829) swap(A,0)",
        // the same for a truck sent off after a weighing without answer
        "1142: weighings(B,1) pass(A,0) weighings(A,14) quiet(A,73) arrive(A,1) swap(A,0)",
        // … and the next truck swapped in and typed with 改车牌 as the line asks: the visit stayed sent off, so it
        // was never weighed; weighed, it is weighed at a load settled after its plate was typed, not the readings
        // the truck sent off left behind as it drove on
        "693: arrive(A,3) plc(A,4) weighings(A,12) pass(A,0) quiet(A,137) swap(A,0)",
        "1142: weighings(B,1) pass(A,0) arrive(A,1) weighings(A,14) quiet(A,73) swap(A,0)",
        "3288: arrive(B,1) weighings(B,4) advance(A,1963) drive(B,2) advance(B,1964) drive(B,0) arrive(B,1) pass(A,0) "
        "swap(B,0)",
        "12341: arrive(A,1) advance(B,2715) weighings(A,4) drive(A,2) arrive(A,1) advance(A,1139) drive(A,0) pass(B,1) "
        "swap(A,0)",
        // … the typed truck come on through the barrier the truck sent off left by: its way out is not that one's
        "113888: weighings(A,14) plc(B,1) pass(A,0) arrive(A,1) advance(A,1569) handOpen(A,2) drive(A,2) "
        "changePlate(A,0)",
        "116907: weighings(A,4) pass(A,1) arrive(A,0) changePlate(A,1) ackMode(A,2) down(A,3)",
        // … with the 下磅's barrier answering late, after the typed plate: that answer sent the typed truck off
        "740: weighings(A,3) ackMode(A,102) pass(A,1) weighings(B,2) arrive(A,1) pass(B,0) swap(A,0) pass(A,0)",
        // another truck read at an entry barrier opened for a truck that changed lanes, while the readings failed
        "121587: arrive(B,1) arrive(B,1) otherLane(B,1) scaleFails(A,4) advance(A,3064)",
        "102455: advance(B,1324) scaleFails(B,4) arrive(A,0) advance(A,1273) otherLane(A,0) arrive(A,1)",
        "13427: arrive(A,1) advance(A,3049) scaleFails(A,4) advance(A,2926) otherLane(A,1) pass(A,1)",
        "24044: advance(A,2393) arrive(A,1) scaleFails(A,3) advance(B,1678) otherLane(A,1) pass(A,0)",
        "117504: arrive(B,0) advance(B,2556) scaleFails(B,2) advance(B,1143) otherLane(B,0) pass(B,1)",
        "33272: pass(A,1) advance(B,650) arrive(A,1) scaleFails(A,4) advance(B,704) otherLane(A,1) arrive(A,0)",
        // the staff typing again, as asked, a plate whose truck has moved to the other lane
        "125024: arrive(B,0) changePlate(B,1) otherLane(B,0) scaleFails(A,3) arrive(B,1) advance(A,2686)",
        // a truck read on the scale after a reload, before the scale was read, taken for the end it came in by
        "102276: arrive(A,2) advance(A,1753) reload(A,0) lookups(B,2) pass(A,1) reload(A,0) readDeck(A,1) "
        "advance(B,2353)",
        // the weighed truck read on the scale by a camera that did not answer its status, let on again once gone
        "35102: advance(A,2344) arrive(A,1) hold(B,13) drive(A,2) arrive(B,1) pass(B,0) drive(A,0) advance(A,604) "
        "ackMode(A,15) readDeck(A,1)",
        // a truck that nosed into its exit curtain while its look-up and pictures were under way, standing still
        // there: weighed at its part load, the curtains not asked again
        "3477: hold(B,22) pass(A,1) nose(A,2) advance(A,2554)",
        // a typed plate whose look-ups failed until the retries were spent: nobody asked to type it again
        "100322: lookups(B,4) arrive(A,2) changePlate(A,1) pass(B,0)",
        // failed readings hiding a load of no truck from a camera that ignores the weight
        "128128: arrive(B,0) arrive(B,2) pass(B,1) arrive(A,3) pass(B,0) drive(A,2) arrive(A,0) reload(A,0) "
        "advance(A,1637) clear(A,1) advance(A,1990) scaleFails(A,4) advance(B,2331)",
        // a truck sent off with 下磅 before it came on, on the scale after that barrier closed again
        "126463: pass(B,0) arrive(A,0) lookups(B,3) down(A,0) changePlate(A,1) pass(B,0)",
        "112968: autoClear(B,1) arrive(A,2) pass(B,0) pass(A,0) changePlate(A,1) down(A,3)",
        // the staff's 下磅 that the lane did not take, and a truck told still on long after it left
        "104553: advance(A,2005) arrive(A,0) lookups(A,4) reload(B,0) drive(A,1) pass(B,1) drive(A,0) reload(B,0) "
        "down(A,3)",
        "113888: weighings(A,14) advance(A,147) plc(B,1) pass(A,0) arrive(A,1) advance(A,1569) handOpen(A,2) "
        "drive(A,2)",
        // both lanes free, the weighed truck owed its exit barrier: its curtains went unread, so its leaving by hand
        // as the next truck drove on at a like load went unseen and the barrier was opened in front of that truck;
        // it noses into its curtain first and backs off, and its second debt, from the 下磅 the line asks for, ends
        // only with the second passage
        "32: arrive(A,0) ackMode(A,11) advance(A,1000) drive(A,1) advance(A,1500) drive(A,0) advance(A,8100) "
        "nose(A,1) advance(A,3000) arrive(A,0) ackMode(A,10) swap(A,0) advance(A,6000)",
        // a truck typed with 改车牌 and said to be on the scale while the reading failed, let on as if at its barrier
        "108546: arrive(B,1) advance(A,3075) down(B,1) scaleFails(A,3) clear(B,1) drive(B,2) pass(B,0) handOpen(B,2)",
        // a plate read after a reload let on at the first reading, which failed, over a load no truck held
        "111093: arrive(A,1) pass(A,1) arrive(A,1) handOpen(A,2) drive(A,2) advance(A,1764) hold(A,1) drive(A,0) "
        "reload(A,0) scaleFails(A,2) advance(A,2635)",
        // the weighed truck still on the scale typed with 改车牌 over the truck admitted behind it, which took its place
        "121420: arrive(B,0) advance(A,1605) drive(B,1) advance(A,2943) drive(B,0) arrive(B,3) changePlate(B,3) "
        "handOver(B,0)",
        // a truck cleared at its open barrier and read there again as it drove on, told as behind a load of no truck
        "32336: arrive(B,1) arrive(B,0) quiet(A,111) reload(A,0) handOver(B,0) handOpen(B,2)",
        // the staff taking a line of lane A for lane B's, its truck having moved to lane B's camera
        "20438: weighings(A,3) quiet(A,162) pass(A,1) pass(A,0) pass(A,0) arrive(B,1) drive(B,2) otherLane(A,1)",
        // the staff typing the truck behind one that passes the barrier, hidden from them by it
        "9624: arrive(A,1) ackMode(A,15) advance(A,2211) arrive(A,1) clear(A,1) drive(A,2) changePlate(A,2)",
        "29998: scaleFails(A,1) arrive(A,1) advance(B,2789) handOpen(A,2) drive(A,2) arrive(A,1) changePlate(A,5)",
        "30003: arrive(A,1) scaleFails(A,1) advance(A,786) arrive(A,0) handOpen(A,2) drive(A,2) changePlate(A,5)",
        "115982: arrive(A,0) pass(A,1) handOpen(A,1) drive(A,1) arrive(A,1) changePlate(A,1)",
        // a truck cleared unweighed on the scale, typed again under the plate its bill does not name: held behind
        // itself
        "115982: arrive(A,0) advance(A,3035) drive(A,1) advance(A,2677) changePlate(A,3) clear(A,1) pass(A,1) "
        "handOpen(A,1)",
        // the truck let on at one lane read at the other while that one refused any truck: its load put in doubt
        // by neither
        "24044: advance(A,2393) arrive(A,1) scaleFails(A,3) advance(B,1678) ackMode(A,14) otherLane(A,1) pass(A,0)",
        "36037: arrive(A,0) advance(A,1506) arrive(A,0) otherLane(A,0) pass(A,1) advance(A,3038) changePlate(A,1) "
        "arrive(A,1) drive(B,1) otherLane(A,0) advance(B,1208)",
        // the weighed truck still on the scale typed over the truck held behind it: a visit of its own again
        "26453: advance(A,2953) arrive(B,0) hold(A,53) advance(A,2925) advance(A,601) pass(B,1) otherLane(B,1) "
        "changePlate(B,3) handOver(B,0)",
        // the truck let on read at another camera, and another truck read at its open barrier as a load came on
        "24096: arrive(A,0) advance(A,2726) otherLane(A,0) clear(B,1) arrive(A,1) drive(A,1)",
        // a truck let on behind a load of no truck that was itself: the line offered only a false way out
        "32575: autoClear(A,1) arrive(A,1) pass(A,0) arrive(A,0) changePlate(A,5) autoClear(A,0) ackMode(A,105) "
        "handOver(A,0) advance(A,448) pass(A,0) handOpen(A,2)",
        // a 改车牌 refused before the keyboard came up, for a truck before a camera that reads nobody
        "37198: pass(A,1) arrive(A,2) changePlate(A,4)",
        // a typed truck that never drove on, told after three minutes to back up and be read again
        "18314: arrive(A,3) changePlate(A,5) advance(A,2034) quiet(A,81) quiet(A,105)",
        // the barrier letting the next truck on once the scale was clear answered late that it stayed shut, after
        // that truck had come on by hand, been weighed and left: told at a barrier it no longer stood at
        "30940: arrive(A,0) arrive(A,1) ackMode(A,2) ackMode(A,111) handOver(A,0) handOver(A,0)",
        "18099: hold(A,63) arrive(B,1) pass(A,0) pass(A,1) ackMode(B,112) pass(B,0) drive(A,0) pass(A,1)",
        "14137: autoClear(B,1) pass(B,1) ackMode(B,112) arrive(B,1) handOpen(B,2) arrive(B,1) handOver(B,0) pass(A,0) "
        "pass(B,1)",
        "18348: advance(B,1372) arrive(A,2) clear(A,1) arrive(A,1) ackMode(A,102) arrive(A,0) drive(A,1) arrive(A,0) "
        "handOver(A,0) pass(A,1)",
        // 下磅 before the truck came on, its barrier answering late: the truck came on after that barrier shut
        // again and was weighed, its exit not asked for again; or was on the scale when the 下磅 went through
        "36549: arrive(A,0) ackMode(A,113) advance(B,1906) down(A,1) arrive(B,0) pass(B,1) pass(A,1)",
        "23866: arrive(B,0) ackMode(A,103) arrive(A,1) advance(B,882) down(A,3) pass(B,0) pass(A,1)",
        "12568: advance(A,1698) ackMode(B,13) arrive(A,3) arrive(B,0) down(B,1) pass(A,1) pass(B,0)",
        "23866: arrive(B,0) ackMode(A,103) arrive(A,1) advance(B,882) down(A,3) pass(B,0) drive(A,2) advance(A,1144)",
        "12568: advance(A,1698) ackMode(B,13) arrive(A,3) arrive(B,0) down(B,1) pass(A,1) weighings(B,14) pass(B,0)",
        // a load of no truck told while the readings failed, before the truck waved on by hand came on: its load,
        // read once the readings came back, was not told again
        "22239: advance(B,3097) scaleFails(A,3) advance(B,1359) arrive(B,1) handOpen(B,2) advance(A,597)",
        "28214: scaleFails(A,4) advance(B,1975) arrive(A,1) handOpen(A,2) advance(B,402) advance(A,504)",
        // a 下磅 whose barrier stayed shut, answered after a reload cleared the truck still on the scale: untold
        "18088: ackMode(A,111) arrive(A,0) advance(B,2307) drive(A,1) quiet(B,116) drive(A,0) down(A,1) reload(A,0)",
        "28400: advance(A,1379) arrive(A,0) weighings(B,4) drive(A,1) advance(A,1871) ackMode(A,11) drive(A,0) "
        "changePlate(A,3) weigh(A,1) reload(B,0)",
        // a truck typed as on the scale, read there at its exit end while the readings failed: that read was taken
        // for one before it drove on, and 下磅 opened the barrier behind it
        "21738: weighings(B,1) arrive(A,0) advance(B,1028) clear(A,1) pass(A,1) scaleFails(B,4) advance(A,871) "
        "readDeck(A,1) down(A,0)",
        // 下磅 before the truck came on, its barrier acknowledged only after the truck came on: nobody told
        "101544: ackMode(B,3) arrive(B,1) advance(A,1463) down(B,0) hold(A,2) pass(A,0) drive(A,0) arrive(B,1) "
        "drive(B,2) advance(A,1073)",
        "126885: arrive(A,0) advance(A,2968) ackMode(A,13) down(A,2) arrive(B,0) pass(B,1) advance(A,2298) drive(A,1) "
        "advance(A,1920)",
        // … and weighed before that answer came: its own exit barrier never asked for
        "113362: ackMode(A,103) arrive(A,1) advance(A,2958) down(A,3) quiet(B,66) pass(A,1)",
        // a weighing whose answer was lost, the truck nosing into its exit curtain: the look-up never ran
        "109514: advance(A,759) pass(B,0) advance(B,1367) weighings(A,4) advance(A,765) advance(B,2046) "
        "advance(B,1454) plc(B,4) pass(B,1) advance(B,202)",
        "112943: advance(A,1281) arrive(B,0) lookups(B,4) pass(B,0) advance(A,2337) advance(B,2296) lookups(A,0) "
        "hold(A,2) weighings(A,14) weigh(B,0) advance(A,2994) swap(A,0) advance(A,2036) plc(A,4)",
        // a plate typed for a load of no truck, the visit ended while the staff said it was on the scale
        "107649: advance(A,657) arrive(A,2) advance(A,314) drive(A,1) reload(A,0) advance(A,869) hold(B,3) "
        "advance(A,758) drive(A,0) plc(A,4) hold(A,2) advance(A,1908) clear(A,0)",
        // a plate typed over a stopped visit, its look-up refused: the hold not told again
        "113818: plc(A,1) arrive(A,0) weighings(A,2) pass(A,1) plc(A,2) quiet(B,73) lookups(B,1) swap(A,0)",
        // a lane's line dropped by the staff when the other lane let on a truck that had moved to this lane
        "111262: arrive(B,1) advance(A,2307) drive(B,2) reload(A,0) advance(B,1256) arrive(A,1) otherLane(A,1)",
        // a late answer of the entry barrier asked for once the scale was clear, told after its truck came on
        "126655: arrive(A,2) ackMode(A,114) ackMode(A,2) arrive(A,0) handOver(A,0) handOver(A,0)",
        // a typed plate nobody asked for again: cleared twice as the line asked, dropped while the keypad was
        // open, refused until its retries were spent
        "101763: pass(A,0) arrive(A,3) changePlate(A,5)",
        "102962: pass(A,1) arrive(A,2) changePlate(A,4)",
        "102962: hold(B,63) arrive(A,2) changePlate(A,4) reload(B,0)",
        "112358: arrive(A,3) changePlate(A,5) lookups(A,1) pass(B,1)",
        // a plate typed over a truck in doubt, the staff saying it is not on yet: the doubt told nobody
        "626: weighings(B,14) pass(A,1) arrive(A,0) advance(B,280) changePlate(A,1) handOpen(A,1)",
        // the curtain states dropped at 清 hid that the truck had moved: weighed at its part load
        "109908: advance(A,280) advance(A,239) weighings(A,4) arrive(A,0) pass(B,1) drive(A,1) weigh(A,3) "
        "advance(B,2951) arrive(A,0) advance(A,1055) turnAway(A,0) drive(A,0) weigh(A,1)",
        // the weighed truck driven off by hand as a truck of another load drove on, while its stock bill was out:
        // the weighing's end opened the exit barrier in front of that truck
        "110335: arrive(A,0) pass(A,1) hold(A,32) turnAway(A,0) arrive(A,0) pass(A,0) swap(A,0)",
        "8284: autoClear(A,0) arrive(A,1) arrive(B,0) arrive(B,0) hold(A,33) pass(A,0) arrive(B,1) arrive(A,1) "
        "pass(A,0) swap(A,0)",
        "112044: hold(A,33) pass(A,1) arrive(A,1) pass(A,0) turnAway(A,1) pass(A,1) swap(A,0)",
        "116384: pass(B,1) arrive(A,2) arrive(A,1) hold(A,33) autoClear(A,0) pass(A,1) swap(A,0)",
        // the looked-up truck changed lanes while its look-up ran: its barrier opened in front of the next truck
        "129484: hold(B,2) advance(A,2314) arrive(B,1) otherLane(B,1) advance(A,1267) autoClear(A,1) arrive(B,0) "
        "changePlate(B,4)",
        // the exit barrier owed to the weighed truck retried by itself after the truck read at the entry camera had
        // driven on at a like load as the weighed one left by hand
        "11127: arrive(A,1) ackMode(A,1) advance(A,1141) arrive(A,0) drive(A,2) advance(A,3043) drive(A,0) swap(A,0) "
        "swap(A,0)",
        "115640: arrive(A,0) arrive(A,1) ackMode(A,12) advance(A,2385) drive(A,1) advance(B,2003) drive(A,0) "
        "handOpen(A,1) swap(A,0)",
        "30794: arrive(B,1) ackMode(B,104) advance(A,1017) drive(B,2) advance(A,2044) drive(B,0) arrive(B,1) "
        "advance(A,2439) advance(A,2880) advance(A,998) swap(B,0)",
        "103448: arrive(B,2) arrive(A,1) arrive(A,1) weighings(B,14) pass(A,0) advance(B,2032) ackMode(A,105) down(A,1) "
        "arrive(A,0) swap(A,0)",
        "109158: arrive(A,0) advance(A,1269) drive(A,1) arrive(A,1) advance(A,1146) ackMode(A,11) drive(A,0) pass(B,1) "
        "swap(A,0)",
        // a plate typed on the free lane while its camera read another truck, let on by hand: weighed on a guess
        "114093: pass(A,0) arrive(B,1) down(B,2) pass(A,0) hold(A,63) handOver(B,0) pass(B,1) handOpen(B,2)",
        "11955: arrive(B,1) arrive(A,0) pass(A,0) advance(B,2649) arrive(B,0) arrive(B,0) arrive(A,2) down(A,1) "
        "advance(B,2073) clear(B,1) drive(A,1) hold(A,2) advance(B,1104) drive(A,0) pass(A,1) handOpen(A,1)",
        // the plate of the truck on the scale typed over failed readings while a camera that ignores the weight let
        // another truck on: that truck weighed over the load the staff had named
        "127329: advance(A,2291) arrive(A,1) scaleFails(A,2) clear(A,1) drive(A,2) arrive(A,3) advance(B,213) "
        "clear(A,1) advance(B,910) hold(B,1) scaleFails(A,3) pass(A,1) advance(A,450)",
        "127329: advance(A,2291) arrive(A,1) clear(A,1) drive(A,2) clear(A,1) hold(B,1) scaleFails(A,3) pass(A,1) "
        "advance(B,2995)",
        // the truck queued behind a weighed one let on by the empty scale after it had come on and off by hand:
        // the barrier opened in front of the truck its camera read since
        "124346: hold(A,43) pass(A,0) weighings(B,3) advance(A,2189) advance(A,1371) weighings(A,0) arrive(A,1) "
        "advance(B,967) arrive(A,0) handOver(A,0) handOpen(A,0)",
        // a plate typed for the load on the free lane's scale, taken though that truck left while the keypad was up
        "11955: arrive(B,1) arrive(A,0) pass(A,0) advance(B,2649) arrive(B,0) arrive(B,0) arrive(A,2) down(A,1) "
        "advance(B,2073) clear(B,1) drive(A,1) hold(A,2) advance(B,1104) drive(A,0) pass(A,1) handOpen(A,1)",
        // 下磅 for a truck not on yet behind its open entry barrier opened the exit one: both ends open once cleared
        "26319: arrive(A,1) advance(A,1832) down(A,3) otherLane(A,1) pass(A,0)",
        // the same with 下磅 pressed just after that entry barrier opened: the next truck drove across unweighed
        "37632: arrive(A,1) advance(A,821) down(A,1) otherLane(A,1) pass(A,0)",
        // the plate of the truck that drove on behind it was typed: that 下磅 was not its, the lane waited for it
        "25526: arrive(A,1) advance(A,1762) arrive(B,1) down(A,1) drive(B,2) otherLane(A,1) pass(A,0)",
        "118366: arrive(B,0) arrive(A,0) advance(B,2798) drive(A,1) down(B,0) otherLane(B,0) pass(B,0)",
        // a truck let on by hand, read on the scale at the far camera and typed as its load: its entry barrier
        // opened behind it at the weighing's end
        "202342: lookups(A,1) arrive(B,0) handOpen(B,1) pass(B,1) readDeck(B,3)",
        // the same after a reload, the truck read on the scale at the camera of its exit: the barrier behind it
        // opened at the weighing's end, and it stood at its shut exit barrier with nobody told
        "202628: arrive(A,1) advance(A,2492) lookups(B,1) reload(A,0) advance(A,1512) pass(A,1) readDeck(A,0) "
        "lookups(A,0) quiet(A,63)",
    };
    expectEachPrintedToPass(found);
}

// Corners that the random sequences reach too seldom to count on, written
// out: each leads the lanes there, and the invariants judge what follows.
TEST_F(LaneInvariants, HoldOverCornersThatTheRandomSequencesSeldomReach) {
    const char* const corners[] = {
        // the weighed truck typed again with 改车牌 after the finish freed the lane, its driver taking the ticket
        "3: arrive(A,0) advance(A,1000) drive(A,1) advance(A,1500) drive(A,0) changePlate(A,3)",
        // the same truck read on the scale by a camera that lets trucks on over a load
        "5: arrive(A,0) advance(A,2000) drive(A,1) advance(A,1500) drive(A,0) readDeck(A,2)",
        // the exit barrier did not open for the weighed truck, and the staff swapped it for a truck of another load
        "6: arrive(B,0) arrive(A,0) arrive(A,0) ackMode(A,11) advance(A,1000) drive(A,1) advance(A,1500) drive(A,0) "
        "swap(A,0) advance(A,3000) advance(A,3000)",
        // the weighed truck, its exit barrier failed, noses into its curtain and backs off, and the staff press
        // 下磅 as the line asks, which fails again; the staff let it off by hand as the next truck drives on at a
        // like load, while the other lane has a truck: that second passage ends the second debt as well
        "32: arrive(A,0) ackMode(A,11) advance(A,1000) drive(A,1) advance(A,1500) drive(A,0) advance(A,8100) "
        "nose(A,1) advance(A,3000) arrive(A,0) arrive(B,0) advance(B,1000) ackMode(A,10) swap(A,0) advance(A,6000)",
        // a slow PLC whose last read was sampled just before the truck nosed into its exit curtain, the three
        // readings since at its part load, the last of them stable, A称重 pressed then: the curtains are older than
        // the readings and weigh nothing
        "23: plc(A,4) arrive(A,0) advance(A,1000) drive(A,1) advance(A,1500) drive(A,0) advance(A,950) nose(A,3) "
        "advance(A,1500) weigh(A,0)",
    };
    expectEachPrintedToPass(corners);
}

// Seeds of the suite whose sequences still find an open fault of the lanes,
// with the invariant each fails: printed on every run, and not counted as
// failures as long as they fail that invariant. Any other failure fails the
// test; a seed here that passes is printed, to be taken off the list.
// WS_LANE_OPEN=0 counts them as the failures they are.
const std::map<int, int>& openFaults() {
    static const std::map<int, int> open = {};
    return open;
}

TEST_F(LaneInvariants, HoldOverRandomSequencesOfEvents) {
    const int sequences = envNumber("WS_LANE_SEQUENCES", 8000);
    const int firstSeed = envNumber("WS_LANE_SEED", 1);
    const int reported = envNumber("WS_LANE_FAILURES", 3);
    const bool shrinking = envNumber("WS_LANE_SHRINK", 1) != 0;
    const bool excuseOpen = envNumber("WS_LANE_OPEN", 1) != 0;
    QElapsedTimer clock;
    clock.start();
    int failures = 0;
    for (int seed = firstSeed; seed < firstSeed + sequences && failures < reported; ++seed) {
        std::mt19937 rng(static_cast<std::mt19937::result_type>(seed));
        const SequenceSetup setup = makeSetup(rng);
        std::vector<Event> events = makeEvents(rng, 5 + static_cast<int>(rng() % 56));
        addBusyStretch(rng, events);
        const std::optional<Violation> violation = play(setup, events);
        const auto open = excuseOpen ? openFaults().find(seed) : openFaults().end();
        if (open != openFaults().end()) {
            if (!violation) {
                std::cout << "[ lanes    ] seed " << seed << " of the open faults passes now\n";
                continue;
            }
            if (violation->invariant == open->second) {
                std::cout << "[ lanes    ] seed " << seed << ", an open fault: " << violation->text() << "\n";
                continue;
            }
        }
        if (!violation) {
            continue;
        }
        ++failures;
        const std::vector<Event> shortest = shrinking ? shrink(setup, events, violation->invariant) : events;
        std::ostringstream os;
        os << "seed " << seed << " (" << setup.text() << "): " << play(setup, shortest)->text() << "\n  shortest of "
           << events.size() << " events:";
        for (const Event& e : shortest) {
            os << ' ' << describe(e);
        }
        ADD_FAILURE() << os.str();
    }
    std::cout << "[ lanes    ] " << sequences << " sequences from seed " << firstSeed << " in " << clock.elapsed()
              << " ms\n";
}

} // namespace
