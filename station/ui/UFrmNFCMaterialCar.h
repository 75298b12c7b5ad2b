#pragma once
// The material form ("NFC刷卡 绑定物料【内转】"): the card form of lane A's
// internal-transfer trucks with the load places as tiles, so that a blank
// card is bound to a load place and its goods and then weighed. The opener
// sets the plate and the phase caption, shows the form modally (exec) and
// reads weighDone(). The card reader types the card's number as decimal
// digits and Enter into edt_nfcIdNew. The rules are the flows'
// (flows/NfcMaterialForm.h).

#include "flows/NfcMaterialForm.h"
#include "station/ui/TileFormDialog.h"

class FlowTileList;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TFrmNFCMaterialCar final : public TileFormDialog {
    Q_OBJECT
public:
    TFrmNFCMaterialCar(flows::CardWeighing& weighing, Station::TalkPort& talk, QWidget* parent = nullptr);

    QLineEdit* edt_carNo = nullptr;           // "车牌号", set by the opener
    QLabel* lbl_inputPlate = nullptr;         // the phase caption, set by the opener
    FlowTileList* lv_load = nullptr;          // the load-place tiles
    QLineEdit* edt_goods = nullptr;           // the chosen goods and load place
    QLineEdit* edt_nfcIdNew = nullptr;        // "NFC卡号"
    QLineEdit* edt_nfcId = nullptr;           // "刷卡ID "
    QLineEdit* edt_msgNfc = nullptr;          // the message line
    QCheckBox* ckb_tareWeigh = nullptr;       // "已称皮"
    QLabel* lbl_inside = nullptr;             // "内转"
    QPushButton* BtnNFCMaterialCar = nullptr; // "绑内转物料"
    QPushButton* BtnClose = nullptr;          // "关闭"

    bool weighDone() const { return m_model.weighDone; }
    const flows::NfcMaterialForm& model() const { return m_model; }

protected:
    bool formBusy() const override { return m_model.working(); }
    void formClosed() override { m_model.FormClose(); }
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void edt_nfcIdNewEnter();
    void BtnNFCMaterialCarClick();
    template <typename F> void run(const char* where, F&& action);
    void showModel();

    flows::NfcMaterialForm m_model;
};
