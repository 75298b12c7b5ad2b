// LED screen frames and their CRC-16/MODBUS.

#include "devices/UnitCRC16.h"
#include "devices/UnitCarnoCamera.h"
#include "platform/text/Gbk.h"

#include <gtest/gtest.h>

using namespace UnitCarnoCamera;

namespace {

QByteArray hex(const char* h) {
    return QByteArray::fromHex(h);
}

TEST(Crc16Modbus, CatalogueVectors) {
    // CRC catalogues give 0x4B37 for this input. Here the two bytes are swapped, so the high byte
    // of the result, 0x37, is the first one in the frame.
    EXPECT_EQ(UnitCRC16::Crc16Modbus("123456789"), 0x374B);
    EXPECT_EQ(UnitCRC16::Crc16Bytes("123456789"), hex("374B"));
    EXPECT_EQ(UnitCRC16::Crc16Bytes(hex("010300000001")), hex("840A"));
    // With no input the CRC keeps its starting value 0xFFFF.
    EXPECT_EQ(UnitCRC16::Crc16Modbus(QByteArray()), 0xFFFF);
    std::array<uint8_t, 2> crc{};
    UnitCRC16::Crc16Bytes(hex("010300000001"), crc);
    EXPECT_EQ(crc[0], 0x84);
    EXPECT_EQ(crc[1], 0x0A);
}

TEST(LedFrame, TextFrames) {
    struct Case {
        QString text;
        int line;
        QByteArray expected;
    };
    const QByteArray head = hex("0064FFFF30");
    auto withCrc = [](QByteArray f) { return f + UnitCRC16::Crc16Bytes(f); };
    // The byte after the command counts the line byte and the GBK text: "AB" gives 1 + 2 = 3, and
    // "闽A", with two bytes for the first character, gives 1 + 3 = 4.
    const Case cases[] = {
        {QStringLiteral("AB"), 1, hex("0064FFFF3003014142B7CA")},
        {QStringLiteral("AB"), 5, hex("0064FFFF3003014142B7CA")}, // an unknown line is line 1
        {QStringLiteral("AB"), 0, withCrc(head + hex("03004142"))},
        {QStringLiteral("AB"), 2, withCrc(head + hex("03024142"))},
        {QStringLiteral("闽A"), 1, withCrc(head + hex("0401") + Gbk::encode(QStringLiteral("闽A")))},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BuildLedFrame(c.text, LedTextCommand, c.line).toHex(' '), c.expected.toHex(' '))
            << c.text.toStdString() << " line " << c.line;
    }
}

TEST(LedFrame, ParameterFrames) {
    const QByteArray empty = BuildLedFrame(QString(), LedParamCommand, 0);
    // With no text the length byte is 0x13 = 19: one line byte, 16 fixed bytes and the two bytes
    // before the text, the first of which is the text length.
    const QByteArray body = hex("0064FFFF621300") + hex("1501003C15010300FF00000000000000") + hex("0000");
    EXPECT_EQ(empty.toHex(' '), (body + UnitCRC16::Crc16Bytes(body)).toHex(' '));

    const QByteArray chinese = BuildLedFrame(QStringLiteral("闽A12345请上磅"), LedParamCommand, 1);
    const int n = Gbk::byteLength(QStringLiteral("闽A12345请上磅"));
    ASSERT_EQ(n, 14);
    // 14 + 19 = 33; the whole frame is then 25 + 14 + 2 = 41 bytes, with the CRC last.
    EXPECT_EQ(static_cast<unsigned char>(chinese[5]), n + 19);
    EXPECT_EQ(static_cast<unsigned char>(chinese[6]), 1);
    EXPECT_EQ(static_cast<unsigned char>(chinese[23]), n);
    EXPECT_EQ(chinese.mid(25, n), Gbk::encode(QStringLiteral("闽A12345请上磅")));
    EXPECT_EQ(chinese.size(), 25 + n + 2);
    // An unknown command gives an empty frame, not one with a default command.
    EXPECT_TRUE(BuildLedFrame(QStringLiteral("x"), 0x31, 1).isEmpty());
}

// A text longer than the length byte can count is cut at a character
// boundary: the screen must never get a length that wrapped round.
TEST(LedFrame, LongTextsAreCutToWhatTheLengthByteCounts) {
    const QString text = QStringLiteral("A") + QString(200, QChar(0x8F66)); // "车" x 200
    const QByteArray textFrame = BuildLedFrame(text, LedTextCommand, 1);
    // The cast is needed because 254 in a signed char would turn into a negative number.
    const int l = static_cast<unsigned char>(textFrame[5]);
    EXPECT_EQ(textFrame.size(), 7 + (l - 1) + 2);
    // The line byte leaves 254 for the text. 1 + 126 * 2 = 253 fits, and one more two-byte
    // character would need 255.
    EXPECT_EQ(l - 1, 253); // "A" and 126 whole characters
    EXPECT_EQ(Gbk::decode(textFrame.mid(7, l - 1)), QStringLiteral("A") + QString(126, QChar(0x8F66)));
    EXPECT_EQ(textFrame.right(2), UnitCRC16::Crc16Bytes(textFrame.left(textFrame.size() - 2)));

    const QByteArray paramFrame = BuildLedFrame(text, LedParamCommand, 2);
    const int n = static_cast<unsigned char>(paramFrame[23]);
    EXPECT_EQ(static_cast<unsigned char>(paramFrame[5]), n + 19);
    EXPECT_LE(n + 19, 255);
    // The 19 other counted bytes leave 236 for the text. 1 + 117 * 2 = 235 fits, and the next
    // character would make 237.
    EXPECT_EQ(n, 235);
    EXPECT_EQ(paramFrame.size(), 25 + n + 2);
}

} // namespace
