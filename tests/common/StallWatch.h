#pragma once

#include "tests/common/TestSupport.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace TestSupport {

// The longest pause of the event loop, seen by a timer ticking on it every 5 ms.
class StallWatch {
public:
    StallWatch() {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_clock.start();
        m_timer.start();
    }
    qint64 longest() const { return std::max(m_longest, m_clock.elapsed() - m_last); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// Runs the event loop until done, for at most ms of wall time however long a
// single pass of it is held: whether done came.
inline bool runUntil(const std::function<bool()>& done, qint64 ms) {
    QElapsedTimer t;
    t.start();
    return processUntil([&] { return done() || t.elapsed() >= ms; }, int(ms) + 60000) && done();
}

} // namespace TestSupport
