#include "backend/KestromCalls.h"

namespace UnitKestrom::Calls {

QString textOf(const Json& object, const char* key) {
    if (!object.is_object()) {
        return {};
    }
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return {};
    }
    if (it->is_string()) {
        return QString::fromStdString(it->get<std::string>());
    }
    return QString::fromStdString(it->dump());
}

Answer parseAnswer(const QString& response) {
    Answer a;
    a.json = Json::parse(response.toStdString());
    const QString code = textOf(a.json, "code");
    a.ok = code == QLatin1String("0");
    bool isInt = false;
    a.code = code.toInt(&isInt);
    if (!a.ok && (!isInt || a.code == 0)) {
        a.code = -1;
    }
    if (a.ok) {
        a.code = 0;
    }
    a.msg = textOf(a.json, "msg");
    return a;
}

QString forLog(const QString& jsonText) {
    return jsonText;
}

} // namespace UnitKestrom::Calls
