/*
 * Starts a cupsd of its own with generated configuration files, adds a cups-pdf queue to it and
 * reads back what was printed. start() works in a fixed order: folders and configuration, the
 * scheduler, the CUPS_SERVER redirection, the back-end's settings file, then the queue, because
 * lpadmin must reach the new scheduler and the queue's device refers to the settings file. The
 * query methods ask that scheduler about its jobs or list the output folder. stop() undoes the
 * redirection and removes the settings file; start() also calls it on its later failures, and the
 * destructor calls it as well.
 */
#include "sim/lib/CupsPdfServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <cups/cups.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

namespace Sim {

namespace {

const char* kPpd = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";
// cups-pdf reads the settings of a device "cups-pdf:/<name>" from this folder.
const QString kBackendSettingsDir = QStringLiteral("/etc/cups");
const QString kBackendSettingsPrefix = QStringLiteral("cups-pdf-wsprint");

// Settings files of servers whose process has gone (killed before it could remove them).
void removeStaleBackendSettings() {
    const QStringList files =
        QDir(kBackendSettingsDir).entryList({kBackendSettingsPrefix + QStringLiteral("*.conf")}, QDir::Files);
    for (const QString& f : files) {
        // The process id stands between the prefix and the "x": "cups-pdf-wsprint1234x2.conf"
        // gives "1234", and the file goes only if /proc/1234 does not exist. Settings of servers
        // in processes still running are thus kept.
        const QString pid = f.mid(kBackendSettingsPrefix.size()).section(QLatin1Char('x'), 0, 0);
        if (!pid.isEmpty() && !QFileInfo::exists(QStringLiteral("/proc/") + pid)) {
            QFile::remove(kBackendSettingsDir + QLatin1Char('/') + f);
        }
    }
}

bool writeText(const QString& path, const QString& text) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text.toUtf8()) >= 0;
}

// Blocks until the program ends, for 20 seconds at most; a program that cannot be started fails
// here too. The error is written only on failure and ends with what the program put on standard
// error.
bool run(const QString& program, const QStringList& args, QString* error) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(20000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = program + QLatin1Char(' ') + args.join(QLatin1Char(' ')) + QStringLiteral(": ") +
                 QString::fromLocal8Bit(p.readAllStandardError());
        return false;
    }
    return true;
}

} // namespace

QString CupsPdfServer::serverSocket() const {
    return m_dir.path() + QStringLiteral("/cups.sock");
}

CupsPdfServer::CupsPdfServer(QString outputFolder)
    : m_dir(QDir::tempPath() + QStringLiteral("/ws-cups-XXXXXX")), m_outputFolder(std::move(outputFolder)) {
    // A folder inside the temporary one is deleted together with it, so PDF files that must
    // outlive this object need an output folder from the caller.
    if (m_outputFolder.isEmpty()) {
        m_outputFolder = m_dir.path() + QStringLiteral("/pdf");
    }
}

// The scheduler has to end before the members are destroyed, since destroying m_dir deletes the
// folder that holds its spool and socket.
CupsPdfServer::~CupsPdfServer() {
    stop();
}

bool CupsPdfServer::start(QString* error) {
    if (getuid() != 0) {
        *error = QStringLiteral("the private print server needs root (cups-pdf runs as root)");
        return false;
    }
    if (!QFileInfo::exists(QStringLiteral("/usr/sbin/cupsd")) || !QFileInfo::exists(QString::fromLatin1(kPpd)) ||
        !QFileInfo::exists(QStringLiteral("/usr/lib/cups/backend/cups-pdf"))) {
        *error = QStringLiteral("cupsd or cups-pdf is not installed");
        return false;
    }
    if (!m_dir.isValid()) {
        *error = QStringLiteral("no temporary folder");
        return false;
    }
    const QString root = m_dir.path();
    // These are the folders the two configuration files below refer to, so a change here must be
    // made there too.
    for (const char* sub : {"etc", "etc/ppd", "spool", "spool/tmp", "cache", "state", "log"}) {
        QDir().mkpath(root + QLatin1Char('/') + QLatin1String(sub));
    }
    // The scheduler refuses folders others may write to, and drops to "lp" for its filters.
    QFile::setPermissions(root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                    QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    const QString socket = serverSocket();
    // Finished jobs stay listed because the history is preserved, and jobCount() and
    // completedJobs() count on that.
    writeText(root + QStringLiteral("/etc/cupsd.conf"),
              QStringLiteral("Listen %1\nLogLevel warn\nWebInterface No\nBrowsing No\nDefaultAuthType None\n"
                             "MaxJobs 0\nPreserveJobHistory Yes\n"
                             "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                             "<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow all\n  </Limit>\n"
                             "</Policy>\n")
                  .arg(socket));
    writeText(root + QStringLiteral("/etc/cups-files.conf"),
              QStringLiteral("ServerRoot %1/etc\nRequestRoot %1/spool\nTempDir %1/spool/tmp\nCacheDir %1/cache\n"
                             "StateDir %1/state\nAccessLog %1/log/access_log\nErrorLog %1/log/error_log\n"
                             "PageLog %1/log/page_log\nUser lp\nGroup lp\nSystemGroup root\nSandboxing Relaxed\n")
                  .arg(root));

    m_cupsd = std::make_unique<QProcess>();
    // Standard error is merged into the output so that the readAll() in the failure message
    // further down includes what cupsd reports there.
    m_cupsd->setProcessChannelMode(QProcess::MergedChannels);
    // "-f" keeps cupsd in the foreground. Without it the scheduler would detach from the process
    // started here, and stop() could not end it through m_cupsd.
    m_cupsd->start(QStringLiteral("/usr/sbin/cupsd"),
                   {QStringLiteral("-f"), QStringLiteral("-c"), root + QStringLiteral("/etc/cupsd.conf"),
                    QStringLiteral("-s"), root + QStringLiteral("/etc/cups-files.conf")});
    if (!m_cupsd->waitForStarted(5000)) {
        *error = QStringLiteral("cupsd did not start");
        return false;
    }
    // The flag tells a variable that was unset from one that was set but empty, so stop() can put
    // back exactly what was there.
    m_hadServer = qEnvironmentVariableIsSet("CUPS_SERVER");
    m_oldServer = qgetenv("CUPS_SERVER");
    // The environment variable serves programs started from here, such as lpadmin below;
    // cupsSetServer() serves the libcups calls made in this process.
    qputenv("CUPS_SERVER", socket.toUtf8());
    cupsSetServer(socket.toUtf8().constData());

    bool up = false;
    // Waits for the socket to answer, as a started process is not yet a listening one. There are
    // up to 100 tries, each with a 200 ms connection limit and a 50 ms pause: about 5 seconds if
    // every attempt is refused at once, 25 at worst.
    for (int i = 0; i < 100 && !up; ++i) {
        http_t* http =
            httpConnect2(socket.toUtf8().constData(), 0, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 200, nullptr);
        if (http != nullptr) {
            up = true;
            httpClose(http);
        } else {
            QThread::msleep(50);
        }
        if (m_cupsd->state() != QProcess::Running) {
            break;
        }
    }
    if (!up) {
        *error = QStringLiteral("cupsd is not listening: ") + QString::fromLocal8Bit(m_cupsd->readAll());
        stop();
        return false;
    }
    // The queue's device names the back-end's settings of this server: its output folder.
    removeStaleBackendSettings();
    // The serial number keeps several servers of one process apart. For process 1234 the second
    // server gets the device "wsprint1234x2" and the file /etc/cups/cups-pdf-wsprint1234x2.conf,
    // the form removeStaleBackendSettings() takes apart.
    static std::atomic<int> serial{0};
    const QString device = kBackendSettingsPrefix.mid(QStringLiteral("cups-pdf-").size()) +
                           QStringLiteral("%1x%2").arg(::getpid()).arg(++serial);
    m_backendSettings = kBackendSettingsDir + QStringLiteral("/cups-pdf-") + device + QStringLiteral(".conf");
    if (!QDir().mkpath(m_outputFolder) ||
        !writeText(m_backendSettings, QStringLiteral("Out %1\nGrp root\n").arg(m_outputFolder))) {
        *error = QStringLiteral("cannot write %1 or create %2").arg(m_backendSettings, m_outputFolder);
        stop();
        return false;
    }
    // "-E" after "-p" enables the queue and lets it accept jobs. The second call makes it the
    // default destination and runs only if the first succeeded.
    if (!run(QStringLiteral("lpadmin"),
             {QStringLiteral("-p"), QueueName, QStringLiteral("-E"), QStringLiteral("-v"),
              QStringLiteral("cups-pdf:/") + device, QStringLiteral("-P"), QString::fromLatin1(kPpd)},
             error) ||
        !run(QStringLiteral("lpadmin"), {QStringLiteral("-d"), QueueName}, error)) {
        stop();
        return false;
    }
    // One second is taken off so that a file time rounded down to the second still passes the
    // filter in pdfFiles(): with a start at 5.7 s the limit is 4.7 s, and a file stamped 5 s
    // counts.
    m_started = QDateTime::currentDateTime().addSecs(-1);
    return true;
}

// May be called repeatedly or after a start that failed half-way: each part is undone only if it
// is still in place, and its marker is cleared afterwards.
void CupsPdfServer::stop() {
    if (m_cupsd) {
        m_cupsd->terminate();
        if (!m_cupsd->waitForFinished(5000)) {
            m_cupsd->kill();
            m_cupsd->waitForFinished(2000);
        }
        m_cupsd.reset();
        if (m_hadServer) {
            qputenv("CUPS_SERVER", m_oldServer);
        } else {
            qunsetenv("CUPS_SERVER");
        }
        // A null server makes libcups go back to its default choice, which takes in the
        // CUPS_SERVER value just restored.
        cupsSetServer(nullptr);
    }
    if (!m_backendSettings.isEmpty()) {
        QFile::remove(m_backendSettings);
        m_backendSettings.clear();
    }
}

int CupsPdfServer::jobCount() const {
    cups_job_t* jobs = nullptr;
    const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, QueueName.toUtf8().constData(), 0, CUPS_WHICHJOBS_ALL);
    cupsFreeJobs(n, jobs);
    // cupsGetJobs2() returns -1 on an error, so a scheduler that cannot be reached reads as no
    // jobs.
    return std::max(n, 0);
}

QStringList CupsPdfServer::completedJobs() const {
    QStringList out;
    cups_job_t* jobs = nullptr;
    const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, QueueName.toUtf8().constData(), 0, CUPS_WHICHJOBS_COMPLETED);
    for (int i = 0; i < n; ++i) {
        // CUPS also lists cancelled and aborted jobs as completed; only those that really finished
        // are taken.
        if (jobs[i].state == IPP_JSTATE_COMPLETED) {
            out << QString::fromUtf8(jobs[i].title);
        }
    }
    cupsFreeJobs(n, jobs);
    return out;
}

bool CupsPdfServer::waitForCompletedJobs(int count, int timeoutMs) const {
    // Only the pauses are counted, so the time the queries take comes on top. A timeout of 250
    // checks at 0, 100 and 200; a timeout of 0 checks once.
    for (int waited = 0; waited <= timeoutMs; waited += 100) {
        if (completedJobs().size() >= count) {
            return true;
        }
        QThread::msleep(100);
    }
    return false;
}

QStringList CupsPdfServer::pdfFiles() const {
    QStringList out;
    const QFileInfoList files = QDir(outputFolder()).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Time);
    for (const QFileInfo& f : files) {
        // Leaves out PDF files that an earlier run left in a lasting output folder.
        if (f.lastModified() >= m_started) {
            out << f.absoluteFilePath();
        }
    }
    return out;
}

} // namespace Sim
