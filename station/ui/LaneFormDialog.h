#pragma once
// What the flow forms over lane A share as dialogs: closing waits until the
// back-end call under way is done (its answer still belongs to the form),
// and their touch fields and buttons.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class LaneFormDialog : public QDialog {
    Q_OBJECT
public:
    // "关闭", Esc or the rules' own close: at once, or as soon as the form is idle.
    void done(int result) override;

protected:
    explicit LaneFormDialog(QWidget* parent);

    // A swipe, save or look-up of the form's rules is under way.
    virtual bool formBusy() const = 0;
    // The form closes: its rules let the lane go.
    virtual void formClosed() = 0;
    // Carries out a close asked for while the form was busy.
    void CloseWhenIdle();

    // A field in the form's large font; a read-only one takes no focus.
    static QLineEdit* field(QWidget* parent, const QString& name, bool readOnly);
    static QLabel* label(QWidget* parent, const QString& text);
    // A big button that never takes the focus (keys go to the form's input).
    static QPushButton* touchButton(QWidget* parent, const QString& name, const QString& caption);
    static constexpr int FieldFontPx = 32;

private:
    bool m_closing = false;
    int m_closeResult = Rejected;
};
