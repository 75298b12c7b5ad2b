#pragma once
// The shipped weight of a phase-2 weighing's goods lines and the tolerance a
// sales pickup or warehouse transfer must keep at its exit: the lines' weight
// in tonnes, the deduction (once per outgoing order), the allowed range by
// the configured rates (the H-beam and I-beam classes have their own), the
// net weight and the refusal message. Pure arithmetic over the lines; the
// exits read the lines, call this and write what it says.

#include "backend/UnitOrvane_BaseWeightDetail.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace flows {

// The receipt code the exit of a phase-2 receipt writes for a detail line's
// business name (trimmed, any letter case): "二期原料退货" -> "23二期原料退料".
// Empty when the name is none of the twelve.
QString ReceiptArriveType(const QString& detailArriveType);

// Texts joined with "," as a delimited list: an item holding a blank, a
// control character, a comma or a double quote is put in double quotes with
// its inner quotes doubled.
QString JoinDelimited(const QStringList& items);

// Where a weight lies against an allowed range whose bounds belong to it.
// Weights, bounds and nets are sums of binary fractions that miss their
// decimal value by far less than the scale's resolution, so a weight within
// RangeMargin (tonnes) of a bound counts as on it.
inline constexpr double RangeMargin = 1e-9;
enum class RangeSide { Within, Below, Above };
RangeSide SideOfRange(double weight, double lower, double upper);

// The rates and switches of the tolerance. Each rate is added to 1 and
// multiplies a line's weight, the lower one too (a lower bound below the
// shipped weight needs a negative lower rate).
struct ShippedWeightRates {
    double upper = 0.0013;
    double lower = 0.0005;
    bool hxgOn = false; // H-beams
    double hxgUpper = 0;
    double hxgLower = -1;
    bool gzgOn = false; // I-beams
    double gzgUpper = 0;
    double gzgLower = -1;

    // From the configuration items netWeightRate, netWeightRateMin,
    // enableSteel_hxg and enableSteel_gzg; a text that is no number keeps the
    // default.
    static ShippedWeightRates FromConfig();
};

// The goods names of a steel class: the whole name (any letter case) or a
// part of the goods list.
struct SteelClass {
    QString name;
    QString keyword;
};

// What the goods lines add up to.
struct ShippedLines {
    double S0 = 0;             // shipped weight, tonnes ("Kg" lines × 0.001, any other unit as tonnes)
    double S1 = 0;             // upper bound
    double S2 = 0;             // lower bound
    double deduct = 0;         // tonnes
    QStringList goods;         // distinct goodsName2
    QStringList outWarehouses; // distinct outWarehouseName
    QStringList inWarehouses;  // distinct inWarehouseName
    int lineCount = 0;
};

// Walks the lines once. firstRichardWeight is the deduction (kilograms) of
// the detail line the dispatcher read; it stands unless the lines' own
// deductions, counted once per outgoing order, add up to more than 0. The
// bounds take the steel classes' rates when the goods list names a class (an
// I-beam match wins over an H-beam one); a class switched off has no lower
// bound.
ShippedLines SumShippedLines(const QList<TOVBaseWeightDetail>& lines, const QString& firstRichardWeight,
                             const ShippedWeightRates& rates, const SteelClass& hxg, const SteelClass& gzg);

struct ShippedWeightCheck {
    ShippedLines lines;
    double net = 0; // leave − arrive − deduct, tonnes
    double dev = 0; // (S0 − net) / S0, 0 when S0 is 0
    bool within = false;
    QString msg; // the refusal, empty within the tolerance
};

// The exit's check: the truck enters empty (arrive) and leaves loaded
// (leave); weights in tonnes as texts, a text that is no number counting 0.
ShippedWeightCheck CheckShippedWeight(const QList<TOVBaseWeightDetail>& lines, const QString& firstRichardWeight,
                                      const QString& arriveWeighAmount, const QString& leaveWeighAmount,
                                      const ShippedWeightRates& rates, const SteelClass& hxg, const SteelClass& gzg);

} // namespace flows
