#include "platform/process/Processes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <sys/types.h>
#include <unistd.h>

namespace Processes {
namespace {

QByteArray readProcFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    return f.read(64 * 1024);
}

// The state letter of /proc/<pid>/stat: the field after the command, which is in parentheses
// and may itself hold blanks and parentheses.
char stateOf(const QString& procDir) {
    const QByteArray stat = readProcFile(procDir + QStringLiteral("/stat"));
    const int close = stat.lastIndexOf(')');
    if (close < 0 || close + 2 >= stat.size()) {
        return '?';
    }
    return stat.at(close + 2);
}

QString firstArgument(const QString& procDir) {
    const QByteArray cmdline = readProcFile(procDir + QStringLiteral("/cmdline"));
    const int end = cmdline.indexOf('\0');
    return QString::fromLocal8Bit(end < 0 ? cmdline : cmdline.left(end));
}

} // namespace

std::vector<ProcessInfo> list() {
    std::vector<ProcessInfo> out;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric || pid <= 0) {
            continue;
        }
        const QString dir = QStringLiteral("/proc/") + entry;
        const char state = stateOf(dir);
        if (state == '?' || state == 'Z' || state == 'X') {
            continue; // gone meanwhile, or ended and not yet reaped
        }
        ProcessInfo info;
        info.pid = pid;
        QString exe = QFileInfo(dir + QStringLiteral("/exe")).symLinkTarget();
        if (exe.endsWith(QStringLiteral(" (deleted)"))) {
            exe.chop(10); // the file was replaced while the program runs
        }
        if (!exe.isEmpty()) {
            info.exePath = exe;
            info.exeName = QFileInfo(exe).fileName();
        } else {
            // Without the right to read the link (another user's process) the name comes from
            // the command line; kernel threads have neither and are left out.
            const QString arg0 = firstArgument(dir);
            if (arg0.isEmpty()) {
                continue;
            }
            info.exeName = QFileInfo(arg0).fileName();
        }
        out.push_back(std::move(info));
    }
    std::sort(out.begin(), out.end(), [](const ProcessInfo& a, const ProcessInfo& b) { return a.pid < b.pid; });
    return out;
}

QStringList arguments(qint64 pid) {
    QStringList out;
    if (pid <= 0) {
        return out;
    }
    const QByteArray cmdline = readProcFile(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (cmdline.isEmpty()) {
        return out; // gone, or a kernel thread
    }
    for (const QByteArray& arg : cmdline.split('\0')) {
        out.append(QString::fromLocal8Bit(arg));
    }
    if (!out.isEmpty() && cmdline.endsWith('\0')) {
        out.removeLast(); // every argument ends with a zero byte
    }
    return out;
}

std::vector<qint64> findWithArgument(const QStringList& exeNames, const QString& argument) {
    std::vector<qint64> out;
    for (const ProcessInfo& p : list()) {
        if (exeNames.contains(p.exeName) && arguments(p.pid).contains(argument)) {
            out.push_back(p.pid);
        }
    }
    return out;
}

bool terminate(qint64 pid, QString* error) {
    if (pid <= 0) {
        if (error) {
            *error = QStringLiteral("no such process");
        }
        return false;
    }
    if (::kill(static_cast<pid_t>(pid), SIGKILL) != 0) {
        if (error) {
            *error = QString::fromLocal8Bit(std::strerror(errno));
        }
        return false;
    }
    return true;
}

} // namespace Processes
