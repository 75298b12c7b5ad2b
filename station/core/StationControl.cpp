#include "station/core/StationControl.h"

#include "foundation/velkLogUnit.h"
#include "station/core/BusyGuard.h"

#include <exception>

namespace Station {
namespace {

LanePorts lanePorts(const StationLinks& l) {
    return LanePorts{l.talk, l.backend, l.cameras, l.timers, l.plateEvents};
}

const QString On = QStringLiteral("1");
const QString Off = QStringLiteral("0");

} // namespace

StationControl::StationControl(MainScreenState& core, StationLinks links)
    : m_core(core), m_links(links), m_a(core, 1, lanePorts(links)), m_b(core, 2, lanePorts(links)) {}

// ---------------------------------------------------------------------------
// Plate events

void StationControl::OnPlateRecognised(int cameraId) {
    try {
        const std::optional<PlateEventData> event = m_links.plateEvents->lastEvent(cameraId);
        if (!event || !m_links.cameras->isOnline(cameraId)) {
            return;
        }
        if (!event->closeUp.isEmpty()) {
            m_links.plateEvents->savePictureToLog(cameraId, event->closeUp, true, event->plate.trimmed());
        }
        for (LaneControl* lane : {&m_a, &m_b}) {
            if (lane->description().ownsCamera(cameraId) && lane->recognitionMode(cameraId) > 0) {
                lane->OnPlate(cameraId, *event);
                return;
            }
        }
    } catch (const std::exception& e) {
        velkLogUnit::WriteLogTo(QStringLiteral("车牌自动识别报错！") + QString::fromUtf8(e.what()),
                                QStringLiteral("velkCamera"));
    } catch (...) {
        velkLogUnit::WriteLogTo(QStringLiteral("车牌自动识别报错！"), QStringLiteral("velkCamera"));
    }
}

// ---------------------------------------------------------------------------
// Light curtains

void StationControl::readCurtains() {
    const StationSettings& s = m_core.settings;
    const bool anyEnabled = s.a.rasterEnabled || s.b.rasterEnabled;
    if (!s.rasterIP.isEmpty() && anyEnabled) {
        try {
            if (!m_links.curtains->readInputs()) {
                return;
            }
            for (LaneControl* control : {&m_a, &m_b}) {
                Lane& lane = control->lane();
                const LaneSettings& ls = control->settings();
                if (ls.rasterEnabled) {
                    lane.leftCurtainState = m_links.curtains->input(ls.leftCurtainCaption);
                    lane.rightCurtainState = m_links.curtains->input(ls.rightCurtainCaption);
                } else if (control->scaleEmpty()) {
                    lane.leftCurtainLatch = On;
                    lane.rightCurtainLatch = On;
                }
            }
        } catch (...) {
            // An unreadable PLC leaves the states "0".
        }
        return;
    }
    // Without curtains the empty scale stands in for them.
    for (LaneControl* control : {&m_a, &m_b}) {
        if (control->scaleEmpty()) {
            control->lane().leftCurtainLatch = On;
            control->lane().rightCurtainLatch = On;
        }
    }
}

void StationControl::rasterTimerTimer() {
    // A tick inside a running one (a look-up that admits a waiting plate)
    // leaves the curtain states of the running tick alone.
    if (m_core.rasterBusy) {
        return;
    }
    for (Lane* lane : {&m_core.input, &m_core.output}) {
        lane->leftCurtainState = Off;
        lane->rightCurtainState = Off;
    }
    if (m_core.input.isFree() && m_core.output.isFree()) {
        return;
    }
    const BusyGuard busy(m_core.rasterBusy);
    readCurtains();
    for (Lane* lane : {&m_core.input, &m_core.output}) {
        if (lane->leftCurtainState == On) {
            lane->leftCurtainLatch = On;
        }
        if (lane->rightCurtainState == On) {
            lane->rightCurtainLatch = On;
        }
    }
    const bool finishedA = m_a.CurtainsAfterWeighing();
    const bool finishedB = m_b.CurtainsAfterWeighing();
    if (finishedA && finishedB) {
        return;
    }
    m_a.CurtainsWhileWaiting(finishedA);
    m_b.CurtainsWhileWaiting(finishedB);
}

void StationControl::CurtainReport() {
    const Lane& a = m_core.input;
    const auto line = [](int number, const QString& state, const QString& latch) {
        return QStringLiteral("光栅%1 ").arg(number) +
               (state == On ? QStringLiteral("出现信号") : QStringLiteral("没有信号")) +
               (latch == On ? QStringLiteral("(响过)") : QString());
    };
    m_links.talk->ShowOkMessage(line(1, a.leftCurtainState, a.leftCurtainLatch) + QLatin1Char('\n') +
                                line(2, a.rightCurtainState, a.rightCurtainLatch));
}

} // namespace Station
