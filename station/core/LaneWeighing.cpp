#include "station/core/LaneWeighing.h"

namespace Station {

LaneWeighing::LaneWeighing(LaneControl& lane) : m_lane(lane) {}

} // namespace Station
