#pragma once
// The touch keypads: an edit field in a large font above big keys "0" to "9",
// "退格", "." and "清除". The keys post key presses to the focused field, so
// they pass the same numeric key filter a hardware key meets, and never take
// the focus. The password keypad (UFrmPasswordUpdate) and the number keypad
// (UFrmTareWeighUpdate) differ in size and in their Station::KeypadModel.

#include "station/core/Prompts.h"

#include <QDialog>

#include <array>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

// The keypads' key filter on an edit field: "-" never, then the numeric key
// filter in the mode given (asked at each key).
void InstallKeypadKeyFilter(QLineEdit* field, std::function<int()> mode);

class KeypadDialog : public QDialog {
    Q_OBJECT
public:
    // The caller sets formTitle, checkValue and the other fields before showing
    // and reads confirmed (and the number keypad's edt_tareWeigh) afterwards.
    Station::KeypadModel& model() { return m_model; }
    const Station::KeypadModel& model() const { return m_model; }

    // "取消" and Esc close without confirming.
    void reject() override;

    QLabel* lbl_tareWeigh = nullptr; // "请输入 " + itemName + "："
    QLineEdit* edt_tareWeigh = nullptr;
    QPushButton* BtnSave = nullptr;           // "确认"
    QPushButton* BtnClose = nullptr;          // "取消"
    std::array<QPushButton*, 10> digitKeys{}; // "0" … "9"
    QPushButton* sbtn_back = nullptr;         // "退格"
    QPushButton* Sbtn_38 = nullptr;           // "."
    QPushButton* SpeedButton1 = nullptr;      // "清除"

protected:
    struct Design {
        QSize clientSize;
        int keyHeight = 90;
        int keyFontPx = 40;
    };
    KeypadDialog(Station::KeypadModel model, const Design& design, QWidget* parent);

    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void BtnSaveClick();
    void sbtn_1Click(const QString& caption); // the digit keys and "退格"
    void Sbtn_38Click();
    void SpeedButton1Click();
    void refocusField();

    Station::KeypadModel m_model;
};
