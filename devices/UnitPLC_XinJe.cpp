#include "devices/UnitPLC_XinJe.h"

#include "devices/UnitModbusTcp.h"
#include "platform/clock/Clock.h"

#include <QMetaObject>
#include <QObject>

#include <chrono>
#include <system_error>
#include <thread>

namespace {

using UnitModbusTcp::HeaderLength;

int wordAt(const QByteArray& bytes, int index) {
    return (static_cast<unsigned char>(bytes[index]) << 8) | static_cast<unsigned char>(bytes[index + 1]);
}

void applyBounds(TcpClient& client) {
    client.setConnectTimeoutMs(TPLC_XinJe::ConnectTimeoutMs);
    client.setReadTimeoutMs(TPLC_XinJe::ReadTimeoutMs);
}

// A fresh connection of the client to host:port; status the error text on failure.
bool reconnect(TcpClient& client, const QString& host, int port, QString& status) {
    status.clear();
    client.disconnect();
    client.setHost(host);
    client.setPort(port);
    applyBounds(client);
    if (client.connectToHost() != TcpClient::Status::Ok) {
        status = client.errorString();
        return false;
    }
    return true;
}

// With a known reply length the frame's own length word decides how much is
// read (bounded to a Modbus frame), so that a shorter exception reply is
// taken whole instead of being waited past, and the next try starts clean.
bool readReply(TcpClient& client, int replyLength, QByteArray& reply) {
    if (replyLength <= 0) {
        return client.readAvailable(reply) == TcpClient::Status::Ok;
    }
    if (replyLength < HeaderLength) {
        return client.readExactly(replyLength, reply) == TcpClient::Status::Ok;
    }
    if (client.readExactly(HeaderLength, reply) != TcpClient::Status::Ok) {
        return false;
    }
    int total = 6 + wordAt(reply, 4);
    if (total <= HeaderLength || total > UnitModbusTcp::MaxFrameLength) {
        total = replyLength; // a length word that makes no sense: read what was asked for
    }
    QByteArray rest;
    if (total > HeaderLength && client.readExactly(total - HeaderLength, rest) != TcpClient::Status::Ok) {
        return false;
    }
    reply += rest;
    return true;
}

// A reply answers the request when it echoes the transaction and protocol
// ids, the unit and the function, its length word counts the bytes that
// follow it, it is as long as expected, and the byte count of a read
// function (01 to 04) counts the data bytes that came.
bool replyFits(const QByteArray& request, const QByteArray& reply, int replyLength) {
    if (reply.size() < 8 || request.size() < 8 || reply.left(4) != request.left(4) || reply[6] != request[6] ||
        reply[7] != request[7]) {
        return false;
    }
    if (wordAt(reply, 4) != reply.size() - 6 || (replyLength > 0 && reply.size() != replyLength)) {
        return false;
    }
    const auto function = static_cast<unsigned char>(reply[7]);
    if (function >= 0x01 && function <= 0x04) {
        return reply.size() >= 9 && static_cast<unsigned char>(reply[8]) == reply.size() - 9;
    }
    return true;
}

// Throws away whatever the PLC has sent that was not read, without waiting.
void discardWaiting(TcpClient& client) {
    client.setReadTimeoutMs(0);
    QByteArray stale;
    for (int i = 0; i < 64 && client.readAvailable(stale) == TcpClient::Status::Ok; ++i) {
    }
    client.setReadTimeoutMs(TPLC_XinJe::ReadTimeoutMs);
}

// One request/reply exchange on a fresh connection of the client, up to
// three tries while it stays connected; `pause` runs after a failed write or
// read and ends the tries when it returns False. `reached`: the connection
// was made. Every request has the same transaction id, so nothing tells a
// late reply to an earlier try from the answer to this one: a try after a
// failed write or read (a time-out) goes on a fresh connection, where a reply
// to the old one cannot arrive; one after a reply that did not fit first
// throws away what is still waiting. `sentAt`: when the try that was answered
// went out (the PLC took its inputs after that).
bool transact(TcpClient& client, const QString& host, int port, const QByteArray& request, int replyLength,
              QByteArray& reply, QString& status, const std::function<bool()>& pause, bool* reached = nullptr,
              qint64* sentAt = nullptr) {
    reply.clear();
    if (!reconnect(client, host, port, status)) {
        return false;
    }
    if (reached != nullptr) {
        *reached = true;
    }
    bool good = false;
    for (int attempt = 1; attempt <= TPLC_XinJe::Tries && client.connected(); ++attempt) {
        if (attempt > 1) {
            discardWaiting(client);
            if (!client.connected()) {
                break;
            }
        }
        QByteArray answer;
        const qint64 sent = Clock::steadyMs();
        if (client.write(request) != TcpClient::Status::Ok || !readReply(client, replyLength, answer)) {
            // A reply to this try may still come on an open connection: the next try goes on a fresh one.
            if (attempt < TPLC_XinJe::Tries &&
                (!pause() || (client.connected() && !reconnect(client, host, port, status)))) {
                break;
            }
            continue;
        }
        good = replyFits(request, answer, replyLength);
        if (good) {
            reply = answer;
            if (sentAt != nullptr) {
                *sentAt = sent;
            }
            break;
        }
    }
    client.disconnect();
    return good;
}

int replyLengthFor(int count) {
    return (qMax(count, 0) + 7) / 8 + 9;
}

// The coil states of a read-coils reply, first coil first, cut to count.
bool coilBits(const QByteArray& reply, int count, QString& bits) {
    bits.clear();
    if (reply.size() < 9 || static_cast<unsigned char>(reply[7]) != UnitModbusTcp::FunctionReadCoils) {
        return false;
    }
    const int dataBytes = qMin<int>(static_cast<unsigned char>(reply[8]), static_cast<int>(reply.size()) - 9);
    for (int i = 0; i < dataBytes; ++i) {
        bits += UnitModbusTcp::ByteToBitString(static_cast<unsigned char>(reply[9 + i]), 0, 8);
    }
    bits.truncate(qMax(count, 0));
    return true;
}

} // namespace

TPLC_XinJe::TPLC_XinJe() : m_header(4, '\0'), m_receiver(std::make_unique<QObject>()) {}

TPLC_XinJe::~TPLC_XinJe() {
    {
        std::lock_guard lock(m_pauseMutex);
        m_cancel = true;
    }
    m_pauseChanged.notify_all();
    if (m_worker.joinable()) {
        m_worker.join();
    }
    m_receiver.reset(); // a result still queued for it is dropped
    DisconnectPlc();
}

bool TPLC_XinJe::ConnectPlc(TcpClient* client, const QString& host, int unitId) {
    DisconnectPlc();
    if (client == nullptr) {
        m_status = QStringLiteral("脱机");
        return false;
    }
    if (client->connected()) {
        client->disconnect();
    }
    client->setHost(host);
    client->setPort(m_port);
    applyBounds(*client);
    if (client->connectToHost() != TcpClient::Status::Ok) {
        m_status = QStringLiteral("脱机") + client->errorString();
        m_pendingClient = client;
        m_pendingHost = host;
        m_pendingUnitId = unitId;
        return false;
    }
    if (!client->connected()) {
        return false;
    }
    m_client = client;
    m_host = host;
    m_status = QStringLiteral("在线");
    m_unitId = unitId;
    m_unitIdByte = static_cast<unsigned char>(unitId);
    m_connected = true;
    client->disconnect(); // the test connection is not kept open
    return true;
}

void TPLC_XinJe::DisconnectPlc() {
    ++m_generation;
    if (m_client != nullptr && m_client->connected()) {
        m_client->disconnect();
    }
    m_client = nullptr;
    m_host.clear();
    m_unitId = 0;
    m_unitIdByte = 0;
    m_connected = false;
    m_pendingClient = nullptr;
    m_pendingHost.clear();
    m_pendingUnitId = 0;
}

bool TPLC_XinJe::ReconnectPlc() {
    if (!m_connected || m_client == nullptr) {
        return false;
    }
    return reconnect(*m_client, m_host, m_port, m_status);
}

bool TPLC_XinJe::PlcTransact(const QByteArray& request, int requestLength, int replyLength, QByteArray& reply) {
    reply.clear();
    if (!m_connected || m_client == nullptr) {
        return false;
    }
    const auto pause = [] {
        std::this_thread::sleep_for(std::chrono::milliseconds(RetryPauseMs));
        return true;
    };
    return transact(*m_client, m_host, m_port, request.left(qMax(requestLength, 0)), replyLength, reply, m_status,
                    pause);
}

bool TPLC_XinJe::ReadCoils(int start, int count) {
    const QByteArray request = UnitModbusTcp::ReadCoilsRequest(m_header, m_unitIdByte, start, count);
    QByteArray reply;
    const bool ok = PlcTransact(request, static_cast<int>(request.size()), replyLengthFor(count), reply);
    QString bits;
    const bool read = ok && coilBits(reply, count, bits);
    m_bits = bits;
    return read;
}

void TPLC_XinJe::takePendingConnection() {
    m_client = m_pendingClient;
    m_host = m_pendingHost;
    m_unitId = m_pendingUnitId;
    m_unitIdByte = static_cast<unsigned char>(m_pendingUnitId);
    m_connected = true;
    m_status = QStringLiteral("在线");
    m_pendingClient = nullptr;
    m_pendingHost.clear();
    m_pendingUnitId = 0;
}

bool TPLC_XinJe::pauseUnlessCancelled() {
    std::unique_lock lock(m_pauseMutex);
    return !m_pauseChanged.wait_for(lock, std::chrono::milliseconds(RetryPauseMs), [this] { return m_cancel.load(); });
}

bool TPLC_XinJe::ReadPlcAreaAsync(const QString& area, int count, std::function<void(bool ok)> done) {
    if (m_reading) {
        return false;
    }
    if (m_worker.joinable()) {
        m_worker.join(); // the last read has handed its result over already
    }
    // Not connected after a failed ConnectPlc: this read connects first.
    const bool connecting = !m_connected && m_pendingClient != nullptr;
    const unsigned char unitIdByte = connecting ? static_cast<unsigned char>(m_pendingUnitId) : m_unitIdByte;
    const QByteArray request = UnitModbusTcp::ReadCoilsRequest(m_header, unitIdByte, AreaAddress(area), count);
    const bool tried = m_connected || connecting;
    const QString host = connecting ? m_pendingHost : m_host;
    const int port = m_port;
    const quint64 generation = m_generation;
    QObject* receiver = m_receiver.get();
    auto finish = [this, generation, count, connecting, done = std::move(done)](
                      bool ok, bool reached, const QByteArray& reply, const QString& status, TryTime sentAt) {
        m_reading = false;
        QString bits;
        const bool read = ok && generation == m_generation && coilBits(reply, count, bits);
        if (generation == m_generation) {
            m_bits = bits;
            m_answeredTrySent = read ? std::optional<TryTime>(sentAt) : std::nullopt;
            if (connecting) {
                if (reached) {
                    takePendingConnection();
                } else {
                    m_status = QStringLiteral("脱机") + status;
                }
            } else if (m_connected) {
                m_status = status; // what the reconnection left, as after ReadPlcArea
            }
        }
        if (done) {
            done(read);
        }
    };
    m_reading = true;
    try {
        m_worker = std::thread([this, receiver, tried, host, port, request, finish = std::move(finish)]() mutable {
            QByteArray reply;
            QString status;
            bool ok = false;
            bool reached = false;
            TryTime sentAt{};
            if (tried && !m_cancel) {
                TcpClient client;
                ok = transact(
                    client, host, port, request, replyLengthFor(wordAt(request, 10)), reply, status,
                    [this] { return pauseUnlessCancelled(); }, &reached, &sentAt);
            }
            QMetaObject::invokeMethod(
                receiver,
                [finish = std::move(finish), ok, reached, reply, status, sentAt] {
                    finish(ok, reached, reply, status, sentAt);
                },
                Qt::QueuedConnection);
        });
    } catch (const std::system_error&) {
        m_reading = false;
        return false;
    }
    return true;
}

int TPLC_XinJe::AreaAddress(const QString& area) {
    const QString name = area.trimmed().toUpper();
    if (name == QLatin1String("X")) {
        return AreaX;
    }
    if (name == QLatin1String("Y")) {
        return AreaY;
    }
    return 0;
}

bool TPLC_XinJe::ReadPlcArea(const QString& area, int count) {
    return ReadCoils(AreaAddress(area), count);
}

int TPLC_XinJe::InputPosition(const QString& name) {
    static const char* const Names[] = {"X0", "X1", "X2", "X3", "X4", "X5", "X6", "X7", "X10", "X11", "X12", "X13"};
    const QString upper = name.trimmed().toUpper();
    for (int i = 0; i < 12; ++i) {
        if (upper == QLatin1String(Names[i])) {
            return i + 1;
        }
    }
    return 0;
}

void TPLC_XinJe::GetPlcInput(const QString& name, QString& value) const {
    value = GetPlcInput(name);
}

QString TPLC_XinJe::GetPlcInput(const QString& name) const {
    const int position = InputPosition(name);
    if (m_bits.trimmed().isEmpty() || position == 0 || m_bits.size() < position) {
        return QStringLiteral("0");
    }
    return m_bits.mid(position - 1, 1);
}
