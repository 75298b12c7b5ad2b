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
// Shows the file selected in the desktop's file manager (ShowItems of
// org.freedesktop.FileManager1 on the session bus) where one is on the bus;
// else opens the file's folder. The file manager answers later: when it
// refuses, the folder is opened then, and `later` (when given) receives the
// result of that second try on the caller's thread, its error naming why the
// file manager refused. The result tells whether the file manager was asked
// or the folder opened.
Result openFolderSelecting(const QString& file, std::function<void(const Result&)> later = {});

// Tests see every start instead of running it; an empty launcher restores real starts.
using Launcher =
    std::function<Result(const QString& program, const QStringList& arguments, const StartOptions& options)>;
void setLauncherForTests(Launcher launcher);
// While a test launcher is installed the file manager is looked for on this
// bus only (never on the session's); empty: on none, so the folder is opened.
void setFileManagerBusForTests(const QString& address);

} // namespace Shell
