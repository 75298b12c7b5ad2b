/*
 * Shows and saves a truck's tare for the current shift, leaving the decisions to the rules object
 * m_form. The opener's setters write both the rules' state and the widgets; after the form
 * appears, FormShow lets the rules look up the shift, and the confirm button lets them save. The
 * rules report progress through a callback to ShowState, which copies their state to the screen.
 * What they return decides whether the dialog is accepted, rejected or left open.
 */
#include "station/ui/UFrmBaseClassWeigh.h"

#include "station/ui/StationFont.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

TFrmBaseClassWeigh::TFrmBaseClassWeigh(flows::CardWeighing& weighing, Station::TalkPort& talk, QWidget* parent)
    : LaneFormDialog(parent), m_form(weighing, talk) {
    setObjectName(QStringLiteral("FrmBaseClassWeigh"));
    setWindowTitle(QStringLiteral("班次皮重"));
    setMinimumSize(900, 560);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(12, 12, 12, 12);
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("RzPanel1"));
    panel->setFrameShape(QFrame::StyledPanel);
    auto* grid = new QGridLayout(panel);
    grid->setHorizontalSpacing(16);
    edt_carNo = field(panel, QStringLiteral("edt_carNo"), true);
    lbl_inputPlate = label(panel, QString());
    lbl_inputPlate->setObjectName(QStringLiteral("lbl_inputPlate"));
    lbl_inputPlate->setFont(stationFont(FieldFontPx, true));
    edt_tareWeigh = field(panel, QStringLiteral("edt_tareWeigh"), false);
    edt_className = field(panel, QStringLiteral("edt_className"), true);
    edt_tareOld = field(panel, QStringLiteral("edt_tareOld"), true);
    edt_msg = field(panel, QStringLiteral("edt_msg"), true);
    QPalette red = edt_msg->palette();
    red.setColor(QPalette::Text, Qt::red);
    edt_msg->setPalette(red);
    grid->addWidget(label(panel, QStringLiteral("车牌号")), 0, 0);
    grid->addWidget(edt_carNo, 0, 1);
    grid->addWidget(lbl_inputPlate, 0, 2);
    grid->addWidget(label(panel, QStringLiteral("新皮重 ")), 1, 0);
    grid->addWidget(edt_tareWeigh, 1, 1);
    grid->addWidget(label(panel, QStringLiteral(" 班 次 ")), 2, 0);
    grid->addWidget(edt_className, 2, 1, 1, 2);
    grid->addWidget(label(panel, QStringLiteral("班次皮重")), 3, 0);
    grid->addWidget(edt_tareOld, 3, 1, 1, 2);
    grid->addWidget(edt_msg, 4, 0, 1, 3);
    root->addWidget(panel, 1);

    auto* buttons = new QHBoxLayout;
    BtnSave = touchButton(this, QStringLiteral("BtnSave"), QStringLiteral("确认"));
    BtnClose = touchButton(this, QStringLiteral("BtnClose"), QStringLiteral("关闭"));
    buttons->addStretch(1);
    buttons->addWidget(BtnSave);
    buttons->addSpacing(60);
    buttons->addWidget(BtnClose);
    buttons->addStretch(1);
    root->addLayout(buttons);

    connect(BtnSave, &QPushButton::clicked, this, [this] { BtnSaveClick(); });
    connect(BtnClose, &QPushButton::clicked, this, [this] { reject(); });
    // Set last, because ShowState writes to widgets that must exist by then.
    m_form.setChanged([this] { ShowState(); });
}

// The plate goes into the rules' state as well as the field, since ShowState later rewrites the
// field from that state.
void TFrmBaseClassWeigh::setPlate(const QString& plate) {
    m_form.state().plate = plate;
    edt_carNo->setText(plate);
}

void TFrmBaseClassWeigh::setCaption(const QString& caption) {
    m_form.state().caption = caption;
    lbl_inputPlate->setText(caption);
}

void TFrmBaseClassWeigh::setWeight(const QString& tonnes) {
    m_form.state().newTare = tonnes;
    edt_tareWeigh->setText(tonnes);
}

void TFrmBaseClassWeigh::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only a show made by the program starts the form; a restore from the minimised state would
    // otherwise run FormShow again.
    if (!event->spontaneous()) {
        // The shift is asked of the back-end once the form is on the screen.
        QMetaObject::invokeMethod(this, &TFrmBaseClassWeigh::FormShow, Qt::QueuedConnection);
    }
}

void TFrmBaseClassWeigh::FormShow() {
    // The tare saved is the one shown now.
    m_form.state().newTare = edt_tareWeigh->text();
    // The button stays off until the rules have answered and their state is on the screen, so no
    // save can be started from it in between.
    BtnSave->setEnabled(false);
    const bool current = m_form.Shown();
    ShowState();
    BtnSave->setEnabled(true);
    // When the rules answer false there is nothing to save here, and the dialog ends as rejected,
    // without focus being set.
    if (!current) {
        reject();
        return;
    }
    edt_tareWeigh->setFocus();
    CloseWhenIdle();
}

void TFrmBaseClassWeigh::ShowState() {
    const flows::BaseClassWeighFormState& s = m_form.state();
    edt_carNo->setText(s.plate);
    lbl_inputPlate->setText(s.caption);
    edt_className->setText(s.shift);
    edt_tareOld->setText(s.existingTare);
    edt_msg->setText(s.message);
    // A message longer than the line is shown from its beginning and not from its end.
    edt_msg->setCursorPosition(0);
    // Paints at once instead of waiting for the event loop, so a message reported in the middle of
    // a rule's work is seen while that work still goes on.
    repaint();
}

// Runs the save with the button off, so a second press cannot start another one. The state is
// shown before the outcome is acted on, which puts the reason of a refusal on the message line.
void TFrmBaseClassWeigh::BtnSaveClick() {
    BtnSave->setEnabled(false);
    const flows::BaseClassWeighForm::Outcome outcome = m_form.Confirm();
    ShowState();
    BtnSave->setEnabled(true);
    switch (outcome) {
    case flows::BaseClassWeighForm::Outcome::Saved:
        accept();
        return;
    case flows::BaseClassWeighForm::Outcome::VisitEnded:
        reject();
        return;
    // The dialog stays open in both cases, so the user can read the message and press again.
    case flows::BaseClassWeighForm::Outcome::Refused:
    case flows::BaseClassWeighForm::Outcome::Ignored:
        break;
    }
    CloseWhenIdle();
}
