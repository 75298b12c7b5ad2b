#pragma once
// The few POSIX socket steps the link client and the simulators share.

#include <QString>

#include <chrono>

namespace Link {

// Host and port of a peer; a camera address is "host" or "host:port".
struct Endpoint {
    QString host;
    quint16 port = 0;

    static bool parse(const QString& text, quint16 defaultPort, Endpoint& out);
    QString toString() const { return host + QLatin1Char(':') + QString::number(port); }
};

// A descriptor that wakes a poll() from another thread (an eventfd).
class Waker final {
public:
    Waker();
    ~Waker();
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;

    int fd() const { return m_fd; }
    void wake();
    void drain();

private:
    int m_fd = -1;
};

bool setNonBlocking(int fd);

// Connects a non-blocking TCP socket within the time-out; a wake of `waker`
// gives up early. Returns the descriptor or -1 with the reason in `error`.
int connectTcp(const Endpoint& peer, std::chrono::milliseconds timeout, const Waker& waker, QString& error);

// A listening socket on the address and port (0: any free port). -1 on failure.
int listenTcp(const QString& address, quint16 port, quint16& boundPort, QString& error);

void closeFd(int& fd);

} // namespace Link
