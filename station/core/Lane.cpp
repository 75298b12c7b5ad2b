/*
 * Supplies the fixed descriptions of lanes A and B, finds the barrier and curtain opposite an
 * entry camera, and words what a lane knows of its deck for the log.
 */
#include "station/core/Lane.h"

namespace Station {

const LaneDescription& LaneDescription::A() {
    // The values are positional and must follow the member order of LaneDescription.
    static const LaneDescription a{
        1, QLatin1Char('A'), QStringLiteral("input"), QStringLiteral("a"), 1, 11, 1, 2, 1, 2, false};
    return a;
}

const LaneDescription& LaneDescription::B() {
    static const LaneDescription b{
        2, QLatin1Char('B'), QStringLiteral("output"), QStringLiteral("b"), 2, 12, 3, 4, 3, 4, true};
    return b;
}

int LaneDescription::exitCameraFor(int entryCamera) const {
    // On lane B camera 2 gives 12 and 12 gives 2; a camera of lane A gives NoCamera.
    if (entryCamera == leftCamera) {
        return rightCamera;
    }
    if (entryCamera == rightCamera) {
        return leftCamera;
    }
    return NoCamera;
}

int LaneDescription::exitCurtainFor(int entryCamera) const {
    // Crosses sides likewise: on lane B camera 2 gives curtain 4, camera 12 curtain 3.
    if (entryCamera == leftCamera) {
        return rightCurtain;
    }
    if (entryCamera == rightCamera) {
        return leftCurtain;
    }
    return 0;
}

} // namespace Station

namespace Station {

QString DeckKnowledge::text() const {
    switch (state) {
    case State::Empty:
        return QStringLiteral("地磅为空");
    case State::TruckLoad:
        return QStringLiteral("磅上为车号") + plate;
    case State::Unknown:
        // Only an unknown load goes on to the doubt below, which picks the words.
        break;
    }
    switch (doubt) {
    case Doubt::NotRead:
        return QStringLiteral("地磅尚未读数");
    case Doubt::HolderInDoubt:
        return QStringLiteral("磅上可能已不是车号") + plate;
    case Doubt::SentOff:
        return QStringLiteral("车号") + plate + QStringLiteral("已下磅,不再过磅");
    case Doubt::LoadOfNoTruck:
    case Doubt::None:
        break;
    }
    return QStringLiteral("磅上重量不属于已知车辆");
}

} // namespace Station
