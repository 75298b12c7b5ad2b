#pragma once
// The station's one source of the current time, so that token expiry, day
// files and file names can be tested.

#include <QDateTime>

#include <functional>

namespace Clock {

QDateTime now();

// Tests replace the clock; an empty function restores the system clock.
void setForTests(std::function<QDateTime()> source);

} // namespace Clock
