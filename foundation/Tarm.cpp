/*
 * Filters characters by class and resolves Unicode escapes in GBK text. The work is done on bytes,
 * and the QString overloads encode to GBK, call the byte version and decode the result. Every scan
 * moves by whole characters, two bytes when the first is 0x80 or above, because the second byte of
 * a GBK character can equal an ASCII letter or a backslash.
 */
#include "foundation/Tarm.h"

#include "platform/text/Gbk.h"

const TTarm TarmUtils;

namespace {

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Judges single-byte characters only. Mode 5, which keeps two-byte characters, is handled in
// FilterChars and falls to the default here, so it rejects all ASCII; an unknown mode keeps
// nothing.
bool keeps(int mode, unsigned char b) {
    const bool digit = b >= '0' && b <= '9';
    const bool upper = b >= 'A' && b <= 'Z';
    const bool lower = b >= 'a' && b <= 'z';
    switch (mode) {
    case 0:
        return digit || b == '.' || upper || lower;
    case 1:
        return digit || b == '.';
    case 2:
        return upper || lower;
    case 3:
        return upper;
    case 4:
        return lower;
    default:
        return false;
    }
}

QByteArray trimmedBytes(const QByteArray& s) {
    qsizetype b = 0;
    qsizetype e = s.size();
    // Working bytewise from the end is sound for GBK, whose second bytes start at 0x40 and so
    // never look blank.
    while (b < e && static_cast<unsigned char>(s[b]) <= 32) {
        ++b;
    }
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) {
        --e;
    }
    return s.mid(b, e - b);
}

// Index of `needle` in `text` at a character start from `from` (itself a
// character start), so that the second byte of a two-byte character never
// starts a match. With noCase, ASCII letters compare without case.
qsizetype indexAtCharStart(const QByteArray& text, const QByteArray& needle, qsizetype from, bool noCase) {
    // Negative when the needle is longer than the text; the loop then never runs and the result is
    // -1.
    const qsizetype last = text.size() - needle.size();
    qsizetype i = from;
    while (i <= last) {
        const int cmp = noCase ? qstrnicmp(text.constData() + i, needle.constData(), needle.size())
                               : qstrncmp(text.constData() + i, needle.constData(), needle.size());
        if (cmp == 0) {
            return i;
        }
        i += static_cast<unsigned char>(text[i]) >= 0x80 ? 2 : 1;
    }
    return -1;
}

} // namespace

QByteArray TTarm::FilterChars(const QByteArray& gbk, int mode, bool stopAtFirstReject) const {
    const QByteArray s = trimmedBytes(gbk);
    QByteArray out;
    qsizetype i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        const bool twoByte = b >= 0x80;
        bool kept = false;
        if (twoByte) {
            // A lead byte at the very end has no second byte: nothing to keep.
            if (mode == 5 && i + 1 < s.size()) {
                out.append(s.mid(i, 2));
                kept = true;
            }
        } else if (keeps(mode, b)) {
            out.append(static_cast<char>(b));
            kept = true;
        }
        // With mode 1, "12kg34" gives "12" when stopping at the first reject and "1234" otherwise.
        // Outer blanks are already trimmed and cannot stop the scan, but an inner one does.
        if (!kept && stopAtFirstReject) {
            break;
        }
        i += twoByte ? 2 : 1;
    }
    return out;
}

QString TTarm::FilterChars(const QString& s, int mode, bool stopAtFirstReject) const {
    return Gbk::decode(FilterChars(Gbk::encode(s), mode, stopAtFirstReject));
}

int TTarm::HexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    // For letters the low four bits count from 1 in both cases: 'A' is 0x41, giving 1 + 9 = 10,
    // and 'f' is 0x66, giving 15. The caller must pass a hex digit, as nothing is checked here.
    return (static_cast<unsigned char>(c) & 15) + 9;
}

QByteArray TTarm::HexWordValue(const QByteArray& hex) {
    unsigned value = 0;
    // Always shifts four times, so missing digits count as zeros on the right: "41" becomes
    // 0x4100, not 0x0041.
    for (qsizetype k = 0; k < 4; ++k) {
        value <<= 4;
        if (k < hex.size()) {
            value += static_cast<unsigned>(HexDigitValue(hex[k]));
        }
    }
    value &= 0xFFFF;
    return Gbk::encode(QString(QChar(static_cast<char16_t>(value))));
}

QByteArray TTarm::UnescapeUnicode(const QByteArray& gbk, int mode) const {
    QByteArray s = gbk;
    for (qsizetype i = 0; i < s.size(); i += static_cast<unsigned char>(s[i]) >= 0x80 ? 2 : 1) {
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'U') {
            s[i + 1] = 'u';
        }
    }
    if (mode != 0 && mode != 1) {
        return s;
    }
    const QByteArray marker = mode == 0 ? QByteArrayLiteral("\\u") : QByteArrayLiteral("&#x");
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = indexAtCharStart(s, marker, from, false);
        if (at < 0) {
            break;
        }
        const qsizetype hexAt = at + marker.size();
        qsizetype digits = 0;
        while (digits < 4 && hexAt + digits < s.size() && isHexDigit(s[hexAt + digits])) {
            ++digits;
        }
        QByteArray escape;
        // Mode 0 accepts one to four digits. Mode 1 needs exactly four and a ';', and the 5 in its
        // length takes in that ';'.
        if (mode == 0 && digits > 0) {
            escape = s.mid(at, marker.size() + digits);
        } else if (mode == 1 && digits == 4 && hexAt + 4 < s.size() && s[hexAt + 4] == ';') {
            escape = s.mid(at, marker.size() + 5);
        }
        if (escape.isEmpty()) {
            // Not an escape: keep the marker and look further on.
            from = hexAt;
            continue;
        }
        const QByteArray ch = HexWordValue(s.mid(hexAt, digits));
        // Every occurrence of this escape, in any letter case of its digits.
        qsizetype pos = 0;
        while ((pos = indexAtCharStart(s, escape, pos, true)) >= 0) {
            s.replace(pos, escape.size(), ch);
            // Steps over the inserted character, so this pass does not look inside it.
            pos += ch.size();
        }
        from = 0;
    }
    return s;
}

QString TTarm::UnescapeUnicode(const QString& s, int mode) const {
    return Gbk::decode(UnescapeUnicode(Gbk::encode(s), mode));
}
