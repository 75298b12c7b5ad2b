// The plate camera simulator program, driven through its standard input and
// spoken to over the camera link.

#include "platform/link/LinkClient.h"
#include "platform/text/Gbk.h"
#include "tests/common/TestSupport.h"

#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Runs the platecam program as a child process and checks both of its sides: the commands written
// to its standard input, and the link a client opens to it. SetUp learns the port from the
// program's own "listening on" line, so no client can connect before that output has arrived.
// Everything printed gathers in m_output through waitForOutput, which SetUp and the test share.
// Events from the link come in through a handler instead, into a list that the test polls under a
// mutex.
class PlateCameraSimProgram : public ::testing::Test {
protected:
    void SetUp() override {
        m_sim.setProgram(TestSupport::binaryDir() + QStringLiteral("/platecam"));
        // With port 0 the system picks a free port. The --ip value is not the listening address:
        // it comes back as the "ip" field of the plate events.
        m_sim.setArguments(
            {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--ip"), QStringLiteral("10.0.0.5")});
        m_sim.start();
        ASSERT_TRUE(m_sim.waitForStarted(5000));
        ASSERT_TRUE(waitForOutput(QStringLiteral("listening on")));
        const auto m = QRegularExpression(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)")).match(m_output);
        ASSERT_TRUE(m.hasMatch()) << m_output.toStdString();
        m_port = static_cast<quint16>(m.captured(1).toUInt());
    }
    void TearDown() override {
        // Waiting after the kill lets the process be gone before m_sim is destroyed.
        m_sim.kill();
        m_sim.waitForFinished(5000);
    }

    // Polls for up to 100 rounds of 50 ms, about five seconds. m_output is never cleared, so text
    // printed before the call also counts and returns at once.
    bool waitForOutput(const QString& text) {
        for (int i = 0; i < 100 && !m_output.contains(text); ++i) {
            m_sim.waitForReadyRead(50);
            m_output += QString::fromUtf8(m_sim.readAllStandardOutput());
        }
        return m_output.contains(text);
    }

    QProcess m_sim;
    QString m_output;
    quint16 m_port = 0;
};

TEST_F(PlateCameraSimProgram, SendsPlatesFromItsInputAndPrintsWhatItReceives) {
    // The handler holds references to the mutex and the list, so both are declared before the
    // client and outlive it.
    std::mutex m;
    std::vector<QJsonObject> events;
    Link::Client client;
    client.setEventHandler([&](const QJsonObject& e) {
        std::lock_guard lock(m);
        events.push_back(e);
    });
    ASSERT_TRUE(client.start({QStringLiteral("127.0.0.1"), m_port}));
    m_sim.write(QStringLiteral("plate 闽A12345 黄色\n").toUtf8());
    ASSERT_TRUE(m_sim.waitForBytesWritten(2000));
    bool gotPlate = false;
    for (int i = 0; i < 200 && !gotPlate; ++i) {
        // The pause is taken without the lock, so the handler can add events between two looks.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::lock_guard lock(m);
        for (const QJsonObject& e : events) {
            gotPlate = gotPlate || e.value(QStringLiteral("event")).toString() == QStringLiteral("plate");
        }
    }
    ASSERT_TRUE(gotPlate);
    {
        std::lock_guard lock(m);
        for (const QJsonObject& e : events) {
            if (e.value(QStringLiteral("event")).toString() != QStringLiteral("plate")) {
                continue;
            }
            EXPECT_EQ(e.value(QStringLiteral("plate")).toString(), QStringLiteral("闽A12345"));
            EXPECT_EQ(e.value(QStringLiteral("colour")).toString(), QStringLiteral("黄色"));
            EXPECT_EQ(e.value(QStringLiteral("ip")).toString(), QStringLiteral("10.0.0.5"));
            // FF D8 are the first two bytes of a JPEG. A picture that can't be decoded becomes an
            // empty array and fails the check.
            EXPECT_TRUE(
                Link::fromBase64(e.value(QStringLiteral("picture"))).value_or(QByteArray()).startsWith("\xFF\xD8"));
        }
    }

    EXPECT_EQ(client.request(QStringLiteral("openGate")).body.value(QStringLiteral("result")).toInt(), 1);
    m_sim.write("gate 0\n");
    ASSERT_TRUE(m_sim.waitForBytesWritten(2000));
    ASSERT_TRUE(waitForOutput(QStringLiteral("received openGate"))) << m_output.toStdString();
    const QByteArray serial = Gbk::encode(QStringLiteral("闽A 已出场"));
    EXPECT_TRUE(client.request(QStringLiteral("serial"), {{QStringLiteral("data"), Link::toBase64(serial)}}).ok());
    EXPECT_TRUE(waitForOutput(QStringLiteral("[闽A 已出场]")));
    // The gate command goes through standard input and the requests through the link, so a request
    // can overtake the command. It is therefore repeated until the answer is 0; a reply without a
    // result reads as -1 and can't pass for it.
    bool gateZero = false;
    for (int i = 0; i < 50 && !gateZero; ++i) {
        gateZero = client.request(QStringLiteral("openGate")).body.value(QStringLiteral("result")).toInt(-1) == 0;
    }
    EXPECT_TRUE(gateZero);

    const Link::Reply control =
        client.request(QStringLiteral("simPlate"), {{QStringLiteral("plate"), QStringLiteral("粤B1")}});
    EXPECT_TRUE(control.ok());
    EXPECT_EQ(client.request(QStringLiteral("nonsense")).status, Link::ReplyStatus::Refused);
}

} // namespace
