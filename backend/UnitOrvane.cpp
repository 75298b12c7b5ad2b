/*
 * Carries JSON calls to the back-end and keeps the login they run under. Server address, account,
 * token and expiry are shared state: SetServer stores the account and drops the old token, Login
 * fetches a new one, and calls with token read it. The posting functions go through post and
 * sendOnce to JsonPost, with PrepareRequest adding the token headers and logging in first when the
 * token is stale. SetServer has to come before calls that rely on the stored address or account.
 * The helpers for organisations, print time and image upload log their failures and hand back only
 * a text.
 */
#include "backend/UnitOrvane.h"

#include "foundation/velkLogUnit.h"
#include "platform/app/AppPaths.h"
#include "platform/clock/Clock.h"

#include <QDir>

#include <climits>

namespace UnitOrvane {
namespace {

using JsonUtil::Json;

// The date takes the first ten characters. The loading ticket's QR text cuts a print time made
// with this format by position, so a change here would alter it.
const QString TimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
const QString ServerDown = QStringLiteral("未能连接主服务器,查看网络连接！");
const QString NotSentWithoutLogin = QStringLiteral("登录失败,请求未发送");
// The back-end's largest answers are pages of entries of a few megabytes.
constexpr qint64 MaxAnswerBytes = 8LL * 1024 * 1024;

// Connecting and reading each get the full time, so a call can last longer than the one figure
// passed in. The error object carries code -1, a value for which AnswerCode reports no code.
JsonPost::Profile makeProfile(int timeoutMs) {
    JsonPost::Profile p;
    p.errorObject = Json::object({{"code", -1}, {"_COMMON_CODE_", ""}});
    p.reasonKey = QStringLiteral("msg");
    p.headers = JsonPost::browserHeaders(JsonPost::JsonContentType, QByteArrayLiteral("keep-alive"));
    p.connectTimeoutMs = timeoutMs;
    p.readTimeoutMs = timeoutMs;
    p.maxAnswerBytes = MaxAnswerBytes;
    p.letEventsRun = true;
    p.failureRules = {
        {500, false, 500, QStringLiteral("服务错误！请稍等后，再测试！"), false},
        {401, true, 401, ServerDown, true},
        {404, false, 404, ServerDown, false},
    };
    return p;
}

// Leaves Token itself in place. The minute matters because tokenStale asks for a time strictly
// after the expiry, so an expiry of this very moment could still pass as valid.
void expireToken() {
    TokenExpire = Clock::now().addSecs(-60);
}

// An expiry that was never set is invalid and counts as stale, so the first call with token leads
// to a login.
bool tokenStale() {
    return Token.isEmpty() || !TokenExpire.isValid() || Clock::now() > TokenExpire;
}

QString withSlash(const QString& url) {
    return url.endsWith(QLatin1Char('/')) ? url : url + QLatin1Char('/');
}

// One send of a call. tokenEnded tells that the back-end ended the token of
// a request with token (answer code "403", HTTP 401) and did nothing with the
// call; the token is then stale.
CallOutcome sendOnce(const QString& url, const QString& jsonText, bool withToken, QString& response, bool longTimeouts,
                     bool& tokenEnded) {
    tokenEnded = false;
    // PrepareRequest may send a login through this same function before the outer request goes
    // out. That inner call has withToken false and goes no deeper.
    JsonPost::PostResult r = JsonPost::post(
        Profile(longTimeouts), PlatformUrl, url, jsonText, withToken,
        [withToken](HttpHeaders& headers) { PrepareRequest(headers, withToken); }, response);
    switch (r.status) {
    case JsonPost::Posted::Rejected:
        r.out.error["msg"] = JsonUtil::text(r.out.answer, "msg").toStdString();
        velkLogUnit::WriteErrorLog(JsonUtil::mask(jsonText));
        velkLogUnit::WriteErrorLog(JsonUtil::mask(r.out.error));
        if (withToken && JsonUtil::text(r.out.answer, "code") == QLatin1String("403")) {
            expireToken();
            tokenEnded = true;
            return CallOutcome::NoAnswer; // the login was refused, not the request
        }
        // An answer that tells neither success nor refusal may stand for a
        // request that was carried out.
        return AnswerCode(r.out.answer) ? CallOutcome::Refused : CallOutcome::NoAnswer;
    case JsonPost::Posted::Failed:
        // Expiring the token also helps later calls: if the login in post fails, the next call
        // with token finds it stale and tries again.
        if (r.out.expireToken) {
            expireToken(); // HTTP 401 with token
            tokenEnded = true;
        }
        velkLogUnit::WriteErrorLog(r.address + QLatin1Char(' ') + JsonUtil::mask(r.out.error));
        return CallOutcome::NoAnswer;
    case JsonPost::Posted::Accepted:
        return CallOutcome::Answered;
    case JsonPost::Posted::NotSent:
        break;
    }
    return CallOutcome::NoAnswer;
}

// The back-end can drop a token before its expiry (its restart, a shorter
// token life, this computer's clock set back). A call whose token the
// back-end ended, by whichever answer, goes out once more after a new login,
// with the new token; a second such answer or a failed login ends it as the
// first send did, without an answer. The login itself is sent without token,
// so it never comes back here.
CallOutcome post(const QString& url, const QString& jsonText, bool withToken, QString& response, bool longTimeouts) {
    bool tokenEnded = false;
    CallOutcome outcome = sendOnce(url, jsonText, withToken, response, longTimeouts, tokenEnded);
    // Login stores the new token, which the second send picks up in PrepareRequest. tokenEnded is
    // filled again but not read afterwards, so there is one repeat at most. Other failures are not
    // repeated, since such a request may have been carried out.
    if (tokenEnded && Login(PlatformUrl, LoginUser, LoginTissueId, LoginPwd, true)) {
        outcome = sendOnce(url, jsonText, withToken, response, longTimeouts, tokenEnded);
    }
    return outcome;
}

} // namespace

QString ExcelDir() {
    const QString dir = AppPaths::inProgramDir(QStringLiteral("Excel"));
    QDir().mkpath(dir);
    return dir;
}

QString LogoFile() {
    return ExcelDir() + QStringLiteral("/torvoLogo.png");
}

// The list holds pointers to the global settings, not copies, so a caller that fills an item
// changes the setting itself. It is built once, on the first call.
const QList<TOVBaseConfig*>& LoadedConfigItems() {
    static const QList<TOVBaseConfig*> items = {
        &OVConfig_Download,
        &OVConfig_operatePWD,
        &OVConfig_updateWeight,
        &OVConfig_internalTransfer,
        &OVConfig_internalTransferExternal,
        &OVConfig_Pelta2,
        &OVConfig_Pelta2External,
        &OVConfig_arriveType,
        &OVConfig_enablePopup,
        &OVConfig_enableNFCMaterialCar,
        &OVConfig_enableBaseInLoad,
        &OVConfig_enableBaseInLoad2,
        &OVConfig_enableCarRepeat,
        &OVConfig_netWeightRate,
        &OVConfig_netWeightRateMin,
        &OVConfig_enableSteel_hxg,
        &OVConfig_enableSteel_gzg,
        &OVConfig_qrcodeInternalTransfer,
        &OVConfig_pelta2_nfcFlag,
    };
    return items;
}

// Separates a code the back-end gave from one that proves nothing. The text "403" gives 403; a
// missing code, "abc", -1 or 3000000000, which is above INT_MAX, gives nullopt.
std::optional<int> AnswerCode(const Json& answer) {
    const Json* code = JsonUtil::member(answer, "code");
    if (code == nullptr) {
        return std::nullopt;
    }
    if (JsonUtil::codeIsZero(answer)) {
        return 0;
    }
    // toLongLong sets the flag only when the whole trimmed text is an integer, so "12a" and "1.5"
    // do not count.
    bool integerText = false;
    if (code->is_string()) {
        JsonUtil::asText(*code).trimmed().toLongLong(&integerText);
    }
    if (!code->is_number() && !integerText) {
        return std::nullopt;
    }
    const qint64 value = JsonUtil::asInteger(*code);
    // A zero that gets this far was turned down by codeIsZero above, so it is not reported as
    // success. The range test keeps the cast below from changing the value.
    if (value == 0 || value == -1 || value < INT_MIN || value > INT_MAX) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

// Both profiles are built on the first call and last until the program ends, so the reference
// stays valid. The figures are milliseconds: 5 seconds normally, 30 for long calls.
const JsonPost::Profile& Profile(bool longTimeouts) {
    static const JsonPost::Profile normal = makeProfile(5000);
    static const JsonPost::Profile slow = makeProfile(30000);
    return longTimeouts ? slow : normal;
}

// Drops the current session even when the values are unchanged. With doLogin false, a result of
// true means only that address and user are present, and the first call with token does the login.
// An empty address or user returns false, but the values are already stored by then.
bool SetServer(const QString& url, const QString& user, const QString& tissueId, const QString& password,
               bool doLogin) {
    PlatformUrl = url.trimmed();
    LoginUser = user.trimmed();
    LoginTissueId = tissueId.trimmed();
    LoginPwd = password.trimmed();
    Token.clear();
    TokenExpire = QDateTime();
    NickName.clear();
    if (PlatformUrl.isEmpty() || LoginUser.isEmpty()) {
        return false;
    }
    return doLogin ? Login(PlatformUrl, LoginUser, tissueId, LoginPwd, true) : true;
}

QString ResolveUrl(const QString& url) {
    return JsonPost::ResolveUrl(PlatformUrl, url);
}

// Without a token nothing is added and no login is tried, which keeps Login, itself a post, from
// calling itself through here.
void PrepareRequest(HttpHeaders& headers, bool withToken) {
    if (!withToken) {
        return;
    }
    if (tokenStale()) {
        Login(PlatformUrl, LoginUser, LoginTissueId, LoginPwd, true); // the server's answer decides
    }
    // Token is read after the possible login, so the header carries the new one. If that login
    // failed, the old or empty token goes out and post deals with the answer.
    headers.append({QByteArrayLiteral("token"), Token.toUtf8()});
    headers.append({QByteArrayLiteral("Sec-Fetch-Dest"), QByteArrayLiteral("empty")});
    headers.append({QByteArrayLiteral("Sec-Fetch-Mode"), QByteArrayLiteral("cors")});
    headers.append({QByteArrayLiteral("Sec-Fetch-Site"), QByteArrayLiteral("same-origin")});
}

CallOutcome PostJson(const QString& url, const QString& jsonText, bool withToken, QString& response) {
    return post(url, jsonText, withToken, response, false);
}

// Unlike PostJson with a token, this sends nothing when the login it needs fails; response then
// holds an error object, so callers can parse it like another answer. A token that looks valid
// skips the login here, and post still repeats the call if the back-end has ended it.
CallOutcome PostJsonLoggedIn(const QString& url, const QString& jsonText, QString& response) {
    if (tokenStale() && !Login(PlatformUrl, LoginUser, LoginTissueId, LoginPwd, true)) {
        response = JsonUtil::dump(JsonPost::errorWith(Profile(), NotSentWithoutLogin));
        velkLogUnit::WriteErrorLog(ResolveUrl(url) + QLatin1Char(' ') + NotSentWithoutLogin);
        return CallOutcome::NoAnswer;
    }
    return post(url, jsonText, true, response, false);
}

CallOutcome PostJsonLong(const QString& url, const QString& jsonText, bool withToken, QString& response) {
    return post(url, jsonText, withToken, response, true);
}

// Succeeds only with a zero code and a token in the answer. With store true the shared login state
// is replaced for later calls; with false the account is only tried out and that state stays as it
// was.
bool Login(const QString& url, const QString& user, const QString& tissueId, const QString& password, bool store) {
    try {
        const QString u = url.trimmed();
        const QString name = user.trimmed();
        const QString tissue = tissueId.trimmed();
        if (u.isEmpty() || name.isEmpty()) {
            return false;
        }
        Json body = Json::object();
        body["username"] = name.toStdString();
        body["password"] = password.trimmed().toStdString();
        // The organisation id goes along only as a positive number: "12" is sent, while an empty
        // text, "0" or letters convert to 0 or fail to convert and are left out.
        if (tissue.toLongLong() > 0) {
            body["loginTissueId"] = tissue.toStdString();
        }
        QString response;
        PostJson(withSlash(u) + QStringLiteral("api/sys/login"), JsonUtil::dump(body), false, response);
        const JsonUtil::ParseResult answer = JsonUtil::parse(response);
        if (!answer.ok) {
            velkLogUnit::WriteErrorLog(QStringLiteral("登录接口报错") + answer.error);
            return false;
        }
        if (!JsonUtil::codeIsZero(answer.value)) {
            velkLogUnit::WriteFailLog(QStringLiteral("登录接口失败") + JsonUtil::mask(answer.value));
            return false;
        }
        // Without a token every call after it would go out unauthorised.
        const QString token = JsonUtil::text(answer.value, "data.token");
        if (token.trimmed().isEmpty()) {
            velkLogUnit::WriteFailLog(QStringLiteral("登录接口失败 返回数据缺少data.token") +
                                      JsonUtil::mask(answer.value));
            return false;
        }
        if (store) {
            NickName = JsonUtil::text(answer.value, "data.user.nickName");
            // The organisation named in the answer replaces the requested one, so later automatic
            // logins ask for it again.
            LoginTissueId = JsonUtil::text(answer.value, "data.user.loginTissueId");
            LoginTissueName = JsonUtil::text(answer.value, "data.user.loginTissueName");
            Token = token;
            // Two hours on this computer's clock. No expiry is read from the answer; post handles
            // a token that the back-end ends sooner.
            TokenExpire = Clock::now().addSecs(2 * 60 * 60);
            velkLogUnit::WriteSuccessLog(QStringLiteral("登录成功 token失效时间") + TokenExpire.toString(TimeFormat));
        } else {
            // The token is removed from a copy made for the log, as this login is not kept.
            Json shown = answer.value;
            if (shown.contains("data") && shown["data"].is_object()) {
                shown["data"].erase("token");
            }
            velkLogUnit::WriteSuccessLog(QStringLiteral("登录接口成功") + JsonUtil::mask(shown));
        }
        return true;
    } catch (const std::exception& e) {
        velkLogUnit::WriteErrorLog(QStringLiteral("登录接口报错") + QString::fromUtf8(e.what()));
        return false;
    }
}

// On success response is the whole answer text, not just the list; otherwise it stays empty and
// the reason is only in the log. No token is needed, so it can be asked before a login.
void OVGetUserTissueList(const QString& url, const QString& user, QString& response) {
    response.clear();
    try {
        Json body = Json::object({{"username", user.toStdString()}});
        QString answerText;
        PostJson(withSlash(url.trimmed()) + QStringLiteral("api/sys/getUserTissueList"), JsonUtil::dump(body), false,
                 answerText);
        const JsonUtil::ParseResult answer = JsonUtil::parse(answerText);
        if (!answer.ok) {
            velkLogUnit::WriteErrorLog(QStringLiteral("可登录组织接口报错") + answer.error);
            return;
        }
        if (JsonUtil::codeIsZero(answer.value)) {
            response = answerText;
            velkLogUnit::WriteSuccessLog(QStringLiteral("可登录组织接口成功") + JsonUtil::mask(answer.value));
        } else {
            velkLogUnit::WriteFailLog(QStringLiteral("可登录组织接口失败") + JsonUtil::mask(answer.value));
        }
    } catch (const std::exception& e) {
        velkLogUnit::WriteErrorLog(QStringLiteral("可登录组织接口报错") + QString::fromUtf8(e.what()));
    }
}

void OVGetPrintTime(QString& time) {
    // Assigned before the request, so each early return leaves a usable time. After a time-out it
    // is the time at which the call began, not the end of the wait.
    const QString local = Clock::now().toString(TimeFormat);
    time = local;
    try {
        QString answerText;
        PostJson(QStringLiteral("api/sys/printTime"), QStringLiteral("{}"), false, answerText);
        const JsonUtil::ParseResult answer = JsonUtil::parse(answerText);
        if (!answer.ok) {
            velkLogUnit::WriteErrorLog(QStringLiteral("本地时间") + local + QStringLiteral("打印时间接口报错") +
                                       answer.error);
            return;
        }
        if (JsonUtil::codeIsZero(answer.value)) {
            // A blank print time would leave tickets and bill dates empty:
            // the local time stays then.
            const QString server = JsonUtil::text(answer.value, "data");
            if (!server.trimmed().isEmpty()) {
                time = server;
            }
            velkLogUnit::WriteSuccessLog(QStringLiteral("打印时间接口成功") + JsonUtil::mask(answer.value));
        } else {
            velkLogUnit::WriteFailLog(QStringLiteral("本地时间") + local + QStringLiteral("打印时间接口失败") +
                                      JsonUtil::mask(answer.value));
        }
    } catch (const std::exception& e) {
        // An exception can come after the server's time was assigned, for instance while logging,
        // so the local time is put back and matches the log line.
        time = local;
        velkLogUnit::WriteErrorLog(QStringLiteral("本地时间") + local + QStringLiteral("打印时间接口报错") +
                                   QString::fromUtf8(e.what()));
    }
}

// A blank picture sends nothing. An empty url is the only sign of failure the caller gets; details
// go to the log named velkImageUpload.
void OVUploadImage64(const QString& base64, QString& url) {
    url.clear();
    if (base64.trimmed().isEmpty()) {
        return;
    }
    const QString logName = QStringLiteral("velkImageUpload");
    // Declared outside the try block so that the handler can log whatever answer had arrived.
    QString answerText;
    try {
        velkLogUnit::WriteLogTo(QStringLiteral("上传图片base64接口请求"), logName);
        Json body = Json::object({{"code", base64.toStdString()}});
        PostJsonLong(QStringLiteral("api/sys/file/upload64Img"), JsonUtil::dump(body), false, answerText);
        const JsonUtil::ParseResult answer = JsonUtil::parse(answerText);
        if (!answer.ok) {
            velkLogUnit::WriteLogTo(QStringLiteral("上传图片base64接口报错") + JsonUtil::mask(answerText) +
                                        QStringLiteral("【") + answer.error + QStringLiteral("】"),
                                    logName);
            return;
        }
        if (JsonUtil::codeIsZero(answer.value)) {
            url = JsonUtil::text(answer.value, "data.data");
            velkLogUnit::WriteLogTo(QStringLiteral("上传图片base64接口成功") + JsonUtil::mask(answer.value), logName);
        } else {
            velkLogUnit::WriteLogTo(QStringLiteral("上传图片base64接口失败") + JsonUtil::mask(answer.value), logName);
        }
    } catch (const std::exception& e) {
        velkLogUnit::WriteLogTo(QStringLiteral("上传图片base64接口报错") + JsonUtil::mask(answerText) +
                                    QStringLiteral("【") + QString::fromUtf8(e.what()) + QStringLiteral("】"),
                                logName);
    }
}

} // namespace UnitOrvane
