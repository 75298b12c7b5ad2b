// A plate camera on the camera link, for running the station without one.
//
//   platecam [--listen 127.0.0.1] [--port 9301] [--ip <address in plate events>]
//
// Standard input, one command a line:
//   plate <plate> [<colour>] [<full.jpg>] [<closeup.jpg>]   send a plate event
//   gate <0|1>                                              the relay's answer
//   trigger <plate>|off                                     what a trigger reads
//   answer <0|1>                                            0: requests go unanswered (the camera hangs)
//   accept <0|1>                                            0: connections closed, none taken in
// Every request received is printed on standard output.

#include "platform/platecam/CameraLink.h"
#include "sim/lib/PlateCameraSim.h"

#include <QFile>
#include <QGuiApplication>
#include <QStringList>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

namespace {

void printLine(const QString& line) {
    static std::mutex m;
    std::lock_guard lock(m);
    std::cout << line.toStdString() << std::endl;
}

QByteArray readPicture(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        printLine(QStringLiteral("cannot read ") + path);
        return {};
    }
    return f.readAll();
}

void command(Sim::PlateCameraSim& sim, const QString& line) {
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty()) {
        return;
    }
    if (words[0] == QStringLiteral("plate") && words.size() >= 2) {
        const QString colour = words.value(2, QStringLiteral("蓝色"));
        const QByteArray full = words.size() > 3 ? readPicture(words[3]) : QByteArray();
        const QByteArray close = words.size() > 4 ? readPicture(words[4]) : QByteArray();
        sim.sendPlate(words[1], colour, full, close);
        printLine(QStringLiteral("sent plate ") + words[1] + QLatin1Char(' ') + colour);
    } else if (words[0] == QStringLiteral("gate") && words.size() == 2) {
        sim.setGateResult(words[1].toInt());
    } else if (words[0] == QStringLiteral("trigger") && words.size() == 2) {
        sim.setTriggerPlate(words[1] == QStringLiteral("off") ? QString() : words[1]);
    } else if (words[0] == QStringLiteral("answer") && words.size() == 2) {
        sim.setAnswering(words[1] != QStringLiteral("0"));
    } else if (words[0] == QStringLiteral("accept") && words.size() == 2) {
        sim.setAccepting(words[1] != QStringLiteral("0"));
    } else {
        printLine(QStringLiteral("commands: plate <plate> [colour] [full.jpg] [closeup.jpg] | gate <0|1> | "
                                 "trigger <plate>|off | answer <0|1> | accept <0|1>"));
    }
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    QString listen = QStringLiteral("127.0.0.1");
    quint16 port = PlateCamera::CameraLink::DefaultPort;
    QString ip;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QStringLiteral("--listen")) {
            listen = args[i + 1];
        } else if (args[i] == QStringLiteral("--port")) {
            port = static_cast<quint16>(args[i + 1].toUInt());
        } else if (args[i] == QStringLiteral("--ip")) {
            ip = args[i + 1];
        }
    }
    Sim::PlateCameraSim sim(listen, port);
    if (!ip.isEmpty()) {
        sim.setCameraIp(ip);
    }
    sim.setRequestPrinter([](const QString& line) { printLine(QStringLiteral("received ") + line); });
    if (!sim.start()) {
        std::cerr << "cannot listen on " << listen.toStdString() << ':' << port << ": "
                  << sim.server().lastError().toStdString() << std::endl;
        return 1;
    }
    printLine(QStringLiteral("plate camera listening on ") + sim.cameraAddress());
    // Every new station connection first gets a picture for its preview.
    int clients = 0;
    QTimer greeter;
    QObject::connect(&greeter, &QTimer::timeout, &app, [&] {
        const int now = sim.server().clientCount();
        if (now > clients) {
            sim.sendFrame(Sim::PlateCameraSim::drawPicture(QStringLiteral("plate camera ") + sim.cameraAddress()));
        }
        clients = now;
    });
    greeter.start(300);

    // Commands are read on a thread of their own and run on the main thread.
    std::thread([&app, &sim] {
        std::string line;
        while (std::getline(std::cin, line)) {
            const QString text = QString::fromStdString(line).trimmed();
            QMetaObject::invokeMethod(
                &app, [&sim, text] { command(sim, text); }, Qt::QueuedConnection);
        }
    }).detach(); // at the end of input the camera keeps serving until it is ended
    return app.exec();
}
