#pragma once
// A loopback port kept for a peer that is down: a socket bound to it without
// listening, so connections to it are refused, and the kernel hands it to no
// other socket meanwhile (another test program cannot take it). A
// FakeHttpServer started on it listens there beside the hold: both sockets
// allow the port's reuse (SO_REUSEPORT, as the server's library sets it).
// Once that server is gone, connections are refused again.
//
//   HeldPort held;                                   // refused from here on
//   FakeWeighingBackend backend(held.port());         // the peer comes back where it was

class HeldPort final {
public:
    HeldPort(); // throws when no loopback port can be bound
    ~HeldPort();
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;

    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};
