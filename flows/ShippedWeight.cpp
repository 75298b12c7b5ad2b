/*
 * Adds up goods lines, derives the range the truck's net weight must fall in and words the refusal
 * when it does not. CheckShippedWeight drives this: it has SumShippedLines build totals and
 * bounds, subtracts arrival weight and deduction from the leaving weight, and lets SideOfRange
 * judge the result. Rates and steel classes are passed in; only FromConfig reads the shared
 * configuration, so a later change there reaches only rates fetched afterwards.
 */
#include "flows/ShippedWeight.h"

#include "backend/UnitOrvane.h"
#include "foundation/NumberFormat.h"

namespace flows {
namespace {

struct ReceiptName {
    const char16_t* name;
    const char16_t* code;
};
// Several spellings share one code: a 退货 name gets the code of its 退料 twin, and 其它 that of 其他.
constexpr ReceiptName ReceiptNames[] = {
    {u"二期成品收料", u"20二期成品收料"}, {u"二期成品退料", u"21二期成品退料"}, {u"二期成品退货", u"21二期成品退料"},
    {u"二期原料收料", u"22二期原料收料"}, {u"二期原料退料", u"23二期原料退料"}, {u"二期原料退货", u"23二期原料退料"},
    {u"二期其他收料", u"24二期其他收料"}, {u"二期其它收料", u"24二期其他收料"}, {u"二期其他退料", u"25二期其他退料"},
    {u"二期其他退货", u"25二期其他退料"}, {u"二期其它退料", u"25二期其他退料"}, {u"二期其它退货", u"25二期其他退料"},
};

double number(const QString& text) {
    return NumberFormat::toDouble(text.trimmed());
}

double rate(const QString& text, double fallback) {
    return NumberFormat::toDouble(text.trimmed(), fallback);
}

// Blank texts are dropped; the others are compared and stored untrimmed, in the order first seen.
void addDistinct(QStringList& list, const QString& text) {
    if (!text.trimmed().isEmpty() && !list.contains(text)) {
        list.append(text);
    }
}

// The whole-name test suits a list of one goods name; in a longer list the keyword does the
// finding, with letter case respected. An empty keyword must be skipped, since every text contains
// the empty one.
bool names(const QString& goodsNames, const SteelClass& steel) {
    return goodsNames.compare(steel.name, Qt::CaseInsensitive) == 0 ||
           (!steel.keyword.isEmpty() && goodsNames.contains(steel.keyword));
}

QString tonnes(double value) {
    return NumberFormat::format(value, QStringLiteral("0.######"));
}

} // namespace

QString ReceiptArriveType(const QString& detailArriveType) {
    const QString name = detailArriveType.trimmed();
    for (const ReceiptName& r : ReceiptNames) {
        if (name.compare(QString::fromUtf16(r.name), Qt::CaseInsensitive) == 0) {
            return QString::fromUtf16(r.code);
        }
    }
    return {};
}

QString JoinDelimited(const QStringList& items) {
    QStringList out;
    for (const QString& item : items) {
        bool quote = false;
        for (const QChar c : item) {
            if (c.unicode() <= 0x20 || c == QLatin1Char(',') || c == QLatin1Char('"')) {
                quote = true;
                break;
            }
        }
        if (quote) {
            QString inner = item;
            // Inner quotes are doubled before the outer pair is added, else the outer pair would
            // be doubled too: 5"x3 becomes "5""x3".
            inner.replace(QLatin1String("\""), QLatin1String("\"\""));
            out.append(QLatin1Char('"') + inner + QLatin1Char('"'));
        } else {
            out.append(item);
        }
    }
    return out.join(QLatin1Char(','));
}

// The margin widens both ends: 0.1 + 0.2 gives slightly more than 0.3 in binary, yet counts as
// within an upper bound of 0.3.
RangeSide SideOfRange(double weight, double lower, double upper) {
    if (weight > upper + RangeMargin) {
        return RangeSide::Above;
    }
    if (weight < lower - RangeMargin) {
        return RangeSide::Below;
    }
    return RangeSide::Within;
}

ShippedWeightRates ShippedWeightRates::FromConfig() {
    using namespace UnitOrvane;
    ShippedWeightRates r;
    // Each rate is passed as its own fallback, so r must still hold the struct's defaults here.
    r.upper = rate(OVConfig_netWeightRate.configName, r.upper);
    r.lower = rate(OVConfig_netWeightRateMin.configName, r.lower);
    // Only the exact text "1" switches a class on; configValue3 holds its upper rate and
    // configValue2 its lower.
    r.hxgOn = OVConfig_enableSteel_hxg.configName == QLatin1String("1");
    r.hxgUpper = rate(OVConfig_enableSteel_hxg.configValue3, r.hxgUpper);
    r.hxgLower = rate(OVConfig_enableSteel_hxg.configValue2, r.hxgLower);
    r.gzgOn = OVConfig_enableSteel_gzg.configName == QLatin1String("1");
    r.gzgUpper = rate(OVConfig_enableSteel_gzg.configValue3, r.gzgUpper);
    r.gzgLower = rate(OVConfig_enableSteel_gzg.configValue2, r.gzgLower);
    return r;
}

ShippedLines SumShippedLines(const QList<TOVBaseWeightDetail>& lines, const QString& firstRichardWeight,
                             const ShippedWeightRates& rates, const SteelClass& hxg, const SteelClass& gzg) {
    ShippedLines s;
    // The class is known only once the goods list is complete, so the bounds for the ordinary,
    // H-beam (H1, H2) and I-beam (G1, G2) rates are all summed in the same pass.
    double H1 = 0, H2 = 0, G1 = 0, G2 = 0, deductSum = 0;
    QStringList orders;
    for (const TOVBaseWeightDetail& line : lines) {
        const double w = number(line.weight);
        const double f = line.goodsUnit.trimmed().compare(QLatin1String("Kg"), Qt::CaseInsensitive) == 0 ? 0.001 : 1.0;
        s.S0 += w * f;
        // With rates 0.002 and -0.003, a line of 5000 Kg adds 5 to S0, 5.01 to S1 and 4.985 to S2.
        s.S1 += w * (1 + rates.upper) * f;
        s.S2 += w * (1 + rates.lower) * f;
        H1 += w * (1 + rates.hxgUpper) * f;
        H2 += w * (1 + rates.hxgLower) * f;
        G1 += w * (1 + rates.gzgUpper) * f;
        G2 += w * (1 + rates.gzgLower) * f;
        addDistinct(s.goods, line.goodsName2);
        addDistinct(s.outWarehouses, line.outWarehouseName);
        addDistinct(s.inWarehouses, line.inWarehouseName);
        const QString order = line.outOrderNo.trimmed();
        // Only the first line of an order brings its deduction, and a line without an order number
        // brings none. Two lines of order A with 30 kg each and one of order B with 20 kg deduct
        // 0.05 t.
        if (!order.isEmpty() && !orders.contains(order)) {
            orders.append(order);
            deductSum += number(line.richardWeight) * 0.001;
        }
    }
    s.lineCount = int(lines.size());
    s.deduct = deductSum > 0 ? deductSum : number(firstRichardWeight) * 0.001;

    const QString goodsNames = JoinDelimited(s.goods);
    if (names(goodsNames, hxg)) {
        if (rates.hxgOn) {
            s.S1 = H1;
            s.S2 = H2;
        } else {
            // S1 keeps the ordinary upper bound; only the lower one is lifted.
            s.S2 = 0;
        }
    }
    // Runs after the H-beam block so that its bounds replace those. With I-beams switched off only
    // S2 is reset, and S1 stays as it was.
    if (names(goodsNames, gzg)) {
        if (rates.gzgOn) {
            s.S1 = G1;
            s.S2 = G2;
        } else {
            s.S2 = 0;
        }
    }
    return s;
}

ShippedWeightCheck CheckShippedWeight(const QList<TOVBaseWeightDetail>& lines, const QString& firstRichardWeight,
                                      const QString& arriveWeighAmount, const QString& leaveWeighAmount,
                                      const ShippedWeightRates& rates, const SteelClass& hxg, const SteelClass& gzg) {
    ShippedWeightCheck c;
    c.lines = SumShippedLines(lines, firstRichardWeight, rates, hxg, gzg);
    const ShippedLines& s = c.lines;
    c.net = number(leaveWeighAmount) - number(arriveWeighAmount) - s.deduct;
    // Positive when the truck carries less than the lines say: S0 30 and net 29.7 give 0.01. The
    // zero test avoids a division by zero.
    c.dev = s.S0 == 0 ? 0 : (s.S0 - c.net) / s.S0;

    QString side;
    switch (SideOfRange(c.net, s.S2, s.S1)) {
    case RangeSide::Above:
        side = QStringLiteral("超过出货重量");
        break;
    case RangeSide::Below:
        side = QStringLiteral("低于出货重量");
        break;
    case RangeSide::Within:
        c.within = true;
        return c;
    }
    // The deduction is kept in tonnes but shown in kilograms, 0.05 as 50.
    const QString deducted = s.deduct > 0 ? QStringLiteral("(已扣") +
                                                NumberFormat::format(s.deduct * 1000, QStringLiteral("0.###")) +
                                                QStringLiteral("KG) ")
                                          : QString();
    c.msg = QStringLiteral("净重") + tonnes(c.net) + deducted + side + tonnes(s.S0) + QStringLiteral("的【") +
            tonnes(s.S2) + QStringLiteral("~") + tonnes(s.S1) + QStringLiteral("】 ") +
            NumberFormat::format(c.dev, QStringLiteral("0.#####"));
    return c;
}

} // namespace flows
