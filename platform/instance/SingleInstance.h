#pragma once
// One running station per user session. The first instance holds a lock file
// and listens on a local socket; a second start finds the lock taken, asks the
// first instance over the socket to bring its window to the front, and ends.

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

class SingleInstance final : public QObject {
    Q_OBJECT
public:
    enum class Status {
        Primary,       // this process is the one instance; raiseRequested() reports later starts
        OtherNotified, // another instance runs and was asked to show itself
        OtherNoAnswer, // another instance holds the lock but did not take the request
        Failed,        // no lock could be made at all (see errorString())
    };

    // `name` identifies the program ("自助称重系统"); `folder` holds the lock
    // file and the socket (default: the user's runtime folder).
    explicit SingleInstance(const QString& name, const QString& folder = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    Status start();
    QString errorString() const { return m_error; }

    // The name made safe for file and socket names: ASCII letters, digits, "-"
    // and "_" stay, every other byte of the UTF-8 text becomes two hex digits.
    static QString safeName(const QString& name);

    QString lockFilePath() const { return m_lockPath; }
    QString serverName() const { return m_serverName; }

Q_SIGNALS:
    // A later start asked this instance to show its window maximised and on top.
    void raiseRequested();

private:
    void onNewConnection();

    QString m_lockPath;
    QString m_serverName;
    QString m_error;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};
