/*
 * Turns picture files held in memory into QImages and back. decode() picks a decoder by the first
 * two bytes: JPEG goes through libjpeg, PNG through libpng's simplified interface and bitmaps
 * through Qt. Failures come back as an error text beside a null image or empty bytes. A fatal
 * libjpeg error first jumps out of the library to the setjmp of the running call, which releases
 * the codec and returns. JPEG and bitmap output is flattened onto white, while PNG output keeps
 * its alpha.
 */
#include "platform/image/ImageCodec.h"

#include <QBuffer>
#include <QPainter>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace ImageCodec {
namespace {

// libjpeg reports fatal errors through error_exit, whose default ends the
// process. Ours formats the message and jumps back to the routine that set
// the jump buffer; only C frames of the library lie between.
struct JpegErrorManager {
    // Must stay the first member: the library knows only the address of this part, and
    // jpegErrorExit casts it back to the whole struct.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Must not return, because libjpeg would carry on with the step that has just failed. The text is
// formatted before the jump, while the library's object still holds the details of the error.
void jpegErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

void jpegOutputMessage(j_common_ptr) {
    // Warnings of damaged but readable pictures are not printed.
}

void installErrorManager(JpegErrorManager& err, j_common_ptr cinfo) {
    // jpeg_std_error fills in the library's default handlers, so our two must be set after it.
    // format_message stays the default one.
    cinfo->err = jpeg_std_error(&err.pub);
    err.pub.error_exit = jpegErrorExit;
    err.pub.output_message = jpegOutputMessage;
    err.message[0] = '\0';
}

// The sides are multiplied as qint64, so that large ones do not wrap an int. 8192 x 8192 is
// 67108864 pixels, exactly the limit, and passes; 8193 x 8192 is refused.
bool sizeAllowed(qint64 width, qint64 height) {
    return width > 0 && height > 0 && width * height <= MaxPixels;
}

// The picture as 32-bit pixels drawn over white (no alpha left).
QImage onWhite(const QImage& image) {
    if (image.format() == QImage::Format_RGB32) {
        return image;
    }
    QImage out(image.size(), QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so the white must be laid before the picture is drawn.
    // Black at about half alpha then comes out as a middle grey.
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.drawImage(0, 0, image);
    painter.end();
    return out;
}

// What a JPEG decode produces; lives in the caller's frame so that a jump
// out of the library never skips or clobbers it.
struct JpegSink {
    QImage image;
    std::vector<unsigned char> cmykRow;
    const char* failure = nullptr; // set for refusals that are not library errors
};

// Only plain data lives in this frame between setjmp and the library calls.
bool runJpegDecode(const QByteArray& bytes, JpegSink& sink, JpegErrorManager& err) {
    // Zeroed so that the destroy call in the error branch finds a null memory manager, which it
    // skips, if the library jumps before it has set one up.
    jpeg_decompress_struct cinfo{};
    installErrorManager(err, reinterpret_cast<j_common_ptr>(&cinfo));
    // Returns 0 when first passed and 1 after jpegErrorExit has jumped. It must stand before the
    // first library call that can fail, and this frame must still be alive when the jump comes.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    // The library turns YCCK into CMYK but not into RGB, so both four-ink kinds are taken as CMYK
    // and converted below. For the others, BGRA is the byte order of a QRgb on a little-endian
    // machine, so rows need no conversion.
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    // Checked as soon as the header is read, before the library's work buffers and the image are
    // allocated.
    if (!sizeAllowed(cinfo.image_width, cinfo.image_height)) {
        sink.failure = "JPEG picture too large";
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_start_decompress(&cinfo);
    sink.image =
        QImage(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height), QImage::Format_RGB32);
    if (sink.image.isNull()) {
        sink.failure = "out of memory for the JPEG picture";
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    if (cmyk) {
        sink.cmykRow.resize(size_t(cinfo.output_width) * 4);
    }
    // jpeg_read_scanlines advances output_scanline, which both ends the loop and selects the image
    // row to fill.
    while (cinfo.output_scanline < cinfo.output_height) {
        auto* line = reinterpret_cast<QRgb*>(sink.image.scanLine(static_cast<int>(cinfo.output_scanline)));
        if (!cmyk) {
            JSAMPROW row = reinterpret_cast<JSAMPROW>(line);
            jpeg_read_scanlines(&cinfo, &row, 1);
            continue;
        }
        JSAMPROW row = sink.cmykRow.data();
        jpeg_read_scanlines(&cinfo, &row, 1);
        // Adobe writes CMYK inverted: each byte is 255 - ink.
        for (JDIMENSION x = 0; x < cinfo.output_width; ++x) {
            const unsigned char* p = &sink.cmykRow[size_t(x) * 4];
            const int k = p[3];
            // The bytes are inverted, so multiplying by k darkens each channel: 255, 128, 0 with k
            // = 128 gives 128, 64, 0.
            line[x] = qRgb(p[0] * k / 255, p[1] * k / 255, p[2] * k / 255);
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

} // namespace

Format formatOf(const QByteArray& bytes) {
    if (bytes.size() < 2) {
        return Format::Unknown;
    }
    // Compared as unsigned: where char is signed, a byte FF would be -1 and would not equal 0xFF.
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    const auto b1 = static_cast<unsigned char>(bytes[1]);
    if (b0 == 0x42 && b1 == 0x4D) {
        return Format::Bmp;
    }
    if (b0 == 0xFF && b1 == 0xD8) {
        return Format::Jpeg;
    }
    if (b0 == 0x89 && b1 == 0x50) {
        return Format::Png;
    }
    return Format::Unknown;
}

Decoded decodeJpeg(const QByteArray& bytes) {
    Decoded result;
    if (bytes.isEmpty()) {
        result.error = QStringLiteral("empty JPEG data");
        return result;
    }
    JpegSink sink;
    JpegErrorManager err{};
    if (!runJpegDecode(bytes, sink, err)) {
        // A refusal of our own leaves err.message empty, so sink.failure is looked at first. A
        // half-filled sink.image is not passed on.
        result.error = sink.failure ? QString::fromLatin1(sink.failure) : QString::fromLocal8Bit(err.message);
        return result;
    }
    result.image = sink.image;
    return result;
}

Encoded encodeJpeg(const QImage& source, int quality) {
    Encoded result;
    if (source.isNull()) {
        result.error = QStringLiteral("no picture to encode");
        return result;
    }
    // RGB888 stores three bytes per pixel in the order R, G, B, which is what input_components and
    // in_color_space announce below.
    const QImage image = onWhite(source).convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct cinfo{};
    JpegErrorManager err{};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    installErrorManager(err, reinterpret_cast<j_common_ptr>(&cinfo));
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
        result.error = QString::fromLocal8Bit(err.message);
        return result;
    }
    jpeg_create_compress(&cinfo);
    // The library allocates the output with malloc and replaces it by a larger block as it grows,
    // hence the std::free here rather than delete.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(image.width());
    cinfo.image_height = static_cast<JDIMENSION>(image.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Needs in_color_space to be set already, since the defaults depend on it.
    jpeg_set_defaults(&cinfo);
    // Out-of-range qualities are clamped: 0 becomes 1 and 150 becomes 100. TRUE limits the
    // quantisation values to what baseline JPEG allows.
    jpeg_set_quality(&cinfo, qBound(1, quality, 100), TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image.constScanLine(static_cast<int>(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // buffer and size are final only after jpeg_finish_compress. The bytes are copied here, so the
    // library's block can be freed next.
    result.bytes = QByteArray(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(size));
    std::free(buffer);
    return result;
}

Decoded decodePng(const QByteArray& bytes) {
    Decoded result;
    // The simplified interface of libpng catches its own errors.
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.constData(), static_cast<size_t>(bytes.size()))) {
        result.error = QString::fromLocal8Bit(png.message);
        png_image_free(&png);
        return result;
    }
    // Set between the two read steps: it tells the second one to convert whatever the file holds
    // to 8-bit BGRA, the little-endian layout of Format_ARGB32.
    png.format = PNG_FORMAT_BGRA;
    if (!sizeAllowed(png.width, png.height)) {
        png_image_free(&png);
        result.error = QStringLiteral("PNG picture too large");
        return result;
    }
    QImage image(static_cast<int>(png.width), static_cast<int>(png.height), QImage::Format_ARGB32);
    if (image.isNull()) {
        png_image_free(&png);
        result.error = QStringLiteral("out of memory for the PNG picture");
        return result;
    }
    // The row stride comes from the QImage, so its row padding is respected. No background is
    // needed because alpha is kept, and success releases the reader's memory.
    if (!png_image_finish_read(&png, nullptr, image.bits(), static_cast<png_int_32>(image.bytesPerLine()), nullptr)) {
        result.error = QString::fromLocal8Bit(png.message);
        png_image_free(&png);
        return result;
    }
    result.image = image;
    return result;
}

Encoded encodePng(const QImage& source) {
    Encoded result;
    if (source.isNull()) {
        result.error = QStringLiteral("no picture to encode");
        return result;
    }
    // ARGB32 is not premultiplied, as PNG stores its colours, and matches PNG_FORMAT_BGRA in
    // memory on a little-endian machine.
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width());
    png.height = static_cast<png_uint_32>(image.height());
    png.format = PNG_FORMAT_BGRA;
    const auto stride = static_cast<png_int_32>(image.bytesPerLine()); // in bytes for 8-bit channels
    png_alloc_size_t size = 0;
    // With a null buffer this call only works out the size; the second call then writes into a
    // buffer of that size.
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.constBits(), stride, nullptr)) {
        result.error = QString::fromLocal8Bit(png.message);
        return result;
    }
    QByteArray out(static_cast<qsizetype>(size), Qt::Uninitialized);
    if (!png_image_write_to_memory(&png, out.data(), &size, 0, image.constBits(), stride, nullptr)) {
        result.error = QString::fromLocal8Bit(png.message);
        return result;
    }
    out.resize(static_cast<qsizetype>(size));
    result.bytes = out;
    return result;
}

Decoded decodeBmp(const QByteArray& bytes) {
    Decoded result;
    QImage image;
    if (!image.loadFromData(bytes, "BMP") || image.isNull()) {
        result.error = QStringLiteral("not a readable bitmap");
        return result;
    }
    if (!sizeAllowed(image.width(), image.height())) {
        result.error = QStringLiteral("bitmap too large");
        return result;
    }
    result.image = image;
    return result;
}

Encoded encodeBmp(const QImage& source) {
    Encoded result;
    if (source.isNull()) {
        result.error = QStringLiteral("no picture to encode");
        return result;
    }
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    // Flattened first, so that transparent parts come out white. QBuffer writes straight into out.
    if (!onWhite(source).save(&buffer, "BMP")) {
        result.error = QStringLiteral("bitmap could not be written");
        return result;
    }
    result.bytes = out;
    return result;
}

Decoded decode(const QByteArray& bytes) {
    switch (formatOf(bytes)) {
    case Format::Bmp:
        return decodeBmp(bytes);
    case Format::Jpeg:
        return decodeJpeg(bytes);
    case Format::Png:
        return decodePng(bytes);
    case Format::Unknown:
        break;
    }
    // Reached for Format::Unknown only; the image stays null, so ok() is false.
    Decoded result;
    result.error = QStringLiteral("not a BMP, JPEG or PNG picture");
    return result;
}

} // namespace ImageCodec
