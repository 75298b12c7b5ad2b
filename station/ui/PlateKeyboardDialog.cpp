/*
 * Builds a touch keyboard for plates and passes what the user does to the plate model. The
 * constructor lays the captions of KeyCaptions out on a twelve-column grid and ties each key to
 * one handler, which replaces the field's text with the model code's answer. The model hears of
 * each opening, confirmation and cancellation, and the dialog is accepted only after the model has
 * agreed to the plate.
 */
#include "station/ui/PlateKeyboardDialog.h"

#include "station/ui/StationFont.h"
#include "station/ui/UMyUtilsGrid.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

constexpr int KeySize = 100;
constexpr int Columns = 12;

// Without focus the buttons leave the cursor in the plate field, so a physical keyboard goes on
// typing there between touches.
QPushButton* touchButton(QWidget* parent, const QString& name, const QString& caption, const QFont& font) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoDefault(false);
    b->setFont(font);
    return b;
}

} // namespace

// The list is built once and shared. Its order decides the place, the object name and the index of
// each key, so a caption moved here moves all three.
const QStringList& PlateKeyboardDialog::KeyCaptions() {
    // Province characters first (the backspace key fills the last two places
    // of their third row), then digits and letters; "i" and "o" type "I" and "O".
    static const QStringList captions = [] {
        QStringList c = QStringLiteral("京 津 沪 渝 冀 豫 云 辽 黑 湘 皖 鲁 新 苏 浙 赣 鄂 桂 甘 晋 蒙 陕 吉 闽 "
                                       "贵 粤 青 藏 川 宁 琼 使 港 澳")
                            .split(QLatin1Char(' '));
        c << Station::PlateBackspaceKey;
        for (const char* k :
             {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "A", "B", "C", "D", "E", "F", "G", "H",
              "i", "J", "K", "L", "M", "N", "o", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"}) {
            c << QString::fromLatin1(k);
        }
        return c;
    }();
    return captions;
}

PlateKeyboardDialog::PlateKeyboardDialog(const Design& design, QWidget* parent) : QDialog(parent) {
    setFont(stationFont(20));
    setFixedSize(design.clientSize);
    setWindowTitle(QStringLiteral("车牌键盘"));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(design.margin, design.margin, design.margin, design.margin);
    root->setSpacing(design.vSpacing * 2);

    // Top row: the plate field, "确定" and "退出".
    auto* top = new QHBoxLayout;
    top->setSpacing(design.hSpacing * 2);
    lbl_carNumber = new QLabel(QStringLiteral("当前车牌"), this);
    lbl_carNumber->setObjectName(QStringLiteral("lbl_carNumber"));
    lbl_carNumber->setFont(stationFont(40, true));
    edt_carNumber = new QLineEdit(this);
    edt_carNumber->setObjectName(QStringLiteral("edt_carNumber"));
    edt_carNumber->setFont(stationFont(80, true));
    edt_carNumber->setFixedHeight(design.topHeight);
    const QFont buttonFont = stationFont(44, true);
    BtnYes = touchButton(this, QStringLiteral("BtnYes"), QStringLiteral("确定"), buttonFont);
    BtnNo = touchButton(this, QStringLiteral("BtnNo"), QStringLiteral("退出"), buttonFont);
    for (QPushButton* b : {BtnYes, BtnNo}) {
        // As wide as two keys and the gap between them: 204 pixels with a gap of 4, 240 with a gap
        // of 40.
        b->setFixedSize(2 * KeySize + design.hSpacing, design.topHeight);
    }
    top->addWidget(lbl_carNumber);
    top->addWidget(edt_carNumber, 1);
    top->addWidget(BtnYes);
    top->addWidget(BtnNo);
    root->addLayout(top);

    // The keys, twelve a row; "退格" is two keys wide.
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(design.hSpacing);
    grid->setVerticalSpacing(design.vSpacing);
    const QFont keyFont = stationFont(48, true);
    // Counts grid places rather than keys, because the backspace key takes two.
    int slot = 0;
    for (const QString& caption : KeyCaptions()) {
        const bool wide = caption == Station::PlateBackspaceKey;
        QPushButton* b = touchButton(this, QStringLiteral("sbtn_car") + QString::number(keys.size() + 1), caption,
                                     wide ? stationFont(40, true) : keyFont);
        b->setFixedSize(wide ? 2 * KeySize + design.hSpacing : KeySize, KeySize);
        // The 34 province characters take places 0 to 33, so backspace starts at 34, which is row
        // 2, column 10, and ends the row exactly. The digits then start at place 36, row 3, column
        // 0. Another number of characters before it could push the wide key over the right edge.
        grid->addWidget(b, slot / Columns, slot % Columns, 1, wide ? 2 : 1);
        slot += wide ? 2 : 1;
        keys << b;
        // The caption is captured by value, as the handler runs long after the loop has ended.
        connect(b, &QPushButton::clicked, this, [this, caption] { sbtn_car10Click(caption); });
    }
    root->addLayout(grid);
    root->addStretch(1);

    connect(BtnYes, &QPushButton::clicked, this, [this] { BtnYesClick(); });
    connect(BtnNo, &QPushButton::clicked, this, [this] { reject(); });
}

// Relies on keys having the same order as KeyCaptions(), as the constructor appends one button for
// each caption.
QPushButton* PlateKeyboardDialog::key(const QString& caption) const {
    const qsizetype i = KeyCaptions().indexOf(caption);
    return i < 0 ? nullptr : keys.value(i);
}

void PlateKeyboardDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, such as a restore from the minimised state,
    // and must not start the entry again.
    if (!event->spontaneous()) {
        FormShow();
    }
}

void PlateKeyboardDialog::FormShow() {
    m_model.show();
    edt_carNumber->setFocus();
}

void PlateKeyboardDialog::BtnYesClick() {
    const Station::ConfirmResult r = m_model.confirm(edt_carNumber->text());
    // A refused plate leaves the dialog open with its text in place, so it can be corrected.
    if (!r.ok()) {
        UMyUtils::ShowPromptBox(this, r.message, QMessageBox::Warning);
        return;
    }
    accept();
}

void PlateKeyboardDialog::reject() {
    // The model is told before the dialog closes, so a caller returning from exec() already finds
    // the cancelled state.
    m_model.cancel();
    QDialog::reject();
}

void PlateKeyboardDialog::sbtn_car10Click(const QString& caption) {
    // The key works on the whole text and not at the cursor, which setText moves to the end.
    edt_carNumber->setText(Station::PlateKeyboardKey(edt_carNumber->text(), caption));
}
