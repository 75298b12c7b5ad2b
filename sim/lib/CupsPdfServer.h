#pragma once
// A private print server for the ticket tests and the simulated site: a CUPS
// scheduler with its configuration, spool and socket in a temporary folder,
// and one PDF queue on the cups-pdf back-end as its default destination. While
// it runs, CUPS_SERVER points this process (and every program it starts, the
// office and the station) at it.
//
// The queue writes its PDF files into a folder of this server alone (cups-pdf
// numbers them by job, and every server starts at job 1): the back-end's
// settings for it are a file of their own in the system's CUPS folder, named
// after this server and removed when it stops.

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

    // The PDF files go into the output folder (created when missing); empty: a
    // folder that goes with the server.
    explicit CupsPdfServer(QString outputFolder = {});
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
    // The PDF files the queue wrote, newest first.
    QStringList pdfFiles() const;
    // The folder the queue writes its files into.
    QString outputFolder() const { return m_outputFolder; }
    // What CUPS_SERVER names while the server runs (its local socket).
    QString serverSocket() const;

private:
    QTemporaryDir m_dir;
    QString m_outputFolder;
    QString m_backendSettings; // the back-end's settings file of this server
    std::unique_ptr<QProcess> m_cupsd;
    QByteArray m_oldServer;
    bool m_hadServer = false;
    QDateTime m_started;
};

} // namespace Sim
