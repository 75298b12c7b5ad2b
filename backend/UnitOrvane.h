#pragma once
// The weighing back-end client: program-wide state (server address, login,
// token, the current device record and the configuration items) and the JSON
// POST through which every call to that back-end goes. User-interface thread
// only.

#include "backend/CallOutcome.h"
#include "backend/UnitOrvane_BaseLoadometer.h"
#include "foundation/JsonPost.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace UnitOrvane {

inline QString PlatformUrl = QStringLiteral("http://127.0.0.1:26000/");
inline QString LoginUser = QStringLiteral("Admin");
inline QString LoginTissueId;
inline QString LoginTissueName;
inline QString LoginPwd; // sent as it stands; never logged or shown
inline QString Token;
inline QDateTime TokenExpire; // invalid = expired
inline QString NickName;

// The default operator password as shipped, in its stored form only (the
// lower-case hexadecimal MD5 of the lower-case hexadecimal MD5 of the
// password).
inline const QString ShippedReprintPwd = QStringLiteral("6da99326b88da85bc9639457cd22cb0d");
// The default operator password in stored form: a station setting
// ("OV_DefaultReprintPwd"), the shipped one when the settings have none.
inline QString DefaultReprintPwd = ShippedReprintPwd;
// The operator password in stored form: the default from the settings, which
// the device record replaces.
inline QString ReprintPwd = ShippedReprintPwd;

// <program>/Excel (created when missing) and the ticket logo in it.
QString ExcelDir();
QString LogoFile();

// The current device record.
inline TOVBaseLoadometer Loadometer;

// The configuration items, named after their configNo.
inline TOVBaseConfig ConfigItem(const QString& configNo, const QString& configName = {}) {
    TOVBaseConfig item;
    item.configNo = configNo;
    item.configName = configName;
    return item;
}
inline TOVBaseConfig OVConfig_Download = ConfigItem(QStringLiteral("Download"));
inline TOVBaseConfig OVConfig_operatePWD = ConfigItem(QStringLiteral("operatePWD"));
inline TOVBaseConfig OVConfig_updateWeight = ConfigItem(QStringLiteral("updateWeight"));
inline TOVBaseConfig OVConfig_printCompany = ConfigItem(QStringLiteral("printCompany"));
inline TOVBaseConfig OVConfig_printSubTitle = ConfigItem(QStringLiteral("printSubTitle"));
inline TOVBaseConfig OVConfig_printTimeLen = ConfigItem(QStringLiteral("printTimeLen"));
inline TOVBaseConfig OVConfig_enableSpeech = ConfigItem(QStringLiteral("enableSpeech"), QStringLiteral("1"));
inline TOVBaseConfig OVConfig_printMode = ConfigItem(QStringLiteral("printMode"), QStringLiteral("PrintOut"));
inline TOVBaseConfig OVConfig_internalTransfer = ConfigItem(QStringLiteral("internalTransfer"));
inline TOVBaseConfig OVConfig_internalTransferExternal = ConfigItem(QStringLiteral("internalTransferExternal"));
inline TOVBaseConfig OVConfig_Pelta2 = ConfigItem(QStringLiteral("Pelta2"));
inline TOVBaseConfig OVConfig_Pelta2External = ConfigItem(QStringLiteral("Pelta2External"));
inline TOVBaseConfig OVConfig_arriveType = ConfigItem(QStringLiteral("arriveType"));
inline TOVBaseConfig OVConfig_enablePopup = ConfigItem(QStringLiteral("enablePopup"));
inline TOVBaseConfig OVConfig_enableNFCMaterialCar = ConfigItem(QStringLiteral("enableNFCMaterialCar"));
inline TOVBaseConfig OVConfig_enableBaseInLoad = ConfigItem(QStringLiteral("enableBaseInLoad"));
inline TOVBaseConfig OVConfig_enableBaseInLoad2 = ConfigItem(QStringLiteral("enableBaseInLoad2"));
inline TOVBaseConfig OVConfig_enableCarRepeat = ConfigItem(QStringLiteral("enableCarRepeat"));
inline TOVBaseConfig OVConfig_netWeightRate = ConfigItem(QStringLiteral("netWeightRate"));
inline TOVBaseConfig OVConfig_netWeightRateMin = ConfigItem(QStringLiteral("netWeightRateMin"));
inline TOVBaseConfig OVConfig_enableSteel_hxg = ConfigItem(QStringLiteral("enableSteel_hxg"));
inline TOVBaseConfig OVConfig_enableSteel_gzg = ConfigItem(QStringLiteral("enableSteel_gzg"));
inline TOVBaseConfig OVConfig_qrcodeInternalTransfer = ConfigItem(QStringLiteral("qrcodeInternalTransfer"));
inline TOVBaseConfig OVConfig_pelta2_nfcFlag = ConfigItem(QStringLiteral("pelta2_nfcFlag"));

// The 19 items that the configuration load fills, in table order.
const QList<TOVBaseConfig*>& LoadedConfigItems();

// The transport profile of this back-end (5 s or, long, 30 s time-outs).
const JsonPost::Profile& Profile(bool longTimeouts = false);

// Stores the trimmed url, user, tissue id and password, forgets the token.
// False when url or user is empty; with doLogin the result of the login.
bool SetServer(const QString& url, const QString& user, const QString& tissueId, const QString& password, bool doLogin);
// A path joined to PlatformUrl; a full address ("http:"/"https:") unchanged.
QString ResolveUrl(const QString& url);
// Appends the token headers for withToken, logging in first when the token is
// missing or stale.
void PrepareRequest(HttpHeaders& headers, bool withToken);
// The code of an answer of this back-end: 0 when it is the success code
// ("code" read as text is "0"), else the code the back-end refused with (a
// number or a text spelling an integer). None when the answer says neither:
// it is no JSON object, or its code is missing, null, of another kind, beyond
// int, -1 (the client-made error object's code) or a zero of another spelling.
std::optional<int> AnswerCode(const JsonUtil::Json& answer);
// The reason of an answer without such a code that brings no message of its
// own.
inline const QString NoAnswerCodeText = QStringLiteral("返回数据缺少有效的code");

// The POST: response is always set, to the server's text or to the
// client-made error object {"code", "_COMMON_CODE_", "msg"}. Returns what the
// call came to: answered (code "0"), refused (another code, see AnswerCode)
// or no answer (no readable answer, an answer without a code of its own, an
// HTTP error status, nothing sent, or answer code "403" to a request with
// token: the login was refused, not the request). A request with token whose
// token the back-end ended (answer code "403", HTTP 401) is sent once more
// after a new login, and what that second send came to is returned; when the
// new login fails it is not sent again.
CallOutcome PostJson(const QString& url, const QString& jsonText, bool withToken, QString& response);
// The same for a call that is worth nothing without a valid token: when the
// token is missing or stale the login goes first, and when that login fails
// the call is not sent (no answer; response is the client-made error object).
// A back-end that does not answer then holds the caller for the login's
// time-outs only.
CallOutcome PostJsonLoggedIn(const QString& url, const QString& jsonText, QString& response);
// The same with 30-second time-outs (picture upload).
CallOutcome PostJsonLong(const QString& url, const QString& jsonText, bool withToken, QString& response);

// Logs in to url ("api/sys/login"); with store keeps token, expiry (two
// hours) and the user's data. An answer with code 0 but no token is a failed
// login (fail log), which stores nothing.
bool Login(const QString& url, const QString& user, const QString& tissueId, const QString& password, bool store);
// The organisations the user may log in to: the answer text, or empty.
void OVGetUserTissueList(const QString& url, const QString& user, QString& response);
// The server's print time; the local time "yyyy-MM-dd HH:mm:ss" when the
// server gives none.
void OVGetPrintTime(QString& time);
// Uploads a picture as Base64; url = its address on the server, or empty.
void OVUploadImage64(const QString& base64, QString& url);

} // namespace UnitOrvane
