// The PLC of the light curtains, simulated: a Modbus TCP server whose inputs
// X0 … X7, X10 … X17 the station reads as coils from address 5000 hexadecimal.
// A broken curtain is an input that is on.
//
//   plc [--listen 127.0.0.1] [--port 502]
//
// Port 502 needs root (or the capability to bind low ports); "--port 0" picks
// a free port. The first line on standard output is "listening <port>"; then
// one line per change of an input. Lines on standard input:
//   on X1 | off X1 | pulse X1 1500 | state | quit

#include "sim/lib/PlcSim.h"
#include "sim/lib/ProgramInput.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    Sim::blockStopSignals();
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Simulated light-curtain PLC (Modbus TCP) on the loopback address"));
    parser.addHelpOption();
    const QCommandLineOption listenOption(QStringLiteral("listen"), QStringLiteral("Address to listen on."),
                                          QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port (0 = any free one)."),
                                        QStringLiteral("port"), QStringLiteral("502"));
    parser.addOptions({listenOption, portOption});
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "plc: not a port: %s\n", qPrintable(parser.value(portOption)));
        return 2;
    }
    Sim::PlcSim plc;
    if (!plc.start(static_cast<quint16>(port), parser.value(listenOption))) {
        std::fprintf(stderr, "plc: %s\n", qPrintable(plc.lastError()));
        return 1;
    }
    plc.setChangePrinter([](const QString& line) { Sim::printLine(line); });
    Sim::printLine(QStringLiteral("listening %1").arg(plc.port()));
    Sim::runCommandLoop([&plc](const QString& line) {
        if (line == QLatin1String("quit")) {
            return false;
        }
        QString reply;
        plc.command(line, &reply);
        if (!reply.isEmpty()) {
            Sim::printLine(reply);
        }
        return true;
    });
    plc.stop();
    return 0;
}
