/*
 * Answers weight requests over HTTP from values set by tests or by typed commands. start() binds
 * the port and hands the server to a thread; each POST then runs answer(), which builds JSON from
 * the readings or the error under the mutex. command() turns an operator's line into the same
 * setter calls.
 */
#include "sim/lib/ScaleServiceSim.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <httplib.h>

#include <chrono>

namespace Sim {

ScaleServiceSim::ScaleServiceSim() = default;

ScaleServiceSim::~ScaleServiceSim() {
    stop();
}

bool ScaleServiceSim::start(quint16 port, const QString& address) {
    stop();
    m_server = std::make_unique<httplib::Server>();
    m_address = address;
    // One request per connection, as the station asks.
    m_server->set_keep_alive_max_count(1);
    m_server->set_payload_max_length(64 * 1024);
    m_server->Post("/getdata", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(answer().toStdString(), "application/json;charset=UTF-8");
    });
    const std::string host = address.toStdString();
    // Binding happens on the calling thread, so a port already in use makes start() return false.
    // Both ways yield the bound port, or a value not above 0 on failure.
    const int bound = port == 0 ? m_server->bind_to_any_port(host) : (m_server->bind_to_port(host, port) ? port : -1);
    if (bound <= 0) {
        m_server.reset();
        return false;
    }
    m_port = static_cast<quint16>(bound);
    httplib::Server* server = m_server.get();
    m_thread = std::thread([server] { server->listen_after_bind(); });
    // Gives the thread up to about a second (500 waits of 2 ms) to begin serving, so a caller can
    // normally connect as soon as start() returns.
    for (int i = 0; i < 500 && !server->is_running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The server object goes last: its thread works through a plain pointer to it and must be joined
// first.
void ScaleServiceSim::stop() {
    if (m_server) {
        m_server->stop();
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
    m_server.reset();
}

void ScaleServiceSim::setReading(const QString& scalePort, double kilograms, bool stable) {
    std::lock_guard lock(m_mutex);
    m_readings[scalePort] = Reading{kilograms, stable};
}

void ScaleServiceSim::setError(int code, const QString& message) {
    std::lock_guard lock(m_mutex);
    m_errorCode = code;
    m_errorMessage = message;
}

// Code 0 means no error, so the old message may stay. Readings are kept during an error and are
// served again afterwards.
void ScaleServiceSim::clearError() {
    std::lock_guard lock(m_mutex);
    m_errorCode = 0;
}

QMap<QString, ScaleServiceSim::Reading> ScaleServiceSim::readings() const {
    std::lock_guard lock(m_mutex);
    return m_readings;
}

int ScaleServiceSim::requestCount() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

QString ScaleServiceSim::commandHelp() {
    return QStringLiteral("<port> <kg> [stable|unstable] | error <code> <message> | ok");
}

bool ScaleServiceSim::command(const QString& line, QString* reply) {
    const QStringList w = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString said;
    if (w.isEmpty()) {
        // nothing to do
    } else if (w[0] == QLatin1String("quit")) {
        return false;
    } else if (w[0] == QLatin1String("ok")) {
        // The keywords are tested before readings, so a scale port cannot be named "quit" or "ok".
        clearError();
        said = QStringLiteral("scale service answers readings");
    } else if (w[0] == QLatin1String("error") && w.size() >= 2) {
        setError(w[1].toInt(), w.mid(2).join(QLatin1Char(' ')));
        said = QStringLiteral("scale service answers error ") + w[1];
    } else if (w.size() >= 2 && w.size() <= 3) {
        bool ok = false;
        const double kg = w[1].toDouble(&ok);
        const bool unstable = w.size() == 3 && w[2] == QLatin1String("unstable");
        // "COM1 18120" counts as stable; a third word other than "stable" or "unstable" is
        // rejected and changes nothing.
        if (!ok || (w.size() == 3 && !unstable && w[2] != QLatin1String("stable"))) {
            said = QStringLiteral("not a reading: ") + line + QStringLiteral(" (") + commandHelp() + QLatin1Char(')');
        } else {
            setReading(w[0], kg, !unstable);
            said = QStringLiteral("%1 reads %2 kg %3").arg(w[0], w[1], unstable ? "unstable" : "stable");
        }
    } else {
        said = QStringLiteral("not a command: ") + line + QStringLiteral(" (") + commandHelp() + QLatin1Char(')');
    }
    if (reply != nullptr) {
        *reply = said;
    }
    return true;
}

QByteArray ScaleServiceSim::answer() {
    std::lock_guard lock(m_mutex);
    // Error answers count as requests too.
    ++m_requests;
    QJsonObject o;
    if (m_errorCode != 0) {
        o.insert(QStringLiteral("code"), m_errorCode);
        o.insert(QStringLiteral("message"), m_errorMessage);
    } else {
        for (auto it = m_readings.begin(); it != m_readings.end(); ++it) {
            // Stability is sent as text, not as a JSON boolean: "COM1 18120 unstable" yields
            // {"COM1":{"stable":"false","value":18120}}. Without readings the answer is an empty
            // object.
            o.insert(it.key(), QJsonObject{{QStringLiteral("value"), it->kilograms},
                                           {QStringLiteral("stable"),
                                            it->stable ? QStringLiteral("true") : QStringLiteral("false")}});
        }
    }
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace Sim
