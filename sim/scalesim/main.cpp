// Scale-reading service simulator: answers the station's reading request
// (POST /getdata) on a loopback port the way the real service does, with one
// member per scale port: {"COM1": {"value": <kilograms>, "stable": "true"}}.
//
//   scalesim [--listen 127.0.0.1] [--port 44444] [--scale COM1=18120] [--scale COM2=0:unstable]
//
// "--port 0" picks a free port. The first line on standard output is
// "listening <port>". Lines on standard input change the readings while it
// runs:
//   COM1 18120 [stable|unstable]   set a scale port's weight (kilograms)
//   error <code> <message>         answer {"code": <code>, "message": ...}
//   ok                             answer readings again
//   quit                           end

#include "sim/lib/ProgramInput.h"
#include "sim/lib/ScaleServiceSim.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    Sim::blockStopSignals();
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Scale-reading service simulator on the loopback address"));
    parser.addHelpOption();
    const QCommandLineOption listenOption(QStringLiteral("listen"), QStringLiteral("Address to listen on."),
                                          QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port (0 = any free one)."),
                                        QStringLiteral("port"), QStringLiteral("44444"));
    const QCommandLineOption scaleOption(QStringLiteral("scale"),
                                         QStringLiteral("A scale port and its reading: NAME=KG[:unstable]."),
                                         QStringLiteral("reading"));
    parser.addOptions({listenOption, portOption, scaleOption});
    parser.process(app);

    Sim::ScaleServiceSim service;
    for (const QString& s : parser.values(scaleOption)) {
        const QString name = s.section(QLatin1Char('='), 0, 0);
        const QString value = s.section(QLatin1Char('='), 1);
        QString reply;
        service.command(name + QLatin1Char(' ') + value.section(QLatin1Char(':'), 0, 0) + QLatin1Char(' ') +
                            (value.section(QLatin1Char(':'), 1) == QLatin1String("unstable")
                                 ? QStringLiteral("unstable")
                                 : QStringLiteral("stable")),
                        &reply);
        if (reply.startsWith(QLatin1String("not"))) {
            std::fprintf(stderr, "scalesim: bad --scale %s\n", qPrintable(s));
            return 2;
        }
    }
    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535 || !service.start(static_cast<quint16>(port), parser.value(listenOption))) {
        std::fprintf(stderr, "scalesim: cannot listen on %s:%s\n", qPrintable(parser.value(listenOption)),
                     qPrintable(parser.value(portOption)));
        return 1;
    }
    Sim::printLine(QStringLiteral("listening %1").arg(service.port()));
    Sim::runCommandLoop([&service](const QString& line) {
        QString reply;
        if (!service.command(line, &reply)) {
            return false;
        }
        if (reply.startsWith(QLatin1String("not"))) {
            std::fprintf(stderr, "scalesim: %s\n", qPrintable(reply));
        }
        return true;
    });
    return 0;
}
