#pragma once
// The outside-ship form ("外部船 打过磅单"): the driver of lane A's truck
// chooses an outside ship's delivery on a tile and starts the first (gross)
// weighing. The opener sets the plate and the phase caption, hands in lane
// A's outside-ship gross weighing, shows the form modally (exec) and reads
// weighDone(). A weighing that waits for the lane's pictures keeps the form
// busy until it ends. The rules are the flows' (flows/ShipOutsideForm.h).

#include "flows/ShipOutsideForm.h"
#include "station/ui/TileFormDialog.h"

class FlowTileList;
class QLabel;
class QLineEdit;
class QPushButton;

class TFrmPelta2_ShipOutside final : public TileFormDialog {
    Q_OBJECT
public:
    explicit TFrmPelta2_ShipOutside(flows::ShipOutsideGross gross, QWidget* parent = nullptr);

    QLineEdit* edt_carNo = nullptr;   // "车牌号", set by the opener
    QLabel* lbl_inputPlate = nullptr; // the phase caption, set by the opener
    FlowTileList* lv_ship = nullptr;  // the delivery tiles
    QLineEdit* edt_goods = nullptr;   // the chosen delivery
    QLineEdit* edt_msg = nullptr;     // the message line
    QPushButton* BtnWeigh = nullptr;  // "外船首次过磅"
    QPushButton* BtnClose = nullptr;  // "关闭"

    bool weighDone() const { return m_model.weighDone; }
    const flows::ShipOutsideForm& model() const { return m_model; }

protected:
    bool formBusy() const override { return m_model.busy; }
    void formClosed() override {}
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void BtnWeighClick();
    template <typename F> void run(const char* where, F&& action);
    // The model shown; the form closes once it weighed, or when a close waits.
    void settle();
    void showModel();

    flows::ShipOutsideForm m_model;
};
