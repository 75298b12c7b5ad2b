#pragma once
// Pictures of QR codes for the tickets: byte mode, error correction level L,
// the smallest version that holds the text, the mask of lowest penalty;
// 10 pixels a module and a quiet zone of 4 modules, black on white.

#include <QByteArray>
#include <QImage>
#include <QString>

namespace velkQRCode {

inline constexpr int ModulePixels = 10;
inline constexpr int QuietZoneModules = 4;

// The bytes a text is encoded as: mode 1 UTF-8 after a byte-order mark, mode 2
// ISO-8859-1 (characters above U+00FF left out), every other mode UTF-8.
QByteArray QrCodePayload(const QString& text, int mode);

// Draws the code of text onto bitmap, which takes the symbol's own size. False,
// with the bitmap untouched, for a missing bitmap, a text that is blank after
// trimming or a text too long for any version. Leading and trailing blanks
// of a non-blank text are encoded.
bool DrawQrCode(QImage* bitmap, const QString& text, int mode);

// Writes the code of text as a Windows bitmap file, creating its folder; an
// older file of that name is removed first. width and height are the size
// of the bitmap handed to the drawing, which replaces it. True only when the
// file was written.
bool SaveQrCodeBitmap(const QString& fileName, const QString& text, int mode, int width, int height);

} // namespace velkQRCode
