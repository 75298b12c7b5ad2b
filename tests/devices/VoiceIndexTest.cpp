// Voice clip numbers of texts.

#include "devices/ICESDK.h"
#include "devices/UnitCarnoCamera.h"

#include <gtest/gtest.h>

using namespace UnitCarnoCamera;

namespace {

TEST(VoiceIndex, PhrasesAndTexts) {
    struct Case {
        QString text;
        QString list;
    };
    // Digits are their own clip numbers. A character without a clip keeps its place as a single
    // blank, so "AI1" gives "76, ,1".
    const Case cases[] = {
        {QStringLiteral("闽A12345"), QStringLiteral("121,76,1,2,3,4,5")},
        {QStringLiteral("粤b7"), QStringLiteral("134,77,7")}, // lower case finds the capital's clip
        {QStringLiteral("AI1"), QStringLiteral("76, ,1")},    // no clip for I
        {QStringLiteral("ai"), QStringLiteral("76, ")},
        {QStringLiteral("闽∑"), QStringLiteral("121, ")}, // a character the table lacks
        {QString(), QString()},
    };
    for (const Case& c : cases) {
        QString list;
        TextToVoiceIndexList(c.text, list);
        EXPECT_EQ(list, c.list) << c.text.toStdString();
    }
    QString index;
    VoicePhraseIndex(QStringLiteral("已进场"), index);
    EXPECT_EQ(index, QStringLiteral("32"));
    VoicePhraseIndex(QStringLiteral("CALL IN"), index);
    EXPECT_EQ(index, QStringLiteral("36"));
    // The index still holds 36 here; an unknown phrase must replace it with a blank, not leave it
    // or empty it.
    VoicePhraseIndex(QStringLiteral("nothing"), index);
    EXPECT_EQ(index, QStringLiteral(" "));
    // These two entries pin positions in the table: with A at 76 and no clip for I, the 25 letters
    // end with Z at 100.
    EXPECT_EQ(ICESDK::VoicePhrases[145], QStringLiteral("此卡可用日期"));
    EXPECT_EQ(ICESDK::VoicePhrases[100], QStringLiteral("Z"));
}

} // namespace
