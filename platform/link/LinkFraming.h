#pragma once
// Framing of the camera link: one JSON object per line (UTF-8, ended by "\n"),
// binary values (pictures, serial bytes) as Base64 text. Shared by the
// client (CameraLink and the monitor-camera link) and by the simulators.

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <deque>
#include <optional>

namespace Link {

// A line longer than this ends the connection: no peer may make us buffer
// without bound. Large enough for two 1 MiB pictures in Base64.
inline constexpr qsizetype MaxLineBytes = 8 * 1024 * 1024;

// The object as one compact line with its "\n".
QByteArray encodeLine(const QJsonObject& message);

// The object of one line (without "\n"); nothing when the line is not a JSON object.
std::optional<QJsonObject> decodeLine(const QByteArray& line);

QString toBase64(const QByteArray& bytes);
// Strict decoding; nothing for a value that is not a string of valid Base64.
std::optional<QByteArray> fromBase64(const QJsonValue& value);

// The largest integer that every JSON number (a double) holds exactly: 2^53.
inline constexpr qint64 MaxExactInteger = qint64(1) << 53;

// A JSON number as an integer within [min, max] (a range wider than
// +-MaxExactInteger is narrowed to it); nothing for a value that is not a
// number, has a fraction or lies outside the range, so that a peer's 1e300 or
// -1 never reaches an integer conversion.
std::optional<qint64> toInteger(const QJsonValue& value, qint64 min, qint64 max);

// Collects bytes as they come off a socket and hands out complete lines.
class LineReader final {
public:
    explicit LineReader(qsizetype maxLineBytes = MaxLineBytes) : m_max(maxLineBytes) {}

    // False once the peer has sent a line longer than the limit.
    bool feed(const char* data, qsizetype size);
    std::optional<QByteArray> next();
    void clear();

private:
    qsizetype m_max;
    QByteArray m_partial;
    std::deque<QByteArray> m_lines;
};

} // namespace Link
