#pragma once
// The signals that ask a program to end — SIGTERM (a service manager stopping
// it), SIGINT (Ctrl+C in its terminal) and SIGHUP (its session going away) —
// reach the event loop as a Qt signal instead of ending the process on the
// spot, so that it can end the orderly way. One object per process; the
// signals take their default action again once it is gone.

#include <QObject>
#include <QString>

class QSocketNotifier;

class EndSignals final : public QObject {
    Q_OBJECT
public:
    explicit EndSignals(QObject* parent = nullptr);
    ~EndSignals() override;
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

    // False with the reason when the signals could not be taken over.
    bool installed() const { return m_notifier != nullptr; }
    const QString& errorString() const { return m_error; }

    // "SIGTERM", "SIGINT", "SIGHUP".
    static QString name(int signalNumber);

Q_SIGNALS:
    // On the thread the object lives on, once per signal received.
    void endRequested(int signalNumber);

private:
    void onReadable();

    int m_fds[2] = {-1, -1};
    QSocketNotifier* m_notifier = nullptr;
    QString m_error;
};
