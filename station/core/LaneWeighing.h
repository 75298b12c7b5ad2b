#pragma once
// The weighing of one lane, written once for both lanes: the pre-check, the
// monitor snapshots and their upload, the bill weighing with its five bill
// steps, the automatic weighing timer and the weigh buttons, and the bill
// ticket print and reprint. The main screen keeps the station's names
// (PrecheckLaneA, BillWeighLaneB, inputTimerTimer, BtnPrintBDAClick, …) as thin
// members that forward here.

#include "station/core/LaneControl.h"

namespace Station {

class LaneWeighing final {
public:
    explicit LaneWeighing(LaneControl& lane);

    LaneControl& control() { return m_lane; }

private:
    LaneControl& m_lane;
};

} // namespace Station
