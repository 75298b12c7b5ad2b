/*
 * Tests that one instance per name and folder runs, and that a second start hands over to the
 * first. The instances live in one process and thread, so the first takes a request when a test
 * runs the event loop; RaiseCount counts what it reports.
 */
#include "platform/instance/SingleInstance.h"
#include "tests/common/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocalSocket>

#include <gtest/gtest.h>

namespace {

QString folder() {
    return TestSupport::programDir() + QStringLiteral("/instance");
}

// Counts the raise requests an instance reports.
struct RaiseCount {
    // The connection keeps this, so the counter must stay in place while the instance can emit.
    explicit RaiseCount(SingleInstance& instance) {
        QObject::connect(&instance, &SingleInstance::raiseRequested, [this] { ++count; });
    }
    // Lets the instance's event loop take the request (bounded).
    bool wait() {
        return TestSupport::processUntil([this] { return count > 0; });
    }
    int count = 0;
};

TEST(SingleInstance, NameIsMadeSafeForFiles) {
    EXPECT_EQ(SingleInstance::safeName(QStringLiteral("自助称重系统")),
              QStringLiteral("e887aae58aa9e7a7b0e9878de7b3bbe7bb9f"));
    // ASCII letters stay and other bytes become two hex digits: the slash gives 2f, the space 20
    // and each dot 2e.
    EXPECT_EQ(SingleInstance::safeName(QStringLiteral("a/b ..c")), QStringLiteral("a2fb202e2ec"));
}

TEST(SingleInstance, SecondStartRaisesTheFirst) {
    SingleInstance first(QStringLiteral("自助称重系统"), folder());
    ASSERT_EQ(first.start(), SingleInstance::Status::Primary) << first.errorString().toStdString();
    EXPECT_TRUE(QFile::exists(first.lockFilePath()));
    RaiseCount raised(first);

    SingleInstance second(QStringLiteral("自助称重系统"), folder());
    EXPECT_EQ(second.start(), SingleInstance::Status::OtherNotified) << second.errorString().toStdString();
    EXPECT_TRUE(raised.wait());
    EXPECT_EQ(raised.count, 1);
}

TEST(SingleInstance, OtherNamesDoNotMeet) {
    SingleInstance first(QStringLiteral("自助称重系统"), folder());
    ASSERT_EQ(first.start(), SingleInstance::Status::Primary);
    SingleInstance other(QStringLiteral("another station"), folder());
    EXPECT_EQ(other.start(), SingleInstance::Status::Primary);
}

TEST(SingleInstance, EndedInstanceFreesTheLock) {
    {
        SingleInstance first(QStringLiteral("自助称重系统"), folder());
        ASSERT_EQ(first.start(), SingleInstance::Status::Primary);
    }
    // The scope above has destroyed the first instance, with no call to stop it.
    SingleInstance next(QStringLiteral("自助称重系统"), folder());
    EXPECT_EQ(next.start(), SingleInstance::Status::Primary);
}

TEST(SingleInstance, OnlyTheRaiseRequestCounts) {
    SingleInstance first(QStringLiteral("自助称重系统"), folder());
    ASSERT_EQ(first.start(), SingleInstance::Status::Primary);
    RaiseCount raised(first);
    QLocalSocket peer;
    peer.connectToServer(first.serverName());
    ASSERT_TRUE(peer.waitForConnected(2000));
    peer.write("quit\n");
    peer.waitForBytesWritten(2000);
    // Nothing signals that a request was ignored, so the loop runs for 20 rounds of at most 10 ms
    // before the count is checked.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_EQ(raised.count, 0);
}

} // namespace
