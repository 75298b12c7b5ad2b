/*
 * Turns a text into a QR symbol with libqrencode, paints it into a QImage and can store the result
 * as a bitmap file. QrCodePayload chooses the bytes, the library returns the matrix of modules,
 * and DrawQrCode scales it inside a white margin. The caller's image is replaced only at the very
 * end of DrawQrCode, so each earlier return leaves it as it was.
 */
#include "foundation/velkQRCode.h"

#include "platform/image/ImageCodec.h"
#include "foundation/velkLogUnit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QSaveFile>

#include <memory>

#include <qrencode.h>

namespace velkQRCode {
namespace {

// The symbol is allocated by the C library and must go back through QRcode_free; as the deleter of
// a unique_ptr this happens on every return path.
struct QrCodeDeleter {
    void operator()(QRcode* code) const { QRcode_free(code); }
};

} // namespace

QByteArray QrCodePayload(const QString& text, int mode) {
    switch (mode) {
    case 1:
        // The mark counts as payload: the text "AB" gives five bytes.
        return QByteArray("\xEF\xBB\xBF", 3) + text.toUtf8();
    case 2: {
        QByteArray bytes;
        bytes.reserve(text.size());
        for (const QChar c : text) {
            // The walk goes over UTF-16 units. Both halves of a surrogate pair lie above 0xFF, so
            // such a character drops out whole.
            if (c.unicode() <= 0xFF) {
                bytes.append(static_cast<char>(c.unicode()));
            }
        }
        return bytes;
    }
    default:
        return text.toUtf8();
    }
}

bool DrawQrCode(QImage* bitmap, const QString& text, int mode) {
    if (bitmap == nullptr || text.trimmed().isEmpty()) {
        return false;
    }
    const QByteArray payload = QrCodePayload(text, mode);
    if (payload.isEmpty()) {
        return false; // mode 2 of a text with nothing in ISO-8859-1
    }
    // Version 0 asks for the smallest version that holds the one 8-bit segment.
    const std::unique_ptr<QRcode, QrCodeDeleter> code(
        QRcode_encodeData(static_cast<int>(payload.size()), reinterpret_cast<const unsigned char*>(payload.constData()),
                          0, QR_ECLEVEL_L));
    // Null also comes back when memory runs out. The logged size is that of the payload, which can
    // differ from the length of the text.
    if (!code) {
        velkLogUnit::WriteErrorLog(
            QStringLiteral("DrawQrCode: the text of %1 bytes cannot be encoded").arg(payload.size()));
        return false;
    }
    const int modules = code->width;
    // The smallest symbol has 21 modules a side, which gives (21 + 2 * 4) * 10 = 290 pixels.
    const int side = (modules + 2 * QuietZoneModules) * ModulePixels;
    QImage picture(side, side, QImage::Format_RGB32);
    if (picture.isNull()) {
        return false;
    }
    picture.fill(qRgb(0xFF, 0xFF, 0xFF));
    QPainter painter(&picture);
    for (int r = 0; r < modules; ++r) {
        for (int c = 0; c < modules; ++c) {
            // Only the lowest bit tells dark from light; the library uses the other bits for the
            // module's role in the symbol.
            if (code->data[r * modules + c] & 1) {
                painter.fillRect((c + QuietZoneModules) * ModulePixels, (r + QuietZoneModules) * ModulePixels,
                                 ModulePixels, ModulePixels, QColor(0, 0, 0));
            }
        }
    }
    painter.end();
    *bitmap = picture;
    return true;
}

bool SaveQrCodeBitmap(const QString& fileName, const QString& text, int mode, int width, int height) {
    const QFileInfo info(fileName);
    if (fileName.trimmed().isEmpty() || !QDir().mkpath(info.absolutePath())) {
        velkLogUnit::WriteErrorLog(QStringLiteral("SaveQrCodeBitmap: no folder for ") + fileName);
        return false;
    }
    // The old picture goes before the new one is drawn, so a False from a later step leaves no
    // outdated code under this name.
    if (info.exists() && !QFile::remove(fileName)) {
        velkLogUnit::WriteErrorLog(QStringLiteral("SaveQrCodeBitmap: cannot remove the old ") + fileName);
        return false;
    }
    // qMax keeps a zero or negative size from making a null image.
    QImage bitmap(qMax(width, 1), qMax(height, 1), QImage::Format_RGB32);
    if (!DrawQrCode(&bitmap, text, mode)) {
        return false;
    }
    const ImageCodec::Encoded bmp = ImageCodec::encodeBmp(bitmap);
    QSaveFile file(fileName);
    // The order matters: commit runs only after a complete write, so a partly written file never
    // takes the name.
    if (!bmp.ok() || !file.open(QIODevice::WriteOnly) || file.write(bmp.bytes) != bmp.bytes.size() || !file.commit()) {
        velkLogUnit::WriteErrorLog(QStringLiteral("SaveQrCodeBitmap: cannot write ") + fileName);
        return false;
    }
    return true;
}

} // namespace velkQRCode
