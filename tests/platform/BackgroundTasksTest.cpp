/*
 * Runs tasks through BackgroundTasks against a silent loopback peer and against plain polling
 * loops, and checks both ways a task can be ended: by stopAll() for whatever still runs, or by the
 * flag that run() returns for one task. Each task gets its stop flag by reference and has to watch
 * it itself, or hand it on, as the HTTP request does. The tasks write into locals of the test, so
 * stopAll() has to return before the results are read.
 */
#include "platform/app/BackgroundTasks.h"
#include "platform/http/HttpClient.h"

#include "tests/fakes/FakeHttpServer.h"

#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace {

// Tasks that wait for a silent peer are cancelled and waited for: once
// stopAll() returns, none of them runs any more.
TEST(BackgroundTasksTest, StopAllCancelsEveryTaskAndWaitsForIt) {
    FakeHttpServer peer;
    peer.on("/stall", FakeHttpServer::Reply::never());
    std::mutex lock;
    std::vector<HttpResult> results;
    constexpr int Tasks = 3;
    for (int i = 0; i < Tasks; ++i) {
        // The address is copied into each task because the temporary ends with the loop pass; the
        // lock and the results are shared by reference.
        BackgroundTasks::run([&, url = peer.url() + QStringLiteral("stall")](const std::atomic<bool>& stop) {
            HttpRequest request;
            request.url = url;
            // Ten minutes, far beyond the test's own bound, so that only the cancel flag can end
            // the call in time.
            request.readTimeoutMs = 600000;
            request.totalTimeoutMs = 0;
            request.cancel = &stop;
            const HttpResult result = HttpClient::get(request);
            std::lock_guard guard(lock);
            results.push_back(result);
        });
    }
    QDeadlineTimer bound(10000);
    while (peer.count("/stall") < Tasks && !bound.hasExpired()) {
        QThread::msleep(5);
    }
    ASSERT_EQ(peer.count("/stall"), Tasks);

    BackgroundTasks::stopAll();
    std::lock_guard guard(lock);
    ASSERT_EQ(results.size(), static_cast<size_t>(Tasks));
    for (const HttpResult& r : results) {
        EXPECT_EQ(r.status, HttpStatus::Failed);
        EXPECT_EQ(r.errorText, "Cancelled");
    }
}

// The owner's own flag stops its task alone.
TEST(BackgroundTasksTest, TheOwnersFlagStopsItsTaskAlone) {
    std::atomic<int> stopped{0};
    std::atomic<bool> otherRunning{true};
    const auto waitForStop = [&](const std::atomic<bool>& stop) {
        while (!stop.load()) {
            QThread::msleep(2);
        }
        ++stopped;
    };
    const BackgroundTasks::StopFlag mine = BackgroundTasks::run(waitForStop);
    BackgroundTasks::run([&](const std::atomic<bool>& stop) {
        // Returns once this task's flag is set, so otherRunning turns false only after its own
        // stop.
        waitForStop(stop);
        otherRunning = false;
    });
    mine->store(true);
    QDeadlineTimer bound(10000);
    while (stopped.load() == 0 && !bound.hasExpired()) {
        QThread::msleep(2);
    }
    EXPECT_EQ(stopped.load(), 1);
    EXPECT_TRUE(otherRunning.load());
    BackgroundTasks::stopAll();
    EXPECT_EQ(stopped.load(), 2);
    EXPECT_FALSE(otherRunning.load());
}

} // namespace
