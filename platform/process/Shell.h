#pragma once
// Starting programs and opening documents, folders and addresses. Programs are
// always started with an argument vector, never through a shell, and are
// detached: they outlive the station.

#include <QString>
#include <QStringList>

#include <functional>

namespace Shell {

struct StartOptions {
    QString workingDir;  // empty: the program's own folder
    bool hidden = false; // no console: standard input, output and error go to /dev/null
};

struct Result {
    bool ok = false;
    qint64 pid = 0;
    QString error; // why it could not be started
};

// Starts program (a path, or a name found on PATH) with the given arguments.
Result startDetached(const QString& program, const QStringList& arguments = {}, const StartOptions& options = {});

// Opens a document, a folder or an address (http://…) with the desktop's
// handler (xdg-open), hidden.
Result openDocument(const QString& pathOrUrl);
Result openFolder(const QString& folder);
// Opens the folder of the file (desktops differ in selecting a file; the folder is what is opened).
Result openFolderSelecting(const QString& file);

// Tests see every start instead of running it; an empty launcher restores real starts.
using Launcher =
    std::function<Result(const QString& program, const QStringList& arguments, const StartOptions& options)>;
void setLauncherForTests(Launcher launcher);

} // namespace Shell
