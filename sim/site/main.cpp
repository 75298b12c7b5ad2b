// The simulated site and a station configured against it: the weighing
// back-end, the scale-reading service, four plate cameras, four monitor
// cameras, the light-curtain PLC and a private PDF printer on loopback, and a
// copy of the station in a program folder of its own. Standard input drives
// the peers (a truck at a camera, a weight on a scale, a broken curtain); every
// peer's events are printed one a line. When the station ends, the site ends.
//
//   site [--folder <program folder>] [--scenario <file>] [--station <program>]

#include "sim/lib/ProgramInput.h"
#include "sim/lib/Site.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void onStopSignal(int) {
    const char b = 1;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &b, 1);
}

} // namespace

int main(int argc, char** argv) {
    // The site's own pictures are drawn without a display; the station it
    // starts keeps the display of the session.
    std::vector<char*> args(argv, argv + argc);
    char platform[] = "-platform";
    char offscreen[] = "offscreen";
    args.insert(args.begin() + 1, {platform, offscreen});
    int count = static_cast<int>(args.size());
    QGuiApplication app(count, args.data());

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The simulated site and a station run against it.\n\n") +
                                     Sim::Site::commandHelp());
    parser.addHelpOption();
    const QCommandLineOption folderOption(
        QStringLiteral("folder"),
        QStringLiteral("Program folder of the station (default: a fresh one, kept); its settings "
                       "are written anew at every start."),
        QStringLiteral("folder"));
    const QCommandLineOption scenarioOption(
        QStringLiteral("scenario"), QStringLiteral("The back-end's scenario of plates and bills."),
        QStringLiteral("file"), QStringLiteral(WS_SOURCE_DIR "/sim/backend/site-scenario.json"));
    const QCommandLineOption stationOption(QStringLiteral("station"), QStringLiteral("The built station program."),
                                           QStringLiteral("program"),
                                           QCoreApplication::applicationDirPath() + QStringLiteral("/weighstation"));
    parser.addOptions({folderOption, scenarioOption, stationOption});
    parser.process(app);

    Sim::Site::Options options;
    options.scenarioFile = parser.value(scenarioOption);
    options.folder = parser.value(folderOption);
    options.stationProgram = parser.value(stationOption);
    options.templatesDir = QCoreApplication::applicationDirPath() + QStringLiteral("/Excel");
    if (!QFileInfo::exists(options.templatesDir)) {
        options.templatesDir = QStringLiteral(WS_SOURCE_DIR "/templates");
    }
    options.print = [](const QString& source, const QString& line) {
        Sim::printLine(QLatin1Char('[') + source + QStringLiteral("] ") + line);
    };

    Sim::Site site(options);
    QString error;
    if (!site.start(&error)) {
        std::fprintf(stderr, "site: %s\n", qPrintable(error));
        return 1;
    }
    Sim::printLine(site.note());
    Sim::printLine(QString());
    if (!site.startStation(&error)) {
        std::fprintf(stderr, "site: %s\n", qPrintable(error));
        return 1;
    }
    QObject::connect(&site, &Sim::Site::stationFinished, &app, &QCoreApplication::quit);

    // SIGINT and SIGTERM end the station, then the site.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) == 0) {
        std::signal(SIGINT, onStopSignal);
        std::signal(SIGTERM, onStopSignal);
    }
    QSocketNotifier signals(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signals, &QSocketNotifier::activated, &app, [&] {
        char b = 0;
        [[maybe_unused]] const auto n = ::read(g_signalPipe[0], &b, 1);
        site.stopStation();
        app.quit();
    });

    // Tickets that come out of the PDF queue.
    QTimer printWatch;
    QObject::connect(&printWatch, &QTimer::timeout, &app, [&site] {
        for (const QString& job : site.newPrintJobs()) {
            Sim::printLine(QStringLiteral("[print] ticket printed: ") + job);
        }
    });
    if (site.printingOn()) {
        printWatch.start(1000);
    }

    // Commands are read on a thread of their own and carried out on this one.
    std::thread([&app, &site] {
        std::string line;
        while (std::getline(std::cin, line)) {
            const QString text = QString::fromStdString(line).trimmed();
            QMetaObject::invokeMethod(
                &app,
                [&app, &site, text] {
                    if (text == QLatin1String("quit")) {
                        site.stopStation();
                        app.quit();
                        return;
                    }
                    const QString reply = site.command(text);
                    if (!reply.isEmpty()) {
                        Sim::printLine(reply);
                    }
                },
                Qt::QueuedConnection);
        }
    }).detach(); // at the end of input the site runs on until the station ends

    app.exec();
    site.stop();
    Sim::printLine(QStringLiteral("[site] stopped; the station's folder is kept: ") + site.folder());
    return 0;
}
