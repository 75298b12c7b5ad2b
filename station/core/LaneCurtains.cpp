// The lane's share of the light-curtain timer: finishing a lane once the truck
// has left the scale, the reminder and the drop of a truck that never drives
// on, and the curtain test buttons.

#include "station/core/LaneControl.h"

#include <algorithm>

namespace Station {
namespace {

const QString On = QStringLiteral("1");
const QString Off = QStringLiteral("0");

} // namespace

void LaneControl::CurtainTest(int curtain) {
    if (curtain == description().leftCurtain) {
        m_lane.leftCurtainState = On;
        m_lane.leftCurtainLatch = On;
    } else if (curtain == description().rightCurtain) {
        m_lane.rightCurtainState = On;
        m_lane.rightCurtainLatch = On;
    }
}

bool LaneControl::finishWhenPassed() {
    Lane& l = m_lane;
    const int entry = l.entryCamera;
    const bool noCamera = entry != description().leftCamera && entry != description().rightCamera;
    if (!noCamera) {
        // The exit curtain is the one at the other end from the entry camera.
        // Its "0" after a failed read says nothing of it: the truck may still
        // stand in it, and only the tick count finishes the lane then.
        const bool leftIsExit = entry == description().rightCamera;
        const QString& state = leftIsExit ? l.leftCurtainState : l.rightCurtainState;
        const QString& latch = leftIsExit ? l.leftCurtainLatch : l.rightCurtainLatch;
        if (!l.curtainsUnknown && state == Off && latch == On) {
            truckGone(l.truck, QStringLiteral("已通过出口光栅"));
            FinishLane(false);
            return true;
        }
    } else if (l.leftCurtainLatch == On && l.rightCurtainLatch == On) {
        l.ticks += 4;
    }
    // The scale's readings told the truck gone already: ticks held up by a
    // slow PLC read do not keep its visit.
    if (l.truck.visit == l.visit && !l.truck.plate.isEmpty() && l.truck.place == TruckPlace::Gone) {
        FinishLane(false);
        return true;
    }
    l.ticks += 1;
    if (l.ticks >= 10) {
        truckGone(l.truck, QStringLiteral("地磅已清空"));
        FinishLane(false);
        return true;
    }
    return false;
}

bool LaneControl::CurtainsAfterWeighing() {
    try {
        if (m_lane.done && !m_lane.admittedPlate.isEmpty() && m_lane.weightValid && weight() >= 0 && scaleEmpty()) {
            return finishWhenPassed();
        }
    } catch (...) {
        // The other lane still runs.
    }
    return false;
}

void LaneControl::CurtainsWhileWaiting(bool finishedThisTick, int ticks) {
    try {
        Lane& l = m_lane;
        if (l.done || l.admittedPlate.isEmpty() || l.leftCurtainState != Off || l.rightCurtainState != Off ||
            finishedThisTick || !scaleEmpty()) {
            return;
        }
        const int lane = description().number;
        const QString plate = l.admittedPlate;
        const int before = l.ticks;
        l.ticks += std::max(1, ticks);
        if (before < 90 && l.ticks >= 90) {
            m_ports.talk->AnnounceLane(QStringLiteral("车号:") + plate + QStringLiteral(", 请快上磅称重"), lane);
        }
        if (l.ticks >= 180) {
            m_ports.talk->AnnounceLane(
                QStringLiteral("车号:") + plate + QStringLiteral("超过3分钟未上磅,请后退重新识别车牌"), lane);
            FinishLane(false);
            return;
        }
        // A truck sent off before it came on, no barrier opened, still stands
        // behind its open entry barrier: the scale's emptiness does not tell
        // it gone (the staff press 下磅 again once it is on; it has its three
        // minutes as any truck let on).
        const bool notOnYet = m_sentOffNotOnVisit == l.visit && l.truck.visit == l.visit &&
                              l.truck.place == TruckPlace::Waiting;
        // A truck the lane stopped weighing counts as sent off.
        if ((l.leave || l.weighingStopped) && !l.admittedPlate.isEmpty() && scaleEmpty() && !notOnYet) {
            finishWhenPassed();
        }
    } catch (...) {
        // The other lane still runs.
    }
}

} // namespace Station
