#pragma once
// What the cement bill calls share: the POST with the token, reading the
// answer envelope {"code", "msg", "data"} and the first row of a page.

#include "backend/CallOutcome.h"
#include "foundation/JsonUtil.h"

#include <QString>

#include <functional>

namespace UnitKestrom::Calls {

using Json = JsonUtil::Json;

// POSTs the body to a path under the base address with the token; the
// server's answer or the transport's error object.
QString post(const QString& path, const Json& body);
// The same, with what the call came to (UnitOrvane::PostJson).
QString post(const QString& path, const Json& body, CallOutcome& outcome);

// The envelope of an answer.
struct Answer {
    bool readable = false; // the text is JSON
    QString error;         // the parser's message when it is not
    Json json;
    bool ok = false; // "code" read as text is "0"
    int code = -1;   // the answer's code (UnitOrvane::AnswerCode); -1 when it has none, never 0 when !ok
    QString msg;     // the answer's "msg"; without a code and a message of its own, the reason
};
Answer parseAnswer(const QString& response);

// The single lookup of a page: on code "0" the first row of "data"."list" is
// read through `read`, `code` set 0 and True returned; an empty or missing
// list gives False with `code` as it was; another code goes into `code` and
// `msg`. An unreadable answer puts the parser's message into `msg` and
// "error_…" into the log `tag`; the whole response is logged under `tag` at
// the end.
bool readFirstRow(const QString& response, const QString& tag, int& code, QString& msg,
                  const std::function<void(const Json&)>& read);

// Logs "error_" + reason under the tag.
void logError(const QString& reason, const QString& tag);
// Logs a JSON text under the tag, its secrets masked.
void logJson(const QString& jsonText, const QString& tag);

} // namespace UnitKestrom::Calls
