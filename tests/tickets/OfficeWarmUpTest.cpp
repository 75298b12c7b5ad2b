// The office started in the background before the first ticket: the caller
// goes on at once, a ticket asked for meanwhile waits for the same office,
// and the end of the program lets a start still running give up.

#include "platform/spreadsheet/SpreadsheetApp.h"
#include "tests/common/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace {

class OfficeWarmUp : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFileInfo::exists(QStringLiteral("/usr/lib/libreoffice/program/soffice"))) {
            GTEST_SKIP() << "LibreOffice is not installed";
        }
        qputenv("WS_OFFICE_PROFILE", (TestSupport::programDir() + QStringLiteral("/office-profile")).toUtf8());
    }
    void TearDown() override { Spreadsheet::shutdownOffice(); }

    struct Result {
        std::mutex lock;
        bool done = false;
        QString error;
    };
    static std::function<void(const QString&)> into(Result& r) {
        return [&r](const QString& error) {
            std::lock_guard g(r.lock);
            r.done = true;
            r.error = error;
        };
    }
    static bool isDone(Result& r) {
        std::lock_guard g(r.lock);
        return r.done;
    }
};

TEST_F(OfficeWarmUp, StartsInTheBackgroundWhileTheEventLoopRuns) {
    Result result;
    Spreadsheet::warmUpOffice(into(result));
    // The caller's event loop keeps running while the office starts.
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
    tick.start(10);
    QDeadlineTimer deadline(120000);
    while (!isDone(result) && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_TRUE(isDone(result));
    EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    EXPECT_GT(ticks, 0);

    // The first ticket finds the office ready.
    QString error;
    std::unique_ptr<Spreadsheet::SpreadsheetApp> app = Spreadsheet::createApp(&error);
    ASSERT_TRUE(app) << error.toStdString();
    app->quit();
}

TEST_F(OfficeWarmUp, TicketAskedForDuringTheStartWaitsForTheSameOffice) {
    Result result;
    Spreadsheet::warmUpOffice(into(result));
    QString error;
    std::unique_ptr<Spreadsheet::SpreadsheetApp> app = Spreadsheet::createApp(&error);
    ASSERT_TRUE(app) << error.toStdString();
    app->quit();
    Spreadsheet::finishOfficeWarmUp();
    ASSERT_TRUE(isDone(result));
    EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
}

TEST_F(OfficeWarmUp, ShutdownDuringTheStartEndsTheWarmUp) {
    Result result;
    Spreadsheet::warmUpOffice(into(result));
    Spreadsheet::shutdownOffice();
    EXPECT_TRUE(isDone(result)); // given up or finished, never left running
}

} // namespace
