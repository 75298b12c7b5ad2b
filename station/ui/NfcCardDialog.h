#pragma once
// The card forms of lane A as dialogs: the plate and phase the opener sets,
// the input the keyboard-wedge card reader types the card's number and Enter
// into, the card number found, the message line and the "已称皮" box. The
// rules are flows::NfcCardForm's; the vehicle and the ship form differ in
// their kind.

#include "flows/NfcCardForm.h"

#include "station/ui/LaneFormDialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class NfcCardDialog : public LaneFormDialog {
    Q_OBJECT
public:
    // Set by the opener before showing.
    void setPlate(const QString& plate);
    void setCaption(const QString& caption);
    // The weighing was recorded.
    bool weighDone() const { return m_form.state().weighDone; }
    flows::NfcCardForm& rules() { return m_form; }

    QLineEdit* edt_carNo = nullptr;           // "车牌号", read-only
    QLabel* lbl_inputPlate = nullptr;         // "进场过磅" or "出场过磅"
    QLineEdit* edt_nfcIdNew = nullptr;        // "NFC卡号": the reader types here
    QLineEdit* edt_nfcId = nullptr;           // the card number found, read-only
    QLineEdit* edt_msgNfc = nullptr;          // the message line
    QCheckBox* ckb_tareWeigh = nullptr;       // "已称皮"
    QLabel* lbl_nfcType = nullptr;            // "内转" or "卸船"
    QPushButton* BtnLeave = nullptr;          // "下地磅"
    QPushButton* BtnClose = nullptr;          // "关闭"
    QPushButton* BtnCheck = nullptr;          // "卡使用检测": the card check form, modal
    QPushButton* BtnNFCMaterialCar = nullptr; // binding, hidden when shown

protected:
    NfcCardDialog(const flows::NfcCardFormKind& kind, flows::CardWeighing& weighing, Station::TalkPort& talk,
                  QWidget* parent);

    bool formBusy() const override { return m_form.busy(); }
    void formClosed() override { m_form.Closed(); }
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void NfcIdNewEnter();
    void BtnCheckClick();
    void TypeDoubleClick();
    // The screen shows the rules' state at once.
    void ShowState();
    // Cleared, editable, enabled and focused for the next swipe.
    void ReadyForSwipe();
    void FocusInput();

    Station::TalkPort& m_talk;
    flows::NfcCardForm m_form;
};
