#include "platform/app/EndSignals.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QList>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Each end signal is handed to the event loop instead of ending the process.
TEST(EndSignalsTest, EachEndSignalReachesTheEventLoop) {
    EndSignals endSignals;
    ASSERT_TRUE(endSignals.installed()) << endSignals.errorString().toStdString();
    EXPECT_TRUE(endSignals.errorString().isEmpty());
    QList<int> received;
    QObject::connect(&endSignals, &EndSignals::endRequested, [&](int sig) { received << sig; });
    const QList<int> sent{SIGTERM, SIGINT, SIGHUP};
    for (const int sig : sent) {
        ASSERT_EQ(std::raise(sig), 0);
        QDeadlineTimer bound(10000);
        while (received.size() < sent.indexOf(sig) + 1 && !bound.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
    }
    EXPECT_EQ(received, sent);
    EXPECT_EQ(EndSignals::name(SIGHUP), "SIGHUP");

    // One object takes the signals over at a time.
    EndSignals second;
    EXPECT_FALSE(second.installed());
}

} // namespace
