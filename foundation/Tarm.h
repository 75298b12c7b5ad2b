#pragma once
// The text helper object of the utility unit: a filter that keeps characters
// of chosen classes and a decoder of Unicode escapes. Both work on the text
// as GBK bytes, where a byte of 80h or more leads a two-byte character; the
// QString forms convert at the edge. One instance, TarmUtils, serves the
// whole program; it holds no state, so any thread may use it.

#include "foundation/vkObj.h"

#include <QByteArray>
#include <QString>

class TTarm final : public TvkObj {
public:
    // Keeps the characters of the classes of `mode` from the trimmed text:
    // 0 digits, "." and letters; 1 digits and "."; 2 letters; 3 capitals;
    // 4 small letters; 5 two-byte characters; any other mode nothing. With
    // stopAtFirstReject the walk ends at the first character not kept.
    QString FilterChars(const QString& s, int mode, bool stopAtFirstReject) const;
    QByteArray FilterChars(const QByteArray& gbk, int mode, bool stopAtFirstReject) const;

    // Decodes "\u" (also written "\U") escapes in mode 0 and "&#x….;" entities
    // in mode 1; any other mode only rewrites "\U" as "\u". In mode 0 an escape
    // takes up to four hex digits after the marker (fewer are weighted from
    // the left: "\u41" is U+4100); a marker without a hex digit stays as it
    // is. Mode 1 needs four hex digits and ";". After each replacement the
    // search starts again from the beginning, so a decoded character may form
    // a new escape with what follows it.
    QString UnescapeUnicode(const QString& s, int mode) const;
    QByteArray UnescapeUnicode(const QByteArray& gbk, int mode) const;

    // "0".."9" give 0..9; any other character (its code AND 15) + 9, so that
    // "A".."F" and "a".."f" give 10..15.
    static int HexDigitValue(char c);
    // The first four characters as a 16-bit value, weighted from the left,
    // converted to GBK (one or two bytes; "?" for a character GBK lacks).
    static QByteArray HexWordValue(const QByteArray& hex);
};

extern const TTarm TarmUtils;
