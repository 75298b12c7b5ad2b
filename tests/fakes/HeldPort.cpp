/*
 * Reserves a loopback port by binding a socket to port 0, reading back the number the kernel chose
 * and keeping the descriptor open until destruction.
 */
#include "tests/fakes/HeldPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

HeldPort::HeldPort() {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // Reuse has to be set before bind, or no later socket could share the port.
    if (m_fd < 0 || ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes) != 0 ||
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        // The destructor does not run when a constructor throws, so the descriptor is closed here.
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        throw std::runtime_error("HeldPort: no loopback port");
    }
    m_port = ntohs(a.sin_port);
}

HeldPort::~HeldPort() {
    ::close(m_fd);
}
