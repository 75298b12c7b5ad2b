/*
 * Finds the folder of the running executable once and builds paths below it, unless an override
 * folder is set; a mutex guards both.
 */
#include "platform/app/AppPaths.h"

#include <QFileInfo>

#include <mutex>

namespace AppPaths {
namespace {
std::mutex g_lock;
QString g_override;

QString fromProc() {
    QFileInfo exe(QStringLiteral("/proc/self/exe"));
    QString target = exe.symLinkTarget();
    if (target.isEmpty()) {
        return QStringLiteral(".");
    }
    return QFileInfo(target).absolutePath();
}
} // namespace

QString programDir() {
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_override.isEmpty()) {
        return g_override;
    }
    // Resolved on the first call made without an override, then kept for the life of the process.
    static const QString dir = fromProc();
    return dir;
}

QString inProgramDir(const QString& relative) { return programDir() + QLatin1Char('/') + relative; }

void setProgramDirForTests(const QString& dir) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_override = dir;
    // "/srv/x//" becomes "/srv/x", while a lone "/" stays.
    while (g_override.size() > 1 && g_override.endsWith(QLatin1Char('/'))) {
        g_override.chop(1);
    }
}

} // namespace AppPaths
