/*
 * Shows the state of m_model and passes swipes, unbinding and receipts to it. Each of these
 * actions goes through run, which copies the input text to the model, logs an exception and
 * refreshes the widgets. The model can also refresh them in the middle of an action through the
 * callback given to its constructor. Which buttons are visible or enabled follows from the model's
 * flags alone.
 */
#include "station/ui/UFrmNfcCheck.h"

#include "foundation/velkLogUnit.h"
#include "station/core/StationPorts.h"
#include "station/ui/StationFont.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <exception>

namespace {

QPushButton* button(QWidget* parent, const QString& name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    // Enter belongs to the card reader, never to a button.
    b->setAutoDefault(false);
    // Both settings are needed: inside a QDialog push buttons are auto-default from the start, and
    // Enter after a card number would press one.
    b->setDefault(false);
    b->setMinimumHeight(56);
    b->setFont(stationFont(24, true));
    return b;
}

QLineEdit* field(QWidget* parent, const QString& name, bool readOnly) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(readOnly);
    e->setMinimumHeight(44);
    return e;
}

} // namespace

// The callback lets the model show a step while its action is still running, since processEvents
// paints before the action returns. It also delivers taps, so the busy flags must be set before it
// is called. It uses widgets created further down and must not run before they exist.
TFrmNFCCheck::TFrmNFCCheck(Station::TalkPort& talk, QWidget* parent)
    : QDialog(parent), m_model(talk, [this] {
          showModel();
          QCoreApplication::processEvents();
      }) {
    setObjectName(QStringLiteral("FrmNFCCheck"));
    setWindowTitle(flows::NfcCheckCaption);
    setFont(stationFont(22));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 12, 16, 12);
    root->setSpacing(10);

    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    edt_nfcIdNew = field(this, QStringLiteral("edt_nfcIdNew"), false);
    edt_nfcId = field(this, QStringLiteral("edt_nfcId"), true);
    edt_msgNfc = field(this, QStringLiteral("edt_msgNfc"), true);
    edt_msgNfc->setStyleSheet(QStringLiteral("color: rgb(200, 0, 0);"));
    grid->addWidget(new QLabel(QStringLiteral("NFC卡号"), this), 0, 0);
    grid->addWidget(edt_nfcIdNew, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("刷卡ID "), this), 1, 0);
    grid->addWidget(edt_nfcId, 1, 1);
    grid->addWidget(edt_msgNfc, 2, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    root->addLayout(grid);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    BtnUnbind = button(this, QStringLiteral("BtnUnbind"), QStringLiteral("解绑"));
    BtnBaseInLoad = button(this, QStringLiteral("BtnBaseInLoad"), QStringLiteral("临时收料"));
    BtnBaseInLoad2 = button(this, QStringLiteral("BtnBaseInLoad2"), QStringLiteral("内转收料"));
    BtnClose = button(this, QStringLiteral("BtnClose"), QStringLiteral("关闭"));
    for (QPushButton* b : {BtnUnbind, BtnBaseInLoad, BtnBaseInLoad2, BtnClose}) {
        buttons->addWidget(b);
    }
    root->addLayout(buttons);
    setFixedSize(900, 300);

    connect(edt_nfcIdNew, &QLineEdit::returnPressed, this, [this] { edt_nfcIdNewEnter(); });
    connect(BtnUnbind, &QPushButton::clicked, this, [this] { BtnUnbindClick(); });
    // Both receipt buttons share one handler; the enum value tells the model which receipt is
    // meant.
    connect(BtnBaseInLoad, &QPushButton::clicked, this, [this] { BtnReceiptClick(flows::NfcReceipt::Temporary); });
    connect(BtnBaseInLoad2, &QPushButton::clicked, this,
            [this] { BtnReceiptClick(flows::NfcReceipt::InsideTransfer); });
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);
}

void TFrmNFCCheck::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only a show made by the program resets the form; one from the window system, such as a
    // restore, keeps the card on display.
    if (!event->spontaneous()) {
        FormShow();
    }
}

// The model is reset first, so that showModel enables the input before it gets the focus; a
// disabled field cannot take it.
void TFrmNFCCheck::FormShow() {
    m_model.FormShow();
    edt_nfcIdNew->clear();
    showModel();
    edt_nfcIdNew->setFocus();
}

// In the receipt arrays index 0 belongs to the temporary receipt and index 1 to the internal
// transfer. The unbind button vanishes while it is busy, whereas the receipt buttons have a
// visibility flag of their own.
void TFrmNFCCheck::showModel() {
    edt_nfcIdNew->setEnabled(m_model.inputEnabled);
    edt_nfcId->setText(m_model.nfcId);
    edt_msgNfc->setText(m_model.message);
    edt_msgNfc->setCursorPosition(0);
    BtnUnbind->setEnabled(!m_model.unbindBusy);
    BtnUnbind->setVisible(!m_model.unbindBusy);
    BtnBaseInLoad->setEnabled(!m_model.receiptBusy[0]);
    BtnBaseInLoad->setVisible(m_model.receiptVisible[0]);
    BtnBaseInLoad2->setEnabled(!m_model.receiptBusy[1]);
    BtnBaseInLoad2->setVisible(m_model.receiptVisible[1]);
}

// Exceptions stop here because Qt does not support them leaving a slot. The widgets are refreshed
// after a failure too, so they show whatever state the model reached.
template <typename F> void TFrmNFCCheck::run(const char* where, F&& action) {
    // Buttons pass the field's text as well. As a swipe clears the field, they usually hand over
    // an empty text.
    m_model.nfcIdNew = edt_nfcIdNew->text();
    try {
        action();
    } catch (const std::exception& e) {
        velkLogUnit::WriteErrorLog(QString::fromLatin1(where) + QStringLiteral(": ") +
                                   QString::fromLocal8Bit(e.what()));
    } catch (...) {
        velkLogUnit::WriteErrorLog(QString::fromLatin1(where) + QStringLiteral(": unknown error"));
    }
    showModel();
}

void TFrmNFCCheck::edt_nfcIdNewEnter() {
    if (edt_nfcIdNew->text().trimmed().isEmpty()) {
        return;
    }
    run("edt_nfcIdNewEnter", [this] { m_model.Swipe(); });
    // The input is ready for the next card.
    edt_nfcIdNew->clear();
    // Overrides what showModel set from inputEnabled, as setFocus has no effect on a disabled
    // field.
    edt_nfcIdNew->setEnabled(true);
    edt_nfcIdNew->setFocus();
}

void TFrmNFCCheck::BtnUnbindClick() {
    run("BtnUnbindClick", [this] { m_model.Unbind(); });
}

void TFrmNFCCheck::BtnReceiptClick(flows::NfcReceipt which) {
    run("BtnReceiptClick", [this, which] { m_model.Receive(which); });
}
