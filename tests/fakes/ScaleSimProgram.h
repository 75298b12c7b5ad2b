#pragma once
// The scale-reading service simulator (build/scalesim) as a child process on
// a free loopback port; its standard input takes the simulator's commands
// ("COM1 20500 stable", "error 1 text", ...). Quit when destroyed.

#include "tests/common/TestSupport.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStringList>

class ScaleSimProgram {
public:
    ScaleSimProgram() = default;
    ScaleSimProgram(const ScaleSimProgram&) = delete;
    ScaleSimProgram& operator=(const ScaleSimProgram&) = delete;
    ~ScaleSimProgram() { stop(); }

    // Starts it with one "--scale" argument a value ("COM1=18120",
    // "COM2=40:unstable"); false when it did not say where it listens.
    bool start(const QStringList& scales) {
        const QString program = TestSupport::binaryDir() + QStringLiteral("/scalesim");
        if (!QFile::exists(program)) {
            return false;
        }
        QStringList arguments{QStringLiteral("--port"), QStringLiteral("0")};
        for (const QString& s : scales) {
            arguments << QStringLiteral("--scale") << s;
        }
        m_process.start(program, arguments);
        if (!m_process.waitForStarted(5000) || !m_process.waitForReadyRead(5000)) {
            return false;
        }
        const QByteArray first = m_process.readLine().trimmed();
        if (!first.startsWith("listening ")) {
            return false;
        }
        m_port = first.mid(10).toInt();
        return m_port > 0;
    }

    int port() const { return m_port; }

    // One command line on its standard input.
    void send(const QByteArray& line) { m_process.write(line + '\n'); }

    // Quits it; false when it had to be killed.
    bool stop() {
        if (m_process.state() == QProcess::NotRunning) {
            return true;
        }
        send("quit");
        if (m_process.waitForFinished(5000)) {
            return true;
        }
        m_process.kill();
        m_process.waitForFinished(1000);
        return false;
    }

private:
    QProcess m_process;
    int m_port = 0;
};
