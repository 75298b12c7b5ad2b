#pragma once
// What the station-core tests over the camera link share: a loopback port
// where no camera listens yet, and the cameras' message target that hands
// their messages to the station as the main screen does.

#include "devices/UnitCarnoCamera.h"
#include "sim/lib/PlateCameraSim.h"
#include "station/core/StationControl.h"
#include "tests/common/TestSupport.h"

#include <map>
#include <memory>
#include <optional>

namespace CameraLinkTest {

// A lane and its two plate cameras, for the tests run once for each lane.
struct LaneCase {
    int lane;
    int entry; // the left camera
    int exit;  // the right camera
    QString letter;
};
inline const LaneCase LaneA{1, 1, 11, QStringLiteral("A")};
inline const LaneCase LaneB{2, 2, 12, QStringLiteral("B")};

// A port on loopback where nothing listens (until a simulator is started on it); 0 when none was found.
inline quint16 freeCameraPort() {
    Sim::PlateCameraSim probe;
    return probe.start() ? probe.port() : 0;
}

// Lets the event loop run until neither lane waits for a camera's answer to a
// barrier command or a second look it sent, for at most ms; False when one still waits.
inline bool answersIn(Station::StationControl& station, int ms = 5000) {
    return TestSupport::processUntil([&] { return !station.lane(1).awaitsCamera() && !station.lane(2).awaitsCamera(); },
                                     ms);
}

// 下A磅 / 下B磅 on the lane, its barrier's answer waited for: whether the leave went through.
inline bool downClick(Station::StationControl& station, int lane) {
    const auto sent = std::make_shared<std::optional<bool>>();
    const bool atOnce = station.lane(lane).DownClick([sent](bool went) { *sent = went; });
    answersIn(station);
    return sent->value_or(atOnce);
}

// Counts the cameras' plate and on-line messages and hands those it is asked
// to hand on to the station.
class ToStation final : public UnitCarnoCamera::PlateMessageTarget {
public:
    enum class Forward { Plates, OnLine };

    ToStation(Station::StationControl& station, Forward forward) : m_station(station), m_forward(forward) {}
    void plateMessage(int cameraId) override {
        ++plates;
        if (m_forward == Forward::Plates) {
            m_station.OnPlateRecognised(cameraId);
        }
    }
    void cameraOnline(int cameraId) override {
        ++online[cameraId];
        if (m_forward == Forward::OnLine) {
            m_station.OnCameraOnline(cameraId);
        }
    }

    int plates = 0;
    std::map<int, int> online;

private:
    Station::StationControl& m_station;
    Forward m_forward;
};

} // namespace CameraLinkTest
