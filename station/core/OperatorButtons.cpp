/*
 * Judges by each lane's state whether ending the station would drop a truck; a blank phase counts
 * as no truck.
 */
#include "station/core/OperatorButtons.h"

#include "station/core/LaneWeighing.h"

namespace Station {

bool HoldsUnweighedTruck(const Lane& lane) {
    const QString phase = lane.phase.trimmed();
    return !phase.isEmpty() && phase != PhaseDone;
}

bool ExitNeedsQuestion(const MainScreenState& core) {
    return HoldsUnweighedTruck(core.input) || HoldsUnweighedTruck(core.output);
}

bool AnyLaneAdmitted(const MainScreenState& core) {
    // Asks isFree, not the phase, unlike ExitNeedsQuestion.
    return !core.input.isFree() || !core.output.isFree();
}

} // namespace Station
