/*
 * Turns a weighing record into the data of one ticket print: the identifying fields and lists of
 * cell writes at fixed rows and columns. No sheet is touched here, because print() writes such
 * cells later, after the title rows and the probe.
 */
#include "tickets/TicketLayouts.h"

namespace TransferTicket::Layouts {

TicketPrint ofWeighing(const QString& mode, const QString& printer, const TOVBaseWeight& weigh) {
    TicketPrint t;
    t.mode = mode;
    t.printer = printer;
    t.carNo = weigh.carNo.trimmed();
    t.number = weigh.arriveNo.trimmed();
    t.arriveNo = t.number;
    t.printTime = weigh.printTime.trimmed();
    t.reprint = isReprint(weigh.reprintMark);
    return t;
}

std::vector<CellWrite> firstWeighingRows(const TOVBaseWeight& weigh) {
    return {
        {3, 2, weigh.arriveNo.trimmed()},        {4, 2, weigh.carNo.trimmed()},
        {5, 2, weigh.arriveWeighTime.trimmed()}, {6, 2, weight(weigh.arriveWeighAmount) + QStringLiteral("吨")},
        {7, 2, weigh.loadometerNo1.trimmed()},
    };
}

QString weighbridges(const TOVBaseWeight& weigh, const QString& note) {
    QString text =
        weigh.loadometerNo2.trimmed() + QStringLiteral(" (") + weigh.loadometerNo1.trimmed() + QStringLiteral(") ");
    if (!note.trimmed().isEmpty()) {
        text += note.trimmed();
    }
    return text;
}

std::vector<CellWrite> fullWeighingRows(const TOVBaseWeight& weigh, const FullRows& rows) {
    const QString first = weight(weigh.arriveWeighAmount);
    const QString second = weight(weigh.leaveWeighAmount);
    // With grossFirst, weights of 12.5 and then 30 give 30 on row 8 and 12.5 on row 9; without it
    // they keep the weighing order.
    const GrossTare weights = rows.grossFirst ? grossTare(first, second) : GrossTare{first, second};
    // The empty string for row 9, column 5 is a value, so print() writes it and clears the
    // template's cell; nullopt would leave that cell alone.
    return {
        {3, 2, rows.number},
        {4, 2, weigh.arriveWeighTime.trimmed().left(19)},
        {5, 2, rows.vehicle},
        {6, 2, rows.party},
        {6, 5, rows.place},
        {7, 2, rows.goods},
        {8, 2, weights.gross},
        {9, 2, weights.tare},
        {8, 5, weight(weigh.realQuantity)},
        {9, 5, QString()},
        {10, 2, rows.remark},
        {11, 2, weigh.loadometerNo2.trimmed()},
    };
}

} // namespace TransferTicket::Layouts
