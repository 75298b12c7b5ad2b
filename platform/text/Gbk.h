#pragma once
// The system code page (GBK, code page 936) at the edges that speak it:
// ini files, logs, the plate status file, LED frames and camera texts.

#include <QByteArray>
#include <QString>

namespace Gbk {

// Characters GBK cannot hold become "?".
QByteArray encode(const QString& text);
// Bytes that are not GBK become "?".
QString decode(const QByteArray& bytes);

// Length of the text in GBK bytes.
int byteLength(const QString& text);

// True for a byte that opens a two-byte GBK character (0x81..0xFE).
inline bool isLeadByte(unsigned char b) { return b >= 0x81 && b <= 0xFE; }

// The longest head of `bytes` of at most maxBytes bytes that does not end
// inside a two-byte character.
QByteArray cutAtCharBoundary(const QByteArray& bytes, int maxBytes);

} // namespace Gbk
