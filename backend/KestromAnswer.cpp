#include "backend/KestromCalls.h"

#include "foundation/velkLogUnit.h"

#include <climits>

namespace UnitKestrom::Calls {

Answer parseAnswer(const QString& response) {
    Answer a;
    JsonUtil::ParseResult parsed = JsonUtil::parse(response);
    if (!parsed.ok) {
        a.error = parsed.error;
        return a;
    }
    a.readable = true;
    a.json = std::move(parsed.value);
    a.ok = JsonUtil::codeIsZero(a.json);
    if (a.ok) {
        a.code = 0;
    } else {
        // A failure never reads as 0, whatever the server wrote as its code.
        const qint64 code = JsonUtil::integer(a.json, "code");
        a.code = code == 0 || code < INT_MIN || code > INT_MAX ? -1 : static_cast<int>(code);
    }
    a.msg = JsonUtil::text(a.json, "msg");
    return a;
}

void logError(const QString& reason, const QString& tag) {
    velkLogUnit::WriteLogTo(QStringLiteral("error_") + reason, tag);
}

void logJson(const QString& jsonText, const QString& tag) {
    velkLogUnit::WriteLogTo(JsonUtil::mask(jsonText), tag);
}

} // namespace UnitKestrom::Calls
