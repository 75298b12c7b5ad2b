#pragma once
// The internal-transfer back-end client ("一期" in the station's messages):
// its server settings, its login and token, and the JSON POST through which
// every call of the UnitInternalTransfer_* units goes. It is one more profile
// of the station's JSON transport (foundation/JsonPost.h). User-interface
// thread only; events are let through before and after each request, so a
// timer may start another call (also a login) while one waits.

#include "foundation/JsonPost.h"

#include <QDateTime>
#include <QString>

namespace UnitInternalTransfer {

// Installation settings of the login (bin/FormLayout.ini, section
// SettingsSection, keys LoginUserKey and LoginPwdKey) and their defaults. The
// back-end expects the MD5 digest of the password as the password: the
// setting holds that digest, and it is never logged.
inline const QString SettingsSection = QStringLiteral("InternalTransfer");
inline const QString LoginUserKey = QStringLiteral("IT_LoginUser");
inline const QString LoginPwdKey = QStringLiteral("IT_LoginPwd");
inline const QString DefaultLoginUser = QStringLiteral("Admin");
inline const QString DefaultLoginPwd = QStringLiteral("7b2f04d18c6e93a5f0b7d2c48e1a6f39");

inline QString ServerUrl = QStringLiteral("http://127.0.0.1:22520/");
inline QString LoginUser = DefaultLoginUser; // sent at login as "userNo"
inline QString LoginPwd = DefaultLoginPwd;   // sent at login as it stands
inline QString Client;                       // of the last stored login; sent as "Client"/"client"
inline QString Token;                        // of the last stored login; sent as "Token"/"token"
inline QDateTime TokenExpire;                // invalid = expired
inline int TokenMinutes = 30;

// Puts the login settings into LoginUser and LoginPwd when the unit starts:
// a key that is missing or empty gives its default. A settings file that
// cannot be read is logged and leaves the defaults.
void LoadSettings();

// <program>/Excel, created with its parents when missing: the template folder
// of the tickets printed from this back-end's data.
QString ExcelDir();

// The transport profile of this back-end.
const JsonPost::Profile& Profile();

// Stores the trimmed url, user and password, forgets the login, takes the
// token life from minutes (30 when it is no integer). False when url or user
// is empty; else with loginNow the result of Login, without it True.
bool SetServer(const QString& url, const QString& user, const QString& password, const QString& minutes, bool loginNow);
// A path joined to ServerUrl; a full address ("http:"/"https:") unchanged.
QString ResolveUrl(const QString& url);
// Appends the four session headers for withToken ("Client", "client",
// "Token", "token", also when empty), logging in first when the token is
// missing or expired.
void PrepareRequest(HttpHeaders& headers, bool withToken);
// The POST: reply is always set, to the server's text or to the client-made
// error object {"code", "_COMMON_CODE_", "msg"}.
void PostJson(const QString& url, const QString& json, bool withToken, QString& reply);
// Logs in at url + "sso/login"; with storeToken keeps client, token and expiry.
bool Login(const QString& url, const QString& userNo, const QString& password, bool storeToken);

} // namespace UnitInternalTransfer
