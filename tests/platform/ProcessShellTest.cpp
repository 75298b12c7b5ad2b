/*
 * Tests process listing and ending, and the starting of programs, documents and folders. One shell
 * test really runs a script and waits for the file it writes; the tests with a FakeShell let it
 * record the starts, so xdg-open is checked by its arguments. The fixture at the end adds a
 * private session bus on which a fake file manager is present, refuses or is absent; the last two
 * cases must end in a recorded xdg-open start.
 */
#include "platform/process/Processes.h"
#include "platform/process/Shell.h"

#include "tests/common/TestSupport.h"
#include "tests/fakes/FakeShell.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

namespace {

TEST(ProcessesTest, ListsThisProcessWithItsExecutable) {
    const qint64 self = QCoreApplication::applicationPid();
    // The kernel keeps /proc/self/exe as a link to the running binary, so the expected path need
    // not be written down here.
    const QString exe = QFileInfo("/proc/self/exe").symLinkTarget();
    bool found = false;
    for (const Processes::ProcessInfo& p : Processes::list()) {
        if (p.pid == self) {
            found = true;
            EXPECT_EQ(p.exePath, exe);
            EXPECT_EQ(p.exeName, QFileInfo(exe).fileName());
        }
    }
    // Without the flag, a list lacking this process would pass, as the checks in the loop would
    // not run.
    EXPECT_TRUE(found);
}

TEST(ProcessesTest, TerminatingNoProcessFailsWithAReason) {
    QString error;
    // To POSIX kill a pid of 0 means the caller's whole process group, so a 0 passed on would hit
    // the test run itself.
    EXPECT_FALSE(Processes::terminate(0, &error));
    EXPECT_FALSE(error.isEmpty());
    error.clear();
    EXPECT_FALSE(Processes::terminate(std::numeric_limits<int>::max(), &error)); // above any pid_max
    EXPECT_FALSE(error.isEmpty());
}

TEST(ShellTest, StartsDetachedWithAnArgumentVector) {
    const QString out = TestSupport::programDir() + "/out.txt";
    const QString script = TestSupport::programDir() + "/write.sh";
    // The argument holds shell syntax that must reach the program as it stands.
    ASSERT_TRUE(TestSupport::writeFile(script, "#!/bin/sh\nprintf '%s|%s' \"$1\" \"$PWD\" > \"$2\"\n"));
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    Shell::StartOptions options;
    options.hidden = true;
    // A shell would split the first argument at the semicolon and expand $HOME and the backquotes.
    // The script writes it, as $1, to the file named by $2, so a change would show there.
    const Shell::Result r = Shell::startDetached(script, {"a; rm -rf $HOME `x`", out}, options);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_GT(r.pid, 0);
    // A detached program gives no end to wait for, so the file is polled, at most 100 times 50 ms,
    // or 5 seconds.
    for (int i = 0; i < 100 && TestSupport::readFile(out).isEmpty(); ++i) {
        QThread::msleep(50);
    }
    EXPECT_EQ(TestSupport::readFile(out),
              "a; rm -rf $HOME `x`|" + QDir(TestSupport::programDir()).canonicalPath().toUtf8());
}

TEST(ShellTest, MissingOrNonExecutableProgramsFailWithAReason) {
    const QString plain = TestSupport::programDir() + "/velkComm.exe";
    ASSERT_TRUE(TestSupport::writeFile(plain, "not a program"));
    // Four kinds of failure: a missing path, a file that is no program, a bare name that is not
    // found, and a folder.
    for (const QString& program :
         {TestSupport::programDir() + "/nothing.exe", plain, QString("no-such-tool-here"), TestSupport::programDir()}) {
        const Shell::Result r = Shell::startDetached(program);
        EXPECT_FALSE(r.ok) << program.toStdString();
        EXPECT_TRUE(r.error.contains(QFileInfo(program).fileName())) << r.error.toStdString();
    }
}

TEST(ShellTest, DocumentsFoldersAndAddressesOpenThroughXdgOpen) {
    FakeShell shell;
    const QString dir = TestSupport::programDir();
    EXPECT_TRUE(Shell::openDocument(dir + "/Excel/01装货单.xlsx").ok);
    EXPECT_TRUE(Shell::openFolder(dir + "/bin").ok);
    EXPECT_TRUE(Shell::openFolderSelecting(dir + "/bin/Gridswidth.ini").ok);
    EXPECT_TRUE(Shell::openDocument("http://127.0.0.1:26000/manual.pdf").ok);
    // A name beginning with a dash would read as an option to xdg-open. Made absolute against the
    // current folder, set here and used again in expected, it begins with a slash.
    QDir::setCurrent(dir);
    EXPECT_TRUE(Shell::openDocument("-not-an-option.txt").ok);
    EXPECT_FALSE(Shell::openDocument("  ").ok);

    const std::vector<FakeShell::Start> starts = shell.starts();
    const QStringList expected = {dir + "/Excel/01装货单.xlsx", dir + "/bin", dir + "/bin",
                                  "http://127.0.0.1:26000/manual.pdf",
                                  QDir::current().absolutePath() + "/-not-an-option.txt"};
    // Five starts for six calls: the blank document name must fail before anything is launched.
    ASSERT_EQ(starts.size(), static_cast<size_t>(expected.size()));
    for (size_t i = 0; i < starts.size(); ++i) {
        EXPECT_EQ(starts[i].program, "xdg-open");
        EXPECT_EQ(starts[i].arguments, QStringList{expected[static_cast<int>(i)]});
        EXPECT_TRUE(starts[i].options.hidden);
    }
}

TEST(ShellTest, AFailingLauncherIsReported) {
    FakeShell shell;
    shell.failWith("xdg-open not found");
    const Shell::Result r = Shell::openFolder("/tmp");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "xdg-open not found");
}

} // namespace

// ---- showing a file in the desktop's file manager ----

#include "tests/fakes/FakeFileManager.h"

#include <QUrl>

namespace {

class ShellFileManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus.running()) << bus.error().toStdString();
        Shell::setFileManagerBusForTests(bus.address());
    }
    // The bus address outlives the fixture inside Shell, so it is reset before other tests use it.
    void TearDown() override { Shell::setFileManagerBusForTests({}); }

    PrivateSessionBus bus;
    FakeShell shell; // nothing is really opened
    const QString file = TestSupport::programDir() + "/qpegGamhfgf22.10.01.zip";
};

TEST_F(ShellFileManagerTest, TheFileManagerOnTheBusShowsTheFileSelected) {
    FakeFileManager files(bus);
    ASSERT_TRUE(files.registered());
    const Shell::Result r = Shell::openFolderSelecting(file);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    ASSERT_TRUE(files.waitForCalls(1));
    EXPECT_EQ(files.calls()[0], QStringList{QUrl::fromLocalFile(file).toString()});
    EXPECT_TRUE(shell.starts().empty()); // no folder opened besides
}

TEST_F(ShellFileManagerTest, ARefusingFileManagerOpensTheFolderAndSaysWhy) {
    FakeFileManager files(bus);
    files.refuse(true);
    std::vector<Shell::Result> later;
    // The refusal arrives after the call has returned: r is already ok, and the callback gets the
    // final result, ok again because the folder opened, with the text saying why the file is not
    // selected.
    const Shell::Result r = Shell::openFolderSelecting(file, [&later](const Shell::Result& x) { later.push_back(x); });
    ASSERT_TRUE(r.ok);
    ASSERT_TRUE(files.waitForCalls(1));
    TestSupport::processUntil([&later] { return !later.empty(); });
    ASSERT_EQ(later.size(), 1u);
    EXPECT_TRUE(later[0].ok);
    EXPECT_TRUE(later[0].error.contains("no window for the file")) << later[0].error.toStdString();
    const std::vector<FakeShell::Start> starts = shell.starts();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].program, "xdg-open");
    EXPECT_EQ(starts[0].arguments, QStringList{TestSupport::programDir()});
}

// No FakeFileManager registers here. The starts are read without running the event loop, so the
// folder must open before the call returns.
TEST_F(ShellFileManagerTest, WithoutAFileManagerTheFolderOpensAtOnce) {
    const Shell::Result r = Shell::openFolderSelecting(file);
    ASSERT_TRUE(r.ok);
    const std::vector<FakeShell::Start> starts = shell.starts();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].arguments, QStringList{TestSupport::programDir()});
}

} // namespace
