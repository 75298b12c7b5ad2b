/*
 * Reads numbers from text and writes doubles as text, with no locale and no state between calls.
 * Parsing checks the syntax by hand before std::from_chars converts, so a caller gets either a
 * finite number or a failure. Writing takes the shortest decimal digits of the double and rounds
 * them as characters, not by arithmetic on the binary value. The pattern functions only count
 * decimals; formatDecimals does the rounding for them.
 */
#include "foundation/NumberFormat.h"

#include <charconv>
#include <cmath>
#include <string>

namespace NumberFormat {
namespace {

// U+00A0 is above the cutoff and so no blank here: tryParse leaves it in the text and then refuses
// it as non-ASCII.
bool isBlank(QChar c) {
    return c.unicode() <= 32;
}

// The syntax check that std::from_chars does not make on its own: it would
// also accept "inf", "nan" and hexadecimal forms.
bool wellFormed(const std::string& s) {
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        ++i;
    }
    size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        ++i;
        ++digits;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            ++i;
            ++digits;
        }
    }
    // The count covers both sides of the point, so "5." and ".5" pass while "." and a bare sign
    // fail. tryParse relies on this: a text that passes has at least one character to look at.
    if (digits == 0) {
        return false;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            ++i;
        }
        size_t expDigits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            ++i;
            ++expDigits;
        }
        if (expDigits == 0) {
            return false;
        }
    }
    return i == s.size();
}

} // namespace

bool tryParse(const QString& text, double& value) {
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && isBlank(text[b])) {
        ++b;
    }
    while (e > b && isBlank(text[e - 1])) {
        --e;
    }
    const QString core = text.mid(b, e - b);
    for (QChar c : core) {
        if (c.unicode() > 127) {
            return false;
        }
    }
    std::string s = core.toStdString();
    if (!wellFormed(s)) {
        return false;
    }
    // from_chars takes no leading "+".
    const char* first = s.data();
    if (*first == '+') {
        ++first;
    }
    double v = 0;
    const auto [ptr, ec] = std::from_chars(first, s.data() + s.size(), v, std::chars_format::general);
    if (ec != std::errc() || ptr != s.data() + s.size() || !std::isfinite(v)) {
        return false;
    }
    // Written on full success only; after a false the caller's variable is unchanged.
    value = v;
    return true;
}

double toDouble(const QString& text, double fallback) {
    double v = 0;
    return tryParse(text, v) ? v : fallback;
}

int toInt(const QString& text, int fallback) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : fallback;
}

QString formatDecimals(double value, int maxDecimals, int minDecimals) {
    if (!std::isfinite(value)) {
        value = 0;
    }
    maxDecimals = std::max(0, maxDecimals);
    // std::clamp needs a lower bound not above the upper one, which is why maxDecimals is made
    // non-negative first. A minDecimals above maxDecimals is cut down to it.
    minDecimals = std::clamp(minDecimals, 0, maxDecimals);
    const bool negative = std::signbit(value);
    // The shortest fixed-point text that reads back as the same double: the
    // number's decimal value as the station sees it.
    char buf[1100];
    const auto res = std::to_chars(buf, buf + sizeof(buf), std::fabs(value), std::chars_format::fixed);
    std::string text(buf, res.ptr);
    std::string intPart = text;
    std::string frac;
    if (const size_t dot = text.find('.'); dot != std::string::npos) {
        intPart = text.substr(0, dot);
        frac = text.substr(dot + 1);
    }
    if (frac.size() > static_cast<size_t>(maxDecimals)) {
        // The first dropped digit alone decides, and the sign is set aside, so halves go away from
        // zero: 18.12345 with four decimals has '5' here, and the digits 181234 become 181235.
        const bool up = frac[static_cast<size_t>(maxDecimals)] >= '5';
        frac.resize(static_cast<size_t>(maxDecimals));
        if (up) {
            std::string digits = intPart + frac;
            int i = static_cast<int>(digits.size()) - 1;
            // The carry runs through both parts as one row of digits. 9.996 with two decimals
            // gives "999", which turns to "000" and gets a '1' in front; "1000" is then split by
            // the length of frac into "10" and "00".
            while (i >= 0 && digits[static_cast<size_t>(i)] == '9') {
                digits[static_cast<size_t>(i)] = '0';
                --i;
            }
            if (i >= 0) {
                ++digits[static_cast<size_t>(i)];
            } else {
                digits.insert(digits.begin(), '1');
            }
            intPart = digits.substr(0, digits.size() - frac.size());
            frac = digits.substr(digits.size() - frac.size());
        }
    }
    while (frac.size() > static_cast<size_t>(minDecimals) && frac.back() == '0') {
        frac.pop_back();
    }
    while (frac.size() < static_cast<size_t>(minDecimals)) {
        frac.push_back('0');
    }
    // Decided after rounding, so that -0.004 with two decimals comes out as "0" and not "-0".
    bool zero = true;
    for (char c : intPart + frac) {
        if (c != '0') {
            zero = false;
            break;
        }
    }
    std::string out;
    if (negative && !zero) {
        out.push_back('-');
    }
    out += intPart;
    if (!frac.empty()) {
        out.push_back('.');
        out += frac;
    }
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

QString format(double value, const QString& pattern) {
    int maxDecimals = 0;
    int minDecimals = 0;
    const qsizetype dot = pattern.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        for (qsizetype i = dot + 1; i < pattern.size(); ++i) {
            if (pattern[i] == QLatin1Char('0')) {
                ++maxDecimals;
                // A "0" also makes every "#" before it mandatory: "0.#0" asks for exactly two
                // decimals, "0.00##" for two to four.
                minDecimals = maxDecimals;
            } else if (pattern[i] == QLatin1Char('#')) {
                ++maxDecimals;
            }
        }
    }
    return formatDecimals(value, maxDecimals, minDecimals);
}

QString formatText(const QString& text, const QString& pattern) {
    return format(toDouble(text), pattern);
}

} // namespace NumberFormat
