#pragma once
// Server side of the camera link for tests and simulators: a TCP server on
// the loopback address speaking the framing of platform/link, on a thread of
// its own. It records every request it receives, answers each through a
// handler and can push events to every connected client.

#include "platform/link/LinkFraming.h"
#include "platform/link/LinkSocket.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace Sim {

class LinkServer final {
public:
    // Runs on the server thread. Returns the reply's members (the server adds
    // "id" and, unless the handler set it, "ok": true); nothing: no reply.
    using Handler = std::function<std::optional<QJsonObject>(const QJsonObject& request)>;

    explicit LinkServer(QString address = QStringLiteral("127.0.0.1"), quint16 port = 0);
    ~LinkServer();
    LinkServer(const LinkServer&) = delete;
    LinkServer& operator=(const LinkServer&) = delete;

    void setHandler(Handler handler);

    bool start();
    void stop();
    quint16 port() const { return m_port; }
    QString address() const { return m_address; }
    QString lastError() const;

    // Sent to every client connected at the time.
    void pushEvent(const QJsonObject& event);
    // Closes every client connection (the server keeps listening).
    void dropClients();
    // False: every client connection is closed and no new one is taken in,
    // as by a camera whose software has stopped: the port still listens, so a
    // connection attempt waits in its backlog, unanswered (or, once the
    // backlog is full, is never completed). True: connections are taken again.
    void setAccepting(bool accepting);

    QList<QJsonObject> requests() const;
    // Requests whose "cmd" is the command.
    QList<QJsonObject> requests(const QString& command) const;
    void clearRequests();
    int clientCount() const;

    bool waitForRequests(int count, int timeoutMs) const;
    bool waitForRequests(const QString& command, int count, int timeoutMs) const;
    bool waitForClients(int count, int timeoutMs) const;

private:
    struct Peer {
        int fd = -1;
        Link::LineReader reader;
        QByteArray out;
    };

    void loop();
    void handleLine(Peer& peer, const QByteArray& line);

    QString m_address;
    quint16 m_port;
    int m_listenFd = -1;
    Link::Waker m_waker;
    std::thread m_thread;
    bool m_stopping = false;

    mutable std::mutex m_mutex; // guards everything below
    mutable std::condition_variable m_changed;
    Handler m_handler;
    QList<QJsonObject> m_requests;
    std::deque<QByteArray> m_broadcast;
    bool m_drop = false;
    bool m_accepting = true;
    int m_clients = 0;
    QString m_lastError;
};

} // namespace Sim
