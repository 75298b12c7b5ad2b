#pragma once
// The version and update dialog: the running and the published version, the
// download of the update package into the program folder (in the background)
// and showing it in the file manager, the download address, the program
// folder and the operating manual. Every opening of the desktop asks the
// operator password first (once per showing). The opener reads closeFlag()
// after the dialog closed: the operator agreed to end the station for the
// update. The rules are Station's (VersionUpdate.h).

#include "backend/UnitOrvane_BaseLoadometer.h"
#include "station/core/VersionUpdate.h"

#include <QDialog>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// What the dialog is shown with.
struct VersionDialogInput {
    QString versionText;    // the running version
    QString appKey;         // the application key
    TOVBaseConfig download; // the back-end's item "Download"
    QString platformUrl;    // the back-end's address (private or not)
    QString programDir;
};

// The main screen's prompts the dialog uses.
struct VersionDialogPorts {
    std::function<bool(const QString& text)> askYesNo3;
    std::function<bool()> askOperatorPassword;
};

class TFrmVersion final : public QDialog {
    Q_OBJECT
public:
    TFrmVersion(VersionDialogInput input, VersionDialogPorts ports, QWidget* parent = nullptr);
    ~TFrmVersion() override;

    // The operator agreed to end the station after the download.
    bool closeFlag() const { return m_closeFlag; }
    // The operator password was given while the dialog was open.
    bool operatorConfirmed() const { return m_operatorConfirmed; }
    const Station::VersionOffer& offer() const { return m_offer; }
    // A package download runs.
    bool downloading() const { return m_download != nullptr; }

    QLabel* lbl_range = nullptr;         // "版本21.03.18.35 以上"
    QLineEdit* edt_version = nullptr;    // "当前版本"
    QLineEdit* edt_newVersion = nullptr; // "最新版本"
    QLineEdit* edt_url = nullptr;        // "单软件 下载地址"
    QLabel* lbl_msg = nullptr;           // new version or latest
    QLabel* StatusBar1 = nullptr;
    QPushButton* BtnDownload = nullptr;   // "下载打开"
    QPushButton* BtnOpenUrl = nullptr;    // "打开网页"
    QPushButton* BtnOpenFolder = nullptr; // "打开文件夹"
    QPushButton* BtnHelp = nullptr;       // "帮助"
    QPushButton* BtnClose = nullptr;      // "关闭"

    void BtnDownloadClick();
    void BtnOpenUrlClick();
    void BtnOpenFolderClick();
    void BtnHelpClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    // The operator password, asked once per showing.
    bool operatorAllowed();
    void downloadFinished(const Station::DownloadResult& result);
    // The package shown in the file manager, after the question whether to end the station.
    void offerPackage();
    void showPackage();
    void openFolder();

    VersionDialogInput m_input;
    VersionDialogPorts m_ports;
    Station::VersionOffer m_offer;
    bool m_closeFlag = false;
    bool m_operatorConfirmed = false;
    std::unique_ptr<Station::PackageDownload> m_download;
    QTimer* m_poll = nullptr;
};
