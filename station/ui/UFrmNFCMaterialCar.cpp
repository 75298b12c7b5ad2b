#include "station/ui/UFrmNFCMaterialCar.h"

#include "station/ui/FlowDialogParts.h"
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

namespace {

using FlowDialogParts::button;
using FlowDialogParts::field;

// The heights of the form's top panel (plate, caption) and bottom panel
// (card, message, buttons); the tiles take the height between them.
constexpr int TopHeight = 70;
constexpr int BottomHeight = 250;

} // namespace

TFrmNFCMaterialCar::TFrmNFCMaterialCar(flows::CardWeighing& weighing, Station::TalkPort& talk, QWidget* parent)
    : QDialog(parent), m_model(weighing, talk) {
    setObjectName(QStringLiteral("FrmNFCMaterialCar"));
    setWindowTitle(flows::NfcMaterialCaption);
    setFont(stationFont(22));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(12, 8, 12, 8);
    root->setSpacing(6);

    FlowDialogParts::addTruckPanel(this, root, edt_carNo, lbl_inputPlate);
    lv_load = FlowDialogParts::addTiles(this, root);

    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    edt_goods = field(this, QStringLiteral("edt_goods"), true);
    edt_nfcIdNew = field(this, QStringLiteral("edt_nfcIdNew"), false);
    edt_nfcId = field(this, QStringLiteral("edt_nfcId"), true);
    edt_msgNfc = field(this, QStringLiteral("edt_msgNfc"), true);
    edt_msgNfc->setStyleSheet(QStringLiteral("color: rgb(200, 0, 0);"));
    ckb_tareWeigh = new QCheckBox(QStringLiteral("已称皮"), this);
    ckb_tareWeigh->setObjectName(QStringLiteral("ckb_tareWeigh"));
    ckb_tareWeigh->setChecked(true);
    lbl_inside = new QLabel(QStringLiteral("内转"), this);
    lbl_inside->setObjectName(QStringLiteral("lbl_inside"));
    grid->addWidget(edt_goods, 0, 0, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("NFC卡号"), this), 1, 0);
    grid->addWidget(edt_nfcIdNew, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("刷卡ID "), this), 1, 2);
    grid->addWidget(edt_nfcId, 1, 3);
    grid->addWidget(edt_msgNfc, 2, 0, 1, 4);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    root->addLayout(grid);

    auto* buttons = new QHBoxLayout();
    BtnNFCMaterialCar = button(this, QStringLiteral("BtnNFCMaterialCar"), QStringLiteral("绑内转物料"));
    BtnClose = button(this, QStringLiteral("BtnClose"), QStringLiteral("关闭"));
    buttons->addWidget(ckb_tareWeigh);
    buttons->addWidget(lbl_inside);
    buttons->addStretch(1);
    buttons->addWidget(BtnNFCMaterialCar);
    buttons->addWidget(BtnClose);
    root->addLayout(buttons);
    setFixedSize(lv_load->sizeHint().width() + 40, TopHeight + BottomHeight + 140);

    lbl_inside->installEventFilter(this);
    connect(edt_nfcIdNew, &QLineEdit::returnPressed, this, [this] { edt_nfcIdNewEnter(); });
    connect(BtnNFCMaterialCar, &QPushButton::clicked, this, [this] { BtnNFCMaterialCarClick(); });
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(lv_load, &FlowTileList::touched, this, [this](int index) { lv_loadTouched(index); });
}

void TFrmNFCMaterialCar::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        FormShow();
    }
}

void TFrmNFCMaterialCar::hideEvent(QHideEvent* event) {
    if (!event->spontaneous()) {
        m_model.FormClose();
    }
    QDialog::hideEvent(event);
}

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
    run("FormShow", [this] { m_model.FormShow(); });
    QStringList names;
    for (const flows::MaterialTile& tile : m_model.tiles) {
        names << tile.displayName;
    }
    lv_load->setTiles(names);
    setFixedHeight(TopHeight + BottomHeight + m_model.extraHeight);
    edt_nfcIdNew->setFocus();
}

void TFrmNFCMaterialCar::showModel() {
    lbl_inputPlate->setText(m_model.caption);
    edt_nfcId->setText(m_model.nfcId);
    edt_msgNfc->setText(m_model.message);
    edt_msgNfc->setCursorPosition(0);
    edt_goods->setText(m_model.chosen);
    lv_load->setSelected(m_model.selected);
    BtnNFCMaterialCar->setEnabled(!m_model.busy);
    edt_nfcIdNew->setEnabled(!m_model.busy);
}

template <typename F> void TFrmNFCMaterialCar::run(const char* where, F&& action) {
    m_model.tareWeighed = ckb_tareWeigh->isChecked();
    FlowDialogParts::guarded(where, std::forward<F>(action));
    showModel();
    if (m_model.weighDone) {
        accept();
    } else if (m_model.visitEnded) {
        reject();
    }
}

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
    BtnNFCMaterialCar->setEnabled(false);
    edt_nfcIdNew->setEnabled(false);
    run("BtnNFCMaterialCarClick", [this] { m_model.Bind(); });
    if (!m_model.weighDone) {
        edt_nfcIdNew->setFocus();
    }
}

void TFrmNFCMaterialCar::lv_loadTouched(int index) {
    run("lv_loadTouched", [this, index] { m_model.Touch(index); });
    if (index < 0) {
        edt_nfcIdNew->setFocus();
    }
}
