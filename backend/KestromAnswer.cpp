/*
 * Reads the text of a back-end answer into an Answer value and writes the log entries of the
 * calls, with JSON passed through the mask first.
 */
#include "backend/KestromCalls.h"

#include "backend/UnitOrvane.h"
#include "foundation/velkLogUnit.h"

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
    const std::optional<int> code = UnitOrvane::AnswerCode(a.json);
    // Without a code the optional is empty and unequal to 0, so ok is false and code becomes -1.
    a.ok = code == 0;
    a.code = code.value_or(-1);
    a.msg = JsonUtil::text(a.json, "msg");
    if (!code && a.msg.trimmed().isEmpty()) {
        a.msg = UnitOrvane::NoAnswerCodeText;
    }
    return a;
}

void logError(const QString& reason, const QString& tag) {
    velkLogUnit::WriteLogTo(QStringLiteral("error_") + reason, tag);
}

void logJson(const QString& jsonText, const QString& tag) {
    velkLogUnit::WriteLogTo(JsonUtil::mask(jsonText), tag);
}

} // namespace UnitKestrom::Calls
