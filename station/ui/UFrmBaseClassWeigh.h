#pragma once
// The shift tare form "班次皮重": the empty weight of the truck on lane A is
// saved as its tare for the current shift and the shift tare slip printed.
// The rules are flows::BaseClassWeighForm's.

#include "flows/BaseClassWeighForm.h"

#include "station/ui/LaneFormDialog.h"

class QLabel;
class QLineEdit;
class QPushButton;

class TFrmBaseClassWeigh final : public LaneFormDialog {
    Q_OBJECT
public:
    TFrmBaseClassWeigh(flows::CardWeighing& weighing, Station::TalkPort& talk, QWidget* parent = nullptr);

    // Set by the opener before showing.
    void setPlate(const QString& plate);
    void setCaption(const QString& caption);
    // The new tare in tonnes ("0.####").
    void setWeight(const QString& tonnes);
    // The tare was saved and its slip printed.
    bool weighDone() const { return m_form.state().weighDone; }
    flows::BaseClassWeighForm& rules() { return m_form; }

    QLineEdit* edt_carNo = nullptr;     // "车牌号", read-only
    QLabel* lbl_inputPlate = nullptr;   // the phase caption
    QLineEdit* edt_tareWeigh = nullptr; // "新皮重 "
    QLineEdit* edt_className = nullptr; // " 班 次 ", read-only
    QLineEdit* edt_tareOld = nullptr;   // the plate's shift tare, read-only
    QLineEdit* edt_msg = nullptr;       // the message line
    QPushButton* BtnSave = nullptr;     // "确认"
    QPushButton* BtnClose = nullptr;    // "关闭"

protected:
    bool formBusy() const override { return m_form.busy(); }
    void formClosed() override { m_form.Closed(); }
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void BtnSaveClick();
    void ShowState();

    flows::BaseClassWeighForm m_form;
};
