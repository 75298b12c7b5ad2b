#pragma once
// The card check form ("NFC刷卡检测 "): the staff swipe an NFC card to see
// what it is bound to and whether it has been weighed, unbind it, or book the
// receipt of its goods. The card reader types the card's number as decimal
// digits and Enter into edt_nfcIdNew. Opened modally (exec) by the main
// screen and the card forms; it hands nothing back. The rules are the flows'
// (flows/NfcCheckForm.h); the talk port speaks and asks the operator
// password before every staff action.

#include "flows/NfcCheckForm.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace Station {
class TalkPort;
}

class TFrmNFCCheck final : public QDialog {
    Q_OBJECT
public:
    explicit TFrmNFCCheck(Station::TalkPort& talk, QWidget* parent = nullptr);

    QLineEdit* edt_nfcIdNew = nullptr;     // "NFC卡号"
    QLineEdit* edt_nfcId = nullptr;        // "刷卡ID "
    QLineEdit* edt_msgNfc = nullptr;       // the message line
    QPushButton* BtnUnbind = nullptr;      // "解绑"
    QPushButton* BtnBaseInLoad = nullptr;  // "临时收料"
    QPushButton* BtnBaseInLoad2 = nullptr; // "内转收料"
    QPushButton* BtnClose = nullptr;       // "关闭"

    const flows::NfcCheckForm& model() const { return m_model; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void edt_nfcIdNewEnter();
    void BtnUnbindClick();
    void BtnReceiptClick(flows::NfcReceipt which);
    // Runs an action of the rules with the input's text and shows what came of it.
    template <typename F> void run(const char* where, F&& action);
    // Shows the rules' fields.
    void showModel();

    flows::NfcCheckForm m_model;
};
