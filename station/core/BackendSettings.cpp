/*
 * Holds the logic of two dialogs without touching a widget: one edits the back-end login and this
 * weighbridge's device record, the other picks a server address. The button handlers that can be
 * refused check the fields, call UnitOrvane where needed and return a FormStep saying what to
 * show, where to focus and whether to close. In the first dialog show() fills the fields, Next()
 * logs in and keeps its choice in chosenClient, and Save() sends the record under that choice.
 * UnitOrvane's settings are shared by the whole program, so Save() swaps them for one call and
 * then puts them back.
 */
#include "station/core/BackendSettings.h"

#include "backend/UnitOrvane.h"
#include "backend/UnitOrvane_BaseLoadometer.h"
#include "foundation/JsonUtil.h"
#include "foundation/NumberFormat.h"
#include "foundation/velkLogUnit.h"
#include "foundation/velkToolUnit.h"
#include "station/core/DevicesDialog.h"
#include "station/core/Prompts.h"

namespace Station {
namespace {

const QString FormLog = QStringLiteral("velkOrvane_config");

// The messages are narrow UTF-8 literals, hence fromUtf8. closes is false, so a refusal keeps the
// form open for correction.
FormStep refuse(const char* message, const char* focus = "") {
    return FormStep{false, QString::fromUtf8(message), QString::fromUtf8(focus), false};
}

FormStep succeed(const QString& message = {}, const QString& focus = {}, bool closes = false) {
    return FormStep{true, message, focus, closes};
}

} // namespace

// The position of an entry is what gets saved as tMark, so reordering or inserting in the middle
// would change the meaning of records already stored.
const QStringList& WeighbridgeTypeEntries() {
    static const QStringList entries{QStringLiteral("通用配置"),
                                     QStringLiteral("只允许废钢送货单称重"),
                                     QStringLiteral("弹窗提醒没有送货单"),
                                     QStringLiteral("含有销售与收料"),
                                     QStringLiteral("含有销售与收料（优先送货单）"),
                                     QStringLiteral("水泥进出地磅")};
    return entries;
}

// Each text must be spelled the way the format 0.### writes it, because EmptyWeightIndex compares
// texts: an entry written 0.10 would not be found.
const QStringList& EmptyWeightEntries() {
    static const QStringList entries{QStringLiteral("0"),   QStringLiteral("0.02"), QStringLiteral("0.04"),
                                     QStringLiteral("0.1"), QStringLiteral("0.2"),  QStringLiteral("0.4"),
                                     QStringLiteral("0.8"), QStringLiteral("1")};
    return entries;
}

int EmptyWeightIndex(const QString& commParity) {
    const QString text =
        NumberFormat::format(NumberFormat::toDouble(commParity.trimmed(), 0.0), QStringLiteral("0.###"));
    // Normalising first lets different spellings meet: 0.10 becomes 0.1 and gives index 3, while
    // 0.5 is not listed, so indexOf returns -1 and index 0 is used.
    const int index = EmptyWeightEntries().indexOf(text);
    return index < 0 ? 0 : index;
}

// Values and fields are matched by position. The first seven are all strings, so a swapped pair
// would still compile; keep this order in step with the struct.
BackendClientSettings BackendClientSettings::current() {
    return BackendClientSettings{UnitOrvane::PlatformUrl,     UnitOrvane::LoginUser,  UnitOrvane::LoginTissueId,
                                 UnitOrvane::LoginTissueName, UnitOrvane::LoginPwd,   UnitOrvane::NickName,
                                 UnitOrvane::Token,           UnitOrvane::TokenExpire};
}

// Writes all eight fields, token and expiry included, so that a session goes back together with
// the address and account it belongs to.
void BackendClientSettings::restore() const {
    UnitOrvane::PlatformUrl = platformUrl;
    UnitOrvane::LoginUser = loginUser;
    UnitOrvane::LoginTissueId = loginTissueId;
    UnitOrvane::LoginTissueName = loginTissueName;
    UnitOrvane::LoginPwd = loginPwd;
    UnitOrvane::NickName = nickName;
    UnitOrvane::Token = token;
    UnitOrvane::TokenExpire = tokenExpire;
}

BackendClientSettings BackendClientSettings::Stored(const QString& url, const QString& user, const QString& tissueId,
                                                    const QString& tissueName, const QString& password) {
    BackendClientSettings s;
    s.platformUrl = url.trimmed();
    s.loginUser = user.trimmed();
    s.loginTissueId = tissueId.trimmed();
    // Unlike the other texts the name is not trimmed here; Next() passes one that TissueName has
    // already trimmed.
    s.loginTissueName = tissueName;
    s.loginPwd = password.trimmed();
    return s;
}

namespace {

// The client in place for one call of a form, then the one the lanes use
// again (with its token); what the call's login gave is kept in `chosen`.
class ChosenClientCall final {
public:
    // Does nothing when no client was chosen, and the call then runs on the live settings. It
    // holds a reference to the optional, which must outlive this object and must not be reset
    // meanwhile, or the destructor would leave the chosen settings in place.
    explicit ChosenClientCall(std::optional<BackendClientSettings>& chosen) : m_chosen(chosen) {
        if (m_chosen) {
            // The live settings have to be copied before restore() overwrites them.
            m_live = BackendClientSettings::current();
            m_chosen->restore();
        }
    }
    // The current settings are read before m_live replaces them, so a token obtained during the
    // call is there for a repeated Save(). As a destructor this also runs when the call throws and
    // the stack unwinds.
    ~ChosenClientCall() {
        if (m_chosen) {
            *m_chosen = BackendClientSettings::current();
            m_live.restore();
        }
    }
    // A copy would swap the settings back a second time, so copying is ruled out.
    ChosenClientCall(const ChosenClientCall&) = delete;
    ChosenClientCall& operator=(const ChosenClientCall&) = delete;

private:
    std::optional<BackendClientSettings>& m_chosen;
    BackendClientSettings m_live;
};

} // namespace

// ---------------------------------------------------------------------------
// Back-end settings form

QString BackendSettingsForm::show() {
    result = false;
    // A choice left from an earlier showing must not survive, as Save() would send the record to
    // that back-end.
    chosenClient.reset();

    const TOVBaseLoadometer& device = UnitOrvane::Loadometer;
    BackendFormFields& f = fields;
    f.deviceId = device.code;
    f.loadometerNo = device.loadometerNo;
    f.loadometerName = device.loadometerName;
    f.loadometerPhone = device.loadometerPhone;
    f.tMark = ListIndexFromSetting(device.tMark, WeighbridgeTypeEntries().size());
    // Any text other than 0 counts as on, an empty one included; the next flag follows the same
    // rule.
    f.commPort = device.commPort.trimmed() != QLatin1String("0");
    f.commStopBits = device.commStopBits.trimmed() != QLatin1String("0");
    f.commParity = EmptyWeightIndex(device.commParity);
    // Save() stores a digest of this password, which cannot be turned back into text, so it has to
    // be typed anew each time.
    f.reprintPassword.clear();

    f.serverIp = UnitOrvane::PlatformUrl;
    f.loginUser = UnitOrvane::LoginUser;
    f.realName = UnitOrvane::NickName;
    f.loginPwd.clear();
    f.tissues.clear();
    f.tissueIndex = -1;
    if (!UnitOrvane::LoginTissueId.trimmed().isEmpty()) {
        // Builds the same id-name form that GetTissues() lists, so TissueId and TissueName can
        // split it again and a login is possible without fetching the list.
        f.tissues << UnitOrvane::LoginTissueId.trimmed() + QLatin1Char('-') + UnitOrvane::LoginTissueName.trimmed();
        f.tissueIndex = 0;
    }

    page = Page::Backend;
    return f.serverIp.isEmpty() ? QStringLiteral("edt_serverIp") : QStringLiteral("edt_loginPwd");
}

QString BackendSettingsForm::TissueId(const QString& entry) {
    // Splitting at the first dash keeps later dashes in the name: 12-A-B gives the id 12 here and
    // the name A-B in TissueName.
    const int dash = entry.indexOf(QLatin1Char('-'));
    return dash < 0 ? QString() : entry.left(dash).trimmed();
}

QString BackendSettingsForm::TissueName(const QString& entry) {
    const int dash = entry.indexOf(QLatin1Char('-'));
    return dash < 0 ? QString() : entry.mid(dash + 1).trimmed();
}

FormStep BackendSettingsForm::GetTissues() {
    BackendFormFields& f = fields;
    if (f.serverIp.trimmed().isEmpty()) {
        return refuse("后台地址 不能为空？", "edt_serverIp");
    }
    if (f.loginUser.trimmed().isEmpty()) {
        return refuse("登录账号不能为空！", "edt_loginUser");
    }
    QString response;
    UnitOrvane::OVGetUserTissueList(f.serverIp.trimmed(), f.loginUser.trimmed(), response);
    const JsonUtil::ParseResult answer = JsonUtil::parse(response);
    // The response must be non-empty, parse and carry a zero code. Fields are changed only after
    // that, so a failed fetch keeps the earlier list and name.
    if (response.isEmpty() || !answer.ok || !JsonUtil::codeIsZero(answer.value)) {
        return refuse("获取登录组织失败？ 或 未设置组织权限");
    }
    f.realName = JsonUtil::text(answer.value, "msg");
    f.tissues.clear();
    // A data member that is missing or not an array counts as an empty list; tissueIndex then
    // becomes -1 and checkLogin() refuses until an organisation is there.
    if (const JsonUtil::Json* data = JsonUtil::member(answer.value, "data"); data != nullptr && data->is_array()) {
        for (const JsonUtil::Json& element : *data) {
            f.tissues << JsonUtil::text(element, "id") + QLatin1Char('-') + JsonUtil::text(element, "tissueName");
        }
    }
    f.tissueIndex = f.tissues.isEmpty() ? -1 : 0;
    return succeed();
}

FormStep BackendSettingsForm::checkLogin() const {
    const BackendFormFields& f = fields;
    if (f.serverIp.trimmed().isEmpty()) {
        return refuse("后台地址 不能为空？", "edt_serverIp");
    }
    if (f.loginUser.trimmed().isEmpty()) {
        return refuse("登录账号 不能为空？", "edt_loginUser");
    }
    // tissueText() is also empty when tissueIndex lies outside the list, so a missing selection is
    // refused here too.
    if (f.tissueText().trimmed().isEmpty()) {
        return refuse("登录组织 不能为空？", "edt_loginTissue");
    }
    return succeed();
}

bool BackendSettingsForm::login() const {
    const BackendFormFields& f = fields;
    // The password goes out as the MD5 hex of its trimmed text, the same value Next() keeps, so
    // later logins with the kept settings send what was accepted here.
    return UnitOrvane::Login(f.serverIp.trimmed(), f.loginUser.trimmed(), TissueId(f.tissueText()),
                             velkToolUnit::Md5LowerHex(f.loginPwd.trimmed()), false);
}

FormStep BackendSettingsForm::LoginTest() {
    if (FormStep check = checkLogin(); !check.ok) {
        return check;
    }
    return login() ? succeed(QStringLiteral("登录成功")) : refuse("登录错误，账号或密码错误");
}

FormStep BackendSettingsForm::Next() {
    if (FormStep check = checkLogin(); !check.ok) {
        return check;
    }
    // Nothing is assigned before the login succeeds, so a failed attempt leaves the page and any
    // earlier choice as they were.
    if (!login()) {
        return refuse("登录错误，账号或密码错误");
    }
    const BackendFormFields& f = fields;
    const QString tissue = f.tissueText();
    // The organisation's name and the user's display name go with it into the settings.
    chosenClient = BackendClientSettings::Stored(f.serverIp, f.loginUser, TissueId(tissue), TissueName(tissue),
                                                 velkToolUnit::Md5LowerHex(f.loginPwd.trimmed()));
    // Stored() leaves the display name empty, so it has to be added afterwards.
    chosenClient->nickName = f.realName.trimmed();
    page = Page::Device;
    velkLogUnit::WriteLogTo(QStringLiteral("后台设置 下一步: ") + chosenClient->platformUrl + QLatin1Char(' ') +
                                chosenClient->loginUser,
                            FormLog);
    return succeed(QStringLiteral("登录成功"), f.loadometerNo.isEmpty() ? QStringLiteral("edt_loadometerNo")
                                                                        : QStringLiteral("edt_reprintPassword"));
}

FormStep BackendSettingsForm::Save() {
    const BackendFormFields& f = fields;
    if (f.loadometerNo.trimmed().isEmpty()) {
        return refuse("地磅编号 不能为空？", "edt_loadometerNo");
    }
    if (f.loadometerName.trimmed().isEmpty()) {
        return refuse("地磅地址 不能为空？", "edt_loadometerName");
    }
    if (f.reprintPassword.trimmed().isEmpty()) {
        return refuse("操作密码 不能为空？", "edt_reprintPassword");
    }
    // The station asks for it on the password keypad, which types digits only.
    if (!KeypadModel::PasswordCanBeTyped(f.reprintPassword.trimmed())) {
        return refuse("操作密码 只能是数字（密码键盘只能输入数字）", "edt_reprintPassword");
    }
    TOVBaseLoadometer rec;
    rec.code = f.deviceId;
    rec.loadometerNo = f.loadometerNo.trimmed();
    rec.loadometerName = f.loadometerName.trimmed();
    rec.loadometerPhone = f.loadometerPhone.trimmed();
    rec.reprintPassword = velkToolUnit::Md5LowerHex(f.reprintPassword.trimmed());
    rec.tMark = QString::number(f.tMark);
    rec.commPort = FlagText(f.commPort);
    rec.commStopBits = FlagText(f.commStopBits);
    // The weight is saved as its text, not its index: index 3 is saved as 0.1, and an index
    // outside the list falls back to 0.
    rec.commParity = EmptyWeightEntries().value(f.commParity, EmptyWeightEntries().first());
    bool saved = false;
    {
        // The enclosing braces end the swap right after the call, so the outcome is handled and
        // logged with the lanes' settings back in place.
        const ChosenClientCall call(chosenClient);
        saved = UnitOrvane_BaseLoadometer::OVSaveLoadometerDevice(rec);
    }
    if (!saved) {
        const QString message =
            rec.resultText.trimmed().isEmpty() ? QStringLiteral("设备档案保存失败") : rec.resultText;
        velkLogUnit::WriteLogTo(QStringLiteral("设备档案保存失败: ") + message, FormLog);
        return FormStep{false, message, QString(), false};
    }
    result = true;
    return succeed({}, {}, true);
}

// Accepts what Next() chose without sending the device record; chosenClient is left set for the
// opener.
void BackendSettingsForm::Finish() {
    result = true;
}

void BackendSettingsForm::Cancel() {
    result = false;
    if (chosenClient) {
        chosenClient.reset();
        velkLogUnit::WriteLogTo(QStringLiteral("后台设置 取消: 后台设置不变 ") + UnitOrvane::PlatformUrl, FormLog);
    }
}

// ---------------------------------------------------------------------------
// Address chooser

const std::array<QString, 5>& AddressChooser::Presets() {
    // The customer's back-end from outside, on the plant's network, its second
    // outside address, this machine; the fifth slot is free.
    static const std::array<QString, 5> presets{
        QStringLiteral("http://203.0.113.26:26000/"), QStringLiteral("http://192.168.1.26:26000/"),
        QStringLiteral("http://198.51.100.26:26000/"), QStringLiteral("http://127.0.0.1:26000/"), QString()};
    return presets;
}

QString AddressChooser::NetworkLabel(const QString& url) {
    return velkToolUnit::IsPrivateNetworkUrl(url) ? QStringLiteral("内网地址") : QStringLiteral("外网地址");
}

void AddressChooser::show() {
    confirmed = false;
    chosenClient.reset();
    newUrl.clear();
    chosen = -1;
    entries.clear();
    m_urls.clear();
    // m_urls and entries grow in step, so one list index addresses both. Empty slots are skipped,
    // so that index need not equal the slot number in Presets().
    for (const QString& url : Presets()) {
        if (url.isEmpty()) {
            continue;
        }
        m_urls << url;
        entries << NetworkLabel(url) + QLatin1Char(' ') + url;
    }
}

void AddressChooser::choose(int index) {
    // Guards the m_urls access below: with four addresses 3 is accepted, while 4 or -1 becomes -1
    // and currentUrl is taken as the new address.
    chosen = index >= 0 && index < m_urls.size() ? index : -1;
    newUrl = chosen >= 0 ? m_urls[chosen] : currentUrl;
}

FormStep AddressChooser::save() {
    // show() clears newUrl, so saving before anything was chosen ends here.
    if (newUrl.trimmed().isEmpty()) {
        return FormStep{false, QStringLiteral("选择 新的网址？"), QStringLiteral("RadioGroup_url"), false};
    }
    QString message;
    // In other modes no login is tried and chosenClient stays empty; the outcome is newUrl alone.
    if (mode == 1) {
        // Only the address is new; account, organisation and password are the live ones, and
        // LoginPwd is passed as held, without hashing it again.
        if (!UnitOrvane::Login(newUrl, UnitOrvane::LoginUser, UnitOrvane::LoginTissueId, UnitOrvane::LoginPwd, false)) {
            return FormStep{false, QStringLiteral("登录错误，账号或密码错误【或网络不通】"), QString(), false};
        }
        message = QStringLiteral("登录成功");
        chosenClient = BackendClientSettings::Stored(newUrl, UnitOrvane::LoginUser, UnitOrvane::LoginTissueId,
                                                     UnitOrvane::LoginTissueName, UnitOrvane::LoginPwd);
        velkLogUnit::WriteLogTo(QStringLiteral("称重服务器网址切换: ") + chosenClient->platformUrl, FormLog);
    }
    confirmed = true;
    return FormStep{true, message, QString(), true};
}

} // namespace Station
