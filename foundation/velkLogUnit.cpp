/*
 * Appends time-stamped lines to text files named after a log and the day. Ordinary logs pass
 * through WriteLogTo, which takes its permission from the debug switch; error, success and failure
 * lines go through writeFixed, which ignores the switch and then offers the same text to the debug
 * log. Both ways end in AppendLogLine, where one mutex covers creating the folder, opening and
 * writing for all files. A failure there comes back as False and is neither logged nor thrown.
 */
#include "foundation/velkLogUnit.h"

#include "platform/app/AppPaths.h"
#include "platform/clock/Clock.h"
#include "platform/text/Gbk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <mutex>

namespace velkLogUnit {
namespace {
std::atomic<bool> g_debugEnabled{true};
std::mutex g_writeLock;

QString monthDir(const QDateTime& now) { return LogDebugDir() + QLatin1Char('/') + now.toString(QStringLiteral("yyyy-MM")); }

QString fixedLogPath(const QString& prefix) {
    // One clock reading serves both folder and file name, so a call at midnight on the last day of
    // a month cannot mix two months.
    const QDateTime now = Clock::now();
    return monthDir(now) + QLatin1Char('/') + prefix + now.toString(QStringLiteral("yyyyMMdd")) +
           QStringLiteral(".txt");
}

bool writeFixed(const QString& prefix, const QString& msg) {
    if (!AppendLogLine(fixedLogPath(prefix), msg)) {
        return false;
    }
    // The result of this copy is dropped: True speaks for the first file alone, also when the
    // debug switch is off.
    WriteDebugLog(msg);
    return true;
}
} // namespace

bool LogDebugEnabled() { return g_debugEnabled.load(); }
void SetLogDebugEnabled(bool on) { g_debugEnabled.store(on); }

QString LogRootDir() { return AppPaths::inProgramDir(QStringLiteral("Log")); }
QString LogDebugDir() { return LogRootDir() + QStringLiteral("/Debug"); }

QString NamedLogPath(const QString& logName) {
    QString name = logName.trimmed();
    if (name.isEmpty()) {
        name = DefaultLogName;
    }
    const QDateTime now = Clock::now();
    return monthDir(now) + QLatin1Char('/') + name + QLatin1Char('_') + now.toString(QStringLiteral("yyyyMMdd")) +
           QStringLiteral(".txt");
}

bool AppendLogLine(const QString& fileName, const QString& msg) {
    try {
        // Stamped and encoded before the lock is taken, which keeps the locked part to file work;
        // lines of two threads may therefore land in another order than their stamps.
        const QByteArray line =
            Gbk::encode(Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) + msg + QStringLiteral("\r\n"));
        std::lock_guard<std::mutex> guard(g_writeLock);
        if (!QDir().mkpath(QFileInfo(fileName).absolutePath())) {
            return false;
        }
        QFile f(fileName);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) {
            return false;
        }
        const bool ok = f.write(line) == line.size();
        f.close();
        return ok;
    } catch (...) {
        return false;
    }
}

bool WriteLogFile(const QString& msg, const QString& logName, bool enabled) {
    if (!enabled) {
        return false;
    }
    return AppendLogLine(NamedLogPath(logName), msg);
}

bool WriteLogTo(const QString& msg, const QString& logName) { return WriteLogFile(msg, logName, LogDebugEnabled()); }
bool WriteDebugLog(const QString& msg) { return WriteLogTo(msg, DefaultLogName); }
bool WriteErrorLog(const QString& msg) { return writeFixed(QStringLiteral("ErrorLog_"), msg); }
bool WriteSuccessLog(const QString& msg) { return writeFixed(QStringLiteral("SuccessLog_"), msg); }
bool WriteFailLog(const QString& msg) { return writeFixed(QStringLiteral("FailLog_"), msg); }

} // namespace velkLogUnit
