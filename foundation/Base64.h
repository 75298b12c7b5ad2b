#pragma once
// Base64 with the standard alphabet and "=" padding, as the picture upload
// sends it: lines of 76 characters separated by CR LF unless stripped.

#include <QByteArray>
#include <optional>

namespace Base64 {

inline constexpr int LineLength = 76;

// With lineBreaks, a CR LF follows every 76 characters but the last line.
QByteArray encode(const QByteArray& data, bool lineBreaks = true);

// Decodes text written by encode(); CR, LF, blanks and tabs are skipped.
// Empty optional for any other character outside the alphabet or bad padding.
std::optional<QByteArray> decode(const QByteArray& text);

} // namespace Base64
