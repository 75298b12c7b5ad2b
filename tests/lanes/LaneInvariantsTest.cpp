// Both lanes of the station's core driven through random sequences of events
// against a small physical world that keeps its own truth: where every truck
// is and what it weighs, which barrier is open and who opened it, what each
// truck's bill at the back-end holds. The world never asks the station where
// a truck is or who may drive: a driver drives through any barrier that is
// open in front of it, the staff answer every question from what they see,
// and the scale, the curtains and the cameras report what is there. What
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
//    runs in which the drivers drive and the staff do what the station's log
//    tells them and answer as things are; by its end every truck, a fresh one
//    on each lane among them, has driven off the scale and out through its
//    exit barrier, weighed or sent off by the staff;
// 5. what a lane shows or says to drivers names a truck that is there, or
//    one that left so lately that the lane cannot know yet, and tells it to
//    drive on only while the scale does not carry it; a passage of a truck's
//    exit curtain that it tells the staff of happened since it last told of
//    one there;
// 6. a truck in front of a barrier that the station tried and could not open
//    is told so;
// 7. a camera that heeds the weight lets nobody on while the scale carries a
//    truck: no admission from it is looked up at the back-end then, unless
//    the staff typed the plate or a weighing's finish let the waiting plate on.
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
#include "station/core/LaneWeighing.h"
#include "station/core/StationControl.h"
#include "station/core/WeighingPorts.h"
#include "tests/fakes/LaneFakes.h"

#include <QElapsedTimer>
#include <QRegularExpression>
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
    Advance,     // the clock moves on arg ms: readings, curtain ticks, weigh ticks and delays as they fall due
    Quiet,       // a quiet stretch of arg seconds
    Arrive,      // a truck joins the queue at the lane's camera (arg 0 left, 1 right)
    Reread,      // the front truck there backs up a little and drives forward again: its plate is read again
    Drive,       // one driver moves a step: arg 0 the truck on the scale, 1 or 2 the front truck at the left or right camera
    Pass,        // a truck arrives (arg side) and every driver of the lane moves as soon as it may, until it has gone
    Nose,        // the truck on the scale noses into its exit curtain, and backs off a little later
    HandOpen,    // the staff open the barrier in front of the truck on the scale by hand
    AckMode,     // how the lane's camera (arg side * 10) answers barrier commands from now on (+ Ack), or the next one only (+ 100)
    LateAcks,    // late acknowledgements arrive
    CameraBack,  // a camera (arg index) comes on line again
    Lookups,     // how the back-end answers look-ups from now on (arg Answer)
    Weighings,   // how it answers weighing calls from now on (arg Answer; arg + 10: the next call only)
    Hold,        // the next back-end call, PLC read or box takes a while: the next arg events happen meanwhile
    Plc,         // the PLC answers (0), is silent (1) or slow (2)
    ScaleFails,  // the next arg readings fail
    Clear,       // 清; arg answers 未过磅,确定清空车牌吗？ (whether a truck has left is answered as it is)
    ChangePlate, // 改车牌, the keyboard confirmed with the plate of the truck it shows
    Down,        // 下A磅 / 下B磅; arg answers 未过磅,确定下地磅吗？
    Weigh,       // A称重 / B称重 (arg 0) or 密码 (arg 1)
    Reload,      // the reload of both lanes; the cameras read the trucks in front of them again
    AutoClear,   // 过磅完成自动清空 off (0) or on (1)
    TurnAway,    // the front truck at the lane's camera (arg side), at a shut barrier, drives away; the staff empty the plate field and press 清
};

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

const char* const EventNames[] = {"advance",  "quiet",   "arrive",    "reread",     "drive",   "pass",
                                  "nose",     "handOpen", "ackMode",  "lateAcks",   "cameraBack", "lookups",
                                  "weighings", "hold",   "plc",       "scaleFails", "clear",   "changePlate",
                                  "down",     "weigh",   "reload",    "autoClear",  "turnAway"};
static_assert(std::size(EventNames) == static_cast<size_t>(Ev::TurnAway) + 1);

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
                events.push_back({static_cast<Ev>(k), word[open + 1] == 'B' ? 2 : 1,
                                  std::atoi(word.c_str() + open + 3)});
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
           << curtains[0] << curtains[1] << " autoClear " << autoClear << " askDown " << askDown << " weigh "
           << weighMs << " gap " << gap;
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
    bool nosed = false;      // its nose in the exit curtain, its front wheels off the scale
    int settling = 0;        // readings left before its load on the scale settles
    qint64 movedAt = 0;      // when it last moved
    qint64 frontSince = 0;   // at the front of its queue since
    qint64 readAt = 0;       // when its camera last read it
    int records = 0;         // weighings its bill recorded in this pass
    bool confirmed = false;  // the back-end told the station so
    qint64 sentOffAt = 0;    // when the tail's staff last pressed 下磅 to send it off
    qint64 onDeckAt = 0;     // when it came wholly onto the deck
    bool sentOff = false;    // left through a barrier that the staff opened
    bool downPressed = false; // the staff pressed 下磅 while it stood on the deck: they send it off
    int readingsGone = 0;    // empty readings of its lane since it left
    bool triedShut = false;  // at the front, the station tried its barrier and it stayed shut
    bool toldShut = false;   // told so since it came to the front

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

constexpr int Division = 20;            // kg: what a settling reading drifts by
constexpr qint64 BarrierCloseMs = 20000; // an open barrier with nobody in front of it closes by itself
constexpr qint64 StillMs = 2000;         // a truck part on the scale reads stable once it stood still this long
constexpr qint64 PassingMs = 1000;       // a truck takes this long through a barrier and its curtain
constexpr qint64 CreepMs = 5000;         // a weighed driver at a shut exit barrier pulls up to it after this long
constexpr qint64 SentOffMs = 90000;      // the tail's staff send off a truck left on the scale this long
constexpr qint64 FreshTruckMs = 30000;   // when the tail's fresh trucks arrive
constexpr qint64 CallMs = 10000;         // a back-end call's time-outs
constexpr qint64 PlcReadMs = 2000;       // a PLC read's
constexpr int LikeKey = 10;              // agenda key of the lanes' look-up retry timers (+ lane)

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
    void startTimer(Station::StationTimer timer, int ms) override {
        if (timer != Station::StationTimer::Camera) { // the device check is not this world's
            every(static_cast<int>(timer), ms);
        }
    }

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
    std::optional<QString> triggerCapture(int) override { return std::nullopt; }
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
    std::optional<int> nextWeighing; // the answer to the next weighing call only
    std::map<QString, int> flags;    // plate -> carFlag of its entry (1 first weighing due, 2 second, 3 done)
    std::map<QString, QString> firstWeight; // a second weighing's entry: the first weighing's weight
    std::set<QString> sales;                // plates of sales orders' entries
    std::set<QString> overOrder;            // … whose second weighing is above the order

    bool isWeigh(TVCarWeightInfo& rec, int type) override;
    bool purOnceWeigh(TVCarWeightInfo& rec) override { return weigh(rec, 1, false); }
    bool purTwiceWeigh(TVCarWeightInfo& rec) override { return weigh(rec, 2, false); }
    bool salFirstWeigh(TVCarWeightInfo& rec) override { return weigh(rec, 1, true); }
    bool salTwiceWeigh(TVCarWeightInfo& rec) override { return weigh(rec, 2, true); }
    bool baseCarLog(TVCarWeightInfo&) override { return false; }
    bool saveStkInPurchase(TVCarWeightInfo& rec) override { return answered(rec); }
    bool saveStkOutSale(TVCarWeightInfo& rec) override { return answered(rec); }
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

    int mode = 0; // 0 answers, 1 silent, 2 slow
    bool pending = false;

    bool connected() const override { return true; }
    bool connect(const QString&) override { return true; }
    bool readInputs(std::function<void(bool read)> done) override;
    QString input(const QString& name) const override;

private:
    Run& m_run;
};

class WorldSnapshots final : public Station::SnapshotPort {
public:
    void snapToImage(int) override {}
    QString snapToLog(int channel) override { return QStringLiteral("Log/snap%1.jpg").arg(channel); }
    QString base64Of(const QString&, bool) override { return QStringLiteral("AAAA"); }
};

template <typename Fn>
void guarded(Fn&& fn) {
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
    void heard(int lane, const QString& text, bool toDrivers);
    bool askYesNo(const QString& text);
    std::optional<QString> askPlate(const QString& initial);
    void weighingCall(const TVCarWeightInfo& rec, int phase);
    void weighingRecorded(const QString& plate, int phase);
    void weighingConfirmed(const QString& plate) {
        if (Truck* t = byPlate(plate)) {
            t->confirmed = true;
        }
    }
    // A back-end call, a PLC read or a box begins: the events held for it
    // happen now, within the wait's time-out (none for a box).
    void waitBegins(qint64 timeoutMs = 0);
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
    void triedShut(int camera);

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
    void pass(int lane, int side);
    void changePlate(int lane);
    void press(int lane, const std::function<void()>& button, bool answer);
    void pressDown(int lane, bool answer);
    void deliverLate();
    void heal();
    void tail();
    void staffRead(int lane, const QString& text);
    static bool asksTheStaff(const QString& text);

    SequenceSetup m_setup;
    std::vector<Event> m_events;
    size_t m_next = 0;
    int m_hold = 0;
    qint64 m_waitUntil = std::numeric_limits<qint64>::max(); // the time-out of the waits under way
    std::deque<Truck> m_trucks;
    std::map<int, std::deque<int>> m_queues; // camera -> truck ids, the front first
    std::map<int, Barrier> m_barriers;
    std::map<int, int> m_emptySinceLeft{{1, 100}, {2, 100}}; // empty readings since a truck last left the scale
    std::map<int, int> m_sinceExit{{1, 100}, {11, 100}, {2, 100}, {12, 100}}; // … since one left through the camera
    std::map<int, int> m_wholeAtLastReading; // lane -> the truck wholly and settled on its scale at its last good reading
    std::map<int, int> m_deckAtLastReading;  // lane -> the truck on its deck, wholly or partly, at its last good reading
    std::map<int, int> m_passages; // camera -> trucks that broke the curtain at its end since the lane last told of one
    std::optional<Violation> m_violation;
    int m_down = 0;       // the lane whose 下磅 the staff are pressing
    int m_progress = 0;   // steps the trucks have made on their way, backing off not counted
    bool m_inTail = false;
    bool m_staffBusy = false;
    std::vector<std::pair<int, QString>> m_toDo; // what the staff read, to act on (lane, text)
    size_t m_acted = 0;                          // lines of it acted on during the events
    QStringList m_heardAdmitted;                 // plates the log said were let on, in order
    int m_forcing = 0; // inside 改车牌, which lets the typed plate on by force
    std::map<int, qint64> m_weighingAt; // lane -> when its last weighing was sent: with 过磅完成自动清空 its finish lets the waiting plate on by force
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
    stationBackend.device = UnitOrvane::Loadometer;
    stationBackend.config = [] {};
    core.emptyWeight = QStringLiteral("0.2");
    core.settings.weightIP = QStringLiteral("scale");
    core.settings.rasterIP = QStringLiteral("plc");
    core.settings.finishWeightAutoClear = setup.autoClear;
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
    for (Truck& t : m_trucks) {
        if (t.plate == plate.trimmed()) {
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
    const Truck* t = byPlate(plate);
    if (type < 11 || m_forcing > 0 || t == nullptr || m_setup.mode(t->camera) == 4) {
        return;
    }
    if (core.settings.finishWeightAutoClear && m_weighingAt.count(t->lane) > 0 && m_weighingAt[t->lane] == agenda.now) {
        return;
    }
    if (const int on = m_deckAtLastReading[t->lane]; on != 0) {
        breaks(7, QStringLiteral("lane %1 looks %2 up to let it on at camera %3, which heeds the weight, while "
                                 "the scale read %4 on it (%5)")
                      .arg(t->lane)
                      .arg(t->plate)
                      .arg(t->camera)
                      .arg(m_trucks[static_cast<size_t>(on - 1)].plate)
                      .arg(laneState(t->lane)));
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
    trace(QStringLiteral("barrier command at camera %1%2").arg(camera).arg(m_down ? QStringLiteral(" (下磅)") : QString()));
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

// The station tried the barrier and it stayed shut: the truck in front of it is to be told (6).
void Run::triedShut(int camera) {
    const int lane = laneOf(camera);
    const Truck* d = deckTruck(lane);
    // A try at the exit of the truck on the scale, of a truck that left
    // through it lately, or one the staff pressed for, may have been for that truck.
    if (m_down == lane || (d != nullptr && d->exitCamera == camera) ||
        m_sinceExit[camera] < Station::LaneTruck::EmptyReadingsGone) {
        return;
    }
    if (Truck* t = front(camera); t != nullptr && !m_barriers[camera].open) {
        t->triedShut = true;
    }
}

bool Run::openGate(int camera) {
    const int ack = cameras.answerTo(camera);
    if (ack == Offline) {
        triedShut(camera);
        return false;
    }
    commanded(camera);
    if (ack == Refuses || ack == Mute) {
        triedShut(camera);
        return false;
    }
    opens(camera, m_down ? Opener::Down : Opener::Station);
    return ack == Opens;
}

bool Run::postOpenGate(int camera, std::function<void(bool)> done) {
    const int ack = cameras.answerTo(camera);
    if (ack == Offline || ack == Mute) {
        triedShut(camera);
        return false;
    }
    commanded(camera);
    if (ack != Refuses) {
        opens(camera, m_down ? Opener::Down : Opener::Station);
    }
    const bool opened = ack == Opens || ack == Late;
    auto answer = [this, camera, done, opened, refused = ack == Refuses] {
        if (refused) {
            triedShut(camera);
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
    heard(laneOf(camera), text, true);
}

// A text on the lane's screens or speakers (toDrivers), or in the staff's log.
void Run::heard(int lane, const QString& text, bool toDrivers) {
    const QStringList plates = platesIn(text);
    if (!plates.isEmpty()) {
        trace(QStringLiteral("%1 \"%2\"").arg(toDrivers ? QStringLiteral("told") : QStringLiteral("log")).arg(text));
    }
    if (text.contains(QStringLiteral("【触发成功】"))) {
        m_heardAdmitted << plates;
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
        if (!toDrivers || (lane != 0 && lane != t->lane)) {
            continue;
        }
        // Gone, but the scale has not read empty often enough since for the
        // lane to know; or sent off by the staff, which the lane need not know.
        const bool lately = t->readingsGone < 2 * Station::LaneTruck::EmptyReadingsGone;
        if (t->place == Place::Gone && !lately && !t->sentOff) {
            breaks(5, QStringLiteral("lane %1 tells drivers \"%2\", which names %3: it left %4 empty readings ago")
                          .arg(lane)
                          .arg(text, plate)
                          .arg(t->readingsGone));
        }
        // Told to drive on, or to back up and be read again, though the scale
        // read its load last: it is not on the scale.
        if (t->onScale() && m_deckAtLastReading[t->lane] == t->id && (text.contains(QStringLiteral("请快上磅")) || text.contains(QStringLiteral("未上磅")))) {
            breaks(5, QStringLiteral("lane %1 tells drivers \"%2\" while %3 stands on the scale (%4)")
                          .arg(lane)
                          .arg(text, plate, laneState(t->lane)));
        }
    }
    if (!plates.isEmpty()) {
        m_toDo.push_back({lane, text}); // the staff read it, and act on it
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
                if (const Truck* f = front(camera); f != nullptr && f->id == id) {
                    trace(QStringLiteral("%1 backs up from barrier %2").arg(f->plate).arg(camera));
                    m_barriers[camera].open = false;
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
    waitBegins();
    // 是否已驶离地磅: as it is.
    if (text.contains(QStringLiteral("是否已驶离地磅"))) {
        for (const QString& plate : platesIn(text)) {
            const Truck* t = byPlate(plate);
            const bool answer = t == nullptr || !t->onScale();
            trace(QStringLiteral("asked \"%1\": %2").arg(text, answer ? QStringLiteral("是") : QStringLiteral("否")));
            return answer;
        }
    }
    // 是否已在地磅上: as it is.
    if (text.contains(QStringLiteral("是否已在地磅上"))) {
        for (const QString& plate : platesIn(text)) {
            const Truck* t = byPlate(plate);
            const bool answer = t != nullptr && t->onScale();
            trace(QStringLiteral("asked \"%1\": %2").arg(text, answer ? QStringLiteral("是") : QStringLiteral("否")));
            return answer;
        }
    }
    trace(QStringLiteral("asked \"%1\": %2").arg(text, talk.drawn ? QStringLiteral("是") : QStringLiteral("否")));
    return talk.drawn;
}

// The keyboard shows a plate: the staff confirm the plate of the truck it names, as they see it.
std::optional<QString> Run::askPlate(const QString& initial) {
    waitBegins();
    const Truck* t = byPlate(initial);
    if (initial.trimmed().isEmpty() || t == nullptr || t->place == Place::Gone) {
        return std::nullopt;
    }
    return t->plate;
}

// ---- weighings ---------------------------------------------------------------------------------------------------

void Run::weighingCall(const TVCarWeightInfo& rec, int phase) {
    const QString plate = rec.carNo.trimmed();
    const QString taken = phase == 1 ? rec.carArriveWeightAmount : rec.carLeaveWeightAmount;
    trace(QStringLiteral("weighing %1 (phase %2) at %3").arg(plate).arg(phase).arg(taken));
    const int lane = laneOfPlate(plate);
    m_weighingAt[lane] = agenda.now;
    const Truck* d = deckTruck(lane);
    const Truck* named = byPlate(plate);
    if (d == nullptr) {
        breaks(3, QStringLiteral("%1 weighed at %2 t with nothing on the scale (%1 %3; %4)")
                      .arg(plate, taken, named ? PlaceNames[static_cast<int>(named->place)] : "unknown", laneState(lane)));
        return;
    }
    // The weight is the newest reading: the truck stood wholly and settled on
    // the scale when it was taken (it may have moved since, within a reading's time).
    const bool whole = m_wholeAtLastReading[lane] == d->id;
    if (d->plate != plate || !whole || qAbs(taken.toDouble() * 1000 - d->kg) > 0.5) {
        breaks(3, QStringLiteral("%1 weighed at %2 t, the scale carries %3 %4 (%5 kg)%6; %7")
                      .arg(plate, taken, d->plate, PlaceNames[static_cast<int>(d->place)])
                      .arg(d->kg)
                      .arg(d->nosed ? QStringLiteral(", nosed into its exit curtain")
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
    if (t->records > 1 || phase != t->phase) {
        breaks(3, QStringLiteral("%1's bill records weighing %2 in its pass for weighing %3 (%4 recorded)")
                      .arg(plate)
                      .arg(phase)
                      .arg(t->phase)
                      .arg(t->records));
    }
}

void Run::waitBegins(qint64 timeoutMs) {
    if (m_hold <= 0) {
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
    for (int k = 0; k < n && m_next < m_events.size() && !m_violation; ++k) {
        apply(m_events[m_next++]);
    }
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
    for (const Truck& t : m_trucks) {
        if (t.lane != lane) {
            continue;
        }
        if ((t.place == Place::Entering && t.camera == camera) ||
            ((t.place == Place::Leaving || (t.place == Place::OnDeck && t.nosed)) && t.exitCamera == camera)) {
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
    case static_cast<int>(Station::StationTimer::Input):
        guarded([&] { weighA.WeighTimerTick(); });
        return;
    case static_cast<int>(Station::StationTimer::Output):
        guarded([&] { weighB.WeighTimerTick(); });
        return;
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
    int camera = cameraOf(lane, side);
    // The lane's traffic goes one way at a time and turns only when the lane
    // is clear: while trucks queue at the other end, or one that came in there
    // is on the scale, a truck joins them there.
    const int other = Station::LaneDescription::forNumber(lane).exitCameraFor(camera);
    const Truck* d = deckTruck(lane);
    if (!m_queues[other].empty() || (d != nullptr && d->camera == other)) {
        camera = other;
    }
    // Trucks come in where a camera reads them; at most three queue there.
    if (m_setup.mode(camera) == 0 || (m_queues[camera].size() >= 3 && !evenToALongQueue)) {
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
    t.overOrder = t.sale && t.phase == 2 && m_serial % 4 == 0;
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
        readWhenClear(camera, next.id, 3000);
    }
    control(t->lane).lane().waitingPlate.clear();
    press(t->lane, [&] { guarded([&] { control(t->lane).ClearLane(); }); }, true);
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
    Station::PlateEventData event;
    event.plate = t->plate;
    event.colour = QStringLiteral("蓝色");
    cameras.events[camera] = event;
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
        if (front(t.camera) != &t || !b.open || !deckClear(lane) || m_emptySinceLeft[lane] < m_setup.gap) {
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
            readWhenClear(camera, next, 3000);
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

void Run::pass(int lane, int side) {
    const size_t before = m_trucks.size();
    arrive(lane, side);
    if (m_trucks.size() == before) {
        return;
    }
    const int id = m_trucks.back().id;
    for (int round = 0; round < 120 && !m_violation; ++round) {
        advance(500);
        if (m_violation) {
            return;
        }
        driveAll(lane, 1000);
        settle();
        if (m_trucks[static_cast<size_t>(id - 1)].place == Place::Gone) {
            return;
        }
    }
}

// 改车牌, and when it admitted the truck at the front of a camera without opening its
// barrier (a typed plate opens none), the staff open that barrier by hand.
void Run::changePlate(int lane) {
    const qsizetype seen = m_heardAdmitted.size();
    {
        const Forcing forcing(m_forcing);
        guarded([&] { control(lane).ChangePlate(); });
    }
    for (qsizetype k = seen; k < m_heardAdmitted.size(); ++k) {
        Truck* t = byPlate(m_heardAdmitted[k]);
        if (t != nullptr && t->lane == lane && front(t->camera) == t && !m_barriers[t->camera].open && deckClear(lane)) {
            trace(QStringLiteral("the staff open barrier %1 for %2 by hand").arg(t->camera).arg(t->plate));
            Barrier& b = m_barriers[t->camera];
            b.open = true;
            b.openedAt = agenda.now;
            b.by = Opener::Hand;
        }
    }
}

// A staff button on the lane; `answer` for the questions that do not depend on how things are.
void Run::press(int lane, const std::function<void()>& button, bool answer) {
    talk.drawn = answer;
    button();
    talk.drawn = true;
    (void)lane;
}

void Run::pressDown(int lane, bool answer) {
    if (Truck* d = deckTruck(lane); d != nullptr) {
        d->downPressed = true;
    }
    m_down = lane;
    press(lane, [&] { guarded([&] { control(lane).DownClick(); }); }, answer);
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
    const int lane = e.lane;
    switch (e.kind) {
    case Ev::Advance:
        advance(e.arg);
        break;
    case Ev::Quiet:
        advance(e.arg * qint64(1000));
        break;
    case Ev::Arrive:
        arrive(lane, e.arg);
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
        if (Truck* d = deckTruck(lane); d != nullptr && d->place == Place::OnDeck && !d->nosed) {
            nose(*d, 1500 + 500 * e.arg);
        }
        break;
    case Ev::HandOpen:
        if (Truck* d = deckTruck(lane)) {
            trace(QStringLiteral("the staff open barrier %1 by hand").arg(d->exitCamera));
            Barrier& b = m_barriers[d->exitCamera];
            b.open = true;
            b.openedAt = agenda.now;
            b.by = Opener::Hand;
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
        m_hold = std::max(1, e.arg);
        break;
    case Ev::Plc:
        curtains.mode = e.arg % 3;
        break;
    case Ev::ScaleFails:
        scale.failures = e.arg;
        break;
    case Ev::Clear:
        press(lane, [&] { guarded([&] { control(lane).ClearLane(); }); }, e.arg != 0);
        break;
    case Ev::ChangePlate:
        changePlate(lane);
        break;
    case Ev::Down:
        pressDown(lane, e.arg != 0);
        break;
    case Ev::Weigh:
        press(
            lane,
            [&] {
                guarded([&] {
                    if (e.arg == 0) {
                        weighing(lane).BtnWeightClick();
                    } else {
                        weighing(lane).BtnWeightPasswordClick();
                    }
                });
            },
            true);
        break;
    case Ev::Reload:
        guarded([&] { station.ReloadConfiguration(); });
        // The camera links open again: a camera reads the truck in front of it.
        for (int camera : Cameras) {
            plateEvent(camera);
        }
        break;
    case Ev::AutoClear:
        core.settings.finishWeightAutoClear = e.arg != 0;
        break;
    }
    settle();
    if (tracing()) {
        trace(QStringLiteral("  ") + laneState(lane));
    }
}

// ---- the quiet tail --------------------------------------------------------------------------------------------

// Everything answers again: the back-end, the cameras, the PLC, the scale.
void Run::heal() {
    backend.lookups = Ok;
    backend.weighings = Ok;
    backend.nextWeighing.reset();
    scale.failures = 0;
    curtains.mode = 0;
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

// What the staff do with a line the station wrote or said, when things are as it says.
bool Run::asksTheStaff(const QString& text) {
    return (text.contains(QStringLiteral("已离开地磅")) && text.contains(QStringLiteral("请按清"))) ||
           text.contains(QStringLiteral("本次过磅可能已记录")) || text.contains(QStringLiteral("下A磅")) ||
           text.contains(QStringLiteral("下B磅")) || text.contains(QStringLiteral("大于订单数量"));
}

void Run::staffRead(int lane, const QString& text) {
    (void)lane;
    const QStringList plates = platesIn(text);
    Truck* t = byPlate(plates.first());
    if (t == nullptr) {
        return;
    }
    const int l = t->lane;
    const QString down = QStringLiteral("下%1磅").arg(QLatin1Char(l == 1 ? 'A' : 'B'));
    static const QRegularExpression leftTruck(QStringLiteral("如(粤[AB]\\d{5})已离开地磅"));
    if (const QRegularExpressionMatch m = leftTruck.match(text); m.hasMatch() && text.contains(QStringLiteral("请按清"))) {
        // For the truck held, once the truck the line names has left.
        const Truck* earlier = byPlate(m.captured(1));
        if (earlier == nullptr || earlier->onScale() || t->place == Place::Gone || t->weighed()) {
            return;
        }
        trace(QStringLiteral("the staff press 清 as the log says"));
        press(l, [&] { guarded([&] { control(l).ClearLane(); }); }, true);
        if (text.contains(QStringLiteral("再按一次清"))) {
            press(l, [&] { guarded([&] { control(l).ClearLane(); }); }, true);
        }
        return;
    }
    if (!t->onScale()) {
        return;
    }
    if (text.contains(QStringLiteral("本次过磅可能已记录")) || text.contains(down)) {
        trace(QStringLiteral("the staff press %1 for %2 as the log says").arg(down, t->plate));
        pressDown(l, true);
    } else if (text.contains(QStringLiteral("大于订单数量"))) {
        trace(QStringLiteral("the staff weigh %1 with the password").arg(t->plate));
        press(l, [&] { guarded([&] { weighing(l).BtnWeightPasswordClick(); }); }, true);
    }
}

void Run::tail() {
    trace(QStringLiteral("---- the quiet tail"));
    heal();
    const qint64 healedAt = agenda.now;
    m_inTail = true;
    // Half a minute in, a fresh truck on each lane: it is weighed once every
    // hold the lane had has ended. One that drove on unadmitted through a
    // barrier opened for another and was sent off is followed by another,
    // up to three in all.
    qint64 freshAt = agenda.now + FreshTruckMs;
    std::map<int, int> fresh; // lane -> its fresh truck
    std::map<int, int> rounds;
    std::vector<int> sentByHand; // trucks the staff sent off by hand, until they have gone
    // What they read before, they act on as things now stand: the last line
    // about each truck that asks them to do something.
    std::map<QString, std::pair<int, QString>> last;
    for (const auto& [lane, text] : m_toDo) {
        if (asksTheStaff(text)) {
            last[platesIn(text).first()] = {lane, text};
        }
    }
    m_toDo.clear();
    for (const auto& [plate, line] : last) {
        staffRead(line.first, line.second);
    }
    qint64 lastMove = agenda.now;
    constexpr qint64 StuckMs = 400000;
    while (!m_violation) {
        if (agenda.now >= freshAt) {
            for (int lane : {1, 2}) {
                const auto it = fresh.find(lane);
                const bool again = it != fresh.end() && rounds[lane] < 3 &&
                                   m_trucks[static_cast<size_t>(it->second - 1)].place == Place::Gone &&
                                   !m_trucks[static_cast<size_t>(it->second - 1)].weighed();
                if (it == fresh.end() || again) {
                    arrive(lane, m_setup.mode(cameraOf(lane, 0)) > 0 ? 0 : 1, true);
                    fresh[lane] = m_trucks.back().id;
                    ++rounds[lane];
                    lastMove = agenda.now;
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
            breaks(4, QStringLiteral("nothing moves for %1 s: %2; %3; %4")
                          .arg(StuckMs / 1000)
                          .arg(stuck.join(QStringLiteral(", ")), laneState(1), laneState(2)));
            break;
        }
        const int progress = m_progress;
        agenda.advance(250);
        if (m_violation) {
            break;
        }
        auto toDo = std::move(m_toDo);
        m_toDo.clear();
        for (const auto& [lane, text] : toDo) {
            staffRead(lane, text);
        }
        for (int lane : {1, 2}) {
            driveAll(lane, 1000);
            // A truck left standing on the scale, since things were healed, that
            // the station was never told is weighed, the staff send off with 下磅, or by hand when that
            // opens nothing for a truck not weighed at all, or when it was
            // neither weighed nor said by the log to be let on (下磅 is for
            // the lane's own truck).
            Truck* d = deckTruck(lane);
            if (d == nullptr || d->place != Place::OnDeck || d->confirmed || m_barriers[d->exitCamera].open ||
                agenda.now - std::max(d->onDeckAt, healedAt) < SentOffMs) {
                continue;
            }
            const bool letOn = m_heardAdmitted.contains(d->plate) || d->weighed();
            if (letOn && agenda.now - d->sentOffAt >= SentOffMs) {
                trace(QStringLiteral("the staff send %1 off with 下磅").arg(d->plate));
                d->sentOffAt = agenda.now;
                pressDown(lane, true);
            } else if (!d->weighed() && (!letOn || agenda.now - d->sentOffAt >= 10000)) {
                trace(QStringLiteral("the staff send %1 off by hand").arg(d->plate));
                Barrier& exit = m_barriers[d->exitCamera];
                exit.open = true;
                exit.openedAt = agenda.now;
                exit.by = Opener::Hand;
                sentByHand.push_back(d->id);
            }
        }
        // Once it has gone they clear the lane of it.
        for (auto it = sentByHand.begin(); it != sentByHand.end();) {
            const Truck& t = m_trucks[static_cast<size_t>(*it - 1)];
            if (t.place != Place::Gone) {
                ++it;
                continue;
            }
            trace(QStringLiteral("%1 has gone: the staff press 清").arg(t.plate));
            press(t.lane, [&] { guarded([&] { control(t.lane).ClearLane(); }); }, true);
            it = sentByHand.erase(it);
        }
        // A driver left waiting in front of a shut barrier backs up and comes forward again.
        for (int camera : Cameras) {
            const Truck* t = front(camera);
            if (t != nullptr && !m_barriers[camera].open && agenda.now - t->readAt >= 30000 &&
                agenda.now - t->frontSince >= 30000) {
                plateEvent(camera);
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
        // The staff do at once what a new line asks of them, as things are.
        const std::vector<std::pair<int, QString>> lines(m_toDo.begin() + static_cast<std::ptrdiff_t>(m_acted),
                                                         m_toDo.end());
        m_acted = m_toDo.size();
        for (const auto& [lane, text] : lines) {
            if (!m_violation && asksTheStaff(text)) {
                staffRead(lane, text);
            }
        }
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
    m_run.waitBegins(CallMs);
    if (lookups != Ok) {
        fail(rec, lookups);
        return false;
    }
    const QString plate = rec.carNo.trimmed();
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
    m_run.waitBegins(CallMs);
    const int answer = nextWeighing.value_or(weighings);
    nextWeighing.reset();
    const QString plate = rec.carNo.trimmed();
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
    return true;
}

QString WorldBackend::uploadImage64(const QString&) {
    m_run.waitBegins(CallMs);
    return QStringLiteral("http://pictures/1.jpg");
}

QString WorldScale::read(const QString&) {
    return m_run.scaleAnswer(*this);
}

bool WorldCurtains::readInputs(std::function<void(bool read)> done) {
    if (pending) {
        return false;
    }
    pending = true;
    auto finish = [this, done] {
        pending = false;
        done(mode != 1);
    };
    m_run.waitBegins(PlcReadMs);
    if (mode == 2) {
        m_run.agenda.at(m_run.agenda.now + 400, finish);
    } else {
        finish();
    }
    return true;
}

QString WorldCurtains::input(const QString& name) const {
    return m_run.curtainInput(name);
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
    return s;
}

std::vector<Event> makeEvents(std::mt19937& rng, int count) {
    struct Weighted {
        Ev kind;
        int weight;
    };
    static const Weighted table[] = {
        {Ev::Advance, 24},    {Ev::Quiet, 1},      {Ev::Arrive, 8},      {Ev::Reread, 3},     {Ev::Drive, 22},
        {Ev::Pass, 6},        {Ev::Nose, 2},       {Ev::HandOpen, 1},    {Ev::AckMode, 4},    {Ev::LateAcks, 2},
        {Ev::CameraBack, 1},  {Ev::Lookups, 2},    {Ev::Weighings, 4},   {Ev::Hold, 3},       {Ev::Plc, 2},
        {Ev::ScaleFails, 2},  {Ev::Clear, 2},      {Ev::ChangePlate, 2}, {Ev::Down, 2},       {Ev::Weigh, 2},
        {Ev::Reload, 1},      {Ev::AutoClear, 1},  {Ev::TurnAway, 2},
    };
    int total = 0;
    for (const Weighted& w : table) {
        total += w.weight;
    }
    std::vector<Event> events;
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
        switch (kind) {
        case Ev::Advance:
            e.arg = 100 + below(3000);
            break;
        case Ev::Quiet:
            e.arg = 60 + below(140);
            break;
        case Ev::Arrive:
        case Ev::Reread:
        case Ev::Pass:
        case Ev::AutoClear:
        case Ev::TurnAway:
            e.arg = below(2);
            break;
        case Ev::Drive:
        case Ev::Plc:
            e.arg = below(3);
            break;
        case Ev::Nose:
            e.arg = below(4);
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
        case Ev::Hold:
            e.arg = 1 + below(3);
            break;
        case Ev::ScaleFails:
            e.arg = 1 + below(4);
            break;
        case Ev::Clear:
        case Ev::Down:
            e.arg = below(3) == 0 ? 0 : 1;
            break;
        case Ev::Weigh:
            e.arg = below(2);
            break;
        default:
            break;
        }
        events.push_back(e);
    }
    return events;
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
    }
    void TearDown() override {
        AppPaths::setProgramDirForTests(m_programDir);
        velkLogUnit::SetLogDebugEnabled(true);
        Clock::setForTests({});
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
    };
    for (const char* text : found) {
        SCOPED_TRACE(text);
        const std::optional<std::string> failure = failureOfPrinted(text);
        EXPECT_FALSE(failure) << *failure;
    }
}

TEST_F(LaneInvariants, HoldOverRandomSequencesOfEvents) {
    const int sequences = envNumber("WS_LANE_SEQUENCES", 8000);
    const int firstSeed = envNumber("WS_LANE_SEED", 1);
    const int reported = envNumber("WS_LANE_FAILURES", 3);
    const bool shrinking = envNumber("WS_LANE_SHRINK", 1) != 0;
    QElapsedTimer clock;
    clock.start();
    int failures = 0;
    for (int seed = firstSeed; seed < firstSeed + sequences && failures < reported; ++seed) {
        std::mt19937 rng(static_cast<std::mt19937::result_type>(seed));
        const SequenceSetup setup = makeSetup(rng);
        const std::vector<Event> events = makeEvents(rng, 5 + static_cast<int>(rng() % 56));
        const std::optional<Violation> violation = play(setup, events);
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
