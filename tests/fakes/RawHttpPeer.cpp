/*
 * Plays an HTTP server for exactly one exchange: a thread accepts a connection, reads a request,
 * sends the given bytes unchanged and closes. The accessors for the request join that thread
 * first, so they block until the exchange is over and then read m_raw without a lock. Call them
 * only once a client has connected or surely will, because accept has no timeout.
 */
#include "tests/fakes/RawHttpPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

RawHttpPeer::RawHttpPeer(QByteArray reply, int trickleMs) : m_reply(std::move(reply)), m_trickleMs(trickleMs) {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_fd, 1) != 0 ||
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        return;
    }
    m_port = ntohs(a.sin_port);
    m_thread = std::thread([this] { serveOne(); });
}

RawHttpPeer::~RawHttpPeer() {
    if (m_fd >= 0) {
        ::shutdown(m_fd, SHUT_RDWR); // wakes a pending accept
        ::close(m_fd);
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

// Lets the kernel pick a free port and releases it again, so nothing listens there on return. The
// number is not reserved afterwards; 1 is the fallback when no port could be bound.
int RawHttpPeer::closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 1;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
        port = ntohs(a.sin_port);
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return port;
}

QString RawHttpPeer::url(const char* path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(QString::fromUtf8(path));
}

QByteArray RawHttpPeer::request() {
    if (m_thread.joinable()) {
        m_thread.join();
    }
    return m_raw;
}

QByteArray RawHttpPeer::requestLine() {
    const QByteArray raw = request();
    return raw.left(raw.indexOf("\r\n"));
}

QList<QByteArray> RawHttpPeer::headerLines() {
    const QByteArray raw = request();
    const qsizetype end = raw.indexOf("\r\n\r\n");
    QList<QByteArray> lines;
    const QList<QByteArray> all = raw.left(end < 0 ? raw.size() : end).split('\n');
    // Starts at 1 to skip the request line; trimmed() removes the '\r' that splitting at '\n'
    // leaves.
    for (qsizetype i = 1; i < all.size(); ++i) {
        lines << all[i].trimmed();
    }
    return lines;
}

QByteArray RawHttpPeer::body() {
    const QByteArray raw = request();
    const qsizetype end = raw.indexOf("\r\n\r\n");
    // The 4 skips the blank line's "\r\n\r\n"; without one there is no body.
    return end < 0 ? QByteArray() : raw.mid(end + 4);
}

void RawHttpPeer::serveOne() {
    const int c = ::accept(m_fd, nullptr, nullptr);
    if (c < 0) {
        return;
    }
    // After two seconds of silence recv fails and the reply goes out anyway, so a client that
    // sends less than it announced cannot hang the test.
    timeval tv{2, 0};
    ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buf[4096];
    while (true) {
        const qsizetype end = m_raw.indexOf("\r\n\r\n");
        if (end >= 0) {
            // Stays 0 without a Content-Length header, so such a request is complete at the blank
            // line.
            qsizetype length = 0;
            for (const QByteArray& line : m_raw.left(end).split('\n')) {
                if (line.toLower().startsWith("content-length:")) {
                    length = line.mid(15).trimmed().toLongLong();
                }
            }
            // With the headers ending at 120 and a length of 30, 154 bytes are needed.
            if (m_raw.size() >= end + 4 + length) {
                break;
            }
        }
        const ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) {
            break;
        }
        m_raw.append(buf, n);
    }
    if (m_trickleMs <= 0) {
        ::send(c, m_reply.constData(), static_cast<size_t>(m_reply.size()), MSG_NOSIGNAL);
    } else {
        // One byte per interval: a 100-byte reply at 20 ms takes about two seconds, which
        // exercises a client's timeouts.
        for (qsizetype i = 0; i < m_reply.size(); ++i) {
            if (::send(c, m_reply.constData() + i, 1, MSG_NOSIGNAL) != 1) {
                break; // the client hung up
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(m_trickleMs));
        }
    }
    ::close(c);
}
