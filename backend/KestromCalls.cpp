#include "backend/KestromCalls.h"

#include "backend/KestromBodies.h"
#include "backend/UnitOrvane.h"
#include "foundation/velkLogUnit.h"

namespace UnitOrvane {
void PostJson(const QString& url, const QString& jsonText, bool withToken, QString& response);
}

namespace UnitKestrom::Calls {

QString post(const QString& path, const Json& body) {
    QString response;
    UnitOrvane::PostJson(path, jsonText(body), true, response);
    return response;
}

bool readFirstRow(const QString& response, const QString& tag, int& code, QString& msg,
                  const std::function<void(const Json&)>& read) {
    bool result = false;
    if (!response.isEmpty()) {
        try {
            const Answer answer = parseAnswer(response);
            if (answer.ok) {
                const Json* list = nullptr;
                if (const auto data = answer.json.find("data"); data != answer.json.end() && data->is_object()) {
                    if (const auto l = data->find("list"); l != data->end() && l->is_array()) {
                        list = &*l;
                    }
                }
                if (list != nullptr && !list->empty()) {
                    read(list->front());
                    code = 0;
                    result = true;
                }
            } else {
                code = answer.code;
                msg = answer.msg;
            }
        } catch (const std::exception& e) {
            msg = QString::fromUtf8(e.what());
            velkLogUnit::WriteLogTo(QStringLiteral("error_") + msg, tag);
        }
    }
    velkLogUnit::WriteLogTo(forLog(response), tag);
    return result;
}

} // namespace UnitKestrom::Calls
