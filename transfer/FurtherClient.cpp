#include "transfer/FurtherClient.h"

#include "foundation/NumberFormat.h"
#include "foundation/UMyUtils.h"
#include "foundation/velkLogUnit.h"
#include "platform/clock/Clock.h"

namespace FurtherClient {
namespace {

using JsonUtil::Json;

const QString TimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

void expireToken(const Client& c) {
    c.tokenExpire = Clock::now().addSecs(-60);
}

bool tokenStale(const Client& c) {
    return c.token.isEmpty() || !c.tokenExpire.isValid() || Clock::now() > c.tokenExpire;
}

QString withSlash(const QString& url) {
    return url.endsWith(QLatin1Char('/')) ? url : url + QLatin1Char('/');
}

// The last part of a dotted path ("result.Token" -> "Token").
std::string leafOf(const char* path) {
    const std::string p = path;
    const auto dot = p.rfind('.');
    return dot == std::string::npos ? p : p.substr(dot + 1);
}

// The login answer as it may be logged: without the session values.
QString shownLoginAnswer(const Client& c, const Json& answer) {
    Json shown = answer;
    if (shown.contains(c.payloadKey) && shown[c.payloadKey].is_object()) {
        if (c.client != nullptr) {
            shown[c.payloadKey].erase(leafOf(c.clientKey));
        }
        shown[c.payloadKey].erase(leafOf(c.tokenKey));
    }
    return JsonUtil::mask(shown);
}

} // namespace

JsonPost::Profile makeProfile() {
    const QString refused = QStringLiteral("服务拒绝访问！请重新登录");
    JsonPost::Profile p;
    p.errorObject = Json::object({{"code", -1}, {"_COMMON_CODE_", ""}});
    p.reasonKey = QStringLiteral("msg");
    p.headers = JsonPost::browserHeaders(JsonPost::JsonContentType, QByteArrayLiteral("keep-alive"));
    p.connectTimeoutMs = 5000;
    p.readTimeoutMs = 5000;
    // A list page of a hundred deliveries or weighings runs to a few hundred
    // kilobytes: these back-ends get the weighing back-end's bound.
    p.maxAnswerBytes = 8LL * 1024 * 1024;
    p.letEventsRun = true;
    p.failureRules = {
        {500, false, "500", QStringLiteral("服务错误！请稍等后，再测试！"), false},
        {401, true, "401", refused, true},
        {403, true, "403", refused, true},
        {404, false, "404", QStringLiteral("未能连接主服务器,查看网络连接！"), false},
    };
    return p;
}

void loadLoginSettings(const Client& c, const QString& section, const QString& userKey, const QString& defaultUser,
                       const QString& pwdKey, const QString& defaultPwd) {
    const struct {
        const QString& key;
        QString& value;
        const QString& fallback;
    } settings[] = {
        {userKey, c.loginUser, defaultUser},
        {pwdKey, c.loginPwd, defaultPwd},
    };
    for (const auto& s : settings) {
        s.value = s.fallback;
        try {
            QString value;
            if (UMyUtils::FormIniValue(section, s.key, value, 0) && !value.isEmpty()) {
                s.value = value;
            }
        } catch (const std::exception& e) {
            velkLogUnit::WriteErrorLog(c.logPrefix + QStringLiteral("设置读取失败 ") + s.key + QLatin1Char(' ') +
                                       QString::fromUtf8(e.what()));
        }
    }
}

bool setServer(const Client& c, const QString& url, const QString& user, const QString& password,
               const QString& minutes, bool loginNow) {
    c.serverUrl = url.trimmed();
    c.loginUser = user.trimmed();
    c.loginPwd = password.trimmed();
    if (c.client != nullptr) {
        c.client->clear();
    }
    c.token.clear();
    c.tokenExpire = QDateTime();
    c.tokenMinutes = NumberFormat::toInt(minutes, 30);
    if (c.serverUrl.isEmpty() || c.loginUser.isEmpty()) {
        // No address: the station does not use this back-end. An address without a user cannot log in.
        if (!c.serverUrl.isEmpty()) {
            velkLogUnit::WriteErrorLog(QString::fromLatin1(c.transportLog) +
                                       QStringLiteral(" 服务器设置不完整: 缺少登录账号"));
        }
        return false;
    }
    return loginNow ? login(c, c.serverUrl, c.loginUser, c.loginPwd, true) : true;
}

namespace {

void appendSession(const Client& c, HttpHeaders& headers) {
    if (c.client != nullptr) {
        headers.append({QByteArrayLiteral("Client"), c.client->toUtf8()});
        headers.append({QByteArrayLiteral("client"), c.client->toUtf8()});
    }
    headers.append({QByteArrayLiteral("Token"), c.token.toUtf8()});
    headers.append({QByteArrayLiteral("token"), c.token.toUtf8()});
}

} // namespace

void prepareRequest(const Client& c, HttpHeaders& headers, bool withToken) {
    if (!withToken) {
        return;
    }
    if (tokenStale(c)) {
        login(c, c.serverUrl, c.loginUser, c.loginPwd, true); // the server's answer decides
    }
    appendSession(c, headers);
}

namespace {

// One send of a call; True when it went with token and the back-end ended
// that token (its expiry code, HTTP 401 or 403), doing nothing with the call;
// the token is then stale. A resend goes with the session of the login just
// made, however short the token's life.
bool sendOnce(const Client& c, const QString& url, const QString& json, bool withToken, bool resend, QString& reply) {
    JsonPost::PostResult r = JsonPost::post(
        c.profile, c.serverUrl, url, json, withToken,
        [&c, withToken, resend](HttpHeaders& headers) {
            if (resend) {
                appendSession(c, headers);
            } else {
                prepareRequest(c, headers, withToken);
            }
        },
        reply);
    const QString transportLog = QString::fromUtf8(c.transportLog);
    bool tokenEnded = false;
    switch (r.status) {
    case JsonPost::Posted::Rejected: {
        const QString code = JsonUtil::text(r.out.answer, "code");
        r.out.error["code"] = code.toStdString();
        r.out.error["msg"] = JsonUtil::text(r.out.answer, "msg").toStdString();
        const QString request = JsonUtil::mask(json);
        const QString error = JsonUtil::mask(r.out.error);
        velkLogUnit::WriteErrorLog(request);
        velkLogUnit::WriteErrorLog(error);
        velkLogUnit::WriteLogFile(request, transportLog, true);
        velkLogUnit::WriteLogFile(error, transportLog, true);
        if (withToken && code == QLatin1String(c.expiryCode)) {
            expireToken(c);
            tokenEnded = true;
        }
        break;
    }
    case JsonPost::Posted::Failed: {
        if (r.out.expireToken) {
            expireToken(c); // HTTP 401 or 403 with token
            tokenEnded = true;
        }
        // The failure's own text (the status line, the connection error or
        // the parser's message), before a failure rule put its words into
        // the answer.
        const QString reason = r.out.http.ok() || r.out.http.errorText.isEmpty() ? JsonUtil::text(r.out.error, "msg")
                                                                                 : r.out.http.errorText;
        const QString failureLog = QString::fromUtf8(c.failureLog);
        velkLogUnit::WriteLogFile(QStringLiteral("报错") + reason, failureLog, true);
        if (c.failureLogsExchange) {
            velkLogUnit::WriteLogFile(JsonUtil::mask(json), failureLog, true);
            velkLogUnit::WriteLogFile(JsonUtil::mask(r.out.answerText), failureLog, true);
        }
        break;
    }
    case JsonPost::Posted::NotSent:
    case JsonPost::Posted::Accepted:
        break;
    }
    return tokenEnded;
}

} // namespace

// The back-end can drop a token before its expiry (its restart, a shorter
// token life, this computer's clock set back). A call whose token the
// back-end ended, by whichever answer, goes out once more after a new login,
// with the new session; after a second such answer or a failed login the
// reply is that answer (the back-end's text, or the error object of its HTTP
// status). The login itself is sent without token, so it never comes back
// here.
void postJson(const Client& c, const QString& url, const QString& json, bool withToken, QString& reply) {
    if (sendOnce(c, url, json, withToken, false, reply) && login(c, c.serverUrl, c.loginUser, c.loginPwd, true)) {
        sendOnce(c, url, json, withToken, true, reply);
    }
}

bool login(const Client& c, const QString& url, const QString& user, const QString& password, bool storeToken) {
    try {
        const QString u = url.trimmed();
        const QString name = user.trimmed();
        if (u.isEmpty() || name.isEmpty()) {
            return false;
        }
        const Json body =
            Json::object({{c.userKey, name.toStdString()}, {"password", password.trimmed().toStdString()}});
        QString reply;
        postJson(c, withSlash(u) + QString::fromUtf8(c.loginPath), JsonUtil::dump(body), false, reply);
        const JsonUtil::ParseResult answer = JsonUtil::parse(reply);
        if (!answer.ok) {
            velkLogUnit::WriteErrorLog(c.logPrefix + QStringLiteral("登录接口报错") + answer.error);
            return false;
        }
        if (!JsonUtil::codeNumberIsZero(answer.value)) {
            velkLogUnit::WriteFailLog(c.logPrefix + QStringLiteral("登录接口失败") + shownLoginAnswer(c, answer.value));
            return false;
        }
        // Without a token every call after it would go out unauthorised.
        const QString token = JsonUtil::text(answer.value, c.tokenKey);
        if (token.trimmed().isEmpty()) {
            velkLogUnit::WriteFailLog(c.logPrefix + QStringLiteral("登录接口失败 返回数据缺少") +
                                      QString::fromUtf8(c.tokenKey) + shownLoginAnswer(c, answer.value));
            return false;
        }
        if (storeToken) {
            if (c.client != nullptr) {
                *c.client = JsonUtil::text(answer.value, c.clientKey);
            }
            c.token = token;
            c.tokenExpire = Clock::now().addSecs(qint64(c.tokenMinutes) * 60);
            velkLogUnit::WriteSuccessLog(c.logPrefix + QStringLiteral("登录成功 token失效时间") +
                                         c.tokenExpire.toString(TimeFormat) +
                                         (c.storedLoginShowsAnswer ? shownLoginAnswer(c, answer.value) : QString()));
        } else {
            velkLogUnit::WriteSuccessLog(c.logPrefix + QStringLiteral("登录接口成功") +
                                         shownLoginAnswer(c, answer.value));
        }
        return true;
    } catch (const std::exception& e) {
        velkLogUnit::WriteErrorLog(c.logPrefix + QStringLiteral("登录接口报错") + QString::fromUtf8(e.what()));
        return false;
    }
}

} // namespace FurtherClient
