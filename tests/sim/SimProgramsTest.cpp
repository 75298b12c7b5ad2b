// The simulator programs of the site, driven through their standard input and
// spoken to by the station's own device and back-end code.

#include "backend/UnitOrvane.h"
#include "devices/UnitPLC_XinJe.h"
#include "tests/common/TestSupport.h"

#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A simulator program started with its arguments; its output is collected.
class Program {
public:
    // Does not wait for the start to succeed: a program that fails to start prints nothing, and
    // port() then returns 0. The channels are merged so that error output lands in the same text
    // the tests search and print on failure.
    Program(const QString& name, const QStringList& args) {
        m_process.setProgram(TestSupport::binaryDir() + QLatin1Char('/') + name);
        m_process.setArguments(args);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start();
    }
    // Needed when an ASSERT leaves the test early; after ends() has succeeded the process has
    // already finished.
    ~Program() {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    // The port of its first line, "listening <port>"; 0 when it did not come.
    int port() {
        if (!waitFor(QStringLiteral("listening "))) {
            return 0;
        }
        // If no digits follow, the capture is empty and toInt gives 0, the same answer as for a
        // missing line.
        return QRegularExpression(QStringLiteral("listening (\\d+)")).match(m_output).captured(1).toInt();
    }
    // Searches all output since the start, not just what is new, so a text that was printed
    // earlier matches at once. Wait for wording that only the awaited step can produce.
    bool waitFor(const QString& text) {
        for (int i = 0; i < 100 && !m_output.contains(text); ++i) {
            m_process.waitForReadyRead(50);
            m_output += QString::fromUtf8(m_process.readAll());
        }
        return m_output.contains(text);
    }
    // Adds the line end itself, so callers pass the bare command.
    void write(const QString& line) {
        m_process.write((line + QLatin1Char('\n')).toUtf8());
        m_process.waitForBytesWritten(2000);
    }
    // Closing the channel gives the program end of input, so nothing can be written afterwards.
    // True needs both an end within five seconds and exit code 0.
    bool ends() {
        m_process.closeWriteChannel();
        return m_process.waitForFinished(5000) && m_process.exitCode() == 0;
    }
    // Reads nothing from the process: it holds only what earlier waitFor calls collected.
    const QString& output() const { return m_output; }

private:
    QProcess m_process;
    QString m_output;
};

// Waits (bounded) until the condition holds.
bool eventually(const std::function<bool()>& condition) {
    // 100 tries with 30 ms between them, about three seconds plus the time the condition itself
    // takes. The check after the loop covers a change during the last pause.
    for (int i = 0; i < 100; ++i) {
        if (condition()) {
            return true;
        }
        QThread::msleep(30);
    }
    return condition();
}

TEST(PlcProgram, ServesTheCurtainInputsTheStationReads) {
    Program sim(QStringLiteral("plc"), {QStringLiteral("--port"), QStringLiteral("0")});
    const int port = sim.port();
    ASSERT_GT(port, 0) << sim.output().toStdString();
    TcpClient client;
    TPLC_XinJe plc;
    plc.setPort(port);
    ASSERT_TRUE(plc.ConnectPlc(&client, QStringLiteral("127.0.0.1"), 0)) << plc.status().toStdString();

    // Each try reads the twelve inputs afresh before it looks at one, because a command written to
    // the simulator takes effect at some later moment.
    const auto reads = [&](const char* input, const char* value) {
        return eventually([&] { return plc.ReadPlcArea(QStringLiteral("X"), 12) && plc.GetPlcInput(input) == value; });
    };
    sim.write(QStringLiteral("on X1"));
    sim.write(QStringLiteral("on x10")); // octal: the ninth input
    EXPECT_TRUE(reads("X1", "1"));
    EXPECT_TRUE(reads("X10", "1"));
    // One character per input, X0 first. X1 is at index 1 and X10, octal for 8, at index 8; the
    // twelve inputs are X0 to X7 and X10 to X13.
    EXPECT_EQ(plc.bits(), QStringLiteral("010000001000"));
    EXPECT_TRUE(sim.waitFor(QStringLiteral("X10 on")));

    sim.write(QStringLiteral("off X1"));
    EXPECT_TRUE(reads("X1", "0"));
    sim.write(QStringLiteral("pulse X3 200"));
    // The order matters: X3 is "0" before the pulse as well, so only after it was seen on does the
    // next read prove that it went off.
    EXPECT_TRUE(reads("X3", "1"));
    EXPECT_TRUE(reads("X3", "0")); // and off again by itself

    sim.write(QStringLiteral("on X8")); // no such input: 8 is not an octal digit
    EXPECT_TRUE(sim.waitFor(QStringLiteral("no such input: X8")));
    sim.write(QStringLiteral("state"));
    EXPECT_TRUE(sim.waitFor(QStringLiteral("X10=1")));
    sim.write(QStringLiteral("quit"));
    EXPECT_TRUE(sim.ends());
}

TEST(BackendProgram, ServesTheExampleScenarioAndLogsEveryCallWithoutSecrets) {
    Program sim(QStringLiteral("backend"),
                {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--scenario"),
                 TestSupport::sourceDir() + QStringLiteral("/sim/backend/site-scenario.json")});
    const int port = sim.port();
    ASSERT_GT(port, 0) << sim.output().toStdString();
    // The client keeps address, user and token in static members, so they must be set before the
    // calls that use them.
    UnitOrvane::PlatformUrl = QStringLiteral("http://127.0.0.1:%1/").arg(port);
    UnitOrvane::LoginUser = QStringLiteral("Admin");
    const QString password = QStringLiteral("e14fcd72fc01736928c70c08a0328de5");
    ASSERT_TRUE(UnitOrvane::Login(UnitOrvane::PlatformUrl, UnitOrvane::LoginUser, {}, password, true));
    // A copy, so the search of the output below is for the token of this login even if the client
    // takes a new one.
    const QString token = UnitOrvane::Token;

    TOVBaseLoadometer device;
    device.code = QStringLiteral("SIM-STATION-01");
    UnitOrvane::LoginPwd = password;
    EXPECT_TRUE(UnitOrvane_BaseLoadometer::OVGetLoadometerDeliver(device));

    // The login call came earlier, so once this line has arrived the login line is in the output
    // too. The two checks for absence also need this wait: on empty output they would prove
    // nothing.
    ASSERT_TRUE(sim.waitFor(QStringLiteral("getBaseLoadometerDeliver")));
    EXPECT_TRUE(sim.output().contains(QStringLiteral("POST /api/sys/login username=Admin -> 0")))
        << sim.output().toStdString();
    EXPECT_FALSE(sim.output().contains(password));
    EXPECT_FALSE(sim.output().contains(token));
    sim.write(QStringLiteral("bills"));
    EXPECT_TRUE(sim.waitFor(QStringLiteral("粤A12345 pur_arrival_entry")));
    sim.write(QStringLiteral("quit"));
    EXPECT_TRUE(sim.ends());
}

} // namespace
