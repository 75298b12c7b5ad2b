#pragma once
// The touch message boxes: a message in a large font and big "是"/"否" or
// "确定" buttons that a finger can hit. The three boxes (UFrmChoiseMessage,
// UFrmChoiseMessage3, UFrmOKMessage) differ in size, in how the message is
// shown and in their buttons; their rules are Station::MessageBoxModel's.

#include "station/core/Prompts.h"

#include <QDialog>

class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class MessageDialog : public QDialog {
    Q_OBJECT
public:
    // The caller sets formTitle and messageText before showing and reads confirmed afterwards.
    Station::MessageBoxModel& model() { return m_model; }
    const Station::MessageBoxModel& model() const { return m_model; }

    QPushButton* BtnSave = nullptr;  // "是" or "确定"
    QPushButton* BtnClose = nullptr; // "否" (hidden in the OK box)

    // "否" and Esc answer no.
    void reject() override;

protected:
    struct Design {
        QSize clientSize;
        bool multiLine = false; // a read-only memo instead of a one-line field
        bool okOnly = false;    // "确定" alone; a tap on the message or the panel presses it
    };
    MessageDialog(const Design& design, QWidget* parent);

    // The one-line field or the memo.
    QLineEdit* messageLine() const { return m_line; }
    QPlainTextEdit* messageMemo() const { return m_memo; }

    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void BtnSaveClick();

    Station::MessageBoxModel m_model;
    Design m_design;
    QFrame* m_panel = nullptr;
    QLabel* m_label = nullptr;
    QLineEdit* m_line = nullptr;
    QPlainTextEdit* m_memo = nullptr;
};
