/*
 * Checks the picture helpers from bytes to screen: recognising a type, shrinking into a box as
 * JPEG, Base64 text, files and folders, and the local cache for pictures fetched by address. Test
 * pictures are drawn and encoded on the spot, so no sample files are needed. Shrinking and Base64
 * meet in ImageFileToBase64, while the cache test saves a picture and expects it to be shown from
 * disk. Files go below the test program's folder, and a fake view records what would be displayed.
 */
#include "foundation/Base64.h"
#include "platform/image/ImageCodec.h"
#include "foundation/velkToolUnit_image.h"
#include "tests/common/TestSupport.h"
#include "tests/fakes/FakePictureView.h"

#include <QFile>
#include <QImage>
#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace velkToolUnit_image;

namespace {

// The colour changes along both axes, so the encoders get real content and not one flat area.
// Integer division keeps each channel below 255.
QImage gradient(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, 128));
        }
    }
    return image;
}

QByteArray jpegOf(int width, int height) {
    return ImageCodec::encodeJpeg(gradient(width, height), 90).bytes;
}

// Undecodable bytes give an invalid QSize, which matches none of the expected sizes, so a failed
// decode shows up as a failed comparison.
QSize jpegSize(const QByteArray& bytes) {
    const ImageCodec::Decoded d = ImageCodec::decodeJpeg(bytes);
    return d.ok() ? d.image.size() : QSize();
}

} // namespace

// The smaller of the two side ratios scales both sides, and fractions are cut off. For 1000 x 900
// in 1380 x 780 that is 780 / 900 = 0.867, so the width 866.67 becomes 866. A picture that fits is
// not enlarged.
TEST(ImageShrink, FitsTheBoxKeepingTheAspectRatio) {
    struct Case {
        int w, h, maxW, maxH, wantW, wantH;
    };
    const Case cases[] = {
        {2000, 1000, 1380, 780, 1380, 690}, // width ratio is the smaller
        {1000, 900, 1380, 780, 866, 780},   // height ratio is the smaller
        {800, 600, 1380, 780, 800, 600},    // fits: same size, re-encoded
        {2000, 1000, -1, -5, 300, 150},     // negative sides count as 300 x 400
        {5000, 2, 1380, 780, 1380, 1},      // a side never becomes 0 pixels
        {3, 4000, 1380, 0, 1, 1},           // not even with a zero box side
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " into " << c.maxW << "x" << c.maxH);
        // ShrinkImageToJpeg replaces the bytes in place, so a copy is kept to show that even a
        // picture that already fits was encoded anew.
        QByteArray stream = jpegOf(c.w, c.h);
        const QByteArray before = stream;
        ASSERT_TRUE(ShrinkImageToJpeg(stream, c.maxW, c.maxH));
        EXPECT_EQ(SniffImageType(stream), "JPEG");
        EXPECT_EQ(jpegSize(stream), QSize(c.wantW, c.wantH));
        EXPECT_NE(stream, before);
    }
}

TEST(ImageShrink, PngAndBitmapBecomeJpegOthersStayUnchanged) {
    QByteArray png = ImageCodec::encodePng(gradient(1600, 400)).bytes;
    ASSERT_EQ(SniffImageType(png), "PNG");
    // The width decides: 800 / 1600 = 0.5, which gives 800 x 200.
    ASSERT_TRUE(ShrinkImageToJpeg(png, 800, 800));
    EXPECT_EQ(jpegSize(png), QSize(800, 200));

    QByteArray bmp = ImageCodec::encodeBmp(gradient(40, 30)).bytes;
    ASSERT_EQ(SniffImageType(bmp), "BMP");
    ASSERT_TRUE(ShrinkImageToJpeg(bmp, 20, 20));
    EXPECT_EQ(jpegSize(bmp), QSize(20, 15));

    // The lengths are given because the bytes contain zeros, at which a plain C string would end.
    QByteArray gif("GIF89a\x01\x00\x01\x00", 10);
    QByteArray broken("\xFF\xD8\xFF\xE0garbage that is not a JPEG", 29);
    // One type is not handled and the other only starts like a JPEG. Both calls must return false
    // and leave the caller's bytes as they were, so the original can still be used.
    for (QByteArray* bytes : {&gif, &broken}) {
        const QByteArray before = *bytes;
        EXPECT_FALSE(ShrinkImageToJpeg(*bytes, 10, 10));
        EXPECT_EQ(*bytes, before);
    }
    QByteArray empty;
    EXPECT_FALSE(ShrinkImageToJpeg(empty, 10, 10));
}

TEST(ImageCodec, BrokenJpegIsAnErrorNotTheEndOfTheProcess) {
    // The frame marker FF C0 is followed by length 2, which counts only the length field itself,
    // so the header has no picture data. The decoder has to report this through its result.
    const ImageCodec::Decoded d = ImageCodec::decodeJpeg(QByteArray("\xFF\xD8\xFF\xC0\x00\x02", 6));
    EXPECT_FALSE(d.ok());
    EXPECT_FALSE(d.error.isEmpty());
    EXPECT_FALSE(ImageCodec::decodePng(QByteArray("\x89PNG\r\n\x1a\nxx", 10)).ok());
}

// Two bytes alone are not enough: FF D8 gives no type, and the same bytes with a third give JPEG.
// Of the two TIFF byte orders only the one starting with II is recognised.
TEST(ImageSniff, TypeFromTheFirstTwoBytes) {
    const std::pair<QByteArray, QString> cases[] = {
        {QByteArray("BM\x00", 3), "BMP"},
        {QByteArray("\xFF\xD8\xFF", 3), "JPEG"},
        {QByteArray("\x89PNG", 4), "PNG"},
        {QByteArray("GIF8", 4), "GIF"},
        {QByteArray("\x0A\x05\x01", 3), "PCX"},
        {QByteArray("8BPS", 4), "PSD"},
        {QByteArray("\x59\xA6\x6A", 3), "RAS"},
        {QByteArray("\x01\xDA\x01", 3), "SGI"},
        {QByteArray("II*\x00", 4), "TIFF"},
        {QByteArray("MM\x00*", 4), ""},
        {QByteArray("\xFF\xD8", 2), ""},
        {QByteArray(), ""},
        {QByteArray("xyz", 3), ""},
    };
    for (const auto& [bytes, type] : cases) {
        // The bytes are shown as hex, since many of them cannot be printed.
        EXPECT_EQ(SniffImageType(bytes), type) << bytes.toHex().constData();
    }
}

TEST(Base64, KnownTextsAndLinesOf76WithCrLf) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, coded] : vectors) {
        EXPECT_EQ(Base64::encode(plain), QByteArray(coded));
    }
    // A line of 76 characters holds 57 bytes. 200 bytes are three such lines and 29 bytes more,
    // which take 40 characters with padding.
    const QByteArray data(200, 'x'); // 268 characters: three full lines and 40
    const QByteArray lines = Base64::encode(data);
    const QList<QByteArray> parts = lines.split('\n');
    ASSERT_EQ(parts.size(), 4);
    for (int i = 0; i < 3; ++i) {
        // Splitting at the line feed leaves the carriage return on each part, hence 77 and not 76.
        EXPECT_EQ(parts[i].size(), 77);
        EXPECT_TRUE(parts[i].endsWith('\r'));
    }
    EXPECT_EQ(parts[3].size(), 40);
    EXPECT_EQ(Base64::encode(QByteArray(57, 'x')).size(), 76); // one full line, no break after it
    EXPECT_EQ(Base64::encode(data, false), QByteArray(lines).replace("\r\n", ""));
}

TEST(Base64, RoundTripOfBinaryDataAndRefusalOfBadText) {
    // 56, 57 and 58 lie around the end of the first line, and 0 to 3 cover each padding length.
    // Empty data must come back as an empty value, not as a refusal.
    for (int size : {0, 1, 2, 3, 56, 57, 58, 1000}) {
        QByteArray data(size, Qt::Uninitialized);
        for (auto& b : data) {
            b = static_cast<char>(QRandomGenerator::global()->bounded(256));
        }
        for (bool lines : {true, false}) {
            const auto back = Base64::decode(Base64::encode(data, lines));
            ASSERT_TRUE(back.has_value());
            EXPECT_EQ(*back, data);
        }
    }
    // Refused are a character outside the alphabet, a length that is no multiple of four, and text
    // that goes on after padding.
    EXPECT_FALSE(Base64::decode("Zm9v!").has_value());
    EXPECT_FALSE(Base64::decode("Zm9").has_value());
    EXPECT_FALSE(Base64::decode("Zg==Zg==").has_value());
}

TEST(ImageFileToBase64Test, ShrinksJpegLeavesGifAndStripsLines) {
    const QString dir = TestSupport::programDir();
    const QByteArray jpeg = jpegOf(2000, 1000);
    ASSERT_TRUE(TestSupport::writeFile(dir + "/big.jpg", jpeg));
    QString text;
    // The first flag removes the line breaks, the second asks for shrinking. With breaks kept, the
    // text must still decode to the shrunk picture.
    ImageFileToBase64(dir + "/big.jpg", false, true, 1380, 780, text);
    EXPECT_TRUE(text.contains("\r\n"));
    const auto decoded = Base64::decode(text.toLatin1());
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(jpegSize(*decoded), QSize(1380, 690));
    EXPECT_EQ(TestSupport::readFile(dir + "/big.jpg"), jpeg); // the file itself is never changed

    // 70 bytes are more than the 57 of one line, so the coded text would contain a break if it
    // were not stripped. Shrinking is asked for too, but a GIF passes through unchanged.
    const QByteArray gif("GIF89a-some-picture-bytes-that-go-on-for-a-while-0123456789-0123456789", 70);
    ASSERT_TRUE(TestSupport::writeFile(dir + "/a.gif", gif));
    ImageFileToBase64(dir + "/a.gif", true, true, 10, 10, text);
    EXPECT_EQ(text, QString::fromLatin1(Base64::encode(gif, false)));
    EXPECT_FALSE(text.contains('\n'));

    // The text still holds the GIF from the call before, so an empty result shows that a failure
    // clears the output.
    ImageFileToBase64(dir + "/missing.jpg", true, false, 0, 0, text);
    EXPECT_TRUE(text.isEmpty());
}

TEST(ImageFiles, SaveCreatesFoldersAndLoadShowsThePicture) {
    // Neither folder a nor a/b needs to exist before the save.
    const QString file = TestSupport::programDir() + "/a/b/pic.png";
    const QByteArray png = ImageCodec::encodePng(gradient(12, 7)).bytes;
    EXPECT_TRUE(SaveImageStreamToFile(file, png));
    EXPECT_EQ(TestSupport::readFile(file), png);
    // Bytes of a type that is not handled are refused, and so is a blank file name.
    EXPECT_FALSE(SaveImageStreamToFile(TestSupport::programDir() + "/x.gif", QByteArray("GIF89a...", 9)));
    EXPECT_FALSE(SaveImageStreamToFile("  ", png));

    FakePictureView view;
    // Blanks around the file name are ignored when loading.
    EXPECT_TRUE(LoadImageFromFile(&view, "  " + file + " "));
    EXPECT_EQ(view.picture.size(), QSize(12, 7));
    // The view still shows the picture loaded above; a failed load must not leave it standing.
    EXPECT_FALSE(LoadImageFromStream(&view, QByteArray("GIF89a...", 9)));
    EXPECT_TRUE(view.picture.isNull()); // cleared first
    EXPECT_FALSE(LoadImageFromStream(nullptr, png));
    EXPECT_FALSE(LoadImageFromFile(&view, file + ".none"));
}

// The prefix is cut off, then the rest is split at slashes and backslashes. Empty, "." and ".."
// segments are dropped, so the name stays below the log folder, and characters unfit for file
// names become underscores. Everything goes under Image unless the path already starts with the
// lower-case image folder.
TEST(ImageCache, NameComesOnlyFromThePathSegmentsBelowLog) {
    const QString log = TestSupport::programDir() + "/Log/";
    const QString prefix = "http://10.1.2.3:26000/";
    const std::pair<QString, QString> cases[] = {
        {"http://10.1.2.3:26000/image/2022-09/a.jpg", "image/2022-09/a.jpg"},
        {"HTTP://10.1.2.3:26000/pic/a.jpg", "Image/pic/a.jpg"}, // prefix removed without regard to case
        {"http://10.1.2.3:26000/../../../etc/passwd", "Image/etc/passwd"},
        {"http://10.1.2.3:26000/a/./..\\..\\b//c.png", "Image/a/b/c.png"},
        {"http://10.1.2.3:26000/x:y/a?b=1|*.jpg", "Image/x_y/a_b=1__.jpg"},
        {"http://10.1.2.3:26000/Image/a\x01.jpg", "Image/Image/a_.jpg"}, // "Image" is not "image"
    };
    for (const auto& [url, name] : cases) {
        EXPECT_EQ(ImageCacheFile(url, prefix), log + name) << url.toStdString();
    }
    // No name is given when nothing is left after the prefix, or when the address or prefix is
    // blank or the word null in any case.
    EXPECT_EQ(ImageCacheFile("http://10.1.2.3:26000/", prefix), "");
    EXPECT_EQ(ImageCacheFile("http://10.1.2.3:26000/../..", prefix), "");
    EXPECT_EQ(ImageCacheFile(" NULL ", prefix), "");
    EXPECT_EQ(ImageCacheFile("http://h/a.jpg", " "), "");
    EXPECT_EQ(ImageCacheFile("http://h/a.jpg", "null"), "");
}

TEST(ImageCache, CachedPictureIsShownWithoutDownloading) {
    // The address's port refuses: a download would fail.
    const QString url = "http://127.0.0.1:9/image/cached.png";
    const QString prefix = "http://127.0.0.1:9/";
    // Saved under the name ImageCacheFile gives, as ShowImageFromUrl looks there. It is an ASSERT
    // because without the file the next call would go to the network.
    ASSERT_TRUE(SaveImageStreamToFile(ImageCacheFile(url, prefix), ImageCodec::encodePng(gradient(5, 6)).bytes));
    FakePictureView view;
    EXPECT_TRUE(ShowImageFromUrl(&view, url, prefix));
    EXPECT_EQ(view.picture.size(), QSize(5, 6));
    EXPECT_FALSE(ShowImageFromUrl(&view, "null", prefix));
    EXPECT_FALSE(ShowImageFromUrl(nullptr, url, prefix));
    // This picture is not in the cache, so the refused download decides the result.
    EXPECT_FALSE(ShowImageFromUrl(&view, "http://127.0.0.1:9/image/other.png", prefix));
}
