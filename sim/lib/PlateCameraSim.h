#pragma once
// The camera side of a plate camera on the camera link (docs/camera-link.md):
// answers status, barrier, serial, voice and trigger requests, records them,
// and sends plate events and preview frames.

#include "sim/lib/LinkServer.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <mutex>

namespace Sim {

class PlateCameraSim final {
public:
    explicit PlateCameraSim(QString address = QStringLiteral("127.0.0.1"), quint16 port = 0);

    bool start() { return m_server.start(); }
    void stop() { m_server.stop(); }
    quint16 port() const { return m_server.port(); }
    // The address to give the station: "host:port".
    QString cameraAddress() const;
    LinkServer& server() { return m_server; }

    // The camera's own address in its plate events; default the listen address.
    void setCameraIp(const QString& ip);
    void setGateResult(int result);
    // How the relay answers openGate: with the result of setGateResult, with a
    // refusal (ok: false), or not at all while the other requests are answered.
    enum class GateAnswer { Result, Refusal, None };
    void setGateAnswer(GateAnswer answer);
    // False: requests are recorded but never answered, as by a camera that hangs.
    void setAnswering(bool answering);
    // False: the connections are closed and no new one is taken in (see
    // LinkServer::setAccepting), as by a camera whose software has stopped.
    void setAccepting(bool accepting) { m_server.setAccepting(accepting); }
    // False: trigger requests are recorded but never answered, while the
    // other requests are answered.
    void setTriggerAnswered(bool answered);
    // What a trigger reads; an empty plate makes the trigger fail.
    void setTriggerPlate(const QString& plate, const QString& colour = QStringLiteral("蓝色"));
    // One line per request received (runs on the server thread).
    void setRequestPrinter(std::function<void(const QString&)> printer);

    // Sends a plate event (and a preview frame of its picture); without a
    // picture one is drawn (on the calling thread: the application's).
    void sendPlate(const QString& plate, const QString& colour = QStringLiteral("蓝色"), QByteArray picture = {},
                   QByteArray closeUp = {});
    void sendFrame(const QByteArray& jpeg);

    // Serial bytes and voice lists received so far, in order.
    QList<QByteArray> serialReceived() const;
    QStringList voiceReceived() const;
    int gateRequests() const;

    // A JPEG picture showing the text.
    static QByteArray drawPicture(const QString& text, int width = 640, int height = 360);

private:
    std::optional<QJsonObject> handle(const QJsonObject& request);
    QString describe(const QJsonObject& request) const;

    LinkServer m_server;
    mutable std::mutex m_mutex;
    QString m_cameraIp;
    int m_gateResult = 1;
    GateAnswer m_gateAnswer = GateAnswer::Result;
    bool m_answering = true;
    bool m_triggerAnswered = true;
    QString m_triggerPlate;
    QString m_triggerColour;
    QByteArray m_triggerPicture;
    std::function<void(const QString&)> m_printer;
};

} // namespace Sim
