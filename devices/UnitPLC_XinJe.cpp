#include "devices/UnitPLC_XinJe.h"

#include "devices/UnitModbusTcp.h"

#include <chrono>
#include <thread>

namespace {

void applyBounds(TcpClient* client) {
    client->setConnectTimeoutMs(TPLC_XinJe::ConnectTimeoutMs);
    client->setReadTimeoutMs(TPLC_XinJe::ReadTimeoutMs);
}

} // namespace

TPLC_XinJe::TPLC_XinJe() : m_header(4, '\0') {}

TPLC_XinJe::~TPLC_XinJe() {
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
    applyBounds(client);
    if (client->connectToHost() != TcpClient::Status::Ok) {
        m_status = QStringLiteral("脱机") + client->errorString();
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
    if (m_client != nullptr && m_client->connected()) {
        m_client->disconnect();
    }
    m_client = nullptr;
    m_host.clear();
    m_unitId = 0;
    m_unitIdByte = 0;
    m_connected = false;
}

bool TPLC_XinJe::ReconnectPlc() {
    if (!m_connected || m_client == nullptr) {
        return false;
    }
    m_status.clear();
    m_client->disconnect();
    m_client->setHost(m_host);
    m_client->setPort(m_port);
    applyBounds(m_client);
    if (m_client->connectToHost() != TcpClient::Status::Ok) {
        m_status = m_client->errorString();
        return false;
    }
    return true;
}

// With a known reply length the frame's own length word decides how much is
// read (bounded to a Modbus frame), so that a shorter exception reply is
// taken whole instead of being waited past, and the next try starts clean.
bool TPLC_XinJe::readReply(int replyLength, QByteArray& reply) {
    using UnitModbusTcp::HeaderLength;
    if (replyLength <= 0) {
        return m_client->readAvailable(reply) == TcpClient::Status::Ok;
    }
    if (replyLength < HeaderLength) {
        return m_client->readExactly(replyLength, reply) == TcpClient::Status::Ok;
    }
    if (m_client->readExactly(HeaderLength, reply) != TcpClient::Status::Ok) {
        return false;
    }
    const int announced = (static_cast<unsigned char>(reply[4]) << 8) | static_cast<unsigned char>(reply[5]);
    int total = 6 + announced;
    if (total <= HeaderLength || total > UnitModbusTcp::MaxFrameLength) {
        total = replyLength; // a length word that makes no sense: read what was asked for
    }
    QByteArray rest;
    if (total > HeaderLength && m_client->readExactly(total - HeaderLength, rest) != TcpClient::Status::Ok) {
        return false;
    }
    reply += rest;
    return true;
}

bool TPLC_XinJe::PlcTransact(const QByteArray& request, int requestLength, int replyLength, QByteArray& reply) {
    reply.clear();
    if (!m_connected || !ReconnectPlc()) {
        return false;
    }
    const QByteArray toSend = request.left(qMax(requestLength, 0));
    bool good = false;
    for (int attempt = 1; attempt <= Tries && m_client->connected(); ++attempt) {
        QByteArray answer;
        if (m_client->write(toSend) != TcpClient::Status::Ok || !readReply(replyLength, answer)) {
            if (attempt < Tries) {
                std::this_thread::sleep_for(std::chrono::milliseconds(RetryPauseMs));
            }
            continue;
        }
        good = answer.size() >= 8 && toSend.size() >= 8 && answer.left(4) == toSend.left(4) && answer[6] == toSend[6] &&
               answer[7] == toSend[7];
        if (good) {
            reply = answer;
            break;
        }
    }
    m_client->disconnect();
    return good;
}

bool TPLC_XinJe::ReadCoils(int start, int count) {
    const QByteArray request = UnitModbusTcp::ReadCoilsRequest(m_header, m_unitIdByte, start, count);
    const int replyLength = (count + 7) / 8 + 9;
    QByteArray reply;
    const bool ok = PlcTransact(request, static_cast<int>(request.size()), replyLength, reply);
    m_bits.clear();
    if (!ok || reply.size() < 9 || static_cast<unsigned char>(reply[7]) != UnitModbusTcp::FunctionReadCoils) {
        return false;
    }
    const int dataBytes = qMin<int>(static_cast<unsigned char>(reply[8]), static_cast<int>(reply.size()) - 9);
    for (int i = 0; i < dataBytes; ++i) {
        m_bits += UnitModbusTcp::ByteToBitString(static_cast<unsigned char>(reply[9 + i]), 0, 8);
    }
    m_bits.truncate(qMax(count, 0));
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
