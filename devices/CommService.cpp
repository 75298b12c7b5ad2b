/*
 * Fetches a scale reading over HTTP and hands the caller one JSON text, whatever the outcome. A
 * single transport profile, built on first use, serves each call. PostCommService first lets
 * JsonPost refuse an empty request, then sends it, and fills response with the refusal, the
 * service's answer or an error object. Failed sends are also logged; a refusal is not.
 */
#include "devices/CommService.h"

#include "foundation/velkLogUnit.h"

namespace {

using JsonUtil::Json;

const QString CommLog = QStringLiteral("velkComm");
const QByteArray FormContentTypeUtf8 = HttpClient::FormContentType + QByteArrayLiteral("; charset=UTF-8");

JsonPost::Profile makeProfile() {
    JsonPost::Profile p;
    p.errorObject = Json::object({{"code", -1}, {"_COMMON_CODE_", "200"}});
    p.reasonKey = QStringLiteral("message");
    // The form type of a form POST, with the charset the request declares.
    p.headers = JsonPost::browserHeaders(FormContentTypeUtf8, QByteArrayLiteral("close"));
    p.connectTimeoutMs = 1500;
    p.readTimeoutMs = 1500;
    // One reading per scale port: a few hundred bytes; far more is no reading.
    p.maxAnswerBytes = 256 * 1024;
    p.letEventsRun = true;
    p.failureRules = {
        {500, false, -1, QStringLiteral("打印服务错误！请稍等后，再测试！"), false},
        {404, false, -1, QStringLiteral("未能连接打印服务,查看网络连接！或轮询com口 "), false},
    };
    return p;
}

} // namespace

const JsonPost::Profile& CommServiceProfile() {
    static const JsonPost::Profile profile = makeProfile();
    return profile;
}

void PostCommService(const QString& url, QString& response) {
    const JsonPost::Profile& profile = CommServiceProfile();
    if (const auto refusal = JsonPost::refuseEmpty(profile, url, QString(), false)) {
        response = JsonUtil::dump(*refusal);
        return;
    }
    try {
        const JsonPost::Outcome out = JsonPost::send(profile, url.trimmed(), QString(), {}, false);
        if (out.answered) {
            response = JsonUtil::dump(out.answer);
            // An answer without "code" is a plain reading and is not logged. One with a non-zero
            // code is logged in masked form, yet still reaches the caller as it came.
            if (JsonUtil::member(out.answer, "code") && !JsonUtil::codeIsZero(out.answer)) {
                velkLogUnit::WriteLogFile(JsonUtil::mask(out.answerText), CommLog, true);
            }
            return;
        }
        response = JsonUtil::dump(out.error);
    } catch (const std::exception& e) {
        Json error = JsonPost::errorWith(profile, QString::fromUtf8(e.what()));
        // Sets an exception apart from the profile's own error object, which carries "200" here.
        error["_COMMON_CODE_"] = "-1";
        response = JsonUtil::dump(error);
    }
    velkLogUnit::WriteLogFile(response, CommLog, true);
}
