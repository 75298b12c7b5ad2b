/*
 * Runs a libmodbus TCP server on its own thread, which accepts one client at a time and serves it
 * until it disconnects or the server stops. The test thread changes coils and reads the recorded
 * requests under the same lock the server holds while recording and replying. If setup fails no
 * thread starts and the port stays 0, which listening() reports as false.
 */
#include "tests/fakes/ModbusCoilServer.h"

#include <modbus/modbus.h>

#include <cerrno>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

ModbusCoilServer::ModbusCoilServer(int start, int count, int port) : m_start(start) {
    m_ctx = modbus_new_tcp("127.0.0.1", port);
    m_mapping =
        modbus_mapping_new_start_address(static_cast<unsigned>(start), static_cast<unsigned>(count), 0, 0, 0, 0, 0, 0);
    if (m_ctx == nullptr || m_mapping == nullptr) {
        return;
    }
    m_listen = modbus_tcp_listen(m_ctx, 4);
    if (m_listen < 0) {
        return;
    }
    sockaddr_in addr{};
    socklen_t len = sizeof(addr);
    if (::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
        m_port = ntohs(addr.sin_port);
    }
    // 50 ms: modbus_receive then returns regularly with ETIMEDOUT, which lets serve() notice
    // m_stop while a client is idle.
    modbus_set_indication_timeout(m_ctx, 0, 50000);
    m_thread = std::thread([this] { run(); });
}

ModbusCoilServer::~ModbusCoilServer() {
    // The thread uses the listening socket, the mapping and the context, so it has to end before
    // any of them is released.
    m_stop = true;
    if (m_thread.joinable()) {
        m_thread.join();
    }
    if (m_listen >= 0) {
        ::close(m_listen);
    }
    if (m_mapping != nullptr) {
        modbus_mapping_free(m_mapping);
    }
    if (m_ctx != nullptr) {
        modbus_free(m_ctx);
    }
}

void ModbusCoilServer::setCoil(int address, bool on) {
    std::lock_guard<std::mutex> guard(m_lock);
    // tab_bits starts at index 0 for m_start: with start 2048, coil 2050 is index 2. The address
    // must lie within the range given to the constructor.
    m_mapping->tab_bits[address - m_start] = on ? 1 : 0;
}

std::vector<QByteArray> ModbusCoilServer::requests() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_requests;
}

void ModbusCoilServer::run() {
    for (int i = 0; !m_stop && i < 100000; ++i) {
        pollfd p{m_listen, POLLIN, 0};
        // The short wait keeps the loop checking m_stop when nobody connects.
        if (::poll(&p, 1, 50) <= 0) {
            continue;
        }
        const int client = ::accept(m_listen, nullptr, nullptr);
        if (client < 0) {
            continue;
        }
        ++m_connections;
        serve(client);
        ::close(client);
    }
}

void ModbusCoilServer::serve(int client) {
    modbus_set_socket(m_ctx, client);
    uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
    while (!m_stop) {
        const int rc = modbus_receive(m_ctx, query);
        if (rc < 0) {
            if (errno == ETIMEDOUT) {
                continue;
            }
            return; // the client closed the connection
        }
        if (rc == 0) {
            continue;
        }
        std::lock_guard<std::mutex> guard(m_lock);
        m_requests.emplace_back(reinterpret_cast<const char*>(query), rc);
        // The count runs over all connections and includes unanswered requests: with 3, requests
        // 3, 6 and 9 get a reply.
        if (!m_silent && m_requests.size() % static_cast<std::size_t>(m_answerEvery.load()) == 0) {
            modbus_reply(m_ctx, query, rc, m_mapping);
        }
    }
}
