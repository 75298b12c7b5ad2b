#pragma once
// The phase-2 back-end client ("二期" in the station's messages): its server
// settings, its login and token, and the JSON POST through which every call
// of the UnitPelta2_* units goes. The twin of the internal-transfer client
// (transfer/FurtherClient.h), but this back-end knows only the token: no
// client value, the login sends "username" to "api/sys/login", answers carry
// their payload in `data`, and the answer code "30" ends the token.
// User-interface thread only; events are let through before and after each
// request, so a timer may start another call (also a login) while one waits.

#include "foundation/JsonPost.h"

#include <QDateTime>
#include <QString>

namespace UnitPelta2 {

// Installation settings of the login (bin/FormLayout.ini, section
// SettingsSection, keys LoginUserKey and LoginPwdKey) and their defaults. The
// password setting holds what the back-end expects (the MD5 digest of the
// password), and it is never logged.
inline const QString SettingsSection = QStringLiteral("Pelta2");
inline const QString LoginUserKey = QStringLiteral("PT2_LoginUser");
inline const QString LoginPwdKey = QStringLiteral("PT2_LoginPwd");
inline const QString DefaultLoginUser = QStringLiteral("Admin");
inline const QString DefaultLoginPwd = QStringLiteral("7b2f04d18c6e93a5f0b7d2c48e1a6f39");

inline QString ServerUrl = QStringLiteral("http://127.0.0.1:22550/");
inline QString LoginUser = DefaultLoginUser; // sent at login as "username"
inline QString LoginPwd = DefaultLoginPwd;   // sent at login as it stands
inline QString Token;                        // of the last stored login; sent as "Token"/"token"
inline QDateTime TokenExpire;                // invalid = expired
inline int TokenMinutes = 30;

// Puts the login settings into LoginUser and LoginPwd when the unit starts:
// a key that is missing or empty gives its default. A settings file that
// cannot be read is logged and leaves the defaults.
void LoadSettings();

// <program>/Excel, created when missing: the template folder of the
// phase-2 tickets (the weighing back-end's folder).
QString ExcelDir();

// The transport profile of this back-end.
const JsonPost::Profile& Profile();

// Stores the trimmed url, user and password, forgets the token, takes the
// token life from minutes (30 when it is no integer). False when url or user
// is empty; else with loginNow the result of Login, without it True.
bool SetServer(const QString& url, const QString& user, const QString& password, const QString& minutes, bool loginNow);
// A path joined to ServerUrl; a full address ("http:"/"https:") unchanged.
QString ResolveUrl(const QString& url);
// Appends "Token" and "token" for withToken (also when empty), logging in
// first when the token is missing or expired.
void PrepareRequest(HttpHeaders& headers, bool withToken);
// The POST: reply is always set, to the server's text or to the client-made
// error object {"code", "_COMMON_CODE_", "msg"}. Refused answers are logged
// under "Pelta2", failures under "pelta2".
void PostJson(const QString& url, const QString& json, bool withToken, QString& reply);
// Logs in at url + "api/sys/login"; with storeToken keeps the token of `data`
// (empty when the answer has none, so that the next call logs in again) and
// the expiry.
bool Login(const QString& url, const QString& user, const QString& password, bool storeToken);

} // namespace UnitPelta2
