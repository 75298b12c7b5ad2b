#include "transfer/UnitInternalTransfer.h"

#include "foundation/UMyUtils.h"
#include "foundation/velkLogUnit.h"
#include "platform/app/AppPaths.h"
#include "platform/clock/Clock.h"

#include <QDir>

namespace UnitInternalTransfer {
namespace {

using JsonUtil::Json;

const QString TimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
const QString TransportLog = QStringLiteral("InternalTransfer");
const QString Refused = QStringLiteral("服务拒绝访问！请重新登录");

// The transport's own log, written whatever the debug switch.
void logTransport(const QString& text) {
    velkLogUnit::WriteLogFile(text, TransportLog, true);
}

void expireToken() {
    TokenExpire = Clock::now().addSecs(-60);
}

bool tokenStale() {
    return Token.isEmpty() || !TokenExpire.isValid() || Clock::now() > TokenExpire;
}

QString withSlash(const QString& url) {
    return url.endsWith(QLatin1Char('/')) ? url : url + QLatin1Char('/');
}

// The login answer as it may be logged: without the session values.
QString shownLoginAnswer(const Json& answer) {
    Json shown = answer;
    if (shown.contains("result") && shown["result"].is_object()) {
        shown["result"].erase("Client");
        shown["result"].erase("Token");
    }
    return JsonUtil::mask(shown);
}

} // namespace

void LoadSettings() {
    const struct {
        const QString& key;
        QString& value;
        const QString& fallback;
    } settings[] = {
        {LoginUserKey, LoginUser, DefaultLoginUser},
        {LoginPwdKey, LoginPwd, DefaultLoginPwd},
    };
    for (const auto& s : settings) {
        s.value = s.fallback;
        try {
            QString value;
            if (UMyUtils::FormIniValue(SettingsSection, s.key, value, 0) && !value.isEmpty()) {
                s.value = value;
            }
        } catch (const std::exception& e) {
            velkLogUnit::WriteErrorLog(QStringLiteral("内部转运 设置读取失败 ") + s.key + QLatin1Char(' ') +
                                       QString::fromUtf8(e.what()));
        }
    }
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
    ServerUrl = url.trimmed();
    LoginUser = user.trimmed();
    LoginPwd = password.trimmed();
    Client.clear();
    Token.clear();
    TokenExpire = QDateTime();
    bool ok = false;
    const int m = minutes.trimmed().toInt(&ok);
    TokenMinutes = ok ? m : 30;
    if (ServerUrl.isEmpty() || LoginUser.isEmpty()) {
        return false;
    }
    return loginNow ? Login(ServerUrl, LoginUser, LoginPwd, true) : true;
}

QString ResolveUrl(const QString& url) {
    return JsonPost::ResolveUrl(ServerUrl, url);
}

void PrepareRequest(HttpHeaders& headers, bool withToken) {
    if (!withToken) {
        return;
    }
    if (tokenStale()) {
        Login(ServerUrl, LoginUser, LoginPwd, true); // the server's answer decides
    }
    headers.append({QByteArrayLiteral("Client"), Client.toUtf8()});
    headers.append({QByteArrayLiteral("client"), Client.toUtf8()});
    headers.append({QByteArrayLiteral("Token"), Token.toUtf8()});
    headers.append({QByteArrayLiteral("token"), Token.toUtf8()});
}

void PostJson(const QString& url, const QString& json, bool withToken, QString& reply) {
    const JsonPost::Profile& profile = Profile();
    if (const auto refusal = JsonPost::refuseEmpty(profile, url, json, true)) {
        reply = JsonUtil::dump(*refusal);
        return;
    }
    const QString address = ResolveUrl(url);
    HttpHeaders sessionHeaders;
    PrepareRequest(sessionHeaders, withToken);
    JsonPost::Outcome out = JsonPost::send(profile, address, json, sessionHeaders, withToken);
    if (out.answered) {
        reply = out.answerText;
        if (JsonUtil::codeIsZero(out.answer)) {
            return;
        }
        const QString code = JsonUtil::text(out.answer, "code");
        out.error["code"] = code.toStdString();
        out.error["msg"] = JsonUtil::text(out.answer, "msg").toStdString();
        const QString request = JsonUtil::mask(json);
        const QString error = JsonUtil::mask(out.error);
        velkLogUnit::WriteErrorLog(request);
        velkLogUnit::WriteErrorLog(error);
        logTransport(request);
        logTransport(error);
        if (withToken && code == QLatin1String("2")) {
            expireToken();
        }
        return;
    }
    if (out.expireToken) {
        expireToken();
    }
    // The failure's own text (the status line, the connection error or the
    // parser's message), before a failure rule put its words into the answer.
    const QString reason =
        out.http.ok() || out.http.errorText.isEmpty() ? JsonUtil::text(out.error, "msg") : out.http.errorText;
    logTransport(QStringLiteral("报错") + reason);
    logTransport(JsonUtil::mask(json));
    logTransport(JsonUtil::mask(out.answerText));
    reply = JsonUtil::dump(out.error);
}

bool Login(const QString& url, const QString& userNo, const QString& password, bool storeToken) {
    try {
        const QString u = url.trimmed();
        const QString user = userNo.trimmed();
        if (u.isEmpty() || user.isEmpty()) {
            return false;
        }
        const Json body =
            Json::object({{"userNo", user.toStdString()}, {"password", password.trimmed().toStdString()}});
        QString reply;
        PostJson(withSlash(u) + QStringLiteral("sso/login"), JsonUtil::dump(body), false, reply);
        const JsonUtil::ParseResult answer = JsonUtil::parse(reply);
        if (!answer.ok) {
            velkLogUnit::WriteErrorLog(QStringLiteral("内部转运 登录接口报错") + answer.error);
            return false;
        }
        if (!JsonUtil::codeNumberIsZero(answer.value)) {
            velkLogUnit::WriteFailLog(QStringLiteral("内部转运 登录接口失败") + shownLoginAnswer(answer.value));
            return false;
        }
        if (storeToken) {
            Client = JsonUtil::text(answer.value, "result.Client");
            Token = JsonUtil::text(answer.value, "result.Token");
            TokenExpire = Clock::now().addSecs(qint64(TokenMinutes) * 60);
            velkLogUnit::WriteSuccessLog(QStringLiteral("内部转运 登录成功 token失效时间") +
                                         TokenExpire.toString(TimeFormat) + shownLoginAnswer(answer.value));
        } else {
            velkLogUnit::WriteSuccessLog(QStringLiteral("内部转运 登录接口成功") + shownLoginAnswer(answer.value));
        }
        return true;
    } catch (const std::exception& e) {
        velkLogUnit::WriteErrorLog(QStringLiteral("内部转运 登录接口报错") + QString::fromUtf8(e.what()));
        return false;
    }
}

} // namespace UnitInternalTransfer
