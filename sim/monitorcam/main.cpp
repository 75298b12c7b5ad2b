// Simulated monitor cameras: one camera of the monitor-camera link per port,
// serving generated live pictures and snapshots, until SIGINT or SIGTERM.

#include "sim/lib/MonitorCameraSim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonDocument>

#include <csignal>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include <pthread.h>

// Reads the options, starts one simulator per camera on consecutive ports, then sleeps until a
// stop signal and tears them down. Each simulator gets its own options and a callback that prints
// its requests as JSON lines; the callbacks share one lock. Main never enters the Qt event loop,
// so anything queued to the main thread would not run. Bad ports end with 2, a failed start with
// 1.
int main(int argc, char** argv) {
    // The servers' threads inherit the blocked signals; main waits for them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // This has to come before any thread starts, since a thread takes its signal mask from its
    // creator and sigwait needs the signals blocked.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Simulated monitor cameras (docs/monitor-link.md)."));
    parser.addHelpOption();
    const QCommandLineOption listen(QStringLiteral("listen"), QStringLiteral("Address to listen on."),
                                    QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port of the first camera."),
                                  QStringLiteral("port"), QStringLiteral("8091"));
    const QCommandLineOption cameras(QStringLiteral("cameras"), QStringLiteral("Cameras on consecutive ports (1-4)."),
                                     QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("Login user."), QStringLiteral("user"),
                                  QStringLiteral("admin"));
    const QCommandLineOption password(QStringLiteral("password"), QStringLiteral("Login password."),
                                      QStringLiteral("password"), QStringLiteral("807294"));
    const QCommandLineOption fps(QStringLiteral("fps"), QStringLiteral("Frames per second."), QStringLiteral("n"),
                                 QStringLiteral("5"));
    parser.addOptions({listen, port, cameras, user, password, fps});
    parser.process(app);

    // Text that is no number reads as 0 and so gives one camera; 9 gives four.
    const int count = qBound(1, parser.value(cameras).toInt(), 4);
    const int first = parser.value(port).toInt();
    // The last port counts too: 65533 with four cameras would reach 65536 and is refused.
    if (first <= 0 || first + count - 1 > 65535) {
        std::fprintf(stderr, "monitorcam: bad port\n");
        return 2;
    }
    // Declared ahead of the simulators, so it is destroyed after them; their callbacks hold a
    // reference to it.
    std::mutex printLock;
    std::vector<std::unique_ptr<Sim::MonitorCameraSim>> sims;
    for (int i = 0; i < count; ++i) {
        Sim::MonitorCameraSim::Options options;
        options.address = parser.value(listen);
        options.port = static_cast<quint16>(first + i);
        options.user = parser.value(user);
        options.password = parser.value(password);
        // Bounding the rate first rules out a division by zero and keeps the interval within 40 to
        // 1000 ms; 5 gives 200.
        options.frameIntervalMs = 1000 / qBound(1, parser.value(fps).toInt(), 25);
        // The four cameras get 200, 290, 20 and 110.
        options.hue = (200 + i * 90) % 360;
        const int portNumber = first + i;
        options.onRequest = [&printLock, portNumber](const QJsonObject& request) {
            std::lock_guard guard(printLock);
            std::printf("%d %s\n", portNumber, QJsonDocument(request).toJson(QJsonDocument::Compact).constData());
            std::fflush(stdout);
        };
        auto sim = std::make_unique<Sim::MonitorCameraSim>(options);
        if (!sim->start()) {
            std::fprintf(stderr, "monitorcam: cannot listen on %s:%d: %s\n", qPrintable(options.address), portNumber,
                         qPrintable(sim->server().lastError()));
            return 1;
        }
        std::printf("monitor camera %d listening on %s:%d\n", i + 1, qPrintable(options.address), portNumber);
        sims.push_back(std::move(sim));
    }
    // Piped output is buffered, so without this a reader might not see the listening lines during
    // the wait.
    std::fflush(stdout);
    int signal = 0;
    // A signal that came during start-up is still pending and ends the wait at once.
    sigwait(&stopSignals, &signal);
    sims.clear();
    return 0;
}
