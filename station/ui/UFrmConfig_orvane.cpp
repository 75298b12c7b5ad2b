/*
 * Builds a two-page settings dialog in code and carries values between its controls and m_model,
 * which decides the outcome of each step. A step button sets m_stepRunning, copies the controls
 * into m_model.fields, calls one model method and passes the returned FormStep to answer(), which
 * shows its message and moves the focus. Where a step can change the fields or the page,
 * showControls() runs before answer(). Showing the dialog loads the controls from the model; it
 * closes through accept() after a save or finish, or through reject(), which first lets the model
 * cancel.
 */
#include "station/ui/UFrmConfig_orvane.h"

#include "station/core/BusyGuard.h"
#include "station/ui/KeypadDialog.h"
#include "station/ui/StationFont.h"
#include "station/ui/UFrmWeightUrl.h"
#include "station/ui/UMyUtilsGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The object name matters beyond styling: focusControl() looks controls up by it, so it has to
// match the names the model returns as focus. Masking only changes what is displayed; text() still
// returns the real characters.
QLineEdit* edit(QWidget* parent, const QString& name, bool masked = false) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setMinimumWidth(360);
    if (masked) {
        e->setEchoMode(QLineEdit::Password);
    }
    return e;
}

// Without entries the box starts empty, with current index -1; with entries Qt selects the first
// one, index 0.
QComboBox* list(QWidget* parent, const QString& name, const QStringList& entries = {}) {
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->addItems(entries);
    return c;
}

QPushButton* button(QWidget* parent, const QString& name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a line edit
    // then also clicks one of them. The password fields handle Enter themselves through
    // returnPressed, so an auto-default button would start a second action on the same key.
    b->setAutoDefault(false);
    b->setMinimumSize(130, 44);
    return b;
}

QLabel* pageTitle(QWidget* parent, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setFont(stationFont(22, true));
    return l;
}

} // namespace

TFrmConfig_orvane::TFrmConfig_orvane(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmConfig_orvane"));
    setWindowTitle(QStringLiteral("后台设置"));
    setFont(stationFont(18));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 12, 16, 16);
    RzPageControl1 = new QStackedWidget(this);
    RzPageControl1->setObjectName(QStringLiteral("RzPageControl1"));
    root->addWidget(RzPageControl1);

    // Page "后台信息信息".
    TabSheet_server = new QWidget(RzPageControl1);
    TabSheet_server->setObjectName(QStringLiteral("TabSheet_server"));
    {
        auto* page = new QVBoxLayout(TabSheet_server);
        page->addWidget(pageTitle(TabSheet_server, QStringLiteral("后台信息信息")));
        auto* form = new QFormLayout();
        form->setVerticalSpacing(12);
        edt_serverIp = edit(TabSheet_server, QStringLiteral("edt_serverIp"));
        BtnSwitchUrl = button(TabSheet_server, QStringLiteral("BtnSwitchUrl"), QStringLiteral("内外网切换"));
        auto* serverRow = new QHBoxLayout();
        serverRow->addWidget(edt_serverIp, 1);
        serverRow->addWidget(BtnSwitchUrl);
        form->addRow(QStringLiteral("后台地址"), serverRow);
        edt_loginUser = edit(TabSheet_server, QStringLiteral("edt_loginUser"));
        form->addRow(QStringLiteral("登录账号"), edt_loginUser);
        edt_realName = edit(TabSheet_server, QStringLiteral("edt_realName"));
        form->addRow(QStringLiteral("登录名称"), edt_realName);
        // Starts empty; the organisations come from m_model.fields.tissues whenever showControls()
        // runs.
        edt_loginTissue = list(TabSheet_server, QStringLiteral("edt_loginTissue"));
        BtnTissue = button(TabSheet_server, QStringLiteral("BtnTissue"), QStringLiteral("获取组织"));
        auto* tissueRow = new QHBoxLayout();
        tissueRow->addWidget(edt_loginTissue, 1);
        tissueRow->addWidget(BtnTissue);
        form->addRow(QStringLiteral("登录组织"), tissueRow);
        edt_loginPwd = edit(TabSheet_server, QStringLiteral("edt_loginPwd"), true);
        form->addRow(QStringLiteral("登录密码"), edt_loginPwd);
        page->addLayout(form);
        page->addStretch(1);
        auto* buttons = new QHBoxLayout();
        buttons->addStretch(1);
        BtnLoginTest = button(TabSheet_server, QStringLiteral("BtnLoginTest"), QStringLiteral("登录测试"));
        BtnNext = button(TabSheet_server, QStringLiteral("BtnNext"), QStringLiteral("下一步"));
        BtnCancel = button(TabSheet_server, QStringLiteral("BtnCancel"), QStringLiteral("取消退出"));
        for (QPushButton* b : {BtnLoginTest, BtnNext, BtnCancel}) {
            buttons->addWidget(b);
        }
        page->addLayout(buttons);
    }
    // The first widget added to a QStackedWidget becomes its current one, so this page is in front
    // until showControls() chooses by m_model.page.
    RzPageControl1->addWidget(TabSheet_server);

    // Page "地磅档案".
    TabSheet_device = new QWidget(RzPageControl1);
    TabSheet_device->setObjectName(QStringLiteral("TabSheet_device"));
    {
        auto* page = new QVBoxLayout(TabSheet_device);
        page->addWidget(pageTitle(TabSheet_device, QStringLiteral("地磅档案")));
        auto* form = new QFormLayout();
        form->setVerticalSpacing(12);
        edt_deviceId = edit(TabSheet_device, QStringLiteral("edt_deviceId"));
        // The user cannot edit this, but readControls() still copies it back, so the value the
        // model supplied makes the round trip unchanged.
        edt_deviceId->setReadOnly(true);
        form->addRow(QStringLiteral("设备Id"), edt_deviceId);
        edt_loadometerNo = edit(TabSheet_device, QStringLiteral("edt_loadometerNo"));
        form->addRow(QStringLiteral("地磅NO"), edt_loadometerNo);
        edt_loadometerName = edit(TabSheet_device, QStringLiteral("edt_loadometerName"));
        form->addRow(QStringLiteral("地磅地址"), edt_loadometerName);
        edt_loadometerPhone = edit(TabSheet_device, QStringLiteral("edt_loadometerPhone"));
        form->addRow(QStringLiteral("现场员电话"), edt_loadometerPhone);
        // This list and the next pass their index to the model, not their text, so the order of
        // the entries carries the meaning: picking the third entry stores 2.
        edt_tmark = list(TabSheet_device, QStringLiteral("edt_tmark"), Station::WeighbridgeTypeEntries());
        form->addRow(QStringLiteral("地磅类型"), edt_tmark);
        edt_commParity = list(TabSheet_device, QStringLiteral("edt_commParity"), Station::EmptyWeightEntries());
        form->addRow(QStringLiteral("空磅重量"), edt_commParity);
        edt_commPort = new QCheckBox(QStringLiteral("改车牌需密码"), TabSheet_device);
        edt_commPort->setObjectName(QStringLiteral("edt_commPort"));
        edt_commStopBits = new QCheckBox(QStringLiteral("下地磅需提醒"), TabSheet_device);
        edt_commStopBits->setObjectName(QStringLiteral("edt_commStopBits"));
        auto* checks = new QHBoxLayout();
        checks->addWidget(edt_commPort);
        checks->addSpacing(24);
        checks->addWidget(edt_commStopBits);
        checks->addStretch(1);
        // The empty label keeps both check boxes in the field column, aligned with the inputs
        // above.
        form->addRow(QString(), checks);
        edt_reprintPassword = edit(TabSheet_device, QStringLiteral("edt_reprintPassword"), true);
        // Only what the password keypad can type: the station asks for it there.
        InstallKeypadKeyFilter(edt_reprintPassword, [] { return Station::KeypadModel::Password().keyFilterMode(); });
        form->addRow(QStringLiteral("操作密码"), edt_reprintPassword);
        page->addLayout(form);
        page->addStretch(1);
        auto* buttons = new QHBoxLayout();
        buttons->addStretch(1);
        BtnSave = button(TabSheet_device, QStringLiteral("BtnSave"), QStringLiteral("保存更新"));
        BtnFinish = button(TabSheet_device, QStringLiteral("BtnFinish"), QStringLiteral("完成"));
        BtnCancel2 = button(TabSheet_device, QStringLiteral("BtnCancel2"), QStringLiteral("取消退出"));
        for (QPushButton* b : {BtnSave, BtnFinish, BtnCancel2}) {
            buttons->addWidget(b);
        }
        page->addLayout(buttons);
    }
    RzPageControl1->addWidget(TabSheet_device);

    connect(BtnTissue, &QPushButton::clicked, this, [this] { BtnTissueClick(); });
    connect(BtnSwitchUrl, &QPushButton::clicked, this, [this] { BtnSwitchUrlClick(); });
    connect(BtnLoginTest, &QPushButton::clicked, this, [this] { BtnLoginTestClick(); });
    connect(BtnNext, &QPushButton::clicked, this, [this] { BtnNextClick(); });
    connect(BtnSave, &QPushButton::clicked, this, [this] { BtnSaveClick(); });
    connect(BtnFinish, &QPushButton::clicked, this, [this] { BtnFinishClick(); });
    // Both pages' cancel buttons call the same override that Esc reaches, so every one of these
    // ways out runs the model's Cancel().
    for (QPushButton* b : {BtnCancel, BtnCancel2}) {
        connect(b, &QPushButton::clicked, this, [this] { reject(); });
    }
    // Enter in a page's password field does the same as the button that completes the page, Next
    // here and Save below, but only if EnterActs() accepts the text. The click handlers are called
    // directly, so their check for a running step applies here too.
    connect(edt_loginPwd, &QLineEdit::returnPressed, this, [this] {
        if (Station::BackendSettingsForm::EnterActs(edt_loginPwd->text())) {
            BtnNextClick();
        }
    });
    connect(edt_reprintPassword, &QLineEdit::returnPressed, this, [this] {
        if (Station::BackendSettingsForm::EnterActs(edt_reprintPassword->text())) {
            BtnSaveClick();
        }
    });
}

void TFrmConfig_orvane::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Reloading then would overwrite whatever the user had typed since the dialog
    // opened.
    if (!event->spontaneous()) {
        FormShow();
    }
}

// The order counts: show() prepares the model's fields and page and names the control to focus,
// showControls() brings that page to the front, and only then can a control on it take the focus.
void TFrmConfig_orvane::FormShow() {
    const QString focus = m_model.show();
    showControls();
    focusControl(focus);
}

void TFrmConfig_orvane::readControls() {
    Station::BackendFormFields& f = m_model.fields;
    f.serverIp = edt_serverIp->text();
    f.loginUser = edt_loginUser->text();
    f.realName = edt_realName->text();
    // The list is rebuilt by appending, so it must be emptied first: with three organisations
    // shown, a second read would otherwise leave six.
    f.tissues.clear();
    for (int i = 0; i < edt_loginTissue->count(); ++i) {
        f.tissues << edt_loginTissue->itemText(i);
    }
    // Passed on as it is, so -1 tells the model that no organisation is selected.
    f.tissueIndex = edt_loginTissue->currentIndex();
    f.loginPwd = edt_loginPwd->text();
    f.deviceId = edt_deviceId->text();
    f.loadometerNo = edt_loadometerNo->text();
    f.loadometerName = edt_loadometerName->text();
    f.loadometerPhone = edt_loadometerPhone->text();
    // Unlike the organisation, these two lists never report "nothing selected": an index of -1
    // becomes 0, the first entry, while 2 stays 2.
    f.tMark = std::max(edt_tmark->currentIndex(), 0);
    f.commParity = std::max(edt_commParity->currentIndex(), 0);
    f.commPort = edt_commPort->isChecked();
    f.commStopBits = edt_commStopBits->isChecked();
    f.reprintPassword = edt_reprintPassword->text();
}

void TFrmConfig_orvane::showControls() {
    const Station::BackendFormFields& f = m_model.fields;
    edt_serverIp->setText(f.serverIp);
    edt_loginUser->setText(f.loginUser);
    edt_realName->setText(f.realName);
    // Clearing avoids duplicate entries and resets the selection, and adding to an empty box
    // selects entry 0. The index is therefore set last, or the model's choice would be lost.
    edt_loginTissue->clear();
    edt_loginTissue->addItems(f.tissues);
    edt_loginTissue->setCurrentIndex(f.tissueIndex);
    edt_loginPwd->setText(f.loginPwd);
    edt_deviceId->setText(f.deviceId);
    edt_loadometerNo->setText(f.loadometerNo);
    edt_loadometerName->setText(f.loadometerName);
    edt_loadometerPhone->setText(f.loadometerPhone);
    edt_tmark->setCurrentIndex(f.tMark);
    edt_commParity->setCurrentIndex(f.commParity);
    edt_commPort->setChecked(f.commPort);
    edt_commStopBits->setChecked(f.commStopBits);
    edt_reprintPassword->setText(f.reprintPassword);
    // The one place that switches pages after construction. A step moves the wizard by changing
    // m_model.page, and any value other than Device shows the server page.
    RzPageControl1->setCurrentWidget(m_model.page == Station::BackendSettingsForm::Page::Device ? TabSheet_device
                                                                                                : TabSheet_server);
}

void TFrmConfig_orvane::focusControl(const QString& name) {
    // An empty name means the focus stays where it is. Searching with it could match an unrelated
    // child that has no object name.
    if (name.isEmpty()) {
        return;
    }
    // The search is recursive, so it reaches controls nested inside either page; a name that
    // matches nothing is ignored.
    if (auto* w = findChild<QWidget*>(name)) {
        w->setFocus();
    }
}

// Handles the outcome of every step. step.ok only selects the icon of the message, and a step with
// neither message nor focus changes nothing on screen. Callers that refresh the controls must do
// so first, since the focus may belong to a page that showControls() has yet to bring forward.
void TFrmConfig_orvane::answer(const Station::FormStep& step) {
    if (!step.message.isEmpty()) {
        UMyUtils::ShowPromptBox(this, step.message, step.ok ? QMessageBox::Information : QMessageBox::Warning);
    }
    focusControl(step.focus);
}

void TFrmConfig_orvane::BtnTissueClick() {
    // Events are still processed while a step waits for the back-end, so another click or Enter
    // can arrive in the middle of it; it is dropped, not queued.
    if (m_stepRunning) {
        return;
    }
    // Lives until the handler returns, so it also covers refilling the controls and the message,
    // not just the back-end call.
    Station::BusyGuard running(m_stepRunning);
    readControls();
    const Station::FormStep step = m_model.GetTissues();
    // Brings the fetched organisations and their selected index into the list; the other controls
    // get back the values read just before, unless the model changed them.
    showControls();
    answer(step);
}

// Works on the address field alone and leaves m_model untouched: the new address reaches the model
// with the next readControls(). If the chooser is not confirmed, the field keeps its text.
void TFrmConfig_orvane::BtnSwitchUrlClick() {
    TFrmWeightUrl chooser(this);
    chooser.model().currentUrl = edt_serverIp->text().trimmed();
    chooser.model().mode = 0;
    chooser.exec();
    if (chooser.model().confirmed) {
        edt_serverIp->setText(chooser.model().newUrl);
    }
}

void TFrmConfig_orvane::BtnLoginTestClick() {
    if (m_stepRunning) {
        return;
    }
    Station::BusyGuard running(m_stepRunning);
    readControls();
    // The controls are not refilled after this step, so they keep what was typed and the outcome
    // shows only through answer().
    answer(m_model.LoginTest());
}

void TFrmConfig_orvane::BtnNextClick() {
    if (m_stepRunning) {
        return;
    }
    Station::BusyGuard running(m_stepRunning);
    readControls();
    const Station::FormStep step = m_model.Next();
    // Makes a page change visible. If the model stays on the server page, the same call merely
    // rewrites the fields there, and answer() can then focus a control on whichever page is in
    // front.
    showControls();
    answer(step);
}

void TFrmConfig_orvane::BtnSaveClick() {
    if (m_stepRunning) {
        return;
    }
    Station::BusyGuard running(m_stepRunning);
    readControls();
    const Station::FormStep step = m_model.Save();
    answer(step);
    // The message comes before closing, while the dialog is still there as its parent. A step that
    // does not close leaves the page open with its entries. accept() does not pass through
    // reject(), so the step flag, still set here, does not block it.
    if (step.closes) {
        accept();
    }
}

void TFrmConfig_orvane::BtnFinishClick() {
    if (m_stepRunning) {
        return;
    }
    // No readControls() here: edits made on the page since the last step do not reach the model.
    // Leaving through accept() also skips Cancel(), so settings stored by the Next step remain.
    m_model.Finish();
    accept();
}

void TFrmConfig_orvane::reject() {
    // Esc or a cancel while a step talks to the back-end (its events run meanwhile) waits for the
    // step: cancelling under it would be undone by what the step stores when it ends.
    if (m_stepRunning) {
        // Closing the window by its frame ends up here as well, because QDialog's close handling
        // calls reject(); returning early keeps the dialog open.
        return;
    }
    // Runs before the base call so that the model is settled by the time the dialog closes and the
    // opener reads result().
    m_model.Cancel();
    QDialog::reject();
}
