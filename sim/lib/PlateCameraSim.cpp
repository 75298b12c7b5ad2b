/*
 * Plays the camera end of the link by giving JSON requests preset answers. The setters store the
 * wanted behaviour under one mutex; handle() copies it on the server's thread and answers from the
 * copy, so behaviour may change while requests arrive. Plate events go the other way: sendPlate()
 * fills in missing pictures, then pushes a preview frame and the event through the server. Queries
 * about received requests read the server's own record, so no second list is kept here.
 */
#include "sim/lib/PlateCameraSim.h"

#include "platform/text/Gbk.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFont>
#include <QImage>
#include <QPainter>

namespace Sim {

PlateCameraSim::PlateCameraSim(QString address, quint16 port) : m_server(address, port), m_cameraIp(address) {
    m_server.setHandler([this](const QJsonObject& r) { return handle(r); });
}

QString PlateCameraSim::cameraAddress() const {
    return m_server.address() + QLatin1Char(':') + QString::number(m_server.port());
}

void PlateCameraSim::setCameraIp(const QString& ip) {
    std::lock_guard lock(m_mutex);
    m_cameraIp = ip;
}

void PlateCameraSim::setGateResult(int result) {
    std::lock_guard lock(m_mutex);
    m_gateResult = result;
}

void PlateCameraSim::setGateAnswer(GateAnswer answer) {
    std::lock_guard lock(m_mutex);
    m_gateAnswer = answer;
}

void PlateCameraSim::setAnswering(bool answering) {
    std::lock_guard lock(m_mutex);
    m_answering = answering;
}

void PlateCameraSim::setTriggerAnswered(bool answered) {
    std::lock_guard lock(m_mutex);
    m_triggerAnswered = answered;
}

// The picture is drawn here, on the caller's thread and before locking, so handle() never draws
// for a trigger and never waits for a drawing. The three values change under one lock, so a
// trigger cannot pair a new plate with the previous picture.
void PlateCameraSim::setTriggerPlate(const QString& plate, const QString& colour) {
    const QByteArray picture = plate.isEmpty() ? QByteArray() : drawPicture(plate);
    std::lock_guard lock(m_mutex);
    m_triggerPlate = plate;
    m_triggerColour = colour;
    m_triggerPicture = picture;
}

void PlateCameraSim::setRequestPrinter(std::function<void(const QString&)> printer) {
    std::lock_guard lock(m_mutex);
    m_printer = std::move(printer);
}

QString PlateCameraSim::describe(const QJsonObject& r) const {
    const QString cmd = r.value(QStringLiteral("cmd")).toString();
    if (cmd == QStringLiteral("serial")) {
        // Data that does not decode is shown as empty brackets instead of failing the printout.
        const QByteArray data = Link::fromBase64(r.value(QStringLiteral("data"))).value_or(QByteArray());
        return QStringLiteral("serial %1 [%2]").arg(QString::fromLatin1(data.toHex(' ')), Gbk::decode(data));
    }
    if (cmd == QStringLiteral("broadcast")) {
        return QStringLiteral("broadcast ") + r.value(QStringLiteral("list")).toString();
    }
    return cmd;
}

std::optional<QJsonObject> PlateCameraSim::handle(const QJsonObject& r) {
    const QString cmd = r.value(QStringLiteral("cmd")).toString();
    std::function<void(const QString&)> printer;
    int gate = 1;
    GateAnswer gateAnswer = GateAnswer::Result;
    bool answering = true;
    bool triggerAnswered = true;
    QString triggerPlate, triggerColour;
    QByteArray triggerPicture;
    {
        // One lock for all the copies gives this request a consistent set of settings. It is
        // released before the printer runs, so a printer may call the setters without deadlocking
        // on the non-recursive mutex.
        std::lock_guard lock(m_mutex);
        printer = m_printer;
        gate = m_gateResult;
        gateAnswer = m_gateAnswer;
        answering = m_answering;
        triggerAnswered = m_triggerAnswered;
        triggerPlate = m_triggerPlate;
        triggerColour = m_triggerColour;
        triggerPicture = m_triggerPicture;
    }
    // Printing comes before the m_answering test, so requests left unanswered are still shown.
    if (printer) {
        printer(describe(r));
    }
    if (!answering) {
        return std::nullopt;
    }
    if (cmd == QStringLiteral("status")) {
        return QJsonObject{{QStringLiteral("online"), true}};
    }
    if (cmd == QStringLiteral("openGate")) {
        if (gateAnswer == GateAnswer::None) {
            return std::nullopt;
        }
        // A refusal carries ok: false and an error text, whereas a gate result, whatever its
        // number, travels in "result". The two reach the station as different kinds of answer.
        if (gateAnswer == GateAnswer::Refusal) {
            return QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), QStringLiteral("relay fault")}};
        }
        return QJsonObject{{QStringLiteral("result"), gate}};
    }
    if (cmd == QStringLiteral("serial") || cmd == QStringLiteral("broadcast")) {
        return QJsonObject{{QStringLiteral("result"), 1}};
    }
    if (cmd == QStringLiteral("trigger")) {
        if (!triggerAnswered) {
            return std::nullopt;
        }
        // With no plate set the trigger is still answered, with result 0 and no plate, colour or
        // picture members.
        if (triggerPlate.isEmpty()) {
            return QJsonObject{{QStringLiteral("result"), 0}};
        }
        return QJsonObject{{QStringLiteral("result"), 1},
                           {QStringLiteral("plate"), triggerPlate},
                           {QStringLiteral("colour"), triggerColour},
                           {QStringLiteral("picture"), Link::toBase64(triggerPicture)}};
    }
    if (cmd == QStringLiteral("simPlate")) {
        const QString plate = r.value(QStringLiteral("plate")).toString();
        if (plate.isEmpty()) {
            return QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), QStringLiteral("no plate")}};
        }
        const QString colour = r.value(QStringLiteral("colour")).toString(QStringLiteral("蓝色"));
        // Pictures that do not decode become empty, and sendPlate() then draws replacements, so a
        // bad picture does not stop the event.
        const QByteArray picture = Link::fromBase64(r.value(QStringLiteral("picture"))).value_or(QByteArray());
        const QByteArray closeUp = Link::fromBase64(r.value(QStringLiteral("closeUp"))).value_or(QByteArray());
        // Pictures are drawn on the application's thread, where fonts may be used.
        auto send = [this, plate, colour, picture, closeUp] { sendPlate(plate, colour, picture, closeUp); };
        // With an application object the event is queued to its thread, and this request is
        // answered without waiting for the drawing. Without one, sendPlate() runs right here, so
        // the event is pushed before the answer is returned.
        if (QCoreApplication::instance()) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), send, Qt::QueuedConnection);
        } else {
            send();
        }
        return QJsonObject();
    }
    return QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), QStringLiteral("unknown command")}};
}

void PlateCameraSim::sendPlate(const QString& plate, const QString& colour, QByteArray picture, QByteArray closeUp) {
    // Each picture is replaced on its own: a caller may supply the large one and still get a drawn
    // 200 by 60 close-up.
    if (picture.isEmpty()) {
        picture = drawPicture(plate);
    }
    if (closeUp.isEmpty()) {
        closeUp = drawPicture(plate, 200, 60);
    }
    QString ip;
    {
        // Only the copy of the address is made under the lock; drawing and pushing happen outside
        // it.
        std::lock_guard lock(m_mutex);
        ip = m_cameraIp;
    }
    // The preview frame goes out ahead of the plate event and carries the same large picture; the
    // close-up travels in the event alone.
    sendFrame(picture);
    m_server.pushEvent({{QStringLiteral("event"), QStringLiteral("plate")},
                        {QStringLiteral("ip"), ip},
                        {QStringLiteral("plate"), plate},
                        {QStringLiteral("colour"), colour},
                        {QStringLiteral("picture"), Link::toBase64(picture)},
                        {QStringLiteral("closeUp"), Link::toBase64(closeUp)}});
}

void PlateCameraSim::sendFrame(const QByteArray& jpeg) {
    m_server.pushEvent(
        {{QStringLiteral("event"), QStringLiteral("frame")}, {QStringLiteral("picture"), Link::toBase64(jpeg)}});
}

QList<QByteArray> PlateCameraSim::serialReceived() const {
    QList<QByteArray> all;
    for (const QJsonObject& r : m_server.requests(QStringLiteral("serial"))) {
        // An undecodable request adds an empty entry, so the list keeps one entry per recorded
        // serial request.
        all.append(Link::fromBase64(r.value(QStringLiteral("data"))).value_or(QByteArray()));
    }
    return all;
}

QStringList PlateCameraSim::voiceReceived() const {
    QStringList all;
    for (const QJsonObject& r : m_server.requests(QStringLiteral("broadcast"))) {
        all.append(r.value(QStringLiteral("list")).toString());
    }
    return all;
}

int PlateCameraSim::gateRequests() const {
    return static_cast<int>(m_server.requests(QStringLiteral("openGate")).size());
}

QByteArray PlateCameraSim::drawPicture(const QString& text, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(40, 60, 110));
    {
        // The inner block ends the painter before the image is saved, so that all drawing is
        // finished by then.
        QPainter p(&image);
        p.setPen(Qt::white);
        QFont font = p.font();
        // The text scales with the picture: 90 pixels at the default height of 360, 15 for a
        // close-up of 60.
        font.setPixelSize(height / 4);
        p.setFont(font);
        // A one-pixel outline covers one pixel more than the rectangle's width and height, hence
        // -5 against 4. At 640 wide the frame runs from column 4 to column 635, leaving four
        // pixels free on both sides.
        p.drawRect(image.rect().adjusted(4, 4, -5, -5));
        p.drawText(image.rect(), Qt::AlignCenter, text);
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return jpeg;
}

} // namespace Sim
