#pragma once
// Shared helpers of the cement bill tests.

#include <QString>

#include <nlohmann/json.hpp>

#include <string>

namespace KestromTest {

// A JSON value compared without regard to key order.
inline nlohmann::json unordered(const nlohmann::ordered_json& v) {
    return nlohmann::json::parse(v.dump());
}
inline nlohmann::json unordered(const char* text) {
    return nlohmann::json::parse(text);
}
inline nlohmann::json unordered(const QString& text) {
    return nlohmann::json::parse(text.toStdString());
}

inline std::string str(const QString& s) {
    return s.toStdString();
}

} // namespace KestromTest
