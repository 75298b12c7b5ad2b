#include "transfer/UnitInternalTransfer.h"

#include "platform/app/AppPaths.h"
#include "transfer/FurtherClient.h"
#include "transfer/InternalTransferCalls.h"

#include <QDir>

namespace UnitInternalTransfer {
namespace {

using JsonUtil::Json;

const QString Refused = QStringLiteral("服务拒绝访问！请重新登录");

const FurtherClient::Client& client() {
    static const FurtherClient::Client c{ServerUrl,
                                         LoginUser,
                                         LoginPwd,
                                         &Client,
                                         Token,
                                         TokenExpire,
                                         TokenMinutes,
                                         Profile(),
                                         "InternalTransfer",
                                         "2",
                                         "InternalTransfer",
                                         true,
                                         "sso/login",
                                         "userNo",
                                         "result",
                                         "result.Client",
                                         "result.Token",
                                         QStringLiteral("内部转运 "),
                                         true};
    return c;
}

} // namespace

void LoadSettings() {
    FurtherClient::loadLoginSettings(client(), SettingsSection, LoginUserKey, DefaultLoginUser, LoginPwdKey,
                                     DefaultLoginPwd);
}

QString ExcelDir() {
    const QString dir = AppPaths::inProgramDir(QStringLiteral("Excel"));
    QDir().mkpath(dir);
    return dir;
}

const JsonPost::Profile& Profile() {
    static const JsonPost::Profile profile = [] {
        JsonPost::Profile p;
        p.errorObject = Json::object({{"code", -1}, {"_COMMON_CODE_", ""}});
        p.reasonKey = QStringLiteral("msg");
        p.headers = JsonPost::browserHeaders(JsonPost::JsonContentType, QByteArrayLiteral("keep-alive"));
        p.connectTimeoutMs = 5000;
        p.readTimeoutMs = 5000;
        p.letEventsRun = true;
        p.failureRules = {
            {500, false, "500", QStringLiteral("服务错误！请稍等后，再测试！"), false},
            {401, true, "401", Refused, true},
            {403, true, "403", Refused, true},
            {404, false, "404", QStringLiteral("未能连接主服务器,查看网络连接！"), false},
        };
        return p;
    }();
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

bool Login(const QString& url, const QString& userNo, const QString& password, bool storeToken) {
    return FurtherClient::login(client(), url, userNo, password, storeToken);
}

} // namespace UnitInternalTransfer

const FurtherCalls::Backend& TITRecordHead::backend() {
    static const FurtherCalls::Backend b{UnitInternalTransfer::PostJson, "result", "pageNumber", "InternalTransfer"};
    return b;
}
