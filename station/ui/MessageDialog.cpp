/*
 * Shows a message in either a memo or a one-line field, as the Design says, and records the answer
 * in m_model. The caller fills the model after construction, so FormShow copies title and text at
 * each showing. Each answer is written to the model before the dialog closes: yes through
 * BtnSaveClick, no through reject. In the OK box a tap on the message area takes the same path as
 * the button.
 */
#include "station/ui/MessageDialog.h"

#include "station/ui/StationFont.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

constexpr int MessageFontPx = 60;

// Without focus and auto-default, the button is not pressed by a stray Enter or space from a
// keyboard; a press has to land on it.
QPushButton* touchButton(QWidget* parent, const QString& name, const QString& caption, bool red) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoDefault(false);
    b->setFont(stationFont(44, red));
    b->setFixedSize(220, 96);
    if (red) {
        QPalette p = b->palette();
        p.setColor(QPalette::ButtonText, Qt::red);
        b->setPalette(p);
    }
    return b;
}

} // namespace

// Only one of the two display variants is created. The pointers of the other stay null, and
// FormShow and eventFilter tell the variants apart by m_memo.
MessageDialog::MessageDialog(const Design& design, QWidget* parent) : QDialog(parent), m_design(design) {
    setFont(stationFont(20));
    setFixedSize(design.clientSize);
    setWindowTitle(m_model.formTitle);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(12, 12, 12, 12);
    root->setSpacing(12);

    m_panel = new QFrame(this);
    m_panel->setObjectName(QStringLiteral("RzPanel1"));
    m_panel->setFrameShape(QFrame::StyledPanel);
    auto* panelLayout = new QVBoxLayout(m_panel);
    panelLayout->setContentsMargins(12, 12, 12, 12);
    if (design.multiLine) {
        m_memo = new QPlainTextEdit(m_panel);
        m_memo->setObjectName(QStringLiteral("edt_msg"));
        m_memo->setReadOnly(true);
        m_memo->setFont(stationFont(MessageFontPx));
        m_memo->setFrameShape(QFrame::NoFrame);
        // A text edit receives its mouse events on the viewport, so a filter on the memo itself
        // would miss the taps.
        m_memo->viewport()->installEventFilter(this);
        panelLayout->addWidget(m_memo);
    } else {
        m_label = new QLabel(m_panel);
        m_label->setObjectName(QStringLiteral("lbl_msg"));
        m_label->setFont(stationFont(28, true));
        QPalette p = m_label->palette();
        p.setColor(QPalette::WindowText, Qt::red);
        m_label->setPalette(p);
        m_line = new QLineEdit(m_panel);
        m_line->setObjectName(QStringLiteral("edt_msg"));
        m_line->setReadOnly(true);
        m_line->setFont(stationFont(MessageFontPx));
        panelLayout->addStretch(1);
        panelLayout->addWidget(m_label);
        panelLayout->addWidget(m_line);
        panelLayout->addStretch(1);
    }
    m_panel->installEventFilter(this);
    root->addWidget(m_panel, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(60);
    BtnSave = touchButton(this, QStringLiteral("BtnSave"),
                          design.okOnly ? QStringLiteral("确定") : QStringLiteral("是"), true);
    BtnClose = touchButton(this, QStringLiteral("BtnClose"), QStringLiteral("否"), false);
    buttons->addStretch(1);
    buttons->addWidget(BtnSave);
    buttons->addWidget(BtnClose);
    buttons->addStretch(1);
    // The button exists in the OK box too, so BtnClose is never null. Hidden, it takes no room in
    // the layout and the stretches centre the remaining one.
    BtnClose->setVisible(!design.okOnly);
    root->addLayout(buttons);

    connect(BtnSave, &QPushButton::clicked, this, [this] { BtnSaveClick(); });
    connect(BtnClose, &QPushButton::clicked, this, [this] { reject(); });
}

void MessageDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A show by the window system, such as restoring a minimized window, must not start the
    // question anew.
    if (!event->spontaneous()) {
        FormShow();
    }
}

void MessageDialog::FormShow() {
    // Comes before the title and text are read, so any change it makes to them is shown.
    m_model.show();
    setWindowTitle(m_model.formTitle);
    if (m_memo) {
        m_memo->setPlainText(m_model.messageText);
        m_memo->setFocus();
    } else {
        m_label->setText(m_model.formTitle);
        m_line->setText(m_model.messageText);
        // setText leaves the cursor at the end, which would scroll a long message to its last
        // words.
        m_line->setCursorPosition(0);
        m_line->setFocus();
        // Showing a dialog hands its focus field a tab focus, which selects
        // the whole text; the message stays unselected.
        QMetaObject::invokeMethod(m_line, &QLineEdit::deselect, Qt::QueuedConnection);
    }
}

void MessageDialog::BtnSaveClick() {
    m_model.answer(true);
    accept();
}

// Closing the visible dialog from its title bar also arrives here and counts as no.
void MessageDialog::reject() {
    m_model.answer(false);
    QDialog::reject();
}

bool MessageDialog::eventFilter(QObject* watched, QEvent* event) {
    // The event type is tested before the cast, which is valid only for mouse events. m_memo is
    // tested because the one-line variant has no viewport. Boxes with two buttons let taps pass,
    // since there a tap gives no answer.
    if (m_design.okOnly && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        (watched == m_panel || (m_memo && watched == m_memo->viewport()))) {
        BtnSaveClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
