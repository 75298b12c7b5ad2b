#pragma once
// The transfer and ship tickets as the card, transfer and ship flows of lane A
// print them: one routine that takes the ticket by name and the records it
// prints, with the output mode "PrintOut" and the default printer.

#include "backend/UnitOrvane_BaseWeight.h"
#include "backend/UnitOrvane_BaseWeightDetail.h"
#include "transfer/UnitInternalTransfer_BaseClassWeigh.h"
#include "transfer/UnitInternalTransfer_WhAccess.h"
#include "transfer/UnitInternalTransfer_WhDeliveryDetails.h"
#include "transfer/UnitInternalTransfer_WhInsideWeigh.h"
#include "transfer/UnitInternalTransfer_WhWeigh.h"
#include "transfer/UnitPelta2_WhDeliverDetail.h"
#include "transfer/UnitPelta2_WhInsideWeigh.h"

#include <QString>

namespace Station {

// The tickets by their template names.
enum class FlowTicket {
    Arrive,        // 进场过磅单
    Leave,         // 出场过磅单
    TransferGross, // 内转毛重单
    Transfer,      // 内转过磅单
    CarGross,      // 车毛重单
    IronSlip,      // 废钢评铁单 (prints the yard record)
    StainlessSlip, // 废不锈钢单 (prints the yard record)
    ShiftTare,     // 班次皮重 (prints the shift tare)
    // The ship tickets: 船毛重单, 船过磅单 (prints the ship line), 内船毛重单 and 内船过磅单
    // (print the phase-2 ship line); the phase-2 vehicle's 内转毛重单 and 发料过磅单.
    ShipGross,
    Ship,
    InsideShipGross,
    InsideShip,
    IssueGross,
    Issue,
    SalesReceipt,     // 销售收料单 (with the detail line)
    DeliveryNote,     // 销售提货单 (with the detail line and the details answer)
    StockTransfer,    // 仓库调拨单 (with the detail line and the details answer)
    Recheck,          // 复检过磅单
    OutsideShipGross, // 外船毛重单 (with the phase-2 ship line)
    OutsideShip,      // 外船过磅单 (with the phase-2 ship line)
};

QString FlowTicketName(FlowTicket ticket);

// What a ticket prints beside the weighing record; each ticket reads the
// records its routine takes and ignores the others.
struct FlowTicketRecords {
    TOVBaseWeight* weigh = nullptr;
    const TITWhInsideWeigh* inside = nullptr;
    TITWhWeigh* yard = nullptr;
    const TITWhAccess* access = nullptr;
    TITBaseClassWeigh* shift = nullptr;
    const TITWhDeliveryDetails* shipLine = nullptr;
    const TPT2WhDeliveryDetails* shipLine2 = nullptr;
    const TPT2WhInsideWeigh* inside2 = nullptr;
    const TOVBaseWeightDetail* detail = nullptr;
    const QString* details = nullptr; // the answer of the weighing-detail query
};

class FlowTicketPort {
public:
    virtual ~FlowTicketPort() = default;
    // True when the ticket was printed; otherwise the printed record's msg
    // holds the reason. A ticket whose records are missing is not printed.
    virtual bool print(FlowTicket ticket, const FlowTicketRecords& records) = 0;
    // Another ticket is being made: a ticket asked for now is not printed.
    virtual bool busy() const { return false; }
};

inline const QString OtherTicketPrintingText = QStringLiteral("正在打印其他小票,请稍等后重试");

class BillTicketPrint;

// The station's ticket routines (TransferTickets), "PrintOut" to the default
// printer, one ticket at a time with the bill tickets of the office when given.
class TransferTicketPrint final : public FlowTicketPort {
public:
    void setOffice(BillTicketPrint* office) { m_office = office; }
    bool print(FlowTicket ticket, const FlowTicketRecords& records) override;
    bool busy() const override;

private:
    bool printNow(FlowTicket ticket, const FlowTicketRecords& records);

    BillTicketPrint* m_office = nullptr;
};

} // namespace Station
