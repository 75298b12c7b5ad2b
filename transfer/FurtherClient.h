#pragma once
// The client core that the two further back-ends share (the internal-transfer
// back-end "一期" and the phase-2 back-end "二期"): the login settings, the
// server settings, a login that yields a token of a set life, the session
// headers, and the JSON POST with the logs of refused answers and failures.
// Each back-end's unit holds its own program-wide state and describes itself
// and its differences in one Client. User-interface thread only.

#include "foundation/JsonPost.h"

#include <QDateTime>
#include <QString>

namespace FurtherClient {

struct Client {
    // The unit's state.
    QString& serverUrl;
    QString& loginUser;
    QString& loginPwd;
    QString* client; // the session value sent as "Client"/"client"; nullptr: this back-end knows only the token
    QString& token;
    QDateTime& tokenExpire; // invalid = expired
    int& tokenMinutes;

    const JsonPost::Profile& profile;
    const char* transportLog; // answers with a code other than "0", whatever the debug switch
    const char* expiryCode;   // the answer code (as text) that ends the token
    const char* failureLog;   // posts that got no readable answer, whatever the debug switch
    bool failureLogsExchange; // the request and the answer text follow the failure's reason there

    const char* loginPath;  // joined to the url given to the login
    const char* userKey;    // the user's key in the login body
    const char* payloadKey; // where the login answer's session values stand
    const char* clientKey;  // their keys there (clientKey only with client)
    const char* tokenKey;
    QString logPrefix;           // begins the login's log lines
    bool storedLoginShowsAnswer; // the success line of a stored login ends with the answer
};

// The transport profile of a further back-end: the browser's header lines,
// 5 s to connect and 5 s to answer, and HTTP 500, 401 and 403 (with token)
// and 404 turned into the codes "500", "401", "403", "404" with their texts;
// 401 and 403 end the token.
JsonPost::Profile makeProfile();

// Puts the login settings into loginUser and loginPwd: a key that is
// missing or empty in bin/FormLayout.ini gives its default. A settings file
// that cannot be read is logged and leaves the defaults.
void loadLoginSettings(const Client& c, const QString& section, const QString& userKey, const QString& defaultUser,
                       const QString& pwdKey, const QString& defaultPwd);

// Stores the trimmed url, user and password, forgets the login, takes the
// token life from minutes (30 when it is no integer). False when url or user
// is empty; else with loginNow the result of login, without it True.
bool setServer(const Client& c, const QString& url, const QString& user, const QString& password,
               const QString& minutes, bool loginNow);

// With token: logs in first when the token is missing or expired, then
// appends "Client" and "client" (when the back-end has a client value) and
// "Token" and "token", also when empty. Without token: nothing.
void prepareRequest(const Client& c, HttpHeaders& headers, bool withToken);

// The POST: reply is always set, to the server's text or to the client-made
// error object {"code", "_COMMON_CODE_", "msg"}. An answer with another code
// than "0" is logged (request, then the object with its code and msg) to the
// error log and the transport log; with token its expiry code ends the
// token. A failure is logged ("报错" and its reason) to the failure log. A
// call with token whose token the back-end ended (its expiry code, HTTP 401
// or 403) is sent once more after a new login (not when that login fails);
// the reply is then the second send's.
void postJson(const Client& c, const QString& url, const QString& json, bool withToken, QString& reply);

// Logs in at url + loginPath; with storeToken keeps the session values and
// sets the expiry. An answer with code 0 but no token is a failed login
// (fail log), which stores nothing. No session value reaches a log.
bool login(const Client& c, const QString& url, const QString& user, const QString& password, bool storeToken);

} // namespace FurtherClient
