#include "platform/instance/SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

#include <unistd.h>

namespace {
// The one request a later start may send.
const QByteArray RaiseRequest = QByteArrayLiteral("raise\n");
constexpr int ConnectTimeoutMs = 2000;
constexpr int ReadTimeoutMs = 1000;
} // namespace

SingleInstance::SingleInstance(const QString& name, const QString& folder, QObject* parent) : QObject(parent) {
    // Per user, as a session-local named object is on the original platform.
    const QString base = safeName(name) + QStringLiteral("-") + QString::number(::getuid());
    // The user's own runtime folder (mode 0700), so that no other user can
    // take the name first.
    QString dir = folder;
    if (dir.isEmpty()) {
        dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    }
    if (dir.isEmpty()) {
        dir = QDir::tempPath();
    }
    m_lockPath = dir + QStringLiteral("/") + base + QStringLiteral(".lock");
    // A full path keeps the socket beside the lock (and the tests' instances apart).
    m_serverName = dir + QStringLiteral("/") + base + QStringLiteral(".sock");
}

SingleInstance::~SingleInstance() {
    if (m_server != nullptr) {
        m_server->close();
    }
    if (m_lock) {
        m_lock->unlock();
    }
}

QString SingleInstance::safeName(const QString& name) {
    QString out;
    for (const char c : name.toUtf8()) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '-' || b == '_') {
            out += QLatin1Char(c);
        } else {
            out += QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0'));
        }
    }
    return out.isEmpty() ? QStringLiteral("instance") : out;
}

SingleInstance::Status SingleInstance::start() {
    if (!QDir().mkpath(QFileInfo(m_lockPath).absolutePath())) {
        m_error = QStringLiteral("cannot create folder of ") + m_lockPath;
        return Status::Failed;
    }
    m_lock = std::make_unique<QLockFile>(m_lockPath);
    // A live holder keeps its lock for the life of the program; a lock left by
    // a process that has died is taken over.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        // A socket left behind by a crashed instance would refuse the listen.
        QLocalServer::removeServer(m_serverName);
        if (!m_server->listen(m_serverName)) {
            // Still the one instance; later starts just cannot raise this one.
            m_error =
                QStringLiteral("cannot listen on ") + m_serverName + QStringLiteral(": ") + m_server->errorString();
        }
        connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
        return Status::Primary;
    }
    const QLockFile::LockError lockError = m_lock->error();
    m_lock.reset();
    if (lockError != QLockFile::LockFailedError) {
        m_error = QStringLiteral("cannot create lock file ") + m_lockPath;
        return Status::Failed;
    }

    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(ConnectTimeoutMs)) {
        m_error = QStringLiteral("running instance does not answer: ") + socket.errorString();
        return Status::OtherNoAnswer;
    }
    socket.write(RaiseRequest);
    const bool sent = socket.waitForBytesWritten(ConnectTimeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) {
        socket.waitForDisconnected(ConnectTimeoutMs);
    }
    if (!sent) {
        m_error = QStringLiteral("request not sent: ") + socket.errorString();
        return Status::OtherNoAnswer;
    }
    return Status::OtherNotified;
}

void SingleInstance::onNewConnection() {
    while (QLocalSocket* peer = m_server->nextPendingConnection()) {
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        const auto handle = [this, peer] {
            // Only the exact request counts; anything else is dropped.
            if (peer->bytesAvailable() > RaiseRequest.size() * 4) {
                peer->abort();
                return;
            }
            if (!peer->canReadLine()) {
                return;
            }
            const QByteArray line = peer->readLine(RaiseRequest.size() + 1);
            peer->disconnectFromServer();
            if (line == RaiseRequest) {
                Q_EMIT raiseRequested();
            }
        };
        connect(peer, &QLocalSocket::readyRead, this, handle);
        handle();
        // A peer that never sends a full line is dropped after a while.
        QTimer::singleShot(ReadTimeoutMs, peer, [peer] { peer->abort(); });
    }
}
