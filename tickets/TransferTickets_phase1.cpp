// The tickets of the phase-1 vehicle-card, delivery-note and ship-card
// weighings: internal-transfer gross and weighing tickets, the truck gross
// ticket and the ship gross and weighing tickets.

#include "tickets/TicketLayouts.h"
#include "tickets/TransferTickets.h"

#include <QStringList>

namespace TransferTickets {

using namespace TransferTicket;
using namespace TransferTicket::Layouts;

namespace {

// Prints the gross and weighing tickets of internal transfers, trucks and ships, most of the work
// being the choice of cells and of the text behind a QR code. Each ticket starts from ofWeighing,
// gets its cells and code, and ends in print. The transfer and ship gross tickets share
// printCardGross; the other three fill their own rows. Two of them also leave a callback in the
// ticket that looks at the opened template sheet, because the place of a value or of the code
// depends on its layout.
const TicketDescription kTransferGross{QStringLiteral("内转毛重单"),
                                       QStringLiteral("内转毛重单"),
                                       Folder::Weighing,
                                       TicketEngine::NoArriveNoText,
                                       MovedSubtitle,
                                       FullWidthReprint,
                                       Position{13, 2}};
const TicketDescription kTransfer{QStringLiteral("内转过磅单"),
                                  QStringLiteral("内转过磅单"),
                                  Folder::InternalTransfer,
                                  NoWeighNoText,
                                  HiddenSubtitle,
                                  FullWidthReprint,
                                  Position{13, 2}};
const TicketDescription kCarGross{
    QStringLiteral("车毛重单"), QStringLiteral("车毛重单"), Folder::Weighing, TicketEngine::NoArriveNoText,
    MovedHiddenSubtitle,        FullWidthReprint,           Position{13, 2}};
const TicketDescription kShipGross{QStringLiteral("船毛重单"),
                                   QStringLiteral("船毛重单"),
                                   Folder::Weighing,
                                   TicketEngine::NoArriveNoText,
                                   MovedSubtitle,
                                   FullWidthReprint,
                                   Position{13, 2}};
const TicketDescription kShip{QStringLiteral("船过磅单"),
                              QStringLiteral("船过磅单"),
                              Folder::InternalTransfer,
                              NoWeighNoText,
                              TemplateTitle,
                              FullWidthReprint,
                              std::nullopt};

// Empty values keep their place, so each field stays at its position: A1, nothing and 5 give
// "A1,,5". Reordering or dropping a value in a caller changes what every later position of the
// code means.
QString joined(const QStringList& values) {
    return values.join(QLatin1Char(','));
}

// The gross tickets of the vehicle and ship cards: the first weighing, the
// second weight (0 before it) and, when switched on, the code of the card.
bool printCardGross(const TicketDescription& desc, const QString& mode, const QString& printer, TOVBaseWeight& weigh) {
    TicketPrint t = ofWeighing(mode, printer, weigh);
    // The common rows come first and the second weight is appended to them as row 8.
    t.cells = firstWeighingRows(weigh);
    t.cells.push_back({8, 2, weight(weigh.leaveWeighAmount)});
    // Eight values in fixed order, with both weights in the middle and the first weighbridge last.
    const QString qr = joined({weigh.arriveNo.trimmed(), weigh.carNo.trimmed(), weight(weigh.arriveWeighAmount),
                               weight(weigh.leaveWeighAmount), weigh.externalCode.trimmed(), weigh.nfcId.trimmed(),
                               weigh.nfcUuid.trimmed(), weigh.loadometerNo1.trimmed()});
    // The numbers are first row, first column, last row and last column: the code covers rows 15
    // to 20 and columns 1 to 3.
    t.qr = QrCode(qr, 15, 1, 20, 3, QrCode::Print::WhenSwitchedOn);
    return print(desc, t, {weigh.code, weigh.msg});
}

} // namespace

// The transfer record is left unnamed because nothing of it reaches this ticket; all values come
// from the weighing.
bool OVPrintTransferGrossTicket(const QString& mode, const QString& printer, TOVBaseWeight& weigh,
                                const TITWhInsideWeigh&) {
    return printCardGross(kTransferGross, mode, printer, weigh);
}

bool OVPrintTransferTicket(const QString& mode, const QString& printer, TOVBaseWeight& weigh,
                           const TITWhInsideWeigh& inside) {
    TicketPrint t = ofWeighing(mode, printer, weigh);
    const QString weighNo = inside.InWeighNo.trimmed();
    const QString net = weight(weigh.realQuantity);
    // Without a weighing number the arrival number is printed behind a marker, so A12 appears as
    // 【缺失】A12. Taking 16 characters of the time cuts the seconds off a text of the form yyyy-MM-dd
    // hh:mm:ss.
    t.cells = {
        {3, 2, weighNo.isEmpty() ? QStringLiteral("【缺失】") + weigh.arriveNo.trimmed() : weighNo},
        {4, 2, weigh.arriveWeighTime.trimmed().left(16)},
        {5, 2, weigh.carNo.trimmed()},
        {5, 4, inside.loadName.trimmed()},
        {6, 2, inside.goodsName.trimmed()},
    };
    // The net goes behind a "净重:" label in column 4, else into column 4.
    t.probe = [&weigh, &inside, net](TicketSheet& sheet, TicketPrint& p) {
        // The label must match apart from letter case, full-width colon included; any other text
        // in D6 counts as no label. The net then goes into D6 itself and replaces what stands
        // there.
        const bool labelled = sheet.text(6, 4).compare(QStringLiteral("净重:"), Qt::CaseInsensitive) == 0;
        // The net appears twice, in rows 6 and 8. The labels of rows 9 and 11 are written along
        // with their values, so they do not depend on the template's wording.
        const std::vector<CellWrite> rest{
            {6, labelled ? 5 : 4, net},
            {7, 2, weight(weigh.arriveWeighAmount)},
            {7, 4, weight(weigh.leaveWeighAmount)},
            {8, 2, net},
            {9, 1, QStringLiteral("供应:")},
            {9, 2, inside.loadName.trimmed()},
            {11, 1, QStringLiteral("备注:")},
            {11, 2, inside.remark.trimmed()},
            {10, 2, impurity(inside.Impurities)},
            {10, 4, inside.loadName2.trimmed()},
            {12, 2, weigh.loadometerNo2.trimmed()},
        };
        // The cells are added to the ticket handed in, behind those set before the sheet was
        // opened, instead of replacing them.
        p.cells.insert(p.cells.end(), rest.begin(), rest.end());
    };
    // The probe still writes the impurity and the second load name into row 10, but the row is
    // hidden on paper.
    t.hiddenRows = {10};
    // Here weighNo goes in bare, so a missing number leaves an empty field and the 【缺失】 text stays
    // out of the code. The last value is the second weighbridge, where the gross tickets carry the
    // first.
    const QString qr = joined({weigh.arriveNo.trimmed(), weigh.carNo.trimmed(), weight(weigh.arriveWeighAmount),
                               weight(weigh.leaveWeighAmount), weighNo, weigh.nfcId.trimmed(), weigh.nfcUuid.trimmed(),
                               weigh.loadometerNo2.trimmed()});
    t.qr = QrCode(qr, 15, 1, 20, 4, QrCode::Print::WhenSwitchedOn);
    return print(kTransfer, t, {weigh.code, weigh.msg});
}

bool OVPrintCarGrossTicket(const QString& mode, const QString& printer, TOVBaseWeight& weigh, const TITWhWeigh& iron) {
    TicketPrint t = ofWeighing(mode, printer, weigh);
    // Only the first weighing is shown. The iron record's fields are taken as they are, without
    // trimming.
    t.cells = {
        {3, 2, weigh.arriveNo.trimmed()},        {4, 2, weigh.carNo.trimmed()},         {5, 2, iron.consignorName},
        {6, 2, weight(weigh.arriveWeighAmount)}, {7, 2, weigh.loadometerNo1.trimmed()}, {9, 2, iron.deliverNo},
    };
    const QString qr = joined({weigh.arriveNo.trimmed(), weigh.carNo.trimmed(), weight(weigh.arriveWeighAmount),
                               weigh.loadometerNo1.trimmed(), iron.deliverId, iron.deliverNo, iron.id, iron.weighNo});
    // This code is printed whatever the switch says. Rows 15 to 20 are only the starting range,
    // which chooseRange below may replace; the code must be assigned before the callback can be
    // attached to it.
    t.qr = QrCode(qr, 15, 1, 20, 3, QrCode::Print::Always, TicketEngine::CentredQrPlacement);
    // A template whose C4 is merged across columns holds the code beside the
    // values, in C4:E7, and drops its QR rows.
    t.qr->chooseRange = [](TicketSheet& sheet, QrCode& code) {
        if (sheet.mergeAreaColumns(4, 3) > 1) {
            code.row1 = 4;
            code.column1 = 3;
            code.row2 = 7;
            code.column2 = 5;
            // These are the rows the code would have filled, empty once it has moved up.
            sheet.hideRows(15, 20);
        }
    };
    return print(kCarGross, t, {weigh.code, weigh.msg});
}

bool OVPrintShipGrossTicket(const QString& mode, const QString& printer, TOVBaseWeight& weigh,
                            const TITWhDeliveryDetails&) {
    // Same rows and code as the transfer gross ticket, under the ship's description; the delivery
    // detail is not used.
    return printCardGross(kShipGross, mode, printer, weigh);
}

bool OVPrintShipTicket(const QString& mode, const QString& printer, TOVBaseWeight& weigh,
                       const TITWhDeliveryDetails& detail) {
    TicketPrint t = ofWeighing(mode, printer, weigh);
    FullRows rows;
    rows.number = detail.deliverNo.trimmed();
    // The blank is added in any case, so a missing ship number leaves it in front of the vehicle
    // number.
    rows.vehicle = detail.shipNo.trimmed() + QLatin1Char(' ') + weigh.carNo.trimmed();
    rows.party = detail.consignorName.trimmed();
    rows.place = detail.placeName.trimmed();
    rows.goods = detail.goodsName.trimmed();
    rows.remark = detail.remark.trimmed();
    // Must be set before fullWeighingRows, which builds the cells from these values.
    rows.grossFirst = false;
    t.cells = fullWeighingRows(weigh, rows);
    // The delivery detail's id stands in fifth place, where the card gross tickets put
    // externalCode.
    const QString qr = joined({weigh.arriveNo.trimmed(), weigh.carNo.trimmed(), weight(weigh.arriveWeighAmount),
                               weight(weigh.leaveWeighAmount), detail.id.trimmed(), weigh.nfcId.trimmed(),
                               weigh.nfcUuid.trimmed(), weigh.loadometerNo2.trimmed()});
    // The code sits five rows lower than on the other tickets, in rows 20 to 25.
    t.qr = QrCode(qr, 20, 1, 25, 3, QrCode::Print::WhenSwitchedOn);
    return print(kShip, t, {weigh.code, weigh.msg});
}

} // namespace TransferTickets
