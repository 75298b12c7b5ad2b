#pragma once
// Client side of the camera link: a TCP connection of line-delimited JSON
// running on a thread of its own.
//
//  - request(): sends {"id":N,"cmd":...} and waits, bounded, for the reply
//    with the same id; callable from any thread, the event handler included.
//  - Unsolicited messages ({"event":...}) go to the event handler, one at a
//    time and in order, on the link's event thread.
//  - A lost connection is made again after a pause, until stop().
//  - stop() returns only when no handler runs any more and none will run.

#include "platform/link/LinkFraming.h"
#include "platform/link/LinkSocket.h"

#include <QJsonObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace Link {

enum class ReplyStatus {
    Ok,           // the peer answered "ok": true
    Refused,      // the peer answered "ok": false (its reason in error)
    NotConnected, // no connection when the request was made, or it broke
    TimedOut,     // no reply within the time-out
    Stopped,      // the link was stopped while waiting
};

struct Reply {
    ReplyStatus status = ReplyStatus::NotConnected;
    QJsonObject body;
    QString error;

    bool ok() const { return status == ReplyStatus::Ok; }
};

QString toString(ReplyStatus status);

struct ClientOptions {
    int connectTimeoutMs = 1500;
    int requestTimeoutMs = 3000;
    int reconnectDelayMs = 2000;
    qsizetype maxLineBytes = MaxLineBytes;
};

class Client final {
public:
    using EventHandler = std::function<void(const QJsonObject& event)>;
    using ConnectionHandler = std::function<void(bool connected)>;

    explicit Client(ClientOptions options = {});
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Both run on the event thread; set them before start().
    void setEventHandler(EventHandler handler) { m_eventHandler = std::move(handler); }
    void setConnectionHandler(ConnectionHandler handler) { m_connectionHandler = std::move(handler); }

    // Starts the link and waits up to the connect time-out for the first
    // connection. The link keeps trying in the background either way.
    bool start(const Endpoint& peer);
    // Closes the connection, fails waiting requests with Stopped, drops the
    // events not yet delivered and waits for a running handler to return.
    // Never call it from a handler.
    void stop();

    bool isRunning() const { return m_running.load(); }
    bool isConnected() const { return m_connected.load(); }
    const Endpoint& peer() const { return m_peer; }
    // Why the last connection attempt failed or the connection ended.
    QString lastError() const;

    // timeoutMs < 0: the request time-out of the options.
    Reply request(const QString& command, const QJsonObject& args = {}, int timeoutMs = -1);

private:
    struct Pending {
        bool done = false;
        Reply reply;
    };
    struct Delivery {
        bool isState = false;
        bool connected = false;
        QJsonObject event;
    };

    void ioLoop();
    bool serve(int fd);
    void handleLine(const QByteArray& line);
    void setConnected(bool connected, const QString& why);
    void failPending(ReplyStatus status);
    void deliver(Delivery delivery);
    void eventLoop();
    void pause(int ms);

    ClientOptions m_options;
    Endpoint m_peer;
    EventHandler m_eventHandler;
    ConnectionHandler m_connectionHandler;
    Waker m_waker;

    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_connected{false};
    std::atomic<qint64> m_nextId{0};

    mutable std::mutex m_mutex; // guards everything below
    std::condition_variable m_changed;
    std::map<qint64, Pending*> m_pending;
    std::deque<QByteArray> m_outgoing;
    std::deque<Delivery> m_deliveries;
    bool m_eventStop = false;
    bool m_everConnected = false;
    QString m_lastError;

    std::thread m_ioThread;
    std::thread m_eventThread;
};

} // namespace Link
