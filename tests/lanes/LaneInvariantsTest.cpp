// Both lanes of the station's core driven through random sequences of events
// against a small physical world that knows where every truck is and what it
// weighs. After every event (and at every barrier command, weighing call and
// text shown to a driver) the world checks what must always hold of a lane:
//
// 1. no exit barrier command while an unweighed truck of the lane stands on
//    the scale (the staff's own leave button for it excepted);
// 2. no entry barrier command once the lane's truck is on the scale, nor
//    while the load is a weighed truck's;
// 3. at most one weighing recorded per lane visit, and every weighing at the
//    load of the truck it names;
// 4. every hold and every owed barrier ends without a restart: once the
//    scale is cleared a new truck is weighed within a bounded number of
//    ticks, or after the staff's 清 twice;
// 5. what a lane shows or says to a driver names a truck that is there.
//
// Trucks come on only after the scale has read empty twice since the truck
// before them left (what the lane's sensors can tell apart), except in the
// tight sequences, which only check 4. Sequences are made from fixed seeds; a
// failure prints its seed and the shortest sequence of events that still
// fails, which WS_LANE_REPLAY plays again. WS_LANE_SEQUENCES runs more of them
// (WS_LANE_SEED moves the first seed).

#include "backend/UnitKestrom.h"
#include "backend/UnitOrvane.h"
#include "foundation/velkLogUnit.h"
#include "platform/clock/Clock.h"
#include "station/core/LaneControl.h"
#include "station/core/LaneWeighing.h"
#include "station/core/StationControl.h"
#include "station/core/WeighingPorts.h"
#include "tests/fakes/LaneFakes.h"

#include <QElapsedTimer>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iostream>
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
    Reading,     // arg 0 as the world stands, 1 the service fails, 2 the load unstable
    CurtainTick, // the light-curtain timer
    WeighTick,   // the lane's weigh timer
    LikeTick,    // the lane's look-up retry timer, when it runs
    Advance,     // the clock moves on arg ms, firing the delays due
    Arrive,      // a truck at the lane's camera (arg 0 left, 1 right) and its plate event; again for one waiting there
    Move,        // the truck nearest the exit moves one step, if it may (arg: which camera's truck drives on)
    HandOpen,    // the staff open a barrier by hand: arg 0 the exit in front of the truck on the scale,
                 // 1 the entry in front of the admitted truck at its camera
    Nose,        // the truck on the scale noses into its exit curtain, or backs out of it
    AckMode,     // how a camera answers barrier commands from now on (arg camera index * 10 + Ack)
    LateAcks,    // late acknowledgements arrive
    CameraBack,  // a camera (arg index) comes on line again
    BackendMode, // how the back-end answers from now on (arg Answer)
    Plc,         // arg 0 the PLC answers, 1 it is silent
    Clear,       // 清 (answered yes)
    ChangePlate, // 改车牌, typing the plate of the truck it is about
    Down,        // 下A磅 / 下B磅
    Reload,      // the reload of both lanes
    AutoClear,   // 过磅完成自动清空 off (0) or on (1)
    Pass,        // a truck's whole pass as the lane lets it: it arrives (arg side) and moves on with the
                 // readings, weigh ticks and time that this takes, until it is weighed or can go no further
};

struct Event {
    Ev kind;
    int lane = 1;
    int arg = 0;
};

enum Ack { Opens, Refuses, Silent, Late, Offline, AckCount };
enum Answer { Ok, Refused, Lost, Http500, AnswerCount };

const int Cameras[] = {1, 11, 2, 12};

const char* const EventNames[] = {"reading",  "curtains", "weigh",  "like",     "advance", "arrive", "move",
                                  "handOpen", "nose",     "ackMode", "lateAcks", "cameraBack", "backend", "plc",
                                  "clear",    "changePlate", "down", "reload",   "autoClear", "pass"};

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

// WS_LANE_TRACE=1 prints every event, barrier command and weighing of the sequences run (with WS_LANE_SEED and
// WS_LANE_SEQUENCES=1: one sequence replayed).
bool tracing() {
    static const bool on = std::getenv("WS_LANE_TRACE") != nullptr;
    return on;
}
void trace(const QString& line) {
    if (tracing()) {
        std::cout << "    " << line.toStdString() << '\n';
    }
}

// What stays the same for one sequence.
struct SequenceSetup {
    int modes[4] = {1, 1, 1, 1}; // recognition mode of cameras 1, 11, 2, 12
    bool curtains[2] = {false, false};
    bool autoClear = false;
    // Empty readings a truck leaves behind the one before it before it drives on:
    // 2 for the sequences that check every invariant, fewer for the tight ones.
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
           << curtains[0] << curtains[1] << " autoClear " << autoClear << " gap " << gap;
        return os.str();
    }
};

// ---- the world ---------------------------------------------------------------------------------------------------

enum class Place { AtCamera, Entering, OnDeck, Leaving, Gone };

struct Truck {
    QString plate;
    int lane = 1;
    int kg = 0;
    int entryCamera = NoCamera;
    int exitCamera = NoCamera;
    Place place = Place::AtCamera;
    bool nosing = false;       // its nose in the exit curtain while it stands on the scale
    bool lanes = true;         // still the lane's: not cleared unweighed while on the scale
    quint64 admittedVisit = 0; // the lane's visit that admitted it
    bool onDeckRegion() const { return place == Place::Entering || place == Place::OnDeck || place == Place::Leaving; }
};

class Run;

// The plate cameras: barrier commands as the world sees them, the answers as the sequence sets them.
class WorldCameras final : public Station::PlateCameraPort, public Station::PlateEventPort {
public:
    explicit WorldCameras(Run& run) : m_run(run) {}

    std::map<int, int> ack{{1, Opens}, {11, Opens}, {2, Opens}, {12, Opens}};
    std::map<int, Station::PlateEventData> events;
    std::vector<std::function<void()>> soon; // acknowledgements that arrive after the event
    std::vector<std::function<void()>> late; // acknowledgements that arrive at a LateAcks event

    bool isOpen(int) const override { return true; }
    bool isOnline(int camera) const override { return ack.at(camera) != Offline; }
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

// The prompts: every box answered yes, the plate keyboard types what the
// sequence chose; what a lane is told is checked as it is told.
class WorldTalk final : public Station::TalkPort {
public:
    explicit WorldTalk(Run& run) : m_run(run) {}

    bool yesNo = true;
    std::optional<QString> plate;

    void MemoLog(const QString&) override {}
    bool VoiceSpeak(const QString&) override { return true; }
    bool AnnounceLane(const QString& text, int lane) override;
    bool AskYesNo(const QString&) override { return yesNo; }
    bool AskOperatorPassword(const QString&) override { return true; }
    std::optional<QString> AskPlate(const QString&) override { return plate; }
    std::optional<QString> AskNumber(const QString&) override { return std::nullopt; }
    void ShowProgress(const QString&) override {}

private:
    Run& m_run;
};

// The weighing back-end: one purchase bill per plate, moved on by every
// weighing it records, also by one whose answer is lost.
class WorldBackend final : public Station::LaneBackendPort {
public:
    explicit WorldBackend(Run& run) : m_run(run) {}

    int answer = Ok;
    std::map<QString, int> flags; // plate -> carFlag of its bill

    bool isWeigh(TVCarWeightInfo& rec, int type) override;
    bool purOnceWeigh(TVCarWeightInfo& rec) override { return weigh(rec, 1); }
    bool purTwiceWeigh(TVCarWeightInfo& rec) override { return weigh(rec, 2); }
    bool salFirstWeigh(TVCarWeightInfo&) override { return false; }
    bool salTwiceWeigh(TVCarWeightInfo&) override { return false; }
    bool baseCarLog(TVCarWeightInfo&) override { return false; }
    bool saveStkInPurchase(TVCarWeightInfo& rec) override {
        rec.code = 0;
        rec.outcome = CallOutcome::Answered;
        return true;
    }
    bool saveStkOutSale(TVCarWeightInfo&) override { return false; }
    QString printTime() override { return QStringLiteral("2026-12-15 10:00:00"); }
    QString uploadImage64(const QString&) override { return QStringLiteral("http://pictures/1.jpg"); }

private:
    static void fail(TVCarWeightInfo& rec, int answer) {
        rec.code = answer == Refused ? 1 : answer == Http500 ? 500 : -1;
        rec.outcome = answer == Refused ? CallOutcome::Refused : CallOutcome::NoAnswer;
        rec.msg = answer == Refused ? QStringLiteral("后台拒绝") : QStringLiteral("网络不通");
    }
    bool weigh(TVCarWeightInfo& rec, int from);
    Run& m_run;
};

// Delays on the test's clock, fired in the order they fall due.
class WorldTimers final : public Station::TimerPort, public Station::StationTimerPort {
public:
    qint64 now = 0;
    std::set<int> like;

    void start(int lane, Station::LaneTimer) override { like.insert(lane); }
    void stop(int lane, Station::LaneTimer) override { like.erase(lane); }
    bool isActive(int lane, Station::LaneTimer) const override { return like.count(lane) > 0; }
    void singleShot(int ms, std::function<void()> fn) override { m_pending.push_back({now + ms, ++m_serial, std::move(fn)}); }
    void startTimer(Station::StationTimer, int) override {}

    void advance(qint64 ms) {
        const qint64 until = now + ms;
        for (int guard = 0; guard < 1000; ++guard) {
            auto next = std::min_element(m_pending.begin(), m_pending.end(), [](const Pending& a, const Pending& b) {
                return a.due != b.due ? a.due < b.due : a.serial < b.serial;
            });
            if (next == m_pending.end() || next->due > until) {
                break;
            }
            now = std::max(now, next->due);
            auto fn = std::move(next->fn);
            m_pending.erase(next);
            fn();
        }
        now = until;
    }

private:
    struct Pending {
        qint64 due;
        quint64 serial;
        std::function<void()> fn;
    };
    std::vector<Pending> m_pending;
    quint64 m_serial = 0;
};

// Monitor snapshots that exist: a weighing waits its snapshot delays on the
// test's clock, so other events come between its look-up and its record.
class WorldSnapshots final : public Station::SnapshotPort {
public:
    void snapToImage(int) override {}
    QString snapToLog(int channel) override { return QStringLiteral("Log/snap%1.jpg").arg(channel); }
    QString base64Of(const QString&, bool) override { return QStringLiteral("AAAA"); }
};

// One sequence: the world and a fresh station's core over it.
class Run {
public:
    explicit Run(const SequenceSetup& setup) : m_setup(setup) {
        Station::ApplyDefaults(core.settings);
        UnitOrvane::Loadometer = TOVBaseLoadometer();
        UnitOrvane::Loadometer.loadometerNo = QStringLiteral("DB01");
        UnitOrvane::Loadometer.loadometerName = QStringLiteral("1号地磅");
        UnitOrvane::Loadometer.commPort = QStringLiteral("0");
        UnitOrvane::Loadometer.commStopBits = QStringLiteral("0");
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
            s.leftEnabled = QString::number(setup.modes[i * 2]);
            s.rightEnabled = QString::number(setup.modes[i * 2 + 1]);
            s.rasterEnabled = setup.curtains[i];
            s.midEnabled = s.midEnabled2 = QStringLiteral("2"); // pictures uploaded, a failure ignored
            s.leftCurtainCaption = QStringLiteral("X%1").arg(i * 2);
            s.rightCurtainCaption = QStringLiteral("X%1").arg(i * 2 + 1);
        }
        curtains.isConnected = true;
        for (Station::Lane* l : {&core.input, &core.output}) {
            l->weightValue = l->weightValue2 = l->weightValue3 = QStringLiteral("0");
        }
        read(0); // the scale as the station finds it
    }

    const std::optional<std::string>& violation() const { return m_violation; }

    // ---- the world's checks ----

    void breaks(int invariant, const QString& what) {
        if (m_violation || (invariant != 4 && m_setup.tight())) {
            return;
        }
        m_violation = "invariant " + std::to_string(invariant) + ": " + what.toStdString();
    }

    Truck* deckTruck(int lane) {
        for (Truck& t : m_trucks) {
            if (t.lane == lane && t.onDeckRegion()) {
                return &t;
            }
        }
        return nullptr;
    }
    Truck* truckAt(int camera) {
        for (Truck& t : m_trucks) {
            if (t.entryCamera == camera && t.place == Place::AtCamera) {
                return &t;
            }
        }
        return nullptr;
    }
    static int laneOf(int camera) { return camera == 2 || camera == 12 ? 2 : 1; }
    static int laneOfPlate(const QString& plate) { return plate.startsWith(QStringLiteral("粤B")) ? 2 : 1; }
    bool weighed(const Truck& t) const {
        const auto it = backend.flags.find(t.plate);
        return it != backend.flags.end() && it->second > 1;
    }

    // A barrier command went out at the camera.
    void barrierCommand(int camera) {
        trace(QStringLiteral("barrier command at camera %1").arg(camera));
        const int lane = laneOf(camera);
        Truck* d = deckTruck(lane);
        if (d == nullptr || !d->lanes) {
            return;
        }
        if (!weighed(*d)) {
            if (!(m_staffDown == lane && camera == d->exitCamera)) {
                breaks(camera == d->exitCamera ? 1 : 2,
                       QStringLiteral("barrier %1 opened while %2 stands on the scale unweighed").arg(camera).arg(d->plate));
            }
        } else if (camera == d->entryCamera) {
            breaks(2, QStringLiteral("entry barrier %1 opened while the weighed %2 stands on the scale")
                          .arg(camera)
                          .arg(d->plate));
        }
    }
    // The barrier at the camera opens in the world.
    void barrierOpens(int camera) { m_open[camera] = timers.now; }

    // A weighing call: the plate's truck must be the one whose load it takes.
    void weighingCall(const TVCarWeightInfo& rec, int from) {
        trace(QStringLiteral("weighing %1 at %2").arg(rec.carNo, from == 1 ? rec.carArriveWeightAmount : rec.carLeaveWeightAmount));
        const int lane = laneOfPlate(rec.carNo);
        const Truck* d = deckTruck(lane);
        const QString taken = from == 1 ? rec.carArriveWeightAmount : rec.carLeaveWeightAmount;
        if (d == nullptr) {
            breaks(3, QStringLiteral("%1 weighed at %2 with nothing on the scale").arg(rec.carNo, taken));
            return;
        }
        const bool itsLoad = d->place == Place::OnDeck && qAbs(taken.toDouble() * 1000 - d->kg) < 0.5;
        if (!d->lanes && d->plate != rec.carNo.trimmed()) {
            // Weighed at the load of a truck cleared off the lane, as the Parts
            // let it: what the lane believes of the truck it names no longer
            // follows where that truck is, so it is no longer the lane's either.
            for (Truck& t : m_trucks) {
                if (t.plate == rec.carNo.trimmed()) {
                    t.lanes = false;
                }
            }
        }
        if (d->lanes && (d->plate != rec.carNo.trimmed() || !itsLoad)) {
            breaks(3, QStringLiteral("%1 weighed at %2, the load on the scale is %3's (%4 kg)")
                          .arg(rec.carNo, taken, d->plate)
                          .arg(d->place == Place::OnDeck ? d->kg : d->kg / 2));
        }
    }
    void weighingRecorded(const QString& plate) {
        const int lane = laneOfPlate(plate);
        const quint64 visit = control(lane).lane().visit;
        if (++m_recorded[{lane, visit}] > 1) {
            breaks(3, QStringLiteral("a second weighing recorded in one visit of lane %1 (%2)").arg(lane).arg(plate));
        }
    }

    // A text shown on a camera's screen, or told on a lane.
    void told(int lane, const QString& text, const QString& where) {
        const Station::Lane& l = control(lane).lane();
        for (const Truck& t : m_trucks) {
            if (t.lane != lane || !text.contains(t.plate)) {
                continue;
            }
            // Gone, but the scale has not read empty twice since: the lane cannot know yet.
            const bool justLeft = t.plate == m_lastLeft[lane] && m_emptyReadings[lane] < 2;
            const bool there = t.place == Place::AtCamera || t.onDeckRegion() || justLeft;
            if (!there && t.plate != l.admittedPlate.trimmed() && t.plate != l.waitingPlate.trimmed()) {
                breaks(5, QStringLiteral("%1 \"%2\" names %3, which has left").arg(where, text, t.plate));
            }
        }
    }

    // ---- events ----

    void apply(const Event& e) {
        if (m_violation) {
            return;
        }
        trace(QString::fromStdString(describe(e)));
        const int lane = e.lane;
        switch (e.kind) {
        case Ev::Reading:
            read(e.arg);
            break;
        case Ev::CurtainTick:
            curtainTick();
            break;
        case Ev::WeighTick:
            weighing(lane).WeighTimerTick();
            break;
        case Ev::LikeTick:
            if (timers.isActive(lane, Station::LaneTimer::Like)) {
                control(lane).LikeTimerTick();
            }
            break;
        case Ev::Advance:
            timers.advance(e.arg);
            break;
        case Ev::Arrive:
            arrive(lane, e.arg);
            break;
        case Ev::Move:
            move(lane, e.arg);
            break;
        case Ev::HandOpen:
            handOpen(lane, e.arg);
            break;
        case Ev::Pass:
            pass(lane, e.arg);
            break;
        case Ev::Nose:
            if (Truck* d = deckTruck(lane); d != nullptr && d->place == Place::OnDeck) {
                d->nosing = !d->nosing;
            }
            break;
        case Ev::AckMode:
            cameras.ack[Cameras[e.arg / 10 % 4]] = e.arg % 10 % AckCount;
            break;
        case Ev::LateAcks:
            deliver(cameras.late);
            break;
        case Ev::CameraBack: {
            const int camera = Cameras[e.arg % 4];
            if (cameras.ack[camera] == Offline) {
                cameras.ack[camera] = Opens;
            }
            station.OnCameraOnline(camera);
            break;
        }
        case Ev::BackendMode:
            backend.answer = e.arg % AnswerCount;
            break;
        case Ev::Plc:
            curtains.readable = e.arg == 0;
            break;
        case Ev::Clear: {
            talk.yesNo = true;
            const QString earlier = control(lane).lane().earlierTruck.there() ? control(lane).lane().earlierTruck.plate
                                                                              : QString();
            control(lane).ClearLane();
            // 清 on a free lane forgot the weighed truck: should it still stand
            // on the scale, it is no longer the lane's (the staff said it has gone).
            Truck* d = deckTruck(lane);
            if (d != nullptr && !earlier.isEmpty() && d->plate == earlier && !control(lane).lane().earlierTruck.there()) {
                d->lanes = false;
            }
            break;
        }
        case Ev::ChangePlate:
            changePlate(lane);
            break;
        case Ev::Down:
            m_staffDown = lane;
            control(lane).DownClick();
            m_staffDown = 0;
            break;
        case Ev::Reload:
            station.ReloadConfiguration();
            // The reload clears the lanes' readings: the lane knows nothing of
            // its scale until the scale timer (700 ms) reads it again, and the
            // world gives it that reading before anything else happens.
            read(0);
            break;
        case Ev::AutoClear:
            core.settings.finishWeightAutoClear = e.arg != 0;
            break;
        }
        deliver(cameras.soon);
        settle();
        if (tracing()) {
            const Station::Lane& l = control(lane).lane();
            trace(QStringLiteral("  lane %1: admitted \"%2\" done %3, its truck at %4, earlier truck \"%5\" at %6, owed exit "
                                 "\"%7\"")
                      .arg(lane)
                      .arg(l.admittedPlate)
                      .arg(l.done)
                      .arg(static_cast<int>(l.truck.place))
                      .arg(l.earlierTruck.plate)
                      .arg(static_cast<int>(l.earlierTruck.place))
                      .arg(l.owedExit.plate));
        }
    }

    // Invariant 4: the lane cleared, a new truck is weighed within a bounded
    // number of ticks, or once the staff pressed 清 twice.
    void recover(int lane) {
        if (m_violation) {
            return;
        }
        heal();
        if (drive(lane)) {
            return;
        }
        talk.yesNo = true;
        control(lane).ClearLane();
        control(lane).ClearLane();
        settle();
        if (!drive(lane)) {
            const Station::Lane& l = control(lane).lane();
            breaks(4, QStringLiteral("lane %1 weighs no new truck, also after 清 twice (admitted \"%2\", earlier truck "
                                     "%3 at place %4, waiting \"%5\")")
                          .arg(lane)
                          .arg(l.admittedPlate, l.earlierTruck.plate)
                          .arg(static_cast<int>(l.earlierTruck.place))
                          .arg(l.waitingPlate));
        }
    }

    Station::MainScreenState core;
    WorldTalk talk{*this};
    WorldBackend backend{*this};
    WorldCameras cameras{*this};
    WorldTimers timers;
    LaneFakes::Scale scale;
    LaneFakes::Curtains curtains;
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
        l.timers = &timers;
        l.plateEvents = &cameras;
        l.scale = &scale;
        l.curtains = &curtains;
        l.devices = &devices;
        l.stationBackend = &stationBackend;
        l.stationTimers = &timers;
        return l;
    }
    LaneControl& control(int lane) { return station.lane(lane); }
    LaneWeighing& weighing(int lane) { return lane == 2 ? weighB : weighA; }

    void deliver(std::vector<std::function<void()>>& acks) {
        for (int guard = 0; guard < 100 && !acks.empty(); ++guard) {
            auto now = std::move(acks);
            acks.clear();
            for (auto& ack : now) {
                ack();
            }
        }
    }

    // One reading of both scales, as the world stands.
    void read(int how) {
        QStringList ports;
        for (int lane : {1, 2}) {
            const Truck* d = deckTruck(lane);
            const int kg = d == nullptr ? 0 : d->place == Place::OnDeck ? d->kg : d->kg / 2;
            const bool stable = how != 2 && (d == nullptr || d->place == Place::OnDeck);
            ports << QStringLiteral("\"COM%1\":{\"value\":\"%2\",\"stable\":\"%3\"}")
                         .arg(lane)
                         .arg(kg)
                         .arg(stable ? QStringLiteral("true") : QStringLiteral("false"));
        }
        scale.answer = how == 1 ? QStringLiteral("{\"code\":1,\"message\":\"读数失败\"}")
                                : QStringLiteral("{\"code\":0,") + ports.join(QLatin1Char(',')) + QLatin1Char('}');
        const quint64 before[] = {core.input.readingsTaken, core.output.readingsTaken};
        station.weightTimerTimer();
        for (int lane : {1, 2}) {
            if (control(lane).lane().readingsTaken != before[lane - 1]) {
                weighing(lane).OnScaleReading();
            }
        }
        if (how == 1) {
            return; // a failed reading counts neither way
        }
        for (int lane : {1, 2}) {
            m_emptyReadings[lane] = deckTruck(lane) == nullptr ? m_emptyReadings[lane] + 1 : 0;
        }
    }

    void curtainTick() {
        for (int lane : {1, 2}) {
            const Truck* d = deckTruck(lane);
            const int left = lane == 1 ? 1 : 2;
            const auto side = [&](int camera) { return camera == left ? 0 : 1; };
            bool broken[2] = {false, false};
            if (d != nullptr) {
                if (d->place == Place::Entering) {
                    broken[side(d->entryCamera)] = true;
                } else if (d->place == Place::Leaving || d->nosing) {
                    broken[side(d->exitCamera)] = true;
                }
            }
            for (int s = 0; s < 2; ++s) {
                curtains.inputs[QStringLiteral("X%1").arg((lane - 1) * 2 + s)] =
                    broken[s] ? QStringLiteral("1") : QStringLiteral("0");
            }
        }
        station.rasterTimerTimer();
    }

    static int cameraOf(int lane, int side) { return lane == 1 ? (side == 0 ? 1 : 11) : (side == 0 ? 2 : 12); }

    void arrive(int lane, int side) {
        const int camera = cameraOf(lane, side);
        if (m_setup.mode(camera) == 0) {
            return;
        }
        Truck* t = truckAt(camera);
        if (t == nullptr) {
            Truck n;
            n.lane = lane;
            n.plate = (lane == 1 ? QStringLiteral("粤A") : QStringLiteral("粤B")) + QString::number(10000 + ++m_serial);
            n.kg = 20000 + 130 * m_serial;
            n.entryCamera = camera;
            n.exitCamera = Station::LaneDescription::forNumber(lane).exitCameraFor(camera);
            backend.flags[n.plate] = 1;
            m_trucks.push_back(n);
            t = &m_trucks.back();
        }
        Station::PlateEventData event;
        event.plate = t->plate;
        event.colour = QStringLiteral("蓝色");
        cameras.events[camera] = event;
        trace(QStringLiteral("plate %1 at camera %2, the lane reads %3 (valid %4)")
                  .arg(t->plate)
                  .arg(camera)
                  .arg(control(lane).lane().weightValue)
                  .arg(control(lane).lane().weightValid));
        station.OnPlateRecognised(camera);
    }

    bool barrierOpen(int camera) const { return m_open.count(camera) > 0; }

    void move(int lane, int side) {
        if (Truck* d = deckTruck(lane)) {
            if (d->place == Place::Leaving) {
                d->place = Place::Gone;
                m_lastLeft[lane] = d->plate;
                m_open.erase(d->exitCamera); // it closes behind the truck
                m_emptyReadings[lane] = 0;
            } else if (d->place == Place::Entering) {
                d->place = Place::OnDeck;
                m_open.erase(d->entryCamera);
            } else if (barrierOpen(d->exitCamera)) {
                d->place = Place::Leaving;
                d->nosing = false;
            } else {
                return;
            }
        } else {
            const LaneControl& c = control(lane);
            const int first = side == 0 ? c.description().leftCamera : c.description().rightCamera;
            const int second = side == 0 ? c.description().rightCamera : c.description().leftCamera;
            // A truck drives on through its open barrier once the lane has admitted it.
            const QString admitted = c.lane().admittedPlate.trimmed();
            Truck* t = nullptr;
            for (int camera : {first, second}) {
                Truck* at = truckAt(camera);
                if (at != nullptr && barrierOpen(camera) && at->plate == admitted) {
                    t = at;
                    break;
                }
            }
            if (t == nullptr || m_emptyReadings[lane] < m_setup.gap) {
                return;
            }
            t->place = Place::Entering;
        }
        read(0); // the readings follow the truck: the lane sees every step
    }

    void handOpen(int lane, int which) {
        if (which == 0) {
            if (Truck* d = deckTruck(lane); d != nullptr && d->place == Place::OnDeck) {
                barrierOpens(d->exitCamera);
            }
            return;
        }
        const QString admitted = control(lane).lane().admittedPlate.trimmed();
        for (const Truck& t : m_trucks) {
            if (t.lane == lane && t.place == Place::AtCamera && t.plate == admitted) {
                barrierOpens(t.entryCamera);
            }
        }
    }

    void pass(int lane, int side) {
        arrive(lane, side);
        const Truck* at = truckAt(cameraOf(lane, side));
        const QString plate = at != nullptr ? at->plate : QString();
        for (int step = 0; step < 12 && !m_violation; ++step) {
            move(lane, side);
            read(0);
            read(0);
            weighing(lane).WeighTimerTick();
            timers.advance(1000);
            deliver(cameras.soon);
            settle();
            if (backend.flags[plate] > 1) {
                return; // weighed: what follows is the sequence's
            }
        }
    }

    void changePlate(int lane) {
        const Station::Lane& l = control(lane).lane();
        QString plate = l.admittedPlate.trimmed();
        if (plate.isEmpty()) {
            // A free lane: the truck on the scale that is no longer any visit's,
            // else one at a camera. The typed plate is admitted at the camera
            // of the lane's last plate event, so the staff type it only for a
            // truck that came in there (another one's barriers would be wrong).
            const Truck* d = deckTruck(lane);
            if (d != nullptr && (!d->lanes || !weighed(*d))) {
                if (d->entryCamera == l.lastCamera) {
                    plate = d->plate;
                }
            } else if (const Truck* t = truckAt(l.lastCamera)) {
                plate = t->plate;
            }
        }
        if (plate.isEmpty()) {
            return;
        }
        talk.plate = plate;
        control(lane).ChangePlate();
    }

    // What follows from the event for the world: barriers that close by
    // themselves, trucks admitted, trucks left on the scale by a visit that ended.
    void settle() {
        for (auto it = m_open.begin(); it != m_open.end();) {
            it = timers.now - it->second > 20000 ? m_open.erase(it) : std::next(it);
        }
        for (int lane : {1, 2}) {
            const Station::Lane& l = control(lane).lane();
            for (Truck& t : m_trucks) {
                if (t.lane != lane || t.place == Place::Gone) {
                    continue;
                }
                if (l.admittedPlate.trimmed() == t.plate) {
                    t.admittedVisit = l.visit;
                } else if (t.onDeckRegion() && t.lanes && t.admittedVisit != 0 && !weighed(t) &&
                           l.visit != t.admittedVisit) {
                    t.lanes = false; // cleared unweighed while on the scale: no longer the lane's
                }
            }
        }
    }

    // Everything answers again: the back-end, the cameras, the PLC.
    void heal() {
        backend.answer = Ok;
        for (int camera : Cameras) {
            const bool back = cameras.ack[camera] == Offline;
            cameras.ack[camera] = Opens;
            if (back) {
                station.OnCameraOnline(camera);
            }
        }
        deliver(cameras.late);
        deliver(cameras.soon);
        curtains.readable = true;
    }

    // The scale cleared (every truck of the lane drives away), the new truck
    // at the lane's camera, driven on as soon as its barrier opens; True once
    // its weighing is recorded within the bound.
    bool drive(int lane) {
        for (int camera : Cameras) {
            if (laneOf(camera) == lane) {
                m_open.erase(camera);
            }
        }
        for (Truck& t : m_trucks) {
            if (t.lane == lane && t.place != Place::Gone) {
                t.place = Place::Gone;
                m_emptyReadings[lane] = 0;
            }
        }
        for (int i = 0; i < m_setup.gap; ++i) {
            read(0);
        }
        const LaneControl& c = control(lane);
        const int left = c.description().leftCamera;
        const int right = c.description().rightCamera;
        // The camera of the tight sequences that lets a truck on a loaded scale, else the entry camera.
        int side = m_setup.mode(left) > 0 ? 0 : 1;
        if (m_setup.tight() && m_setup.mode(right) == 4) {
            side = 1;
        }
        arrive(lane, side);
        settle();
        const Truck* truck = &m_trucks.back();
        const QString plate = truck->plate;
        // A tight queue: the truck is let on by hand at once, however few empty readings were between.
        if (m_setup.tight() && control(lane).lane().admittedPlate.trimmed() == plate) {
            barrierOpens(truck->entryCamera);
        }
        for (int round = 0; round < DriveRounds; ++round) {
            if (backend.flags[plate] > 1) {
                return true;
            }
            move(lane, side);
            read(0);
            curtainTick();
            if (round % 14 == 13) {
                weighing(lane).WeighTimerTick();
                if (timers.isActive(lane, Station::LaneTimer::Like)) {
                    control(lane).LikeTimerTick();
                }
            }
            timers.advance(700);
            deliver(cameras.soon);
            settle();
            if (m_violation) {
                return true; // reported as it is
            }
        }
        return backend.flags[plate] > 1;
    }

public:
    static constexpr int DriveRounds = 100;

private:
    SequenceSetup m_setup;
    std::vector<Truck> m_trucks;
    std::map<int, qint64> m_open; // camera -> when its barrier opened
    std::map<int, int> m_emptyReadings{{1, 2}, {2, 2}};
    std::map<int, QString> m_lastLeft; // the truck that left the lane's scale last
    std::map<std::pair<int, quint64>, int> m_recorded;
    std::optional<std::string> m_violation;
    int m_staffDown = 0;
    int m_serial = 0;
};

// ---- the ports' answers --------------------------------------------------------------------------------------------

bool WorldCameras::openGate(int camera) {
    const int mode = ack.at(camera);
    if (mode == Offline) {
        return false;
    }
    m_run.barrierCommand(camera);
    if (mode != Refuses) {
        m_run.barrierOpens(camera);
    }
    return mode == Opens;
}

bool WorldCameras::postOpenGate(int camera, std::function<void(bool opened)> done) {
    const int mode = ack.at(camera);
    if (mode == Offline) {
        return false;
    }
    m_run.barrierCommand(camera);
    if (mode != Refuses) {
        m_run.barrierOpens(camera);
    }
    auto answer = [done, opened = mode == Opens || mode == Late] {
        if (done) {
            done(opened);
        }
    };
    (mode == Opens || mode == Refuses ? soon : late).push_back(answer);
    return true;
}

bool WorldTalk::AnnounceLane(const QString& text, int lane) {
    if (lane == 1 || lane == 2) {
        m_run.told(lane, text, QStringLiteral("lane %1 told").arg(lane));
    }
    return true;
}

bool WorldCameras::showLedText(int camera, const QString& text) {
    m_run.told(Run::laneOf(camera), text, QStringLiteral("camera %1 shows").arg(camera));
    return ack.at(camera) != Offline;
}

bool WorldBackend::isWeigh(TVCarWeightInfo& rec, int) {
    if (answer != Ok) {
        fail(rec, answer);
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
    rec.code = 0;
    rec.outcome = CallOutcome::Answered;
    rec.tableCode = QStringLiteral("pur_arrival_entry");
    rec.carFlag = QString::number(it->second);
    rec.billId = QStringLiteral("B") + plate;
    rec.billNo = QStringLiteral("DH") + plate;
    rec.entryId = QStringLiteral("E") + plate;
    rec.shipFlag = QStringLiteral("0");
    return true;
}

bool WorldBackend::weigh(TVCarWeightInfo& rec, int from) {
    m_run.weighingCall(rec, from);
    const QString plate = rec.carNo.trimmed();
    if (answer == Refused || answer == Http500 || flags[plate] != from) {
        fail(rec, answer == Ok ? Refused : answer);
        return false;
    }
    flags[plate] = from + 1;
    m_run.weighingRecorded(plate);
    if (answer == Lost) {
        fail(rec, Lost);
        return false;
    }
    rec.code = 0;
    rec.outcome = CallOutcome::Answered;
    rec.msg = QStringLiteral("称重成功");
    return true;
}

// ---- sequences -----------------------------------------------------------------------------------------------------

SequenceSetup makeSetup(std::mt19937& rng) {
    SequenceSetup s;
    const int modes[] = {1, 1, 2, 4};
    for (int& m : s.modes) {
        m = modes[rng() % 4];
    }
    s.curtains[0] = rng() % 2 == 0;
    s.curtains[1] = rng() % 2 == 0;
    s.autoClear = rng() % 2 == 0;
    if (rng() % 4 == 0) {
        s.gap = static_cast<int>(rng() % 2);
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
        {Ev::Reading, 20},    {Ev::CurtainTick, 8}, {Ev::WeighTick, 9},  {Ev::LikeTick, 4},    {Ev::Advance, 7},
        {Ev::Arrive, 9},      {Ev::Move, 16},       {Ev::HandOpen, 2},   {Ev::Nose, 1},        {Ev::AckMode, 5},
        {Ev::LateAcks, 2},    {Ev::CameraBack, 1},  {Ev::BackendMode, 3}, {Ev::Plc, 1},        {Ev::Clear, 2},
        {Ev::ChangePlate, 1}, {Ev::Down, 2},        {Ev::Reload, 1},     {Ev::AutoClear, 1},  {Ev::Pass, 6},
    };
    int total = 0;
    for (const Weighted& w : table) {
        total += w.weight;
    }
    std::vector<Event> events;
    for (int i = 0; i < count; ++i) {
        int pick = static_cast<int>(rng() % total);
        Ev kind = Ev::Reading;
        for (const Weighted& w : table) {
            if (pick < w.weight) {
                kind = w.kind;
                break;
            }
            pick -= w.weight;
        }
        Event e{kind, rng() % 3 == 0 ? 2 : 1, 0};
        switch (kind) {
        case Ev::Reading:
            e.arg = rng() % 8 == 0 ? 1 : rng() % 10 == 0 ? 2 : 0;
            break;
        case Ev::Advance:
            e.arg = 1000 + static_cast<int>(rng() % 5000);
            break;
        case Ev::Arrive:
        case Ev::Move:
        case Ev::Pass:
        case Ev::HandOpen:
        case Ev::Plc:
        case Ev::AutoClear:
            e.arg = static_cast<int>(rng() % 2);
            break;
        case Ev::AckMode:
            e.arg = static_cast<int>(rng() % 4) * 10 + static_cast<int>(rng() % AckCount);
            break;
        case Ev::CameraBack:
            e.arg = static_cast<int>(rng() % 4);
            break;
        case Ev::BackendMode:
            e.arg = rng() % 2 == 0 ? Ok : static_cast<int>(rng() % AnswerCount);
            break;
        default:
            break;
        }
        events.push_back(e);
    }
    return events;
}

// The events, then the drive of invariant 4 on both lanes; the first violation.
std::optional<std::string> play(const SequenceSetup& setup, const std::vector<Event>& events) {
    Clock::setForTests([] { return QDateTime(QDate(2026, 12, 15), QTime(10, 0, 0)); });
    auto run = std::make_unique<Run>(setup);
    for (const Event& e : events) {
        run->apply(e);
    }
    run->recover(1);
    run->recover(2);
    return run->violation();
}

// Drops events while the sequence still fails: halves first, then single events.
std::vector<Event> shrink(const SequenceSetup& setup, std::vector<Event> events) {
    for (size_t chunk = std::max<size_t>(1, events.size() / 2); chunk >= 1; chunk /= 2) {
        bool dropped = true;
        while (dropped) {
            dropped = false;
            for (size_t at = 0; at + chunk <= events.size(); ++at) {
                std::vector<Event> fewer = events;
                fewer.erase(fewer.begin() + static_cast<long>(at), fewer.begin() + static_cast<long>(at + chunk));
                if (play(setup, fewer)) {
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
    // The debug logs are not what this test reads: thousands of sequences write less without them.
    void SetUp() override { velkLogUnit::SetLogDebugEnabled(false); }
    void TearDown() override {
        velkLogUnit::SetLogDebugEnabled(true);
        Clock::setForTests({});
        UnitOrvane::Loadometer = TOVBaseLoadometer();
        for (TOVBaseConfig* item : UnitOrvane::LoadedConfigItems()) {
            UnitOrvane_BaseLoadometer::OVClearConfig(*item);
        }
    }
};

// WS_LANE_REPLAY="<seed>: <events>" plays those events with the seed's setup
// (a failure's shortest sequence as the test printed it); WS_LANE_TRACE shows them.
TEST_F(LaneInvariants, ReplayOfAPrintedSequence) {
    const char* replay = std::getenv("WS_LANE_REPLAY");
    if (replay == nullptr) {
        GTEST_SKIP() << "WS_LANE_REPLAY not set";
    }
    const std::string text = replay;
    std::mt19937 rng(static_cast<std::mt19937::result_type>(std::atoi(text.c_str())));
    const SequenceSetup setup = makeSetup(rng);
    const std::vector<Event> events = parseEvents(text.substr(std::min(text.find(':') + 1, text.size())));
    const std::optional<std::string> violation = play(setup, events);
    EXPECT_FALSE(violation) << setup.text() << ": " << *violation;
}

TEST_F(LaneInvariants, HoldOverRandomSequencesOfEvents) {
    const int sequences = envNumber("WS_LANE_SEQUENCES", 1500);
    const int firstSeed = envNumber("WS_LANE_SEED", 1);
    QElapsedTimer clock;
    clock.start();
    int failures = 0;
    for (int seed = firstSeed; seed < firstSeed + sequences && failures < 3; ++seed) {
        std::mt19937 rng(static_cast<std::mt19937::result_type>(seed));
        const SequenceSetup setup = makeSetup(rng);
        const std::vector<Event> events = makeEvents(rng, 5 + static_cast<int>(rng() % 50));
        const std::optional<std::string> violation = play(setup, events);
        if (!violation) {
            continue;
        }
        ++failures;
        const std::vector<Event> shortest = shrink(setup, events);
        std::ostringstream os;
        os << "seed " << seed << " (" << setup.text() << "): " << *play(setup, shortest) << "\n  shortest of "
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
