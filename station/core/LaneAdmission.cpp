#include "station/core/LaneControl.h"

namespace Station {

// Placeholder until the admission is written: records the plate as admitted.
void LaneControl::AdmitPlate(const QString& plate, const QString& picture, bool, int camera) {
    m_lane.admittedPlate = plate.trimmed();
    m_lane.admittedPicture = picture.trimmed();
    m_lane.entryCamera = camera;
    ++m_lane.visit;
}

} // namespace Station
