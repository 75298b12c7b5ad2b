#include "platform/process/Shell.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <mutex>

namespace Shell {
namespace {

std::mutex g_lock;
Launcher g_launcher;

Result failure(QString error) {
    return {false, 0, std::move(error)};
}

Result realStart(const QString& program, const QStringList& arguments, const StartOptions& options) {
    QString exe = program;
    if (!program.contains(QLatin1Char('/'))) {
        exe = QStandardPaths::findExecutable(program);
        if (exe.isEmpty()) {
            return failure(program + QStringLiteral(" not found"));
        }
    }
    const QFileInfo info(exe);
    if (!info.exists()) {
        return failure(exe + QStringLiteral(" does not exist"));
    }
    if (!info.isFile() || !info.isExecutable()) {
        return failure(exe + QStringLiteral(" is not an executable file"));
    }
    QProcess process;
    process.setProgram(info.absoluteFilePath());
    process.setArguments(arguments);
    process.setWorkingDirectory(options.workingDir.isEmpty() ? info.absolutePath() : options.workingDir);
    process.setStandardInputFile(QProcess::nullDevice());
    if (options.hidden) {
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
    }
    qint64 pid = 0;
    if (!process.startDetached(&pid)) {
        return failure(QStringLiteral("cannot start ") + exe + QStringLiteral(": ") + process.errorString());
    }
    return {true, pid, {}};
}

bool isAddress(const QString& s) {
    const QUrl url(s, QUrl::StrictMode);
    return url.isValid() && url.scheme().size() > 1 && s.contains(QStringLiteral("://"));
}

} // namespace

Result startDetached(const QString& program, const QStringList& arguments, const StartOptions& options) {
    Launcher launcher;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        launcher = g_launcher;
    }
    if (program.trimmed().isEmpty()) {
        return failure(QStringLiteral("no program given"));
    }
    try {
        return launcher ? launcher(program, arguments, options) : realStart(program, arguments, options);
    } catch (const std::exception& e) {
        return failure(QString::fromStdString(e.what()));
    }
}

Result openDocument(const QString& pathOrUrl) {
    const QString target = pathOrUrl.trimmed();
    if (target.isEmpty()) {
        return failure(QStringLiteral("nothing to open"));
    }
    // A local path is made absolute, so that it can never read as an option of the opener.
    const QString argument = isAddress(target) ? target : QFileInfo(target).absoluteFilePath();
    StartOptions options;
    options.hidden = true;
    return startDetached(QStringLiteral("xdg-open"), {argument}, options);
}

Result openFolder(const QString& folder) {
    return openDocument(folder);
}

Result openFolderSelecting(const QString& file) {
    if (file.trimmed().isEmpty()) {
        return failure(QStringLiteral("nothing to open"));
    }
    return openFolder(QFileInfo(file.trimmed()).absolutePath());
}

void setLauncherForTests(Launcher launcher) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_launcher = std::move(launcher);
}

} // namespace Shell
