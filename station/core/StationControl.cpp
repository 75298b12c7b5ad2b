#include "station/core/StationControl.h"

#include "foundation/velkLogUnit.h"
#include "station/core/BusyGuard.h"

#include <exception>
#include <utility>

namespace Station {
namespace {

LanePorts lanePorts(const StationLinks& l) {
    return LanePorts{l.talk, l.backend, l.cameras, l.timers, l.plateEvents};
}

const QString On = QStringLiteral("1");
const QString Off = QStringLiteral("0");

} // namespace

StationControl::StationControl(MainScreenState& core, StationLinks links)
    : m_core(core), m_links(links), m_a(core, 1, lanePorts(links)), m_b(core, 2, lanePorts(links)) {
    for (LaneControl* lane : {&m_a, &m_b}) {
        lane->setAfterLateAnswer([this] {
            if (m_plateHandled) {
                m_plateHandled();
            }
        });
    }
}

// ---------------------------------------------------------------------------
// Plate events

void StationControl::OnPlateRecognised(int cameraId) {
    try {
        const std::optional<PlateEventData> event = m_links.plateEvents->lastEvent(cameraId);
        if (!event) {
            return;
        }
        // Asked without waiting: the event goes on once the camera answered
        // (or at once when the query could not go out), with the event as it
        // came, whatever the camera sends meanwhile.
        std::weak_ptr<int> alive = m_alive;
        m_links.cameras->postStatus(cameraId, [this, alive, cameraId, event = *event](CameraStatus status) {
            if (alive.expired()) {
                return;
            }
            plateWithStatus(cameraId, event, status);
            try {
                if (m_plateHandled) {
                    m_plateHandled();
                }
            } catch (...) {
                velkLogUnit::WriteErrorLog(QStringLiteral("OnPlateRecognised: screen not shown"));
            }
        });
    } catch (const std::exception& e) {
        velkLogUnit::WriteLogTo(QStringLiteral("车牌自动识别报错！") + QString::fromUtf8(e.what()),
                                QStringLiteral("velkCamera"));
    } catch (...) {
        velkLogUnit::WriteLogTo(QStringLiteral("车牌自动识别报错！"), QStringLiteral("velkCamera"));
    }
}

void StationControl::plateWithStatus(int cameraId, const PlateEventData& event, CameraStatus status) {
    try {
        // A camera that says it is off line is not heard; one that did not
        // answer (time-out, refusal, link lost) did see the truck.
        if (status == CameraStatus::Offline) {
            return;
        }
        if (!event.closeUp.isEmpty()) {
            m_links.plateEvents->savePictureToLog(cameraId, event.closeUp, true, event.plate.trimmed());
        }
        for (LaneControl* lane : {&m_a, &m_b}) {
            if (lane->description().ownsCamera(cameraId) && lane->recognitionMode(cameraId) > 0) {
                lane->OnPlate(cameraId, event, status == CameraStatus::Online);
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

void StationControl::OnCameraOnline(int cameraId) {
    for (LaneControl* lane : {&m_a, &m_b}) {
        try {
            lane->OnCameraOnline(cameraId);
        } catch (const std::exception& e) {
            velkLogUnit::WriteErrorLog(QStringLiteral("OnCameraOnline: ") + QString::fromUtf8(e.what()));
        } catch (...) {
            velkLogUnit::WriteErrorLog(QStringLiteral("OnCameraOnline: unknown error"));
        }
    }
    try {
        showPlateCameraState(cameraId, true);
    } catch (...) {
        velkLogUnit::WriteErrorLog(QStringLiteral("OnCameraOnline: view hint failed"));
    }
}

void StationControl::OnCameraOffline(int cameraId) {
    try {
        showPlateCameraState(cameraId, false);
    } catch (...) {
        velkLogUnit::WriteErrorLog(QStringLiteral("OnCameraOffline: view hint failed"));
    }
}

// ---------------------------------------------------------------------------
// Light curtains

void StationControl::takeCurtains(bool fromPlc, bool read, const CurtainTickStart& start, bool sameA, bool sameB) {
    const bool same[] = {sameA, sameB};
    const quint64 readings[] = {start.readingsA, start.readingsB};
    LaneControl* controls[] = {&m_a, &m_b};
    for (int i = 0; i < 2; ++i) {
        if (!same[i]) {
            continue;
        }
        Lane& lane = controls[i]->lane();
        const LaneSettings& ls = controls[i]->settings();
        // The pre-check weighs nothing on states that no read delivered.
        lane.curtainsUnknown = fromPlc && !read && ls.rasterEnabled;
        if (fromPlc) {
            if (!read) {
                continue; // an unreadable PLC leaves the states "0"
            }
            if (ls.rasterEnabled) {
                lane.leftCurtainState = m_links.curtains->input(ls.leftCurtainCaption);
                lane.rightCurtainState = m_links.curtains->input(ls.rightCurtainCaption);
                lane.curtainsReadFrom = readingsBeforeTheCurtains(i, readings[i]);
                continue;
            }
        }
        // Without curtains the empty scale stands in for them.
        if (controls[i]->scaleEmpty()) {
            lane.leftCurtainLatch = On;
            lane.rightCurtainLatch = On;
        }
    }
}

quint64 StationControl::readingsBeforeTheCurtains(int lane, quint64 atStart) const {
    const std::optional<qint64> sent = m_links.curtains->answeredTrySent();
    quint64 before = atStart;
    if (!sent) {
        return before;
    }
    for (const ReadingTaken& r : m_readingTimes[lane]) {
        if (r.reading > before && r.at <= *sent) {
            before = r.reading;
        }
    }
    return before;
}

void StationControl::rasterTimerTimer() {
    // A tick inside a running one (a look-up that admits a waiting plate, or
    // while the PLC is read) leaves the curtain states of the running tick alone.
    if (m_core.rasterBusy) {
        ++m_core.rasterTicksMissed;
        return;
    }
    // A free lane may still have a weighed truck in its care, owed its exit
    // barrier: the passage of its exit curtain tells whether it has gone.
    const auto idle = [](const Lane& lane) { return lane.isFree() && !lane.earlierTruck.there(); };
    if (idle(m_core.input) && idle(m_core.output)) {
        m_core.rasterTicksMissed = 0;
        for (Lane* lane : {&m_core.input, &m_core.output}) {
            lane->leftCurtainState = Off;
            lane->rightCurtainState = Off;
        }
        return;
    }
    m_core.rasterBusy = true;
    const CurtainTickStart start{m_core.input.visit, m_core.output.visit, m_core.input.readingsTaken,
                                 m_core.output.readingsTaken};
    if (!m_core.settings.curtainsFromPlc()) {
        finishCurtainTick(false, false, start);
        return;
    }
    // The PLC is read off the screen's thread; the tick goes on when the
    // result is in, and the states of the last tick hold until then.
    bool started = false;
    try {
        started = m_links.curtains->readInputs([this, life = std::weak_ptr<int>(m_life), start](bool read) {
            if (!life.expired()) {
                finishCurtainTick(true, read, start);
            }
        });
    } catch (...) {
        finishCurtainTick(true, false, start);
        return;
    }
    if (!started) {
        m_core.rasterBusy = false; // a read of an earlier tick has not ended yet
    }
}

void StationControl::finishCurtainTick(bool fromPlc, bool read, const CurtainTickStart& start) {
    const BusyGuard busy(m_core.rasterBusy);
    try {
        const std::pair<QString, QString> before[] = {
            {m_core.input.leftCurtainState, m_core.input.rightCurtainState},
            {m_core.output.leftCurtainState, m_core.output.rightCurtainState}};
        for (Lane* lane : {&m_core.input, &m_core.output}) {
            lane->leftCurtainState = Off;
            lane->rightCurtainState = Off;
            lane->curtainsReadFrom.reset();
        }
        // A lane whose truck changed while the PLC was read takes nothing of this tick.
        const bool sameA = m_core.input.visit == start.visitA;
        const bool sameB = m_core.output.visit == start.visitB;
        for (const auto& [same, letter] : {std::pair{sameA, 'A'}, std::pair{sameB, 'B'}}) {
            if (!same) {
                velkLogUnit::WriteLogTo(
                    QStringLiteral("地磅%1 读光栅期间车道已变, 本次光栅读数不用").arg(QLatin1Char(letter)),
                    QStringLiteral("velkRaster"));
            }
        }
        takeCurtains(fromPlc, read, start, sameA, sameB);
        for (int i = 0; i < 2; ++i) {
            Lane& lane = i == 0 ? m_core.input : m_core.output;
            if (before[i] != std::pair{lane.leftCurtainState, lane.rightCurtainState}) {
                lane.curtainsChangedAt = lane.readingsTaken;
            }
        }
        for (Lane* lane : {&m_core.input, &m_core.output}) {
            if (lane->leftCurtainState == On) {
                lane->leftCurtainLatch = On;
            }
            if (lane->rightCurtainState == On) {
                lane->rightCurtainLatch = On;
            }
        }
        // Where the trucks are, from what the PLC read.
        if (fromPlc && read) {
            if (sameA) {
                m_a.OnCurtainsRead();
            }
            if (sameB) {
                m_b.OnCurtainsRead();
            }
        }
        // This tick and those that fell while it ran.
        const int ticks = 1 + std::exchange(m_core.rasterTicksMissed, 0);
        const bool finishedA = sameA && m_a.CurtainsAfterWeighing();
        const bool finishedB = sameB && m_b.CurtainsAfterWeighing();
        if (finishedA && finishedB) {
            return;
        }
        if (sameA) {
            m_a.CurtainsWhileWaiting(finishedA, ticks);
        }
        if (sameB) {
            m_b.CurtainsWhileWaiting(finishedB, ticks);
        }
    } catch (const std::exception& e) {
        velkLogUnit::WriteErrorLog(QStringLiteral("rasterTimerTimer: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        velkLogUnit::WriteErrorLog(QStringLiteral("rasterTimerTimer: unknown error"));
    }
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
