/*
 * Gives wall-clock and steady time, each from a replaceable source or else from the system. One
 * non-recursive mutex guards both sources and is held while a source runs, so a source must not
 * call back into these functions.
 */
#include "platform/clock/Clock.h"

#include <chrono>
#include <mutex>

namespace Clock {
namespace {
std::mutex g_lock;
std::function<QDateTime()> g_source;
std::function<qint64()> g_steady;
} // namespace

QDateTime now() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_source ? g_source() : QDateTime::currentDateTime();
}

void setForTests(std::function<QDateTime()> source) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_source = std::move(source);
}

qint64 steadyMs() {
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_steady) {
        return g_steady();
    }
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
}

void setSteadyForTests(std::function<qint64()> source) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_steady = std::move(source);
}

} // namespace Clock
