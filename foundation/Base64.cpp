/*
 * Converts bytes to Base64 text and back. The decoding table is computed from the encoding
 * alphabet at compile time, so the two directions cannot drift apart.
 */
#include "foundation/Base64.h"

#include <array>

namespace Base64 {
namespace {

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<signed char, 256> makeReverse() {
    // Signed entries, so that -1 can mark characters outside the alphabet beside the values 0 to
    // 63.
    std::array<signed char, 256> table{};
    for (auto& v : table) {
        v = -1;
    }
    for (int i = 0; i < 64; ++i) {
        table[static_cast<unsigned char>(Alphabet[i])] = static_cast<signed char>(i);
    }
    return table;
}

constexpr std::array<signed char, 256> Reverse = makeReverse();

bool isSkipped(char c) {
    return c == '\r' || c == '\n' || c == ' ' || c == '\t';
}

} // namespace

QByteArray encode(const QByteArray& data, bool lineBreaks) {
    const qsizetype n = data.size();
    const qsizetype chars = (n + 2) / 3 * 4;
    QByteArray out;
    // For 58 bytes: 80 characters plus one CR LF, 82 in all.
    out.reserve(chars + (lineBreaks ? chars / LineLength * 2 : 0));
    int column = 0;
    auto put = [&](char c) {
        // The break is written before the next character, not after the 76th, so a text ending on
        // a full line gets no trailing CR LF.
        if (lineBreaks && column == LineLength) {
            out.append("\r\n", 2);
            column = 0;
        }
        out.append(c);
        ++column;
    };
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData());
    qsizetype i = 0;
    for (; i + 2 < n; i += 3) {
        const unsigned v = (unsigned(p[i]) << 16) | (unsigned(p[i + 1]) << 8) | p[i + 2];
        put(Alphabet[(v >> 18) & 63]);
        put(Alphabet[(v >> 12) & 63]);
        put(Alphabet[(v >> 6) & 63]);
        put(Alphabet[v & 63]);
    }
    // One leftover byte gives two symbols and "==" ("A" becomes "QQ=="); two give three symbols
    // and "=".
    if (i < n) {
        const bool two = i + 1 < n;
        const unsigned v = (unsigned(p[i]) << 16) | (two ? unsigned(p[i + 1]) << 8 : 0u);
        put(Alphabet[(v >> 18) & 63]);
        put(Alphabet[(v >> 12) & 63]);
        put(two ? Alphabet[(v >> 6) & 63] : '=');
        put('=');
    }
    return out;
}

std::optional<QByteArray> decode(const QByteArray& text) {
    QByteArray out;
    out.reserve(text.size() / 4 * 3);
    unsigned acc = 0;
    int bits = 0;
    int padding = 0;
    int symbols = 0;
    for (const char c : text) {
        if (isSkipped(c)) {
            continue;
        }
        if (c == '=') {
            ++padding;
            ++symbols;
            continue;
        }
        // The cast matters where char is signed: a byte above 0x7F would index below the table.
        const int v = Reverse[static_cast<unsigned char>(c)];
        if (v < 0 || padding > 0) {
            return std::nullopt; // not in the alphabet, or data after the padding
        }
        ++symbols;
        // Old bits run off the top of the unsigned acc without harm; bits counts those not yet
        // written out.
        acc = (acc << 6) | unsigned(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.append(static_cast<char>((acc >> bits) & 0xFF));
        }
    }
    // Padding counts as symbols, so "QQ==" passes and a bare "QQ" is refused. Empty text decodes
    // to an empty array, not to nullopt.
    if (symbols % 4 != 0 || padding > 2) {
        return std::nullopt;
    }
    return out;
}

} // namespace Base64
