/*
 * Runs a table of reader texts through flows::NfcCardNumber, pinning the padding, the range limits
 * and the result for text that is no number.
 */
#include "flows/NfcCardNumber.h"

#include <gtest/gtest.h>

namespace {

struct CardNumberCase {
    const char* typed;
    const char* number;
};

TEST(NfcCardNumber, ReaderTextBecomesUpperCaseHexOfAtLeastEightDigits)
{
    // -1 wraps to sixteen F digits, while 18446744073709551616 no longer fits 64 bits and gives
    // the same zeros as unreadable text.
    const CardNumberCase cases[] = {
        {"255", "000000FF"},
        {" 255\r\n", "000000FF"},
        {"abc", "00000000"},
        {"", "00000000"},
        {"12.5", "00000000"},
        {"4294967295", "FFFFFFFF"},
        {"4294967296", "100000000"},
        {"18446744073709551615", "FFFFFFFFFFFFFFFF"},
        {"18446744073709551616", "00000000"},
        {"-1", "FFFFFFFFFFFFFFFF"},
        {"0", "00000000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(flows::NfcCardNumber(QString::fromUtf8(c.typed)), QString::fromLatin1(c.number)) << c.typed;
    }
}

} // namespace
