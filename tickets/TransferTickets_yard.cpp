// The entry and exit weighing tickets of an ordinary card weighing and the
// re-check ticket of a re-weighed loaded truck.

#include "tickets/TicketLayouts.h"
#include "tickets/TransferTickets.h"

#include <QStringList>

namespace TransferTickets {

using namespace TransferTicket;
using namespace TransferTicket::Layouts;

namespace {

// Entry ticket. The folder, engine, reprint rule and position match the two descriptions below;
// only the titles and the subtitle set it apart.
const TicketDescription kArrive{QStringLiteral("进场过磅单"),
                                QStringLiteral("进场过磅单"),
                                Folder::Weighing,
                                TicketEngine::NoArriveNoText,
                                MovedSubtitle,
                                FullWidthReprint,
                                Position{13, 2}};
// Position{13, 2} is the same cell the probe in OVPrintLeaveTicket works out for a template
// without a unit row. Change both together.
const TicketDescription kLeave{QStringLiteral("出场过磅单"),
                               QStringLiteral("出场过磅单"),
                               Folder::Weighing,
                               TicketEngine::NoArriveNoText,
                               EmptiedSubtitle,
                               FullWidthReprint,
                               Position{13, 2}};
const TicketDescription kRecheck{QStringLiteral("复检过磅单"),
                                 QStringLiteral("复检过磅单"),
                                 Folder::Weighing,
                                 TicketEngine::NoArriveNoText,
                                 EmptiedSubtitleMarkRow2,
                                 FullWidthReprint,
                                 Position{13, 2}};

// Gross, tare and net with "吨" on three rows from `first`.
void weightRows(std::vector<CellWrite>& cells, const TOVBaseWeight& weigh, int first) {
    // grossTare receives both weighings as formatted texts, so the rows below need nothing but the
    // unit appended.
    const GrossTare weights = grossTare(weight(weigh.arriveWeighAmount), weight(weigh.leaveWeighAmount));
    const QString tonnes = QStringLiteral("吨");
    cells.push_back({first, 2, weights.gross + tonnes});
    cells.push_back({first + 1, 2, weights.tare + tonnes});
    // Net is taken from realQuantity and is not computed here from gross and tare. With `first` 8
    // the three texts land on rows 8, 9 and 10 of column 2.
    cells.push_back({first + 2, 2, weight(weigh.realQuantity) + tonnes});
}

} // namespace

bool OVPrintArriveTicket(const QString& mode, const QString& printer, TOVBaseWeight& weigh) {
    TicketPrint t = ofWeighing(mode, printer, weigh);
    t.cells = firstWeighingRows(weigh);
    // The position in the list tells a reader of the code which field it has. An empty field
    // therefore keeps its comma: arriveNo "A1" without a carNo starts "A1,,".
    const QStringList qr{weigh.arriveNo.trimmed(), weigh.carNo.trimmed(), weight(weigh.arriveWeighAmount),
                         weigh.loadometerNo1.trimmed()};
    t.qr = QrCode(qr.join(QLatin1Char(',')), 15, 1, 20, 3);
    return print(kArrive, t, {weigh.code, weigh.msg});
}

// Rows 3, 4 and 6 stand in the same place on both template forms and are set at once. The rest
// depends on the sheet's own text, so it is left to the probe.
bool OVPrintLeaveTicket(const QString& mode, const QString& printer, TOVBaseWeight& weigh) {
    TicketPrint t = ofWeighing(mode, printer, weigh);
    t.cells = {
        {3, 2, weigh.arriveNo.trimmed()},
        {4, 2, timeByLength(weigh.leaveWeighTime.trimmed())},
        {6, 2, weigh.carNo.trimmed()},
    };
    // A template with a unit row ("单位:" at row 8) has its weights one row lower.
    t.probe = [&weigh](TicketSheet& sheet, TicketPrint& p) {
        const bool unitRow = sheet.text(8, 1).compare(QStringLiteral("单位:"), Qt::CaseInsensitive) == 0;
        // Without a unit row the weights take rows 8 to 10, the weighbridges 11, the blank 12 and
        // the print time 13. With one they take 9 to 11, 12, 13 and 14.
        const int shift = unitRow ? 1 : 0;
        p.printTimeCell = Position{13 + shift, 2};
        weightRows(p.cells, weigh, 8 + shift);
        p.cells.push_back({11 + shift, 2, weighbridges(weigh, weigh.note)});
        p.cells.push_back({12 + shift, 2, QString()});
    };
    return print(kLeave, t, {weigh.code, weigh.msg});
}

// Same fields as the exit ticket, but with fixed rows and no probe: weights on 8 to 10,
// weighbridges on 11, an empty text on 12. Here weighbridges gets no note.
bool OVPrintRecheckTicket(const QString& mode, const QString& printer, TOVBaseWeight& weigh) {
    TicketPrint t = ofWeighing(mode, printer, weigh);
    t.cells = {
        {3, 2, weigh.arriveNo.trimmed()},
        {4, 2, timeByLength(weigh.leaveWeighTime.trimmed())},
        {6, 2, weigh.carNo.trimmed()},
    };
    weightRows(t.cells, weigh, 8);
    t.cells.push_back({11, 2, weighbridges(weigh)});
    t.cells.push_back({12, 2, QString()});
    return print(kRecheck, t, {weigh.code, weigh.msg});
}

bool OVPrintRecheckTicket2(const QString&, const QString&, TOVBaseWeight&) {
    return false;
}

} // namespace TransferTickets
