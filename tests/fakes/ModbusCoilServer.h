#pragma once
// A Modbus TCP server on 127.0.0.1 (ephemeral port) built on libmodbus, serving
// coils for PLC tests. It records every connection and request; in silent
// mode it reads requests and never answers, and it may lose replies as a
// poor link does (answering only one request in n). Stopped by its destructor.

#include <QByteArray>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

struct _modbus;
struct _modbus_mapping_t;

class ModbusCoilServer final {
public:
    // Serves count coils from the address start (all 0 at first), on the
    // given loopback port (0: an ephemeral one).
    ModbusCoilServer(int start, int count, int port = 0);
    ~ModbusCoilServer();
    ModbusCoilServer(const ModbusCoilServer&) = delete;
    ModbusCoilServer& operator=(const ModbusCoilServer&) = delete;

    int port() const { return m_port; }
    bool listening() const { return m_port > 0; }

    void setCoil(int address, bool on);
    void setSilent(bool silent) { m_silent = silent; }
    // Answers only every n-th request (the n-th, the 2n-th …); the others are
    // read and left unanswered. 1: every request is answered.
    void setAnswerEvery(int n) { m_answerEvery = n < 1 ? 1 : n; }

    int connections() const { return m_connections.load(); }
    std::vector<QByteArray> requests() const;

private:
    void run();
    void serve(int client);

    int m_start;
    _modbus* m_ctx = nullptr;
    _modbus_mapping_t* m_mapping = nullptr;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_silent{false};
    std::atomic<int> m_answerEvery{1};
    std::atomic<int> m_connections{0};
    mutable std::mutex m_lock; // guards m_requests and the mapping
    std::vector<QByteArray> m_requests;
    std::thread m_thread;
};
