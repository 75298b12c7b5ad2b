#pragma once
// The station's one source of the current time, so that token expiry, day
// files and file names can be tested.

#include <QDateTime>

#include <functional>

namespace Clock {

QDateTime now();

// Tests replace the clock; an empty function restores the system clock.
void setForTests(std::function<QDateTime()> source);

// Milliseconds of a clock that never jumps (the time since some fixed point),
// for telling which of two moments came first. Safe from any thread.
qint64 steadyMs();
// Tests replace it; an empty function restores the system's steady clock.
void setSteadyForTests(std::function<qint64()> source);

} // namespace Clock
