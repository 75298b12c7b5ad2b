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
    l.exitGateOwed = false;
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
    if (OpenExitGate()) {
        m_lane.exitGateOwed = false;
        return true;
    }
    if (m_lane.done) {
        m_lane.exitGateOwed = true;
    }
    if (m_ports.talk != nullptr) {
        m_ports.talk->AnnounceLane(QStringLiteral("车号:") + m_lane.admittedPlate.trimmed() +
                                       text(" 地磅%1出口道闸未能打开,请联系管理员"),
                                   description().number);
    }
    return false;
}

void LaneControl::OnCameraOnline(int camera) {
    Lane& l = m_lane;
    if (!l.exitGateOwed || l.isFree() || description().exitCameraFor(l.entryCamera) != camera) {
        return;
    }
    if (!OpenExitGate()) {
        return; // logged; still owed to the truck
    }
    l.exitGateOwed = false;
    const QString line = QStringLiteral("车号:") + l.admittedPlate.trimmed() + text(" 地磅%1出口道闸已打开(摄像头") +
                         QString::number(camera) + QStringLiteral("已上线)");
    velkLogUnit::WriteLogFile(line, description().settingsPrefix + QStringLiteral("velkLane"), true);
    if (m_ports.talk != nullptr) {
        m_ports.talk->MemoLog(line);
    }
}

bool LaneControl::LeaveScale() {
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
    const bool sent = LeaveScale();
    if (sent) {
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
        ResetLane();
        if (!differs) {
            forgetWaitingPlate();
        } else if (wasDone && description().clearAdmitsWaitingAfterWeighing) {
            AdmitPlate(m_lane.waitingPlate.trimmed(), m_lane.waitingPicture.trimmed(), false, m_lane.lastCamera);
            // Refused while the weighed truck still stands on the scale: the
            // retries ask for the plate again once the scale is empty.
            const int lane = description().number;
            if (m_lane.isFree() && anotherPlateWaits() && !scaleEmpty() &&
                !m_ports.timers->isActive(lane, LaneTimer::Like)) {
                m_lane.likeCount = QStringLiteral("0");
                m_ports.timers->start(lane, LaneTimer::Like);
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
