// The tickets of the internal-transfer back-end's own records: the stainless
// scrap weighing ticket and the scrap iron assessment of a delivery's weigh
// record, and the shift tare ticket.

#include "foundation/NumberFormat.h"
#include "tickets/TicketLayouts.h"
#include "tickets/TransferTickets.h"

#include <algorithm>

namespace TransferTickets {

using namespace TransferTicket;
using namespace TransferTicket::Layouts;

namespace {

// Prints tickets from records that carry their own weights as text instead of from a
// TOVBaseWeight. The stainless and iron slips both start from ofWeighRecord, which fills the
// shared cells, and then set the weighing number and add their own rows. The iron slip also lays
// out the grades of an assessment in two blocks. The shift tare ticket builds its TicketPrint
// alone, with the vehicle number in place of an arrival number.
const TicketDescription kStainless{QStringLiteral("废不锈钢单"),
                                   QStringLiteral("废不锈钢过磅单"),
                                   Folder::InternalTransfer,
                                   NoWeighNoText,
                                   ReprintMarkOnly,
                                   FullWidthReprint,
                                   std::nullopt};
const TicketDescription kIron{QStringLiteral("废钢评铁单"),
                              QStringLiteral("废钢评铁单"),
                              Folder::InternalTransfer,
                              NoWeighNoText,
                              ReprintMarkOnly,
                              FullWidthReprint,
                              std::nullopt};
const TicketDescription kShiftTare{QStringLiteral("班次皮重"),
                                   QStringLiteral("班次皮重"),
                                   Folder::Weighing,
                                   std::nullopt,
                                   MovedSubtitle,
                                   FullWidthReprint,
                                   Position{9, 2}};

// Grade lines 1-8 in columns 1-3 and 9-16 in columns 4-6, rows 12 to 19.
constexpr int kGradeRows = 8;
// Two blocks of eight rows give 16 places. The row arithmetic in the iron slip depends on
// kGradeRows being 8, so the two must change together.
constexpr int kGradeLines = 2 * kGradeRows;

double number(const QString& text) {
    return NumberFormat::toDouble(text.trimmed());
}

// At most four decimals without trailing zeros, so "1.50" read by number prints as "1.5".
QString formatted(double value) {
    return NumberFormat::format(value, QStringLiteral("0.####"));
}

// A number's text when the condition holds for it, else the template's cell.
std::optional<QString> numberIf(const QString& text, bool (*shown)(double)) {
    // The condition is a plain function pointer, so a lambda passed here cannot capture anything.
    // With a test for positive values, "35.0" gives "35", while "0" gives no value and the
    // template's cell stays.
    const double value = number(text);
    return shown(value) ? std::optional<QString>(formatted(value)) : std::nullopt;
}

// Leaves t.number unset because each slip has its own rule for it. Column 5 of rows 8 and 9 is
// also left to the callers, which fill it differently.
TicketPrint ofWeighRecord(const QString& mode, const QString& printer, const TITWhWeigh& weigh) {
    TicketPrint t;
    t.mode = mode;
    t.printer = printer;
    t.carNo = weigh.carNumber.trimmed();
    t.arriveNo = weigh.weighNo.trimmed();
    t.reprint = isReprint(weigh.reprintMark);
    // Taking 19 characters of the time keeps yyyy-MM-dd hh:mm:ss and cuts any fraction behind it.
    // The vehicle number goes into a cell here besides serving as t.carNo.
    t.cells = {
        {3, 2, weigh.deliverNo.trimmed()},
        {4, 2, weigh.arriveWeighTime.trimmed().left(19)},
        {5, 2, weigh.consignorName.trimmed()},
        {5, 5, weigh.carNumber.trimmed()},
        {6, 2, weigh.goodsName.trimmed()},
        {6, 5, weigh.goodsSpec.trimmed()},
        {7, 2, formatted(number(weigh.arriveWeigh))},
        {7, 5, formatted(number(weigh.netWeigh))},
        {8, 2, formatted(number(weigh.leaveWeigh))},
        {9, 2, weigh.placeName.trimmed()},
    };
    return t;
}

} // namespace

// Without a delivery number the weighing number is set to empty text, even when the record has a
// weighNo.
bool ITWhWeighPrintStainlessSlip(const QString& mode, const QString& printer, TITWhWeigh& weigh) {
    TicketPrint t = ofWeighRecord(mode, printer, weigh);
    // Both the delivery and the weigh number make the weighing number here.
    t.number = weigh.deliverNo.trimmed().isEmpty() ? QString() : weigh.weighNo.trimmed();
    const double impurities = number(weigh.Impurities);
    // Scaled down by 1000, so 250 prints as "0.25". Zero writes empty text, which clears the cell,
    // whereas the iron slip prints "0" there.
    t.cells.push_back({8, 5, impurities != 0 ? formatted(impurities / 1000) : QString()});
    t.cells.push_back({9, 5, weigh.remark.trimmed()});
    t.cells.push_back({10, 2, weigh.weighPerson2.trimmed()});
    return print(kStainless, t, {weigh.code, weigh.msg});
}

// Unlike the stainless slip, it takes weighNo as the number whether or not there is a delivery
// number.
bool ITWhWeighPrintIronSlip(const QString& mode, const QString& printer, TITWhWeigh& weigh, const TITWhAccess& access) {
    TicketPrint t = ofWeighRecord(mode, printer, weigh);
    t.number = weigh.weighNo.trimmed();
    t.cells.push_back({8, 5, formatted(number(weigh.Impurities) / 1000)});
    t.cells.push_back({9, 5, access.over60.trimmed()});
    // Lines beyond the sixteenth are not printed, since row 20 already holds the totals. With no
    // details the loop does not run.
    const int lines = std::min(access.detailCount(), kGradeLines);
    for (int n = 1; n <= lines; ++n) {
        const TITWhAccessDetail& line = access.details[static_cast<size_t>(n - 1)];
        const int row = n <= kGradeRows ? 11 + n : 3 + n;
        const int column = n <= kGradeRows ? 1 : 4;
        t.cells.push_back({row, column, line.grade});
        // A proportion has to be positive to be shown.
        t.cells.push_back({row, column + 1, numberIf(line.proportion, [](double v) { return v > 0; })});
        // An adjustment may be negative and is still shown; only zero leaves the cell as it is.
        t.cells.push_back({row, column + 2, numberIf(line.priceAdjust, [](double v) { return v != 0; })});
    }
    // The totals turn a zero into empty text, so the cell is overwritten, while a zero in a grade
    // line leaves the template's content.
    t.cells.push_back({20, 3, numberIf(access.priceAdjust, [](double v) { return v != 0; }).value_or(QString())});
    t.cells.push_back({20, 6, numberIf(access.sumAdjust, [](double v) { return v != 0; }).value_or(QString())});
    t.cells.push_back({21, 2, access.remark.trimmed()});
    t.cells.push_back({22, 2, weigh.weighPerson2.trimmed()});
    return print(kIron, t, {weigh.code, weigh.msg});
}

bool ITBaseClassWeighPrintSlip(const QString& mode, const QString& printer, TITBaseClassWeigh& shift) {
    TicketPrint t;
    t.mode = mode;
    t.printer = printer;
    t.carNo = shift.carNumber.trimmed();
    t.arriveNo = shift.carNumber.trimmed();
    // The print time comes from the shift record, and no weighing number is set.
    t.printTime = shift.printTime.trimmed();
    t.reprint = isReprint(shift.reprintMark);
    // Ten characters of startTime keep the date of yyyy-MM-dd hh:mm:ss. The tare is printed as the
    // record's text with the unit behind it and is not reformatted: "12.50" stays "12.50吨".
    t.cells = {
        {3, 2, shift.startTime.left(10)},     {4, 2, shift.startDateClass + QLatin1Char('-') + shift.endDateClass},
        {5, 2, shift.carNumber.trimmed()},    {6, 2, shift.tareWeigh.trimmed() + QStringLiteral("吨")},
        {7, 2, shift.loadometerNo.trimmed()},
    };
    return print(kShiftTare, t, {shift.code, shift.msg});
}

} // namespace TransferTickets
