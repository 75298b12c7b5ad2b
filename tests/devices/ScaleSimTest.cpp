/*
 * Runs the scalesim program as a child process and checks what PostCommService gets from it over
 * HTTP, before and after a command on its standard input.
 */
#include "devices/CommService.h"
#include "tests/common/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

// The scale-service simulator answers the station's reading request.
TEST(ScaleSimTest, AnswersTheReadingRequestAndTakesCommands) {
    const QString program = TestSupport::binaryDir() + "/scalesim";
    ASSERT_TRUE(QFile::exists(program)) << program.toStdString();
    QProcess sim;
    // Port 0 lets the system pick a free port, which the first output line then reports. The
    // suffix ":unstable" turns into "stable":"false" in the reply.
    sim.start(program, {"--port", "0", "--scale", "COM1=18120", "--scale", "COM2=40:unstable"});
    ASSERT_TRUE(sim.waitForStarted(5000));
    ASSERT_TRUE(sim.waitForReadyRead(5000));
    const QByteArray first = sim.readLine().trimmed();
    ASSERT_TRUE(first.startsWith("listening ")) << first.toStdString();
    // "listening " is 10 characters long, so what remains is the port.
    const QString url = QStringLiteral("http://127.0.0.1:%1/getdata").arg(QString::fromLatin1(first.mid(10)));

    QString response;
    PostCommService(url, response);
    EXPECT_EQ(response, R"({"COM1":{"stable":"true","value":18120},"COM2":{"stable":"false","value":40}})");

    sim.write("error 1 COM3 busy\n");
    // The command takes effect at some later moment, so the request is repeated, up to 100 times
    // with 20 ms pauses, until an error reply arrives.
    for (int i = 0; i < 100 && !response.contains("code"); ++i) {
        QThread::msleep(20);
        PostCommService(url, response);
    }
    EXPECT_EQ(response, R"({"code":1,"message":"COM3 busy"})");

    sim.write("quit\n");
    EXPECT_TRUE(sim.waitForFinished(5000));
    EXPECT_EQ(sim.exitCode(), 0);
}
