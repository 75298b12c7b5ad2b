#include "platform/link/LinkClient.h"

#include <QJsonValue>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Link {

QString toString(ReplyStatus status) {
    switch (status) {
    case ReplyStatus::Ok:
        return QStringLiteral("ok");
    case ReplyStatus::Refused:
        return QStringLiteral("refused");
    case ReplyStatus::NotConnected:
        return QStringLiteral("not connected");
    case ReplyStatus::TimedOut:
        return QStringLiteral("timed out");
    case ReplyStatus::Stopped:
        return QStringLiteral("stopped");
    }
    return {};
}

Client::Client(ClientOptions options) : m_options(options) {}

Client::~Client() {
    stop();
}

bool Client::start(const Endpoint& peer) {
    stop();
    m_peer = peer;
    m_stopping = false;
    {
        std::lock_guard lock(m_mutex);
        m_eventStop = false;
        m_everConnected = false;
        m_lastError.clear();
        m_outgoing.clear();
        m_deliveries.clear();
    }
    m_waker.drain();
    m_running = true;
    m_eventThread = std::thread([this] { eventLoop(); });
    m_ioThread = std::thread([this] { ioLoop(); });
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::milliseconds(m_options.connectTimeoutMs + 100),
                       [this] { return m_everConnected || !m_lastError.isEmpty(); });
    return m_connected.load();
}

void Client::stop() {
    if (!m_ioThread.joinable() && !m_eventThread.joinable()) {
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_running = false;
    }
    m_waker.wake();
    if (m_ioThread.joinable()) {
        m_ioThread.join();
    }
    failPending(ReplyStatus::Stopped);
    {
        std::lock_guard lock(m_mutex);
        m_eventStop = true;
        m_deliveries.clear();
    }
    m_changed.notify_all();
    if (m_eventThread.joinable()) {
        m_eventThread.join();
    }
}

QString Client::lastError() const {
    std::lock_guard lock(m_mutex);
    return m_lastError;
}

Reply Client::request(const QString& command, const QJsonObject& args, int timeoutMs) {
    const qint64 id = ++m_nextId;
    QJsonObject message = args;
    message.insert(QStringLiteral("id"), id);
    message.insert(QStringLiteral("cmd"), command);
    Pending pending;
    // Checked under the lock: stop() and a lost connection set their flag
    // before they fail the waiting requests under it, so none is missed.
    std::unique_lock lock(m_mutex);
    if (m_stopping || !m_running) {
        pending.reply.status = ReplyStatus::Stopped;
        return pending.reply;
    }
    if (!m_connected) {
        pending.reply.status = ReplyStatus::NotConnected;
        return pending.reply;
    }
    m_pending[id] = &pending;
    m_outgoing.push_back(encodeLine(message));
    m_waker.wake();
    const auto wait = std::chrono::milliseconds(timeoutMs < 0 ? m_options.requestTimeoutMs : timeoutMs);
    if (!m_changed.wait_for(lock, wait, [&] { return pending.done; })) {
        pending.reply.status = ReplyStatus::TimedOut;
    }
    m_pending.erase(id);
    return pending.reply;
}

void Client::pause(int ms) {
    pollfd fd{m_waker.fd(), POLLIN, 0};
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!m_stopping) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            return;
        }
        ::poll(&fd, 1, static_cast<int>(left));
        m_waker.drain();
    }
}

void Client::ioLoop() {
    while (!m_stopping) {
        QString error;
        int fd = connectTcp(m_peer, std::chrono::milliseconds(m_options.connectTimeoutMs), m_waker, error);
        if (fd < 0) {
            setConnected(false, error);
            pause(m_options.reconnectDelayMs);
            continue;
        }
        {
            std::lock_guard lock(m_mutex);
            m_outgoing.clear(); // requests of a broken connection have failed already
        }
        setConnected(true, {});
        const bool lost = serve(fd);
        closeFd(fd);
        failPending(m_stopping ? ReplyStatus::Stopped : ReplyStatus::NotConnected);
        if (lost) {
            pause(m_options.reconnectDelayMs);
        }
    }
    if (m_connected) {
        setConnected(false, QStringLiteral("stopped"));
    }
}

// Runs one connection; true when it was lost (not stopped).
bool Client::serve(int fd) {
    LineReader reader(m_options.maxLineBytes);
    QByteArray out;
    char buffer[64 * 1024];
    while (!m_stopping) {
        {
            std::lock_guard lock(m_mutex);
            while (!m_outgoing.empty()) {
                out.append(m_outgoing.front());
                m_outgoing.pop_front();
            }
        }
        pollfd fds[2] = {{fd, static_cast<short>(POLLIN | (out.isEmpty() ? 0 : POLLOUT)), 0},
                         {m_waker.fd(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
            setConnected(false, QString::fromUtf8(std::strerror(errno)));
            return true;
        }
        if (fds[1].revents & POLLIN) {
            m_waker.drain();
        }
        if (fds[0].revents & POLLOUT) {
            const ssize_t n = ::send(fd, out.constData(), static_cast<size_t>(out.size()), MSG_NOSIGNAL);
            if (n < 0 && errno != EAGAIN && errno != EINTR) {
                setConnected(false, QString::fromUtf8(std::strerror(errno)));
                return true;
            }
            if (n > 0) {
                out.remove(0, n);
            }
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                setConnected(false,
                             n == 0 ? QStringLiteral("closed by the peer") : QString::fromUtf8(std::strerror(errno)));
                return true;
            }
            if (n > 0) {
                if (!reader.feed(buffer, n)) {
                    setConnected(false, QStringLiteral("line longer than %1 bytes").arg(m_options.maxLineBytes));
                    return true;
                }
                while (auto line = reader.next()) {
                    handleLine(*line);
                }
            }
        }
    }
    return false;
}

void Client::handleLine(const QByteArray& line) {
    const auto message = decodeLine(line);
    if (!message) {
        std::lock_guard lock(m_mutex);
        m_lastError = QStringLiteral("a line that is not a JSON object was ignored");
        return;
    }
    const QJsonValue id = message->value(QStringLiteral("id"));
    if (id.isDouble()) {
        std::lock_guard lock(m_mutex);
        const auto it = m_pending.find(static_cast<qint64>(id.toDouble()));
        if (it == m_pending.end() || it->second->done) {
            return; // a reply after its time-out
        }
        Reply& reply = it->second->reply;
        reply.body = *message;
        if (message->value(QStringLiteral("ok")).toBool(false)) {
            reply.status = ReplyStatus::Ok;
        } else {
            reply.status = ReplyStatus::Refused;
            reply.error = message->value(QStringLiteral("error")).toString(QStringLiteral("refused"));
        }
        it->second->done = true;
        m_changed.notify_all();
        return;
    }
    if (message->value(QStringLiteral("event")).isString()) {
        deliver({false, false, *message});
    }
}

void Client::setConnected(bool connected, const QString& why) {
    const bool was = m_connected.exchange(connected);
    {
        std::lock_guard lock(m_mutex);
        if (connected) {
            m_everConnected = true;
        } else {
            m_lastError = why;
        }
    }
    m_changed.notify_all();
    if (was != connected) {
        deliver({true, connected, {}});
    }
}

void Client::failPending(ReplyStatus status) {
    std::lock_guard lock(m_mutex);
    for (auto& [id, pending] : m_pending) {
        if (!pending->done) {
            pending->done = true;
            pending->reply.status = status;
        }
    }
    m_changed.notify_all();
}

void Client::deliver(Delivery delivery) {
    {
        std::lock_guard lock(m_mutex);
        if (m_eventStop) {
            return;
        }
        m_deliveries.push_back(std::move(delivery));
    }
    m_changed.notify_all();
}

void Client::eventLoop() {
    std::unique_lock lock(m_mutex);
    while (true) {
        m_changed.wait(lock, [this] { return m_eventStop || !m_deliveries.empty(); });
        if (m_eventStop) {
            return;
        }
        Delivery d = std::move(m_deliveries.front());
        m_deliveries.pop_front();
        lock.unlock();
        try {
            if (d.isState) {
                if (m_connectionHandler) {
                    m_connectionHandler(d.connected);
                }
            } else if (m_eventHandler) {
                m_eventHandler(d.event);
            }
        } catch (...) {
            // A handler's failure must not end the link; the handler logs its own errors.
        }
        lock.lock();
    }
}

} // namespace Link
