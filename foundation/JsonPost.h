#pragma once
// The JSON POST that every HTTP peer of the station is spoken to with. One
// peer = one Profile (its headers, time-outs, client-made error object and
// how HTTP failures map onto it); the peer's own routine adds its token and
// reads the answer's code. The POST itself lets pending events run once before
// and once after the request when the profile says so, and never opens a
// nested event loop.

#include "foundation/JsonUtil.h"
#include "platform/http/HttpClient.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace JsonPost {

using JsonUtil::Json;

inline const QByteArray BrowserUserAgent = QByteArrayLiteral(
    "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/68.0.3440.106 Safari/537.36");
inline const QByteArray AcceptJsonHtml = QByteArrayLiteral("application/json, text/html, */*");
inline const QByteArray JsonContentType = QByteArrayLiteral("application/json; charset=UTF-8");

inline const QString EmptyUrlText = QStringLiteral("post请求地址 url不能为空");
inline const QString EmptyBodyText = QStringLiteral("请求参数为json字符串");

// How one HTTP status turns into the client-made error object.
struct FailureRule {
    int httpStatus = 0;
    bool withTokenOnly = false; // the rule applies only to requests sent with a token
    Json code;                  // the object's "code" (a number or a text, per peer)
    QString reason;             // replaces the reason
    bool expiresToken = false;  // the peer's token must be renewed
};

struct Profile {
    Json errorObject;                          // the start of the client-made error object
    QString reasonKey = QStringLiteral("msg"); // "msg" or "message"
    HttpHeaders headers;                       // fixed headers, in order
    int connectTimeoutMs = 5000;
    int readTimeoutMs = 5000;
    // The largest answer the peer is expected to send; a larger one is cut off
    // unread and fails the call.
    qint64 maxAnswerBytes = 64 * 1024;
    bool letEventsRun = true;
    QList<FailureRule> failureRules;
    // Turns the answer body (UTF-8 decoded) into the text that is parsed,
    // for peers that escape their answers; none: the body as it is.
    std::function<QString(const QString&)> decodeAnswer;
};

// The three header lines every back-end of the station gets first.
HttpHeaders browserHeaders(const QByteArray& contentType, const QByteArray& connection);

// URL joining of the back-ends: a url holding "http:" or "https:" stands as
// it is; else it is put behind base with one "/" between them when neither
// has one.
QString ResolveUrl(const QString& base, const QString& url);

// The client-made error object of the profile with its reason.
Json errorWith(const Profile& profile, const QString& reason);

// The refusal for an empty url (or, with bodyRequired, an empty body), made
// without any traffic; nullopt when the request may go.
std::optional<Json> refuseEmpty(const Profile& profile, const QString& url, const QString& body, bool bodyRequired);

struct Outcome {
    bool answered = false;    // the peer answered with a status below 400 and a JSON text
    Json answer;              // the parsed answer (when answered)
    QString answerText;       // the body of an answer (UTF-8 and profile decoded), also when not JSON or with an
                              // error status; empty when no answer came or it was refused (never decoded then)
    Json error;               // the client-made error object; its reason and "_COMMON_CODE_" set when !answered
    bool expireToken = false; // a failure rule asked for a new login
    HttpResult http;
};

// Sends body (UTF-8) to the full url with the profile's headers followed by
// extraHeaders. withToken selects the failure rules. The whole call, answer
// included, is bounded by the profile's connect plus read time-out.
Outcome send(const Profile& profile, const QString& url, const QString& body, const HttpHeaders& extraHeaders,
             bool withToken);

// What one POST of a back-end client came to.
enum class Posted {
    NotSent,  // the url or the body was empty
    Accepted, // the answer's code, read as text, is "0"
    Rejected, // the peer answered with another code
    Failed,   // no answer that could be read (see Outcome)
};

struct PostResult {
    Posted status = Posted::NotSent;
    QString address; // the url joined to the base
    Outcome out;
};

// The steps every back-end client's POST starts with: refuses an empty url or
// body without traffic, joins url to base, lets sessionHeaders add the
// peer's session lines (it may log in first), sends and reads the code.
// reply is the peer's text when it answered (whatever the code), else the
// client-made error object. What a rejected or failed post means for the
// peer's token and logs is the caller's.
PostResult post(const Profile& profile, const QString& base, const QString& url, const QString& json, bool withToken,
                const std::function<void(HttpHeaders& headers)>& sessionHeaders, QString& reply);

} // namespace JsonPost
