#pragma once
// The address chooser ("称重服务器网址"): the weighing back-end's address
// picked from the preset addresses. From the main screen (mode 1) it logs in
// with the new address before it takes it; from the back-end settings form
// (mode 0) it only returns it. Its rules are Station::AddressChooser's.

#include "station/core/BackendSettings.h"

#include <QDialog>

#include <vector>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TFrmWeightUrl final : public QDialog {
    Q_OBJECT
public:
    explicit TFrmWeightUrl(QWidget* parent = nullptr);

    // The opener sets currentUrl and mode, and reads confirmed and newUrl afterwards.
    Station::AddressChooser& model() { return m_model; }

    QLineEdit* edt_currentUrl = nullptr; // "当前后台地址:"
    QLabel* lbl_currentUrl = nullptr;    // "内网地址" / "外网地址"
    QLineEdit* edt_newUrl = nullptr;     // "新的后台地址:"
    QLabel* lbl_newUrl = nullptr;
    QGroupBox* RadioGroup_url = nullptr; // "选择 网址切换 "
    std::vector<QRadioButton*> urlButtons;
    QPushButton* BtnSave = nullptr;  // "保存更新"
    QPushButton* BtnClose = nullptr; // "取消"

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void RadioGroup_urlClick(int index);
    void BtnSaveClick();

    Station::AddressChooser m_model;
    bool m_stepRunning = false; // the save is logging in to the new address
    QButtonGroup* m_group = nullptr;
};
