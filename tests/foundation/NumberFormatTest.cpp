#include "foundation/NumberFormat.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

struct FormatCase {
    double value;
    const char* pattern;
    const char* expected;
};

TEST(NumberFormatTest, PatternsRoundHalfAwayFromZeroOnTheDecimalValue) {
    const FormatCase cases[] = {
        {18.12345, "0.####", "18.1235"}, // the double lies just below …45; the decimal value decides
        {1.23456, "0.####", "1.2346"},
        {1.2345678, "0.#####", "1.23457"},
        {-18.12345, "0.####", "-18.1235"},
        {-0.00001, "0.####", "0"},
        {0.0000049, "0.#####", "0"},
        {0.999995, "0.#####", "1"},
        {9.99995, "0.####", "10"},
        {12.5, "0.#####", "12.5"},
        {30, "0.####", "30"},
        {0, "0.####", "0"},
        {-0.0, "0.####", "0"},
        {2.5, "0", "3"},
        {-2.5, "0", "-3"},
        {1.5, "0.00", "1.50"},
        {1.23456, "0.00##", "1.2346"},
        {1e21, "0.##", "1000000000000000000000"},
        {12.34 * 300, "0.####", "3702"},
        {12.34 * 339, "0.####", "4183.26"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NumberFormat::format(c.value, c.pattern), c.expected) << c.value << " " << c.pattern;
    }
}

TEST(NumberFormatTest, ParsesDecimalTextWithoutLocale) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    const Case cases[] = {
        {"12.500000", true, 12.5}, {" 3 ", true, 3},    {"-1.5", true, -1.5}, {"+2", true, 2},     {".5", true, 0.5},
        {"5.", true, 5},           {"1e3", true, 1000}, {"1,5", false, 0},    {"abc", false, 0},   {"", false, 0},
        {"inf", false, 0},         {"nan", false, 0},   {"0x10", false, 0},   {"1e999", false, 0}, {"1 2", false, 0},
        {"e5", false, 0},          {"１２", false, 0},
    };
    for (const auto& c : cases) {
        double v = -99;
        EXPECT_EQ(NumberFormat::tryParse(QString::fromUtf8(c.text), v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
        EXPECT_DOUBLE_EQ(NumberFormat::toDouble(QString::fromUtf8(c.text), 0), c.ok ? c.value : 0) << c.text;
    }
    EXPECT_EQ(NumberFormat::formatText("abc", "0.####"), "0");
    EXPECT_EQ(NumberFormat::formatText(" 1.23456 ", "0.####"), "1.2346");
}

TEST(NumberFormatTest, WholeNumbersFallBackOnAnythingElse) {
    const std::pair<const char*, int> cases[] = {
        {"7", 7}, {" -2 ", -2}, {"+3", 3}, {"", -1}, {"abc", -1}, {"1.5", -1}, {"1e3", -1}, {"99999999999", -1},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(NumberFormat::toInt(QString::fromUtf8(text), -1), expected) << text;
    }
    EXPECT_EQ(NumberFormat::toInt("x"), 0);
}

} // namespace
