#include "station/core/LaneControl.h"

#include "backend/UnitKestrom.h"
#include "backend/UnitOrvane.h"
#include "foundation/NumberFormat.h"
#include "foundation/velkLogUnit.h"

#include <exception>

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
    return m_lane.weightValid && weight() <= emptyThreshold();
}

void LaneControl::ResetLane() {
    Lane& l = m_lane;
    l.done = false;
    l.leave = false;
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
    l.leftCurtainState = QStringLiteral("0");
    l.rightCurtainState = QStringLiteral("0");
    l.leftCurtainLatch = QStringLiteral("0");
    l.rightCurtainLatch = QStringLiteral("0");
    l.buttonBusy = false;
    l.downButtonRed = false;
    l.likeCount = QStringLiteral("0");
    ++l.visit;
}

bool LaneControl::anotherPlateWaits() const {
    return anotherPlateWaitsBesides(m_lane.admittedPlate.trimmed());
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

bool LaneControl::OpenExitGate() {
    const int entry = m_lane.entryCamera;
    if (entry == NoCamera) {
        return true;
    }
    if (m_ports.cameras == nullptr) {
        return false;
    }
    const int exit = description().exitCameraFor(entry);
    const bool opened = exit != NoCamera && m_ports.cameras->openGate(exit);
    m_ports.cameras->resetPlateMailbox(entry, description().number);
    if (!opened) {
        velkLogUnit::WriteErrorLog(text("地磅%1 出口道闸未能打开: 摄像头") + QString::number(exit) +
                                   QStringLiteral(" 车号:") + m_lane.admittedPlate.trimmed());
    }
    return opened;
}

bool LaneControl::OpenExitGateForTruck() {
    Lane& l = m_lane;
    if (OpenExitGate()) {
        if (l.owedExit.isOwed() && l.owedExit.visit == l.visit) {
            l.owedExit.clear();
        }
        return true;
    }
    const QString plate = l.admittedPlate.trimmed();
    if (l.done) {
        l.owedExit.plate = plate;
        l.owedExit.camera = description().exitCameraFor(l.entryCamera);
        l.owedExit.entryCamera = l.entryCamera;
        l.owedExit.visit = l.visit;
    }
    if (m_ports.talk != nullptr) {
        m_ports.talk->AnnounceLane(QStringLiteral("车号:") + plate + text(" 地磅%1出口道闸未能打开,请联系管理员"),
                                   description().number);
    }
    if (l.owedExit.isOwed()) {
        scheduleGateRetry();
    }
    return false;
}

void LaneControl::OweEntryGate(const QString& plate, int camera) {
    Lane& l = m_lane;
    l.owedEntry.plate = plate;
    l.owedEntry.camera = camera;
    l.owedEntry.entryCamera = camera;
    l.owedEntry.visit = l.visit;
    velkLogUnit::WriteErrorLog(text("地磅%1 入口道闸未能打开: 摄像头") + QString::number(camera) +
                               QStringLiteral(" 车号:") + plate);
    // The entry camera's screen is on the camera that did not open: the driver
    // hears it, and reads it where the camera still takes its screen text.
    const QString told = QStringLiteral("车号:") + plate + text(" 地磅%1入口道闸未能打开,请联系管理员");
    if (m_ports.cameras != nullptr) {
        m_ports.cameras->showLedText(camera, told);
    }
    if (m_ports.talk != nullptr) {
        m_ports.talk->VoiceSpeak(told);
        m_ports.talk->MemoLog(told);
    }
    scheduleGateRetry();
}

bool LaneControl::entryGateOwed() {
    OwedBarrier& owed = m_lane.owedEntry;
    if (!owed.isOwed()) {
        return false;
    }
    if (owed.visit == m_lane.visit && !m_lane.done && !m_lane.isFree()) {
        return true;
    }
    velkLogUnit::WriteLogFile(QStringLiteral("车号:") + owed.plate +
                                  text(" 地磅%1入口道闸不再补开(车道已换车或已过磅)"),
                              description().settingsPrefix + QStringLiteral("velkLane"), true);
    owed.clear();
    return false;
}

bool LaneControl::exitGateOwedToEarlierVisit() const {
    return m_lane.owedExit.isOwed() && m_lane.owedExit.visit != m_lane.visit;
}

bool LaneControl::openOwedGate(OwedBarrier& owed, bool entry, const QString& why) {
    if (!owed.isOwed() || m_ports.cameras == nullptr) {
        return false;
    }
    const OwedBarrier was = owed;
    const QString plate = was.plate;
    if (!m_ports.cameras->openGate(was.camera)) {
        velkLogUnit::WriteErrorLog(text(entry ? "地磅%1 入口道闸仍未打开: 摄像头" : "地磅%1 出口道闸仍未打开: 摄像头") +
                                   QString::number(was.camera) + QStringLiteral(" 车号:") + plate);
        return false;
    }
    owed.clear();
    const int lane = description().number;
    if (!entry && was.visit == m_lane.visit && was.entryCamera != NoCamera) {
        m_ports.cameras->resetPlateMailbox(was.entryCamera, lane);
    }
    const QString line =
        QStringLiteral("车号:") + plate + text(entry ? " 地磅%1入口道闸已打开" : " 地磅%1出口道闸已打开") + why;
    velkLogUnit::WriteLogFile(line, description().settingsPrefix + QStringLiteral("velkLane"), true);
    if (m_ports.talk != nullptr) {
        m_ports.talk->MemoLog(line);
    }
    if (entry) {
        m_ports.cameras->showLedText(was.camera, plate + QStringLiteral("请上磅"));
        if (m_ports.talk != nullptr) {
            m_ports.talk->MemoLog(QStringLiteral("车号:") + plate + text("请上%1地磅 【触发成功】"));
        }
    }
    return true;
}

void LaneControl::retryOwedGates() {
    if (entryGateOwed()) {
        openOwedGate(m_lane.owedEntry, true, QString());
    }
    openOwedExitGate(QString());
    if (entryGateOwed() || m_lane.owedExit.isOwed()) {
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
        openOwedExitGate(why);
    }
    if (entryGateOwed() && m_lane.owedEntry.camera == camera) {
        openOwedGate(m_lane.owedEntry, true, why);
    }
}

void LaneControl::OnScaleEmpty() {
    OwedBarrier& owed = m_lane.owedExit;
    if (!owed.isOwed()) {
        return;
    }
    velkLogUnit::WriteLogFile(QStringLiteral("车号:") + owed.plate + text(" 地磅%1出口道闸不再补开(地磅已清空)"),
                              description().settingsPrefix + QStringLiteral("velkLane"), true);
    owed.clear();
}

bool LaneControl::LeaveScale() {
    // The truck weighed before the lane was cleared still waits at its exit
    // barrier: that barrier, for that truck; the lane's own truck stays as it is.
    if (exitGateOwedToEarlierVisit()) {
        try {
            const QString plate = m_lane.owedExit.plate;
            if (openOwedExitGate(QString())) {
                m_ports.talk->AnnounceLane(QStringLiteral("请拿小票下磅,没有则联系管理员补打"), description().number);
                return true;
            }
            m_ports.talk->AnnounceLane(QStringLiteral("车号:") + plate + text(" 地磅%1出口道闸未能打开,请联系管理员"),
                                       description().number);
        } catch (...) {
            // Logged where it failed; the barrier stays owed.
        }
        return false;
    }
    if (m_lane.admittedPlate.trimmed().isEmpty()) {
        return false;
    }
    try {
        const int lane = description().number;
        // A barrier that stays shut keeps the truck on the scale: the lane stays as it is.
        if (m_lane.done) {
            if (!OpenExitGateForTruck()) {
                return false;
            }
            m_ports.talk->AnnounceLane(QStringLiteral("请拿小票下磅,没有则联系管理员补打"), lane);
            return true;
        }
        if (!m_lane.leave && UnitOrvane::Loadometer.commStopBits.trimmed() != QLatin1String("0")) {
            const quint64 visit = m_lane.visit;
            if (!m_ports.talk->AskYesNo(QStringLiteral("未过磅,确定下地磅吗？"))) {
                return false;
            }
            if (m_lane.visit != visit) {
                logVisitEnded(QStringLiteral("下磅确认"));
                return false;
            }
        }
        if (!OpenExitGateForTruck()) {
            return false;
        }
        if (!m_lane.leave) {
            m_lane.ticks = 0;
        }
        m_lane.leave = true;
        m_ports.talk->AnnounceLane(QStringLiteral("无法称重,可先下磅,请联系管理员处理"), lane);
    } catch (...) {
        // The driver was told what could be told; the lane stays as far as it got.
    }
    return true;
}

bool LaneControl::DownClick() {
    const bool earlierTruck = exitGateOwedToEarlierVisit();
    const bool sent = LeaveScale();
    if (sent && !earlierTruck) {
        m_lane.downButtonRed = true;
    }
    return sent;
}

void LaneControl::ClearLane() {
    try {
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
        const bool differs = anotherPlateWaits();
        // The staff take the lane's truck over: what is owed to it goes with it.
        if (m_lane.owedExit.isOwed() && m_lane.owedExit.visit == m_lane.visit) {
            velkLogUnit::WriteLogFile(QStringLiteral("车号:") + m_lane.owedExit.plate +
                                          text(" 地磅%1出口道闸不再补开(车道已清空)"),
                                      description().settingsPrefix + QStringLiteral("velkLane"), true);
            m_lane.owedExit.clear();
        }
        ResetLane();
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
