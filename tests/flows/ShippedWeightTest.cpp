/*
 * Checks whether a loaded truck's net weight agrees with the weight on its shipping lines, and
 * with it the re-weighing tolerance that shares the same treatment of bounds. Most tests build
 * lines with linesOf and pass them through check, which gives the sums, the net weight and the
 * refusal text; two call SumShippedLines directly for the bounds and the lists of names. Sums and
 * bounds are in tonnes, deductions come in as kilograms. One test overwrites global configuration
 * and has to put it back.
 */
#include "flows/ShippedWeight.h"
#include "flows/RepeatWeighRules.h"

#include "backend/UnitOrvane.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

using flows::ShippedWeightRates;
using flows::SteelClass;

// The first text is a full goods name, the second a keyword: 轻型钢 is treated as an H-beam below
// because it contains 型钢.
const SteelClass Hxg{QStringLiteral("热轧H型钢"), QStringLiteral("型钢")};
const SteelClass Gzg{QStringLiteral("热轧工字钢"), QStringLiteral("工字钢")};

// The rows fill these fields by position, so a new field belongs at the end, with a default.
struct Line {
    const char* weight;
    const char* unit;
    const char* goods = "水泥";
    const char* outOrder = "";
    const char* richard = "";
};

QList<TOVBaseWeightDetail> linesOf(std::initializer_list<Line> lines) {
    QList<TOVBaseWeightDetail> out;
    for (const Line& l : lines) {
        TOVBaseWeightDetail d;
        d.weight = QString::fromUtf8(l.weight);
        d.goodsUnit = QString::fromUtf8(l.unit);
        d.goodsName2 = QString::fromUtf8(l.goods);
        d.outOrderNo = QString::fromUtf8(l.outOrder);
        d.richardWeight = QString::fromUtf8(l.richard);
        out.append(d);
    }
    return out;
}

// The net weight is leave minus arrive, less the deduction. The first line's deduction is the last
// argument here but the second one of CheckShippedWeight, so that most calls can leave it out.
flows::ShippedWeightCheck check(const QList<TOVBaseWeightDetail>& lines, const char* arrive, const char* leave,
                                const ShippedWeightRates& rates = {}, const char* firstRichard = "") {
    return flows::CheckShippedWeight(lines, QString::fromUtf8(firstRichard), QString::fromUtf8(arrive),
                                     QString::fromUtf8(leave), rates, Hxg, Gzg);
}

// With the default rates the bounds are 30 * 1.0005 = 30.015 and 30 * 1.0013 = 30.039. The
// deviation is shipped minus net over shipped, (30 - 30.5) / 30 = -0.01667, so too heavy a load
// shows as negative.
TEST(ShippedWeight, AboveTheRangeIsRefusedWithShippedWeightRangeAndDeviation) {
    const auto c = check(linesOf({{"30", "吨"}}), "10", "40.5");
    EXPECT_FALSE(c.within);
    EXPECT_DOUBLE_EQ(c.net, 30.5);
    EXPECT_EQ(c.msg, QStringLiteral("净重30.5超过出货重量30的【30.015~30.039】 -0.01667"));
}

TEST(ShippedWeight, DefaultRangeIsAdditiveOnBothSides) {
    struct Case {
        const char* leave;
        bool within;
        const char* side;
    };
    // Shipped 20 t: allowed 20.01 .. 20.026 (the lower rate lifts the lower bound too).
    const Case cases[] = {
        {"20.0101", true, ""},     {"20.0259", true, ""}, {"20.02", true, ""},
        {"20.009", false, "低于"}, {"20", false, "低于"}, {"20.027", false, "超过"},
    };
    for (const Case& k : cases) {
        const auto c = check(linesOf({{"20", "吨"}}), "0", k.leave);
        EXPECT_EQ(c.within, k.within) << k.leave;
        // For an allowed row the side is empty and contains() is true for any message; the check
        // on the next line is what demands that there is none.
        EXPECT_TRUE(c.msg.contains(QString::fromUtf8(k.side))) << k.leave << " " << c.msg.toStdString();
        EXPECT_EQ(c.msg.isEmpty(), k.within) << k.leave;
    }
}

TEST(ShippedWeight, AWeightOnAToleranceBoundIsAllowedInBothFlows) {
    // The bounds and the net are sums of binary fractions: 28.02 - 8.01 is a
    // hair below 20.01, 20.08 + 0.02 a hair below 20.1. A bound belongs to
    // the allowed range; a kilogram beyond it does not.
    enum Flow { KgLines, TonneLines, Repeat };
    struct Case {
        const char* name;
        Flow flow;
        const char* base;   // the shipped weight in its lines' unit, or the earlier gross
        const char* arrive; // the empty truck (shipped weight only)
        const char* now;    // the loaded truck, or the re-weighing's weight
        const char* range;  // the range the refusal shows; empty: allowed
    };
    // Each row on a bound has neighbours a kilogram away. For 11 t the bounds are 11.0055 and
    // 11.0143, so a truck of 5.03 t may leave with 16.0355 t but not with 16.0345 t. A re-weighing
    // has a fixed margin of 0.02 t on both sides instead of a rate.
    const Case cases[] = {
        {"Kg lines, on the lower bound", KgLines, "20000", "8.01", "28.02", ""},
        {"Kg lines, a kilogram below it", KgLines, "20000", "8.01", "28.019", "低于出货重量20的【20.01~20.026】"},
        {"Kg lines, on the upper bound", KgLines, "20000", "8.01", "28.036", ""},
        {"Kg lines, a kilogram above it", KgLines, "20000", "8.01", "28.037", "超过出货重量20的【20.01~20.026】"},
        {"tonne lines, on the lower bound", TonneLines, "11", "5.03", "16.0355", ""},
        {"tonne lines, a kilogram inside", TonneLines, "11", "5.03", "16.0365", ""},
        {"tonne lines, a kilogram below it", TonneLines, "11", "5.03", "16.0345",
         "低于出货重量11的【11.0055~11.0143】"},
        {"tonne lines, on the upper bound", TonneLines, "11", "5.02", "16.0343", ""},
        {"tonne lines, a kilogram above it", TonneLines, "11", "5.02", "16.0353",
         "超过出货重量11的【11.0055~11.0143】"},
        {"re-weighing, on the upper bound", Repeat, "20.08", "", "20.1", ""},
        {"re-weighing, a kilogram inside", Repeat, "20.08", "", "20.099", ""},
        {"re-weighing, a kilogram above it", Repeat, "20.08", "", "20.101", "超过 复磅重量20.08的【20.06~20.1】"},
        {"re-weighing, on the lower bound", Repeat, "10.05", "", "10.03", ""},
        {"re-weighing, a kilogram below it", Repeat, "10.05", "", "10.029", "低于 复磅重量10.05的【10.03~10.07】"},
    };
    flows::RepeatSettings strict;
    strict.mode = flows::RepeatMode::Strict;
    for (const Case& k : cases) {
        // Names the row in each failure below, as the expectations themselves do not print it.
        SCOPED_TRACE(k.name);
        const QString range = QString::fromUtf8(k.range);
        bool within = false;
        QString msg;
        if (k.flow == Repeat) {
            const auto t = flows::CheckRepeatTolerance(strict, QString::fromUtf8(k.base).toDouble(),
                                                       QString::fromUtf8(k.now).toDouble());
            within = t.verdict == flows::RepeatVerdict::Within;
            msg = t.msg;
        } else {
            // Both units must end in the same tonnes: 20000 Kg is 20 t, while 11 吨 is taken as it
            // stands.
            const auto c = check(linesOf({{k.base, k.flow == KgLines ? "Kg" : "吨"}}), k.arrive, k.now);
            within = c.within;
            msg = c.msg;
        }
        // An empty range stands for an allowed weight, so the verdict and the message must agree
        // with it; the last check then only tells something for refusals.
        EXPECT_EQ(within, range.isEmpty());
        EXPECT_EQ(msg.isEmpty(), range.isEmpty());
        EXPECT_TRUE(msg.contains(range)) << msg.toStdString();
    }
}

// The sum is 2 + 3 + 4 + 0 = 9 t. A weight that is no number adds nothing, yet its line still
// counts among the four.
TEST(ShippedWeight, KgLinesCountInThousandthsOtherUnitsAsTonnes) {
    const auto c = check(linesOf({{"2000", "kg"}, {"3", "支"}, {"4", "件"}, {"abc", "吨"}}), "0", "1");
    EXPECT_DOUBLE_EQ(c.lines.S0, 9.0);
    EXPECT_EQ(c.lines.lineCount, 4);
    EXPECT_EQ(c.msg, QStringLiteral("净重1低于出货重量9的【9.0045~9.0117】 0.88889"));
}

TEST(ShippedWeight, DeductionCountsOncePerOutgoingOrder) {
    // Two lines of order D1 (20 kg and 30 kg) and one of D2 (5 kg): 0.025 t.
    const auto lines =
        linesOf({{"10", "吨", "水泥", "D1", "20"}, {"10", "吨", "水泥", " D1 ", "30"}, {"5", "吨", "水泥", "D2", "5"}});
    // D1 gives the 20 kg of its first line, also when the number has blanks around it, and D2
    // gives 5 kg. The 20 kg passed for the first line is not added on top, so the net is 30 -
    // 0.025 = 29.975.
    const auto c = check(lines, "0", "30", {}, "20");
    EXPECT_DOUBLE_EQ(c.lines.deduct, 0.025);
    EXPECT_DOUBLE_EQ(c.net, 29.975);
    EXPECT_EQ(c.msg, QStringLiteral("净重29.975(已扣25KG) 超过出货重量25的【25.0125~25.0325】 -0.199"));

    // One order only: 0.02 t, not 0.05 t.
    const auto one = check(linesOf({{"10", "吨", "水泥", "D1", "20"}, {"10", "吨", "水泥", "D1", "30"}}), "0", "20");
    EXPECT_DOUBLE_EQ(one.lines.deduct, 0.02);

    // No order deduction: the dispatcher's line keeps its own.
    const auto first = check(linesOf({{"10", "吨"}}), "0", "10.02", {}, "10");
    EXPECT_DOUBLE_EQ(first.lines.deduct, 0.01);
    EXPECT_TRUE(first.within);
}

// With nothing shipped the deviation would divide by zero, so it is given as 0. Both bounds are 0
// too: any load is refused, and only an unchanged truck passes.
TEST(ShippedWeight, NoShippedWeightRefusesAnyLoad) {
    const auto c = check(linesOf({{"", "吨"}, {"0", "Kg"}}), "10", "11");
    EXPECT_FALSE(c.within);
    EXPECT_EQ(c.dev, 0);
    EXPECT_EQ(c.msg, QStringLiteral("净重1超过出货重量0的【0~0】 0"));
    EXPECT_TRUE(check(linesOf({}), "10", "10").within);
}

// S1 is the upper bound and S2 the lower one. When a class is switched on, its rates replace the
// general ones: 10 t with H-beam rates of 0.1 and -0.1 gives 11 and 9. If both classes occur in
// one load, the I-beam rates win and give 10.1 and 9.9.
TEST(ShippedWeight, SteelClassesTakeTheirOwnBounds) {
    ShippedWeightRates off;
    ShippedWeightRates hxgOn;
    hxgOn.hxgOn = true;
    ShippedWeightRates both;
    both.hxgOn = true;
    both.hxgUpper = 0.1;
    both.hxgLower = -0.1;
    both.gzgOn = true;
    both.gzgUpper = 0.01;
    both.gzgLower = -0.01;
    struct Case {
        const char* name;
        std::initializer_list<Line> lines;
        // A reference, so the rate objects have to be declared before the table and outlive it.
        const ShippedWeightRates& rates;
        double S1;
        double S2;
    };
    const Case cases[] = {
        {"H-beam, switch off: no lower bound", {{"10", "吨", "热轧H型钢"}}, off, 10.013, 0},
        {"H-beam by keyword", {{"10", "吨", "轻型钢"}}, off, 10.013, 0},
        {"H-beam, switch on, no rates: 0 to shipped", {{"10", "吨", "热轧H型钢"}}, hxgOn, 10, 0},
        {"H-beam rates", {{"10", "吨", "热轧H型钢"}}, both, 11, 9},
        {"both classes: the I-beam bounds", {{"5", "吨", "热轧H型钢"}, {"5", "吨", "热轧工字钢"}}, both, 10.1, 9.9},
        {"other goods keep the rates", {{"10", "吨", "钢板"}}, both, 10.013, 10.005},
    };
    for (const Case& k : cases) {
        const auto s = flows::SumShippedLines(linesOf(k.lines), {}, k.rates, Hxg, Gzg);
        // The bounds are products of binary fractions, so they are compared with a small margin.
        EXPECT_NEAR(s.S1, k.S1, 1e-9) << k.name;
        EXPECT_NEAR(s.S2, k.S2, 1e-9) << k.name;
    }
}

TEST(ShippedWeight, RatesFromConfigurationFallBackOnTextsThatAreNoNumber) {
    using namespace UnitOrvane;
    // std::tuple holds copies of the four globals, not references, so the assignments below do not
    // change what is saved.
    const auto saved = std::tuple(OVConfig_netWeightRate, OVConfig_netWeightRateMin, OVConfig_enableSteel_hxg,
                                  OVConfig_enableSteel_gzg);
    OVConfig_netWeightRate.configName = QStringLiteral(" 0.002 ");
    OVConfig_netWeightRateMin.configName = QStringLiteral("x");
    OVConfig_enableSteel_hxg.configName = QStringLiteral("1");
    OVConfig_enableSteel_hxg.configValue2 = QStringLiteral("-0.5");
    OVConfig_enableSteel_hxg.configValue3 = QString();
    OVConfig_enableSteel_gzg.configName = QStringLiteral("0");
    const ShippedWeightRates r = ShippedWeightRates::FromConfig();
    // Restored before the first expectation, so that no check added later can leave the test early
    // with the changed configuration in place.
    std::tie(OVConfig_netWeightRate, OVConfig_netWeightRateMin, OVConfig_enableSteel_hxg, OVConfig_enableSteel_gzg) =
        saved;
    // The text is trimmed before it is read. A lower rate of "x" falls back on 0.0005, and the
    // empty H-beam upper rate on 0.
    EXPECT_DOUBLE_EQ(r.upper, 0.002);
    EXPECT_DOUBLE_EQ(r.lower, 0.0005);
    EXPECT_TRUE(r.hxgOn);
    EXPECT_DOUBLE_EQ(r.hxgLower, -0.5);
    EXPECT_DOUBLE_EQ(r.hxgUpper, 0);
    EXPECT_FALSE(r.gzgOn);
    EXPECT_DOUBLE_EQ(r.gzgLower, -1);
}

// Repeated names appear once, in the order of their first line, and blank ones are dropped. A name
// with a comma, a blank or a quote is put in quotes, with inner quotes doubled, so the joined text
// can be split again.
TEST(ShippedWeight, ListsAreDistinctAndJoinedAsDelimitedText) {
    TOVBaseWeightDetail a, b, c;
    a.goodsName2 = QStringLiteral("水泥");
    a.outWarehouseName = QStringLiteral("一号 库");
    a.inWarehouseName = QStringLiteral("A\"B");
    b.goodsName2 = QStringLiteral("水泥");
    b.outWarehouseName = QStringLiteral("  ");
    c.goodsName2 = QStringLiteral("熟料,散");
    c.outWarehouseName = QStringLiteral("二号库");
    const auto s = flows::SumShippedLines({a, b, c}, {}, {}, Hxg, Gzg);
    EXPECT_EQ(flows::JoinDelimited(s.goods), QStringLiteral("水泥,\"熟料,散\""));
    EXPECT_EQ(flows::JoinDelimited(s.outWarehouses), QStringLiteral("\"一号 库\",二号库"));
    EXPECT_EQ(flows::JoinDelimited(s.inWarehouses), QStringLiteral("\"A\"\"B\""));
}

// 退货 is treated as 退料 and 其它 as 其他, which folds the twelve names into six codes. Blanks around a
// name are ignored, and another name gives an empty code.
TEST(ShippedWeight, TwelveReceiptNamesMapOntoSixCodes) {
    const std::pair<const char*, const char*> cases[] = {
        {"二期成品收料", "20二期成品收料"},
        {"二期成品退料", "21二期成品退料"},
        {"二期成品退货", "21二期成品退料"},
        {"二期原料收料", "22二期原料收料"},
        {"二期原料退料", "23二期原料退料"},
        {" 二期原料退货 ", "23二期原料退料"},
        {"二期其他收料", "24二期其他收料"},
        {"二期其它收料", "24二期其他收料"},
        {"二期其他退料", "25二期其他退料"},
        {"二期其他退货", "25二期其他退料"},
        {"二期其它退料", "25二期其他退料"},
        {"二期其它退货", "25二期其他退料"},
        {"销售提货", ""},
        {"", ""},
    };
    for (const auto& [name, code] : cases) {
        EXPECT_EQ(flows::ReceiptArriveType(QString::fromUtf8(name)), QString::fromUtf8(code)) << name;
    }
}

} // namespace
