/*
 * Lists the deliveries as tiles, passes the touched one to m_model and starts the gross weighing
 * there. Control comes back in two ways: run returns from an action, or the model reports a change
 * later through its callback. Both end in settle, which refreshes the widgets and closes the
 * dialog once the weighing is done. The plate and caption must be set before the form is shown,
 * because FormShow copies them into the model.
 */
#include "station/ui/UFrmPelta2_ShipOutside.h"

#include "station/ui/FlowTile.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <utility>

TFrmPelta2_ShipOutside::TFrmPelta2_ShipOutside(flows::ShipOutsideGross gross, QWidget* parent)
    : TileFormDialog(parent), m_model(std::move(gross)) {
    setObjectName(QStringLiteral("FrmPelta2_ShipOutside"));
    setWindowTitle(flows::ShipOutsideCaption);
    panelsHeight = 360;

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(12, 8, 12, 8);
    root->setSpacing(6);
    addTruckPanel(root, edt_carNo, lbl_inputPlate);
    lv_ship = addTiles(root);

    edt_goods = field(this, QStringLiteral("edt_goods"), true);
    edt_msg = field(this, QStringLiteral("edt_msg"), true);
    QPalette red = edt_msg->palette();
    red.setColor(QPalette::Text, Qt::red);
    edt_msg->setPalette(red);
    root->addWidget(edt_goods);
    root->addWidget(edt_msg);

    auto* buttons = new QHBoxLayout();
    BtnWeigh = touchButton(this, QStringLiteral("BtnWeigh"), QStringLiteral("外船首次过磅"));
    BtnClose = touchButton(this, QStringLiteral("BtnClose"), QStringLiteral("关闭"));
    buttons->addStretch(1);
    buttons->addWidget(BtnWeigh);
    buttons->addWidget(BtnClose);
    root->addLayout(buttons);
    setTileHeight(140);

    connect(BtnWeigh, &QPushButton::clicked, this, [this] { BtnWeighClick(); });
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);
    // A touch only selects; the weighing starts with BtnWeigh.
    connect(lv_ship, &FlowTileList::touched, this,
            [this](int index) { run("lv_shipTouched", [this, index] { m_model.Touch(index); }); });
    // A weighing that waited for the lane's pictures ends here.
    m_model.setChanged([this] { settle(); });
}

void TFrmPelta2_ShipOutside::showEvent(QShowEvent* event) {
    // A restore by the window system must not load the deliveries again and drop the selection.
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        FormShow();
    }
}

// Tile i stands for deliveries[i], as the names are added in that order; touches pass this index
// back to the model.
void TFrmPelta2_ShipOutside::FormShow() {
    m_model.plate = edt_carNo->text();
    m_model.caption = lbl_inputPlate->text();
    QStringList names;
    run("FormShow", [this, &names] {
        m_model.FormShow();
        for (const TPT2WhDeliver& d : m_model.deliveries) {
            names << d.carNumber;
        }
    });
    lv_ship->setTiles(names);
    setTileHeight(m_model.extraHeight);
}

void TFrmPelta2_ShipOutside::showModel() {
    lbl_inputPlate->setText(m_model.caption);
    edt_goods->setText(m_model.description);
    edt_msg->setText(m_model.message);
    edt_msg->setCursorPosition(0);
    lv_ship->setSelected(m_model.selected);
    // While a weighing waits, busy stays set and the button disabled; the later settle enables it
    // again if the weighing ended without success.
    BtnWeigh->setEnabled(!m_model.busy);
}

template <typename F> void TFrmPelta2_ShipOutside::run(const char* where, F&& action) {
    guarded(where, std::forward<F>(action));
    settle();
}

// accept is called only for a finished weighing, so a failed one leaves the form open with its
// message unless a close is waiting.
void TFrmPelta2_ShipOutside::settle() {
    showModel();
    if (m_model.weighDone) {
        accept();
    } else {
        CloseWhenIdle();
    }
}

void TFrmPelta2_ShipOutside::BtnWeighClick() {
    // Blocks a second tap until showModel sets the button from the model's busy flag.
    BtnWeigh->setEnabled(false);
    run("BtnWeighClick", [this] { m_model.Weigh(); });
}
