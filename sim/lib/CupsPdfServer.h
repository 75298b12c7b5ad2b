#pragma once
// A private print server for the ticket tests and the simulated site: a CUPS
// scheduler with its configuration, spool and socket in a temporary folder,
// and one PDF queue on the cups-pdf back-end as its default destination. While
// it runs, CUPS_SERVER points this process (and every program it starts, the
// office and the station) at it.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class QProcess;

namespace Sim {

class CupsPdfServer final {
public:
    static inline const QString QueueName = QStringLiteral("TicketPdf");

    CupsPdfServer();
    ~CupsPdfServer();
    CupsPdfServer(const CupsPdfServer&) = delete;
    CupsPdfServer& operator=(const CupsPdfServer&) = delete;

    // False with the reason when the scheduler or the queue cannot be made.
    bool start(QString* error);
    void stop();

    // Jobs the queue has taken so far, in any state.
    int jobCount() const;
    // Names of the jobs CUPS lists as completed on the queue.
    QStringList completedJobs() const;
    // Waits (bounded) until `count` jobs have completed.
    bool waitForCompletedJobs(int count, int timeoutMs) const;
    // The PDF files cups-pdf wrote since the server started, newest first.
    QStringList pdfFiles() const;
    // The folder cups-pdf writes this user's jobs into.
    static QString outputFolder();
    // What CUPS_SERVER names while the server runs (its local socket).
    QString serverSocket() const;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_cupsd;
    QByteArray m_oldServer;
    bool m_hadServer = false;
    QDateTime m_started;
};

} // namespace Sim
