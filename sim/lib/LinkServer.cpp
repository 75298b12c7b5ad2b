/*
 * Serves line-framed JSON requests from any number of TCP clients on one thread built around
 * poll(). Other threads do not touch the connections: they set flags or queue events under m_mutex
 * and wake the loop, which acts on them at the start of its next pass. Received bytes go through
 * the peer's line reader to handleLine(), which records the request, calls the handler and adds
 * the reply to the peer's output buffer, sent once the socket is writable. The waiting methods
 * sleep on m_changed, which is signalled for each recorded request and whenever the loop updates
 * the client count.
 */
#include "sim/lib/LinkServer.h"

#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <list>
#include <vector>

namespace Sim {

LinkServer::LinkServer(QString address, quint16 port) : m_address(std::move(address)), m_port(port) {}

LinkServer::~LinkServer() {
    stop();
}

// May be called while the server runs; a request already being handled finishes with its copy of
// the old handler.
void LinkServer::setHandler(Handler handler) {
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
}

bool LinkServer::start() {
    if (m_thread.joinable()) {
        return true;
    }
    QString error;
    quint16 bound = 0;
    m_listenFd = Link::listenTcp(m_address, m_port, bound, error);
    if (m_listenFd < 0) {
        std::lock_guard lock(m_mutex);
        m_lastError = error;
        return false;
    }
    // With port 0 the system picks one. Keeping it makes port() report the real number and a later
    // start() ask for the same port again.
    m_port = bound;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = false;
    }
    m_thread = std::thread([this] { loop(); });
    return true;
}

// Must not be called from the handler, which runs on the thread joined here.
void LinkServer::stop() {
    if (!m_thread.joinable()) {
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    // The loop sleeps in poll() without a time limit, so the flag alone would go unnoticed. The
    // listening socket is closed only after the join, when the loop no longer uses it.
    m_waker.wake();
    m_thread.join();
    Link::closeFd(m_listenFd);
}

QString LinkServer::lastError() const {
    std::lock_guard lock(m_mutex);
    return m_lastError;
}

// Only queues the encoded line, so it can be called from any thread, the handler included; the
// loop does the sending.
void LinkServer::pushEvent(const QJsonObject& event) {
    {
        std::lock_guard lock(m_mutex);
        m_broadcast.push_back(Link::encodeLine(event));
    }
    m_waker.wake();
}

void LinkServer::dropClients() {
    {
        std::lock_guard lock(m_mutex);
        m_drop = true;
    }
    m_waker.wake();
}

void LinkServer::setAccepting(bool accepting) {
    {
        std::lock_guard lock(m_mutex);
        m_accepting = accepting;
        // A drop already asked for is kept: setAccepting(false) followed at once by
        // setAccepting(true) still closes the connections.
        m_drop = m_drop || !accepting;
    }
    m_waker.wake();
}

QList<QJsonObject> LinkServer::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

QList<QJsonObject> LinkServer::requests(const QString& command) const {
    std::lock_guard lock(m_mutex);
    QList<QJsonObject> matching;
    for (const QJsonObject& r : m_requests) {
        if (r.value(QStringLiteral("cmd")).toString() == command) {
            matching.append(r);
        }
    }
    return matching;
}

void LinkServer::clearRequests() {
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

int LinkServer::clientCount() const {
    std::lock_guard lock(m_mutex);
    return m_clients;
}

bool LinkServer::waitForRequests(int count, int timeoutMs) const {
    std::unique_lock lock(m_mutex);
    // Counts what has been recorded since the last clearRequests(), so requests that came before
    // the call count too. On a timeout the result is that of a last check.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_requests.size() >= count; });
}

bool LinkServer::waitForRequests(const QString& command, int count, int timeoutMs) const {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        int n = 0;
        for (const QJsonObject& r : m_requests) {
            n += r.value(QStringLiteral("cmd")).toString() == command ? 1 : 0;
        }
        return n >= count;
    });
}

bool LinkServer::waitForClients(int count, int timeoutMs) const {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_clients >= count; });
}

void LinkServer::handleLine(Peer& peer, const QByteArray& line) {
    const auto request = Link::decodeLine(line);
    // A line that cannot be decoded is neither recorded nor answered, and the connection stays
    // open.
    if (!request) {
        return;
    }
    Handler handler;
    {
        std::lock_guard lock(m_mutex);
        m_requests.append(*request);
        // The handler is copied and then called without the lock, because it may call pushEvent(),
        // which takes the same mutex.
        handler = m_handler;
    }
    m_changed.notify_all();
    std::optional<QJsonObject> reply = QJsonObject();
    if (handler) {
        reply = handler(*request);
    }
    // The handler has run by now even if the request has no "id"; without one the client could not
    // match a reply to its request.
    if (!reply || !request->contains(QStringLiteral("id"))) {
        return;
    }
    reply->insert(QStringLiteral("id"), request->value(QStringLiteral("id")));
    if (!reply->contains(QStringLiteral("ok"))) {
        reply->insert(QStringLiteral("ok"), true);
    }
    peer.out.append(Link::encodeLine(*reply));
}

void LinkServer::loop() {
    std::list<Peer> peers;
    char buffer[64 * 1024];
    auto setClients = [&] {
        {
            std::lock_guard lock(m_mutex);
            m_clients = static_cast<int>(peers.size());
        }
        m_changed.notify_all();
    };
    while (true) {
        bool accepting = true;
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping) {
                break;
            }
            accepting = m_accepting;
            while (!m_broadcast.empty()) {
                // Events go to the peers present in this pass; with none connected they are
                // discarded. An event pushed by a handler is added here one pass later, and so
                // follows the reply to that request.
                for (Peer& p : peers) {
                    p.out.append(m_broadcast.front());
                }
                m_broadcast.pop_front();
            }
            if (m_drop) {
                m_drop = false;
                for (Peer& p : peers) {
                    Link::closeFd(p.fd);
                }
            }
        }
        // Closed peers go before the poll list is built, so that entry 2 + k belongs to the k-th
        // peer in the list.
        peers.remove_if([](const Peer& p) { return p.fd < 0; });
        setClients();

        std::vector<pollfd> fds;
        fds.push_back({m_waker.fd(), POLLIN, 0});
        // While not accepting, the listening socket is polled for no events; otherwise a
        // connection waiting in the backlog would make poll() return again and again.
        fds.push_back({m_listenFd, static_cast<short>(accepting ? POLLIN : 0), 0});
        for (Peer& p : peers) {
            // Writability is asked for only when there is output, since an idle socket is nearly
            // always writable and would keep the loop spinning.
            fds.push_back({p.fd, static_cast<short>(POLLIN | (p.out.isEmpty() ? 0 : POLLOUT)), 0});
        }
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) {
            break;
        }
        if (fds[0].revents & POLLIN) {
            // Draining comes before the flags are read in the next pass, so a wake-up that arrives
            // in between makes the next poll() return and is not lost.
            m_waker.drain();
        }
        if (accepting && (fds[1].revents & POLLIN)) {
            const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd >= 0) {
                // As a camera sends: an event's last bytes do not wait for the station's acknowledgement.
                const int one = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                peers.push_back(Peer{fd, Link::LineReader(), {}});
            }
        }
        size_t i = 2;
        for (Peer& p : peers) {
            // A peer accepted in this pass has no poll entry yet. With three old peers there are
            // five entries, so the new fourth peer finds i at 5 and waits for the next pass.
            if (i >= fds.size()) {
                break;
            }
            const short revents = fds[i++].revents;
            if (revents & POLLOUT) {
                // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a
                // SIGPIPE that would end the process. After a partial send the rest stays in the
                // buffer.
                const ssize_t n = ::send(p.fd, p.out.constData(), static_cast<size_t>(p.out.size()), MSG_NOSIGNAL);
                if (n > 0) {
                    p.out.remove(0, n);
                } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                    Link::closeFd(p.fd);
                    continue;
                }
            }
            if (revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(p.fd, buffer, sizeof buffer, 0);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR) || (n > 0 && !p.reader.feed(buffer, n))) {
                    Link::closeFd(p.fd);
                    continue;
                }
                // One read can complete several lines or none; an unfinished line stays in the
                // reader.
                while (auto line = p.reader.next()) {
                    handleLine(p, *line);
                }
            }
        }
    }
    for (Peer& p : peers) {
        Link::closeFd(p.fd);
    }
    peers.clear();
    setClients();
}

} // namespace Sim
