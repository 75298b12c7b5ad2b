#include "station/core/LaneControl.h"
#include "station/core/LaneStaffTexts.h"

#include "backend/UnitKestrom.h"
#include "backend/UnitOrvane.h"
#include "foundation/NumberFormat.h"
#include "foundation/velkLogUnit.h"

#include <cmath>
#include <exception>
#include <utility>

namespace Station {

LaneControl::LaneControl(MainScreenState& core, int laneNumber, LanePorts ports)
    : m_core(core), m_lane(core.lane(laneNumber)), m_ports(ports) {}

int LaneControl::recognitionMode(int camera) const {
    const LaneSettings& s = m_core.settings.lane(description().number);
    bool ok = false;
    int mode = 0;
    if (camera == description().leftCamera) {
        mode = s.leftEnabled.trimmed().toInt(&ok);
    } else if (camera == description().rightCamera) {
        mode = s.rightEnabled.trimmed().toInt(&ok);
    }
    return ok ? mode : 0;
}

QString LaneControl::text(const char* pattern) const {
    return QString::fromUtf8(pattern).arg(description().letter);
}

void LaneControl::logVisitEnded(const QString& what) const {
    velkLogUnit::WriteLogFile(what + QStringLiteral(" (车道已换车, 不再继续)"),
                              description().settingsPrefix + QStringLiteral("velkLane"), true);
}

double LaneControl::emptyThreshold() const {
    return NumberFormat::toDouble(m_core.emptyWeight, 0.2);
}

double LaneControl::weight() const {
    return NumberFormat::toDouble(m_lane.weightValue, 0.0);
}

bool LaneControl::scaleEmpty() const {
    return m_lane.scaleRead() && m_lane.weightValid && weight() <= emptyThreshold();
}

DeckKnowledge LaneControl::deck() const {
    const Lane& l = m_lane;
    const LaneTruck* holder = nullptr;
    if (earlierTruckOnScale()) {
        holder = &l.earlierTruck;
    } else if (l.truck.visit == l.visit && l.truck.onTheScale()) {
        holder = &l.truck;
    }
    using State = DeckKnowledge::State;
    using Doubt = DeckKnowledge::Doubt;
    DeckKnowledge d;
    if (holder != nullptr) {
        d.plate = holder->plate;
        d.visit = holder->visit;
    }
    if (!l.scaleRead()) {
        d.state = State::Unknown;
        d.doubt = Doubt::NotRead;
    } else if (l.leave && !l.isFree() && holder != &l.earlierTruck && !scaleEmpty()) {
        // Sent off unweighed: the load is its truck's on its way off, or already the next one's.
        d.state = State::Unknown;
        d.doubt = Doubt::SentOff;
        d.plate = l.admittedPlate.trimmed();
        d.visit = l.visit;
    } else if (holder != nullptr) {
        d.state = holder->loadInDoubt ? State::Unknown : State::TruckLoad;
        d.doubt = holder->loadInDoubt ? Doubt::HolderInDoubt : Doubt::None;
    } else if (scaleEmpty()) {
        d.state = State::Empty;
        d.doubt = Doubt::None;
    } else {
        d.state = State::Unknown;
        d.doubt = Doubt::LoadOfNoTruck;
    }
    return d;
}

void LaneControl::ResetLane() {
    Lane& l = m_lane;
    // A truck cleared before it came on while its entry barrier's answer is out still stands at that barrier.
    if (m_entryAsked && m_entryAsked->visit == l.visit) {
        m_entryAsked->clearedWaiting = l.truck.visit == l.visit && l.truck.place == TruckPlace::Waiting;
    }
    // A weighed truck that has not gone, or a truck last seen on the scale,
    // stays in the lane's care: until it is off the scale the load is its
    // own, until it has gone its exit barrier may be owed.
    if (l.truck.visit == l.visit && l.truck.there() && l.truck.place != TruckPlace::Waiting) {
        const bool weighed = l.truck.weighed();
        if (l.earlierTruck.there()) {
            truckGone(l.earlierTruck, weighed ? QStringLiteral("另一车辆已过磅") : QStringLiteral("另一车辆已上磅"));
        }
        l.earlierTruck = l.truck;
        l.earlierTruck.unconfirmedWeighing = l.unconfirmedWeighing;
        if (!weighed) {
            tellClearedTruckOnTheScale();
        }
        truckReading(l.earlierTruck);
    } else if (l.truck.visit == l.visit && l.truck.place == TruckPlace::Waiting &&
               (l.truck.entryOpened || (m_entryAsked && m_entryAsked->visit == l.visit))) {
        // Its barrier opened (or its answer is still out) and the lane has not
        // seen it come on: it may be driving on still.
        l.mayBeDrivingOn = l.truck.plate;
        velkLogUnit::WriteLogFile(QStringLiteral("车号:") + l.truck.plate +
                                      text(" 已清除,其入口道闸已开,地磅%1上来车需工作人员确认"),
                                  description().settingsPrefix + QStringLiteral("velkLane"), true);
    }
    l.truck = LaneTruck{};
    l.done = false;
    l.leave = false;
    l.loadReadFrom.reset();
    l.admittedPlate.clear();
    l.admittedPicture.clear();
    l.phase.clear();
    l.admittedPhase.clear();
    l.weighingStopped = false;
    l.unconfirmedWeighing.reset();
    l.carFlag.clear();
    l.entryId.clear();
    l.billId.clear();
    l.tableCode.clear();
    l.entryCamera = NoCamera;
    l.weightTaken.clear();
    l.testWeight = QStringLiteral("0.00");
    l.imageLeft.clear();
    l.imageRight.clear();
    l.imageLeftUrl.clear();
    l.imageRightUrl.clear();
    UnitKestrom::VCarWeightInfo_init(l.weighInfo);
    l.ticks = 0;
    // A signal dropped here is no read of the curtain clearing: the readings
    // taken so far may show a truck where it stood in it, whatever the next
    // read brings.
    if (l.leftCurtainState != QLatin1String("0") || l.rightCurtainState != QLatin1String("0")) {
        l.curtainsChangedAt = l.readingsTaken;
    }
    l.leftCurtainState = QStringLiteral("0");
    l.rightCurtainState = QStringLiteral("0");
    l.leftCurtainLatch = QStringLiteral("0");
    l.rightCurtainLatch = QStringLiteral("0");
    l.exitPassageSpent = false;
    l.buttonBusy = false;
    l.downButtonRed = false;
    l.likeCount = QStringLiteral("0");
    ++l.visit;
}

bool LaneControl::anotherPlateWaits() const {
    // The admitted truck read again under the plate its camera knows it by
    // (its bill names it otherwise) is no other truck.
    return anotherPlateWaitsBesides(m_lane.admittedPlate.trimmed()) && !admittedTruckIs(m_lane.waitingPlate.trimmed());
}

bool LaneControl::anotherPlateWaitsBesides(const QString& plate) const {
    const QString waiting = m_lane.waitingPlate.trimmed();
    return !waiting.isEmpty() && waiting.compare(plate, Qt::CaseInsensitive) != 0;
}

void LaneControl::startLikeRetries() {
    const int lane = description().number;
    if (!m_ports.timers->isActive(lane, LaneTimer::Like)) {
        m_lane.likeCount = QStringLiteral("0");
        m_ports.timers->start(lane, LaneTimer::Like);
    }
}

void LaneControl::forgetWaitingPlate() {
    m_lane.waitingPlate.clear();
    m_lane.waitingPicture.clear();
    m_lane.parkedPlate.clear();
    m_lane.lastCamera = NoCamera;
    m_typedWaitingPlate.clear();
}

void LaneControl::FinishLane(bool force) {
    try {
        const bool differs = anotherPlateWaits();
        ResetLane();
        if (!differs) {
            forgetWaitingPlate();
            return;
        }
        AdmitPlate(m_lane.waitingPlate.trimmed(), m_lane.waitingPicture.trimmed(), force, m_lane.lastCamera);
    } catch (const std::exception& e) {
        velkLogUnit::WriteLogTo(QString::fromUtf8(e.what()),
                                m_core.appKey + QStringLiteral("_finishWeight") + description().letter);
    }
}

void LaneControl::lateAnswerHandled() const {
    try {
        if (m_afterLateAnswer) {
            m_afterLateAnswer();
        }
    } catch (...) {
        velkLogUnit::WriteErrorLog(QStringLiteral("camera answer: screen not shown"));
    }
}

bool LaneControl::postGate(int camera, std::function<void(bool opened)> answered) {
    if (m_ports.cameras == nullptr) {
        return false;
    }
    std::weak_ptr<bool> alive = m_alive;
    // Answered within the call, the caller shows the lane itself.
    const auto asking = std::make_shared<bool>(true);
    ++m_answersOut;
    const bool sent =
        m_ports.cameras->postOpenGate(camera, [this, alive, asking, answered = std::move(answered)](bool opened) {
            if (alive.expired()) {
                return;
            }
            --m_answersOut;
            try {
                answered(opened);
            } catch (const std::exception& e) {
                velkLogUnit::WriteErrorLog(QStringLiteral("开闸应答: ") + QString::fromUtf8(e.what()));
            } catch (...) {
                velkLogUnit::WriteErrorLog(QStringLiteral("开闸应答: unknown error"));
            }
            if (!*asking) {
                lateAnswerHandled();
            }
        });
    *asking = false;
    if (!sent) {
        --m_answersOut;
    }
    return sent;
}

bool LaneControl::OpenExitGate(std::function<void(bool opened)> done) {
    // An answer that came within the call is the result.
    const auto inlineAnswer = std::make_shared<std::optional<bool>>();
    const auto asking = std::make_shared<bool>(true);
    const bool sent = sendExitGate([inlineAnswer, asking, done = std::move(done)](bool opened) {
        if (*asking) {
            *inlineAnswer = opened;
        }
        if (done) {
            done(opened);
        }
    });
    *asking = false;
    return sent && inlineAnswer->value_or(true);
}

bool LaneControl::sendExitGate(std::function<void(bool opened)> done) {
    const int entry = m_lane.entryCamera;
    const QString plate = m_lane.admittedPlate.trimmed();
    if (entry == NoCamera) {
        // A plate typed in names no camera: which end the truck leaves by is
        // the staff's to say (下磅), so nothing opens by itself.
        velkLogUnit::WriteErrorLog(text("地磅%1 出口道闸未能打开: 手工输入车牌,没有入口摄像头 车号:") + plate);
        return false;
    }
    if (m_ports.cameras == nullptr) {
        return false;
    }
    const int exit = description().exitCameraFor(entry);
    const auto shut = [this, exit, plate] {
        velkLogUnit::WriteErrorLog(text("地磅%1 出口道闸未能打开: 摄像头") + QString::number(exit) +
                                   QStringLiteral(" 车号:") + plate);
    };
    const bool sent = exit != NoCamera && postGate(exit, [shut, done = std::move(done)](bool opened) {
                          if (!opened) {
                              shut();
                          }
                          if (done) {
                              done(opened);
                          }
                      });
    m_ports.cameras->resetPlateMailbox(entry, description().number);
    if (!sent) {
        shut();
    }
    return sent;
}

void LaneControl::tellClearedTruckOnTheScale() {
    const LaneTruck& t = m_lane.earlierTruck;
    const QString line = QStringLiteral("车号:") + t.plate + text(" 未过磅已清除,其重量仍在地磅%1上,下一车辆等地磅清空后再过磅;") +
                         QString::fromUtf8(TypeClearedTruckText) + t.plate + text(OrLetItOffText);
    velkLogUnit::WriteLogFile(line, description().settingsPrefix + QStringLiteral("velkLane"), true);
    if (m_ports.talk != nullptr) {
        m_ports.talk->MemoLog(line);
    }
}

void LaneControl::RetellHolds() {
    const LaneTruck& t = m_lane.earlierTruck;
    if (t.place == TruckPlace::OnScale) {
        tellClearedTruckOnTheScale();
    }
    m_lane.loadOfNoTruckReadings = 0;
    m_lane.loadOfNoTruckTold = false;
}

void LaneControl::WeighingEnded() {
    if (std::exchange(m_plateChangeRefusedWhileWeighing, false)) {
        RetellHolds();
    }
}

void LaneControl::TruckWeighed() {
    Lane& l = m_lane;
    LaneTruck& t = l.truck;
    if (t.visit == l.visit && !t.plate.isEmpty() && (t.place == TruckPlace::Gone || t.place == TruckPlace::OffScale)) {
        return; // weighed and seen leaving the scale in this visit already
    }
    if (t.visit != l.visit) {
        t = LaneTruck{};
        t.visit = l.visit;
    }
    t.plate = l.admittedPlate.trimmed();
    t.entryCamera = l.entryCamera;
    if (t.place != TruckPlace::Weighed) {
        t.place = TruckPlace::Weighed;
        t.emptyReadings = 0;
        t.emptySinceWeighed = 0;
        double at = 0.0;
        t.weighedAt = NumberFormat::tryParse(l.weightTaken.trimmed(), at) ? std::optional<double>(at) : std::nullopt;
    }
}

void LaneControl::OpenExitGateForTruck(bool byStaff, std::function<void(bool opened)> then) {
    Lane& l = m_lane;
    if (l.done) {
        TruckWeighed();
    }
    const QString plate = l.admittedPlate.trimmed();
    int exit = description().exitCameraFor(l.entryCamera);
    // A plate typed in: the staff's 下磅 opens the end opposite the camera that last read the truck.
    const bool typedExit = exit == NoCamera && byStaff;
    if (typedExit) {
        exit = description().exitCameraFor(cameraThatLastRead(plate));
    }
    const quint64 visit = l.visit;
    if (m_exitAsked.count(visit) > 0) {
        // Its answer decides: the same barrier is not asked for twice at once.
        velkLogUnit::WriteLogFile(QStringLiteral("车号:") + plate + text(" 地磅%1出口道闸指令已发出,等待摄像头应答"),
                                  description().settingsPrefix + QStringLiteral("velkLane"), true);
        return;
    }
    // The exit barrier still owed to the truck weighed before waits while this
    // truck stands on the scale; the same barrier opening for this truck pays it.
    const bool earlierOwedHere = l.owedExit.isOwed() && l.owedExit.visit != l.visit && l.owedExit.camera == exit;
    // The weighing ends after its waits (the back-end, the pictures), while
    // the scale is read on: a load read since at another weight than the
    // truck was weighed at is another truck's, driven on as this one left.
    // That load is in doubt, and the barrier is owed instead: the staff are
    // told, and say with 下磅 that the truck is still there.
    LaneTruck& weighed = l.truck;
    if (!byStaff && l.done && exit != NoCamera && weighed.visit == visit && weighed.weighedAt && l.weightValid &&
        !scaleEmpty() && std::abs(weight() - *weighed.weighedAt) > LaneTruck::StandingLoadSpread) {
        velkLogUnit::WriteLogFile(QStringLiteral("车号:") + plate + QStringLiteral(" 过磅重量") +
                                      NumberFormat::format(*weighed.weighedAt, QStringLiteral("0.####")) +
                                      text(",地磅%1现为") + l.weightValue.trimmed() +
                                      QStringLiteral(",出口道闸暂不打开"),
                                  description().settingsPrefix + QStringLiteral("velkLane"), true);
        weighed.loadInDoubt = true;
        if (l.owedExit.isOwed() && l.owedExit.visit != visit) {
            giveUp(l.owedExit, false, QStringLiteral("改为补开车号") + plate + QStringLiteral("的出口道闸"));
        }
        owe(l.owedExit, plate, exit, l.entryCamera, visit);
        retryOwedGates();
        if (then) {
            then(false);
        }
        return;
    }
    const bool beforeOn = l.truck.visit == visit && l.truck.place == TruckPlace::Waiting;
    const ExitAsk ask{visit, plate, exit, l.entryCamera, l.done, beforeOn, earlierOwedHere ? l.owedExit.debt : 0};
    m_exitAsked.insert(visit);
    auto answered = [this, ask, then](bool opened) {
        m_exitAsked.erase(ask.visit);
        exitGateAnswered(ask, opened, then);
    };
    bool sent = false;
    if (!typedExit || exit == NoCamera) {
        sent = sendExitGate(answered);
    } else {
        sent = postGate(exit, [this, answered, exit, plate](bool opened) {
            if (!opened) {
                velkLogUnit::WriteErrorLog(text("地磅%1 出口道闸未能打开: 摄像头") + QString::number(exit) +
                                           QStringLiteral(" 车号:") + plate);
            }
            answered(opened);
        });
        if (!sent) {
            velkLogUnit::WriteErrorLog(text("地磅%1 出口道闸未能打开: 摄像头") + QString::number(exit) +
                                       QStringLiteral(" 车号:") + plate);
        }
    }
    if (!sent) {
        answered(false);
    }
}

void LaneControl::exitGateAnswered(const ExitAsk& ask, bool opened, const std::function<void(bool opened)>& then) {
    Lane& l = m_lane;
    LaneTruck* t = l.truck.visit == ask.visit ? &l.truck : l.earlierTruck.visit == ask.visit ? &l.earlierTruck : nullptr;
    // Weighed when it was sent, or while it was out (a 下磅 during the weighing).
    const bool weighed = ask.weighed || (l.visit == ask.visit && l.done) || (t != nullptr && t->weighed());
    // A weighed truck stays the lane's after its visit, until it has gone; so does a truck cleared
    // unweighed while it holds the load.
    const bool current = l.visit == ask.visit || (weighed && t != nullptr && t->there()) ||
                         (t == &l.earlierTruck && earlierTruckOnScale());
    if (!current) {
        velkLogUnit::WriteLogFile(QStringLiteral("车号:") + ask.plate + text(" 地磅%1出口道闸应答时该车已不在车道(") +
                                      (opened ? QStringLiteral("已开闸") : QStringLiteral("未开闸")) +
                                      QStringLiteral(")"),
                                  description().settingsPrefix + QStringLiteral("velkLane"), true);
        return;
    }
    const bool earlierOwedHere = ask.earlierDebt != 0 && l.owedExit.isOwed() && l.owedExit.debt == ask.earlierDebt;
    if (opened) {
        if (l.owedExit.isOwed() && l.owedExit.visit == ask.visit) {
            l.owedExit.clear();
        } else if (earlierOwedHere) {
            giveUp(l.owedExit, false, QStringLiteral("已随车号") + ask.plate + QStringLiteral("打开"));
        }
        // It opened before the truck came on, and the truck was weighed while the answer was out (its
        // weighing did not ask again): a barrier open in front of nobody may have shut again since,
        // so the weighed truck is owed its way out.
        if (ask.beforeOn && !ask.weighed && ask.exit != NoCamera && t != nullptr && t->place == TruckPlace::Weighed) {
            if (l.owedExit.isOwed() && l.owedExit.visit != ask.visit) {
                giveUp(l.owedExit, false, QStringLiteral("改为补开车号") + ask.plate + QStringLiteral("的出口道闸"));
            }
            velkLogUnit::WriteLogFile(QStringLiteral("车号:") + ask.plate +
                                          text(" 地磅%1出口道闸应答为上磅前的开闸,过磅后补开"),
                                      description().settingsPrefix + QStringLiteral("velkLane"), true);
            owe(l.owedExit, ask.plate, ask.exit, ask.entryCamera, ask.visit);
            askOwedGate(l.owedExit, false, QStringLiteral("(上磅前已开闸)"));
            if (l.owedExit.isOwed() && !l.owedExit.asking) {
                scheduleGateRetry();
            }
        }
        if (then) {
            then(true);
        }
        return;
    }
    // Owed to a weighed truck that has not been seen leaving (a plate typed
    // in, with no camera to open, is told only: 下磅 serves it).
    if (weighed && t != nullptr && t->there() && ask.exit != NoCamera) {
        if (l.owedExit.isOwed() && l.owedExit.visit != ask.visit) {
            // One debt a lane: this truck's takes the place of the earlier one's.
            giveUp(l.owedExit, false,
                   (earlierOwedHere ? QStringLiteral("并入车号") : QStringLiteral("改为补开车号")) + ask.plate +
                       QStringLiteral("的出口道闸"));
        }
        owe(l.owedExit, ask.plate, ask.exit, ask.entryCamera, ask.visit);
    }
    if (m_ports.talk != nullptr) {
        m_ports.talk->AnnounceLane(QStringLiteral("车号:") + ask.plate + text(ExitBarrierFailedText),
                                   description().number);
    }
    if (l.owedExit.isOwed()) {
        scheduleGateRetry();
    }
    if (then) {
        then(false);
    }
}

bool LaneControl::WeighedAfterItsVisit(quint64 visit, const QString& plate) {
    Lane& l = m_lane;
    LaneTruck& t = l.earlierTruck;
    if (t.visit != visit || !t.there() || t.plate.compare(plate, Qt::CaseInsensitive) != 0) {
        return false;
    }
    if (!t.weighed()) {
        t.place = TruckPlace::Weighed;
        t.emptySinceWeighed = 0;
    }
    const int exit = description().exitCameraFor(t.entryCamera);
    // One debt a lane: a later truck's (weighed since) stands.
    if (exit == NoCamera || (l.owedExit.isOwed() && l.owedExit.visit != visit)) {
        return true;
    }
    if (!l.owedExit.isOwed()) {
        owe(l.owedExit, t.plate, exit, t.entryCamera, visit);
    }
    askOwedGate(l.owedExit, false, QStringLiteral("(后台已记录称重)"));
    if (l.owedExit.isOwed() && !l.owedExit.asking) {
        scheduleGateRetry();
    }
    return true;
}

void LaneControl::owe(OwedBarrier& owed, const QString& plate, int camera, int entryCamera, quint64 visit) {
    owed.plate = plate;
    owed.camera = camera;
    owed.entryCamera = entryCamera;
    owed.visit = visit;
    owed.debt = ++m_debts;
    owed.asking = false;
    owed.waiting = false;
    owed.untold = false;
    owed.atCamera.clear();
    owed.readElsewhere = false;
}

QString LaneControl::plateReadAt(int camera) const {
    if (m_ports.plateEvents == nullptr) {
        return {};
    }
    const std::optional<PlateEventData> event = m_ports.plateEvents->lastEvent(camera);
    return event ? NormalisePlate(event->plate.trimmed(), event->colour.trimmed()) : QString();
}

bool LaneControl::anotherTruckAt(const OwedBarrier& owed) const {
    if (owed.atCamera.isEmpty()) {
        return false;
    }
    const QString now = plateReadAt(owed.camera);
    return !now.isEmpty() && now.compare(owed.atCamera, Qt::CaseInsensitive) != 0;
}

void LaneControl::OweEntryGate(const QString& plate, int camera) {
    Lane& l = m_lane;
    owe(l.owedEntry, plate, camera, camera, l.visit);
    tellEntryGateShut(plate, camera);
    scheduleGateRetry();
}

void LaneControl::tellEntryGateShut(const QString& plate, int camera) {
    velkLogUnit::WriteErrorLog(text("地磅%1 入口道闸未能打开: 摄像头") + QString::number(camera) +
                               QStringLiteral(" 车号:") + plate);
    // The entry camera's screen is on the camera that did not open: the driver
    // hears it, and reads it where the camera still takes its screen text.
    const QString told = QStringLiteral("车号:") + plate + text(EntryBarrierFailedText);
    if (m_ports.cameras != nullptr) {
        m_ports.cameras->showLedText(camera, told);
    }
    if (m_ports.talk != nullptr) {
        m_ports.talk->VoiceSpeak(told);
        m_ports.talk->MemoLog(told);
    }
}

void LaneControl::owedTryFailed(OwedBarrier& owed, bool entry) {
    if (entry && owed.untold) {
        owed.untold = false;
        tellEntryGateShut(owed.plate, owed.camera);
    }
}

void LaneControl::giveUp(OwedBarrier& owed, bool entry, const QString& why) {
    if (!owed.isOwed()) {
        return;
    }
    const QString line = QStringLiteral("车号:") + owed.plate +
                         text(entry ? " 地磅%1入口道闸不再补开(" : " 地磅%1出口道闸不再补开(") + why +
                         QStringLiteral(") 摄像头") + QString::number(owed.camera);
    velkLogUnit::WriteLogFile(line, description().settingsPrefix + QStringLiteral("velkLane"), true);
    velkLogUnit::WriteErrorLog(line);
    owed.clear();
}

bool LaneControl::entryGateOwed() {
    OwedBarrier& owed = m_lane.owedEntry;
    if (!owed.isOwed()) {
        return false;
    }
    const LaneTruck& t = m_lane.truck;
    const bool arrived = t.visit == owed.visit && t.onTheScale();
    if (owed.visit == m_lane.visit && !m_lane.done && !m_lane.isFree() && !arrived) {
        return true;
    }
    giveUp(owed, true, arrived ? QStringLiteral("车辆已上磅") : QStringLiteral("车道已换车或已过磅"));
    return false;
}

bool LaneControl::openOwedGate(OwedBarrier& owed, bool entry, const QString& why,
                               std::function<void(bool opened)> answered) {
    if (!owed.isOwed() || m_ports.cameras == nullptr) {
        answered(false);
        return true;
    }
    const QString lane = description().settingsPrefix + QStringLiteral("velkLane");
    if (owed.asking) {
        velkLogUnit::WriteLogFile(QStringLiteral("车号:") + owed.plate +
                                      text(entry ? " 地磅%1入口道闸补开指令已发出,等待摄像头应答"
                                                 : " 地磅%1出口道闸补开指令已发出,等待摄像头应答"),
                                  lane, true);
        return false;
    }
    const OwedBarrier was = owed;
    const auto shut = [this, entry, was, lane] {
        velkLogUnit::WriteLogFile(text(entry ? "地磅%1 入口道闸仍未打开: 摄像头" : "地磅%1 出口道闸仍未打开: 摄像头") +
                                      QString::number(was.camera) + QStringLiteral(" 车号:") + was.plate,
                                  lane, true);
    };
    owed.asking = true;
    const bool sent = postGate(was.camera, [this, entry, was, why, lane, shut, answered](bool opened) {
        OwedBarrier& now = entry ? m_lane.owedEntry : m_lane.owedExit;
        if (!now.isOwed() || now.debt != was.debt) {
            // Settled meanwhile: a late acknowledgement asks for nothing more.
            velkLogUnit::WriteLogFile(text(entry ? "地磅%1 入口道闸补开应答迟到(已不再补开): "
                                                 : "地磅%1 出口道闸补开应答迟到(已不再补开): ") +
                                          (opened ? QStringLiteral("已开闸") : QStringLiteral("未开闸")),
                                      lane, true);
            return;
        }
        now.asking = false;
        if (!opened) {
            shut();
            answered(false);
            return;
        }
        now.clear();
        owedGateOpened(was, entry, why);
        answered(true);
    });
    if (!sent) {
        owed.asking = false;
        shut();
        answered(false);
    }
    return true;
}

QString LaneControl::anotherTruckAtEntry(const OwedBarrier& owed) const {
    const QString now = owed.entryCamera == NoCamera ? QString() : plateReadAt(owed.entryCamera);
    if (now.isEmpty() || now.compare(owed.plate, Qt::CaseInsensitive) == 0) {
        return {};
    }
    for (const LaneTruck* t : {&m_lane.truck, &m_lane.earlierTruck}) {
        if (t->visit == owed.visit && t->isPlate(now)) {
            return {};
        }
    }
    return now;
}

bool LaneControl::owedGateMayOpen(const OwedBarrier& owed, bool entry) const {
    const DeckKnowledge d = deck();
    if (entry) {
        return d.isEmpty() && !anotherTruckAt(owed) && !owed.readElsewhere;
    }
    // Another truck waits at the entry: the weighed truck may have left by
    // the barrier the staff opened for it as that one drove on at a like
    // weight, which the scale cannot tell. The staff say which with 下磅.
    if (!anotherTruckAtEntry(owed).isEmpty()) {
        return false;
    }
    // A load that moves may be its truck driving off: it needs no barrier then.
    const Lane& l = m_lane;
    const bool standing = l.weightValid && l.stableLight && l.weightValue == l.weightValue2 &&
                          l.weightValue == l.weightValue3;
    return d.isLoadOf(owed.plate) && standing;
}

void LaneControl::askOwedGate(OwedBarrier& owed, bool entry, const QString& why) {
    if (!owed.isOwed() || owed.asking || m_ports.cameras == nullptr) {
        return;
    }
    if (!owedGateMayOpen(owed, entry)) {
        if (!owed.waiting) {
            owed.waiting = true;
            const QString line =
                QStringLiteral("车号:") + owed.plate +
                (entry ? (anotherTruckAt(owed) ? text(" 地磅%1入口道闸暂不补开(摄像头前为车号") +
                                                     plateReadAt(owed.camera) + QLatin1Char(')')
                          : owed.readElsewhere ? text(" 地磅%1入口道闸暂不补开(该车已在其他摄像头前识别)")
                                               : text(" 地磅%1入口道闸暂不补开(地磅未清空)"))
                       : text(" 地磅%1出口道闸暂不补开(") +
                             (anotherTruckAtEntry(owed).isEmpty()
                                  ? deck().text()
                                  : QStringLiteral("摄像头") + QString::number(owed.entryCamera) +
                                        QStringLiteral("前已是车号") + anotherTruckAtEntry(owed) +
                                        QStringLiteral(",磅上可能已换车")) +
                             text(OwedExitAskDownText));
            velkLogUnit::WriteLogFile(line, description().settingsPrefix + QStringLiteral("velkLane"), true);
            // The staff decide what the scale cannot: the exit barrier waits for them.
            if (!entry && m_ports.talk != nullptr) {
                m_ports.talk->MemoLog(line);
            }
        }
        return;
    }
    owed.waiting = false;
    owed.asking = true;
    const quint64 debt = owed.debt;
    const QString plate = owed.plate;
    const int camera = owed.camera;
    std::weak_ptr<bool> alive = m_alive;
    const bool sent = m_ports.cameras->postOpenGate(camera, [this, alive, entry, debt, why](bool opened) {
        if (alive.expired()) {
            return;
        }
        try {
            owedGateAnswered(entry, debt, opened, why);
        } catch (const std::exception& e) {
            velkLogUnit::WriteErrorLog(QStringLiteral("道闸补开: ") + QString::fromUtf8(e.what()));
        } catch (...) {
            velkLogUnit::WriteErrorLog(QStringLiteral("道闸补开: unknown error"));
        }
    });
    if (!sent) {
        // Not sent (off line, or a camera that stopped answering): the next try asks again.
        OwedBarrier& now = entry ? m_lane.owedEntry : m_lane.owedExit;
        velkLogUnit::WriteLogFile(text(entry ? "地磅%1 入口道闸补开未能发出: 摄像头" : "地磅%1 出口道闸补开未能发出: 摄像头") +
                                      QString::number(camera) + QStringLiteral(" 车号:") + plate,
                                  description().settingsPrefix + QStringLiteral("velkLane"), true);
        if (now.debt == debt) {
            now.asking = false;
            owedTryFailed(now, entry);
        }
    }
}

void LaneControl::owedGateAnswered(bool entry, quint64 debt, bool opened, const QString& why) {
    OwedBarrier& owed = entry ? m_lane.owedEntry : m_lane.owedExit;
    const QString lane = description().settingsPrefix + QStringLiteral("velkLane");
    // An entry barrier whose visit the lane no longer holds (cleared, the
    // next truck admitted meanwhile) is given up first: its answer speaks for
    // no truck of the lane.
    if (entry) {
        entryGateOwed();
    }
    if (!owed.isOwed() || owed.debt != debt) {
        // Settled meanwhile (the truck arrived, left, or the staff opened it):
        // a late acknowledgement asks for nothing more.
        velkLogUnit::WriteLogFile(text(entry ? "地磅%1 入口道闸补开应答迟到(已不再补开): " : "地磅%1 出口道闸补开应答迟到(已不再补开): ") +
                                      (opened ? QStringLiteral("已开闸") : QStringLiteral("未开闸")),
                                  lane, true);
        return;
    }
    owed.asking = false;
    if (!opened) {
        velkLogUnit::WriteLogFile(text(entry ? "地磅%1 入口道闸仍未打开: 摄像头" : "地磅%1 出口道闸仍未打开: 摄像头") +
                                      QString::number(owed.camera) + QStringLiteral(" 车号:") + owed.plate,
                                  lane, true);
        owedTryFailed(owed, entry);
        scheduleGateRetry(); // the pause counts from the answer
        return;
    }
    const OwedBarrier was = owed;
    owed.clear();
    owedGateOpened(was, entry, why);
}

void LaneControl::owedGateOpened(const OwedBarrier& was, bool entry, const QString& why) {
    const QString& plate = was.plate;
    const int lane = description().number;
    if (!entry && was.visit == m_lane.visit && was.entryCamera != NoCamera && m_ports.cameras != nullptr) {
        m_ports.cameras->resetPlateMailbox(was.entryCamera, lane);
    }
    const QString line =
        QStringLiteral("车号:") + plate + text(entry ? " 地磅%1入口道闸已打开" : " 地磅%1出口道闸已打开") + why;
    velkLogUnit::WriteLogFile(line, description().settingsPrefix + QStringLiteral("velkLane"), true);
    velkLogUnit::WriteErrorLog(line);
    if (m_ports.talk != nullptr) {
        m_ports.talk->MemoLog(line);
    }
    if (entry) {
        if (m_lane.truck.visit == was.visit) {
            m_lane.truck.entryOpened = true;
        }
        if (m_ports.cameras != nullptr) {
            m_ports.cameras->showLedText(was.camera, plate + QStringLiteral("请上磅"));
        }
        if (m_ports.talk != nullptr) {
            m_ports.talk->MemoLog(QStringLiteral("车号:") + plate + text(LetOnText));
        }
    }
}

void LaneControl::retryOwedGates() {
    if (entryGateOwed()) {
        askOwedGate(m_lane.owedEntry, true, QString());
    }
    askOwedGate(m_lane.owedExit, false, QString());
    // A try under way asks for the next once its answer is in.
    const bool tryLater = (entryGateOwed() && !m_lane.owedEntry.asking) ||
                          (m_lane.owedExit.isOwed() && !m_lane.owedExit.asking);
    if (tryLater) {
        scheduleGateRetry();
    }
}

void LaneControl::scheduleGateRetry() {
    if (m_gateRetryPending || m_ports.timers == nullptr) {
        return;
    }
    m_gateRetryPending = true;
    m_schedulingGateRetry = true;
    std::weak_ptr<bool> alive = m_alive;
    m_ports.timers->singleShot(BarrierRetryMs, [this, alive] {
        if (alive.expired()) {
            return;
        }
        m_gateRetryPending = false;
        // A timer that fires at once would make the tries recurse: the next
        // barrier that stays shut asks for a try again.
        if (m_schedulingGateRetry) {
            return;
        }
        try {
            retryOwedGates();
        } catch (const std::exception& e) {
            velkLogUnit::WriteErrorLog(QStringLiteral("道闸补开: ") + QString::fromUtf8(e.what()));
        } catch (...) {
            velkLogUnit::WriteErrorLog(QStringLiteral("道闸补开: unknown error"));
        }
    });
    m_schedulingGateRetry = false;
}

void LaneControl::OnCameraOnline(int camera) {
    const QString why = QStringLiteral("(摄像头") + QString::number(camera) + QStringLiteral("已上线)");
    if (m_lane.owedExit.isOwed() && m_lane.owedExit.camera == camera) {
        askOwedGate(m_lane.owedExit, false, why);
    }
    if (entryGateOwed() && m_lane.owedEntry.camera == camera) {
        askOwedGate(m_lane.owedEntry, true, why);
    }
}

// ---- where the lane's trucks are -------------------------------------------------------------------------------

void LaneControl::truckOnScale(const QString& why) {
    LaneTruck& t = m_lane.truck;
    t.place = TruckPlace::OnScale;
    tellSentOffCameOn();
    if (m_lane.owedEntry.isOwed() && m_lane.owedEntry.visit == t.visit) {
        giveUp(m_lane.owedEntry, true, QStringLiteral("车辆已上磅,") + why);
    }
}

void LaneControl::tellSentOffCameOn() {
    const LaneTruck& t = m_lane.truck;
    if (m_sentOffBeforeOnVisit == 0 || m_sentOffBeforeOnVisit != t.visit || !m_lane.leave || t.visit != m_lane.visit ||
        t.place != TruckPlace::OnScale) {
        return;
    }
    m_sentOffBeforeOnVisit = 0;
    const QString line = QStringLiteral("车号:") + t.plate + text(SentOffCameOnText);
    velkLogUnit::WriteLogFile(line, description().settingsPrefix + QStringLiteral("velkLane"), true);
    if (m_ports.talk != nullptr) {
        m_ports.talk->MemoLog(line);
    }
}

void LaneControl::truckOffScale(LaneTruck& truck, const QString& why) {
    if (truck.place != TruckPlace::Weighed) {
        return;
    }
    truck.place = TruckPlace::OffScale;
    if (&truck == &m_lane.earlierTruck) {
        velkLogUnit::WriteLogFile(QStringLiteral("车号:") + truck.plate + text(" 已下地磅%1(") + why + QLatin1Char(')'),
                                  description().settingsPrefix + QStringLiteral("velkLane"), true);
    }
}

void LaneControl::truckGone(LaneTruck& truck, const QString& why) {
    if (!truck.there()) {
        return;
    }
    truck.place = TruckPlace::Gone;
    if (m_lane.owedExit.isOwed() && m_lane.owedExit.visit == truck.visit) {
        giveUp(m_lane.owedExit, false, QStringLiteral("车辆已下磅,") + why);
    }
    if (&truck == &m_lane.earlierTruck) {
        velkLogUnit::WriteLogFile(QStringLiteral("车号:") + truck.plate + text(" 已离开地磅%1(") + why +
                                      QLatin1Char(')'),
                                  description().settingsPrefix + QStringLiteral("velkLane"), true);
    }
}

void LaneControl::truckReading(LaneTruck& t) {
    if (t.place == TruckPlace::Weighed && t.emptyReadings >= LaneTruck::EmptyReadingsOffScale) {
        truckOffScale(t, QStringLiteral("地磅已清空"));
    }
    // A truck cleared unweighed off the lane is owed nothing once it is off the scale.
    if (t.place == TruckPlace::OnScale && &t == &m_lane.earlierTruck &&
        t.emptyReadings >= LaneTruck::EmptyReadingsOffScale) {
        truckGone(t, QStringLiteral("地磅已清空"));
    }
    if (t.emptySinceWeighed >= LaneTruck::EmptyReadingsGone) {
        truckGone(t, QStringLiteral("地磅已清空"));
    }
}

void LaneControl::OnScaleReading() {
    if (scaleEmpty()) {
        ++m_emptyReadingsTaken;
    }
    trucksAfterReading();
    // Done with a weighed truck that is off the scale: a load standing on it
    // now is no truck's of the lane, which the lane can only take once free.
    const Lane& l = m_lane;
    if (l.done && !l.isFree() && l.truck.visit == l.visit && l.truck.place == TruckPlace::OffScale &&
        l.truck.loadedReadings >= LaneTruck::LoadedReadingsOnScale &&
        deck().doubt == DeckKnowledge::Doubt::LoadOfNoTruck) {
        FinishLane(false);
    }
    tellLoadOfNoTruck();
    admitPlateAwaitingReading();
}

void LaneControl::doubtLoadOffItsWeight(LaneTruck& t) {
    const Lane& l = m_lane;
    if (!t.weighedAt || !t.onTheScale() || t.loadInDoubt) {
        return;
    }
    const bool standing = l.weightValid && l.stableLight && l.weightValue == l.weightValue2 &&
                          l.weightValue == l.weightValue3;
    if (!standing || scaleEmpty() || std::abs(weight() - *t.weighedAt) <= LaneTruck::StandingLoadSpread) {
        return;
    }
    t.loadInDoubt = true;
    velkLogUnit::WriteLogFile(QStringLiteral("车号:") + t.plate + QStringLiteral(" 过磅重量") +
                                  NumberFormat::format(*t.weighedAt, QStringLiteral("0.####")) +
                                  text(",地磅%1现稳定于") + l.weightValue.trimmed() +
                                  QStringLiteral(",磅上可能已换车"),
                              description().settingsPrefix + QStringLiteral("velkLane"), true);
}

void LaneControl::tellLoadOfNoTruck() {
    Lane& l = m_lane;
    const DeckKnowledge d = deck();
    // A weighed truck of an earlier visit whose load is in doubt (the scale
    // read empty, or the load stands at another weight): the load standing
    // now may be the next truck's, which the lane cannot place either.
    const bool weighedInDoubt = d.doubt == DeckKnowledge::Doubt::HolderInDoubt && earlierTruckOnScale() &&
                                l.earlierTruck.weighed() && l.weightValid && !scaleEmpty();
    const bool hold = l.isFree() && (d.doubt == DeckKnowledge::Doubt::LoadOfNoTruck || weighedInDoubt);
    if (!hold) {
        l.loadOfNoTruckReadings = 0;
        l.loadOfNoTruckTold = false;
        return;
    }
    // Told while the readings failed: told again once the readings show the load.
    if (l.loadOfNoTruckTold && l.loadOfNoTruckToldUnread && l.weightValid) {
        l.loadOfNoTruckReadings = 0;
        l.loadOfNoTruckTold = false;
    }
    if (++l.loadOfNoTruckReadings < LaneTruck::LoadedReadingsOnScale || l.loadOfNoTruckTold) {
        return;
    }
    l.loadOfNoTruckTold = true;
    l.loadOfNoTruckToldUnread = !l.weightValid;
    if (weighedInDoubt) {
        const QString line =
            QStringLiteral("车号:") + l.earlierTruck.plate + text(WeighedTruckLoadDoubtText) + TypeThePlateOnTheScale();
        velkLogUnit::WriteLogFile(line, description().settingsPrefix + QStringLiteral("velkLane"), true);
        if (m_ports.talk != nullptr) {
            m_ports.talk->MemoLog(line);
        }
        return;
    }
    const QString maybe = l.mayBeDrivingOn.isEmpty() ? QString()
                                                     : QStringLiteral("(可能是已清除的车号") + l.mayBeDrivingOn +
                                                           QLatin1Char(')');
    const QString line = text(LoadOfNoTruckText) + maybe + QLatin1Char(';') + TypeThePlateOnTheScale();
    velkLogUnit::WriteLogFile(line, description().settingsPrefix + QStringLiteral("velkLane"), true);
    if (m_ports.talk != nullptr) {
        m_ports.talk->MemoLog(line);
    }
}

void LaneControl::trucksAfterReading() {
    Lane& l = m_lane;
    if (!l.weightValid || !l.scaleRead()) {
        return; // a reading that failed says nothing of a truck
    }
    const bool empty = scaleEmpty();
    l.lastValidReadingLoaded = !empty;
    l.onlyFailedReadings = false;
    if (empty) {
        m_readOverLoad.clear();
    }
    // A truck that may be driving on unseen: the load that comes is nobody's,
    // and once it has gone (the scale empty twice in a row) so is the doubt.
    if (!l.mayBeDrivingOn.isEmpty()) {
        if (!empty) {
            l.mayBeDrivingOnLoaded = true;
            l.mayBeDrivingOnEmpty = 0;
        } else if (l.mayBeDrivingOnLoaded && ++l.mayBeDrivingOnEmpty >= LaneTruck::EmptyReadingsOffScale) {
            l.mayBeDrivingOn.clear();
            l.mayBeDrivingOnLoaded = false;
            l.mayBeDrivingOnEmpty = 0;
        }
    }
    const auto count = [empty](LaneTruck& t) {
        if (empty) {
            ++t.emptyReadings;
            t.loadedReadings = 0;
            if (t.weighed()) {
                ++t.emptySinceWeighed;
            }
            if (t.onTheScale()) {
                t.loadInDoubt = true;
            }
        } else {
            ++t.loadedReadings;
            t.emptyReadings = 0;
        }
    };
    if (l.earlierTruck.there()) {
        count(l.earlierTruck);
        doubtLoadOffItsWeight(l.earlierTruck);
        truckReading(l.earlierTruck);
        if (earlierTruckOnScale()) {
            noteTruckStillOn(l.earlierTruck);
            return; // the load is the earlier truck's: the lane's own truck is not on the scale yet
        }
    }
    LaneTruck& t = l.truck;
    if (!t.there() || t.visit != l.visit) {
        return;
    }
    if (t.behindUnknownLoad) {
        if (!empty) {
            return; // still the other truck's load
        }
        t.behindUnknownLoad = false;
    }
    const bool doubtedBefore = t.loadInDoubt;
    count(t);
    doubtLoadOffItsWeight(t);
    // The lane's own truck left the scale before its weighing, or seemed to:
    // what the scale carries from now on may be another truck.
    // A truck the staff sent off is not held: nothing is weighed in its visit.
    if (!doubtedBefore && t.loadInDoubt && t.place == TruckPlace::OnScale && !l.leave && m_ports.talk != nullptr) {
        const QString line = QStringLiteral("车号:") + t.plate + text(EmptyReadingDoubtText) + TypeThePlateOnTheScale();
        velkLogUnit::WriteLogFile(line, description().settingsPrefix + QStringLiteral("velkLane"), true);
        m_ports.talk->MemoLog(line);
    }
    if (t.place == TruckPlace::Waiting && t.loadedReadings >= LaneTruck::LoadedReadingsOnScale) {
        truckOnScale(QStringLiteral("地磅有重量"));
    } else if (t.weighed()) {
        truckReading(t);
    }
    noteTruckStillOn(t);
}

void LaneControl::noteTruckStillOn(LaneTruck& t) {
    const Lane& l = m_lane;
    const bool ownVisit = t.visit == l.visit && &t == &l.truck && !l.isFree();
    const bool doneWith =
        ownVisit ? (l.done && t.place == TruckPlace::Weighed) ||
                       ((l.leave || l.weighingStopped) && t.place == TruckPlace::OnScale)
                 : &t == &l.earlierTruck && l.isFree() && t.place == TruckPlace::Weighed;
    if (!doneWith || scaleEmpty()) {
        t.loadedAfterDone = 0;
        return;
    }
    if (++t.loadedAfterDone < LaneTruck::LoadedReadingsStillOn || t.toldStillOn) {
        return;
    }
    // Its exit barrier opened or is owed, and the scale has not read empty
    // since: it may stand there still, or have left as another truck drove
    // on at a like weight. Only the staff can tell.
    t.toldStillOn = true;
    const QString line = QStringLiteral("车号:") + t.plate +
                         (t.weighed() ? QStringLiteral(" 已过磅,") : QStringLiteral(" 已停止过磅,")) +
                         text(StillOnScaleText) + (ownVisit ? ClearTwiceText : QString());
    velkLogUnit::WriteLogFile(line, description().settingsPrefix + QStringLiteral("velkLane"), true);
    if (m_ports.talk != nullptr) {
        m_ports.talk->MemoLog(line);
    }
}

void LaneControl::OnCurtainsRead() {
    Lane& l = m_lane;
    if (!settings().rasterEnabled || l.curtainsUnknown) {
        return;
    }
    const LaneDescription& d = description();
    const auto state = [&](int curtain) { return curtain == d.leftCurtain ? l.leftCurtainState : l.rightCurtainState; };
    const auto latch = [&](int curtain) { return curtain == d.leftCurtain ? l.leftCurtainLatch : l.rightCurtainLatch; };
    const QString on = QStringLiteral("1");
    if (l.earlierTruck.there()) {
        const int exit = d.exitCurtainFor(l.earlierTruck.entryCamera);
        // A signal starts a new passage; the latch of one that ended a debt ends no other.
        if (exit != 0 && state(exit) == on) {
            l.exitPassageSpent = false;
        }
        if (exit != 0 && state(exit) != on && latch(exit) == on && !l.exitPassageSpent) {
            if (scaleEmpty()) {
                truckGone(l.earlierTruck, QStringLiteral("已通过出口光栅"));
            } else if (l.owedExit.isOwed() && l.owedExit.visit == l.earlierTruck.visit) {
                // With a load on the scale the passage may be the next truck
                // coming on as this one leaves: its barrier is not asked for
                // again. Should it have backed onto the scale, 下磅 serves it.
                const QString plate = l.earlierTruck.plate;
                l.exitPassageSpent = true;
                giveUp(l.owedExit, false, QStringLiteral("已通过出口光栅,磅上有重量"));
                if (m_ports.talk != nullptr) {
                    m_ports.talk->MemoLog(QStringLiteral("车号:") + plate +
                                          text(ExitPassedAskDownText));
                }
            }
        }
        if (earlierTruckOnScale()) {
            return;
        }
    }
    LaneTruck& t = l.truck;
    if (t.place != TruckPlace::Waiting || t.visit != l.visit || !d.ownsCamera(t.entryCamera)) {
        return;
    }
    // A broken entry curtain alone may be a person, rain or dust: the truck
    // counts as on the scale only when the scale carries a load as well.
    const int entryCurtain = t.entryCamera == d.leftCamera ? d.leftCurtain : d.rightCurtain;
    if (state(entryCurtain) == on && l.weightValid && !scaleEmpty()) {
        truckOnScale(QStringLiteral("入口光栅有信号"));
    }
}

void LaneControl::leaveEarlierTruck(const std::function<void(bool sent)>& finish) {
    const LaneTruck& t = m_lane.earlierTruck;
    const int lane = description().number;
    const QString takeTicket = t.weighed() ? QStringLiteral("请拿小票下磅,没有则联系管理员补打")
                                           : QStringLiteral("无法称重,可先下磅,请联系管理员处理");
    try {
        if (m_exitAsked.count(t.visit) > 0) {
            // Its weighing's exit barrier is still being asked for: that answer decides.
            velkLogUnit::WriteLogFile(QStringLiteral("车号:") + t.plate +
                                          text(" 地磅%1出口道闸指令已发出,等待摄像头应答"),
                                      description().settingsPrefix + QStringLiteral("velkLane"), true);
            finish(false);
            return;
        }
        OwedBarrier& owed = m_lane.owedExit;
        const bool owedBefore = owed.isOwed() && owed.visit == t.visit;
        if (!owedBefore) {
            // Opened after its weighing, or never: opened again, as after a
            // weighing. A plate typed in: the end opposite the camera that last read it.
            int exit = description().exitCameraFor(t.entryCamera);
            if (exit == NoCamera) {
                exit = description().exitCameraFor(cameraThatLastRead(t.plate));
            }
            if (exit == NoCamera) {
                tellExitByHand(t.plate);
                m_ports.talk->AnnounceLane(takeTicket, lane);
                finish(true);
                return;
            }
            owe(owed, t.plate, exit, t.entryCamera, t.visit);
        }
        const QString plate = t.plate;
        const bool weighed = t.weighed();
        const int camera = owed.camera;
        const bool asked = openOwedGate(
            owed, false, QString(),
            [this, lane, takeTicket, owedBefore, plate, weighed, camera, finish](bool opened) {
                if (opened) {
                    m_ports.talk->AnnounceLane(takeTicket, lane);
                    finish(true);
                    return;
                }
                OwedBarrier& now = m_lane.owedExit;
                if (!owedBefore) {
                    velkLogUnit::WriteErrorLog(text("地磅%1 出口道闸未能打开: 摄像头") + QString::number(camera) +
                                               QStringLiteral(" 车号:") + plate);
                }
                // A truck let off unweighed is owed nothing: a barrier asked for again
                // by itself might open after it has gone unseen, for the next truck.
                // The staff press 下磅 again.
                if (!weighed) {
                    giveUp(now, false, QStringLiteral("未过磅车辆,请再按下磅"));
                }
                m_ports.talk->AnnounceLane(QStringLiteral("车号:") + plate +
                                               text(" 地磅%1出口道闸未能打开,请联系管理员"),
                                           lane);
                if (now.isOwed()) {
                    scheduleGateRetry();
                }
                finish(false);
            });
        if (!asked) {
            finish(false);
        }
    } catch (...) {
        // Logged where it failed; the barrier stays owed.
        finish(false);
    }
}

bool LaneControl::LeaveScale(std::function<void(bool sent)> done) {
    const auto result = std::make_shared<std::optional<bool>>();
    const std::function<void(bool)> finish = [result, done = std::move(done)](bool sent) {
        if (result->has_value()) {
            return;
        }
        *result = sent;
        if (done) {
            done(sent);
        }
    };
    leaveScale(finish);
    return result->value_or(false);
}

void LaneControl::leaveScale(const std::function<void(bool sent)>& finish) {
    // The truck weighed before the lane was cleared still stands on the
    // scale: its exit barrier, for that truck; the lane's own truck stays as it is.
    if (earlierTruckOnScale()) {
        leaveEarlierTruck(finish);
        return;
    }
    if (m_lane.admittedPlate.trimmed().isEmpty()) {
        // A load that no truck of the lane holds: its barrier, for that truck.
        if (deck().doubt == DeckKnowledge::Doubt::LoadOfNoTruck) {
            leaveUnknownTruck(finish);
            return;
        }
        finish(false);
        return;
    }
    // The load on the scale is a truck the lane does not know; the admitted
    // truck still waits at its camera and stays as it is.
    if (laneTruckBehindUnknownLoad()) {
        leaveUnknownTruck(finish);
        return;
    }
    try {
        const int lane = description().number;
        // A plate typed in that no camera of the lane has read: nothing tells
        // which end the truck leaves by, so the staff open it by hand.
        const QString plate = m_lane.admittedPlate.trimmed();
        const bool byHand = m_lane.entryCamera == NoCamera && cameraThatLastRead(plate) == NoCamera;
        // A plate typed in while a truck cleared at its open entry barrier may
        // still be driving on: the load is in doubt, it may be that truck's.
        // 下磅 is for the truck on the scale, whichever it is; the typed truck
        // is not sent off on a guess, nor named in a line that the staff could
        // not act on. The load leaves as a load no truck of the lane holds.
        const LaneTruck& typed = m_lane.truck;
        if (byHand && !m_lane.done && typed.visit == m_lane.visit && typed.loadInDoubt &&
            !m_lane.mayBeDrivingOn.isEmpty() && m_lane.weightValid && m_lane.scaleRead() && !scaleEmpty()) {
            leaveUnknownTruck(finish);
            return;
        }
        // A barrier that stays shut keeps the truck on the scale: the lane stays as it is.
        if (m_lane.done) {
            const auto sentOff = [this, lane, finish](bool opened) {
                if (opened) {
                    m_ports.talk->AnnounceLane(QStringLiteral("请拿小票下磅,没有则联系管理员补打"), lane);
                }
                finish(opened);
            };
            if (byHand) {
                tellExitByHand(plate);
                sentOff(true);
            } else {
                OpenExitGateForTruck(true, sentOff);
            }
            return;
        }
        if (!m_lane.leave && UnitOrvane::Loadometer.commStopBits.trimmed() != QLatin1String("0")) {
            const quint64 visit = m_lane.visit;
            if (!m_ports.talk->AskYesNo(QStringLiteral("未过磅,确定下地磅吗？"))) {
                finish(false);
                return;
            }
            if (m_lane.visit != visit) {
                logVisitEnded(QStringLiteral("下磅确认"));
                finish(false);
                return;
            }
        }
        const quint64 visit = m_lane.visit;
        const auto sentOff = [this, lane, visit, plate, finish](bool opened) {
            if (!opened) {
                finish(false);
                return;
            }
            // The staff typed another plate over the visit while the barrier
            // answered: the truck let off was the one pressed for, not the typed one.
            if (m_lane.visit != visit || m_lane.done || m_lane.admittedPlate.trimmed().compare(plate, Qt::CaseInsensitive) != 0) {
                logVisitEnded(QStringLiteral("下磅 车号:") + plate);
                finish(false);
                return;
            }
            if (!m_lane.leave) {
                m_lane.ticks = 0;
            }
            m_lane.leave = true;
            m_ports.talk->AnnounceLane(QStringLiteral("无法称重,可先下磅,请联系管理员处理"), lane);
            // Pressed before it came on, and on the scale by the time its barrier answered.
            if (m_lane.truck.visit == visit && m_lane.truck.place == TruckPlace::OnScale) {
                tellSentOffCameOn();
            }
            finish(true);
        };
        // The lane's truck has not come on, the scale shows no load, and its
        // entry barrier stands open for it or another camera read it since:
        // its exit barrier would let nobody off, but would leave the lane open
        // at both ends, across the scale, for whoever comes next at either.
        // The truck is sent off all the same; should it come on still, the
        // staff press 下磅 again.
        const LaneTruck& t = m_lane.truck;
        const bool loadShown = m_lane.weightValid && m_lane.scaleRead() && !scaleEmpty();
        const bool notOnYet = t.visit == m_lane.visit && t.place == TruckPlace::Waiting &&
                              (t.readElsewhere || t.entryOpened) && !loadShown;
        // Sent off before it came on: once it does, the barrier opened now
        // may have closed again, which the staff are told then.
        if (!notOnYet && t.visit == m_lane.visit && t.place == TruckPlace::Waiting) {
            m_sentOffBeforeOnVisit = m_lane.visit;
        }
        if (notOnYet) {
            if (!t.readElsewhere) {
                m_sentOffNotOnVisit = m_lane.visit;
            }
            const QString line =
                QStringLiteral("车号:") + plate + text(t.readElsewhere ? NotOnScaleDownText : NotOnYetDownText);
            velkLogUnit::WriteLogFile(line, description().settingsPrefix + QStringLiteral("velkLane"), true);
            m_ports.talk->MemoLog(line);
            sentOff(true);
        } else if (byHand) {
            tellExitByHand(plate);
            sentOff(true);
        } else {
            OpenExitGateForTruck(true, sentOff);
        }
    } catch (...) {
        // The driver was told what could be told; the lane stays as far as it got.
        finish(true);
    }
}

bool LaneControl::laneTruckBehindUnknownLoad() const {
    return m_lane.truck.visit == m_lane.visit && m_lane.truck.behindUnknownLoad;
}

void LaneControl::leaveUnknownTruck(const std::function<void(bool sent)>& finish) {
    const int lane = description().number;
    // The side it faces: opposite the lane's entry camera, or on a free lane
    // the camera that read a plate last; with neither the staff open it.
    const int from = m_lane.isFree() ? m_lane.lastCamera : m_lane.entryCamera;
    const int exit = description().exitCameraFor(from);
    const QString log = description().settingsPrefix + QStringLiteral("velkLane");
    if (exit == NoCamera) {
        const QString line = text("下%1磅: 磅上车辆未登记,出口方向不明,") + OpenExitByHandText;
        velkLogUnit::WriteLogFile(line, log, true);
        m_ports.talk->MemoLog(line);
        finish(false);
        return;
    }
    if (m_unknownExitAsked == m_lane.visit) {
        velkLogUnit::WriteLogFile(text("下%1磅: 磅上车辆的出口道闸指令已发出,等待摄像头应答"), log, true);
        finish(false);
        return;
    }
    velkLogUnit::WriteLogFile(text("下%1磅: 磅上车辆未登记,为其打开出口道闸 摄像头") + QString::number(exit), log, true);
    if (m_ports.cameras == nullptr) {
        m_ports.talk->AnnounceLane(QStringLiteral("无法称重,可先下磅,请联系管理员处理"), lane);
        finish(true);
        return;
    }
    const quint64 visit = m_lane.visit;
    m_unknownExitAsked = visit;
    const auto answered = [this, lane, exit, visit, log, finish](bool opened) {
        if (m_unknownExitAsked == visit) {
            m_unknownExitAsked.reset();
        }
        if (m_lane.visit != visit) {
            velkLogUnit::WriteLogFile(text("下%1磅: 磅上车辆的出口道闸应答时车道已换车(") +
                                          (opened ? QStringLiteral("已开闸") : QStringLiteral("未开闸")) +
                                          QStringLiteral(") 摄像头") + QString::number(exit),
                                      log, true);
            return;
        }
        if (!opened) {
            velkLogUnit::WriteErrorLog(text("地磅%1 出口道闸未能打开: 摄像头") + QString::number(exit));
            m_ports.talk->AnnounceLane(text(UnknownTruckExitFailedText), lane);
            finish(false);
            return;
        }
        m_ports.talk->AnnounceLane(QStringLiteral("无法称重,可先下磅,请联系管理员处理"), lane);
        finish(true);
    };
    if (!postGate(exit, answered)) {
        answered(false);
    }
}

bool LaneControl::DownClick(std::function<void(bool sent)> done) {
    const bool earlierTruck = earlierTruckOnScale() || laneTruckBehindUnknownLoad();
    const quint64 visit = m_lane.visit;
    return LeaveScale([this, earlierTruck, visit, done = std::move(done)](bool sent) {
        if (sent && !earlierTruck && m_lane.visit == visit) {
            m_lane.downButtonRed = true;
        }
        if (done) {
            done(sent);
        }
    });
}

void LaneControl::ClearLane() {
    try {
        // A free lane forgets the truck of an earlier visit; while it may still
        // hold the load, only once the staff say it has left the scale.
        QString forgetWhy = QStringLiteral("已人工清除");
        if (m_lane.isFree() && earlierTruckOnScale()) {
            const quint64 visit = m_lane.visit;
            const LaneTruck asked = m_lane.earlierTruck;
            const bool left =
                m_ports.talk->AskYesNo(QStringLiteral("车号:") + asked.plate + HasLeftScaleQuestion);
            const LaneTruck& now = m_lane.earlierTruck;
            if (m_lane.visit != visit || now.visit != asked.visit || now.plate != asked.plate) {
                logVisitEnded(QStringLiteral("清空 询问车号:") + asked.plate + QStringLiteral("是否已驶离地磅"));
                return;
            }
            const QString answer = QStringLiteral("车号:") + asked.plate +
                                   (left ? QStringLiteral(" 是否已驶离地磅? 工作人员答: 是")
                                         : QStringLiteral(" 是否已驶离地磅? 工作人员答: 否"));
            velkLogUnit::WriteLogFile(answer, description().settingsPrefix + QStringLiteral("velkLane"), true);
            if (!left) {
                m_ports.talk->MemoLog(QStringLiteral("车号:") + asked.plate +
                                      text(" 仍在地磅%1上,车道继续等待其下磅"));
                return;
            }
            forgetWhy = QStringLiteral("工作人员确认已驶离地磅");
        }
        if (!m_lane.done && !m_lane.admittedPlate.trimmed().isEmpty()) {
            const quint64 visit = m_lane.visit;
            const QString plate = m_lane.admittedPlate.trimmed();
            const QString question = description().number == 2 ? QStringLiteral("未过磅B,确定清空车牌吗？")
                                                               : QStringLiteral("未过磅,确定清空车牌吗？");
            if (!m_ports.talk->AskYesNo(question)) {
                return;
            }
            if (m_lane.visit != visit) {
                logVisitEnded(QStringLiteral("清空车牌 ") + plate);
                return;
            }
        }
        const bool wasDone = m_lane.done;
        const bool wasFree = m_lane.isFree();
        const bool differs = anotherPlateWaits();
        // A plate typed in whose truck has not come on: no camera asks for it again.
        const LaneTruck& cleared = m_lane.truck;
        const QString typedNotOn = !wasFree && !wasDone && cleared.visit == m_lane.visit &&
                                           cleared.place == TruckPlace::Waiting && cleared.entryCamera == NoCamera &&
                                           !cleared.entryOpened
                                       ? cleared.plate
                                       : QString();
        ResetLane();
        if (wasFree && m_lane.earlierTruck.there()) {
            forgetEarlierTruck(forgetWhy);
        }
        if (wasFree && !m_lane.mayBeDrivingOn.isEmpty()) {
            velkLogUnit::WriteLogFile(QStringLiteral("车号:") + m_lane.mayBeDrivingOn + text(" 已人工清除,地磅%1不再等待确认"),
                                      description().settingsPrefix + QStringLiteral("velkLane"), true);
            m_lane.mayBeDrivingOn.clear();
            m_lane.mayBeDrivingOnLoaded = false;
            m_lane.mayBeDrivingOnEmpty = 0;
        }
        // A weighed truck still on the scale keeps its exit barrier until it has gone.
        const LaneTruck& weighed = m_lane.earlierTruck;
        if (wasDone && weighed.there() && m_lane.owedExit.isOwed() && m_lane.owedExit.visit == weighed.visit &&
            m_ports.talk != nullptr) {
            m_ports.talk->MemoLog(QStringLiteral("车号:") + weighed.plate +
                                  text(" 地磅%1出口道闸仍未打开,车辆下磅前继续尝试开闸"));
        }
        if (!typedNotOn.isEmpty() && m_ports.talk != nullptr) {
            const QString line = QStringLiteral("车号:") + typedNotOn + text(ClearedTypedTypeAgainText);
            velkLogUnit::WriteLogFile(line, description().settingsPrefix + QStringLiteral("velkLane"), true);
            m_ports.talk->MemoLog(line);
        }
        if (!differs) {
            forgetWaitingPlate();
        } else if (wasDone && description().clearAdmitsWaitingAfterWeighing) {
            AdmitPlate(m_lane.waitingPlate.trimmed(), m_lane.waitingPicture.trimmed(), false, m_lane.lastCamera);
            // Refused while the weighed truck still stands on the scale: the
            // retries ask for the plate again once the scale is empty.
            if (m_lane.isFree() && anotherPlateWaits() && !scaleEmpty()) {
                startLikeRetries();
            }
        }
    } catch (const std::exception& e) {
        velkLogUnit::WriteLogTo(QString::fromUtf8(e.what()),
                                QStringLiteral("velkOrvane_finishWeightClear") + description().letter);
    }
}

void LaneControl::forgetEarlierTruck(const QString& why) {
    LaneTruck& t = m_lane.earlierTruck;
    const QString plate = t.plate;
    if (m_lane.owedExit.isOwed() && m_lane.owedExit.visit == t.visit) {
        giveUp(m_lane.owedExit, false, why);
    }
    t = LaneTruck{};
    const QString line = QStringLiteral("车号:") + plate + QLatin1Char(' ') + why +
                         text(",地磅%1不再等待其下磅,下一车辆按其自身重量过磅");
    velkLogUnit::WriteLogFile(line, description().settingsPrefix + QStringLiteral("velkLane"), true);
    if (m_ports.talk != nullptr) {
        m_ports.talk->MemoLog(line);
    }
}

void LaneControl::TestWeightClick() {
    const quint64 visit = m_lane.visit;
    const std::optional<QString> entered = m_ports.talk->AskNumber(QStringLiteral("重量"));
    if (!entered) {
        return;
    }
    if (m_lane.visit != visit) {
        logVisitEnded(QStringLiteral("测试重量 ") + *entered);
        return;
    }
    m_lane.testWeight = *entered;
}

} // namespace Station
