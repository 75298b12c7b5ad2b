/*
 * Turns process signals into a Qt signal through a pipe. The handler writes the signal number as
 * one byte, the notifier wakes the event loop, and onReadable() emits endRequested() for each
 * byte. The handler finds the pipe through one global descriptor, which also marks the signals as
 * taken.
 */
#include "platform/app/EndSignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int Handled[] = {SIGTERM, SIGINT, SIGHUP};

// The write end of the self-pipe, for the handler.
std::atomic<int> g_writeEnd{-1};

void onSignal(int signalNumber) {
    // write() may change errno, which the interrupted code could be about to read.
    const int saved = errno;
    const int fd = g_writeEnd.load();
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(signalNumber);
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
    errno = saved;
}

} // namespace

EndSignals::EndSignals(QObject* parent) : QObject(parent) {
    if (g_writeEnd.load() >= 0) {
        m_error = QStringLiteral("the end signals are already taken over");
        return;
    }
    // Non-blocking at both ends: a full pipe cannot hang the handler, and the read loop in
    // onReadable() ends once the pipe is empty.
    if (::pipe2(m_fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        m_error = QStringLiteral("no pipe for the end signals: ") + QString::fromLocal8Bit(std::strerror(errno));
        m_fds[0] = m_fds[1] = -1;
        return;
    }
    // Published before the handlers are installed, so the first signal already finds the pipe.
    g_writeEnd = m_fds[1];
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int sig : Handled) {
        if (::sigaction(sig, &action, nullptr) != 0) {
            m_error = QStringLiteral("%1 could not be taken over: %2")
                          .arg(name(sig), QString::fromLocal8Bit(std::strerror(errno)));
        }
    }
    m_notifier = new QSocketNotifier(m_fds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &EndSignals::onReadable);
}

EndSignals::~EndSignals() {
    // A notifier exists only in the object that took the signals over, so a refused second object
    // leaves the first one's handlers alone. Default actions return before the descriptor is
    // withdrawn and closed.
    if (m_notifier != nullptr) {
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        for (const int sig : Handled) {
            ::sigaction(sig, &dfl, nullptr);
        }
        g_writeEnd = -1;
    }
    delete m_notifier;
    for (const int fd : m_fds) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

QString EndSignals::name(int signalNumber) {
    switch (signalNumber) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return QStringLiteral("signal %1").arg(signalNumber);
    }
}

void EndSignals::onReadable() {
    unsigned char byte = 0;
    while (::read(m_fds[0], &byte, 1) == 1) {
        Q_EMIT endRequested(byte);
    }
}
