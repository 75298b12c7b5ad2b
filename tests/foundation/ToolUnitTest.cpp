#include "foundation/velkToolUnit.h"

#include "foundation/velkLogUnit.h"

#include "platform/clock/Clock.h"
#include "platform/process/Processes.h"
#include "platform/process/Shell.h"
#include "platform/registry/Registry.h"
#include "tests/common/TestSupport.h"
#include "tests/fakes/FakeSpeech.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace velkToolUnit;

QString dayLog(const QString& name) {
    return TestSupport::readGbkFile(TestSupport::programDir() + "/Log/Debug/2026-12/" + name + "_20261215.txt");
}

class ToolUnitTest : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::setForTests([] { return QDateTime(QDate(2026, 12, 15), QTime(8, 30, 5)); });
        velkLogUnit::SetLogDebugEnabled(true);
    }
    void TearDown() override {
        Clock::setForTests({});
        Registry::setPathForTests(TestSupport::programDir() + "/registry.ini");
    }
};

// --- GUIDs -----------------------------------------------------------------

struct GuidForm {
    const char* name;
    std::function<QString()> make;
    int length;
    std::vector<int> hyphens; // 1-based positions
    bool braces;
};

TEST_F(ToolUnitTest, GuidFormsHaveTheirLengthsHyphensAndUpperCaseHexDigits) {
    const std::vector<GuidForm> forms = {
        {"NewGuidString", NewGuidString, 38, {10, 15, 20, 25}, true},
        {"NewGuidNoBraces", NewGuidNoBraces, 36, {9, 14, 19, 24}, false},
        {"NewGuid32", NewGuid32, 32, {}, false},
    };
    for (const GuidForm& f : forms) {
        SCOPED_TRACE(f.name);
        const QString g = f.make();
        ASSERT_EQ(g.size(), f.length) << g.toStdString();
        for (int i = 0; i < g.size(); ++i) {
            const int pos = i + 1;
            const QChar c = g.at(i);
            if (f.braces && pos == 1) {
                EXPECT_EQ(c, QChar('{'));
            } else if (f.braces && pos == g.size()) {
                EXPECT_EQ(c, QChar('}'));
            } else if (std::find(f.hyphens.begin(), f.hyphens.end(), pos) != f.hyphens.end()) {
                EXPECT_EQ(c, QChar('-')) << pos;
            } else {
                EXPECT_TRUE(QStringLiteral("0123456789ABCDEF").contains(c)) << g.toStdString() << " at " << pos;
            }
        }
        EXPECT_NE(f.make(), f.make());
    }
}

// --- MD5 -------------------------------------------------------------------

TEST_F(ToolUnitTest, Md5OfTextFoldedToSevenBits) {
    struct Case {
        QString text;
        const char* lower;
    };
    const std::vector<Case> cases = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"123456", "e10adc3949ba59abbe56e057f20f883e"},
        {QStringLiteral("地磅"), "ea03fcb8c47822bce772cf6c07d0ebbb"},         // "??"
        {QStringLiteral("a\U0001F600b"), "0166d849f21a9d699d896ea2a79a375f"}, // one character, one "?"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QString hex = "stale";
        Md5LowerHex(c.text, hex);
        EXPECT_EQ(hex, QString::fromLatin1(c.lower));
        Md5Hex(c.text, hex);
        EXPECT_EQ(hex, QString::fromLatin1(c.lower).toUpper());
    }
    // The operator password form: the digest of the digest.
    EXPECT_EQ(Md5LowerHex(Md5LowerHex("123456")), "14e1b600b1fd579f47433b88e8d85291");
}

// --- private addresses -----------------------------------------------------

TEST_F(ToolUnitTest, PrivateNetworkAddresses) {
    const std::vector<std::pair<QString, bool>> cases = {
        {"HTTP://192.168.1.5:26000", true},
        {"http://172.99.0.1", true}, // every 172 address counts
        {"172.16.0.1", true},
        {"  127.0.0.1:26000  ", true},
        {"https://10.0.0.8/api", true},
        {"hTTps://http://10.1.1.1", true},
        {"11.0.0.1", false},
        {"http://erp.example.com", false},
        {"http://192.169.0.1", false},
        {"", false},
        {"   ", false},
    };
    for (const auto& [url, expected] : cases) {
        EXPECT_EQ(IsPrivateNetworkUrl(url), expected) << url.toStdString();
    }
}

// --- random digits and time ------------------------------------------------

TEST_F(ToolUnitTest, RandomDigitsStayInTheirRange) {
    const std::vector<std::tuple<int, qint64, qint64>> cases = {
        {2, 10, 99},     {0, 100000, 999999},       {1, 100000, 999999},        {-3, 100000, 999999},
        {4, 1000, 9999}, {9, 100000000, 999999999}, {12, 100000000, 999999999},
    };
    for (const auto& [n, low, high] : cases) {
        SCOPED_TRACE(n);
        for (int i = 0; i < 200; ++i) {
            QString s;
            RandomDigits(n, s);
            bool ok = false;
            const qint64 v = s.toLongLong(&ok);
            ASSERT_TRUE(ok) << s.toStdString();
            EXPECT_GE(v, low);
            EXPECT_LE(v, high);
        }
    }
    QStringList seen;
    for (int i = 0; i < 20; ++i) {
        seen << RandomDigits(9);
    }
    seen.removeDuplicates();
    EXPECT_GT(seen.size(), 1); // not one number per clock tick
}

TEST_F(ToolUnitTest, UnixMillisTakeTheLocalTimeAsUtcPlusEight) {
    QString s;
    UnixMillisUtc8(s);
    const qint64 wallAsUtc = QDateTime(QDate(2026, 12, 15), QTime(8, 30, 5), Qt::UTC).toMSecsSinceEpoch();
    EXPECT_EQ(s, QString::number(wallAsUtc - 28800000LL));
}

// --- registry --------------------------------------------------------------

TEST_F(ToolUnitTest, RegistryRoundTripLogsUnderMachine) {
    EXPECT_TRUE(WriteRegistryValue("qpegGamhfgf", "deviceId", "0F1E2D3C-AAAA-BBBB-CCCC-001122334455"));
    QString value = "old";
    ReadRegistryValue("QPEGGAMHFGF", "DEVICEID", value);
    EXPECT_EQ(value, "0F1E2D3C-AAAA-BBBB-CCCC-001122334455");
    EXPECT_EQ(dayLog("machine"),
              QStringLiteral("2026-12-15 08:30:05 写入注册表成功！\r\n"
                             "2026-12-15 08:30:05 读取注册表成功！SOFTWARE\\VelkERP\\QPEGGAMHFGF\r\n"));
    // Stored under the full key path in the machine's file.
    EXPECT_EQ(Registry().readString("software\\velkerp\\qpegGamhfgf", "deviceId").value,
              "0F1E2D3C-AAAA-BBBB-CCCC-001122334455");
}

TEST_F(ToolUnitTest, RegistryLogIsWrittenWithTheDebugSwitchOff) {
    velkLogUnit::SetLogDebugEnabled(false);
    EXPECT_TRUE(WriteRegistryValue("k", "v", "1"));
    velkLogUnit::SetLogDebugEnabled(true);
    EXPECT_TRUE(dayLog("machine").contains(QStringLiteral("写入注册表成功！")));
}

TEST_F(ToolUnitTest, MissingKeyReadsEmptyWithoutALogLineAndMissingValueLogsTheKey) {
    QString value = "old";
    ReadRegistryValue("nosuchkey", "deviceId", value);
    EXPECT_TRUE(value.isEmpty());
    EXPECT_FALSE(QFile::exists(velkLogUnit::NamedLogPath("machine")));

    ASSERT_TRUE(WriteRegistryValue("app", "other", "x"));
    value = "old";
    ReadRegistryValue("app", "deviceId", value);
    EXPECT_TRUE(value.isEmpty());
    EXPECT_TRUE(dayLog("machine").endsWith(QStringLiteral("读取注册表成功！SOFTWARE\\VelkERP\\app\r\n")));
}

TEST_F(ToolUnitTest, FailingRegistryWriteLogsAndReturnsFalse) {
    // A file where the registry's folder should be: not even root can write there.
    ASSERT_TRUE(TestSupport::writeFile(TestSupport::programDir() + "/blocker", "x"));
    Registry::setPathForTests(TestSupport::programDir() + "/blocker/registry.ini");
    EXPECT_FALSE(WriteRegistryValue("app", "deviceId", "x"));
    const QString log = dayLog("machine");
    EXPECT_TRUE(log.startsWith(QStringLiteral("2026-12-15 08:30:05 写入注册表失败！"))) << log.toStdString();
    EXPECT_GT(log.size(), QStringLiteral("2026-12-15 08:30:05 写入注册表失败！\r\n").size()); // with the error text
}

TEST_F(ToolUnitTest, UnreadableRegistryLogsAReadFailure) {
    ASSERT_TRUE(QDir().mkpath(TestSupport::programDir() + "/adir"));
    Registry::setPathForTests(TestSupport::programDir() + "/adir");
    QString value = "old";
    ReadRegistryValue("app", "deviceId", value);
    EXPECT_TRUE(value.isEmpty());
    EXPECT_TRUE(dayLog("machine").startsWith(QStringLiteral("2026-12-15 08:30:05 读取注册表失败！")));
}

// --- processes -------------------------------------------------------------

bool waitFor(const std::function<bool()>& condition) {
    for (int i = 0; i < 100; ++i) { // at most 5 s
        if (condition()) {
            return true;
        }
        QThread::msleep(50);
    }
    return condition();
}

// A copy of sleep under a name of this test process, so that parallel tests never meet.
class ProcessToolTest : public ToolUnitTest {
protected:
    void TearDown() override {
        for (qint64 pid : m_started) {
            Processes::terminate(pid);
        }
        ToolUnitTest::TearDown();
    }
    qint64 startCopy(const QString& dir, const QString& name) {
        const QString exe = dir + "/" + name;
        EXPECT_TRUE(QFile::copy("/bin/sleep", exe));
        QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Shell::StartOptions hidden;
        hidden.hidden = true;
        const Shell::Result r = Shell::startDetached(exe, {"30"}, hidden);
        EXPECT_TRUE(r.ok) << r.error.toStdString();
        m_started.push_back(r.pid);
        return r.pid;
    }
    const QString m_name = QStringLiteral("VELKTEST%1.EXE").arg(QCoreApplication::applicationPid());
    std::vector<qint64> m_started;
};

TEST_F(ProcessToolTest, FindsAProcessWithoutRegardToCaseAndKillsIt) {
    EXPECT_FALSE(ProcessExists(m_name));
    startCopy(TestSupport::programDir(), m_name);
    const QString asked = m_name.toLower().replace("velktest", "velkTest");
    ASSERT_TRUE(waitFor([&] { return ProcessExists(asked); }));
    EXPECT_TRUE(KillProcessByName(asked));
    EXPECT_TRUE(waitFor([&] { return !ProcessExists(asked); }));
    EXPECT_FALSE(KillProcessByName(asked)); // nothing left to end
}

TEST_F(ProcessToolTest, AProcessOutsideTheProgramFolderIsNeverKilled) {
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const qint64 pid = startCopy(elsewhere.path(), m_name);
    ASSERT_TRUE(waitFor([&] { return ProcessExists(m_name); }));
    EXPECT_FALSE(KillProcessByName(m_name));
    QThread::msleep(100);
    EXPECT_TRUE(ProcessExists(m_name));
    EXPECT_TRUE(QFile::exists(QStringLiteral("/proc/%1").arg(pid)));
}

// --- speech ----------------------------------------------------------------

TEST_F(ToolUnitTest, BlankTextCreatesNoSpeechEngine) {
    FakeSpeech speech;
    EXPECT_FALSE(SpeakText("  \t "));
    EXPECT_EQ(speech.creations(), 0);
}

TEST_F(ToolUnitTest, SpeakTextSpeaksTheTrimmedTextAndWaits) {
    FakeSpeech speech;
    EXPECT_TRUE(SpeakText(QStringLiteral("  正在启动过磅服务请稍等 ")));
    EXPECT_EQ(speech.creations(), 1);
    ASSERT_EQ(speech.utterances().size(), 1u);
    EXPECT_EQ(speech.utterances()[0].text, QStringLiteral("正在启动过磅服务请稍等"));
    EXPECT_FALSE(speech.utterances()[0].async);
}

TEST_F(ToolUnitTest, FailedCreationLogsOneLoadErrorLine) {
    FakeSpeech speech;
    speech.failCreation("no audio device: No such file or directory");
    EXPECT_FALSE(SpeakText(QStringLiteral("测试")));
    const QString log = dayLog(SpeechLogName);
    EXPECT_EQ(log, QStringLiteral("2026-12-15 08:30:05 加载报错no audio device: No such file or directory\r\n"));
}

TEST_F(ToolUnitTest, FailedSpeakingLogsAPlayError) {
    FakeSpeech speech;
    speech.failSpeaking("device lost");
    EXPECT_FALSE(SpeakText(QStringLiteral("测试")));
    EXPECT_EQ(dayLog(SpeechLogName), QStringLiteral("2026-12-15 08:30:05 播放报错device lost\r\n"));
}

TEST_F(ToolUnitTest, SpeechLogFollowsTheDebugSwitch) {
    FakeSpeech speech;
    speech.failCreation("none");
    velkLogUnit::SetLogDebugEnabled(false);
    EXPECT_FALSE(SpeakText(QStringLiteral("测试")));
    velkLogUnit::SetLogDebugEnabled(true);
    EXPECT_FALSE(QFile::exists(velkLogUnit::NamedLogPath(SpeechLogName)));
}

} // namespace
