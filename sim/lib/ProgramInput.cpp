/*
 * Gives a simulator its main loop: a detached thread feeds input lines to a callback while the
 * calling thread sleeps in sigwait(), which needs blockStopSignals() to have run first.
 */
#include "sim/lib/ProgramInput.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include <pthread.h>
#include <unistd.h>

namespace Sim {

namespace {
sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}
} // namespace

void blockStopSignals() {
    const sigset_t set = stopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void runCommandLoop(const std::function<bool(const QString& line)>& onLine) {
    // The callback is captured by copy because this thread may outlive the call, blocked in
    // getline() after a signal has ended the wait.
    std::thread([onLine] {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (!onLine(QString::fromStdString(line).trimmed())) {
                // "quit": end the program the way a signal does.
                ::kill(::getpid(), SIGTERM);
                return;
            }
        }
    }).detach(); // at the end of input the program keeps serving
    const sigset_t set = stopSignals();
    int signal = 0;
    sigwait(&set, &signal);
}

void printLine(const QString& line) {
    // Held over all three stdio calls, so lines from different threads never mix.
    static std::mutex lock;
    std::lock_guard guard(lock);
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace Sim
