#pragma once
// Numbers as the station reads and writes them: "." as the decimal point, no
// locale, no thousands separators. One formatter serves every "0.####"-style
// pattern; it rounds half away from zero on the decimal value of the number
// (18.12345 with four decimals gives "18.1235"), drops trailing zeros beyond
// the pattern's "0"s and writes zero as "0".

#include <QString>

namespace NumberFormat {

// A decimal number: optional sign, digits with an optional ".", optional
// exponent; blanks and control characters around it are ignored. False for
// anything else (empty text, "1,5", "abc", "inf", out of range).
bool tryParse(const QString& text, double& value);

// The number the text spells, else the fallback.
double toDouble(const QString& text, double fallback = 0.0);

// The whole number the trimmed text spells in decimal ("7", " -2 "), else the
// fallback ("", "abc", "1.5", beyond int).
int toInt(const QString& text, int fallback = 0);

// At least minDecimals and at most maxDecimals decimals.
QString formatDecimals(double value, int maxDecimals, int minDecimals = 0);

// Pattern "0", "0.####", "0.00", "0.00##" …: the characters after "." give the
// decimals, each "0" one that is always written, each "#" one written when
// not zero. A number that is not finite is written "0".
QString format(double value, const QString& pattern);

// The same as format(toDouble(text), pattern): a text that is no number gives "0".
QString formatText(const QString& text, const QString& pattern);

} // namespace NumberFormat
