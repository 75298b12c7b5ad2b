#include "platform/clock/Clock.h"

#include <mutex>

namespace Clock {
namespace {
std::mutex g_lock;
std::function<QDateTime()> g_source;
} // namespace

QDateTime now() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_source ? g_source() : QDateTime::currentDateTime();
}

void setForTests(std::function<QDateTime()> source) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_source = std::move(source);
}

} // namespace Clock
