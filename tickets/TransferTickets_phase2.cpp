// The tickets of the phase-2 ship weighings (outside and inside ships, first
// and both weighings) and of the phase-2 internal-transfer vehicle weighings.

#include "tickets/TicketLayouts.h"
#include "tickets/TransferTickets.h"

namespace TransferTickets {

using namespace TransferTicket;
using namespace TransferTicket::Layouts;

namespace {

// Prints the phase-2 ship and transfer tickets from a weighing plus a delivery or transfer record.
// Outside and inside ships share printShipGross for the first weighing and printShip for both,
// with a Ship value choosing the differences; the two vehicle tickets fill their own data. Rows
// come from firstWeighingRows or fullWeighingRows. None of these tickets sets a QR code, and each
// hides the rows where the phase-1 tickets place theirs, 15 to 20 or 20 to 25.
const TicketDescription kOutsideShipGross{QStringLiteral("外船毛重单"),
                                          QStringLiteral("外船毛重单"),
                                          Folder::Weighing,
                                          TicketEngine::NoArriveNoText,
                                          MovedMarkedSubtitle,
                                          FullWidthReprint,
                                          Position{13, 2}};
// The two texts differ on purpose of layout: the second, 船毛重单, is also the one of the phase-1 ship
// gross ticket, while the first belongs to inside ships alone.
const TicketDescription kInsideShipGross{
    QStringLiteral("内船毛重单"), QStringLiteral("船毛重单"), Folder::Weighing, TicketEngine::NoArriveNoText,
    MovedMarkedSubtitle,          FullWidthReprint,           Position{13, 2}};
const TicketDescription kOutsideShip{QStringLiteral("外船过磅单"),
                                     QStringLiteral("船过磅单"),
                                     Folder::Phase2,
                                     NoWeighNoText,
                                     TemplateTitle,
                                     FullWidthReprint,
                                     std::nullopt};
// Differs from kOutsideShip in the first text only. What else sets the two tickets apart is
// decided by the Ship value in printShip.
const TicketDescription kInsideShip{QStringLiteral("内船过磅单"),
                                    QStringLiteral("船过磅单"),
                                    Folder::Phase2,
                                    NoWeighNoText,
                                    TemplateTitle,
                                    FullWidthReprint,
                                    std::nullopt};
// Shares its name with a constant of the phase-1 tickets but not its content: here the second text
// is 车毛重单 and the subtitle is a marked one. Each source file sees its own.
const TicketDescription kTransferGross{
    QStringLiteral("内转毛重单"), QStringLiteral("车毛重单"), Folder::Weighing, TicketEngine::NoArriveNoText,
    MovedMarkedSubtitle,          FullWidthReprint,           Position{13, 2}};
const TicketDescription kIssue{QStringLiteral("发料过磅单"),
                               QStringLiteral("车过磅单"),
                               Folder::Phase2,
                               NoWeighNoText,
                               HiddenSubtitle,
                               FullWidthReprint,
                               Position{12, 2}};

// Passed next to the description and not derived from it, so a caller must give a matching pair;
// otherwise an outside ticket would show an inside ship's party.
enum class Ship { Outside, Inside };

// Fills the first weighing of a ship. The kind of ship matters only for the tare wording; cells
// and hidden rows are the same for both.
bool printShipGross(const TicketDescription& desc, Ship ship, const QString& mode, const QString& printer,
                    TOVBaseWeight& weigh, const TPT2WhDeliveryDetails& detail) {
    TicketPrint t = ofWeighing(mode, printer, weigh);
    // An outside ship's delivery marked "3" is weighed loaded after unloading: the ticket becomes its tare ticket.
    if (ship == Ship::Outside && detail.deliverMark == QLatin1String("3")) {
        // Replaces the fixed texts in A2, A7 and B9. The mark is compared untrimmed, so "3" with a
        // blank behind it keeps the gross wording, as does an inside ship with the same mark.
        t.beforeTitle = [](TicketSheet& sheet) {
            sheet.set(2, 1, QStringLiteral("外船皮重单"));
            sheet.set(7, 1, QStringLiteral("毛 重(t):"));
            sheet.set(9, 2, QStringLiteral("卸船后请重车过磅再次外船过磅"));
        };
    }
    t.cells = firstWeighingRows(weigh);
    const QString shipNo = detail.carNumber.trimmed();
    // An empty ship number writes nothing, which leaves row 8 as the rows before it and the
    // template have it.
    if (!shipNo.isEmpty()) {
        t.cells.push_back({8, 2, shipNo});
    }
    // No code is set on this ticket, so the rows a gross ticket would use for one are taken off
    // the paper.
    t.hiddenRows = {15, 16, 17, 18, 19, 20};
    return print(desc, t, {weigh.code, weigh.msg});
}

// Collects the texts in FullRows and lets fullWeighingRows place them together with the weights.
// Unlike the phase-1 ship ticket it leaves grossFirst at its default.
bool printShip(const TicketDescription& desc, Ship ship, const QString& mode, const QString& printer,
               TOVBaseWeight& weigh, const TPT2WhDeliveryDetails& detail) {
    TicketPrint t = ofWeighing(mode, printer, weigh);
    FullRows rows;
    rows.number = detail.deliverNo.trimmed();
    // Ship number first, then the vehicle: S1 and A7 give "S1 A7". The blank stays even if one of
    // them is empty.
    rows.vehicle = detail.carNumber.trimmed() + QLatin1Char(' ') + weigh.carNo.trimmed();
    // The same line names the place of departure for an outside ship and the supplier for an
    // inside one.
    rows.party = ship == Ship::Outside ? detail.departureName.trimmed() : detail.supplierName.trimmed();
    rows.place = detail.placeName.trimmed();
    // The line holds one goods name.
    rows.goods = detail.goodsName.trimmed();
    rows.remark = detail.remark.trimmed();
    t.cells = fullWeighingRows(weigh, rows);
    t.hiddenRows = {20, 21, 22, 23, 24, 25};
    // Row 6 is dropped in addition to the code rows, and only for outside ships.
    if (ship == Ship::Outside) {
        t.hiddenRows.push_back(6);
    }
    return print(desc, t, {weigh.code, weigh.msg});
}

} // namespace

bool PT2PrintOutsideShipGrossTicket(const QString& mode, const QString& printer, TOVBaseWeight& weigh,
                                    const TPT2WhDeliveryDetails& detail) {
    // Ship::Outside is what allows the tare wording for a delivery marked "3".
    return printShipGross(kOutsideShipGross, Ship::Outside, mode, printer, weigh, detail);
}

bool PT2PrintInsideShipGrossTicket(const QString& mode, const QString& printer, TOVBaseWeight& weigh,
                                   const TPT2WhDeliveryDetails& detail) {
    // With Ship::Inside the delivery's mark is never looked at.
    return printShipGross(kInsideShipGross, Ship::Inside, mode, printer, weigh, detail);
}

bool PT2PrintOutsideShipTicket(const QString& mode, const QString& printer, TOVBaseWeight& weigh,
                               const TPT2WhDeliveryDetails& detail) {
    // Prints the departure name as party and hides row 6.
    return printShip(kOutsideShip, Ship::Outside, mode, printer, weigh, detail);
}

bool PT2PrintInsideShipTicket(const QString& mode, const QString& printer, TOVBaseWeight& weigh,
                              const TPT2WhDeliveryDetails& detail) {
    // Prints the supplier as party and keeps row 6.
    return printShip(kInsideShip, Ship::Inside, mode, printer, weigh, detail);
}

// Only the weighing is used; the transfer record stays unnamed.
bool PT2PrintTransferGrossTicket(const QString& mode, const QString& printer, TOVBaseWeight& weigh,
                                 const TPT2WhInsideWeigh&) {
    TicketPrint t = ofWeighing(mode, printer, weigh);
    t.cells = firstWeighingRows(weigh);
    // Row 8, where the ship gross tickets put the ship number, is hidden here together with the
    // code rows.
    t.hiddenRows = {8, 15, 16, 17, 18, 19, 20};
    return print(kTransferGross, t, {weigh.code, weigh.msg});
}

bool PT2PrintIssueTicket(const QString& mode, const QString& printer, TOVBaseWeight& weigh,
                         const TPT2WhInsideWeigh& inside) {
    TicketPrint t = ofWeighing(mode, printer, weigh);
    const QString weighNo = inside.inWeighNo.trimmed();
    FullRows rows;
    // A missing number is replaced by the marker and the arrival number, so A12 prints as 【缺失】A12
    // and the line is never left without a reference.
    rows.number = weighNo.isEmpty() ? QStringLiteral("【缺失】") + weigh.arriveNo.trimmed() : weighNo;
    rows.vehicle = weigh.carNo.trimmed();
    // loadName fills the party line and loadName2 the place line; swapping them would still print
    // without complaint.
    rows.party = inside.loadName.trimmed();
    rows.place = inside.loadName2.trimmed();
    rows.goods = inside.goodsName.trimmed();
    rows.remark = inside.remark.trimmed();
    t.cells = fullWeighingRows(weigh, rows);
    // As on the ship tickets, rows 20 to 25 go, since no code is set.
    t.hiddenRows = {20, 21, 22, 23, 24, 25};
    return print(kIssue, t, {weigh.code, weigh.msg});
}

} // namespace TransferTickets
