#include "station/core/LaneControl.h"

#include "backend/UnitKestrom.h"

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

void LaneControl::ResetLane() {
    Lane& l = m_lane;
    l.done = false;
    l.leave = false;
    l.admittedPlate.clear();
    l.admittedPicture.clear();
    l.phase.clear();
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
    l.likeCount = QStringLiteral("0");
    ++l.visit;
}

void LaneControl::FinishLane(bool force) {
    const bool differs = m_lane.admittedPlate.compare(m_lane.waitingPlate, Qt::CaseInsensitive) != 0;
    ResetLane();
    if (!differs) {
        m_lane.waitingPlate.clear();
        m_lane.waitingPicture.clear();
        m_lane.parkedPlate.clear();
        m_lane.lastCamera = NoCamera;
        return;
    }
    AdmitPlate(m_lane.waitingPlate.trimmed(), m_lane.waitingPicture.trimmed(), force, m_lane.lastCamera);
}

void LaneControl::OpenExitGate() {
    const int entry = m_lane.entryCamera;
    if (entry == NoCamera || m_ports.cameras == nullptr) {
        return;
    }
    const int exit = description().exitCameraFor(entry);
    if (exit != NoCamera) {
        m_ports.cameras->openGate(exit);
    }
    m_ports.cameras->resetPlateMailbox(entry, description().number);
}

} // namespace Station
