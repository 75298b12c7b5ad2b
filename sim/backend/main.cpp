// The weighing back-end, simulated: the station's calls answered from a
// scenario of plates and open bills (site-scenario.json beside this file is
// an example), kept in memory while it runs.
//
//   backend [--listen 127.0.0.1] [--port 26000] [--scenario site-scenario.json]
//
// "--port 0" picks a free port. The first line on standard output is
// "listening <port>"; then one line per request: the call, its main values
// and the answer's code and message (never a password or token). Lines on
// standard input:
//   bills    the bills and their state
//   quit     end

#include "sim/lib/ProgramInput.h"
#include "sim/lib/WeighingBackendSim.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    Sim::blockStopSignals();
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Simulated weighing back-end on the loopback address"));
    parser.addHelpOption();
    const QCommandLineOption listenOption(QStringLiteral("listen"), QStringLiteral("Address to listen on."),
                                          QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port (0 = any free one)."),
                                        QStringLiteral("port"), QStringLiteral("26000"));
    const QCommandLineOption scenarioOption(
        QStringLiteral("scenario"), QStringLiteral("Scenario file: login, device record, configuration, bills."),
        QStringLiteral("file"), QStringLiteral(WS_SOURCE_DIR "/sim/backend/site-scenario.json"));
    parser.addOptions({listenOption, portOption, scenarioOption});
    parser.process(app);

    QString error;
    const auto scenario = Sim::WeighingBackendSim::readScenarioFile(parser.value(scenarioOption), &error);
    Sim::WeighingBackendSim backend;
    if (!scenario || !backend.loadScenario(*scenario, &error)) {
        std::fprintf(stderr, "backend: %s\n", qPrintable(error));
        return 2;
    }
    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "backend: not a port: %s\n", qPrintable(parser.value(portOption)));
        return 2;
    }
    backend.setRequestCallback([](const Sim::WeighingBackendSim::Request& r) { Sim::printLine(r.line()); });
    if (!backend.start(static_cast<quint16>(port), parser.value(listenOption))) {
        std::fprintf(stderr, "backend: %s\n", qPrintable(backend.lastError()));
        return 1;
    }
    Sim::printLine(QStringLiteral("listening %1").arg(backend.port()));
    Sim::runCommandLoop([&backend](const QString& line) {
        if (line == QLatin1String("quit")) {
            return false;
        }
        if (line == QLatin1String("bills")) {
            for (const auto& e : backend.entries()) {
                Sim::printLine(QStringLiteral("%1 %2 bill %3 carFlag %4")
                                   .arg(QString::fromStdString(e.value("carNo", "")),
                                        QString::fromStdString(e.value("tableCode", "")),
                                        QString::fromStdString(e.value("billNo", "")),
                                        QString::fromStdString(e.value("carFlag", ""))));
            }
        } else if (!line.isEmpty()) {
            Sim::printLine(QStringLiteral("commands: bills | quit"));
        }
        return true;
    });
    backend.stop();
    return 0;
}
