#include "foundation/JsonUtil.h"

#include "foundation/NumberFormat.h"

#include <QRegularExpression>

#include <array>
#include <cmath>
#include <limits>

namespace JsonUtil {
namespace {

const QString MaskText = QStringLiteral("******");

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (std::tolower(x) != std::tolower(y)) {
            return false;
        }
    }
    return true;
}

constexpr std::array<std::string_view, 10> SecretKeys = {
    "password",     "loginPassword", "reprintPassword", "loginPwd", "pwd",
    "configValue3",                            // the password of the further back-ends' address items
    "token",        "accessToken",   "client", // the session value sent beside the token
    "OV_LoginPwd",
};

} // namespace

ParseResult parse(const QString& text) {
    ParseResult r;
    try {
        r.value = Json::parse(text.toStdString());
        r.ok = true;
    } catch (const std::exception& e) {
        r.value = Json(Json::value_t::discarded);
        r.error = QString::fromUtf8(e.what());
    }
    return r;
}

QString dump(const Json& value) {
    try {
        return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
    } catch (const std::exception&) {
        return {};
    }
}

QString asText(const Json& value) {
    switch (value.type()) {
    case Json::value_t::string:
        return QString::fromStdString(value.get_ref<const std::string&>());
    case Json::value_t::null:
    case Json::value_t::discarded:
        return {};
    case Json::value_t::boolean:
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return dump(value);
    }
}

qint64 asInteger(const Json& value) {
    switch (value.type()) {
    case Json::value_t::number_integer:
        return value.get<qint64>();
    case Json::value_t::number_unsigned: {
        const auto u = value.get<quint64>();
        return u > static_cast<quint64>(std::numeric_limits<qint64>::max()) ? 0 : static_cast<qint64>(u);
    }
    case Json::value_t::number_float: {
        const double d = value.get<double>();
        if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) {
            return 0;
        }
        return static_cast<qint64>(d);
    }
    case Json::value_t::boolean:
        return value.get<bool>() ? 1 : 0;
    case Json::value_t::string: {
        bool ok = false;
        const qint64 n = asText(value).trimmed().toLongLong(&ok);
        return ok ? n : 0;
    }
    default:
        return 0;
    }
}

const Json* member(const Json& value, std::string_view path) {
    const Json* cur = &value;
    while (true) {
        const size_t dot = path.find('.');
        const std::string_view step = path.substr(0, dot);
        if (!cur->is_object()) {
            return nullptr;
        }
        const auto it = cur->find(std::string(step));
        if (it == cur->end()) {
            return nullptr;
        }
        cur = &*it;
        if (dot == std::string_view::npos) {
            return cur;
        }
        path.remove_prefix(dot + 1);
    }
}

QString text(const Json& value, std::string_view path) {
    const Json* m = member(value, path);
    return m ? asText(*m) : QString();
}

qint64 integer(const Json& value, std::string_view path) {
    const Json* m = member(value, path);
    return m ? asInteger(*m) : 0;
}

bool codeIsZero(const Json& value) {
    return text(value, "code") == QLatin1String("0");
}

bool codeNumberIsZero(const Json& value) {
    const Json* code = member(value, "code");
    if (code == nullptr) {
        return false;
    }
    if (code->is_number()) {
        return code->get<double>() == 0.0;
    }
    double number = 1;
    return code->is_string() && NumberFormat::tryParse(asText(*code), number) && number == 0.0;
}

bool isSecretKey(std::string_view key) {
    for (std::string_view s : SecretKeys) {
        if (equalsNoCase(key, s)) {
            return true;
        }
    }
    return false;
}

Json masked(const Json& value) {
    if (value.is_object()) {
        Json out = Json::object();
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (isSecretKey(it.key())) {
                out[it.key()] = MaskText.toStdString();
            } else {
                out[it.key()] = masked(it.value());
            }
        }
        return out;
    }
    if (value.is_array()) {
        Json out = Json::array();
        for (const Json& e : value) {
            out.push_back(masked(e));
        }
        return out;
    }
    return value;
}

QString mask(const Json& value) {
    return dump(masked(value));
}

QString mask(const QString& text) {
    const ParseResult parsed = parse(text);
    if (parsed.ok) {
        return mask(parsed.value);
    }
    // Not JSON (cut off, or JSON inside other text): mask "key": value pairs.
    static const QRegularExpression pair = [] {
        QStringList names;
        for (std::string_view s : SecretKeys) {
            names << QRegularExpression::escape(QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())));
        }
        return QRegularExpression(QStringLiteral("(\"(?:%1)\"\\s*:\\s*)(\"(?:[^\"\\\\]|\\\\.)*\"?|[^,}\\]\\s]*)")
                                      .arg(names.join(QLatin1Char('|'))),
                                  QRegularExpression::CaseInsensitiveOption);
    }();
    QString out = text;
    out.replace(pair, QStringLiteral("\\1\"") + MaskText + QStringLiteral("\""));
    return out;
}

} // namespace JsonUtil
