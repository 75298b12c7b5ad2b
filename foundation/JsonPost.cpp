/*
 * Posts a JSON text to a back-end and sorts the result into an answer or a client-made error
 * object. post() refuses empty input, joins the address, collects the session headers and hands
 * over to send(), which makes the request, parses the body and applies the failure rules. What
 * differs between peers sits in the Profile, which is only read here.
 */
#include "foundation/JsonPost.h"

#include <QCoreApplication>

namespace JsonPost {

HttpHeaders browserHeaders(const QByteArray& contentType, const QByteArray& connection) {
    HttpHeaders h;
    // An empty argument leaves its header out instead of sending it blank.
    if (!contentType.isEmpty()) {
        h.append({QByteArrayLiteral("Content-Type"), contentType});
    }
    h.append({QByteArrayLiteral("User-Agent"), BrowserUserAgent});
    h.append({QByteArrayLiteral("Accept"), AcceptJsonHtml});
    if (!connection.isEmpty()) {
        h.append({QByteArrayLiteral("Connection"), connection});
    }
    return h;
}

QString ResolveUrl(const QString& base, const QString& url) {
    const QString u = url.trimmed();
    if (u.contains(QLatin1String("http:")) || u.contains(QLatin1String("https:"))) {
        return u;
    }
    // A slash is added but none is removed: "base" and "x" give "base/x", while "base/" and "/x"
    // give "base//x".
    if (!u.startsWith(QLatin1Char('/')) && !base.endsWith(QLatin1Char('/'))) {
        return base + QLatin1Char('/') + u;
    }
    return base + u;
}

Json errorWith(const Profile& profile, const QString& reason) {
    // Works on a copy, so the profile's own object stays unchanged for the next call.
    Json e = profile.errorObject;
    e[profile.reasonKey.toStdString()] = reason.toStdString();
    return e;
}

std::optional<Json> refuseEmpty(const Profile& profile, const QString& url, const QString& body, bool bodyRequired) {
    if (url.trimmed().isEmpty()) {
        return errorWith(profile, EmptyUrlText);
    }
    if (bodyRequired && body.trimmed().isEmpty()) {
        return errorWith(profile, EmptyBodyText);
    }
    return std::nullopt;
}

namespace {
// Pending slots may run here, so a caller must expect its own state to change during a send.
// Without an application object there are no events to run.
void letEventsRun(const Profile& profile) {
    if (profile.letEventsRun && QCoreApplication::instance()) {
        QCoreApplication::processEvents();
    }
}
} // namespace

Outcome send(const Profile& profile, const QString& url, const QString& body, const HttpHeaders& extraHeaders,
             bool withToken) {
    Outcome out;
    out.error = profile.errorObject;

    HttpRequest request;
    request.url = url;
    request.headers = profile.headers + extraHeaders;
    request.body = body.toUtf8();
    request.connectTimeoutMs = profile.connectTimeoutMs;
    request.readTimeoutMs = profile.readTimeoutMs;
    request.totalTimeoutMs = -1; // connect plus read
    request.maxAnswerBytes = profile.maxAnswerBytes;

    letEventsRun(profile);
    out.http = HttpClient::post(request);
    letEventsRun(profile);

    const auto bodyText = [&profile](const QByteArray& body) {
        const QString text = QString::fromUtf8(body);
        return profile.decodeAnswer ? profile.decodeAnswer(text) : text;
    };
    const std::string reasonKey = profile.reasonKey.toStdString();
    // A good status is not enough: a body that fails to parse leaves answered false, with the
    // parser's error as reason and the HTTP status in "_COMMON_CODE_".
    if (out.http.ok()) {
        out.answerText = bodyText(out.http.body);
        JsonUtil::ParseResult parsed = JsonUtil::parse(out.answerText);
        if (parsed.ok) {
            out.answered = true;
            out.answer = std::move(parsed.value);
            return out;
        }
        out.error[reasonKey] = parsed.error.toStdString();
        out.error["_COMMON_CODE_"] = QString::number(out.http.httpCode).toStdString();
        return out;
    }

    // -1 stands for a failure that brought no HTTP status.
    const int status = out.http.httpCode > 0 ? out.http.httpCode : -1;
    out.error[reasonKey] = out.http.errorText.toStdString();
    out.error["_COMMON_CODE_"] = QString::number(status).toStdString();
    if (out.http.status == HttpStatus::HttpError) {
        out.answerText = bodyText(out.http.body); // what the peer said with its error status, for the logs
        for (const FailureRule& rule : profile.failureRules) {
            // The first matching rule ends the search, so of two rules for one status the
            // token-only one must be listed first. With no match, the HTTP client's error text
            // stays as the reason.
            if (rule.httpStatus == status && (!rule.withTokenOnly || withToken)) {
                out.error["code"] = rule.code;
                out.error[reasonKey] = rule.reason.toStdString();
                out.expireToken = rule.expiresToken;
                break;
            }
        }
    }
    return out;
}

PostResult post(const Profile& profile, const QString& base, const QString& url, const QString& json, bool withToken,
                const std::function<void(HttpHeaders& headers)>& sessionHeaders, QString& reply) {
    PostResult r;
    // Comes before sessionHeaders, which may log in. The status stays NotSent and address empty,
    // but reply still carries the refusal.
    if (const auto refusal = refuseEmpty(profile, url, json, true)) {
        reply = JsonUtil::dump(*refusal);
        return r;
    }
    r.address = ResolveUrl(base, url);
    HttpHeaders session;
    sessionHeaders(session);
    r.out = send(profile, r.address, json, session, withToken);
    if (r.out.answered) {
        reply = r.out.answerText;
        r.status = JsonUtil::codeIsZero(r.out.answer) ? Posted::Accepted : Posted::Rejected;
    } else {
        reply = JsonUtil::dump(r.out.error);
        // An error status lands here even when its body is valid JSON; that body is then found
        // only in out.answerText, not in reply.
        r.status = Posted::Failed;
    }
    return r;
}

} // namespace JsonPost
