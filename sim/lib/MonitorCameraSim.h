#pragma once
// One monitor camera on the loopback address, speaking the monitor-camera link
// (docs/monitor-link.md): challenge-response login, live streams of generated
// JPEG frames, snapshots. For tests and the simulator program.

#include "sim/lib/LinkServer.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace Sim {

class MonitorCameraSim final {
public:
    struct Options {
        QString address = QStringLiteral("127.0.0.1");
        quint16 port = 0; // 0: any free port
        QString user = QStringLiteral("admin");
        QString password = QStringLiteral("807294");
        int frameIntervalMs = 200;
        int hue = 200; // colour of this camera's pictures
        // Told of every request (on the server's thread), the digest masked.
        std::function<void(const QJsonObject& request)> onRequest;
    };

    explicit MonitorCameraSim(Options options);
    ~MonitorCameraSim();
    MonitorCameraSim(const MonitorCameraSim&) = delete;
    MonitorCameraSim& operator=(const MonitorCameraSim&) = delete;

    bool start();
    void stop();
    quint16 port() const { return m_server.port(); }
    LinkServer& server() { return m_server; }

    // Streams started so far, and logins accepted.
    int plays() const { return m_playsStarted.load(); }
    int logins() const { return m_logins.load(); }
    // Requests of that command are recorded but never answered, as by a
    // camera that hangs (empty: all are answered).
    void setUnanswered(const QString& command);
    // False: requests are recorded but never answered, as by a camera that hangs.
    void setAnswering(bool answering);
    // The next `count` logins are refused (as by a camera that accepts
    // connections before it takes logins), however right their digest.
    void refuseLogins(int count) { m_refuseLogins = count; }
    // False: live streams stay open but send no frames.
    void setStreaming(bool streaming) { m_streaming = streaming; }
    // The next header block is cut to this many bytes (0: whole).
    void setHeaderLength(int bytes) { m_headerLength = bytes; }
    // Drops every connection: the station reconnects and logs in again.
    void dropClients();

    // The picture the camera shows at frame n.
    QImage picture(int n, QSize size) const;
    static QByteArray headerBlock(QSize size, int fps);

private:
    std::optional<QJsonObject> handle(const QJsonObject& request);
    void streamLoop();

    Options m_options;
    LinkServer m_server;

    std::mutex m_mutex; // guards everything below
    std::condition_variable m_wake;
    std::set<QByteArray> m_nonces;
    bool m_loggedIn = false;
    std::map<int, int> m_streams; // play handle -> stream choice
    bool m_quit = false;
    int m_seq = 0;
    QString m_unanswered;
    bool m_answering = true;

    std::atomic<int> m_playsStarted{0};
    std::atomic<int> m_logins{0};
    std::atomic<int> m_headerLength{0};
    std::atomic<int> m_refuseLogins{0};
    std::atomic<bool> m_streaming{true};
    std::thread m_streamer;
};

} // namespace Sim
