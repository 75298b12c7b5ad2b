// The back-end settings form and the address chooser against the fake
// weighing back-end on loopback: what they show, what they send, what they
// store in the back-end client and what a cancel leaves behind.

#include "station/core/BackendSettings.h"
#include "backend/UnitOrvane.h"
#include "foundation/JsonUtil.h"
#include "foundation/velkToolUnit.h"
#include "tests/fakes/FakeWeighingBackend.h"

#include <gtest/gtest.h>

using Station::AddressChooser;
using Station::BackendSettingsForm;

namespace {

// Takes only the value out of the parse result, so a body that does not parse is not reported
// here; the field comparisons in the tests have to catch it.
JsonUtil::Json body(const FakeHttpServer::Recorded& r) {
    return JsonUtil::parse(r.text()).value;
}

// A port on loopback where nothing listens.
QString deadUrl() {
    int port = 0;
    {
        // Leaving the block destroys this server, so its port number is left without a listener by
        // the time the address is built from it.
        FakeHttpServer gone;
        port = gone.port();
    }
    return QStringLiteral("http://127.0.0.1:%1/").arg(port);
}

// The form and the chooser work on the static members of UnitOrvane, which outlive a test, so the
// fixture sets known values before each one. The fake back-end is a member and therefore built
// before SetUp runs: what SetUp assigns wins over anything the fake's construction leaves there.
class BackendSettings : public ::testing::Test {
protected:
    void SetUp() override {
        UnitOrvane::Loadometer = TOVBaseLoadometer();
        UnitOrvane::Loadometer.code = QStringLiteral("DEV-1");
        UnitOrvane::Loadometer.loadometerNo = QStringLiteral("DB01");
        UnitOrvane::Loadometer.loadometerName = QStringLiteral("东门");
        UnitOrvane::Loadometer.commPort = QStringLiteral("1");
        // The two switches get opposite values, so a form that mixes them up is noticed.
        UnitOrvane::Loadometer.commStopBits = QStringLiteral("0");
        UnitOrvane::LoginTissueId = QStringLiteral("7");
        UnitOrvane::LoginTissueName = QStringLiteral("一厂");
        UnitOrvane::Token = QStringLiteral("old-token");
        // The expiry lies an hour ahead, so old-token does not run out during a test. A token that
        // still reads old-token at the end shows that no login was stored in the live client.
        UnitOrvane::TokenExpire = QDateTime::currentDateTime().addSecs(3600);
        UnitOrvane::NickName = QStringLiteral("旧名");
    }
    // Puts back the device record alone; the login values are assigned afresh by the next SetUp.
    void TearDown() override { UnitOrvane::Loadometer = TOVBaseLoadometer(); }

    // A form shown and filled in as the operator would up to the login.
    BackendSettingsForm typedIn() {
        BackendSettingsForm form;
        // show() has to come before the typing because it fills the fields from the device and the
        // client. The blanks around the password are deliberate: the digest tests expect that of
        // 123456 without them.
        form.show();
        form.fields.loginPwd = QStringLiteral(" 123456 ");
        return form;
    }

    FakeWeighingBackend fake;
};

} // namespace

TEST_F(BackendSettings, ShowingFillsBothPagesFromTheDeviceAndTheClient) {
    struct Case {
        const char* commParity;
        const char* tMark;
        int parityIndex; // in "0", "0.02", "0.04", "0.1", …
        int markIndex;
    };
    // The parity is matched as a number, not as text: "0.020" finds the entry 0.02 at index 1 and
    // " 0.1000 " finds 0.1 at index 3. A value outside the list (0.3) or no number at all (abc)
    // falls back to index 0. The mark is its own index, with 7, -1 and x falling back to 0.
    const Case cases[] = {
        {"0.020", "3", 1, 3}, {"0.3", "7", 0, 0}, {" 0.1000 ", "-1", 3, 0}, {"abc", "x", 0, 0}, {"1", "5", 7, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commParity);
        UnitOrvane::Loadometer.commParity = QString::fromUtf8(c.commParity);
        UnitOrvane::Loadometer.tMark = QString::fromUtf8(c.tMark);
        BackendSettingsForm form;
        // Typed before show() to prove that opening the form empties the operator password, rather
        // than finding it empty by default.
        form.fields.reprintPassword = QStringLiteral("left over");
        // show() returns the name of the control that gets the focus: the password when an address
        // is known, the address box when there is none, as the end of this test checks.
        EXPECT_EQ(form.show(), "edt_loginPwd");
        EXPECT_EQ(form.fields.commParity, c.parityIndex);
        EXPECT_EQ(form.fields.tMark, c.markIndex);
        EXPECT_EQ(form.page, BackendSettingsForm::Page::Backend);
        EXPECT_FALSE(form.result);
        EXPECT_EQ(form.fields.deviceId, "DEV-1");
        EXPECT_EQ(form.fields.loadometerNo, "DB01");
        EXPECT_TRUE(form.fields.commPort);
        EXPECT_FALSE(form.fields.commStopBits);
        EXPECT_EQ(form.fields.reprintPassword, "");
        EXPECT_EQ(form.fields.serverIp, fake.server().url());
        EXPECT_EQ(form.fields.loginUser, "Admin");
        EXPECT_EQ(form.fields.realName, "旧名");
        // The client remembers a single organisation, so before any fetch the list holds just that
        // one, written as id, hyphen and name, and it is selected.
        EXPECT_EQ(form.fields.tissues, QStringList{QStringLiteral("7-一厂")});
        EXPECT_EQ(form.fields.tissueIndex, 0);
    }
    // With no organisation id the list stays empty and the index is -1, although LoginTissueName
    // still has a value. The missing address moves the focus.
    UnitOrvane::LoginTissueId.clear();
    UnitOrvane::PlatformUrl.clear();
    BackendSettingsForm form;
    EXPECT_EQ(form.show(), "edt_serverIp");
    EXPECT_TRUE(form.fields.tissues.isEmpty());
    EXPECT_EQ(form.fields.tissueIndex, -1);
}

TEST_F(BackendSettings, OrganisationsAreFetchedForTheTypedUser) {
    // One id is a JSON number and the other a string; both must end up as the text before the
    // hyphen. The user's real name arrives in msg, not in data.
    fake.server().on(
        "/api/sys/getUserTissueList",
        R"({"code":0,"msg":"张三","data":[{"id":3,"tissueName":"水泥厂"},{"id":"9","tissueName":"矿山"}]})");
    BackendSettingsForm form = typedIn();
    // The blanks must be gone from the request, which is checked against "zhang" below.
    form.fields.loginUser = QStringLiteral(" zhang ");
    const Station::FormStep step = form.GetTissues();
    EXPECT_TRUE(step.ok);
    EXPECT_EQ(form.fields.realName, "张三");
    EXPECT_EQ(form.fields.tissues, QStringList({QStringLiteral("3-水泥厂"), QStringLiteral("9-矿山")}));
    EXPECT_EQ(form.fields.tissueIndex, 0);
    EXPECT_EQ(body(fake.server().last("/api/sys/getUserTissueList"))["username"], "zhang");

    // On a refusal the form shows its own fixed text instead of the back-end's msg, and the two
    // organisations fetched before remain selectable.
    fake.server().on("/api/sys/getUserTissueList", R"({"code":500,"msg":"无权限"})");
    const Station::FormStep refused = form.GetTissues();
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message, "获取登录组织失败？ 或 未设置组织权限");
    EXPECT_EQ(form.fields.tissues.size(), 2); // kept

    form.fields.loginUser.clear();
    EXPECT_EQ(form.GetTissues().message, "登录账号不能为空！");
    // The user is still empty from the step above, so getting the address message here shows that
    // the address is checked first.
    form.fields.serverIp = QStringLiteral("  ");
    const Station::FormStep noAddress = form.GetTissues();
    EXPECT_EQ(noAddress.message, "后台地址 不能为空？");
    EXPECT_EQ(noAddress.focus, "edt_serverIp");
}

TEST_F(BackendSettings, TheLoginTestSendsTheDigestAndKeepsNothing) {
    BackendSettingsForm form = typedIn();
    // The list is filled by hand, without a fetch: one entry with an id before the hyphen and one
    // without a hyphen.
    form.fields.tissues = QStringList{QStringLiteral("12-二厂"), QStringLiteral("总部")};
    const QString urlBefore = UnitOrvane::PlatformUrl;

    form.fields.tissueIndex = 0;
    EXPECT_EQ(form.LoginTest().message, "登录成功");
    JsonUtil::Json sent = body(fake.server().last("/api/sys/login"));
    EXPECT_EQ(sent["username"], "Admin");
    // What travels is the lower-case MD5 of the trimmed password, never the typed text.
    EXPECT_EQ(sent["password"], velkToolUnit::Md5LowerHex(QStringLiteral("123456")).toStdString());
    EXPECT_EQ(sent["loginTissueId"], "12");

    // An organisation without "-" has no id: the login goes without one.
    form.fields.tissueIndex = 1;
    EXPECT_TRUE(form.LoginTest().ok);
    sent = body(fake.server().last("/api/sys/login"));
    EXPECT_FALSE(sent.contains("loginTissueId"));

    // Two logins have succeeded by now, yet neither the token they returned nor the typed address
    // and password may reach the live client.
    EXPECT_EQ(UnitOrvane::Token, "old-token");
    EXPECT_EQ(UnitOrvane::PlatformUrl, urlBefore);
    EXPECT_EQ(UnitOrvane::LoginPwd, FakeWeighingBackend::Password);

    // The same address gets a new scripted answer. The form words the error itself and does not
    // repeat the back-end's msg.
    fake.server().on("/api/sys/login", R"({"code":401,"msg":"密码错误"})");
    const Station::FormStep wrong = form.LoginTest();
    EXPECT_FALSE(wrong.ok);
    EXPECT_EQ(wrong.message, "登录错误，账号或密码错误");
}

TEST_F(BackendSettings, LoginChecksComeBeforeAnyRequest) {
    struct Case {
        const char* what;
        // A pointer to member lets one loop blank a different field in each case.
        QString Station::BackendFormFields::*field;
        const char* message;
        const char* focus;
    };
    const Case cases[] = {
        {"address", &Station::BackendFormFields::serverIp, "后台地址 不能为空？", "edt_serverIp"},
        {"user", &Station::BackendFormFields::loginUser, "登录账号 不能为空？", "edt_loginUser"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The login test and the next step must make the same checks with the same texts and
        // focus, so each case runs through both.
        for (bool next : {false, true}) {
            BackendSettingsForm form = typedIn();
            // A lone blank counts as empty. The form is new in every round, so just this one field
            // is missing.
            form.fields.*c.field = QStringLiteral(" ");
            const Station::FormStep step = next ? form.Next() : form.LoginTest();
            EXPECT_EQ(step.message, QString::fromUtf8(c.message));
            EXPECT_EQ(step.focus, QString::fromUtf8(c.focus));
        }
    }
    BackendSettingsForm form = typedIn();
    // Address, user and password are filled in here, which leaves the missing organisation as the
    // reason for the refusal.
    form.fields.tissues.clear();
    form.fields.tissueIndex = -1;
    EXPECT_EQ(form.Next().message, "登录组织 不能为空？");
    // Covers the whole test: two fields times two buttons plus the last call make five refused
    // attempts, and none of them may have reached the back-end.
    EXPECT_EQ(fake.logins(), 0);
    EXPECT_EQ(form.page, BackendSettingsForm::Page::Backend);
}

// "下一步" chooses the client's settings for the opener; the client the lanes
// use stays as it is, and a cancel leaves nothing chosen.
TEST_F(BackendSettings, NextChoosesTheClientsSettingsAndLeavesTheLiveClientAlone) {
    // A second server makes it visible where the login goes: the typed address must get it, and
    // the back-end of the live client must not.
    FakeHttpServer other;
    other.on("/api/sys/login", FakeWeighingBackend::loginAnswer());
    const QString oldUrl = UnitOrvane::PlatformUrl;
    // Used after the successful step, after the cancel and after the failed login. It names the
    // fields one by one, so a setting added to the client needs its own line here.
    const auto expectLiveClientUnchanged = [&] {
        EXPECT_EQ(UnitOrvane::PlatformUrl, oldUrl);
        EXPECT_EQ(UnitOrvane::LoginUser, "Admin");
        EXPECT_EQ(UnitOrvane::LoginTissueId, "7");
        EXPECT_EQ(UnitOrvane::LoginTissueName, "一厂");
        EXPECT_EQ(UnitOrvane::LoginPwd, FakeWeighingBackend::Password);
        EXPECT_EQ(UnitOrvane::NickName, "旧名");
        EXPECT_EQ(UnitOrvane::Token, "old-token");
    };

    BackendSettingsForm form = typedIn();
    // The blanks are trimmed before use: the chosen address is compared with the bare one below.
    form.fields.serverIp = QStringLiteral(" ") + other.url() + QStringLiteral(" ");
    form.fields.loginUser = QStringLiteral("zhang");
    form.fields.realName = QStringLiteral("张三");
    form.fields.tissues = QStringList{QStringLiteral("3-水泥厂")};
    form.fields.tissueIndex = 0;
    const Station::FormStep step = form.Next();
    EXPECT_TRUE(step.ok);
    EXPECT_EQ(step.message, "登录成功");
    EXPECT_EQ(step.focus, "edt_reprintPassword");
    EXPECT_EQ(form.page, BackendSettingsForm::Page::Device);
    EXPECT_EQ(other.count("/api/sys/login"), 1);
    EXPECT_EQ(fake.logins(), 0);
    // ASSERT stops the test here, because the lines below dereference the optional.
    ASSERT_TRUE(form.chosenClient.has_value());
    EXPECT_EQ(form.chosenClient->platformUrl, other.url());
    EXPECT_EQ(form.chosenClient->loginUser, "zhang");
    // The entry "3-水泥厂" is split at the hyphen, giving the id 3 and the name 水泥厂.
    EXPECT_EQ(form.chosenClient->loginTissueId, "3");
    EXPECT_EQ(form.chosenClient->loginTissueName, "水泥厂");
    EXPECT_EQ(form.chosenClient->loginPwd, velkToolUnit::Md5LowerHex(QStringLiteral("123456")));
    EXPECT_EQ(form.chosenClient->nickName, "张三");
    EXPECT_TRUE(form.chosenClient->token.isEmpty()); // the first call logs in with the new settings
    expectLiveClientUnchanged();

    // A cancel after a successful step has to drop the choice; otherwise the opener could still
    // find settings to put in place.
    form.Cancel();
    EXPECT_FALSE(form.result);
    EXPECT_FALSE(form.chosenClient.has_value());
    expectLiveClientUnchanged();

    // A failed login chooses nothing.
    other.on("/api/sys/login", R"({"code":401,"msg":"密码错误"})");
    BackendSettingsForm again = typedIn();
    // The organisation comes from the client this time, so address, user, password and
    // organisation are all present and the refusal is the server's.
    again.fields.serverIp = other.url();
    EXPECT_EQ(again.Next().message, "登录错误，账号或密码错误");
    EXPECT_EQ(again.page, BackendSettingsForm::Page::Backend);
    EXPECT_FALSE(again.chosenClient.has_value());
    expectLiveClientUnchanged();
}

TEST_F(BackendSettings, SaveSendsTheDeviceRecordAndSetsTheResult) {
    fake.server().on("/api/sys/base/saveBaseLoadometerDevice", R"({"code":0,"msg":"ok"})");
    BackendSettingsForm form = typedIn();
    // Save below goes to the client this step chooses, so there is no point in continuing when the
    // step fails.
    ASSERT_TRUE(form.Next().ok);
    form.fields.loadometerNo = QStringLiteral(" DB02 ");
    form.fields.loadometerName = QStringLiteral("西门");
    form.fields.loadometerPhone = QStringLiteral(" 123 ");
    // The combo boxes and switches go back to the device's text form, the reverse of what show()
    // does: index 5 is sent as "5", parity index 1 as "0.02", and the switches as "0" and "1".
    form.fields.tMark = 5;
    form.fields.commParity = 1;
    form.fields.commPort = false;
    form.fields.commStopBits = true;
    form.fields.reprintPassword = QStringLiteral(" 8888 ");
    const Station::FormStep step = form.Save();
    // Three separate outcomes: the step succeeded, the form should close, and the opener is told
    // that it was accepted.
    EXPECT_TRUE(step.ok);
    EXPECT_TRUE(step.closes);
    EXPECT_TRUE(form.result);
    const JsonUtil::Json sent = body(fake.server().last("/api/sys/base/saveBaseLoadometerDevice"));
    EXPECT_EQ(sent["deviceId"], "DEV-1");
    EXPECT_EQ(sent["loadometerNo"], "DB02");
    EXPECT_EQ(sent["loadometerName"], "西门");
    EXPECT_EQ(sent["loadometerPhone"], "123");
    EXPECT_EQ(sent["tMark"], "5");
    EXPECT_EQ(sent["commParity"], "0.02");
    EXPECT_EQ(sent["commPort"], "0");
    EXPECT_EQ(sent["commStopBits"], "1");
    // Like the login password, the operator password is trimmed and then sent as its digest.
    EXPECT_EQ(sent["reprintPassword"], velkToolUnit::Md5LowerHex(QStringLiteral("8888")).toStdString());
    // The call went to the back-end "下一步" chose, with a fresh login; the
    // live client keeps its own token, and the chosen one keeps the login's.
    EXPECT_EQ(fake.server().last("/api/sys/base/saveBaseLoadometerDevice").header("token"), FakeWeighingBackend::Token);
    EXPECT_EQ(UnitOrvane::Token, "old-token");
    ASSERT_TRUE(form.chosenClient.has_value());
    EXPECT_EQ(form.chosenClient->token.toStdString(), FakeWeighingBackend::Token);
}

TEST_F(BackendSettings, SaveRefusesMissingFieldsWithoutARequestAndShowsTheBackendsMessage) {
    struct Case {
        QString Station::BackendFormFields::*field;
        const char* message;
        const char* focus;
    };
    const Case cases[] = {
        {&Station::BackendFormFields::loadometerNo, "地磅编号 不能为空？", "edt_loadometerNo"},
        {&Station::BackendFormFields::loadometerName, "地磅地址 不能为空？", "edt_loadometerName"},
        // Refused even though the back-end already has an operator password.
        {&Station::BackendFormFields::reprintPassword, "操作密码 不能为空？", "edt_reprintPassword"},
    };
    // The record already holds a password when the form opens, so the last case shows that the
    // stored one does not stand in for a typed one.
    UnitOrvane::Loadometer.reprintPassword = QStringLiteral("0123456789abcdef0123456789abcdef");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        BackendSettingsForm form;
        form.show();
        // The password is typed first and the case's field blanked afterwards, so in the last case
        // the blank replaces it. The other cases have the password and fail on their own field.
        form.fields.reprintPassword = QStringLiteral("8888");
        form.fields.*c.field = QStringLiteral("  ");
        const Station::FormStep step = form.Save();
        EXPECT_FALSE(step.ok);
        EXPECT_EQ(step.message, QString::fromUtf8(c.message));
        EXPECT_EQ(step.focus, QString::fromUtf8(c.focus));
        EXPECT_FALSE(form.result);
    }
    // Checked after the loop, so it covers all three cases; not even a login may have been sent.
    EXPECT_EQ(fake.server().count("/api/sys/base/saveBaseLoadometerDevice"), 0);
    EXPECT_EQ(fake.logins(), 0);

    // With the fields complete, the request goes out even though no client was chosen first. Here
    // the back-end's msg is shown as it came, unlike in the login, and the form stays open.
    fake.server().on("/api/sys/base/saveBaseLoadometerDevice", R"({"code":500,"msg":"地磅编号已存在"})");
    BackendSettingsForm form;
    form.show();
    form.fields.reprintPassword = QStringLiteral("8888");
    const Station::FormStep step = form.Save();
    EXPECT_FALSE(step.ok);
    EXPECT_FALSE(step.closes);
    EXPECT_EQ(step.message, "地磅编号已存在");
    EXPECT_FALSE(form.result);

    form.Finish();
    EXPECT_TRUE(form.result); // "完成" closes with the result, without saving
}

TEST_F(BackendSettings, TheChooserListsThePresetsByNetwork) {
    // The last preset is an empty slot, which is why the list below has four entries while there
    // is a preset at index 4.
    EXPECT_TRUE(AddressChooser::Presets()[4].isEmpty());
    EXPECT_EQ(AddressChooser::Presets()[3], "http://127.0.0.1:26000/");
    AddressChooser chooser;
    chooser.currentUrl = QStringLiteral("http://10.1.1.1:26000/");
    chooser.show();
    // ASSERT because the entries are indexed right after it.
    ASSERT_EQ(chooser.entries.size(), 4);
    EXPECT_EQ(chooser.entries[0], "外网地址 " + AddressChooser::Presets()[0]);
    EXPECT_EQ(chooser.entries[1], "内网地址 " + AddressChooser::Presets()[1]);
    EXPECT_EQ(chooser.entries[3], "内网地址 http://127.0.0.1:26000/");
    for (const QString& url : AddressChooser::Presets()) {
        if (!url.isEmpty()) {
            EXPECT_TRUE(url.endsWith(QStringLiteral(":26000/"))) << url.toStdString();
        }
    }
    // The scheme is written in capitals to show that the network is recognised whatever the case
    // of the address.
    EXPECT_EQ(AddressChooser::NetworkLabel(QStringLiteral("HTTP://192.168.1.5:26000/")), "内网地址");

    // Nothing has been picked since show(), so save() asks for an address and confirms nothing.
    EXPECT_EQ(chooser.save().message, "选择 新的网址？");
    EXPECT_FALSE(chooser.confirmed);
    // The entry shows a label in front of the address; choosing it must yield the bare address.
    chooser.choose(2);
    EXPECT_EQ(chooser.newUrl, AddressChooser::Presets()[2]);
    chooser.choose(-1); // no entry: the current address
    EXPECT_EQ(chooser.newUrl, "http://10.1.1.1:26000/");
}

TEST_F(BackendSettings, FromTheMainScreenTheChooserLogsInBeforeItTakesTheAddress) {
    const QString oldUrl = UnitOrvane::PlatformUrl;
    {
        SCOPED_TRACE("a new address that does not answer keeps the old settings");
        AddressChooser chooser;
        chooser.currentUrl = oldUrl;
        // Mode 1 is the opening from the main screen, where save() has to log in; mode 0, in the
        // last block, skips the login.
        chooser.mode = 1;
        chooser.show();
        // newUrl is set directly because this address is not among the presets.
        chooser.newUrl = deadUrl();
        const Station::FormStep step = chooser.save();
        EXPECT_FALSE(step.ok);
        EXPECT_FALSE(step.closes);
        EXPECT_EQ(step.message, "登录错误，账号或密码错误【或网络不通】");
        EXPECT_FALSE(chooser.confirmed);
        EXPECT_EQ(UnitOrvane::PlatformUrl, oldUrl);
        EXPECT_EQ(UnitOrvane::Token, "old-token");
    }
    {
        SCOPED_TRACE("a new address that answers is stored");
        FakeHttpServer other;
        other.on("/api/sys/login", FakeWeighingBackend::loginAnswer());
        AddressChooser chooser;
        chooser.currentUrl = oldUrl;
        chooser.mode = 1;
        chooser.show();
        chooser.newUrl = other.url();
        const Station::FormStep step = chooser.save();
        EXPECT_TRUE(step.ok);
        EXPECT_EQ(step.message, "登录成功");
        EXPECT_TRUE(chooser.confirmed);
        // The login uses what the live client holds. Its stored password is sent as it is, since
        // digesting it a second time would not match.
        const JsonUtil::Json sent = body(other.last("/api/sys/login"));
        EXPECT_EQ(sent["username"], "Admin");
        EXPECT_EQ(sent["password"], FakeWeighingBackend::Password.toStdString());
        EXPECT_EQ(sent["loginTissueId"], "7");
        // Chosen for the opener, which puts it in place once the lanes are free.
        ASSERT_TRUE(chooser.chosenClient.has_value());
        EXPECT_EQ(chooser.chosenClient->platformUrl, other.url());
        EXPECT_EQ(chooser.chosenClient->loginTissueId, "7");
        EXPECT_EQ(chooser.chosenClient->loginPwd, FakeWeighingBackend::Password);
        // The token of this trial login is not handed over, so the chosen settings start without
        // one.
        EXPECT_TRUE(chooser.chosenClient->token.isEmpty());
        EXPECT_EQ(UnitOrvane::PlatformUrl, oldUrl);
        EXPECT_EQ(UnitOrvane::Token, "old-token");
    }
    {
        SCOPED_TRACE("from the settings form it only returns the address");
        // Assigned again so that this block does not depend on what the one before left.
        UnitOrvane::PlatformUrl = oldUrl;
        AddressChooser chooser;
        chooser.currentUrl = oldUrl;
        chooser.mode = 0;
        chooser.show();
        // Nothing answers at this address, so a successful save() proves that no login was
        // attempted.
        chooser.newUrl = deadUrl();
        EXPECT_TRUE(chooser.save().ok);
        EXPECT_TRUE(chooser.confirmed);
        EXPECT_FALSE(chooser.chosenClient.has_value());
        EXPECT_EQ(UnitOrvane::PlatformUrl, oldUrl);
    }
}
