#include "foundation/velkLogUnit.h"
#include "platform/clock/Clock.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::setForTests([] { return QDateTime(QDate(2026, 12, 15), QTime(8, 30, 5)); });
        velkLogUnit::SetLogDebugEnabled(true);
    }
    void TearDown() override {
        Clock::setForTests({});
        velkLogUnit::SetLogDebugEnabled(true);
    }
    static QString day(const QString& file) {
        return TestSupport::readGbkFile(TestSupport::programDir() + "/Log/Debug/2026-12/" + file);
    }
};

TEST_F(LogTest, NamedDayFileWithTimeStampAndGbk) {
    EXPECT_TRUE(velkLogUnit::WriteLogTo(QStringLiteral("地磅A上有车"), " scale "));
    EXPECT_EQ(day("scale_20261215.txt"), QStringLiteral("2026-12-15 08:30:05 地磅A上有车\r\n"));
}

TEST_F(LogTest, BlankNameWritesDebugLogAndLineBreaksContinueUnstamped) {
    EXPECT_TRUE(velkLogUnit::WriteLogTo("one\r\ntwo", "   "));
    EXPECT_EQ(day("debugLog_20261215.txt"), "2026-12-15 08:30:05 one\r\ntwo\r\n");
}

TEST_F(LogTest, SwitchOffSilencesOrdinaryLogsButNotTheFixedOnes) {
    velkLogUnit::SetLogDebugEnabled(false);
    EXPECT_FALSE(velkLogUnit::WriteLogTo("x", "scale"));
    EXPECT_TRUE(velkLogUnit::WriteErrorLog("boom"));
    EXPECT_TRUE(velkLogUnit::WriteLogFile("always", "velkComm", true));
    EXPECT_FALSE(QFile::exists(TestSupport::programDir() + "/Log/Debug/2026-12/scale_20261215.txt"));
    EXPECT_FALSE(QFile::exists(TestSupport::programDir() + "/Log/Debug/2026-12/debugLog_20261215.txt"));
    EXPECT_EQ(day("ErrorLog_20261215.txt"), "2026-12-15 08:30:05 boom\r\n");
    EXPECT_EQ(day("velkComm_20261215.txt"), "2026-12-15 08:30:05 always\r\n");
}

TEST_F(LogTest, FixedLogsAreCopiedToDebugLogWhileTheSwitchIsOn) {
    EXPECT_TRUE(velkLogUnit::WriteSuccessLog("ok"));
    EXPECT_TRUE(velkLogUnit::WriteFailLog("bad"));
    EXPECT_EQ(day("SuccessLog_20261215.txt"), "2026-12-15 08:30:05 ok\r\n");
    EXPECT_EQ(day("FailLog_20261215.txt"), "2026-12-15 08:30:05 bad\r\n");
    EXPECT_EQ(day("debugLog_20261215.txt"), "2026-12-15 08:30:05 ok\r\n2026-12-15 08:30:05 bad\r\n");
}

TEST_F(LogTest, NewMonthFolderIsCreated) {
    Clock::setForTests([] { return QDateTime(QDate(2027, 1, 1), QTime(0, 0, 1)); });
    EXPECT_TRUE(velkLogUnit::WriteDebugLog("new year"));
    EXPECT_TRUE(QFile::exists(TestSupport::programDir() + "/Log/Debug/2027-01/debugLog_20270101.txt"));
}

TEST_F(LogTest, UnwritableFileReportsFalse) {
    QDir().mkpath(TestSupport::programDir() + "/Log/Debug/2026-12/blocked_20261215.txt");
    EXPECT_FALSE(velkLogUnit::WriteLogTo("x", "blocked"));
}

} // namespace
