#pragma once
// The four bill tickets of the cement plant's weighings, each one weighing
// entry printed on its own template in Excel/ through the ticket engine:
//
//   PrintLoadBill           01装货单      装货单      first weighing of a sales order
//   PrintStkOutSaleBill     02销售出库单  销售出库单  second weighing of a sales order
//   PrintUnloadBill         03卸货单      卸货单      first weighing of a purchase arrival
//   PrintStkInPurchaseBill  04采购入库单  采购入库单  second weighing of a purchase arrival
//
// Each reads the entry's print settings (printerName, headPrintMode,
// headPrintCompany as the title, weighTime as the print time, reprintMark)
// and its fields, and writes only `code` (-1 on entry, left at -1) and `msg`:
// the failed checks ("没有车牌号,", "没有称重序号,", "没有<template>的Excel模板！"),
// the creation failure, or the reason a ticket could not be made or printed
// (also written to the error log). True when the ticket was printed,
// previewed or left open on the screen. User-interface thread only.

#include "backend/UnitKestrom.h"

#include <QString>

namespace UnitKestrom {

// The main screen's settings for the bulk-loading notice that the loading
// ticket of bulk goods sends ("1" = send, to the address); the station sets
// them when it reads its settings.
inline QString PostServerEnabled = QStringLiteral("0");
inline QString PostServerUrl;

bool PrintLoadBill(TVCarWeightInfo& entry);
bool PrintStkOutSaleBill(TVCarWeightInfo& entry);
bool PrintUnloadBill(TVCarWeightInfo& entry);
bool PrintStkInPurchaseBill(TVCarWeightInfo& entry);

// The QR text of the loading ticket for an entry and print time: eleven
// fields joined by "¤" (U+00A4).
QString LoadBillQrText(const TVCarWeightInfo& entry, const QString& printTime);

} // namespace UnitKestrom
