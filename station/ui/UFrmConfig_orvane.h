#pragma once
// The back-end settings form ("后台设置"): a wizard of two pages whose tabs
// are hidden. The first takes the back-end's address and login, fetches the
// user's organisations and tests the login; "下一步" stores them as the
// back-end client's settings and shows the second, this weighbridge's device
// record, which "保存更新" saves on the back-end. Its rules are
// Station::BackendSettingsForm's.

#include "station/core/BackendSettings.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QWidget;

class TFrmConfig_orvane final : public QDialog {
    Q_OBJECT
public:
    explicit TFrmConfig_orvane(QWidget* parent = nullptr);

    // The opener reads result afterwards.
    Station::BackendSettingsForm& model() { return m_model; }
    bool result() const { return m_model.result; }

    QStackedWidget* RzPageControl1 = nullptr; // the two pages, changed by the buttons only
    QWidget* TabSheet_server = nullptr;       // "后台信息信息"
    QWidget* TabSheet_device = nullptr;       // "地磅档案"

    QLineEdit* edt_serverIp = nullptr;
    QLineEdit* edt_loginUser = nullptr;
    QLineEdit* edt_realName = nullptr;
    QComboBox* edt_loginTissue = nullptr;
    QLineEdit* edt_loginPwd = nullptr;
    QPushButton* BtnTissue = nullptr;    // "获取组织"
    QPushButton* BtnSwitchUrl = nullptr; // "内外网切换"
    QPushButton* BtnLoginTest = nullptr; // "登录测试"
    QPushButton* BtnNext = nullptr;      // "下一步"
    QPushButton* BtnCancel = nullptr;    // "取消退出"

    QLineEdit* edt_deviceId = nullptr;
    QLineEdit* edt_loadometerNo = nullptr;
    QLineEdit* edt_loadometerName = nullptr;
    QLineEdit* edt_loadometerPhone = nullptr;
    QComboBox* edt_tmark = nullptr;
    QComboBox* edt_commParity = nullptr;
    QCheckBox* edt_commPort = nullptr;
    QCheckBox* edt_commStopBits = nullptr;
    QLineEdit* edt_reprintPassword = nullptr;
    QPushButton* BtnSave = nullptr;    // "保存更新"
    QPushButton* BtnFinish = nullptr;  // "完成"
    QPushButton* BtnCancel2 = nullptr; // "取消退出"

    // "取消退出" and Esc: closes without the result; settings stored by "下一步" go back.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void BtnTissueClick();
    void BtnSwitchUrlClick();
    void BtnLoginTestClick();
    void BtnNextClick();
    void BtnSaveClick();
    void BtnFinishClick();

    // The model's fields from the controls, and back.
    void readControls();
    void showControls();
    // Shows a step's message and focuses its control.
    void answer(const Station::FormStep& step);
    void focusControl(const QString& name);

    Station::BackendSettingsForm m_model;
    bool m_stepRunning = false; // a step is talking to the back-end
};
