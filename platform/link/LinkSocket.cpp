/*
 * Opens the TCP sockets of the link, outgoing ones through connectTcp() and listening ones through
 * listenTcp(), and hands them out as plain descriptors. The caller owns a returned descriptor and
 * ends it with closeFd(); on failure both functions close what they opened, return -1 and leave
 * the reason in error. A Waker lends its descriptor to a poll() so that another thread can break
 * the wait.
 */
#include "platform/link/LinkSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Link {

bool Endpoint::parse(const QString& text, quint16 defaultPort, Endpoint& out) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return false;
    }
    // Built aside and copied at the end, so that out stays untouched when the text is refused.
    Endpoint e;
    const qsizetype colon = trimmed.lastIndexOf(QLatin1Char(':'));
    // Only a single colon splits off a port: "cam:8000" gives host cam and port 8000, while a text
    // with several colons, such as a bare IPv6 address, is taken whole as the host with the
    // default port.
    if (colon > 0 && trimmed.indexOf(QLatin1Char(':')) == colon) {
        bool ok = false;
        const uint port = trimmed.mid(colon + 1).toUInt(&ok);
        if (!ok || port == 0 || port > 65535) {
            return false;
        }
        e.host = trimmed.left(colon);
        e.port = static_cast<quint16>(port);
    } else {
        e.host = trimmed;
        e.port = defaultPort;
    }
    out = e;
    return true;
}

Waker::Waker() : m_fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

Waker::~Waker() {
    closeFd(m_fd);
}

void Waker::wake() {
    const uint64_t one = 1;
    // The write adds 1 to the eventfd's counter, which keeps poll() reporting it readable until
    // drain(). Several wakes before that add up and are taken as one.
    [[maybe_unused]] ssize_t n = ::write(m_fd, &one, sizeof one);
}

void Waker::drain() {
    uint64_t value = 0;
    // One read takes the whole counter and sets it back to 0.
    [[maybe_unused]] ssize_t n = ::read(m_fd, &value, sizeof value);
}

bool setNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL, 0);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

void closeFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

int connectTcp(const Endpoint& peer, std::chrono::milliseconds timeout, const Waker& waker, QString& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const QByteArray host = peer.host.toUtf8();
    const QByteArray port = QByteArray::number(peer.port);
    const int rc = ::getaddrinfo(host.constData(), port.constData(), &hints, &found);
    if (rc != 0 || !found) {
        error = QStringLiteral("address %1: %2").arg(peer.host, QString::fromUtf8(::gai_strerror(rc)));
        return -1;
    }
    int fd = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
    if (fd < 0) {
        error = QString::fromUtf8(std::strerror(errno));
        ::freeaddrinfo(found);
        return -1;
    }
    setNonBlocking(fd);
    int r = ::connect(fd, found->ai_addr, found->ai_addrlen);
    ::freeaddrinfo(found);
    if (r != 0 && errno != EINPROGRESS) {
        error = QString::fromUtf8(std::strerror(errno));
        closeFd(fd);
        return -1;
    }
    if (r != 0) {
        pollfd fds[2] = {{fd, POLLOUT, 0}, {waker.fd(), POLLIN, 0}};
        r = ::poll(fds, 2, static_cast<int>(timeout.count()));
        // A wake counts even if the socket became ready at the same moment. It is not drained
        // here, so it stays pending for the waker's owner.
        if (r <= 0 || (fds[1].revents & POLLIN)) {
            error = r == 0 ? QStringLiteral("connect timed out") : QStringLiteral("connect cancelled");
            closeFd(fd);
            return -1;
        }
        // Writable tells only that the attempt has ended, not how: a refused connection ends the
        // poll() too, and SO_ERROR holds the result.
        int soError = 0;
        socklen_t len = sizeof soError;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len);
        if (soError != 0) {
            error = QString::fromUtf8(std::strerror(soError));
            closeFd(fd);
            return -1;
        }
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
    return fd;
}

int listenTcp(const QString& address, quint16 port, quint16& boundPort, QString& error) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.toLatin1().constData(), &addr.sin_addr) != 1) {
        error = QStringLiteral("bad listen address %1").arg(address);
        return -1;
    }
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = QString::fromUtf8(std::strerror(errno));
        return -1;
    }
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
        error = QString::fromUtf8(std::strerror(errno));
        closeFd(fd);
        return -1;
    }
    setNonBlocking(fd);
    // Reads the address back, because with port 0 the kernel picks the port at bind().
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    boundPort = ntohs(addr.sin_port);
    return fd;
}

} // namespace Link
