#include "transfer/UnitPelta2.h"

#include "backend/UnitOrvane.h"
#include "transfer/FurtherClient.h"
#include "transfer/Pelta2Calls.h"

namespace UnitPelta2 {
namespace {

const FurtherClient::Client& client() {
    static const FurtherClient::Client c{ServerUrl,
                                         LoginUser,
                                         LoginPwd,
                                         nullptr,
                                         Token,
                                         TokenExpire,
                                         TokenMinutes,
                                         Profile(),
                                         "Pelta2",
                                         "30",
                                         "pelta2",
                                         false,
                                         "api/sys/login",
                                         "username",
                                         "data",
                                         nullptr,
                                         "data.token",
                                         QStringLiteral("pelta2 "),
                                         false};
    return c;
}

} // namespace

void LoadSettings() {
    FurtherClient::loadLoginSettings(client(), SettingsSection, LoginUserKey, DefaultLoginUser, LoginPwdKey,
                                     DefaultLoginPwd);
}

QString ExcelDir() {
    return UnitOrvane::ExcelDir();
}

const JsonPost::Profile& Profile() {
    static const JsonPost::Profile profile = FurtherClient::makeProfile();
    return profile;
}

bool SetServer(const QString& url, const QString& user, const QString& password, const QString& minutes,
               bool loginNow) {
    return FurtherClient::setServer(client(), url, user, password, minutes, loginNow);
}

QString ResolveUrl(const QString& url) {
    return JsonPost::ResolveUrl(ServerUrl, url);
}

void PrepareRequest(HttpHeaders& headers, bool withToken) {
    FurtherClient::prepareRequest(client(), headers, withToken);
}

void PostJson(const QString& url, const QString& json, bool withToken, QString& reply) {
    FurtherClient::postJson(client(), url, json, withToken, reply);
}

bool Login(const QString& url, const QString& user, const QString& password, bool storeToken) {
    return FurtherClient::login(client(), url, user, password, storeToken);
}

} // namespace UnitPelta2

const FurtherCalls::Backend& TPT2RecordHead::backend() {
    static const FurtherCalls::Backend b{UnitPelta2::PostJson, "data", "pageNum", "Pelta2"};
    return b;
}
