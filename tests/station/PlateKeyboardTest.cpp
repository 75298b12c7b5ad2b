/*
 * Checks the plate keyboard's rules on plain text, without a widget. IsValidPlate decides whether
 * a text is a plate, PlateKeyboardKey returns the text that results from one key, and
 * PlateKeyboardModel decides whether the final text may be confirmed. The model applies the
 * validity test only while checkPlate is set, and keeps the outcome in confirmed.
 */
#include "station/core/PlateKeyboard.h"

#include <gtest/gtest.h>

#include <initializer_list>

using Station::ConfirmStatus;

// Length is counted in code page bytes, where a Chinese character takes two. 粤B70986 is 2 + 6 = 8
// bytes and 粤BD70986 is 9, the two lengths accepted.
TEST(IsValidPlate, ProvinceLetterAndFiveOrSixSingleBytes) {
    struct Case {
        QString plate;
        bool valid;
    };
    const Case cases[] = {
        {QStringLiteral("粤B70986"), true},
        {QStringLiteral("粤BD70986"), true},
        {QStringLiteral(" 粤b70986 "), true},  // trimmed and upper-cased first
        {QStringLiteral("京A1234学"), false},  // 9 bytes, but a Chinese character at the end
        {QStringLiteral("粤70986"), false},    // no letter
        {QStringLiteral("粤B7098"), false},    // 7 bytes
        {QStringLiteral("B709860"), false},    // no province character
        {QStringLiteral("粤B7098学"), false},  // a second Chinese character
        {QStringLiteral("粤B709861"), true},   // 9 bytes
        {QStringLiteral("粤B7098612"), false}, // 10 bytes
        {QStringLiteral("粤粤70986"), false},  // byte 3 is no letter
        {QStringLiteral("😀B70986"), false},    // outside the code page: "?"
        {QString(), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Station::IsValidPlate(c.plate), c.valid) << c.plate.toStdString();
    }
}

namespace {

// Feeds each key the text left by the one before, as a user's key presses would.
QString typeKeys(QString text, std::initializer_list<const char*> keys) {
    for (const char* k : keys) {
        text = Station::PlateKeyboardKey(text, QString::fromUtf8(k));
    }
    return text;
}

} // namespace

TEST(PlateKeyboardKey, BuildsAPlateWithOneProvinceInFront) {
    struct Case {
        QString start;
        std::initializer_list<const char*> keys;
        QString result;
    };
    // A province key acts on the front of the text wherever typing stands: B, B7, then 粤 gives
    // 粤B7, and 浙 replaces 粤 to give 浙B7. Backspace on an empty text leaves it empty. Letter keys
    // type upper case, while letters already in the field keep their case.
    const Case cases[] = {
        {QString(), {"B", "7", "粤"}, QStringLiteral("粤B7")},
        {QString(), {"B", "7", "粤", "浙"}, QStringLiteral("浙B7")},
        {QStringLiteral("粤"), {"退格"}, QString()},
        {QStringLiteral("粤B7"), {"退格", "退格"}, QStringLiteral("粤")},
        {QString(), {"退格"}, QString()},
        {QString(), {"i", "o"}, QStringLiteral("IO")},
        {QStringLiteral(" 粤b "), {"1"}, QStringLiteral("粤b1")}, // trimmed; typed case kept
        {QStringLiteral("闽A12345"), {"京"}, QStringLiteral("京A12345")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(typeKeys(c.start, c.keys), c.result) << c.start.toStdString();
    }
}

TEST(PlateKeyboardModel, RefusesEmptyAndInvalidPlates) {
    Station::PlateKeyboardModel m;
    EXPECT_TRUE(m.checkPlate);
    m.show();
    Station::ConfirmResult r = m.confirm(QStringLiteral("  "));
    EXPECT_EQ(r.status, ConfirmStatus::Empty);
    EXPECT_EQ(r.message, "不能为空");
    r = m.confirm(QStringLiteral("粤B7098"));
    EXPECT_EQ(r.status, ConfirmStatus::InvalidPlate);
    EXPECT_EQ(r.message, "非法车牌号");
    // Neither refusal may leave a yes behind, since the caller learns the answer from this flag.
    // The same model can then confirm a corrected plate.
    EXPECT_FALSE(m.confirmed);
    EXPECT_TRUE(m.confirm(QStringLiteral("粤b70986")).ok());
    EXPECT_TRUE(m.confirmed);
    m.cancel();
    EXPECT_FALSE(m.confirmed);

    m.checkPlate = false; // without the plate test only a blank plate is refused
    // 粤B7 is only 4 bytes long and would be refused as an invalid plate if the test were still on.
    EXPECT_TRUE(m.confirm(QStringLiteral("粤B7")).ok());
}
