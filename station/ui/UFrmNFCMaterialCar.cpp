/*
 * Carries taps, card numbers and the tare tick into m_model and puts the model's fields back on
 * the widgets. Showing the form, touching a tile, swiping a card and binding all pass through run,
 * which calls the model, refreshes the widgets and then decides whether the dialog closes. The
 * plate and caption are read from the widgets when the form is shown, so they must be set before
 * that. Keyboard focus keeps returning to edt_nfcIdNew, because the card reader types into
 * whichever field has it.
 */
#include "station/ui/UFrmNFCMaterialCar.h"

#include "station/ui/FlowTile.h"
#include "station/ui/StationFont.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <utility>

TFrmNFCMaterialCar::TFrmNFCMaterialCar(flows::CardWeighing& weighing, Station::TalkPort& talk, QWidget* parent)
    : TileFormDialog(parent), m_model(weighing, talk) {
    setObjectName(QStringLiteral("FrmNFCMaterialCar"));
    setWindowTitle(flows::NfcMaterialCaption);
    panelsHeight = 420;

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(12, 8, 12, 8);
    root->setSpacing(6);
    addTruckPanel(root, edt_carNo, lbl_inputPlate);
    lv_load = addTiles(root);

    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    edt_goods = field(this, QStringLiteral("edt_goods"), true);
    edt_nfcIdNew = field(this, QStringLiteral("edt_nfcIdNew"), false);
    edt_nfcId = field(this, QStringLiteral("edt_nfcId"), true);
    edt_msgNfc = field(this, QStringLiteral("edt_msgNfc"), true);
    // Only the text colour of the palette is changed, so the line keeps its other colours.
    QPalette red = edt_msgNfc->palette();
    red.setColor(QPalette::Text, Qt::red);
    edt_msgNfc->setPalette(red);
    grid->addWidget(edt_goods, 0, 0, 1, 4);
    grid->addWidget(label(this, QStringLiteral("NFC卡号")), 1, 0);
    grid->addWidget(edt_nfcIdNew, 1, 1);
    grid->addWidget(label(this, QStringLiteral("刷卡ID ")), 1, 2);
    grid->addWidget(edt_nfcId, 1, 3);
    grid->addWidget(edt_msgNfc, 2, 0, 1, 4);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    root->addLayout(grid);

    ckb_tareWeigh = new QCheckBox(QStringLiteral("已称皮"), this);
    ckb_tareWeigh->setObjectName(QStringLiteral("ckb_tareWeigh"));
    ckb_tareWeigh->setFont(stationFont(FieldFontPx));
    // Without this, a tap on the box could take the focus and the next card's digits would miss
    // the input field.
    ckb_tareWeigh->setFocusPolicy(Qt::NoFocus);
    ckb_tareWeigh->setChecked(true);
    lbl_inside = label(this, QStringLiteral("内转"));
    lbl_inside->setObjectName(QStringLiteral("lbl_inside"));
    BtnNFCMaterialCar = touchButton(this, QStringLiteral("BtnNFCMaterialCar"), QStringLiteral("绑内转物料"));
    BtnClose = touchButton(this, QStringLiteral("BtnClose"), QStringLiteral("关闭"));
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(ckb_tareWeigh);
    buttons->addWidget(lbl_inside);
    buttons->addStretch(1);
    buttons->addWidget(BtnNFCMaterialCar);
    buttons->addWidget(BtnClose);
    root->addLayout(buttons);
    // A starting height only; FormShow sets it again from the model's extraHeight.
    setTileHeight(140);

    // QLabel has no signal for a double click, so eventFilter watches for it.
    lbl_inside->installEventFilter(this);
    connect(edt_nfcIdNew, &QLineEdit::returnPressed, this, [this] { edt_nfcIdNewEnter(); });
    connect(BtnNFCMaterialCar, &QPushButton::clicked, this, [this] { BtnNFCMaterialCarClick(); });
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(lv_load, &FlowTileList::touched, this, [this](int index) {
        // A negative index is handed to the model like any other; afterwards the focus goes back
        // to the card input.
        run("lv_loadTouched", [this, index] { m_model.Touch(index); });
        if (index < 0) {
            edt_nfcIdNew->setFocus();
        }
    });
}

// Spontaneous show events come from the window system, for example when a minimised window is
// restored. They must not start the form afresh and lose the driver's choice.
void TFrmNFCMaterialCar::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        FormShow();
    }
}

// A double click on the label types the card text the model expects, but only into an empty field,
// so digits already there are kept. It does not swipe: Enter is still needed. Returning true ends
// the handling of that event.
bool TFrmNFCMaterialCar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lbl_inside && event->type() == QEvent::MouseButtonDblClick) {
        if (edt_nfcIdNew->text().isEmpty()) {
            const QString typed = m_model.ExpectedCardReaderText();
            if (!typed.isEmpty()) {
                edt_nfcIdNew->setText(typed);
            }
        }
        edt_nfcIdNew->setFocus();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TFrmNFCMaterialCar::FormShow() {
    m_model.plate = edt_carNo->text();
    m_model.caption = lbl_inputPlate->text();
    QStringList names;
    // The names are gathered inside run, straight after the model has filled its tiles, and are
    // put on the list once run is back.
    run("FormShow", [this, &names] {
        m_model.FormShow();
        for (const flows::MaterialTile& tile : m_model.tiles) {
            names << tile.displayName;
        }
    });
    lv_load->setTiles(names);
    setTileHeight(m_model.extraHeight);
    edt_nfcIdNew->setFocus();
}

void TFrmNFCMaterialCar::showModel() {
    lbl_inputPlate->setText(m_model.caption);
    edt_nfcId->setText(m_model.nfcId);
    edt_msgNfc->setText(m_model.message);
    // Setting a text leaves the cursor at its end, which would scroll a long message to its tail;
    // position 0 shows its beginning.
    edt_msgNfc->setCursorPosition(0);
    edt_goods->setText(m_model.chosen);
    lv_load->setSelected(m_model.selected);
    BtnNFCMaterialCar->setEnabled(!m_model.busy);
    edt_nfcIdNew->setEnabled(!m_model.busy);
}

// The tare tick is read before each action, so the model works with what the box shows now. A
// finished weighing is tested before an ended visit: if both are set, the dialog is accepted.
template <typename F> void TFrmNFCMaterialCar::run(const char* where, F&& action) {
    m_model.tareWeighed = ckb_tareWeigh->isChecked();
    guarded(where, std::forward<F>(action));
    showModel();
    if (m_model.weighDone) {
        accept();
    } else if (m_model.visitEnded) {
        reject();
    } else {
        CloseWhenIdle();
    }
}

// Enter on a blank field is ignored. The trim serves only this test; the model gets the text as
// typed. Clearing afterwards keeps cards apart: 456 after an uncleared 123 would read as 123456.
void TFrmNFCMaterialCar::edt_nfcIdNewEnter() {
    if (edt_nfcIdNew->text().trimmed().isEmpty()) {
        return;
    }
    m_model.nfcIdNew = edt_nfcIdNew->text();
    run("edt_nfcIdNewEnter", [this] { m_model.Swipe(); });
    edt_nfcIdNew->clear();
    edt_nfcIdNew->setFocus();
}

void TFrmNFCMaterialCar::BtnNFCMaterialCarClick() {
    // Disabled before the action, so a second tap cannot start another Bind while this one runs.
    // showModel in run then sets both widgets by the model's busy flag.
    BtnNFCMaterialCar->setEnabled(false);
    edt_nfcIdNew->setEnabled(false);
    run("BtnNFCMaterialCarClick", [this] { m_model.Bind(); });
    // run may have closed the dialog, and then the focus is left alone.
    if (isVisible()) {
        edt_nfcIdNew->setFocus();
    }
}
