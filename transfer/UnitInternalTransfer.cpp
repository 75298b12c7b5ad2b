/*
 * Ties the shared further-back-end client to this back-end's program-wide settings and session.
 * One description, built on first use, refers to the header's variables, and the functions below
 * pass it on to FurtherClient. A new ServerUrl or Token is therefore seen by the next call without
 * rebuilding anything. The record head's backend row names PostJson, so record calls run on the
 * same session as direct posts.
 */
#include "transfer/UnitInternalTransfer.h"

#include "platform/app/AppPaths.h"
#include "transfer/FurtherClient.h"
#include "transfer/InternalTransferCalls.h"

#include <QDir>

namespace UnitInternalTransfer {
namespace {

const FurtherClient::Client& client() {
    // The values are positional and follow the member order of FurtherClient::Client. Many
    // neighbours are plain texts, so two swapped ones would still compile. The "2" is the expiry
    // code: an answer with that code ends the token.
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
    // Built once and kept for the program's life, which client() relies on because it stores a
    // reference to it and no copy.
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

bool Login(const QString& url, const QString& userNo, const QString& password, bool storeToken) {
    // The url argument is used here, not ServerUrl, so a login can be tried against another
    // server; without storeToken the stored session stays.
    return FurtherClient::login(client(), url, userNo, password, storeToken);
}

} // namespace UnitInternalTransfer

const FurtherCalls::Backend& TITRecordHead::backend() {
    static const FurtherCalls::Backend b{UnitInternalTransfer::PostJson, "result", "pageNumber", "InternalTransfer"};
    return b;
}
