/*
 * Prints one ticket of the transfer and ship flows by choosing the matching TransferTickets
 * routine and checking that the records it dereferences are present. A request enters through
 * print, which first makes sure the office, if one is set, is not busy with another ticket, and
 * then reaches printNow either directly or through the office's PrintBeside. The caller keeps
 * ownership of the office and the records; both are held here as plain pointers, so the office
 * must outlive its use by this object.
 */
#include "station/core/TransferTicketPrint.h"

#include "foundation/velkLogUnit.h"
#include "station/core/BillTicketPrint.h"
#include "tickets/TransferTickets.h"

namespace Station {

namespace {

// The output mode handed to every ticket routine below.
const QString kPrintOut = QStringLiteral("PrintOut");

} // namespace

// The names are not unique: TransferGross and IssueGross both give 内转毛重单, so a log line with that
// name does not tell which of the two was asked for.
QString FlowTicketName(FlowTicket ticket) {
    switch (ticket) {
    case FlowTicket::Arrive:
        return QStringLiteral("进场过磅单");
    case FlowTicket::Leave:
        return QStringLiteral("出场过磅单");
    case FlowTicket::TransferGross:
        return QStringLiteral("内转毛重单");
    case FlowTicket::Transfer:
        return QStringLiteral("内转过磅单");
    case FlowTicket::CarGross:
        return QStringLiteral("车毛重单");
    case FlowTicket::IronSlip:
        return QStringLiteral("废钢评铁单");
    case FlowTicket::StainlessSlip:
        return QStringLiteral("废不锈钢单");
    case FlowTicket::ShiftTare:
        return QStringLiteral("班次皮重");
    case FlowTicket::ShipGross:
        return QStringLiteral("船毛重单");
    case FlowTicket::Ship:
        return QStringLiteral("船过磅单");
    case FlowTicket::InsideShipGross:
        return QStringLiteral("内船毛重单");
    case FlowTicket::InsideShip:
        return QStringLiteral("内船过磅单");
    case FlowTicket::IssueGross:
        return QStringLiteral("内转毛重单");
    case FlowTicket::Issue:
        return QStringLiteral("发料过磅单");
    case FlowTicket::SalesReceipt:
        return QStringLiteral("销售收料单");
    case FlowTicket::DeliveryNote:
        return QStringLiteral("销售提货单");
    case FlowTicket::StockTransfer:
        return QStringLiteral("仓库调拨单");
    case FlowTicket::Recheck:
        return QStringLiteral("复检过磅单");
    case FlowTicket::OutsideShipGross:
        return QStringLiteral("外船毛重单");
    case FlowTicket::OutsideShip:
        return QStringLiteral("外船过磅单");
    }
    // Reached only by a value outside the enumeration. The switch has no default label, which lets
    // the compiler warn when a new ticket is added without a name.
    return {};
}

// Without an office nothing is shared, so the answer is false, in line with print, which then
// prints at once.
bool TransferTicketPrint::busy() const {
    return m_office != nullptr && m_office->busy();
}

// The result is that of the ticket routine, or false when the ticket was refused or its records
// are missing.
bool TransferTicketPrint::print(FlowTicket ticket, const FlowTicketRecords& records) {
    if (m_office == nullptr) {
        return printNow(ticket, records);
    }
    // A ticket is refused, not queued: the caller has to ask again once the office is free.
    if (m_office->busy()) {
        velkLogUnit::WriteErrorLog(FlowTicketName(ticket) + QStringLiteral(": ") + OtherTicketPrintingText);
        // The user-visible reason goes into the records' msg. Either pointer may be null, as each
        // ticket fills only the records it needs, so each is tested by itself.
        if (records.weigh != nullptr) {
            records.weigh->msg = OtherTicketPrintingText;
        }
        if (records.shift != nullptr) {
            records.shift->msg = OtherTicketPrintingText;
        }
        return false;
    }
    // The lambda captures this, ticket and records by reference, so it is valid only until print
    // returns and must not be kept for later.
    return m_office->PrintBeside([&] { return printNow(ticket, records); });
}

// Each case tests exactly the pointers it dereferences, and && stops at the first null one. A new
// ticket needs its case here and its name in FlowTicketName; records it does not use may stay
// null.
bool TransferTicketPrint::printNow(FlowTicket ticket, const FlowTicketRecords& r) {
    using namespace TransferTickets;
    const QString printer;
    // Returns false so that it can stand as the other branch of each conditional, next to the bool
    // of a print routine.
    const auto missing = [ticket] {
        velkLogUnit::WriteErrorLog(FlowTicketName(ticket) + QStringLiteral(": 缺少打印的记录"));
        return false;
    };
    switch (ticket) {
    case FlowTicket::Arrive:
        return r.weigh != nullptr ? OVPrintArriveTicket(kPrintOut, printer, *r.weigh) : missing();
    case FlowTicket::Leave:
        return r.weigh != nullptr ? OVPrintLeaveTicket(kPrintOut, printer, *r.weigh) : missing();
    case FlowTicket::TransferGross:
        return r.weigh != nullptr && r.inside != nullptr
                   ? OVPrintTransferGrossTicket(kPrintOut, printer, *r.weigh, *r.inside)
                   : missing();
    case FlowTicket::Transfer:
        return r.weigh != nullptr && r.inside != nullptr
                   ? OVPrintTransferTicket(kPrintOut, printer, *r.weigh, *r.inside)
                   : missing();
    case FlowTicket::CarGross:
        return r.weigh != nullptr && r.yard != nullptr ? OVPrintCarGrossTicket(kPrintOut, printer, *r.weigh, *r.yard)
                                                       : missing();
    // The two yard slips do not look at weigh; they take their data from yard, and the iron slip
    // also from access.
    case FlowTicket::IronSlip:
        return r.yard != nullptr && r.access != nullptr ? ITWhWeighPrintIronSlip(kPrintOut, printer, *r.yard, *r.access)
                                                        : missing();
    case FlowTicket::StainlessSlip:
        return r.yard != nullptr ? ITWhWeighPrintStainlessSlip(kPrintOut, printer, *r.yard) : missing();
    // The only ticket made from the shift record.
    case FlowTicket::ShiftTare:
        return r.shift != nullptr ? ITBaseClassWeighPrintSlip(kPrintOut, printer, *r.shift) : missing();
    case FlowTicket::ShipGross:
        return r.weigh != nullptr && r.shipLine != nullptr
                   ? OVPrintShipGrossTicket(kPrintOut, printer, *r.weigh, *r.shipLine)
                   : missing();
    case FlowTicket::Ship:
        return r.weigh != nullptr && r.shipLine != nullptr
                   ? OVPrintShipTicket(kPrintOut, printer, *r.weigh, *r.shipLine)
                   : missing();
    // The inside ship tickets take shipLine2, a different type from the shipLine of ShipGross and
    // Ship. A caller that fills only shipLine ends in missing.
    case FlowTicket::InsideShipGross:
        return r.weigh != nullptr && r.shipLine2 != nullptr
                   ? PT2PrintInsideShipGrossTicket(kPrintOut, printer, *r.weigh, *r.shipLine2)
                   : missing();
    case FlowTicket::InsideShip:
        return r.weigh != nullptr && r.shipLine2 != nullptr
                   ? PT2PrintInsideShipTicket(kPrintOut, printer, *r.weigh, *r.shipLine2)
                   : missing();
    // The gross and the issue ticket take inside2, not the inside record used by TransferGross and
    // Transfer.
    case FlowTicket::IssueGross:
        return r.weigh != nullptr && r.inside2 != nullptr
                   ? PT2PrintTransferGrossTicket(kPrintOut, printer, *r.weigh, *r.inside2)
                   : missing();
    case FlowTicket::Issue:
        return r.weigh != nullptr && r.inside2 != nullptr
                   ? PT2PrintIssueTicket(kPrintOut, printer, *r.weigh, *r.inside2)
                   : missing();
    case FlowTicket::SalesReceipt:
        return r.weigh != nullptr && r.detail != nullptr ? OVPrintSalesReceipt(kPrintOut, printer, *r.weigh, *r.detail)
                                                         : missing();
    // Needs three records. For details only the pointer is tested: an empty answer text still
    // reaches the routine.
    case FlowTicket::DeliveryNote:
        return r.weigh != nullptr && r.detail != nullptr && r.details != nullptr
                   ? OVPrintDeliveryNote(kPrintOut, printer, *r.weigh, *r.detail, *r.details)
                   : missing();
    case FlowTicket::StockTransfer:
        return r.weigh != nullptr && r.detail != nullptr && r.details != nullptr
                   ? OVPrintTransferNote(kPrintOut, printer, *r.weigh, *r.detail, *r.details)
                   : missing();
    case FlowTicket::Recheck:
        return r.weigh != nullptr ? OVPrintRecheckTicket(kPrintOut, printer, *r.weigh) : missing();
    case FlowTicket::OutsideShipGross:
        return r.weigh != nullptr && r.shipLine2 != nullptr
                   ? PT2PrintOutsideShipGrossTicket(kPrintOut, printer, *r.weigh, *r.shipLine2)
                   : missing();
    case FlowTicket::OutsideShip:
        return r.weigh != nullptr && r.shipLine2 != nullptr
                   ? PT2PrintOutsideShipTicket(kPrintOut, printer, *r.weigh, *r.shipLine2)
                   : missing();
    }
    // A value outside the enumeration is logged with an empty name and counts as not printed.
    return missing();
}

} // namespace Station
