/*
 * Starts detached programs, opens documents and folders with the desktop's opener, and shows a
 * file selected in its folder. Every program start goes through startDetached, where a launcher
 * set for tests takes the place of the real one. Selecting a file goes over D-Bus instead and
 * falls back to opening the plain folder, at once when no file manager can be reached, or later
 * when the request fails. Failures come back as a Result with a text.
 */
#include "platform/process/Shell.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <mutex>
#include <optional>

namespace Shell {
namespace {

// Guards g_launcher and g_testBus. It is held only while they are read or replaced, not during a
// launch or a bus call.
std::mutex g_lock;
Launcher g_launcher;
QString g_testBus;

const QString FileManagerService = QStringLiteral("org.freedesktop.FileManager1");
const QString FileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");
const QString BusService = QStringLiteral("org.freedesktop.DBus");
const QString BusPath = QStringLiteral("/org/freedesktop/DBus");
// The bus daemon answers at once; the file manager may have to be started first.
constexpr int BusDaemonTimeoutMs = 1000;
constexpr int FileManagerTimeoutMs = 10000;

Result failure(QString error) {
    return {false, 0, std::move(error)};
}

// Checks the program before starting it, so that the usual mistakes get a clear text. A name
// without a slash is searched for in PATH; one with a slash is taken as a path, relative to the
// current directory if it is not absolute.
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
    // The path is made absolute because the program may start in another working directory, where
    // a relative one would point elsewhere.
    process.setProgram(info.absoluteFilePath());
    process.setArguments(arguments);
    // Without a given directory the program starts in the one that holds its executable.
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
        // The launcher is copied and then called with the lock released: the mutex is not
        // recursive, so a launcher that calls one of the setters below would otherwise deadlock.
        std::lock_guard<std::mutex> guard(g_lock);
        launcher = g_launcher;
    }
    if (program.trimmed().isEmpty()) {
        return failure(QStringLiteral("no program given"));
    }
    // A std::exception from either launcher becomes a failed Result; other exception types still
    // reach the caller.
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

namespace {

// The bus to look for the file manager on: the session's, or while tests
// launch the test bus (none when they gave none).
std::optional<QDBusConnection> fileManagerBus() {
    QString testBus;
    bool testing = false;
    {
        // Both values are read under one lock, so that the address belongs to the same moment as
        // the launcher.
        std::lock_guard<std::mutex> guard(g_lock);
        testing = static_cast<bool>(g_launcher);
        testBus = g_testBus;
    }
    if (testing && testBus.isEmpty()) {
        return std::nullopt;
    }
    // Qt keeps connections by name. With the address in the name, the same test bus reuses its
    // connection and a different one gets its own.
    QDBusConnection bus = testing
                              ? QDBusConnection::connectToBus(testBus, QStringLiteral("ws-shell-test-bus ") + testBus)
                              : QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return std::nullopt;
    }
    return bus;
}

// Blocks for at most BusDaemonTimeoutMs. An error or a time-out gives an invalid QVariant, which
// callers read as false or an empty list, so a silent bus looks like one without a file manager.
QVariant askBusDaemon(QDBusConnection& bus, const QString& method, const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(BusService, BusPath, BusService, method);
    call.setArguments(arguments);
    const QDBusMessage reply = bus.call(call, QDBus::Block, BusDaemonTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0) : QVariant();
}

// A file manager runs on the bus or the bus can start one.
bool fileManagerOnBus(QDBusConnection& bus) {
    // The second question is asked only if nobody owns the name now; with both unanswered the
    // caller waits about two seconds.
    return askBusDaemon(bus, QStringLiteral("NameHasOwner"), {FileManagerService}).toBool() ||
           askBusDaemon(bus, QStringLiteral("ListActivatableNames"), {}).toStringList().contains(FileManagerService);
}

} // namespace

// Returns before the file manager has answered, so ok then means only that the request was sent.
// `later` is called only if that request fails; on success, or when the folder was opened
// directly, it is not called.
Result openFolderSelecting(const QString& file, std::function<void(const Result&)> later) {
    if (file.trimmed().isEmpty()) {
        return failure(QStringLiteral("nothing to open"));
    }
    const QFileInfo info(file.trimmed());
    const QString folder = info.absolutePath();
    // The pending call needs the application object as the watcher's parent and its event loop to
    // deliver the answer; without one the folder is opened directly.
    std::optional<QDBusConnection> bus = QCoreApplication::instance() ? fileManagerBus() : std::nullopt;
    if (!bus || !fileManagerOnBus(*bus)) {
        return openFolder(folder);
    }
    QDBusMessage call = QDBusMessage::createMethodCall(FileManagerService, FileManagerPath, FileManagerService,
                                                       QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs and a startup id, left empty here. The path is
    // percent-encoded, so "a b.pdf" is sent as "a%20b.pdf".
    call.setArguments(
        {QStringList{QString::fromUtf8(QUrl::fromLocalFile(info.absoluteFilePath()).toEncoded())}, QString()});
    auto* watcher =
        new QDBusPendingCallWatcher(bus->asyncCall(call, FileManagerTimeoutMs), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [folder, later = std::move(later)](QDBusPendingCallWatcher* w) {
                         w->deleteLater();
                         if (!w->isError()) {
                             return;
                         }
                         // A time-out arrives here as an error too, so a file manager that is
                         // merely slow also leads to the folder being opened.
                         Result opened = openFolder(folder);
                         const QString refused = QStringLiteral("the file manager refused: ") + w->error().message();
                         // The refusal is kept even if the folder opened, so `later` can receive
                         // ok with a non-empty error; if both failed, the two texts are joined.
                         opened.error = opened.ok ? refused : refused + QStringLiteral("; ") + opened.error;
                         if (later) {
                             later(opened);
                         }
                     });
    return {true, 0, {}};
}

// An empty launcher restores real starts and the session bus, since a set launcher is also what
// marks a test run for fileManagerBus.
void setLauncherForTests(Launcher launcher) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_launcher = std::move(launcher);
}

// The address has an effect only while a test launcher is set; left empty during tests, it makes
// openFolderSelecting open the folder through that launcher.
void setFileManagerBusForTests(const QString& address) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_testBus = address;
}

} // namespace Shell
