#pragma once
// The routines of one weighbridge lane, written once for both lanes: plate
// events, admission and look-up retries, light curtains, reset, finish, leave
// and clear, and the lane's share of the scale reading. The main screen keeps
// the station's names for them (AdmitPlateA, rasterTimerTimer, ResetLaneB, …)
// as thin members that forward here.

#include "station/core/Lane.h"
#include "station/core/MainScreenState.h"
#include "station/core/StationPorts.h"

#include <QString>

namespace Station {

// What a lane reaches outside itself.
struct LanePorts {
    TalkPort* talk = nullptr;
    LaneBackendPort* backend = nullptr;
    PlateCameraPort* cameras = nullptr;
    TimerPort* timers = nullptr;
};

class LaneControl final {
public:
    LaneControl(MainScreenState& core, int laneNumber, LanePorts ports);

    Lane& lane() { return m_lane; }
    const Lane& lane() const { return m_lane; }
    const LaneDescription& description() const { return *m_lane.description; }
    MainScreenState& core() { return m_core; }
    LaneSettings& settings() { return m_core.settings.lane(description().number); }
    LanePorts& ports() { return m_ports; }

    // The recognition mode (0 to 4) of one of this lane's cameras; 0 for any other camera.
    int recognitionMode(int camera) const;

    // Admission of a plate (force: no occupancy or weight check, no barrier).
    void AdmitPlate(const QString& plate, const QString& picture, bool force, int camera);

    // All lane state cleared but the waiting plate; starts a new visit.
    void ResetLane();
    // Reset, then admit the waiting plate when another one waits.
    void FinishLane(bool force);
    // Opens the barrier at the other end from the entry camera.
    void OpenExitGate();

private:
    MainScreenState& m_core;
    Lane& m_lane;
    LanePorts m_ports;
};

} // namespace Station
