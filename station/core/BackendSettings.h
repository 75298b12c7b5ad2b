#pragma once
// The rules of the two forms that deal with the weighing back-end, free of
// widgets: the back-end settings form (TFrmConfig_orvane: address and login,
// organisation, login test, then this weighbridge's device record) and the
// address chooser (TFrmWeightUrl). They call the back-end client (UnitOrvane)
// themselves; the forms in station/ui bind their widgets to them. The client
// settings they choose are handed to the opener, never put in place by the
// forms: the lanes keep talking to the back-end they admitted their trucks on.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace Station {

// "地磅类型" (tMark, stored as the index) and "空磅重量" (commParity, stored as the text).
const QStringList& WeighbridgeTypeEntries();
const QStringList& EmptyWeightEntries();
// The "空磅重量" entry of a stored empty-scale weight: the weight (trimmed, a
// non-number as 0) written "0.###"; the first entry when the list lacks it.
int EmptyWeightIndex(const QString& commParity);

// What one button of a form came to.
struct FormStep {
    bool ok = false;
    QString message; // shown in a message box when not empty (refusals and "登录成功")
    QString focus;   // the control to focus afterwards (may be empty)
    bool closes = false;
};

// The controls of the back-end settings form.
struct BackendFormFields {
    // Page "后台信息信息".
    QString serverIp;    // edt_serverIp "后台地址"
    QString loginUser;   // edt_loginUser "登录账号"
    QString realName;    // edt_realName "登录名称"
    QStringList tissues; // edt_loginTissue "登录组织": id + "-" + name
    int tissueIndex = -1;
    QString loginPwd; // edt_loginPwd "登录密码"
    // Page "地磅档案".
    QString deviceId;         // edt_deviceId "设备Id" (read-only)
    QString loadometerNo;     // edt_loadometerNo "地磅NO"
    QString loadometerName;   // edt_loadometerName "地磅地址"
    QString loadometerPhone;  // edt_loadometerPhone "现场员电话"
    int tMark = 0;            // edt_tmark "地磅类型"
    int commParity = 0;       // edt_commParity "空磅重量"
    bool commPort = true;     // edt_commPort "改车牌需密码"
    bool commStopBits = true; // edt_commStopBits "下地磅需提醒"
    QString reprintPassword;  // edt_reprintPassword "操作密码"

    QString tissueText() const {
        return tissueIndex >= 0 && tissueIndex < tissues.size() ? tissues[tissueIndex] : QString();
    }
};

// The back-end client's settings as the form found them.
struct BackendClientSettings {
    QString platformUrl;
    QString loginUser;
    QString loginTissueId;
    QString loginTissueName;
    QString loginPwd;
    QString nickName;
    QString token;
    QDateTime tokenExpire;

    static BackendClientSettings current();
    void restore() const;
    // The settings as storing them without a login leaves them (UnitOrvane::SetServer):
    // trimmed, the password as given, no token, no display name.
    static BackendClientSettings Stored(const QString& url, const QString& user, const QString& tissueId,
                                        const QString& tissueName, const QString& password);
};

class BackendSettingsForm final {
public:
    enum class Page { Backend, Device };

    BackendFormFields fields;
    Page page = Page::Backend;
    bool result = false; // set by "完成" and by a successful "保存更新"
    // What "下一步" chose for the back-end client; the opener puts it in place.
    std::optional<BackendClientSettings> chosenClient;

    // Showing: fills both pages from the current device record and the
    // client's settings, shows the back-end page; returns the control to focus.
    QString show();

    // The organisation id of a list entry: its text before the first "-" (none without "-").
    static QString TissueId(const QString& entry);
    static QString TissueName(const QString& entry);

    FormStep GetTissues(); // "获取组织"
    FormStep LoginTest();  // "登录测试": keeps nothing
    FormStep Next();       // "下一步": chooses the client's settings, shows the device page
    // "保存更新": saves the device record on the back-end, the chosen one when
    // "下一步" chose one (for that call only).
    FormStep Save();
    void Finish(); // "完成"
    // "取消退出" and Esc: nothing chosen holds.
    void Cancel();
    // Enter in the password fields with a non-empty text acts as "下一步" / "保存更新".
    static bool EnterActs(const QString& text) { return !text.trimmed().isEmpty(); }

private:
    FormStep checkLogin() const;
    bool login() const;
};

// The address chooser (TFrmWeightUrl).
class AddressChooser final {
public:
    // Five address slots, the last one empty.
    static const std::array<QString, 5>& Presets();
    // "内网地址" or "外网地址", by the private-address test.
    static QString NetworkLabel(const QString& url);

    QString currentUrl; // set by the opener
    int mode = 0;       // 0 from the settings form (returns the address), 1 from the main screen (logs in)
    bool confirmed = false;
    // Mode 1: the client's settings with the new address, for the opener to put in place.
    std::optional<BackendClientSettings> chosenClient;
    QString newUrl;      // "新的后台地址:"
    QStringList entries; // the radio list "选择 网址切换 "
    int chosen = -1;

    // Showing: the list rebuilt from the filled slots, nothing chosen.
    void show();
    // Choosing an entry (-1: none) sets the new address.
    void choose(int index);
    // "保存更新".
    FormStep save();
    // "取消" and Esc.
    void cancel() {
        confirmed = false;
        chosenClient.reset();
    }

private:
    QStringList m_urls;
};

} // namespace Station
