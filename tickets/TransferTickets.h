#pragma once
// The tickets of the card, transfer and ship flows, each printed from its
// template in Excel/ by the common routine of TransferTicket.h:
//
//   OVPrintArriveTicket           进场过磅单   entry weighing
//   OVPrintLeaveTicket            出场过磅单   exit weighing
//   OVPrintTransferGrossTicket    内转毛重单   internal transfer, first weighing
//   OVPrintTransferTicket         内转过磅单   internal transfer, both weighings
//   OVPrintCarGrossTicket         车毛重单     scrap truck graded for iron, first weighing
//   OVPrintShipGrossTicket        船毛重单     ship, first weighing
//   OVPrintShipTicket             船过磅单     ship, both weighings
//   OVPrintSalesReceipt           销售收料单   phase-2 receipt or return
//   OVPrintDeliveryNote           销售提货单   phase-2 sales pickup
//   OVPrintTransferNote           仓库调拨单   phase-2 warehouse transfer
//   OVPrintRecheckTicket          复检过磅单   re-weighing of a loaded truck
//   OVPrintRecheckTicket2         (nothing)    inside issue: prints nothing
//   ITWhWeighPrintStainlessSlip   废不锈钢单   stainless scrap weighing
//   ITWhWeighPrintIronSlip        废钢评铁单   scrap iron assessment
//   ITBaseClassWeighPrintSlip     班次皮重     shift tare
//   PT2PrintOutsideShipGrossTicket  外船毛重单  phase-2 outside ship, first weighing
//   PT2PrintInsideShipGrossTicket   内船毛重单  phase-2 inside ship, first weighing
//   PT2PrintOutsideShipTicket       外船过磅单  phase-2 outside ship, both weighings
//   PT2PrintInsideShipTicket        内船过磅单  phase-2 inside ship, both weighings
//   PT2PrintTransferGrossTicket     内转毛重单  phase-2 internal transfer, first weighing
//   PT2PrintIssueTicket             发料过磅单  phase-2 issue, both weighings
//
// Every routine takes the output mode ("PrintOut", or "ExcelOut" to leave
// the workbook open; the configuration item printMode "ExcelOut" overrides
// it) and the printer (blank: the default printer), and writes only the
// printed record's `code` (-1, also on success) and `msg`: the failed checks
// ("没有车牌号,", "没有称重序号," or "没有称重单号,", "没有<template>的Excel模板！"),
// the creation failure, or the reason the ticket could not be made or
// printed (also in the error log). True when the ticket was printed,
// previewed or left open. User-interface thread only.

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

namespace TransferTickets {

bool OVPrintArriveTicket(const QString& mode, const QString& printer, TOVBaseWeight& weigh);
bool OVPrintLeaveTicket(const QString& mode, const QString& printer, TOVBaseWeight& weigh);

// The gross ticket takes the inside weighing and reads nothing of it.
bool OVPrintTransferGrossTicket(const QString& mode, const QString& printer, TOVBaseWeight& weigh,
                                const TITWhInsideWeigh& inside);
bool OVPrintTransferTicket(const QString& mode, const QString& printer, TOVBaseWeight& weigh,
                           const TITWhInsideWeigh& inside);

bool OVPrintCarGrossTicket(const QString& mode, const QString& printer, TOVBaseWeight& weigh, const TITWhWeigh& iron);

// The gross ticket takes the ship weighing line and reads nothing of it.
bool OVPrintShipGrossTicket(const QString& mode, const QString& printer, TOVBaseWeight& weigh,
                            const TITWhDeliveryDetails& detail);
bool OVPrintShipTicket(const QString& mode, const QString& printer, TOVBaseWeight& weigh,
                       const TITWhDeliveryDetails& detail);

bool OVPrintSalesReceipt(const QString& mode, const QString& printer, TOVBaseWeight& weigh,
                         const TOVBaseWeightDetail& detail);

// detailsJson: the answer of the weighing-detail query, whose data.list holds
// every goods line of the weighing; a text without that list counts as no
// lines. A mode of "补打" prints with the reprint mark.
bool OVPrintDeliveryNote(const QString& mode, const QString& printer, TOVBaseWeight& weigh,
                         const TOVBaseWeightDetail& detail, const QString& detailsJson);
bool OVPrintTransferNote(const QString& mode, const QString& printer, TOVBaseWeight& weigh,
                         const TOVBaseWeightDetail& detail, const QString& detailsJson);

bool OVPrintRecheckTicket(const QString& mode, const QString& printer, TOVBaseWeight& weigh);
// False at once; nothing is checked, printed or changed.
bool OVPrintRecheckTicket2(const QString& mode, const QString& printer, TOVBaseWeight& weigh);

// These print the internal-transfer back-end's records themselves: `code`
// and `msg` are the record's, and so are `printTime` and `reprintMark`.
bool ITWhWeighPrintStainlessSlip(const QString& mode, const QString& printer, TITWhWeigh& weigh);
bool ITWhWeighPrintIronSlip(const QString& mode, const QString& printer, TITWhWeigh& weigh, const TITWhAccess& access);
bool ITBaseClassWeighPrintSlip(const QString& mode, const QString& printer, TITBaseClassWeigh& shift);

// The phase-2 ship tickets print the weighing line of the delivery; an
// outside ship's delivery with the mark "3" retitles the gross ticket as the
// tare ticket.
bool PT2PrintOutsideShipGrossTicket(const QString& mode, const QString& printer, TOVBaseWeight& weigh,
                                    const TPT2WhDeliveryDetails& detail);
bool PT2PrintInsideShipGrossTicket(const QString& mode, const QString& printer, TOVBaseWeight& weigh,
                                   const TPT2WhDeliveryDetails& detail);
bool PT2PrintOutsideShipTicket(const QString& mode, const QString& printer, TOVBaseWeight& weigh,
                               const TPT2WhDeliveryDetails& detail);
bool PT2PrintInsideShipTicket(const QString& mode, const QString& printer, TOVBaseWeight& weigh,
                              const TPT2WhDeliveryDetails& detail);

// The gross ticket takes the inside weighing and reads nothing of it.
bool PT2PrintTransferGrossTicket(const QString& mode, const QString& printer, TOVBaseWeight& weigh,
                                 const TPT2WhInsideWeigh& inside);
bool PT2PrintIssueTicket(const QString& mode, const QString& printer, TOVBaseWeight& weigh,
                         const TPT2WhInsideWeigh& inside);

// The goods text and the delivered total (tonnes) of the sales pickup and
// warehouse transfer tickets, from the details text.
struct DeliveryLines {
    QString goods;
    double deliveredTonnes = 0;
};
DeliveryLines ReadDeliveryLines(const QString& detailsJson);

} // namespace TransferTickets
