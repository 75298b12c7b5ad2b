// The bulk-loading notice to the card-writing loading service.

#include "backend/KestromBodies.h"
#include "backend/UnitKestrom.h"
#include "foundation/JsonPost.h"
#include "foundation/NumberFormat.h"
#include "foundation/Tarm.h"
#include "foundation/velkLogUnit.h"
#include "platform/text/Gbk.h"

namespace UnitKestrom {
namespace {

// Gives 0 to 15 for a hex digit in either case and -1 for any other character. percentDecode
// relies on the negative value to tell an escape from a plain percent sign.
int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Decodes "%XX" into its byte and "%uXXXX" into the GBK form of that UTF-16
// unit; a percent sign without its hex digits stays as it is.
QByteArray percentDecode(const QByteArray& s) {
    // The scan goes byte by byte over GBK text. A GBK trail byte is 0x40 or above, so it can't be
    // mistaken for a percent sign (0x25). "%D6%D0" and "%u4E2D" both come out as the bytes D6 D0,
    // the character 中.
    QByteArray out;
    out.reserve(s.size());
    qsizetype i = 0;
    while (i < s.size()) {
        if (s[i] == '%') {
            // i + 5 is the index of the last of the four digits, so a cut-off escape at the end is
            // not read past. A bad digit ends the loop with ok false and v is dropped; as 'u' is
            // no hex digit, the two-digit test below fails too and the percent sign is copied.
            if (i + 5 < s.size() && s[i + 1] == 'u') {
                int v = 0;
                bool ok = true;
                for (int k = 2; k <= 5 && ok; ++k) {
                    const int h = hexValue(s[i + k]);
                    ok = h >= 0;
                    v = v * 16 + h;
                }
                if (ok) {
                    out.append(Gbk::encode(QString(QChar(static_cast<char16_t>(v)))));
                    i += 6;
                    continue;
                }
            }
            if (i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
                out.append(static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2])));
                i += 3;
                continue;
            }
        }
        out.append(s[i]);
        ++i;
    }
    return out;
}

const QString LogName = QStringLiteral("PostServer");

void log(const QString& line) {
    velkLogUnit::WriteLogFile(line, LogName, true);
}

// The card-writing service: no token, no content type, the connection closed
// after each notice, no events let run around the request, and connect and
// read bounded so that a silent service cannot hold both lanes.
const JsonPost::Profile& serviceProfile() {
    // Built on the first call and shared by every later notice, so it must hold nothing that
    // belongs to one notice; the url and the body go to send separately.
    static const JsonPost::Profile profile = [] {
        JsonPost::Profile p;
        p.errorObject = Json::object({{"Success", false}, {"code", -1}, {"_COMMON_CODE_", "500"}});
        p.reasonKey = QStringLiteral("message");
        p.headers = JsonPost::browserHeaders({}, QByteArrayLiteral("close"));
        p.connectTimeoutMs = 5000;
        p.readTimeoutMs = 5000;
        p.maxAnswerBytes = 256 * 1024; // the service answers with a short status
        p.letEventsRun = false;
        p.failureRules = {
            {500, false, -1, QStringLiteral("打印服务错误！请稍等后，再测试！"), false},
            {404, false, -1, QStringLiteral("未能连接打印服务,查看网络连接！或轮询com口 "), false},
        };
        p.decodeAnswer = DecodeServiceAnswer;
        return p;
    }();
    return profile;
}

} // namespace

Json PostServerBody(const QString& billNo, const QString& carNo, const QString& materialName, const QString& quantity,
                    const QString& tare) {
    // Both cuts start from billNo, not from each other, so the "SO" rule wins when both match:
    // "D1001" gives "1001", "SO1001" gives "1001", and a number with neither mark is sent whole.
    QString stamp = billNo;
    if (billNo.contains(QLatin1Char('D'))) {
        stamp = billNo.mid(1);
    }
    if (billNo.contains(QLatin1String("SO"))) {
        stamp = billNo.mid(2);
    }
    const QString grade = TarmUtils.FilterChars(materialName.trimmed(), 0, false);
    // The tests run from the general to the special and the last match wins. A grade with "42.5R"
    // also contains "42.5", so it gets 2 first and then 3; swapping the last two tests would send
    // it as 2. A grade that matches none keeps 0.
    QString gradeCode = QStringLiteral("0");
    if (grade.contains(QLatin1String("32.5"))) {
        gradeCode = QStringLiteral("1");
    }
    if (grade.contains(QLatin1String("42.5"))) {
        gradeCode = QStringLiteral("2");
    }
    if (grade.contains(QLatin1String("42.5R"))) {
        gradeCode = QStringLiteral("3");
    }
    const QString pattern = QStringLiteral("0.#####");
    Json body = Json::object();
    body["时间戳"] = stamp.toStdString();
    body["车牌"] = carNo.toStdString();
    body["品类名称"] = grade.toStdString();
    body["品类编码"] = gradeCode.toStdString();
    body["请发"] = NumberFormat::formatText(quantity, pattern).toStdString();
    body["皮重"] = NumberFormat::formatText(tare, pattern).toStdString();
    body["状态"] = "等待二次重";
    return body;
}

QString DecodeServiceAnswer(const QString& body) {
    // The text goes back to GBK first because percentDecode yields GBK bytes, and one character
    // may be spread over two escapes. Only the complete byte string is decoded, as half a
    // character has no meaning alone.
    const QByteArray gbk = Gbk::encode(body);
    return Gbk::decode(TarmUtils.UnescapeUnicode(percentDecode(gbk), 0));
}

void PostServer(const QString& url, const QString& billNo, const QString& carNo, const QString& /*spare1*/,
                const QString& /*spare2*/, const QString& materialName, const QString& quantity, const QString& tare,
                QString& answer) {
    const JsonPost::Profile& profile = serviceProfile();
    if (const auto refusal = JsonPost::refuseEmpty(profile, url, {}, false)) {
        answer = JsonUtil::dump(*refusal);
        return;
    }
    const QString bodyText = JsonUtil::dump(PostServerBody(billNo, carNo, materialName, quantity, tare));
    // Logged before the request goes out, so the log shows the notice even when no answer comes.
    // Masking applies to the log's copy; the service gets bodyText itself.
    log(QStringLiteral("请求参数:") + JsonUtil::mask(bodyText));

    const JsonPost::Outcome out = JsonPost::send(profile, url, bodyText, {}, false);
    if (out.answered) {
        answer = JsonUtil::dump(out.answer);
        const Json* success = JsonUtil::member(out.answer, "Success");
        // The order of the tests matters: get<bool> throws on a value of another type. A missing,
        // non-boolean or false "Success" only adds an entry to the error log; the answer still
        // reaches the caller, who has to read "Success" for himself.
        if (success == nullptr || !success->is_boolean() || !success->get<bool>()) {
            velkLogUnit::WriteErrorLog(JsonUtil::mask(out.answerText));
        }
        log(QStringLiteral("返回结果:") + JsonUtil::mask(out.answerText));
        return;
    }
    answer = JsonUtil::dump(out.error);
    // The error's own text (the status line or the parser's message), before the
    // failure rules put their words into the answer.
    const QString errorText =
        out.http.ok() || out.http.errorText.isEmpty() ? JsonUtil::text(out.error, "message") : out.http.errorText;
    log(QStringLiteral("接口报错:") + errorText);
}

} // namespace UnitKestrom
