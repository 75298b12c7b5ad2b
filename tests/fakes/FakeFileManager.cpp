/*
 * Runs a private dbus-daemon and puts a recording file manager on it. The bus constructor writes a
 * configuration, starts the daemon and reads its address from standard output; the file manager
 * then connects to that address and claims its object path and service name. Calls reach ShowItems
 * through the event loop of the object's thread, so a test has to process events, as waitForCalls
 * does, before it sees them. The bus should outlive the file manager.
 */
#include "tests/fakes/FakeFileManager.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

namespace {
const QString Service = QStringLiteral("org.freedesktop.FileManager1");
const QString Path = QStringLiteral("/org/freedesktop/FileManager1");
constexpr int WaitBoundMs = 5000;
} // namespace

PrivateSessionBus::PrivateSessionBus() : m_dir(QDir::tempPath() + QStringLiteral("/ws-bus-XXXXXX")) {
    // A session bus of its own: no service directories, so nothing of the machine's is started.
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!m_dir.isValid() || !file.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("no folder for the bus");
        return;
    }
    // With unix:dir the daemon picks the socket name itself inside the temporary folder, so the
    // address is known only once it has been printed.
    file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n  <type>session</type>\n  <listen>unix:dir=" +
               m_dir.path().toUtf8() +
               "</listen>\n  <auth>EXTERNAL</auth>\n"
               "  <policy context=\"default\">\n    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
               "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n");
    file.close();
    m_daemon.setProgram(QStringLiteral("dbus-daemon"));
    // Without forking the daemon stays the direct child of m_daemon, which lets the destructor
    // terminate it; the 1 sends the address to standard output.
    m_daemon.setArguments({QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                           QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    m_daemon.start();
    if (!m_daemon.waitForStarted(WaitBoundMs)) {
        m_error = QStringLiteral("dbus-daemon did not start: ") + m_daemon.errorString();
        return;
    }
    const QDeadlineTimer deadline(WaitBoundMs);
    QByteArray line;
    // One read may bring half a line, so output is gathered until the newline or the deadline.
    while (!line.contains('\n') && !deadline.hasExpired()) {
        if (m_daemon.waitForReadyRead(100)) {
            line += m_daemon.readAllStandardOutput();
        }
    }
    m_address = QString::fromUtf8(line).section(QLatin1Char('\n'), 0, 0).trimmed();
    if (m_address.isEmpty()) {
        m_error = QStringLiteral("dbus-daemon gave no address: ") + QString::fromUtf8(m_daemon.readAllStandardError());
    }
}

PrivateSessionBus::~PrivateSessionBus() {
    m_daemon.terminate();
    // A daemon that ignores the polite request for five seconds is killed and then waited for, so
    // no process is left behind.
    if (!m_daemon.waitForFinished(WaitBoundMs)) {
        m_daemon.kill();
        m_daemon.waitForFinished(WaitBoundMs);
    }
}

// The bus address is part of the connection name, which keeps the connections to two buses apart
// in Qt's table. The object is registered before the service name, so a caller that finds the name
// also finds the object.
FakeFileManager::FakeFileManager(const PrivateSessionBus& bus)
    : m_connection(QDBusConnection::connectToBus(bus.address(), QStringLiteral("fake-file-manager ") + bus.address())) {
    m_registered = m_connection.isConnected() &&
                   m_connection.registerObject(Path, this, QDBusConnection::ExportAllSlots) &&
                   m_connection.registerService(Service);
}

FakeFileManager::~FakeFileManager() {
    if (m_connection.isConnected()) {
        m_connection.unregisterService(Service);
        m_connection.unregisterObject(Path);
    }
    QDBusConnection::disconnectFromBus(m_connection.name());
}

void FakeFileManager::ShowItems(const QStringList& uris, const QString&) {
    m_calls.push_back(uris);
    // A refused call is still recorded. An error reply needs a D-Bus message to answer, hence the
    // check for a direct C++ call.
    if (m_refuse && calledFromDBus()) {
        sendErrorReply(QDBusError::Failed, QStringLiteral("no window for the file"));
    }
}

bool FakeFileManager::waitForCalls(size_t count) {
    const QDeadlineTimer deadline(WaitBoundMs);
    while (m_calls.size() < count && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(5);
    }
    return m_calls.size() >= count;
}
