#include "foundation/velkQRCode.h"
#include "platform/text/Gbk.h"
#include "tests/common/TestSupport.h"
#include "tests/fakes/QrDecode.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

using namespace velkQRCode;

TEST(QrCode, PayloadBytesByMode) {
    const QString currency = Gbk::decode(QByteArray("\xA1\xE8", 2)); // the ticket's "¤"
    const struct {
        QString text;
        int mode;
        QByteArray bytes;
    } cases[] = {
        {"abc", 0, "abc"},
        {currency, 0, "\xC2\xA4"},
        {currency, 2, "\xA4"},
        {QStringLiteral("a中b"), 2, "ab"},
        {QStringLiteral("中"), 1, "\xEF\xBB\xBF\xE4\xB8\xAD"},
        {QStringLiteral("中"), 9, "\xE4\xB8\xAD"},
        {" a ", 0, " a "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QrCodePayload(c.text, c.mode).toHex(), c.bytes.toHex()) << c.text.toStdString() << " " << c.mode;
    }
}

TEST(QrCode, SavedPictureSizeFollowsTheVersionAndDecodesToThePayload) {
    const struct {
        QString text;
        int side;
    } cases[] = {
        {"abc", 290},
        {QString(17, 'x'), 290}, // 17 bytes still fit version 1 at level L
        {QString(18, 'x'), 330}, // 18 need version 2
        {QStringLiteral("  装货单 NO.0001 ¤12.5  "), 0},
    };
    const QString file = TestSupport::programDir() + "/Excel/tmp/qr.bmp";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        ASSERT_TRUE(SaveQrCodeBitmap(file, c.text, 0, 32, 32));
        const QByteArray bytes = TestSupport::readFile(file);
        ASSERT_TRUE(bytes.startsWith("BM"));
        const QImage picture = QImage::fromData(bytes, "BMP");
        ASSERT_FALSE(picture.isNull());
        if (c.side > 0) {
            EXPECT_EQ(picture.size(), QSize(c.side, c.side));
        }
        EXPECT_EQ(picture.pixel(0, 0), qRgb(255, 255, 255));
        EXPECT_EQ(picture.pixel(40, 40), qRgb(0, 0, 0)); // top-left finder pattern after the quiet zone
        EXPECT_EQ(picture.pixel(39, 39), qRgb(255, 255, 255));
        const auto found = Fakes::decodeQrCodes(picture);
        ASSERT_EQ(found.size(), 1);
        EXPECT_EQ(found[0], c.text.toUtf8());
    }
}

TEST(QrCode, BlankTextRemovesTheOldFileAndWritesNothing) {
    const QString file = TestSupport::programDir() + "/qr.bmp";
    ASSERT_TRUE(TestSupport::writeFile(file, "old"));
    EXPECT_FALSE(SaveQrCodeBitmap(file, "   ", 0, 32, 32));
    EXPECT_FALSE(QFile::exists(file));

    QImage untouched(3, 3, QImage::Format_RGB32);
    untouched.fill(Qt::red);
    EXPECT_FALSE(DrawQrCode(&untouched, " \t ", 0));
    EXPECT_EQ(untouched.size(), QSize(3, 3));
    EXPECT_FALSE(DrawQrCode(nullptr, "abc", 0));
}

TEST(QrCode, FalseWhenTheFileCannotBeWritten) {
    // A plain file stands where the folder should be.
    ASSERT_TRUE(TestSupport::writeFile(TestSupport::programDir() + "/blocked", "x"));
    EXPECT_FALSE(SaveQrCodeBitmap(TestSupport::programDir() + "/blocked/qr.bmp", "abc", 0, 32, 32));
    // A folder stands where the file should be.
    ASSERT_TRUE(QDir().mkpath(TestSupport::programDir() + "/dir.bmp/inner"));
    EXPECT_FALSE(SaveQrCodeBitmap(TestSupport::programDir() + "/dir.bmp", "abc", 0, 32, 32));
}
