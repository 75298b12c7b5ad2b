/*
 * Runs the card form: the rules live in m_form, and this dialog feeds them swipes and shows their
 * state. Once the window is up, a queued FormShow performs the look-up and opens the input. An
 * Enter in edt_nfcIdNew goes through eventFilter to NfcIdNewEnter and on to m_form.Enter, whose
 * outcome closes the dialog or makes it ready for the next swipe. ShowState copies the state into
 * the widgets, so lasting changes belong in the state. Handlers that keep the dialog open finish
 * with CloseWhenIdle, which carries out a close postponed by LaneFormDialog.
 */
#include "station/ui/NfcCardDialog.h"

#include "foundation/velkLogUnit.h"
#include "station/ui/StationFont.h"
#include "station/ui/UFrmNfcCheck.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

NfcCardDialog::NfcCardDialog(const flows::NfcCardFormKind& kind, flows::CardWeighing& weighing, Station::TalkPort& talk,
                             QWidget* parent)
    : LaneFormDialog(parent), m_talk(talk), m_form(kind, weighing, talk) {
    setWindowTitle(kind.caption);
    setMinimumSize(960, 620);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(12, 12, 12, 12);
    root->setSpacing(12);

    auto* top = new QFrame(this);
    top->setObjectName(QStringLiteral("RzPanel1"));
    top->setFrameShape(QFrame::StyledPanel);
    auto* grid = new QGridLayout(top);
    grid->setHorizontalSpacing(16);
    edt_carNo = field(top, QStringLiteral("edt_carNo"), true);
    lbl_inputPlate = label(top, flows::CaptionArrive);
    lbl_inputPlate->setObjectName(QStringLiteral("lbl_inputPlate"));
    lbl_inputPlate->setFont(stationFont(FieldFontPx, true));
    edt_nfcIdNew = field(top, QStringLiteral("edt_nfcIdNew"), false);
    lbl_nfcType = label(top, kind.typeText);
    lbl_nfcType->setObjectName(QStringLiteral("lbl_nfcType"));
    edt_nfcId = field(top, QStringLiteral("edt_nfcId"), true);
    grid->addWidget(label(top, QStringLiteral("车牌号")), 0, 0);
    grid->addWidget(edt_carNo, 0, 1);
    grid->addWidget(lbl_inputPlate, 0, 2);
    grid->addWidget(label(top, QStringLiteral("NFC卡号")), 1, 0);
    grid->addWidget(edt_nfcIdNew, 1, 1);
    grid->addWidget(lbl_nfcType, 1, 2);
    grid->addWidget(edt_nfcId, 2, 1);
    root->addWidget(top);

    auto* middle = new QFrame(this);
    middle->setObjectName(QStringLiteral("RzPanel2"));
    middle->setFrameShape(QFrame::StyledPanel);
    auto* middleLayout = new QVBoxLayout(middle);
    edt_msgNfc = field(middle, QStringLiteral("edt_msgNfc"), true);
    QPalette red = edt_msgNfc->palette();
    red.setColor(QPalette::Text, Qt::red);
    edt_msgNfc->setPalette(red);
    ckb_tareWeigh = new QCheckBox(QStringLiteral("已称皮"), middle);
    ckb_tareWeigh->setObjectName(QStringLiteral("ckb_tareWeigh"));
    ckb_tareWeigh->setFont(stationFont(FieldFontPx));
    ckb_tareWeigh->setFocusPolicy(Qt::NoFocus);
    // Ticked at the start; NfcIdNewEnter reads the box again at each swipe.
    ckb_tareWeigh->setChecked(true);
    middleLayout->addWidget(edt_msgNfc);
    middleLayout->addWidget(ckb_tareWeigh);
    root->addWidget(middle, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(24);
    BtnLeave = touchButton(this, QStringLiteral("BtnLeave"), QStringLiteral("下地磅"));
    BtnCheck = touchButton(this, QStringLiteral("BtnCheck"), QStringLiteral("卡使用检测"));
    BtnNFCMaterialCar = touchButton(this, QStringLiteral("BtnNFCMaterialCar"), QStringLiteral("绑定"));
    BtnClose = touchButton(this, QStringLiteral("BtnClose"), QStringLiteral("关闭"));
    buttons->addWidget(BtnLeave);
    buttons->addWidget(BtnCheck);
    buttons->addWidget(BtnNFCMaterialCar);
    buttons->addStretch(1);
    buttons->addWidget(BtnClose);
    root->addLayout(buttons);

    connect(BtnLeave, &QPushButton::clicked, this, [this] { reject(); });
    connect(BtnClose, &QPushButton::clicked, this, [this] { reject(); });
    connect(BtnCheck, &QPushButton::clicked, this, [this] { BtnCheckClick(); });

    // The input is watched for Enter and the type label for a double click. A tap on any of the
    // others only returns the focus to the input.
    for (QObject* o : std::initializer_list<QObject*>{top, middle, edt_nfcId, edt_msgNfc, ckb_tareWeigh, lbl_nfcType,
                                                      edt_nfcIdNew}) {
        o->installEventFilter(this);
    }
    m_form.setChanged([this] { ShowState(); });
    // When the rules call this, waiting events are handled before it returns, so a key, a tap or a
    // close can arrive in the middle of their work. The busy() checks below and the postponed
    // close in LaneFormDialog::done are there for that.
    m_form.setLetThrough([this] {
        ShowState();
        QCoreApplication::processEvents();
    });
}

// Sets the state as well as the field, because the next ShowState would overwrite a text put in
// the field alone.
void NfcCardDialog::setPlate(const QString& plate) {
    m_form.state().plate = plate;
    edt_carNo->setText(plate);
}

void NfcCardDialog::setCaption(const QString& caption) {
    m_form.state().caption = caption;
    lbl_inputPlate->setText(caption);
}

void NfcCardDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Repeated shows by the window system do not repeat the look-up.
    if (!event->spontaneous()) {
        // The look-up asks the back-end: the form is on the screen first.
        QMetaObject::invokeMethod(this, &NfcCardDialog::FormShow, Qt::QueuedConnection);
    }
}

void NfcCardDialog::FormShow() {
    BtnNFCMaterialCar->hide();
    // The input stays shut during the look-up, so no swipe gets in before ReadyForSwipe opens it.
    edt_nfcIdNew->setEnabled(false);
    const bool current = m_form.Shown();
    ShowState();
    // When Shown() returns false the form closes again, but only after its state has been
    // displayed.
    if (!current) {
        reject();
        return;
    }
    ReadyForSwipe();
    CloseWhenIdle();
}

void NfcCardDialog::ShowState() {
    const flows::NfcCardFormState& s = m_form.state();
    edt_carNo->setText(s.plate);
    lbl_inputPlate->setText(s.caption);
    edt_nfcId->setText(s.cardNumber);
    edt_msgNfc->setText(s.message);
    // Keeps the beginning of a long message in view.
    edt_msgNfc->setCursorPosition(0);
    // Paints immediately, as a call that follows may keep the event loop from doing so.
    repaint();
}

// Enabling has to come before setFocus, since a disabled field cannot take the focus and loses it
// on being disabled. Clearing also removes anything typed while the last swipe was handled.
void NfcCardDialog::ReadyForSwipe() {
    edt_nfcIdNew->clear();
    edt_nfcIdNew->setReadOnly(false);
    edt_nfcIdNew->setEnabled(true);
    edt_nfcIdNew->setFocus();
}

void NfcCardDialog::FocusInput() {
    if (edt_nfcIdNew->isVisible() && edt_nfcIdNew->isEnabled()) {
        edt_nfcIdNew->setFocus();
    }
}

void NfcCardDialog::NfcIdNewEnter() {
    // An Enter that arrives while a swipe is being handled is dropped, not queued.
    if (m_form.busy()) {
        return;
    }
    // Trimming serves only the test for a blank entry; the rules receive the text as typed.
    const QString typed = edt_nfcIdNew->text();
    if (typed.trimmed().isEmpty()) {
        return;
    }
    // For a kind that lets messages through, the field stays enabled and the busy() check above
    // turns a second Enter away.
    if (!m_form.kind().letsMessagesThrough) {
        // A second swipe cannot reach the form while this one is handled.
        edt_nfcIdNew->setEnabled(false);
    }
    // Set before Enter() so that the rules work with the box as it stands at this swipe.
    m_form.state().tareRequired = ckb_tareWeigh->isChecked();
    const flows::NfcCardForm::Outcome outcome = m_form.Enter(typed);
    ShowState();
    switch (outcome) {
    case flows::NfcCardForm::Outcome::Weighed:
        accept();
        return;
    case flows::NfcCardForm::Outcome::VisitEnded:
        reject();
        return;
    // Neither outcome closes the dialog: the message stays visible and the input is emptied for
    // the next card.
    case flows::NfcCardForm::Outcome::Refused:
    case flows::NfcCardForm::Outcome::Ignored:
        break;
    }
    ReadyForSwipe();
    CloseWhenIdle();
}

void NfcCardDialog::BtnCheckClick() {
    if (m_form.busy()) {
        // The swipe under way waits for its answer: a form opened over it would hold that wait until it closes.
        velkLogUnit::WriteDebugLog(windowTitle() + QStringLiteral(": 刷卡处理中, 卡使用检测未打开"));
        return;
    }
    TFrmNFCCheck check(m_talk, this);
    check.exec();
    // The check dialog had the focus, and without this the next swipe could miss the input.
    FocusInput();
}

// The text returned by the rules only replaces what is in the field; it still takes an Enter to
// submit it. No value leaves the field as it was.
void NfcCardDialog::TypeDoubleClick() {
    if (const std::optional<QString> typed = m_form.ExpectedCardTyped(edt_nfcIdNew->text())) {
        edt_nfcIdNew->setText(*typed);
    }
    FocusInput();
    CloseWhenIdle();
}

bool NfcCardDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edt_nfcIdNew && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Qt::Key_Enter is the one on the numeric keypad. Returning true keeps the key from the
        // line edit and from the dialog.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            NfcIdNewEnter();
            return true;
        }
        // Other keys go on to the field as normal typing.
        return false;
    }
    if (event->type() == QEvent::MouseButtonDblClick && watched == lbl_nfcType) {
        TypeDoubleClick();
        return true;
    }
    // The event is not consumed, and FocusInput does nothing while the input is disabled.
    if (event->type() == QEvent::MouseButtonRelease && watched != edt_nfcIdNew) {
        // A tap beside the input gives it the focus back (the box still toggles).
        FocusInput();
    }
    return QDialog::eventFilter(watched, event);
}
