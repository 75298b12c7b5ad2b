/*
 * Builds a touch keypad around one edit field and lets the model judge what is entered. Digits,
 * backspace and the point travel as synthetic key presses, so they meet the handlers installed on
 * the field; the clear key empties it directly. Each showing fills the title, label, echo mode and
 * text from m_model. The confirm button, or an Enter the model accepts, hands the text to
 * m_model.confirm, and the dialog closes only if the result is ok.
 */
#include "station/ui/KeypadDialog.h"

#include "platform/widgets/KeyPress.h"
#include "platform/widgets/SyntheticKeys.h"
#include "station/ui/StationFont.h"
#include "station/ui/UMyUtilsGrid.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

constexpr int FieldFontPx = 60;

// NoFocus keeps the cursor in the edit field while keys are tapped. A push button in a dialog is
// auto-default unless told otherwise, and Enter in the field would then click one besides emitting
// returnPressed.
QPushButton* touchButton(QWidget* parent, const QString& name, const QString& caption, const QFont& font) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoDefault(false);
    b->setFont(font);
    return b;
}

QFrame* panel(QWidget* parent, const QString& name) {
    auto* p = new QFrame(parent);
    p->setObjectName(name);
    p->setFrameShape(QFrame::StyledPanel);
    return p;
}

} // namespace

void InstallKeypadKeyFilter(QLineEdit* field, std::function<int()> mode) {
    // A handler installed later runs first.
    KeyPress::installHandler(
        field, [field, mode = std::move(mode)](QChar& key) { UMyUtils::NumberKeyFilter(field, key, mode()); });
    // Installed second, so it sees a key before the numeric filter does and replaces a refused one
    // with the null character.
    KeyPress::installHandler(field, [](QChar& key) {
        if (Station::KeypadModel::refusesKey(key)) {
            key = QChar(0);
        }
    });
}

KeypadDialog::KeypadDialog(Station::KeypadModel model, const Design& design, QWidget* parent)
    : QDialog(parent), m_model(std::move(model)) {
    setFont(stationFont(20));
    setFixedSize(design.clientSize);
    setWindowTitle(m_model.formTitle);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(10, 10, 10, 10);
    root->setSpacing(10);

    // Upper panel: label, field, "确认" and "取消".
    QFrame* top = panel(this, QStringLiteral("RzPanel_Top"));
    auto* topGrid = new QGridLayout(top);
    topGrid->setContentsMargins(12, 8, 12, 12);
    topGrid->setHorizontalSpacing(12);
    lbl_tareWeigh = new QLabel(top);
    lbl_tareWeigh->setObjectName(QStringLiteral("lbl_tareWeigh"));
    // Three quarters of the key font: 40 px keys give a 30 px label.
    lbl_tareWeigh->setFont(stationFont(design.keyFontPx * 3 / 4));
    edt_tareWeigh = new QLineEdit(top);
    edt_tareWeigh->setObjectName(QStringLiteral("edt_tareWeigh"));
    edt_tareWeigh->setFont(stationFont(FieldFontPx));
    const int buttonWidth = design.clientSize.width() / 5;
    BtnSave = touchButton(top, QStringLiteral("BtnSave"), QStringLiteral("确认"), stationFont(design.keyFontPx, true));
    QPalette red = BtnSave->palette();
    red.setColor(QPalette::ButtonText, Qt::red);
    BtnSave->setPalette(red);
    BtnClose = touchButton(top, QStringLiteral("BtnClose"), QStringLiteral("取消"), stationFont(design.keyFontPx));
    for (QPushButton* b : {BtnSave, BtnClose}) {
        b->setFixedWidth(buttonWidth);
        // The width is fixed at a fifth of the dialog, while the height follows the field's row.
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
    topGrid->addWidget(lbl_tareWeigh, 0, 0, 1, 3);
    topGrid->addWidget(edt_tareWeigh, 1, 0);
    topGrid->addWidget(BtnSave, 1, 1);
    topGrid->addWidget(BtnClose, 1, 2);
    topGrid->setColumnStretch(0, 1);
    root->addWidget(top, 1);

    // Lower panel: 1 to 5, 6 to 0, then "退格", "清除" and ".".
    QFrame* keys = panel(this, QStringLiteral("RzPanel_Keys"));
    auto* keyGrid = new QGridLayout(keys);
    keyGrid->setContentsMargins(8, 8, 8, 8);
    keyGrid->setSpacing(8);
    const QFont keyFont = stationFont(design.keyFontPx, true);
    for (int i = 0; i < 10; ++i) {
        // Positions 0 to 8 carry 1 to 9, and position 9 gives (9 + 1) % 10 = 0, the last key of
        // the second row. digitKeys is indexed by the digit, not by the position.
        const int digit = (i + 1) % 10;
        const QString caption = QString::number(digit);
        QPushButton* b = touchButton(keys, QStringLiteral("sbtn_") + caption, caption, keyFont);
        digitKeys[digit] = b;
        keyGrid->addWidget(b, i / 5, i % 5);
        connect(b, &QPushButton::clicked, this, [this, caption] { sbtn_1Click(caption); });
    }
    sbtn_back = touchButton(keys, QStringLiteral("sbtn_back"), QStringLiteral("退格"), keyFont);
    SpeedButton1 = touchButton(keys, QStringLiteral("SpeedButton1"), QStringLiteral("清除"), keyFont);
    Sbtn_38 = touchButton(keys, QStringLiteral("Sbtn_38"), QStringLiteral("."), keyFont);
    keyGrid->addWidget(sbtn_back, 2, 0, 1, 2);
    keyGrid->addWidget(SpeedButton1, 2, 2, 1, 2);
    keyGrid->addWidget(Sbtn_38, 2, 4);
    // Runs after all keys of the panel exist, since findChildren sees only those already created.
    for (QPushButton* b : keys->findChildren<QPushButton*>()) {
        b->setFixedHeight(design.keyHeight);
    }
    root->addWidget(keys);

    // The mode is fetched through a callback because the caller fills in the model after this
    // constructor has run.
    InstallKeypadKeyFilter(edt_tareWeigh, [this] { return m_model.keyFilterMode(); });

    connect(BtnSave, &QPushButton::clicked, this, [this] { BtnSaveClick(); });
    connect(BtnClose, &QPushButton::clicked, this, [this] { reject(); });
    connect(sbtn_back, &QPushButton::clicked, this, [this] { sbtn_1Click(sbtn_back->text()); });
    connect(Sbtn_38, &QPushButton::clicked, this, [this] { Sbtn_38Click(); });
    connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
    // Enter confirms only if the model agrees for the present text; otherwise it does nothing
    // here.
    connect(edt_tareWeigh, &QLineEdit::returnPressed, this, [this] {
        if (m_model.enterConfirms(edt_tareWeigh->text())) {
            BtnSaveClick();
        }
    });
}

void KeypadDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, for example on restoring a minimized window.
    // Running FormShow then would replace what the user has typed.
    if (!event->spontaneous()) {
        FormShow();
    }
}

void KeypadDialog::FormShow() {
    const Station::KeypadModel::Screen s = m_model.show();
    setWindowTitle(s.caption);
    lbl_tareWeigh->setText(s.label);
    edt_tareWeigh->setEchoMode(s.masked ? QLineEdit::Password : QLineEdit::Normal);
    edt_tareWeigh->setText(s.text);
    Sbtn_38->setVisible(s.pointKey);
    edt_tareWeigh->setFocus();
}

// The model may hand back a changed text, which is shown even when it refuses the entry. After a
// refusal the dialog stays open with the focus in the field for another try.
void KeypadDialog::BtnSaveClick() {
    const Station::ConfirmResult r = m_model.confirm(edt_tareWeigh->text());
    // setText moves the cursor to the end and drops the undo history, so an unchanged text is left
    // alone.
    if (r.text != edt_tareWeigh->text()) {
        edt_tareWeigh->setText(r.text);
    }
    if (!r.ok()) {
        UMyUtils::ShowPromptBox(this, r.message, QMessageBox::Warning);
        edt_tareWeigh->setFocus();
        return;
    }
    accept();
}

void KeypadDialog::reject() {
    // The model learns of the cancel before the base class ends the dialog. accept() does not pass
    // through here, so a confirmed entry is not cancelled.
    m_model.cancel();
    QDialog::reject();
}

void KeypadDialog::refocusField() {
    // Outside password mode the focus stays where it is.
    if (m_model.passwordMode && !edt_tareWeigh->hasFocus()) {
        edt_tareWeigh->setFocus();
    }
}

void KeypadDialog::sbtn_1Click(const QString& caption) {
    refocusField();
    // One handler serves the digits and backspace, told apart by the caption. Any other caption
    // longer than one character is ignored.
    if (caption == sbtn_back->text()) {
        SyntheticKeys::pressBackspace(this);
    } else if (caption.size() == 1) {
        SyntheticKeys::pressCharacter(this, caption.at(0));
    }
}

void KeypadDialog::Sbtn_38Click() {
    refocusField();
    SyntheticKeys::pressCharacter(this, QLatin1Char('.'));
}

void KeypadDialog::SpeedButton1Click() {
    // Sends no key press, so the key filters are not asked.
    edt_tareWeigh->clear();
}
