#pragma once
// A private D-Bus session bus for the test (its own dbus-daemon) and a file
// manager on it that records what it was asked to show:
//
//   PrivateSessionBus bus;                 // starts dbus-daemon; bus.address()
//   FakeFileManager files(bus);            // org.freedesktop.FileManager1 on it
//   Shell::setFileManagerBusForTests(bus.address());
//   ... Shell::openFolderSelecting(file) ...
//   files.waitForItems(1)                  // the URIs of each ShowItems call
//
// The bus starts no services of the machine's; the daemon stops when the bus object goes.

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <vector>

class PrivateSessionBus final {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    bool running() const { return !m_address.isEmpty(); }
    QString address() const { return m_address; }
    QString error() const { return m_error; }

private:
    QTemporaryDir m_dir; // its configuration and socket
    QProcess m_daemon;
    QString m_address;
    QString m_error;
};

class FakeFileManager final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    explicit FakeFileManager(const PrivateSessionBus& bus);
    ~FakeFileManager() override;

    bool registered() const { return m_registered; }
    // ShowItems answers with an error from now on.
    void refuse(bool on) { m_refuse = on; }
    // The URIs of every ShowItems call so far.
    const std::vector<QStringList>& calls() const { return m_calls; }
    // Runs the event loop until that many calls came (or a bound of a few seconds passed).
    bool waitForCalls(size_t count);

public Q_SLOTS:
    void ShowItems(const QStringList& uris, const QString& startupId);

private:
    QDBusConnection m_connection;
    bool m_registered = false;
    bool m_refuse = false;
    std::vector<QStringList> m_calls;
};
