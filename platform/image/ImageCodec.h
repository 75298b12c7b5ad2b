#pragma once
// Decoding and encoding of the picture files the station handles: JPEG
// (libjpeg-turbo, with an error manager that returns instead of ending the
// process), PNG (libpng) and Windows bitmaps. Pure in-memory routines, safe
// on any thread.

#include <QByteArray>
#include <QImage>
#include <QString>

namespace ImageCodec {

enum class Format { Unknown, Bmp, Jpeg, Png };

// The format told by the first two bytes ("BM", FF D8, 89 50).
Format formatOf(const QByteArray& bytes);

// Pictures larger than this many pixels are refused rather than allocated.
inline constexpr qint64 MaxPixels = qint64(64) * 1024 * 1024;

struct Decoded {
    QImage image; // null on failure
    QString error;
    bool ok() const { return !image.isNull(); }
};

Decoded decodeJpeg(const QByteArray& bytes);
Decoded decodePng(const QByteArray& bytes);
Decoded decodeBmp(const QByteArray& bytes);
// By the sniffed format; an unknown format is an error.
Decoded decode(const QByteArray& bytes);

struct Encoded {
    QByteArray bytes; // empty on failure
    QString error;
    bool ok() const { return !bytes.isEmpty(); }
};

// Baseline JPEG of the picture drawn on white, at the given quality (1..100).
Encoded encodeJpeg(const QImage& image, int quality);
Encoded encodePng(const QImage& image);
Encoded encodeBmp(const QImage& image);

} // namespace ImageCodec
