#pragma once
// The PLC the light curtains are wired to, on loopback: a Modbus TCP server
// (libmodbus) whose inputs "X0" … "X7", "X10" … "X17" (octal numbering, as the
// PLC names them) are served from address 5000 hexadecimal on, both as coils
// (function 01, what the station reads) and as discrete inputs (function 02).
// A curtain that is broken is an input that is on. Any number of clients;
// every connection is served on the server's thread; every member is
// thread-safe.

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

struct _modbus;
struct _modbus_mapping_t;

namespace Sim {

class PlcSim final {
public:
    static constexpr quint16 DefaultPort = 502;
    static constexpr int InputBase = 0x5000;
    static constexpr int InputCount = 16;

    PlcSim();
    ~PlcSim();
    PlcSim(const PlcSim&) = delete;
    PlcSim& operator=(const PlcSim&) = delete;

    // Port 0: any free port. False with lastError() when it cannot listen
    // (port 502 needs root or the capability to bind low ports).
    bool start(quint16 port = DefaultPort, const QString& address = QStringLiteral("127.0.0.1"));
    void stop();
    quint16 port() const { return m_port; }
    QString address() const { return m_address; }
    QString lastError() const;

    // 0 … 15 for "X0" … "X17" (any case; the digits are octal), -1 for any other name.
    static int inputIndex(const QString& name);
    static QString inputName(int index);

    // False for an unknown input name.
    bool setInput(const QString& name, bool on);
    bool input(const QString& name) const;
    // On now, off again after the given time.
    bool pulse(const QString& name, int milliseconds);
    // "X0=0 X1=1 …" for the inputs X0 … X13.
    QString inputsText() const;
    // Read requests answered so far.
    int requestCount() const { return m_requests.load(); }

    // Told of every change of an input (from any thread).
    void setChangePrinter(std::function<void(const QString&)> printer);

    // One command of the simulator's input:
    //   on <X..>  |  off <X..>  |  pulse <X..> <ms>  |  state
    // The reply is what to tell the operator.
    void command(const QString& line, QString* reply);
    static QString commandHelp();

private:
    void run();
    void change(int index, bool on);

    _modbus* m_ctx = nullptr;
    _modbus_mapping_t* m_mapping = nullptr;
    int m_listen = -1;
    quint16 m_port = 0;
    QString m_address;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_requests{0};

    mutable std::mutex m_mutex; // guards the mapping and everything below
    QString m_lastError;
    std::map<int, std::chrono::steady_clock::time_point> m_pulses; // input -> when it goes off
    std::function<void(const QString&)> m_printer;
};

} // namespace Sim
