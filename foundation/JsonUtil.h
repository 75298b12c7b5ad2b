#pragma once
// JSON as the station's peers speak it: key order kept, values read the way
// the back-end calls read them ("member as text", "member as integer"), and
// the one masking routine that every JSON text passes before it is logged.
// Nothing here throws.

#include <QString>

#include <nlohmann/json.hpp>

#include <string_view>

namespace JsonUtil {

using Json = nlohmann::ordered_json;

struct ParseResult {
    bool ok = false;
    Json value;    // discarded on failure
    QString error; // why the text is no JSON; never quotes the text itself
};

// Deepest nesting of objects and arrays a text may have to be parsed. The
// walks over a parsed value (masking, writing, copying) go one call deeper per
// level, so a deeper text from a peer is refused before it is parsed.
inline constexpr int MaxDepth = 256;

// Parses a whole text; trailing garbage is an error, and so is a text nested
// deeper than MaxDepth (logged to the error log).
ParseResult parse(const QString& text);

// Compact JSON text, non-ASCII kept as is.
QString dump(const Json& value);

// A value as text: a string itself, a number its decimal text, true/false,
// null or a missing value "", an object or array its JSON text.
QString asText(const Json& value);
// A value as a 64-bit integer: an integer itself, a number truncated, a
// string read as a trimmed integer, true 1; anything else 0.
qint64 asInteger(const Json& value);

// The member of an object at a dotted path ("data.user.nickName"); nullptr
// when the value is no object or a step is missing.
const Json* member(const Json& value, std::string_view path);

// Member as text / as integer; "" / 0 when missing.
QString text(const Json& value, std::string_view path);
qint64 integer(const Json& value, std::string_view path);

// True when the "code" member read as text is "0" (the number 0 or the text
// "0"): the success of every back-end envelope.
bool codeIsZero(const Json& value);
// True when the "code" member read as a number is 0: the number 0 or a text
// spelling a number of value 0 (" 0", "0.0"). A missing code is no success.
bool codeNumberIsZero(const Json& value);

// Member names (any case) whose values are secrets: passwords, tokens,
// session values.
bool isSecretKey(std::string_view key);
// The value with every secret member's value replaced by "******", at any
// depth.
Json masked(const Json& value);
// The one routine through which every logged JSON text passes. A JSON text
// comes back re-serialised with its secrets masked; any other text (cut off,
// or JSON inside other words) has the value of every "key": value pair of a
// secret key masked, in one pass over the text whatever its length.
QString mask(const QString& text);
QString mask(const Json& value);

} // namespace JsonUtil
