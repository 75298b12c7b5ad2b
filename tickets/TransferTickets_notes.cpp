// The notes of the phase-2 receipt, sales and transfer flows: the sales
// receiving note with the station's logo, and the sales pickup and warehouse
// transfer tickets with the goods of all lines of the weighing.

#include "backend/UnitOrvane.h"
#include "foundation/JsonUtil.h"
#include "foundation/NumberFormat.h"
#include "foundation/velkLogUnit.h"
#include "tickets/TicketLayouts.h"
#include "tickets/TransferTickets.h"

#include <QFileInfo>
#include <QSet>
#include <QStringList>

namespace TransferTickets {

using namespace TransferTicket;
using namespace TransferTicket::Layouts;

namespace {

// Builds three notes from one weighing and hands each to print as a TicketPrint filled with cell
// writes. The receipt fills its cells from a single detail and adds the logo through a probe. The
// delivery and transfer notes share printNote, which differs between them only in the description
// and the text of row 14. printNote takes its goods text and delivered tonnage from
// ReadDeliveryLines, which reads all lines of the JSON. Without a usable list the notes still
// print, with the passed detail's own weight.
const TicketDescription kSalesReceipt{QStringLiteral("销售收料单"),
                                      QStringLiteral("销售收料单"),
                                      Folder::Weighing,
                                      TicketEngine::NoArriveNoText,
                                      HiddenSubtitle,
                                      PlainReprint,
                                      Position{14, 2}};
const TicketDescription kDeliveryNote{QStringLiteral("销售提货单"),
                                      QStringLiteral("销售提货单"),
                                      Folder::Weighing,
                                      TicketEngine::NoArriveNoText,
                                      EmptiedSubtitleMarkRow2,
                                      FullWidthReprint,
                                      Position{16, 2}};
const TicketDescription kTransferNote{QStringLiteral("仓库调拨单"),
                                      QStringLiteral("仓库调拨单"),
                                      Folder::Weighing,
                                      TicketEngine::NoArriveNoText,
                                      EmptiedSubtitleMarkRow2,
                                      FullWidthReprint,
                                      Position{16, 2}};

// Keeps at most four decimals and drops trailing zeros, so a weight of nothing becomes "0".
// printNote compares with exactly that text, so a pattern such as "0.00" would defeat its
// blank-cell test.
const QString kWeightPattern = QStringLiteral("0.####");

// A name of the comma-separated goods text: in double quotes (inner ones
// doubled) when it holds a blank, a control character, a comma or a quote.
QString listed(const QString& name) {
    // The first character that needs quoting decides for the whole name, so the loop returns from
    // inside. An empty name never enters it and comes back unquoted.
    for (const QChar c : name) {
        // Codes up to 0x20 are the blank and the ASCII control characters; the category test adds
        // those from 0x7F to 0x9F. A full-width space, U+3000, does not cause quoting.
        if (c.unicode() <= 0x20 || c.category() == QChar::Other_Control || c == QLatin1Char(',') ||
            c == QLatin1Char('"')) {
            QString quoted = name;
            // Inner quotes are doubled before the outer pair is added, or the outer ones would be
            // doubled too. For example, 5"管 becomes "5""管".
            quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
            return QLatin1Char('"') + quoted + QLatin1Char('"');
        }
    }
    return name;
}

// detail supplies the ship, the order number and the fallback weight, while detailsJson supplies
// the goods and the summed weight of all lines.
bool printNote(const TicketDescription& desc, const QString& mode, const QString& printer, TOVBaseWeight& weigh,
               const TOVBaseWeightDetail& detail, const QString& detailsJson, const QString& row14) {
    TicketPrint t = ofWeighing(mode, printer, weigh);
    // These notes take their reprint mark from the mode.
    t.reprint = mode.trimmed() == TicketEngine::ReprintMark;

    const QString carNo = weigh.carNo.trimmed();
    const QString shipNo = detail.shipNo.trimmed();
    const QString lineCarNo = detail.carNo.trimmed();
    // The ship is named only for carType "1" with both numbers filled and different apart from
    // case. Ship S1 and line vehicle A7 print "S1 A7" when the weighing's vehicle is A7; ship a7
    // with line vehicle A7 prints just the vehicle.
    const bool byShip = detail.carType.trimmed() == QLatin1String("1") && !lineCarNo.isEmpty() && !shipNo.isEmpty() &&
                        shipNo.compare(lineCarNo, Qt::CaseInsensitive) != 0;

    const DeliveryLines lines = ReadDeliveryLines(detailsJson);
    // Starting value from the passed detail alone, kilograms to tonnes: 12500 gives "12.5". It
    // stands when the lines give no positive sum.
    QString delivered =
        NumberFormat::format(NumberFormat::toDouble(detail.richardWeight.trimmed()) / 1000, kWeightPattern);
    // The sum stays at zero when the list is unusable or no line has an order number, and must not
    // replace the fallback then.
    if (lines.deliveredTonnes > 0) {
        delivered = NumberFormat::format(lines.deliveredTonnes, kWeightPattern);
    }

    const QString tonnes = QStringLiteral("吨");
    const GrossTare weights = grossTare(weight(weigh.arriveWeighAmount), weight(weigh.leaveWeighAmount));
    // Row 11 is emptied when the formatted weight is "0", so an amount too small for four decimals
    // counts as none and no bare "0吨" appears. Row 14 is the one cell chosen by the caller.
    t.cells = {
        {3, 2, weigh.arriveNo.trimmed()},
        {4, 2, weigh.leaveWeighTime.trimmed()},
        {6, 2, byShip ? shipNo + QLatin1Char(' ') + carNo : carNo},
        {7, 2, lines.goods},
        {8, 2, weights.gross + tonnes},
        {9, 2, weights.tare + tonnes},
        {10, 2, weight(weigh.realQuantity) + tonnes},
        {11, 2, delivered == QLatin1String("0") ? QString() : delivered + tonnes},
        {12, 2, weighbridges(weigh, weigh.note)},
        {13, 2, detail.outOrderNo},
        {14, 2, row14},
    };
    return print(desc, t, {weigh.code, weigh.msg});
}

} // namespace

// Walks data.list once and gathers two independent results: distinct goods names in order of first
// appearance, and the weight of distinct orders. Two lines of order A1 with 5000 each and one of
// B2 with 2500 give 7.5 tonnes, not 12.5.
DeliveryLines ReadDeliveryLines(const QString& detailsJson) {
    DeliveryLines out;
    const JsonUtil::ParseResult answer = JsonUtil::parse(detailsJson);
    const JsonUtil::Json* list = answer.ok ? JsonUtil::member(answer.value, "data.list") : nullptr;
    // A data.list of another type is treated like a missing one, so the loop below can rely on an
    // array.
    if (list != nullptr && !list->is_array()) {
        list = nullptr;
    }
    if (list == nullptr) {
        velkLogUnit::WriteErrorLog(QStringLiteral("称重明细没有data.list,按无明细打印"));
        return out;
    }
    // Names and order numbers seen so far, by their case-folded text: one
    // look-up per line, whatever the number of lines.
    QStringList names;
    QSet<QString> namesSeen;
    QSet<QString> ordersSeen;
    for (const JsonUtil::Json& item : *list) {
        // A fresh record for each item keeps fields of the previous line from showing through.
        TOVBaseWeightDetail line;
        // An item that cannot be read is skipped without ending the walk; the remaining lines
        // still count.
        if (!UnitOrvane_BaseWeightDetail::OVReadWeightDetail(line, item)) {
            continue;
        }
        // Names are compared without trimming, unlike order numbers, so a trailing blank makes a
        // second name. The spelling first seen is the one printed.
        const QString name = line.goodsName2.toCaseFolded();
        if (!namesSeen.contains(name)) {
            namesSeen.insert(name);
            names << line.goodsName2;
        }
        const QString order = line.outOrderNo.trimmed().toCaseFolded();
        if (!order.isEmpty() && !ordersSeen.contains(order)) {
            ordersSeen.insert(order);
            // Only the first line of an order adds its weight; later ones add nothing, even if
            // their weight differs. Lines without an order number are left out of the sum.
            out.deliveredTonnes += NumberFormat::toDouble(line.richardWeight.trimmed()) / 1000;
        }
    }
    // A single empty name prints as two quote characters. Among several names an empty one just
    // leaves its place between the commas, and with no readable line the goods text stays empty.
    if (names.size() == 1 && names.first().isEmpty()) {
        out.goods = QStringLiteral("\"\"");
        return out;
    }
    QStringList shown;
    for (const QString& name : names) {
        shown << listed(name);
    }
    out.goods = shown.join(QLatin1Char(','));
    return out;
}

bool OVPrintSalesReceipt(const QString& mode, const QString& printer, TOVBaseWeight& weigh,
                         const TOVBaseWeightDetail& detail) {
    TicketPrint t = ofWeighing(mode, printer, weigh);
    // The logo in the top-left corner, nearer the edge on a reprint.
    t.probe = [reprint = t.reprint](TicketSheet& sheet, TicketPrint&) {
        const QString logo = UnitOrvane::LogoFile();
        if (QFileInfo(logo).isFile()) {
            sheet.placePictureAt(logo, 1, 1, 1, 1, reprint ? 3 : 13, 0);
        }
    };
    const GrossTare weights = grossTare(weight(weigh.arriveWeighAmount), weight(weigh.leaveWeighAmount));
    // Decides on the number but prints the text: "12.0" goes out as it stands, while "0" gives no
    // value and leaves the template's cell alone.
    const bool quantity = NumberFormat::toDouble(detail.quantity.trimmed()) != 0;
    // The reprint flag stays as ofWeighing set it, unlike in printNote. The weighing's note goes
    // into two cells, column 4 of row 10 and column 2 of row 11.
    t.cells = {
        {3, 2, detail.orderNo},
        {4, 2, weigh.arriveWeighTime.trimmed()},
        {5, 2, detail.inWarehouseName},
        {5, 5, weigh.carNo.trimmed()},
        {6, 2, detail.supplierName},
        {7, 2, detail.goodsName},
        {8, 2, weights.gross},
        {9, 2, weights.tare},
        {8, 5, weight(weigh.realQuantity)},
        {9, 5, impurity(detail.richardWeight)},
        {10, 2, quantity ? std::optional<QString>(detail.quantity) : std::nullopt},
        {10, 4, weigh.note.trimmed()},
        {11, 2, weigh.note.trimmed()},
        {12, 2, weighbridges(weigh)},
    };
    return print(kSalesReceipt, t, {weigh.code, weigh.msg});
}

bool OVPrintDeliveryNote(const QString& mode, const QString& printer, TOVBaseWeight& weigh,
                         const TOVBaseWeightDetail& detail, const QString& detailsJson) {
    // Row 14 names the customer on this note.
    return printNote(kDeliveryNote, mode, printer, weigh, detail, detailsJson, detail.customerName);
}

bool OVPrintTransferNote(const QString& mode, const QString& printer, TOVBaseWeight& weigh,
                         const TOVBaseWeightDetail& detail, const QString& detailsJson) {
    // Row 14 names the warehouse the goods leave on this note.
    return printNote(kTransferNote, mode, printer, weigh, detail, detailsJson, detail.outWarehouseName);
}

} // namespace TransferTickets
