// The main screen's staff buttons: the exit, the weight list, the picture
// test and the version dialog behind the device number.

#include "backend/UnitOrvane.h"
#include "foundation/velkLogUnit.h"
#include "foundation/velkToolUnit_image.h"
#include "platform/app/AppPaths.h"
#include "station/core/OperatorButtons.h"
#include "station/ui/UFrmCementWeightList.h"
#include "station/ui/UFrmMain_orvane.h"
#include "station/ui/UFrmVersion.h"
#include "station/ui/SlotGuard.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <exception>
#include <functional>

namespace {

using StationUi::guarded;

// Calls back on a double-click of the watched widget.
class DoubleClickFilter final : public QObject {
public:
    // The parent owns the filter. WireStaffButtons passes the watched field itself, so filter and
    // field go together.
    DoubleClickFilter(QObject* parent, std::function<void()> onDoubleClick)
        : QObject(parent), m_onDoubleClick(std::move(onDoubleClick)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonDblClick) {
            m_onDoubleClick();
            // True ends the event here, so the field does not also select a word on the
            // double-click. Other events go on to it unchanged.
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onDoubleClick;
};

} // namespace

void TFrmMain_orvane::WireStaffButtons() {
    // The guard is put on at the connection, as the click handlers have no catch of their own.
    // Code that calls BtnCloseClick or its neighbours directly has to deal with exceptions itself.
    connect(BtnClose, &QPushButton::clicked, this, [this] { guarded("BtnCloseClick", [this] { BtnCloseClick(); }); });
    connect(BtnList, &QPushButton::clicked, this, [this] { guarded("BtnListClick", [this] { BtnListClick(); }); });
    connect(BtnImage, &QPushButton::clicked, this, [this] { guarded("BtnImageClick", [this] { BtnImageClick(); }); });
    // installEventFilter does not take ownership; the filter is freed through its parent, the
    // field.
    edt_MachineCode->installEventFilter(new DoubleClickFilter(
        edt_MachineCode, [this] { guarded("edt_MachineCodeDblClick", [this] { edt_MachineCodeDblClick(); }); }));
}

void TFrmMain_orvane::EndStation() {
    // Must come before close(), which delivers the close event before it returns.
    setCanClose(true);
    close();
}

// Asks for no password and puts no question about trucks, unlike BtnCloseClick: nobody may be at
// the screen to answer.
void TFrmMain_orvane::EndStationOnSignal(const QString& signalName) {
    velkLogUnit::WriteDebugLog(QStringLiteral("收到结束信号 ") + signalName + QStringLiteral(",软件退出"));
    EndStation();
    // Every event loop ends, those of open boxes too: a box waiting for an
    // answer would otherwise keep the station up until it is killed.
    QCoreApplication::exit(0);
}

void TFrmMain_orvane::BtnCloseClick() {
    // The password comes first, so someone without it learns nothing about the lanes and changes
    // nothing.
    if (!AskOperatorPassword(UnitOrvane::ReprintPwd)) {
        return;
    }
    // Either lane: a truck on lane B would be dropped as silently as one on lane A.
    if (Station::ExitNeedsQuestion(m_core) && !AskYesNo(Station::ExitUnweighedText)) {
        // Answering no leaves the station running as before; nothing has been changed up to this
        // point.
        return;
    }
    EndStation();
}

void TFrmMain_orvane::BtnListClick() {
    if (!AskOperatorPassword(UnitOrvane::ReprintPwd)) {
        return;
    }
    {
        // The inner block destroys the dialog before the focus is set below, so the focus goes to
        // the main screen with the list already gone.
        TFrmCementWeightList list(weightListContext(), this);
        list.exec();
    }
    edt_carNo_input->setFocus();
}

void TFrmMain_orvane::BtnImageClick() {
    QString base64;
    // The picture is looked up below the program's folder and comes back as text in the last
    // argument.
    velkToolUnit_image::ImageFileToBase64(AppPaths::inProgramDir(Station::TestPicturePath), false, false, 0, 0, base64);
    if (base64.isEmpty()) {
        ShowOkMessage(Station::TestPictureMissingText);
    }
    QString url;
    UnitOrvane::OVUploadImage64(base64, url);
    // An empty address means the upload failed; otherwise the address itself is shown as proof of
    // success.
    ShowOkMessage(url.isEmpty() ? Station::TestUploadFailedText : url);
}

void TFrmMain_orvane::edt_MachineCodeDblClick() {
    bool closeFlag = false;
    bool passwordGiven = false;
    {
        TFrmVersion dialog(versionDialogInput(), versionDialogPorts(), this);
        dialog.exec();
        // Both answers are copied out before the block ends, since the dialog is destroyed there.
        // The password and truck questions below then appear without it.
        closeFlag = dialog.closeFlag();
        passwordGiven = dialog.operatorConfirmed();
    }
    if (!closeFlag) {
        return;
    }
    // A password already confirmed in the dialog is not asked for again. The dialog's port checks
    // against the same ReprintPwd, so both ways ask for the same right.
    if (!passwordGiven && !AskOperatorPassword(UnitOrvane::ReprintPwd)) {
        velkLogUnit::WriteLogTo(QStringLiteral("更新关闭 未输入操作密码,继续运行"), QStringLiteral("orvane_version"));
        return;
    }
    // The lanes may have admitted a truck while the dialog was open.
    if (Station::AnyLaneAdmitted(m_core) && !AskYesNo(Station::ExitUnweighedText)) {
        // Each refusal after a requested close is logged with its reason, as is the exit itself. A
        // dialog left without asking to close returned earlier and logs nothing here.
        velkLogUnit::WriteLogTo(QStringLiteral("更新关闭 地磅上有车,继续运行"), QStringLiteral("orvane_version"));
        return;
    }
    velkLogUnit::WriteLogTo(QStringLiteral("更新关闭 软件退出"), QStringLiteral("orvane_version"));
    EndStation();
}

WeightListContext TFrmMain_orvane::weightListContext() {
    WeightListContext context;
    context.tableCodeCarLog = m_core.tableCodeCarLog;
    context.kioskMode = m_core.kioskMode;
    context.dateFormat = m_core.fmtSettings.shortDateFormat;
    // The callback holds the form's pointer, so the context must not outlive the form.
    // BtnListClick keeps to this by using it for a dialog that ends within the call.
    context.printBillTicket = [this](const TVCarWeightInfo& entry, bool reprint,
                                     Station::BillTicketPrint::Reported done) {
        // done was received by value, so it can be moved on to PrintBillTicket without another
        // copy.
        PrintBillTicket(entry, reprint, std::move(done));
    };
    return context;
}

VersionDialogInput TFrmMain_orvane::versionDialogInput() const {
    // Gathered anew at each opening, so the dialog starts from the settings in force at that
    // moment.
    VersionDialogInput input;
    input.versionText = m_core.versionText;
    input.appKey = m_core.appKey;
    input.download = UnitOrvane::OVConfig_Download;
    input.platformUrl = UnitOrvane::PlatformUrl;
    input.programDir = AppPaths::programDir();
    return input;
}

VersionDialogPorts TFrmMain_orvane::versionDialogPorts() {
    VersionDialogPorts ports;
    // The dialog puts its questions through the form's own boxes. These callbacks also hold the
    // form and are valid only while it lives.
    ports.askYesNo3 = [this](const QString& text) { return AskYesNo3(text); };
    ports.askOperatorPassword = [this] { return AskOperatorPassword(UnitOrvane::ReprintPwd); };
    return ports;
}
