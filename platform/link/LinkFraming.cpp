/*
 * Turns JSON objects into newline-terminated lines and back, and checks single JSON values for
 * base64 and integer use. Received bytes go into LineReader::feed() in pieces of whatever size,
 * next() hands out the finished lines oldest first, and decodeLine() parses each. Unusable input
 * comes back as nullopt or false.
 */
#include "platform/link/LinkFraming.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <cmath>

namespace Link {

QByteArray encodeLine(const QJsonObject& message) {
    // Compact output holds no raw line feed (one inside a string is escaped), so the appended one
    // alone ends the message.
    QByteArray line = QJsonDocument(message).toJson(QJsonDocument::Compact);
    line.append('\n');
    return line;
}

std::optional<QJsonObject> decodeLine(const QByteArray& line) {
    QByteArray text = line;
    if (text.endsWith('\r')) {
        text.chop(1);
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        return std::nullopt;
    }
    return doc.object();
}

QString toBase64(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64());
}

std::optional<QByteArray> fromBase64(const QJsonValue& value) {
    if (!value.isString()) {
        return std::nullopt;
    }
    auto result = QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result) {
        return std::nullopt;
    }
    return *result;
}

std::optional<qint64> toInteger(const QJsonValue& value, qint64 min, qint64 max) {
    if (!value.isDouble()) {
        return std::nullopt;
    }
    // Within +-2^53 every integer is a double and every such double converts
    // exactly; the range is compared as doubles before anything is converted.
    min = std::max(min, -MaxExactInteger);
    max = std::min(max, MaxExactInteger);
    const double d = value.toDouble();
    // With a range of 0 to 10, 3.0 gives 3, while 3.5 (floor 3) and 11 are refused.
    if (!std::isfinite(d) || d != std::floor(d) || d < static_cast<double>(min) || d > static_cast<double>(max)) {
        return std::nullopt;
    }
    return static_cast<qint64>(d);
}

// Feeding "ab" and then "c\nd" queues "abc" and keeps "d" for the next call. After false the rest
// of the chunk is not taken in; lines already queued stay readable.
bool LineReader::feed(const char* data, qsizetype size) {
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        if (data[i] != '\n') {
            continue;
        }
        m_partial.append(data + start, i - start);
        if (m_partial.size() > m_max) {
            return false;
        }
        // Blank lines are skipped, but a lone '\r' is queued and fails later in decodeLine().
        if (!m_partial.isEmpty()) {
            m_lines.push_back(std::move(m_partial));
        }
        m_partial = QByteArray();
        start = i + 1;
    }
    m_partial.append(data + start, size - start);
    return m_partial.size() <= m_max;
}

std::optional<QByteArray> LineReader::next() {
    if (m_lines.empty()) {
        return std::nullopt;
    }
    QByteArray line = std::move(m_lines.front());
    m_lines.pop_front();
    return line;
}

// Drops the unfinished line too, so the next bytes fed start a new one.
void LineReader::clear() {
    m_partial.clear();
    m_lines.clear();
}

} // namespace Link
