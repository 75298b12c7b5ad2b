/*
 * Runs a LibreOffice process of the station's own and works one workbook in it through the
 * office's component interface. Office starts the process, connects over a named pipe and keeps a
 * guard process that ends the office when the station dies. CalcApp takes the desktop from Office
 * when it is built, loads a template with addWorkbook() and then reads, fills, prints or exports
 * it; most other members need that workbook first. Office exceptions inside guarded() become
 * SpreadsheetError. Sizes cross the border here: points outside, hundredths of a millimetre
 * inside.
 */
#include "platform/spreadsheet/uno/CalcOffice.h"

#include "platform/process/Processes.h"

#include <com/sun/star/awt/Point.hpp>
#include <com/sun/star/awt/Size.hpp>
#include <com/sun/star/awt/XWindow.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/bridge/XUnoUrlResolver.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/document/MacroExecMode.hpp>
#include <com/sun/star/document/UpdateDocMode.hpp>
#include <com/sun/star/drawing/XDrawPage.hpp>
#include <com/sun/star/drawing/XDrawPages.hpp>
#include <com/sun/star/drawing/XDrawPagesSupplier.hpp>
#include <com/sun/star/drawing/XShape.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/DispatchHelper.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/frame/XDispatchHelper.hpp>
#include <com/sun/star/frame/XDispatchProvider.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/frame/XTitle.hpp>
#include <com/sun/star/graphic/GraphicProvider.hpp>
#include <com/sun/star/graphic/XGraphic.hpp>
#include <com/sun/star/graphic/XGraphicProvider.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/sheet/XSheetCellCursor.hpp>
#include <com/sun/star/sheet/XSheetCellRange.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/style/XStyleFamiliesSupplier.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/table/XTableColumns.hpp>
#include <com/sun/star/table/XTableRows.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XModifiable.hpp>
#include <com/sun/star/view/XPrintable.hpp>
#include <cppuhelper/bootstrap.hxx>

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace Spreadsheet::Calc {

using namespace css;
using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;
using rtl::OUString;

namespace {

const QString kOfficeDir = QStringLiteral("/usr/lib/libreoffice/program");
constexpr int kStartTimeoutMs = 90000;
constexpr int kTerminateTimeoutMs = 10000;
constexpr int kLeftoverTimeoutMs = 5000;

// Both string types hold UTF-16, so the code units are copied as they are, with no conversion.
OUString toOu(const QString& s) {
    return OUString(reinterpret_cast<const sal_Unicode*>(s.utf16()), s.size());
}
QString toQ(const OUString& s) {
    return QString(reinterpret_cast<const QChar*>(s.getStr()), s.getLength());
}

beans::PropertyValue prop(const char* name, const Any& value) {
    beans::PropertyValue p;
    p.Name = OUString::createFromAscii(name);
    p.Value = value;
    return p;
}

Sequence<beans::PropertyValue> props(std::initializer_list<beans::PropertyValue> list) {
    Sequence<beans::PropertyValue> seq(static_cast<sal_Int32>(list.size()));
    sal_Int32 i = 0;
    for (const beans::PropertyValue& p : list) {
        seq.getArray()[i++] = p;
    }
    return seq;
}

// The office takes URLs, not paths. A relative path is made absolute here, in the station's
// working folder, because the office is another process. Encoding turns a blank into %20.
QString fileUrl(const QString& path) {
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded);
}

// 1/100 mm, the office's unit, and points.
double toPoints(sal_Int32 hmm) {
    // An inch is 72 points or 2540 hundredths of a millimetre, so 2540 gives 72.
    return hmm * 72.0 / 2540.0;
}
sal_Int32 toHmm(double points) {
    // Rounded to the nearest whole unit: 100 points are 3527.78 and become 3528, which reads back
    // as about 100.006 points. Positions and sizes read back should therefore not be compared for
    // exact equality.
    return static_cast<sal_Int32>(std::lround(points * 2540.0 / 72.0));
}

// Marked as not returning, so functions with a result may end in a call to it.
[[noreturn]] void fail(const QString& reason) {
    throw SpreadsheetError(reason);
}

// Runs one office call, turning the office's exceptions into SpreadsheetError.
template <typename F> auto guarded(const QString& what, F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const SpreadsheetError&) {
        // An error that already has its reason passes unchanged; nested guarded() calls and fail()
        // inside the callable therefore do not pile up prefixes.
        throw;
    } catch (const uno::Exception& e) {
        fail(what + QStringLiteral(": ") + toQ(e.Message));
    }
    throw SpreadsheetError(what);
}

// The office process and the connection to it. The tickets use it on the
// user-interface thread; the warm-up starts it on a thread of its own, so
// the process and the connection are kept under one lock.
class Office final {
public:
    static Office& instance() {
        static Office office;
        return office;
    }

    // The desktop of a running office; starts one when none runs or the old one died.
    Reference<frame::XDesktop2> desktop() {
        // The lock is held through the whole start. A ticket that comes while the warm-up is still
        // starting the office waits here and then gets that same office instead of starting a
        // second one.
        std::lock_guard lock(m_mutex);
        // A dead office is cleared away completely before a new one is started, since start()
        // overwrites the process and guard numbers.
        if (m_desktop.is() && !alive()) {
            drop();
        }
        if (!m_desktop.is()) {
            start();
        }
        return m_desktop;
    }
    Reference<uno::XComponentContext> context() {
        std::lock_guard lock(m_mutex);
        // Empty until a start has succeeded, and again after drop() or shutdown().
        return m_remote;
    }
    bool headless() {
        std::lock_guard lock(m_mutex);
        return m_headless;
    }

    // Makes shutdown() leave the office running. The mark goes when drop() clears that office
    // away.
    void noteLeftOpen() {
        std::lock_guard lock(m_mutex);
        m_leftOpen = true;
    }

    // Starts the office on a thread of its own, once; done receives an empty
    // text when it is ready, else the reason (on that thread).
    void warmUp(std::function<void(const QString&)> done) {
        std::lock_guard lock(m_warmMutex);
        // The thread stays joinable after its work is done, until finishWarmUp() joins it. A
        // second call before that is ignored, and its done is not called.
        if (m_warm.joinable()) {
            return;
        }
        m_warm = std::thread([this, done = std::move(done)] {
            QString error;
            try {
                const Reference<frame::XDesktop2> ready = desktop();
                try {
                    // When finishWarmUp() is already waiting, the loading is skipped so that the
                    // join comes sooner.
                    if (!m_abort) {
                        loadSpreadsheetOnce(ready);
                    }
                } catch (...) {
                    // The office runs; the first ticket does what the warming could not.
                }
            } catch (const SpreadsheetError& e) {
                error = e.reason();
            } catch (const uno::Exception& e) {
                error = toQ(e.Message);
            } catch (const std::exception& e) {
                error = QString::fromLocal8Bit(e.what());
            }
            // An exception leaving a thread's function would end the whole program, so one thrown
            // by the callback is swallowed.
            if (done) {
                try {
                    done(error);
                } catch (...) {
                }
            }
        });
    }

    // The first ticket of an office pays for loading its spreadsheet, workbook
    // and PDF parts; the warm-up pays instead: a blank spreadsheet with a line
    // of text is stored as a workbook, that workbook is opened hidden and
    // exported as a PDF, and both are closed again.
    static void loadSpreadsheetOnce(const Reference<frame::XDesktop2>& desktop) {
        // Holds the workbook and the PDF, and removes both when the function returns or throws.
        QTemporaryDir dir;
        if (!dir.isValid()) {
            return;
        }
        const OUString workbook = toOu(fileUrl(dir.filePath(QStringLiteral("warm-up.xlsx"))));
        Reference<frame::XComponentLoader> loader(desktop, UNO_QUERY_THROW);
        const auto close = [](const Reference<lang::XComponent>& doc) {
            if (doc.is()) {
                Reference<util::XCloseable>(doc, UNO_QUERY_THROW)->close(true);
            }
        };
        Reference<lang::XComponent> blank = loader->loadComponentFromURL(
            OUString("private:factory/scalc"), OUString("_blank"), 0, props({prop("Hidden", Any(true))}));
        try {
            Reference<sheet::XSpreadsheetDocument> doc(blank, UNO_QUERY_THROW);
            Reference<container::XIndexAccess> sheets(doc->getSheets(), UNO_QUERY_THROW);
            Reference<sheet::XSpreadsheet> sheet(sheets->getByIndex(0), UNO_QUERY_THROW);
            Reference<text::XText>(sheet->getCellByPosition(0, 0), UNO_QUERY_THROW)
                ->setString(toOu(QStringLiteral("过磅单")));
            Reference<frame::XStorable>(blank, UNO_QUERY_THROW)
                ->storeToURL(workbook, props({prop("FilterName", Any(OUString("Calc MS Excel 2007 XML")))}));
        } catch (...) {
            // Closed before the exception goes on: the document is hidden, and nobody else would
            // close it in the office kept for the tickets.
            close(blank);
            throw;
        }
        close(blank);
        // Hidden and as a template, the way addWorkbook() opens a ticket, so the same import is
        // loaded.
        Reference<lang::XComponent> opened = loader->loadComponentFromURL(
            workbook, OUString("_blank"), 0, props({prop("Hidden", Any(true)), prop("AsTemplate", Any(true))}));
        try {
            // The printer the tickets use by default, set up as a ticket would set it.
            Reference<view::XPrintable> printable(opened, UNO_QUERY_THROW);
            for (const beans::PropertyValue& p : printable->getPrinter()) {
                if (p.Name == "Name") {
                    printable->setPrinter(props({prop("Name", p.Value)}));
                }
            }
            Reference<frame::XStorable>(opened, UNO_QUERY_THROW)
                ->storeToURL(toOu(fileUrl(dir.filePath(QStringLiteral("warm-up.pdf")))),
                             props({prop("FilterName", Any(OUString("calc_pdf_Export")))}));
        } catch (...) {
            close(opened);
            throw;
        }
        close(opened);
    }

    // Lets a warm-up still starting the office give up, and waits for it.
    void finishWarmUp() {
        std::lock_guard lock(m_warmMutex);
        if (m_warm.joinable()) {
            // start() looks at the flag in each round of its waiting loop, so the join need not
            // last the whole start timeout. The flag is reset afterwards, or each later start
            // would be cancelled. done must not call warmUp() or finishWarmUp(): either would wait
            // for the mutex held here while this join waits for done.
            m_abort = true;
            m_warm.join();
            m_abort = false;
        }
    }

    void shutdown() {
        // Comes before m_mutex is taken: the warm-up thread needs that mutex to start the office,
        // and joining it with the mutex held would never end.
        finishWarmUp();
        std::lock_guard lock(m_mutex);
        if (m_pid <= 0) {
            return;
        }
        if (m_leftOpen && !m_headless) {
            // A workbook is open on the screen for the user: the office stays
            // (the next start of the station ends it).
            m_desktop.clear();
            m_remote.clear();
            // Forgetting the process number keeps later calls from waiting for or killing an
            // office that now belongs to the user. The guard is released for the same reason;
            // otherwise it would end the office when its pipe closes.
            m_pid = -1;
            endGuard(true);
            return;
        }
        try {
            if (m_desktop.is()) {
                // Asks the office to end by itself. waitOrKill() then gives it kTerminateTimeoutMs
                // before the process group is killed.
                m_desktop->terminate();
            }
        } catch (const uno::Exception&) {
            // the bridge goes down with the office
        }
        m_desktop.clear();
        m_remote.clear();
        waitOrKill(kTerminateTimeoutMs);
        endGuard(false);
    }

private:
    Office() = default;
    // Destroying a thread that is still joinable would terminate the program.
    ~Office() { finishWarmUp(); }
    Office(const Office&) = delete;
    Office& operator=(const Office&) = delete;

    // Runs before the component runtime's own statics go (they are made while
    // the first office starts, after this object), so every reference is let
    // go while the bridge still stands.
    static void atExit() {
        Office& office = instance();
        office.shutdown();
        // The local runtime (service manager, bridge factory, type manager)
        // holds itself in cycles that only disposing breaks.
        try {
            const Reference<lang::XComponent> local(office.m_local, UNO_QUERY);
            if (local.is()) {
                local->dispose();
            }
        } catch (const uno::Exception&) {
            // going down anyway
        }
        office.m_local.clear();
    }

    // Two checks: whether the process has ended, and whether the connection still answers. A
    // process that has ended is reaped by the wait, and its number is forgotten at once because
    // the system may give it to another process.
    bool alive() {
        if (m_pid > 0) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return false;
            }
        }
        try {
            // The result does not matter; the call goes over the bridge to the office and throws
            // when nothing answers there.
            m_desktop->getCurrentComponent();
            return true;
        } catch (const uno::Exception&) {
            return false;
        }
    }

    // Clears away an office that died or never got ready; call it with m_mutex held. A timeout of
    // 0 kills without waiting. When the process was already reaped, waitOrKill() does nothing, and
    // the guard, seeing its pipe close without a word, kills what is left of the group.
    void drop() {
        m_desktop.clear();
        m_remote.clear();
        waitOrKill(0);
        endGuard(false);
        m_leftOpen = false;
    }

    // The office's processes (its starter and the office itself) that run on the given profile.
    static std::vector<qint64> officesOn(const QString& profileArgument) {
        // The profile argument tells the station's own office from one the user runs: only
        // processes started on this profile match.
        return Processes::findWithArgument({QStringLiteral("soffice.bin"), QStringLiteral("oosplash")},
                                           profileArgument);
    }

    // An office that an earlier run of this station left running keeps the
    // profile, and a new office would only hand its start over to it: it is
    // ended first, and waited for a little.
    static void endLeftovers(const QString& profileArgument) {
        // Up to 100 rounds of 50 ms. The processes are looked up again and asked again in each
        // round; once the time is up the start goes on even if some are left.
        for (int waited = 0; waited < kLeftoverTimeoutMs; waited += 50) {
            const std::vector<qint64> left = officesOn(profileArgument);
            if (left.empty()) {
                return;
            }
            for (const qint64 pid : left) {
                Processes::terminate(pid);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    // The office lives no longer than the station: a guard process, forked
    // from the station, waits on a pipe whose other end only the station
    // holds. When that end closes without a word (the station ended in any
    // way, also killed or crashed) the guard ends the office's process group.
    // The office's starter leaves the office as a child of its own, so a
    // signal tied to the station's death would end the starter alone.
    bool startGuard() {
        int fds[2];
        // Close-on-exec keeps the pipe out of programs the station starts. One that inherited the
        // writing end would hold the pipe open after the station's death, and the guard would not
        // notice it.
        if (pipe2(fds, O_CLOEXEC) != 0) {
            return false;
        }
        // Both ends above the standard descriptors, which the guard points to /dev/null.
        const int readEnd = fcntl(fds[0], F_DUPFD_CLOEXEC, 3);
        const int writeEnd = fcntl(fds[1], F_DUPFD_CLOEXEC, 3);
        close(fds[0]);
        close(fds[1]);
        if (readEnd < 0 || writeEnd < 0) {
            if (readEnd >= 0) {
                close(readEnd);
            }
            if (writeEnd >= 0) {
                close(writeEnd);
            }
            return false;
        }
        // Copied to a local before the fork; start() must have set m_group by now.
        const pid_t group = m_group;
        const pid_t guard = fork();
        if (guard == 0) {
            // Only async-signal-safe calls from here on: the station has threads.
            setpgid(0, group); // a signal to the station's own group leaves the guard standing
            // The child inherits the station's signal handlers and blocked signals. Both are put
            // back to the defaults, so the signals listed here end the guard as they would an
            // ordinary process.
            struct sigaction dfl {};
            dfl.sa_handler = SIG_DFL;
            for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) {
                sigaction(sig, &dfl, nullptr);
            }
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            const int null = open("/dev/null", O_RDWR);
            if (null >= 0) {
                dup2(null, 0);
                dup2(null, 1);
                dup2(null, 2);
            }
            dup2(readEnd, 3);
            // Closing the guard's own copy of the writing end is essential: with it open, the read
            // below would not see the end of the pipe when the station dies.
            close_range(4, ~0U, 0); // the station's sockets and files, and the pipe's other end
            char word = 0;
            ssize_t n = 0;
            do {
                // Sleeps here for the life of the office. A result of 1 is the release written by
                // endGuard(), 0 means the writing end was closed; an interrupted read is repeated.
                n = read(3, &word, 1);
            } while (n < 0 && errno == EINTR);
            if (n != 1) {
                // The guard joined this group above, so the signal reaches the guard as well.
                // While it is a member, the group's number cannot pass to other processes, even
                // when the office's first process is already reaped.
                kill(-group, SIGKILL);
            }
            // Not exit(): that would run the exit handlers copied from the station, among them the
            // one that shuts the office down.
            _exit(0);
        }
        // The station needs only the writing end. Keeping it open is what tells the guard that the
        // station lives.
        close(readEnd);
        if (guard < 0) {
            close(writeEnd);
            return false;
        }
        m_guard = guard;
        m_lifeline = writeEnd;
        return true;
    }

    // Ends the guard: released, it leaves the office running; else it ends
    // what is left of the office's process group.
    void endGuard(bool release) {
        if (m_lifeline >= 0) {
            if (release) {
                const char word = 'r';
                // Only the arrival of a byte counts; the guard does not look at its value.
                [[maybe_unused]] const ssize_t n = write(m_lifeline, &word, 1);
            }
            // Must come before the wait below. The guard leaves its read when it gets the byte or
            // the pipe closes, so waiting first could block for good.
            close(m_lifeline);
            m_lifeline = -1;
        }
        if (m_guard > 0) {
            int status = 0;
            waitpid(m_guard, &status, 0);
            m_guard = -1;
        }
    }

    // Ends with the process reaped and m_pid at -1, either way. A timeout of 10000 gives 200
    // looks, 50 ms apart; with 0 the loop is skipped and the group is killed at once.
    void waitOrKill(int timeoutMs) {
        if (m_pid <= 0) {
            return;
        }
        for (int waited = 0; waited < timeoutMs; waited += 50) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                kill(-m_group, SIGKILL); // whatever the wrapper left behind
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // The negative number addresses the whole group: the starter, the office it started and
        // the guard.
        kill(-m_group, SIGKILL);
        int status = 0;
        // A wait without WNOHANG, so the killed process does not stay behind as a zombie.
        waitpid(m_pid, &status, 0);
        m_pid = -1;
    }

    // False means the office runs headless, and printPreview() then refuses. The offscreen Qt
    // platform and WS_OFFICE_HEADLESS win over a display that is there.
    static bool hasDisplay() {
        if (qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("offscreen") ||
            qEnvironmentVariableIsSet("WS_OFFICE_HEADLESS")) {
            return false;
        }
        return qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
    }

    // The office keeps its user profile apart from any office the user runs,
    // one per installation of the station (WS_OFFICE_PROFILE overrides).
    static QString profileDir() {
        QString dir = qEnvironmentVariable("WS_OFFICE_PROFILE");
        if (dir.isEmpty()) {
            // The resolved path of the running program gives the same 12 hex digits on each run,
            // and another installation gets others. endLeftovers() depends on this: it finds the
            // office of an earlier run by the profile it was started on. The user's number in the
            // name keeps the users of one machine apart.
            const QByteArray exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().toUtf8();
            const QByteArray key = QCryptographicHash::hash(exe, QCryptographicHash::Md5).toHex().left(12);
            dir = QDir::tempPath() +
                  QStringLiteral("/weighstation-office-%1-%2").arg(getuid()).arg(QString::fromLatin1(key));
        }
        QDir().mkpath(dir);
        return dir;
    }

    // Call with m_mutex held and no office connected. The steps are: local component runtime,
    // leftovers of earlier runs, the process in a group of its own, the guard, then trying to
    // connect until the office answers. A failure after the process was spawned goes through
    // drop(), so no half-started office or guard is left behind.
    void start() {
        if (!QFileInfo::exists(kOfficeDir + QStringLiteral("/soffice"))) {
            fail(QStringLiteral("没有找到办公软件(%1/soffice)").arg(kOfficeDir));
        }
        // The local runtime is made once and kept when the office is started again. The variable
        // must be set before the bootstrap, which reads it.
        if (!m_local.is()) {
            qputenv("URE_BOOTSTRAP", QByteArray("vnd.sun.star.pathname:") + kOfficeDir.toUtf8() + "/fundamentalrc");
            try {
                m_local = cppu::defaultBootstrap_InitialComponentContext();
            } catch (const uno::Exception& e) {
                fail(QStringLiteral("办公软件组件环境无法建立: ") + toQ(e.Message));
            }
        }
        // Decided anew for each start and kept, as shutdown() and printPreview() must know how the
        // running office was started.
        m_headless = !hasDisplay();
        const QString profile =
            QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profileDir()).toString(QUrl::FullyEncoded);
        endLeftovers(profile);
        // A second office started by the same station gets another pipe name, for process 4711
        // first weighstation_4711_1 and then weighstation_4711_2, so it cannot be mixed up with
        // the one before. m_mutex guards the counter.
        static int serial = 0;
        const QString pipe = QStringLiteral("weighstation_%1_%2").arg(getpid()).arg(++serial);
        const QString connect = QStringLiteral("pipe,name=%1;urp;StarOffice.ComponentContext").arg(pipe);

        // The switches keep the office from showing its logo, a start window, a recovery question
        // or a first-start wizard, since nobody is there to answer.
        std::vector<QByteArray> args{
            (kOfficeDir + QStringLiteral("/soffice")).toUtf8(),
            m_headless ? QByteArray("--headless") : QByteArray("--invisible"),
            "--nologo",
            "--nodefault",
            "--norestore",
            "--nolockcheck",
            "--nofirststartwizard",
            profile.toUtf8(),
            ("--accept=" + connect).toUtf8(),
        };
        std::vector<char*> argv;
        for (QByteArray& a : args) {
            // Points into the byte arrays of args, which must neither change nor go away before
            // the spawn.
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);

        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        // Group 0 asks for a new group numbered like the new process. Signals can then reach the
        // starter and the office together, and one sent to the station's own group does not hit
        // them.
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
        // The office writes nothing the station reads; it keeps none of our descriptors open.
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        const int rc = posix_spawn(&pid, argv[0], &files, &attr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&files);
        posix_spawnattr_destroy(&attr);
        // posix_spawn returns the error number itself and does not report it through errno.
        if (rc != 0) {
            fail(QStringLiteral("办公软件无法启动: %1").arg(QString::fromLocal8Bit(strerror(rc))));
        }
        m_pid = pid;
        // Kept apart from m_pid, which goes back to -1 once the process is reaped while the rest
        // of the group may still have to be killed.
        m_group = pid;
        if (!startGuard()) {
            // Saved first, because the system calls in drop() may overwrite errno.
            const int error = errno;
            drop();
            fail(QStringLiteral("办公软件无法启动: 守护进程无法建立(%1)").arg(QString::fromLocal8Bit(strerror(error))));
        }

        Reference<bridge::XUnoUrlResolver> resolver = bridge::UnoUrlResolver::create(m_local);
        const OUString url = toOu(QStringLiteral("uno:") + connect);
        // Tries again every 100 ms, at most 900 times. Only the pauses are counted, so the time
        // the attempts take comes on top of the 90 seconds.
        for (int waited = 0; waited < kStartTimeoutMs; waited += 100) {
            if (m_abort) {
                drop();
                fail(QStringLiteral("办公软件启动已取消"));
            }
            try {
                Reference<uno::XComponentContext> remote(resolver->resolve(url), UNO_QUERY_THROW);
                m_remote = remote;
                m_desktop = frame::Desktop::create(m_remote);
                // Registered once per process, however often the office is started. Exit handlers
                // run in reverse order of registration, so registering after the runtime has made
                // its statics lets atExit() run before they are destroyed.
                static const bool registered = std::atexit(&Office::atExit) == 0;
                (void)registered;
                return;
            } catch (const connection::NoConnectException&) {
            } catch (const uno::Exception& e) {
                // NoConnectException only means that the office is not listening yet, and the loop
                // goes on; another office exception ends the start.
                drop();
                fail(QStringLiteral("办公软件连接失败: ") + toQ(e.Message));
            }
            int status = 0;
            // An office that has already exited will not answer any more, so the start fails now
            // instead of at the timeout. The number shown is the raw wait status: exit code 1
            // appears as 256.
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                drop();
                fail(QStringLiteral("办公软件启动后退出(状态%1)").arg(status));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        drop();
        fail(QStringLiteral("办公软件%1秒内没有就绪").arg(kStartTimeoutMs / 1000));
    }

    Reference<uno::XComponentContext> m_local;
    Reference<uno::XComponentContext> m_remote;
    Reference<frame::XDesktop2> m_desktop;
    pid_t m_pid = -1;
    pid_t m_group = -1;
    pid_t m_guard = -1;  // the guard process of the running office
    int m_lifeline = -1; // the station's end of the guard's pipe
    bool m_headless = true;
    bool m_leftOpen = false;
    std::mutex m_mutex; // the process and the connection above

    std::mutex m_warmMutex; // the warm-up thread
    std::thread m_warm;
    // Atomic, because finishWarmUp() sets it without m_mutex, which the starting thread holds.
    std::atomic<bool> m_abort{false};
};

// The lock on the aspect ratio is kept here and applied by resize(); the office's shape is not
// told of it.
struct Picture {
    Reference<drawing::XShape> shape;
    bool lockAspect = true;
};

// One ticket's workbook. m_model is the test for an open workbook; m_doc is the same document seen
// as a spreadsheet, and m_active is the sheet that the cell, range and picture members work on.
// Pictures are numbered from 1 in the order of insertion.
class CalcApp final : public SpreadsheetApp {
public:
    explicit CalcApp(PrinterLookup printers) : m_printers(std::move(printers)) {
        // May start the office and wait for it. When that fails the exception leaves the
        // constructor, and createApp() turns it into a null result.
        m_desktop = Office::instance().desktop();
    }
    ~CalcApp() override { closeDocument(); }

    void setVisible(bool visible) override {
        if (m_model.is()) {
            guarded(QStringLiteral("显示工作簿"), [&] { frame()->getContainerWindow()->setVisible(visible); });
        }
        // Without a workbook only the flag is kept.
        m_visible = visible;
    }
    bool visible() const override { return m_visible; }
    void setDisplayAlerts(bool) override {} // the office asks nothing of a program that drives it
    void setCaption(const QString& caption) override {
        if (m_model.is()) {
            guarded(QStringLiteral("设置标题"), [&] {
                // A frame that offers no title is passed over without an error; the caption is
                // still kept for the print job.
                Reference<frame::XTitle> title(frame(), UNO_QUERY);
                if (title.is()) {
                    title->setTitle(toOu(caption));
                }
            });
        }
        m_caption = caption;
    }

    void addWorkbook(const QString& templatePath) override {
        if (m_model.is()) {
            fail(QStringLiteral("已有打开的工作簿"));
        }
        if (!QFileInfo(templatePath).isFile()) {
            fail(QStringLiteral("模板文件不存在: ") + templatePath);
        }
        guarded(QStringLiteral("打开模板") + templatePath, [&] {
            Reference<frame::XComponentLoader> loader(m_desktop, UNO_QUERY_THROW);
            // As a template the file itself is not opened for editing: a new, unsaved workbook is
            // made from it. Macros do not run and links are not updated, so neither can change the
            // ticket or raise a question.
            Sequence<beans::PropertyValue> args = props({
                prop("AsTemplate", Any(true)),
                prop("Hidden", Any(true)),
                prop("MacroExecutionMode", Any(document::MacroExecMode::NEVER_EXECUTE)),
                prop("UpdateDocMode", Any(document::UpdateDocMode::NO_UPDATE)),
            });
            Reference<lang::XComponent> doc =
                loader->loadComponentFromURL(toOu(fileUrl(templatePath)), OUString("_blank"), 0, args);
            m_model.set(doc, UNO_QUERY);
            m_doc.set(doc, UNO_QUERY);
            // A text document, for example, is a model but not a spreadsheet, so the second query
            // comes back empty. It is closed again, and both references are cleared so that the
            // object counts as having no workbook.
            if (!m_model.is() || !m_doc.is()) {
                if (doc.is()) {
                    Reference<util::XCloseable>(doc, UNO_QUERY_THROW)->close(true);
                }
                m_model.clear();
                m_doc.clear();
                fail(QStringLiteral("模板不是电子表格: ") + templatePath);
            }
            m_active = view()->getActiveSheet();
        });
    }

    void setWorkbookSaved(bool saved) override {
        guarded(QStringLiteral("标记已保存"),
                [&] { Reference<util::XModifiable>(model(), UNO_QUERY_THROW)->setModified(!saved); });
    }

    void closeWorkbooks() override {
        // The only caller that asks for closing errors; quit() and the destructor swallow the
        // office's exceptions.
        guarded(QStringLiteral("关闭工作簿"), [&] { closeDocument(true); });
    }

    int sheetCount() override {
        return guarded(QStringLiteral("工作表数"), [&] { return static_cast<int>(sheetIndex()->getCount()); });
    }
    QString sheetName(int index) override {
        return guarded(QStringLiteral("工作表名"),
                       [&] { return toQ(Reference<container::XNamed>(sheetAt(index), UNO_QUERY_THROW)->getName()); });
    }
    void activateSheet(int index) override {
        guarded(QStringLiteral("激活工作表"), [&] {
            Reference<sheet::XSpreadsheet> s = sheetAt(index);
            view()->setActiveSheet(s);
            // Remembered as well as shown, because the members that work on cells use m_active and
            // do not ask the view.
            m_active = s;
        });
    }
    void activateSheet(const QString& name) override {
        const int n = sheetCount();
        for (int i = 1; i <= n; ++i) {
            if (sheetName(i).compare(name, Qt::CaseInsensitive) == 0) {
                activateSheet(i);
                return;
            }
        }
        fail(QStringLiteral("工作簿中没有工作表") + name);
    }
    void deleteSheet(int index) override {
        // Read before the removal, which goes by name. It also checks the index, since sheetAt()
        // refuses one out of range.
        const QString name = sheetName(index);
        guarded(QStringLiteral("删除工作表") + name, [&] {
            m_doc->getSheets()->removeByName(toOu(name));
            // The deleted sheet may have been the active one, so the office is asked which sheet
            // it shows now; the old reference could point to a sheet that is gone.
            m_active = view()->getActiveSheet();
        });
    }
    int activeSheetIndex() override {
        // Found by name, since the sheet reference holds no index. Sheet names are unique within a
        // workbook, so the first match is the one.
        const QString name = guarded(QStringLiteral("当前工作表"), [&] {
            return toQ(Reference<container::XNamed>(activeSheet(), UNO_QUERY_THROW)->getName());
        });
        const int n = sheetCount();
        for (int i = 1; i <= n; ++i) {
            if (sheetName(i) == name) {
                return i;
            }
        }
        fail(QStringLiteral("当前工作表不在工作簿中"));
    }

    QString cellText(int row, int column) override {
        return guarded(cellWhat(row, column),
                       [&] { return toQ(Reference<text::XText>(cell(row, column), UNO_QUERY_THROW)->getString()); });
    }
    void setCellText(int row, int column, const QString& text) override {
        // Stores the text as it stands, without reading it as a number or formula: "00123" keeps
        // its zeros.
        guarded(cellWhat(row, column),
                [&] { Reference<text::XText>(cell(row, column), UNO_QUERY_THROW)->setString(toOu(text)); });
    }
    void setRowHeight(int row, double points) override {
        if (row < 1 || points < 0) {
            fail(QStringLiteral("行高参数无效"));
        }
        guarded(QStringLiteral("设置第%1行行高").arg(row), [&] {
            Reference<table::XColumnRowRange> rr(activeSheet(), UNO_QUERY_THROW);
            Reference<beans::XPropertySet> rowProps(rr->getRows()->getByIndex(row - 1), UNO_QUERY_THROW);
            if (points == 0) {
                rowProps->setPropertyValue(OUString("IsVisible"), Any(false));
            } else {
                // Shown again first, so that a row hidden earlier by a height of 0 comes back with
                // its new height. 15 points become 529 hundredths of a millimetre.
                rowProps->setPropertyValue(OUString("IsVisible"), Any(true));
                rowProps->setPropertyValue(OUString("Height"), Any(toHmm(points)));
            }
        });
    }

    Rect rangeRect(int row1, int column1, int row2, int column2) override {
        return guarded(QStringLiteral("区域位置"), [&] {
            Reference<beans::XPropertySet> p(range(row1, column1, row2, column2), UNO_QUERY_THROW);
            awt::Point pos;
            awt::Size size;
            p->getPropertyValue(OUString("Position")) >>= pos;
            p->getPropertyValue(OUString("Size")) >>= size;
            return Rect{toPoints(pos.X), toPoints(pos.Y), toPoints(size.Width), toPoints(size.Height)};
        });
    }
    int mergeAreaColumns(int row, int column) override {
        return guarded(QStringLiteral("合并区域"), [&] {
            Reference<sheet::XSheetCellRange> one(range(row, column, row, column), UNO_QUERY_THROW);
            Reference<sheet::XSheetCellCursor> cursor = activeSheet()->createCursorByRange(one);
            // Despite its name the call widens the cursor: started on D3 inside a merged C3:F3 it
            // covers C3:F3, and the count is 4. On a cell that is not merged it stays on that one
            // cell.
            cursor->collapseToMergedArea();
            return static_cast<int>(
                Reference<table::XColumnRowRange>(cursor, UNO_QUERY_THROW)->getColumns()->getCount());
        });
    }

    int insertPicture(const QString& fileName) override {
        if (!QFileInfo(fileName).isFile()) {
            fail(QStringLiteral("图片文件不存在: ") + fileName);
        }
        return guarded(QStringLiteral("插入图片") + fileName, [&] {
            Reference<graphic::XGraphicProvider> provider =
                graphic::GraphicProvider::create(Office::instance().context());
            Sequence<beans::PropertyValue> query = props({prop("URL", Any(toOu(fileUrl(fileName))))});
            Reference<graphic::XGraphic> graphic = provider->queryGraphic(query);
            if (!graphic.is()) {
                fail(QStringLiteral("图片无法读取: ") + fileName);
            }
            Reference<beans::XPropertySet> gp(graphic, UNO_QUERY_THROW);
            awt::Size size;
            gp->getPropertyValue(OUString("Size100thMM")) >>= size;
            // Some pictures carry no physical size; theirs is worked out from the pixels.
            if (size.Width <= 0 || size.Height <= 0) {
                awt::Size px;
                gp->getPropertyValue(OUString("SizePixel")) >>= px;
                // At 96 pixels an inch a pixel is 0.75 points: 200 pixels are 150 points, or 5292
                // hundredths of a millimetre.
                size = awt::Size(toHmm(px.Width * 0.75), toHmm(px.Height * 0.75)); // 96 pixels an inch
            }
            Reference<lang::XMultiServiceFactory> factory(model(), UNO_QUERY_THROW);
            Reference<drawing::XShape> shape(
                factory->createInstance(OUString("com.sun.star.drawing.GraphicObjectShape")), UNO_QUERY_THROW);
            Reference<beans::XPropertySet>(shape, UNO_QUERY_THROW)->setPropertyValue(OUString("Graphic"), Any(graphic));
            drawPage()->add(shape);
            shape->setPosition(awt::Point(0, 0));
            shape->setSize(size);
            // The size after the push is the new picture's number, so numbers start at 1. They
            // hold until the workbook is closed or left open, also when another sheet is
            // activated, because the shape itself is kept.
            m_pictures.push_back(Picture{shape, true});
            return static_cast<int>(m_pictures.size());
        });
    }
    void setPictureLockAspectRatio(int picture, bool locked) override { pic(picture).lockAspect = locked; }
    Rect pictureRect(int picture) override {
        return guarded(QStringLiteral("图片位置"), [&] {
            const Reference<drawing::XShape>& s = pic(picture).shape;
            const awt::Point p = s->getPosition();
            const awt::Size z = s->getSize();
            return Rect{toPoints(p.X), toPoints(p.Y), toPoints(z.Width), toPoints(z.Height)};
        });
    }
    void setPictureLeft(int picture, double points) override {
        guarded(QStringLiteral("图片位置"), [&] {
            const Reference<drawing::XShape>& s = pic(picture).shape;
            // The office sets both coordinates together, so the other one is read back and passed
            // on unchanged.
            s->setPosition(awt::Point(toHmm(points), s->getPosition().Y));
        });
    }
    void setPictureTop(int picture, double points) override {
        guarded(QStringLiteral("图片位置"), [&] {
            const Reference<drawing::XShape>& s = pic(picture).shape;
            s->setPosition(awt::Point(s->getPosition().X, toHmm(points)));
        });
    }
    void setPictureWidth(int picture, double points) override { resize(picture, points, true); }
    void setPictureHeight(int picture, double points) override { resize(picture, points, false); }

    void printOut(int copies, const QString& printerName) override {
        if (copies < 1) {
            fail(QStringLiteral("打印份数无效"));
        }
        QString printer = printerName;
        // A name of blanks counts as empty and means the default printer. A given name is checked
        // with the lookup before anything is sent.
        if (printer.trimmed().isEmpty()) {
            printer = m_printers.defaultPrinter ? m_printers.defaultPrinter() : QString();
            if (printer.isEmpty()) {
                fail(QStringLiteral("没有默认打印机"));
            }
        } else if (m_printers.exists && !m_printers.exists(printer)) {
            fail(QStringLiteral("打印机“%1”不存在").arg(printer));
        }
        // With a PDF printing function the office only exports the pages and never picks a
        // printer; the part below serves a lookup without one.
        if (m_printers.printPdf) {
            printAsPdf(copies, printer);
            return;
        }
        guarded(QStringLiteral("打印到") + printer, [&] {
            Reference<view::XPrintable> printable(model(), UNO_QUERY_THROW);
            printable->setPrinter(props({prop("Name", Any(toOu(printer)))}));
            // The office falls back to its default printer for a name it does not know.
            QString chosen;
            const Sequence<beans::PropertyValue> now = printable->getPrinter();
            for (const beans::PropertyValue& p : now) {
                if (p.Name == "Name") {
                    OUString n;
                    p.Value >>= n;
                    chosen = toQ(n);
                }
            }
            if (chosen != printer) {
                fail(QStringLiteral("打印机“%1”不可用(办公软件选用了“%2”)").arg(printer, chosen));
            }
            printable->print(props({
                prop("CopyCount", Any(static_cast<sal_Int16>(copies))),
                prop("Wait", Any(true)),
            }));
        });
    }

    // The workbook goes to the queue as a PDF of its pages, on paper of the
    // page's size, under the caption as the job's name (the office would name
    // every job after an unsaved document). A page laid out across goes on
    // upright paper, which the scheduler turns it onto and fits it to (the
    // office itself would cut it).
    void printAsPdf(int copies, const QString& printer) {
        // Deleted with the PDF when this function returns, so printPdf must be done with the file
        // by the time it returns.
        QTemporaryDir dir;
        if (!dir.isValid()) {
            fail(QStringLiteral("打印到%1: 无法建立临时文件夹").arg(printer));
        }
        const QString pdf = dir.filePath(QStringLiteral("ticket.pdf"));
        storePdf(pdf);
        // The size is in hundredths of a millimetre.
        const awt::Size page = pageSize();
        const bool across = page.Width > page.Height;
        // The shorter side becomes the width. A page of 21000 by 14800 lies across and is sent as
        // 148 by 210 mm; an upright page of 14800 by 21000 gives the same paper.
        const double widthMm = (across ? page.Height : page.Width) / 100.0;
        const double heightMm = (across ? page.Width : page.Height) / 100.0;
        const QString refused = m_printers.printPdf(printer, pdf, m_caption, copies, widthMm, heightMm);
        if (!refused.isEmpty()) {
            fail(QStringLiteral("打印到%1: %2").arg(printer, refused));
        }
    }

    // The page size of the active sheet's page style.
    awt::Size pageSize() const {
        // The sheet holds only the name of its page style; the size belongs to the style of that
        // name in the document's page style family.
        return guarded(QStringLiteral("页面设置"), [&] {
            Reference<beans::XPropertySet> sheet(activeSheet(), UNO_QUERY_THROW);
            OUString styleName;
            sheet->getPropertyValue(OUString("PageStyle")) >>= styleName;
            Reference<style::XStyleFamiliesSupplier> families(m_doc, UNO_QUERY_THROW);
            Reference<container::XNameAccess> pageStyles(
                families->getStyleFamilies()->getByName(OUString("PageStyles")), UNO_QUERY_THROW);
            Reference<beans::XPropertySet> style(pageStyles->getByName(styleName), UNO_QUERY_THROW);
            // The page's size says whether it lies across; its landscape flag is not always set by the
            // workbook's import.
            awt::Size size;
            style->getPropertyValue(OUString("Size")) >>= size;
            return size;
        });
    }

    void printPreview() override {
        if (Office::instance().headless()) {
            fail(QStringLiteral("没有显示屏幕,无法打印预览"));
        }
        guarded(QStringLiteral("打印预览"), [&] {
            Reference<frame::XDispatchHelper> helper = frame::DispatchHelper::create(Office::instance().context());
            Reference<frame::XDispatchProvider> provider(frame(), UNO_QUERY_THROW);
            helper->executeDispatch(provider, OUString(".uno:PrintPreview"), OUString(""), 0, {});
        });
        // The preview replaces the sheet's view until the user closes it (or the window).
        for (;;) {
            // Blocks the calling thread for as long as the preview is up, looking five times a
            // second.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            try {
                // The preview's controller is not a spreadsheet view, so the query is empty while
                // it shows and succeeds once the sheet is back.
                Reference<sheet::XSpreadsheetView> v(frame()->getController(), UNO_QUERY);
                if (v.is()) {
                    return;
                }
            } catch (const uno::Exception&) {
                // The window was closed together with the workbook. The references are dropped, so
                // the later closing does not reach for a document that is gone.
                m_model.clear();
                m_doc.clear();
                return;
            } catch (const SpreadsheetError&) {
                return;
            }
        }
    }

    void leaveOpen() override {
        Office::instance().noteLeftOpen();
        // With the model cleared, closeDocument() in quit() and in the destructor finds nothing to
        // close, and the workbook stays with the user.
        m_model.clear();
        m_doc.clear();
        m_active.clear();
        m_pictures.clear();
    }

    void quit() override { closeDocument(); }

    void storePdf(const QString& fileName) {
        guarded(QStringLiteral("导出PDF"), [&] {
            Reference<frame::XStorable> storable(model(), UNO_QUERY_THROW);
            // storeToURL writes a copy and leaves the workbook's own location and saved state
            // alone.
            storable->storeToURL(toOu(fileUrl(fileName)),
                                 props({prop("FilterName", Any(OUString("calc_pdf_Export")))}));
        });
    }

private:
    void closeDocument(bool rethrow = false) {
        if (!m_model.is()) {
            return;
        }
        // The members are cleared before the office is called, with the model held in a local.
        // Even when closing throws, this object counts as having no workbook, and a second call
        // does nothing.
        Reference<frame::XModel> model = m_model;
        m_model.clear();
        m_doc.clear();
        m_active.clear();
        m_pictures.clear();
        try {
            // Marked as unmodified so that closing does not stop over unsaved changes. The
            // argument true of close() hands the closing over to whoever objects to it.
            Reference<util::XModifiable>(model, UNO_QUERY_THROW)->setModified(false);
            Reference<util::XCloseable>(model, UNO_QUERY_THROW)->close(true);
        } catch (const uno::Exception&) {
            if (rethrow) {
                throw;
            }
        }
    }

    // The common gate of the members that need a workbook: it throws a clear reason instead of
    // letting an empty reference be used.
    Reference<frame::XModel> model() const {
        if (!m_model.is()) {
            fail(QStringLiteral("没有打开的工作簿"));
        }
        return m_model;
    }
    Reference<frame::XFrame> frame() const { return model()->getCurrentController()->getFrame(); }
    Reference<sheet::XSpreadsheetView> view() const {
        Reference<sheet::XSpreadsheetView> v(model()->getCurrentController(), UNO_QUERY);
        // Also the case while the print preview is up, since its controller is of another kind.
        if (!v.is()) {
            fail(QStringLiteral("工作簿没有表格视图"));
        }
        return v;
    }
    Reference<container::XIndexAccess> sheetIndex() const {
        // Called only for its check, before m_doc is used.
        model();
        return Reference<container::XIndexAccess>(m_doc->getSheets(), UNO_QUERY_THROW);
    }
    Reference<sheet::XSpreadsheet> sheetAt(int index) const {
        Reference<container::XIndexAccess> sheets = sheetIndex();
        if (index < 1 || index > sheets->getCount()) {
            fail(QStringLiteral("没有第%1个工作表").arg(index));
        }
        return Reference<sheet::XSpreadsheet>(sheets->getByIndex(index - 1), UNO_QUERY_THROW);
    }
    Reference<sheet::XSpreadsheet> activeSheet() const {
        model();
        if (!m_active.is()) {
            fail(QStringLiteral("没有当前工作表"));
        }
        return m_active;
    }
    // The drawing layer of the active sheet: the document's page of the same index.
    Reference<drawing::XDrawPage> drawPage() const {
        // Draw pages are reached by index, so the active sheet's index is looked up by its name
        // first.
        const OUString name = Reference<container::XNamed>(activeSheet(), UNO_QUERY_THROW)->getName();
        Reference<container::XIndexAccess> sheets = sheetIndex();
        for (sal_Int32 i = 0; i < sheets->getCount(); ++i) {
            if (Reference<container::XNamed>(sheets->getByIndex(i), UNO_QUERY_THROW)->getName() == name) {
                Reference<drawing::XDrawPagesSupplier> pages(model(), UNO_QUERY_THROW);
                return Reference<drawing::XDrawPage>(pages->getDrawPages()->getByIndex(i), UNO_QUERY_THROW);
            }
        }
        fail(QStringLiteral("没有当前工作表的绘图层"));
    }
    static QString cellWhat(int row, int column) { return QStringLiteral("单元格(%1,%2)").arg(row).arg(column); }
    Reference<table::XCell> cell(int row, int column) const {
        if (row < 1 || column < 1) {
            fail(cellWhat(row, column) + QStringLiteral("不存在"));
        }
        // The office counts from 0 and takes the column first: row 3, column 2 becomes position
        // (1, 2), the cell B3.
        return activeSheet()->getCellByPosition(column - 1, row - 1);
    }
    Reference<table::XCellRange> range(int row1, int column1, int row2, int column2) const {
        // The first corner must be the upper left one; swapped corners are refused, not put in
        // order.
        if (row1 < 1 || column1 < 1 || row2 < row1 || column2 < column1) {
            fail(QStringLiteral("区域(%1,%2)-(%3,%4)无效").arg(row1).arg(column1).arg(row2).arg(column2));
        }
        return activeSheet()->getCellRangeByPosition(column1 - 1, row1 - 1, column2 - 1, row2 - 1);
    }
    Picture& pic(int picture) {
        if (picture < 1 || picture > static_cast<int>(m_pictures.size())) {
            fail(QStringLiteral("没有第%1张图片").arg(picture));
        }
        // The reference is good only until the next insertPicture(), which may move the vector's
        // elements.
        return m_pictures[static_cast<size_t>(picture - 1)];
    }
    void resize(int picture, double points, bool width) {
        if (points < 0) {
            fail(QStringLiteral("图片尺寸无效"));
        }
        Picture& p = pic(picture);
        guarded(QStringLiteral("图片尺寸"), [&] {
            awt::Size z = p.shape->getSize();
            const sal_Int32 v = toHmm(points);
            if (width) {
                if (p.lockAspect && z.Width > 0) {
                    // Worked out from the old width before that is overwritten. A shape of 4000 by
                    // 2000 set to 72 points wide gets a width of 2540 and a height of 2000 * 2540
                    // / 4000 = 1270. With an old side of 0 there is no ratio to keep, and only the
                    // side asked for changes.
                    z.Height = static_cast<sal_Int32>(std::lround(double(z.Height) * v / z.Width));
                }
                z.Width = v;
            } else {
                if (p.lockAspect && z.Height > 0) {
                    z.Width = static_cast<sal_Int32>(std::lround(double(z.Width) * v / z.Height));
                }
                z.Height = v;
            }
            p.shape->setSize(z);
        });
    }

    PrinterLookup m_printers;
    Reference<frame::XDesktop2> m_desktop;
    Reference<frame::XModel> m_model;
    Reference<sheet::XSpreadsheetDocument> m_doc;
    Reference<sheet::XSpreadsheet> m_active;
    std::vector<Picture> m_pictures;
    bool m_visible = false;
    QString m_caption; // the application's caption: the name of its print jobs
};

} // namespace

// Failures to start or reach the office come back as null; the reason is stored only when error is
// given.
std::unique_ptr<SpreadsheetApp> createApp(const PrinterLookup& printers, QString* error) {
    try {
        return std::make_unique<CalcApp>(printers);
    } catch (const SpreadsheetError& e) {
        if (error) {
            *error = e.reason();
        }
    } catch (const uno::Exception& e) {
        if (error) {
            *error = toQ(e.Message);
        }
    }
    return nullptr;
}

void exportPdf(SpreadsheetApp& app, const QString& fileName) {
    // Works only on an application made here; another implementation of the interface, such as a
    // test's fake, is refused with an error.
    CalcApp* calc = dynamic_cast<CalcApp*>(&app);
    if (calc == nullptr) {
        fail(QStringLiteral("不是办公软件的工作簿"));
    }
    calc->storePdf(fileName);
}

void shutdown() {
    Office::instance().shutdown();
}

void warmUp(std::function<void(const QString&)> done) {
    Office::instance().warmUp(std::move(done));
}

void finishWarmUp() {
    Office::instance().finishWarmUp();
}

} // namespace Spreadsheet::Calc
