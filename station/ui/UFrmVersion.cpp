/*
 * Shows the version offer and carries out what the buttons ask. The offer is worked out anew at
 * each show made by the program, and the download button checks the address, the package name, the
 * password and a file already present, in this order, before it fetches anything. A timer polls
 * the running download, and m_download doubles as the busy flag until the result has been taken. A
 * finished package leads to the question about ending the station, where a yes sets the close flag
 * and accepts the dialog.
 */
#include "station/ui/UFrmVersion.h"

#include "foundation/velkLogUnit.h"
#include "platform/process/Shell.h"
#include "station/ui/StationFont.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString LogName = QStringLiteral("orvane_version");
const QString DownloadingText = QStringLiteral("正在下载,请稍等...");
constexpr int PollMs = 100;

// The error log gets the text with a prefix that tells where it came from; the dialog's own log
// gets it plain, beside the start and end of the downloads.
void logFailure(const QString& text) {
    velkLogUnit::WriteErrorLog(QStringLiteral("版本更新: ") + text);
    velkLogUnit::WriteLogTo(text, LogName);
}

// A shell result that failed, now or when the file manager answered, goes to the log.
void logShell(const QString& what, const Shell::Result& result) {
    if (!result.error.isEmpty()) {
        logFailure(what + QStringLiteral(": ") + result.error);
    }
}

QLineEdit* readOnlyField(QWidget* parent, const QString& name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    return e;
}

QPushButton* button(QWidget* parent, const QString& name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    // QDialog makes push buttons auto-default, so without this Enter in a read-only field would
    // press one of them.
    b->setAutoDefault(false);
    b->setMinimumHeight(40);
    return b;
}

} // namespace

TFrmVersion::TFrmVersion(VersionDialogInput input, VersionDialogPorts ports, QWidget* parent)
    : QDialog(parent), m_input(std::move(input)), m_ports(std::move(ports)) {
    setObjectName(QStringLiteral("FrmVersion"));
    setWindowTitle(Station::VersionFormCaption);
    setFont(stationFont(18));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 12, 16, 6);
    root->setSpacing(10);

    lbl_range = new QLabel(Station::VersionRangeText, this);
    lbl_range->setObjectName(QStringLiteral("lbl_range"));
    root->addWidget(lbl_range);

    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    edt_version = readOnlyField(this, QStringLiteral("edt_version"));
    edt_newVersion = readOnlyField(this, QStringLiteral("edt_newVersion"));
    edt_url = readOnlyField(this, QStringLiteral("edt_url"));
    grid->addWidget(new QLabel(QStringLiteral("当前版本"), this), 0, 0);
    grid->addWidget(edt_version, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("最新版本"), this), 1, 0);
    grid->addWidget(edt_newVersion, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("单软件 下载地址"), this), 2, 0);
    grid->addWidget(edt_url, 2, 1);
    grid->setColumnStretch(1, 1);
    root->addLayout(grid);

    lbl_msg = new QLabel(this);
    lbl_msg->setObjectName(QStringLiteral("lbl_msg"));
    lbl_msg->setFont(stationFont(24, true));
    lbl_msg->setStyleSheet(QStringLiteral("color: rgb(200, 0, 0);"));
    root->addWidget(lbl_msg);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    BtnDownload = button(this, QStringLiteral("BtnDownload"), QStringLiteral("下载打开"));
    BtnOpenUrl = button(this, QStringLiteral("BtnOpenUrl"), QStringLiteral("打开网页"));
    BtnOpenFolder = button(this, QStringLiteral("BtnOpenFolder"), QStringLiteral("打开文件夹"));
    BtnHelp = button(this, QStringLiteral("BtnHelp"), QStringLiteral("帮助"));
    BtnClose = button(this, QStringLiteral("BtnClose"), QStringLiteral("关闭"));
    for (QPushButton* b : {BtnDownload, BtnOpenUrl, BtnOpenFolder, BtnHelp, BtnClose}) {
        buttons->addWidget(b);
    }
    root->addLayout(buttons);

    StatusBar1 = new QLabel(Station::VersionStatusText, this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFont(stationFont(14));
    StatusBar1->setFrameShape(QFrame::StyledPanel);
    StatusBar1->setWordWrap(true);
    root->addWidget(StatusBar1);

    setFixedSize(820, 350);

    m_poll = new QTimer(this);
    m_poll->setInterval(PollMs);
    connect(m_poll, &QTimer::timeout, this, [this] {
        if (m_download) {
            // r is this tick's own copy of the result. downloadFinished receives a reference to it
            // and destroys the download before reading it, so a reference into the download would
            // not do. An empty result waits for the next tick.
            if (const std::optional<Station::DownloadResult> r = m_download->result()) {
                downloadFinished(*r);
            }
        }
    });
    connect(BtnDownload, &QPushButton::clicked, this, &TFrmVersion::BtnDownloadClick);
    connect(BtnOpenUrl, &QPushButton::clicked, this, &TFrmVersion::BtnOpenUrlClick);
    connect(BtnOpenFolder, &QPushButton::clicked, this, &TFrmVersion::BtnOpenFolderClick);
    connect(BtnHelp, &QPushButton::clicked, this, &TFrmVersion::BtnHelpClick);
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);
}

TFrmVersion::~TFrmVersion() = default;

void TFrmVersion::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Restoring a minimised window is spontaneous and must not reset the password or the close
    // flag.
    if (!event->spontaneous()) {
        FormShow();
    }
}

void TFrmVersion::FormShow() {
    m_closeFlag = false;
    m_operatorConfirmed = false;
    // The buttons work from m_offer; the fields only display it.
    m_offer = Station::MakeVersionOffer(m_input.versionText, m_input.appKey, m_input.download, m_input.platformUrl,
                                        m_input.programDir);
    edt_version->setText(m_offer.currentVersion);
    edt_newVersion->setText(Station::VersionPrefix + m_offer.newVersion);
    edt_url->setText(m_offer.downloadUrl);
    lbl_msg->setText(m_offer.message);
    edt_version->setFocus();
}

// Only a yes is remembered: after a refusal the next button asks again. A prompt that is not set
// counts as a refusal.
bool TFrmVersion::operatorAllowed() {
    if (!m_operatorConfirmed) {
        m_operatorConfirmed = m_ports.askOperatorPassword && m_ports.askOperatorPassword();
    }
    return m_operatorConfirmed;
}

void TFrmVersion::BtnDownloadClick() {
    const QString url = m_offer.downloadUrl.trimmed();
    // The disabled button stops clicks only; this check also stops a direct call, which would
    // replace the running download.
    if (url.isEmpty() || downloading()) {
        return;
    }
    if (m_offer.packageFile.isEmpty()) {
        // The published version would name a file outside the program's own names.
        logFailure(QStringLiteral("版本号不能用作文件名: ") + m_offer.newVersion);
        return;
    }
    // Asked after the checks that would make the click pointless, and before the package is shown
    // or fetched.
    if (!operatorAllowed()) {
        return;
    }
    // A file at the package's path is taken as a finished download and offered without using the
    // network. This relies on the path being filled by complete downloads only.
    if (QFileInfo::exists(m_offer.packageFile)) {
        offerPackage();
        return;
    }
    // Checked after the file, so a package already at hand can be shown even when the address is
    // unusable.
    if (!Station::IsWebAddress(url)) {
        logFailure(QStringLiteral("下载地址不是http/https地址: ") + url);
        return;
    }
    velkLogUnit::WriteLogTo(QStringLiteral("开始下载 ") + url, LogName);
    // From here downloading() is true, until downloadFinished resets the pointer.
    m_download = std::make_unique<Station::PackageDownload>(url, m_offer.packageFile);
    BtnDownload->setEnabled(false);
    lbl_msg->setText(DownloadingText);
    m_poll->start();
}

void TFrmVersion::downloadFinished(const Station::DownloadResult& result) {
    // Timer and download end before offerPackage puts its question: if that prompt runs an event
    // loop, a live timer would deliver the same result again.
    m_poll->stop();
    m_download.reset();
    BtnDownload->setEnabled(true);
    lbl_msg->setText(m_offer.message);
    if (!result.ok()) {
        logFailure(QStringLiteral("下载失败 ") + m_offer.downloadUrl.trimmed() + QStringLiteral(": ") + result.error);
        return;
    }
    velkLogUnit::WriteLogTo(QStringLiteral("下载完成 ") + m_offer.packageFile, LogName);
    if (QFileInfo::exists(m_offer.packageFile)) {
        offerPackage();
    }
}

void TFrmVersion::offerPackage() {
    // The answer decides only about closing; the file is shown either way. The flag is set before
    // accept, so the opener finds it once the dialog has closed. Without a prompt the answer is
    // no.
    const bool close = m_ports.askYesNo3 && m_ports.askYesNo3(Station::CloseForUpdateText);
    showPackage();
    if (close) {
        m_closeFlag = true;
        accept();
    }
}

void TFrmVersion::showPackage() {
    const QString file = m_offer.packageFile;
    // Used twice, for the immediate result and for the file manager's later answer. It holds the
    // path by value and not the dialog, which may be gone by then.
    const auto log = [file](const Shell::Result& r) { logShell(QStringLiteral("显示文件 ") + file, r); };
    log(Shell::openFolderSelecting(file, log));
}

void TFrmVersion::BtnOpenUrlClick() {
    const QString url = m_offer.downloadUrl.trimmed();
    // An empty address is checked first and costs no password prompt.
    if (url.isEmpty() || !operatorAllowed()) {
        return;
    }
    if (Station::IsWebAddress(url)) {
        logShell(QStringLiteral("打开网页 ") + url, Shell::openDocument(url));
    } else {
        logFailure(QStringLiteral("下载地址不是http/https地址: ") + url);
    }
    // Opened whatever became of the address, so a refused or failed one still brings up the
    // program folder.
    openFolder();
}

void TFrmVersion::BtnOpenFolderClick() {
    if (operatorAllowed()) {
        openFolder();
    }
}

void TFrmVersion::openFolder() {
    logShell(QStringLiteral("打开文件夹 ") + m_input.programDir, Shell::openFolder(m_input.programDir));
}

void TFrmVersion::BtnHelpClick() {
    if (!operatorAllowed()) {
        return;
    }
    const QString manual = QDir(m_input.programDir).filePath(Station::ManualFileName);
    // Checked here so that the log names the missing manual instead of a general shell error.
    if (!QFileInfo::exists(manual)) {
        logFailure(QStringLiteral("没有操作手册 ") + manual);
        return;
    }
    logShell(QStringLiteral("打开操作手册 ") + manual, Shell::openDocument(manual));
}
