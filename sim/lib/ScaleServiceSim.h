#pragma once
// The scale-reading service on loopback: answers the station's reading
// request (POST /getdata) with one member per scale port,
// {"COM1": {"value": <kilograms>, "stable": "true"}}, or with a service error
// {"code": <code>, "message": <text>}. Served on a thread of its own; every
// member is thread-safe.

#include <QMap>
#include <QString>

#include <memory>
#include <mutex>
#include <thread>

namespace httplib {
class Server;
}

namespace Sim {

class ScaleServiceSim final {
public:
    // The port the station asks on (it appends it to its scale address).
    static constexpr quint16 DefaultPort = 44444;

    struct Reading {
        double kilograms = 0;
        bool stable = true;
    };

    ScaleServiceSim();
    ~ScaleServiceSim();
    ScaleServiceSim(const ScaleServiceSim&) = delete;
    ScaleServiceSim& operator=(const ScaleServiceSim&) = delete;

    // Port 0: any free port.
    bool start(quint16 port = DefaultPort, const QString& address = QStringLiteral("127.0.0.1"));
    void stop();
    quint16 port() const { return m_port; }
    QString address() const { return m_address; }

    void setReading(const QString& scalePort, double kilograms, bool stable = true);
    void setError(int code, const QString& message);
    void clearError();
    QMap<QString, Reading> readings() const;
    // Reading requests answered so far.
    int requestCount() const;

    // One command of the simulator's input; false for "quit", and the reply
    // for the operator (empty when there is nothing to say):
    //   COM1 18120 [stable|unstable]   a scale port's weight in kilograms
    //   error <code> <message>         answer with a service error
    //   ok                             answer readings again
    bool command(const QString& line, QString* reply = nullptr);
    static QString commandHelp();

private:
    QByteArray answer();

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    quint16 m_port = 0;
    QString m_address;

    mutable std::mutex m_mutex; // guards everything below
    QMap<QString, Reading> m_readings;
    int m_errorCode = 0;
    QString m_errorMessage;
    int m_requests = 0;
};

} // namespace Sim
