/*
 * Turns a picture into tightly packed 8-bit grey pixels and has zbar search them for QR codes,
 * returning one byte array per symbol found. The file overload loads the picture and delegates; a
 * file that cannot be loaded gives a null image and so an empty list.
 */
#include "tests/fakes/QrDecode.h"

#include <zbar.h>

using namespace zbar;

namespace Fakes {

QList<QByteArray> decodeQrCodes(const QImage& image) {
    QList<QByteArray> out;
    if (image.isNull()) {
        return out;
    }
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    QByteArray pixels;
    pixels.reserve(gray.width() * gray.height());
    // QImage pads each line to a multiple of 4 bytes, but zbar expects none: of a 104-byte line
    // for width 101 only 101 bytes are copied.
    for (int y = 0; y < gray.height(); ++y) {
        pixels.append(reinterpret_cast<const char*>(gray.constScanLine(y)), gray.width());
    }
    zbar_image_scanner_t* scanner = zbar_image_scanner_create();
    // Turns every symbology off first, so that only QR codes are reported.
    zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
    zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
    zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_BINARY, 1);
    zbar_image_t* img = zbar_image_create();
    zbar_image_set_format(img, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(img, static_cast<unsigned>(gray.width()), static_cast<unsigned>(gray.height()));
    // With no cleanup handler zbar does not free the buffer; pixels must outlive img.
    zbar_image_set_data(img, pixels.constData(), static_cast<unsigned long>(pixels.size()), nullptr);
    if (zbar_scan_image(scanner, img) > 0) {
        for (const zbar_symbol_t* s = zbar_image_first_symbol(img); s != nullptr; s = zbar_symbol_next(s)) {
            // Copied by length, since the data may contain zero bytes, and before the image that
            // owns the symbol is destroyed.
            out << QByteArray(zbar_symbol_get_data(s), static_cast<int>(zbar_symbol_get_data_length(s)));
        }
    }
    zbar_image_destroy(img);
    zbar_image_scanner_destroy(scanner);
    return out;
}

QList<QByteArray> decodeQrCodes(const QString& pictureFile) {
    return decodeQrCodes(QImage(pictureFile));
}

} // namespace Fakes
