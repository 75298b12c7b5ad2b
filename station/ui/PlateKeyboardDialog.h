#pragma once
// The touch plate keyboards: the plate field in a large font above 71 keys
// (digits, letters, the province characters and "退格"), all bound to one key
// handler. UFrmCarKeyboardPC and the larger UFrmCarKeyboard (kiosk mode)
// differ only in size; their rules are Station::PlateKeyboardModel's.

#include "station/core/PlateKeyboard.h"

#include <QDialog>
#include <QList>

class QLabel;
class QLineEdit;
class QPushButton;

class PlateKeyboardDialog : public QDialog {
    Q_OBJECT
public:
    // The key captions in the order the keys are laid out, twelve a row.
    static const QStringList& KeyCaptions();

    // The caller sets the plate field before showing and reads confirmed and
    // the field (trimmed) afterwards.
    Station::PlateKeyboardModel& model() { return m_model; }
    const Station::PlateKeyboardModel& model() const { return m_model; }

    static bool IsValidPlate(const QString& plate) { return Station::IsValidPlate(plate); }

    // "退出" and Esc close without confirming.
    void reject() override;

    QLabel* lbl_carNumber = nullptr; // "当前车牌"
    QLineEdit* edt_carNumber = nullptr;
    QPushButton* BtnYes = nullptr; // "确定"
    QPushButton* BtnNo = nullptr;  // "退出"
    QList<QPushButton*> keys;      // in the order of KeyCaptions()

    // The key with that caption; null when there is none.
    QPushButton* key(const QString& caption) const;

protected:
    struct Design {
        QSize clientSize;
        int margin = 6;
        int hSpacing = 4;
        int vSpacing = 3;
        int topHeight = 100; // the row of the plate field
    };
    PlateKeyboardDialog(const Design& design, QWidget* parent);

    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void BtnYesClick();
    void sbtn_car10Click(const QString& caption);

    Station::PlateKeyboardModel m_model;
};
