/*
 * Moves pictures between files, byte arrays, Base64 text, a disk cache of downloads and a
 * PictureView. ShowImageFromUrl runs the longest path: PictureFromUrl derives a cache file from
 * the address, reads it or downloads and stores the bytes, and LoadImageFromStream decodes and
 * shows them. Along that path the bytes stay in their encoded form; only ShrinkImageToJpeg encodes
 * a picture anew. The cache files are the only state kept between calls.
 */
#include "foundation/velkToolUnit_image.h"

#include "foundation/Base64.h"
#include "foundation/FileNames.h"
#include "platform/app/AppPaths.h"
#include "platform/image/ImageCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

namespace velkToolUnit_image {
namespace {

bool blankOrNull(const QString& text) {
    const QString t = text.trimmed();
    return t.isEmpty() || t.compare(QStringLiteral("null"), Qt::CaseInsensitive) == 0;
}

QByteArray readWholeFile(const QString& fileName, bool* ok) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        *ok = false;
        return {};
    }
    // readAll does not report a failure itself; the error state read afterwards tells an empty
    // file from a broken read. The bytes are returned either way, so callers must test ok first.
    QByteArray bytes = f.readAll();
    *ok = f.error() == QFileDevice::NoError;
    return bytes;
}

} // namespace

void ImageFileToBase64(const QString& fileName, bool stripCrLf, bool shrink, int maxWidth, int maxHeight,
                       QString& base64) {
    base64.clear();
    if (!QFileInfo::exists(fileName)) {
        return;
    }
    bool ok = false;
    QByteArray bytes = readWholeFile(fileName, &ok);
    if (!ok) {
        return;
    }
    if (shrink) {
        // The result may be ignored: when shrinking fails, bytes is unchanged and the original
        // picture is encoded.
        ShrinkImageToJpeg(bytes, maxWidth, maxHeight);
    }
    base64 = QString::fromLatin1(Base64::encode(bytes, !stripCrLf));
}

bool ShrinkImageToJpeg(QByteArray& stream, int maxWidth, int maxHeight) {
    if (stream.isEmpty()) {
        return false;
    }
    // Only negative limits take the defaults; a zero is passed on as it is.
    if (maxWidth < 0) {
        maxWidth = 300;
    }
    if (maxHeight < 0) {
        maxHeight = 400;
    }
    if (ImageCodec::formatOf(stream) == ImageCodec::Format::Unknown) {
        return false;
    }
    const ImageCodec::Decoded decoded = ImageCodec::decode(stream);
    if (!decoded.ok()) {
        return false;
    }
    const qint64 width = decoded.image.width();
    const qint64 height = decoded.image.height();
    qint64 targetWidth = width;
    qint64 targetHeight = height;
    if (width > maxWidth || height > maxHeight) {
        // rW = maxWidth / width against rH = maxHeight / height, compared and
        // floored in whole numbers so that 1000 x 1380 / 2000 is exactly 690.
        if (maxWidth > 0 && qint64(maxWidth) * height <= qint64(maxHeight) * width) {
            // The side with the smaller ratio decides, so that both fit. For 2000 x 1380 within
            // 1000 x 800, 1000 * 1380 = 1380000 is at most 800 * 2000 = 1600000, so the width
            // becomes 1000 and the height 690.
            targetWidth = maxWidth;
            targetHeight = height * maxWidth / width;
        } else {
            targetHeight = maxHeight;
            targetWidth = width * maxHeight / height;
        }
    }
    // A side never shrinks to nothing: a picture needs at least one pixel.
    targetWidth = qMax<qint64>(targetWidth, 1);
    // A 5000 x 4 picture within 300 x 400 gets the height 4 * 300 / 5000 = 0, which is raised to 1
    // here.
    targetHeight = qMax<qint64>(targetHeight, 1);
    const QImage target = (targetWidth == width && targetHeight == height)
                              ? decoded.image
                              : decoded.image.scaled(int(targetWidth), int(targetHeight), Qt::IgnoreAspectRatio,
                                                     Qt::SmoothTransformation);
    // A picture that already fits is encoded too, so a small PNG also comes back as a JPEG.
    const ImageCodec::Encoded jpeg = ImageCodec::encodeJpeg(target, JpegQuality);
    if (!jpeg.ok()) {
        return false;
    }
    stream = jpeg.bytes;
    return true;
}

QString SniffImageType(const QByteArray& stream) {
    if (stream.size() <= 2) {
        return {};
    }
    struct Signature {
        unsigned char b0, b1;
        const char* name;
    };
    static constexpr Signature Signatures[] = {
        {0x42, 0x4D, "BMP"}, {0xFF, 0xD8, "JPEG"}, {0x89, 0x50, "PNG"}, {0x47, 0x49, "GIF"},  {0x0A, 0x05, "PCX"},
        {0x38, 0x42, "PSD"}, {0x59, 0xA6, "RAS"},  {0x01, 0xDA, "SGI"}, {0x49, 0x49, "TIFF"},
    };
    // char may be signed, in which case the byte FFh would read as -1 and never equal 0xFF; hence
    // the casts. The two bytes tell only how the stream begins, not that it can be decoded.
    const auto b0 = static_cast<unsigned char>(stream[0]);
    const auto b1 = static_cast<unsigned char>(stream[1]);
    for (const Signature& s : Signatures) {
        if (s.b0 == b0 && s.b1 == b1) {
            return QString::fromLatin1(s.name);
        }
    }
    return {};
}

bool LoadImageFromStream(PictureView* image, const QByteArray& stream) {
    if (image == nullptr) {
        return false;
    }
    try {
        // Cleared before decoding, so bytes that are no picture leave the view empty and not with
        // the earlier picture.
        image->clearPicture();
        const ImageCodec::Decoded decoded = ImageCodec::decode(stream);
        if (!decoded.ok()) {
            return false;
        }
        image->showPicture(decoded.image);
        return true;
    } catch (...) {
        return false;
    }
}

bool LoadImageFromFile(PictureView* image, const QString& fileName) {
    const QString name = fileName.trimmed();
    if (image == nullptr || name.isEmpty() || !QFileInfo(name).isFile()) {
        return false;
    }
    bool ok = false;
    const QByteArray bytes = readWholeFile(name, &ok);
    // After a failed read the view is not touched and keeps its picture.
    return ok && LoadImageFromStream(image, bytes);
}

bool SaveImageStreamToFile(const QString& fileName, const QByteArray& stream) {
    if (fileName.trimmed().isEmpty()) {
        return false;
    }
    if (!ImageCodec::decode(stream).ok()) {
        return false;
    }
    if (!QDir().mkpath(QFileInfo(fileName).absolutePath())) {
        return false;
    }
    // The picture is kept as it came: decoding proved it whole, and writing
    // the same bytes loses nothing of a JPEG.
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly)) {
        return false;
    }
    if (f.write(stream) != stream.size()) {
        f.cancelWriting();
        return false;
    }
    // commit moves the finished file to its name in one step. PictureFromUrl relies on this, since
    // it takes an existing cache file without checking its content.
    return f.commit();
}

QString ImageCacheFile(const QString& url, const QString& urlPrefix) {
    if (blankOrNull(url) || blankOrNull(urlPrefix)) {
        return {};
    }
    QString rest = url.trimmed();
    // With the prefix "srv/", "srv/a\..\b.jpg" becomes "a/../b.jpg", then the parts "a" and
    // "b.jpg", and ends as Log/Image/a/b.jpg if SafeFileNamePart leaves the parts unchanged.
    rest.remove(urlPrefix.trimmed(), Qt::CaseInsensitive);
    rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList segments;
    for (const QString& part : rest.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const QString segment = part.trimmed();
        // Such parts are dropped, not resolved; a ".." left in the joined name could point above
        // Log/.
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..")) {
            continue;
        }
        segments.append(FileNames::SafeFileNamePart(segment));
    }
    if (segments.isEmpty()) {
        return {};
    }
    QString name = segments.join(QLatin1Char('/'));
    // The test minds the case: "image/a.jpg" stays as it is, while "Image/a.jpg" becomes
    // "Image/Image/a.jpg". Changing this rule would move the place where pictures already cached
    // are looked for.
    if (!name.contains(QLatin1String("image"))) {
        name.prepend(QStringLiteral("Image/"));
    }
    return AppPaths::inProgramDir(QStringLiteral("Log/") + name);
}

bool PictureFromUrl(const QString& url, const QString& urlPrefix, QByteArray& stream, const std::atomic<bool>* cancel) {
    stream.clear();
    const QString cacheFile = ImageCacheFile(url, urlPrefix);
    // Without a cache name, as for a blank address or prefix, nothing is downloaded either.
    if (cacheFile.isEmpty()) {
        return false;
    }
    // An existing file is used without asking the server, and nothing here renews it: a picture
    // changed under the same address appears only once the cache file is gone.
    if (!QFileInfo::exists(cacheFile)) {
        if (!DownloadUrlToStream(url, stream, cancel)) {
            return false;
        }
        // Only a picture is kept; what came is handed on either way.
        SaveImageStreamToFile(cacheFile, stream);
        return true;
    }
    bool ok = false;
    stream = readWholeFile(cacheFile, &ok);
    return ok;
}

bool ShowImageFromUrl(PictureView* image, const QString& url, const QString& urlPrefix) {
    if (image == nullptr) {
        return false;
    }
    QByteArray bytes;
    // A failed fetch returns before the view is touched, whereas fetched bytes that do not decode
    // clear it.
    return PictureFromUrl(url, urlPrefix, bytes) && LoadImageFromStream(image, bytes);
}

} // namespace velkToolUnit_image
