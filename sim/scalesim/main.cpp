// Scale-reading service simulator: answers the station's reading request
// (POST /getdata) on a loopback port the way the real service does, with one
// member per scale port: {"COM1": {"value": <kilograms>, "stable": "true"}}.
//
//   scalesim [--port 44444] [--scale COM1=18120] [--scale COM2=0:unstable]
//
// "--port 0" picks a free port. The first line on standard output is
// "listening <port>". Lines on standard input change the readings while it
// runs:
//   COM1 18120 [stable|unstable]   set a scale port's weight (kilograms)
//   error <code> <message>         answer {"code": <code>, "message": ...}
//   ok                             answer readings again
//   quit                           end

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdio>
#include <unistd.h>

namespace {

struct Reading {
    double kilograms = 0;
    bool stable = true;
};

class ScaleService final : public QObject {
public:
    QMap<QString, Reading> readings;
    int errorCode = 0;
    QString errorMessage;

    bool listen(quint16 port) {
        connect(&m_server, &QTcpServer::newConnection, this, &ScaleService::accept);
        return m_server.listen(QHostAddress::LocalHost, port);
    }
    quint16 port() const { return m_server.serverPort(); }

    // One command line from standard input; false on "quit".
    bool command(const QString& line) {
        const QStringList w = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (w.isEmpty()) {
            return true;
        }
        if (w[0] == QLatin1String("quit")) {
            return false;
        }
        if (w[0] == QLatin1String("ok")) {
            errorCode = 0;
        } else if (w[0] == QLatin1String("error") && w.size() >= 2) {
            errorCode = w[1].toInt();
            errorMessage = w.mid(2).join(QLatin1Char(' '));
        } else if (w.size() >= 2) {
            bool ok = false;
            const double kg = w[1].toDouble(&ok);
            if (ok) {
                readings[w[0]] = Reading{kg, w.size() < 3 || w[2] != QLatin1String("unstable")};
            } else {
                std::fprintf(stderr, "scalesim: not a weight: %s\n", qPrintable(w[1]));
            }
        }
        return true;
    }

private:
    QByteArray answer() const {
        QJsonObject o;
        if (errorCode != 0) {
            o.insert(QStringLiteral("code"), errorCode);
            o.insert(QStringLiteral("message"), errorMessage);
        } else {
            for (auto it = readings.begin(); it != readings.end(); ++it) {
                QJsonObject r;
                r.insert(QStringLiteral("value"), it->kilograms);
                r.insert(QStringLiteral("stable"), it->stable ? QStringLiteral("true") : QStringLiteral("false"));
                o.insert(it.key(), r);
            }
        }
        return QJsonDocument(o).toJson(QJsonDocument::Compact);
    }

    void accept() {
        while (QTcpSocket* s = m_server.nextPendingConnection()) {
            s->setParent(this);
            connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            connect(s, &QTcpSocket::readyRead, this, [this, s] { serve(s); });
        }
    }

    // Answers once the request's head and body are in; one request per connection.
    void serve(QTcpSocket* s) {
        QByteArray& buffer = m_buffers[s];
        buffer += s->readAll();
        if (buffer.size() > 64 * 1024) {
            s->abort();
            m_buffers.remove(s);
            return;
        }
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            return;
        }
        qsizetype length = 0;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        for (const QByteArray& line : lines) {
            if (line.toLower().startsWith("content-length:")) {
                length = line.mid(15).trimmed().toLongLong();
            }
        }
        if (buffer.size() < end + 4 + length) {
            return;
        }
        const QList<QByteArray> request = lines.value(0).trimmed().split(' ');
        const bool reading = request.value(0) == "POST" && request.value(1).split('?').value(0) == "/getdata";
        const QByteArray body = reading ? answer() : QByteArray();
        QByteArray reply = reading ? "HTTP/1.0 200 OK\r\n" : "HTTP/1.0 404 Not Found\r\n";
        reply += "Content-Type: application/json;charset=UTF-8\r\nConnection: close\r\nContent-Length: " +
                 QByteArray::number(body.size()) + "\r\n\r\n" + body;
        m_buffers.remove(s);
        s->write(reply);
        s->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Scale-reading service simulator on the loopback address"));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port (0 = any free one)."),
                                        QStringLiteral("port"), QStringLiteral("44444"));
    const QCommandLineOption scaleOption(QStringLiteral("scale"),
                                         QStringLiteral("A scale port and its reading: NAME=KG[:unstable]."),
                                         QStringLiteral("reading"));
    parser.addOption(portOption);
    parser.addOption(scaleOption);
    parser.process(app);

    ScaleService service;
    for (const QString& s : parser.values(scaleOption)) {
        const QString name = s.section(QLatin1Char('='), 0, 0);
        const QString value = s.section(QLatin1Char('='), 1);
        service.command(name + QLatin1Char(' ') + value.section(QLatin1Char(':'), 0, 0) + QLatin1Char(' ') +
                        (value.section(QLatin1Char(':'), 1) == QLatin1String("unstable") ? QStringLiteral("unstable")
                                                                                         : QStringLiteral("stable")));
    }
    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535 || !service.listen(static_cast<quint16>(port))) {
        std::fprintf(stderr, "scalesim: cannot listen on 127.0.0.1:%s\n", qPrintable(parser.value(portOption)));
        return 1;
    }
    std::printf("listening %u\n", static_cast<unsigned>(service.port()));
    std::fflush(stdout);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buf[1024];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            input.setEnabled(false); // standard input closed: keep serving
            return;
        }
        pending.append(buf, n);
        qsizetype nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(nl)).trimmed();
            pending.remove(0, nl + 1);
            if (!service.command(line)) {
                app.quit();
                return;
            }
        }
    });
    return app.exec();
}
