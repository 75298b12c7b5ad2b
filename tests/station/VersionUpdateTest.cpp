// The version and update dialog: versions compared as numbers, the download
// address and package name from the back-end's item, the addresses that may
// be opened, the package download against a real HTTP peer (complete 2xx
// only, nothing left behind otherwise), and the dialog itself offscreen.

#include "station/core/VersionUpdate.h"
#include "platform/app/BackgroundTasks.h"
#include "station/ui/UFrmVersion.h"
#include "tests/fakes/FakeHttpServer.h"
#include "tests/fakes/FakeShell.h"
#include "tests/station/DialogTesting.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>

#include <gtest/gtest.h>

using namespace DialogTesting;

namespace {

// Checks the version and update code at three levels: the functions that compare versions and
// build an offer, the package download against a local HTTP server, and the dialog driven by
// simulated presses. The functions are tested with tables of cases. The download and dialog
// fixtures each work in a folder named after the running test, and judge an outcome by the files
// found there as well as by status values. The dialog reaches the operator through callbacks that
// count and answer its questions, and the programs it starts are recorded by a fake shell, so a
// test presses buttons first and reads those records afterwards.
const QString AppKey = QStringLiteral("qpegGamhfgf");

TOVBaseConfig downloadItem(const QString& base, const QString& outside, const QString& version) {
    TOVBaseConfig item;
    item.configNo = QStringLiteral("Download");
    item.configName = base;
    item.configValue2 = outside;
    item.configValue3 = version;
    return item;
}

TEST(VersionUpdate, VersionsCompareFieldByFieldAsNumbers) {
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    const Case cases[] = {
        {"22.09.14.99", "22.09.14.116", -1}, // as text "99" would be the newer one
        {"22.09.14.116", "22.09.14.116", 0},
        {"22.10.01", "22.09.14.116", 1},
        {"22.09.14", "22.09.14.0", 0}, // a missing field counts as 0
        {"22.09.14", "22.09.14.1", -1},
        {"22.09.14.1b", "22.09.14.2", 1}, // a field that is no number after the numbers
        {"", "1", -1},
    };
    // Each pair is compared both ways and the swapped call must give the negated result, so the
    // table lists one direction only. The results must be exactly -1, 0 or 1, not just carry the
    // right sign.
    for (const Case& c : cases) {
        EXPECT_EQ(Station::CompareVersions(c.a, c.b), c.order) << c.a << " / " << c.b;
        EXPECT_EQ(Station::CompareVersions(c.b, c.a), -c.order) << c.b << " / " << c.a;
    }
}

TEST(VersionUpdate, OfferNamesAddressPackageAndMessage) {
    struct Case {
        const char* platform;
        const char* outside;
        const char* published;
        QString url;
        QString package;
        bool newer;
    };
    const QString dir = QStringLiteral("/opt/station");
    const Case cases[] = {
        // A newer published version, back-end on the plant's network: the inside address.
        {"http://192.168.1.5:26000/", "http://dl.example.com/", "22.10.01",
         "http://10.0.0.9/dl/qpegGamhfgf22.10.01.zip", "/opt/station/qpegGamhfgf22.10.01.zip", true},
        // Outside the plant with an outside address.
        {"http://weigh.example.com:26000/", "http://dl.example.com/", "22.10.01",
         "http://dl.example.com/qpegGamhfgf22.10.01.zip", "/opt/station/qpegGamhfgf22.10.01.zip", true},
        // Outside without one.
        {"http://weigh.example.com:26000/", "", "22.10.01", "http://10.0.0.9/dl/qpegGamhfgf22.10.01.zip",
         "/opt/station/qpegGamhfgf22.10.01.zip", true},
        // An older number that reads newer as text.
        {"http://192.168.1.5:26000/", "", "22.09.14.99", "http://10.0.0.9/dl/qpegGamhfgf22.09.14.99.zip",
         "/opt/station/qpegGamhfgf22.09.14.99.zip", false},
        // Nothing published: the running version.
        {"http://192.168.1.5:26000/", "", "", "http://10.0.0.9/dl/qpegGamhfgf22.09.14.116.zip",
         "/opt/station/qpegGamhfgf22.09.14.116.zip", false},
        // A version that would leave the program folder names no file.
        {"http://192.168.1.5:26000/", "", "../../etc/x", "http://10.0.0.9/dl/qpegGamhfgf../../etc/x.zip", "", false},
        {"http://192.168.1.5:26000/", "", "23.01 beta", "http://10.0.0.9/dl/qpegGamhfgf23.01 beta.zip", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.published);
        const Station::VersionOffer offer = Station::MakeVersionOffer(
            QStringLiteral("22.09.14.116"), AppKey,
            downloadItem(QStringLiteral("http://10.0.0.9/dl/"), c.outside, c.published), c.platform, dir);
        // The "v1." prefix is for display only; file names and comparisons use the bare number.
        EXPECT_EQ(offer.currentVersion, "v1.22.09.14.116");
        EXPECT_EQ(offer.downloadUrl, c.url);
        EXPECT_EQ(offer.packageFile, c.package);
        EXPECT_EQ(offer.newer, c.newer);
        // The leading and trailing blanks belong to the texts, so a trimmed message would fail
        // here.
        EXPECT_EQ(offer.message, c.newer ? QStringLiteral(" 有新版可以更新！ v1.") + offer.newVersion
                                         : QStringLiteral(" 已经是 最新版！ "));
    }
}

TEST(VersionUpdate, OnlyWebAddressesAreOpened) {
    const std::pair<const char*, bool> cases[] = {
        {"http://10.0.0.9/dl/a.zip", true},
        {"HTTPS://dl.example.com/a.zip", true},
        {"  http://h/a  ", true},
        {"file:///etc/passwd", false},
        {"ftp://h/a.zip", false},
        {"/opt/a.zip", false},
        {"javascript:alert(1)", false},
        {"http://", false},
        {"", false},
        {"-n http://h/", false},
    };
    for (const auto& [address, ok] : cases) {
        EXPECT_EQ(Station::IsWebAddress(address), ok) << address;
    }
}

// ---- the download against a real peer ----

class PackageDownloadTest : public ::testing::Test {
protected:
    // Runs before each test on a new fixture object. The folder carries the test's name, so the
    // check for leftover files is not disturbed by another test's download.
    void SetUp() override {
        dir = TestSupport::programDir() + QStringLiteral("/download-") +
              QString::fromStdString(::testing::UnitTest::GetInstance()->current_test_info()->name());
        QDir().mkpath(dir);
        file = dir + QStringLiteral("/qpegGamhfgf22.10.01.zip");
    }
    // Hidden files are listed too, so a partial file under a name starting with a dot also counts
    // as left behind.
    QStringList filesLeft() const { return QDir(dir).entryList(QDir::Files | QDir::Hidden); }

    FakeHttpServer server;
    QString dir;
    QString file;
};

TEST_F(PackageDownloadTest, ACompleteAnswerBecomesThePackage) {
    // The body is 200,004 bytes, a 4-byte start and 200,000 letters, so the comparison below would
    // notice a long answer that was cut short.
    const std::string zip = std::string("PK\x03\x04", 4) + std::string(200000, 'z');
    server.on("/dl/qpegGamhfgf22.10.01.zip", FakeHttpServer::Reply::withStatus(200, zip, "application/zip"));
    const Station::DownloadResult r = Station::DownloadPackage(server.url() + "dl/qpegGamhfgf22.10.01.zip", file);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(TestSupport::readFile(file).toStdString(), zip);
    // Exactly one name may remain: any temporary file used on the way has to be gone or renamed by
    // the time the call returns.
    EXPECT_EQ(filesLeft(), QStringList{"qpegGamhfgf22.10.01.zip"});
}

TEST_F(PackageDownloadTest, NoCompleteTwoHundredAnswerLeavesNoFile) {
    struct Case {
        FakeHttpServer::Reply reply;
        const char* why;
    };
    // The redirect counts as a failure like the two error codes: its short body must not be saved
    // as if it were the package.
    const Case cases[] = {
        {FakeHttpServer::Reply::withStatus(404, "<html>not found</html>"), "404"},
        {FakeHttpServer::Reply::withStatus(302, "moved", "text/html"), "302"},
        {FakeHttpServer::Reply::withStatus(500, "oops"), "500"},
    };
    for (const Case& c : cases) {
        // Each round gives the same path a new answer and uses the same target file, so the check
        // at the end of a round also guards the start of the next.
        server.on("/dl/p.zip", c.reply);
        const Station::DownloadResult r = Station::DownloadPackage(server.url() + "dl/p.zip", file);
        EXPECT_EQ(r.status, Station::DownloadStatus::Failed) << c.why;
        EXPECT_FALSE(r.error.isEmpty()) << c.why;
        EXPECT_TRUE(filesLeft().isEmpty()) << c.why << ": " << filesLeft().join(',').toStdString();
    }
    // Nobody listening.
    const QString dead = QStringLiteral("http://127.0.0.1:1/dl/p.zip");
    EXPECT_EQ(Station::DownloadPackage(dead, file).status, Station::DownloadStatus::Failed);
    EXPECT_TRUE(filesLeft().isEmpty());
}

TEST_F(PackageDownloadTest, OtherAddressesAreNotFetched) {
    const Station::DownloadResult r = Station::DownloadPackage(QStringLiteral("file:///etc/hostname"), file);
    // A refused address has its own status, so a caller can tell it from a download that was tried
    // and failed.
    EXPECT_EQ(r.status, Station::DownloadStatus::NotAllowed);
    EXPECT_TRUE(filesLeft().isEmpty());
}

TEST_F(PackageDownloadTest, InTheBackgroundAndOnlyOnceAtATime) {
    // The 300 ms delay keeps the first download open long enough for the second call to meet it.
    server.on("/dl/p.zip", FakeHttpServer::Reply::withStatus(200, "PKzip", "application/zip").delayed(300));
    Station::PackageDownload first(server.url() + "dl/p.zip", file);
    // The same file again while the first one runs.
    QDeadlineTimer started(5000);
    // Waits until the request has reached the server. Without this the second call could claim the
    // file first, and the download started in the background would be the one turned away.
    while (server.count("/dl/p.zip") == 0 && !started.hasExpired()) {
        QThread::msleep(5);
    }
    EXPECT_EQ(Station::DownloadPackage(server.url() + "dl/p.zip", file).status, Station::DownloadStatus::Busy);
    QDeadlineTimer bound(10000);
    // The result stays empty until the download ends. This loop only sleeps and handles no events,
    // so the download must finish without help from this thread's event loop.
    while (!first.result() && !bound.hasExpired()) {
        QThread::msleep(10);
    }
    ASSERT_TRUE(first.result().has_value());
    EXPECT_TRUE(first.result()->ok()) << first.result()->error.toStdString();
    // The call that was turned away must not have touched the file the first download was writing.
    EXPECT_EQ(TestSupport::readFile(file), "PKzip");
}

TEST_F(PackageDownloadTest, TheStationsEndCancelsARunningDownloadAndWaitsForIt) {
    // The server never answers, so within this test it is the stop below that has to end the
    // download.
    server.on("/dl/p.zip", FakeHttpServer::Reply::never());
    Station::PackageDownload download(server.url() + "dl/p.zip", file);
    QDeadlineTimer started(10000);
    while (server.count("/dl/p.zip") == 0 && !started.hasExpired()) {
        QThread::msleep(5);
    }
    // Makes sure the request is really under way; otherwise stopping would prove nothing about a
    // running download.
    ASSERT_EQ(server.count("/dl/p.zip"), 1);
    // The result is read straight after this call without any waiting, so stopAll may return only
    // once the download has ended. A cancelled download reports Failed, like any other that did
    // not complete.
    BackgroundTasks::stopAll();
    // Nothing of the download runs on: it has ended, and left no file.
    ASSERT_TRUE(download.result().has_value());
    EXPECT_EQ(download.result()->status, Station::DownloadStatus::Failed);
    EXPECT_TRUE(filesLeft().isEmpty()) << filesLeft().join(',').toStdString();
}

// ---- the dialog ----

class VersionDialog : public ::testing::Test {
protected:
    void SetUp() override {
        dir = TestSupport::programDir() + QStringLiteral("/version-") +
              QString::fromStdString(::testing::UnitTest::GetInstance()->current_test_info()->name());
        QDir().mkpath(dir);
        input.versionText = QStringLiteral("22.09.14.116");
        input.appKey = AppKey;
        input.download = downloadItem(server.url() + "dl/", QString(), QStringLiteral("22.10.01"));
        input.platformUrl = QStringLiteral("http://127.0.0.1:26000/");
        input.programDir = dir;
        // The answer is read when the question is asked, so a test can decline on one press and
        // agree on the next. Both callbacks use the fixture's members, and the dialogs are locals
        // of the test bodies, so they end before the fixture does.
        ports.askYesNo3 = [this](const QString& text) {
            questions << text;
            return closeAnswer;
        };
        ports.askOperatorPassword = [this] {
            ++passwords;
            return passwordAnswer;
        };
    }
    QString package() const { return dir + QStringLiteral("/qpegGamhfgf22.10.01.zip"); }
    // Waits (bounded) for the dialog's download to end.
    static void waitForDownload(TFrmVersion& d) {
        QDeadlineTimer bound(10000);
        // Events must be processed while waiting, because this is the dialog's own thread and it
        // could not react to the end of the download otherwise. The 10 second bound turns a hang
        // into failed checks.
        while (d.downloading() && !bound.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }
    std::vector<QStringList> shownFolders() const {
        std::vector<QStringList> out;
        for (const FakeShell::Start& s : shell.starts()) {
            out.push_back(s.arguments);
        }
        return out;
    }

    FakeHttpServer server;
    FakeShell shell;
    QString dir;
    VersionDialogInput input;
    VersionDialogPorts ports;
    QStringList questions;
    bool closeAnswer = false;
    bool passwordAnswer = true;
    int passwords = 0;
};

TEST_F(VersionDialog, ShowsVersionsAndAddressAndALaterDownloadAsksToClose) {
    server.on("/dl/qpegGamhfgf22.10.01.zip", FakeHttpServer::Reply::withStatus(200, "PKnew", "application/zip"));
    TFrmVersion dialog(input, ports);
    // The handler has to be set up before exec, which blocks until the dialog closes; all presses
    // and checks on the open dialog therefore happen inside it.
    ModalAnswer answer([&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "版本更新");
        EXPECT_EQ(dialog.edt_version->text(), "v1.22.09.14.116");
        EXPECT_TRUE(dialog.edt_version->isReadOnly());
        EXPECT_TRUE(dialog.edt_version->hasFocus());
        EXPECT_EQ(dialog.edt_url->text(), server.url() + "dl/qpegGamhfgf22.10.01.zip");
        EXPECT_EQ(dialog.lbl_msg->text(), " 有新版可以更新！ v1.22.10.01");
        EXPECT_EQ(dialog.lbl_range->text(), "版本21.03.18.35 以上");
        EXPECT_TRUE(dialog.StatusBar1->text().startsWith("更新 软件版本 【点击下载覆盖】"));
        EXPECT_TRUE(savePicture(&d, QStringLiteral("TFrmVersion")));

        // Declined: the package is shown, the dialog stays.
        tap(dialog.BtnDownload);
        // The press returns while the download still runs, so the dialog stays usable meanwhile.
        EXPECT_TRUE(dialog.downloading());
        waitForDownload(dialog);
        EXPECT_EQ(TestSupport::readFile(package()), "PKnew");
        EXPECT_EQ(questions, QStringList{Station::CloseForUpdateText});
        EXPECT_TRUE(d.isVisible());
        EXPECT_FALSE(dialog.closeFlag());

        // A second press finds the package: no second download, the question at once.
        closeAnswer = true;
        // This time the question is answered with yes, which sets the close flag and ends exec
        // with Accepted.
        tap(dialog.BtnDownload);
        EXPECT_FALSE(dialog.downloading());
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_FALSE(answer.leftOpen());
    EXPECT_EQ(server.count("/dl/qpegGamhfgf22.10.01.zip"), 1);
    EXPECT_TRUE(dialog.closeFlag());
    EXPECT_EQ(passwords, 1); // asked once while the dialog was open
    EXPECT_TRUE(dialog.operatorConfirmed());
    // The package shown twice (its folder, as the fake shell has no file manager).
    EXPECT_EQ(shownFolders(), (std::vector<QStringList>{{dir}, {dir}}));
}

TEST_F(VersionDialog, AnExistingPackageIsNotDownloadedAgain) {
    // The content differs from anything the server would send, so a replaced package would show in
    // the final read.
    ASSERT_TRUE(TestSupport::writeFile(package(), "PKold"));
    TFrmVersion dialog(input, ports);
    closeAnswer = true;
    ModalAnswer answer([&](QDialog&) { tap(dialog.BtnDownload); });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_TRUE(dialog.closeFlag());
    EXPECT_EQ(server.count("/dl/qpegGamhfgf22.10.01.zip"), 0);
    EXPECT_EQ(TestSupport::readFile(package()), "PKold");
}

TEST_F(VersionDialog, AFailedDownloadLeavesNoFileAndAsksNothing) {
    server.on("/dl/qpegGamhfgf22.10.01.zip", FakeHttpServer::Reply::withStatus(404, "gone"));
    TFrmVersion dialog(input, ports);
    ModalAnswer answer([&](QDialog& d) {
        tap(dialog.BtnDownload);
        waitForDownload(dialog);
        EXPECT_TRUE(d.isVisible());
        // The offer's message is still there and the button is enabled again, so the operator can
        // simply retry.
        EXPECT_EQ(dialog.lbl_msg->text(), " 有新版可以更新！ v1.22.10.01");
        EXPECT_TRUE(dialog.BtnDownload->isEnabled());
        // A failed download does not close the dialog, so the test must do it or exec would not
        // return.
        d.reject();
    });
    dialog.exec();
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_TRUE(shell.starts().empty());
    EXPECT_TRUE(QDir(dir).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_FALSE(dialog.closeFlag());
}

TEST_F(VersionDialog, ShellActionsNeedThePasswordAndOnlyWebAddressesOpen) {
    struct Case {
        QString base;
        bool password;
        std::vector<QStringList> opened;
    };
    const QString web = QStringLiteral("http://10.0.0.9/dl/");
    const Case cases[] = {
        {web, true, {{web + "qpegGamhfgf22.10.01.zip"}, {dir}}},
        {web, false, {}},
        {QStringLiteral("file:///etc/"), true, {{dir}}}, // no address opened, the folder still is
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base.toStdString() + (c.password ? " with" : " without") + " password");
        // A new fake shell for each round, so the starts read below belong to this round alone.
        FakeShell shellHere;
        passwordAnswer = c.password;
        input.download.configName = c.base;
        TFrmVersion dialog(input, ports);
        ModalAnswer answer([&](QDialog& d) {
            tap(dialog.BtnOpenUrl);
            d.reject();
        });
        dialog.exec();
        std::vector<QStringList> opened;
        for (const FakeShell::Start& s : shellHere.starts()) {
            EXPECT_EQ(s.program, "xdg-open");
            opened.push_back(s.arguments);
        }
        EXPECT_EQ(opened, c.opened);
    }
    // The folder and the manual behind the password as well; a missing manual opens nothing.
    passwordAnswer = true;
    // The rounds above have also asked for the password, so the count starts again for this
    // dialog.
    passwords = 0;
    FakeShell shellHere;
    TFrmVersion dialog(input, ports);
    ModalAnswer answer([&](QDialog& d) {
        // The manual does not exist yet. It is looked for at each press, so the same button opens
        // it once the file has been written below.
        tap(dialog.BtnHelp);
        EXPECT_TRUE(shellHere.starts().empty());
        ASSERT_TRUE(TestSupport::writeFile(dir + "/无人地磅软件操作.doc", "manual"));
        tap(dialog.BtnHelp);
        tap(dialog.BtnOpenFolder);
        d.reject();
    });
    dialog.exec();
    // Three presses, one question: a password given once holds for as long as this dialog is open.
    EXPECT_EQ(passwords, 1);
    const std::vector<FakeShell::Start> starts = shellHere.starts();
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[0].arguments, QStringList{dir + "/无人地磅软件操作.doc"});
    EXPECT_EQ(starts[1].arguments, QStringList{dir});
}

TEST_F(VersionDialog, AVersionThatCannotNameAFileDownloadsNothing) {
    input.download.configValue3 = QStringLiteral("../../x");
    TFrmVersion dialog(input, ports);
    ModalAnswer answer([&](QDialog& d) {
        tap(dialog.BtnDownload);
        EXPECT_FALSE(dialog.downloading());
        d.reject();
    });
    dialog.exec();
    // The press stops at the empty package name, before any question or request.
    EXPECT_EQ(passwords, 0);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(questions.isEmpty());
}

} // namespace
