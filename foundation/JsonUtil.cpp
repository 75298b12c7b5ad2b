#include "foundation/JsonUtil.h"

#include "foundation/NumberFormat.h"
#include "foundation/velkLogUnit.h"

#include <algorithm>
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

// True when objects and arrays, outside strings, nest deeper than limit. The
// bytes that matter are ASCII, which never occur inside a UTF-8 sequence.
bool nestedDeeperThan(std::string_view s, int limit) {
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth > limit) {
                return true;
            }
            break;
        case ']':
        case '}':
            depth = std::max(0, depth - 1); // a stray close is the parser's error
            break;
        default:
            break;
        }
    }
    return false;
}

// The parser's message without the input it quotes: a syntax error ends in
// "; last read: '<the text read>'" and a number error in "parsing '<number>'",
// and that text may be a token or password cut off in an answer. What is kept
// names the error and its position only.
QString withoutQuotedInput(const char* what) {
    std::string_view m(what);
    size_t cut = m.size();
    for (std::string_view marker :
         {std::string_view("; last read"), std::string_view("; expected"), std::string_view("'")}) {
        cut = std::min(cut, m.find(marker));
    }
    m = m.substr(0, cut);
    while (!m.empty() && (m.back() == ' ' || m.back() == ':' || m.back() == ';')) {
        m.remove_suffix(1);
    }
    return QString::fromUtf8(m.data(), static_cast<qsizetype>(m.size()));
}

// The length of the secret key name that stands quoted at text[i] (a quote)
// and is followed by blanks and a colon, with the colon's index; 0 when none.
qsizetype secretNameAt(const QString& text, qsizetype i, qsizetype& colon) {
    const qsizetype n = text.size();
    for (std::string_view s : SecretKeys) {
        const auto len = static_cast<qsizetype>(s.size());
        const qsizetype close = i + 1 + len;
        if (close >= n || text[close] != QLatin1Char('"')) {
            continue;
        }
        if (QStringView(text).mid(i + 1, len).compare(QLatin1StringView(s.data(), len), Qt::CaseInsensitive) != 0) {
            continue;
        }
        qsizetype j = close + 1;
        while (j < n && text[j].isSpace()) {
            ++j;
        }
        if (j < n && text[j] == QLatin1Char(':')) {
            colon = j;
            return len;
        }
    }
    return 0;
}

// The end of the value that starts at text[j]: a string up to its closing
// quote (escapes skipped; the end of the text when it is cut off), anything
// else up to a comma, a closing bracket or a blank.
qsizetype valueEnd(const QString& text, qsizetype j) {
    const qsizetype n = text.size();
    if (j < n && text[j] == QLatin1Char('"')) {
        for (++j; j < n; ++j) {
            if (text[j] == QLatin1Char('\\')) {
                ++j;
            } else if (text[j] == QLatin1Char('"')) {
                return j + 1;
            }
        }
        return n;
    }
    while (j < n && text[j] != QLatin1Char(',') && text[j] != QLatin1Char('}') && text[j] != QLatin1Char(']') &&
           !text[j].isSpace()) {
        ++j;
    }
    return j;
}

// Masks the value of every "secret": value pair of a text that is no JSON, in
// one pass.
QString maskPairs(const QString& text) {
    QString out;
    qsizetype copied = 0;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        qsizetype colon = 0;
        if (text[i] != QLatin1Char('"') || secretNameAt(text, i, colon) == 0) {
            ++i;
            continue;
        }
        qsizetype start = colon + 1;
        while (start < n && text[start].isSpace()) {
            ++start;
        }
        const qsizetype end = valueEnd(text, std::min(start, n));
        out += QStringView(text).mid(copied, start - copied);
        out += QLatin1Char('"') + MaskText + QLatin1Char('"');
        copied = end;
        i = end;
    }
    if (copied == 0) {
        return text;
    }
    out += QStringView(text).mid(copied);
    return out;
}

} // namespace

ParseResult parse(const QString& text) {
    ParseResult r;
    r.value = Json(Json::value_t::discarded);
    const std::string utf8 = text.toStdString();
    if (nestedDeeperThan(utf8, MaxDepth)) {
        r.error = QStringLiteral("JSON nested deeper than %1 levels").arg(MaxDepth);
        velkLogUnit::WriteErrorLog(QStringLiteral("JSON text of %1 bytes refused: nested deeper than %2 levels")
                                       .arg(utf8.size())
                                       .arg(MaxDepth));
        return r;
    }
    try {
        r.value = Json::parse(utf8);
        r.ok = true;
    } catch (const std::exception& e) {
        r.value = Json(Json::value_t::discarded);
        r.error = withoutQuotedInput(e.what());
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
    return maskPairs(text);
}

} // namespace JsonUtil
