/*
 * Runs blocking-style calls over one non-blocking TCP socket: an operation tries the system call
 * or polls for readiness, and polls are measured against a deadline fixed when the operation
 * starts. connectToHost must succeed before a write or read, which otherwise answer NotConnected.
 * Every method shares m_fd, where -1 means no connection, and m_error. Failures pass through
 * fail(), which decides whether the socket survives, so after a time-out the caller still has an
 * open connection, while a hard error or a close by the peer needs a new connectToHost.
 */
#include "platform/net/TcpClient.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using SteadyClock = std::chrono::steady_clock;

// A negative time-out counts as 0, which makes poll check once without waiting.
SteadyClock::time_point deadlineAfter(int ms) {
    return SteadyClock::now() + std::chrono::milliseconds(qMax(ms, 0));
}

// Never negative, since poll takes a negative time-out as a wait without limit.
int remainingMs(SteadyClock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for the events until the deadline; > 0 ready, 0 timed out, < 0 error.
int waitFor(int fd, short events, SteadyClock::time_point deadline) {
    // A signal ends poll early; the time left is worked out anew on each turn, so with 1000 ms and
    // a signal after 400 ms the next wait is at most 600 ms, not another 1000.
    for (;;) {
        pollfd p{fd, events, 0};
        const int rc = ::poll(&p, 1, remainingMs(deadline));
        if (rc < 0 && errno == EINTR) {
            continue;
        }
        return rc;
    }
}

QString errnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

TcpClient::~TcpClient() {
    disconnect();
}

// Closed and Failed drop the socket, TimedOut and NotConnected leave m_fd as it is. disconnect()
// doesn't touch m_error, so the reason outlives the connection.
TcpClient::Status TcpClient::fail(Status status, const QString& text) {
    m_error = text;
    if (status == Status::Closed || status == Status::Failed) {
        disconnect();
    }
    return status;
}

TcpClient::Status TcpClient::failErrno(const char* what, int error) {
    return fail(Status::Failed, QString::fromLatin1(what) + QStringLiteral(": ") + errnoText(error));
}

TcpClient::Status TcpClient::connectToHost() {
    disconnect();
    m_error.clear();
    const QByteArray host = m_host.trimmed().toUtf8();
    if (host.isEmpty() || m_port <= 0 || m_port > 65535) {
        return fail(Status::Failed, QStringLiteral("No host or port to connect to"));
    }
    const auto deadline = deadlineAfter(m_connectTimeoutMs);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // The port is passed as digits, so no service name lookup is needed.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const QByteArray port = QByteArray::number(m_port);
    const int gai = ::getaddrinfo(host.constData(), port.constData(), &hints, &found);
    if (gai != 0) {
        return fail(Status::Failed, QStringLiteral("Host not found: ") + QString::fromLocal8Bit(gai_strerror(gai)));
    }
    Status status = Status::Failed;
    QString error;
    for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
        // Non-blocking from the start, so that connect, send and recv return at once and only
        // waitFor does the waiting.
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            error = QStringLiteral("socket: ") + errnoText(errno);
            continue;
        }
        int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
        int soError = rc == 0 ? 0 : errno;
        // EINPROGRESS means the attempt goes on in the background; any other error is final for
        // this address.
        if (rc != 0 && errno == EINPROGRESS) {
            rc = waitFor(fd, POLLOUT, deadline);
            if (rc == 0) {
                ::close(fd);
                status = Status::TimedOut;
                error = QStringLiteral("Connect timed out");
                break; // the time-out is shared by every address
            }
            socklen_t len = sizeof(soError);
            // A refused connection also makes the socket writable, so readiness alone proves
            // nothing: SO_ERROR holds the outcome, 0 for connected.
            if (rc < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) != 0) {
                soError = errno;
            }
        }
        if (soError == 0) {
            // Small requests go out at once instead of being held back to be joined with later
            // ones.
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
            // From here the object owns the descriptor; those of failed attempts are closed within
            // the loop.
            m_fd = fd;
            ::freeaddrinfo(found);
            return Status::Ok;
        }
        ::close(fd);
        // The next address is tried; if none connects, the error of the last one is reported.
        status = Status::Failed;
        error = errnoText(soError);
    }
    ::freeaddrinfo(found);
    return fail(status, error);
}

// Harmless when repeated: the -1 keeps a descriptor number that the system may have given out
// again from being closed twice.
void TcpClient::disconnect() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

TcpClient::Status TcpClient::write(const QByteArray& bytes) {
    if (m_fd < 0) {
        return fail(Status::NotConnected, QStringLiteral("Not connected"));
    }
    m_error.clear();
    // One deadline for the whole buffer, not one for each send.
    const auto deadline = deadlineAfter(m_readTimeoutMs);
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE,
        // which would end the process by default.
        const ssize_t n =
            ::send(m_fd, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            // send may take only a part: if 4 of 10 bytes are accepted, the next turn sends 6 from
            // offset 4.
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const int rc = waitFor(m_fd, POLLOUT, deadline);
            if (rc == 0) {
                return fail(Status::TimedOut, QStringLiteral("Write timed out"));
            }
            if (rc < 0) {
                return failErrno("poll", errno);
            }
            continue;
        }
        return failErrno("send", errno);
    }
    return Status::Ok;
}

TcpClient::Status TcpClient::readExactly(qsizetype count, QByteArray& out) {
    out.clear();
    if (m_fd < 0) {
        return fail(Status::NotConnected, QStringLiteral("Not connected"));
    }
    m_error.clear();
    const auto deadline = deadlineAfter(m_readTimeoutMs);
    // Sized in full for recv to write into; each failure below cuts it back to the bytes that
    // really came, so out never ends in filler.
    out.resize(count);
    qsizetype got = 0;
    while (got < count) {
        const ssize_t n = ::recv(m_fd, out.data() + got, static_cast<size_t>(count - got), 0);
        if (n > 0) {
            got += n;
            continue;
        }
        if (n == 0) {
            out.resize(got);
            return fail(Status::Closed, QStringLiteral("Connection closed by the peer"));
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            const int rc = waitFor(m_fd, POLLIN, deadline);
            if (rc == 0) {
                out.resize(got);
                return fail(Status::TimedOut, QStringLiteral("Read timed out"));
            }
            if (rc < 0) {
                out.resize(got);
                return failErrno("poll", errno);
            }
            continue;
        }
        // Saved first, because the resize may change errno.
        const int error = errno;
        out.resize(got);
        return failErrno("recv", error);
    }
    return Status::Ok;
}

// Returns after one successful recv, so the result may be a part of a message or several together;
// the caller has to find the boundaries.
TcpClient::Status TcpClient::readAvailable(QByteArray& out, qsizetype maxBytes) {
    out.clear();
    if (m_fd < 0) {
        return fail(Status::NotConnected, QStringLiteral("Not connected"));
    }
    m_error.clear();
    const int rc = waitFor(m_fd, POLLIN, deadlineAfter(m_readTimeoutMs));
    if (rc == 0) {
        return fail(Status::TimedOut, QStringLiteral("Read timed out"));
    }
    if (rc < 0) {
        return failErrno("poll", errno);
    }
    // At least one byte of room, as recv into an empty buffer returns 0, which would be taken for
    // a close by the peer.
    out.resize(qMax<qsizetype>(maxBytes, 1));
    for (;;) {
        const ssize_t n = ::recv(m_fd, out.data(), static_cast<size_t>(out.size()), 0);
        if (n > 0) {
            // Cut to what came: 20 bytes received into a buffer of 65536 leave out with 20.
            out.resize(n);
            return Status::Ok;
        }
        out.clear();
        if (n == 0) {
            return fail(Status::Closed, QStringLiteral("Connection closed by the peer"));
        }
        if (errno == EINTR) {
            // The clear above emptied the buffer, so it needs its room back before the next recv.
            out.resize(qMax<qsizetype>(maxBytes, 1));
            continue;
        }
        return failErrno("recv", errno);
    }
}
