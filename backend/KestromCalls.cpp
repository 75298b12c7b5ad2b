/*
 * Sends request bodies with the token and reads the first row of a page answer, handing it to a
 * callback that fills the caller's record.
 */
#include "backend/KestromCalls.h"

#include "backend/UnitOrvane.h"

namespace UnitKestrom::Calls {

QString post(const QString& path, const Json& body) {
    CallOutcome outcome = CallOutcome::NoAnswer;
    return post(path, body, outcome);
}

QString post(const QString& path, const Json& body, CallOutcome& outcome) {
    QString response;
    outcome = UnitOrvane::PostJson(path, JsonUtil::dump(body), true, response);
    return response;
}

bool readFirstRow(const QString& response, const QString& tag, int& code, QString& msg,
                  const std::function<void(const Json&)>& read) {
    bool result = false;
    // An empty response leaves code and msg untouched and gives False, but is still logged below.
    if (!response.isEmpty()) {
        const Answer answer = parseAnswer(response);
        if (!answer.readable) {
            msg = answer.error;
            logError(msg, tag);
        } else if (answer.ok) {
            // A missing "data" or "list" counts as an empty list.
            const Json* list = JsonUtil::member(answer.json, "data.list");
            if (list != nullptr && list->is_array() && !list->empty()) {
                // The row lives inside the local answer, so read must copy what it keeps; code
                // turns 0 only after read has returned.
                read(list->front());
                code = 0;
                result = true;
            }
        } else {
            code = answer.code;
            msg = answer.msg;
        }
    }
    logJson(response, tag);
    return result;
}

} // namespace UnitKestrom::Calls
