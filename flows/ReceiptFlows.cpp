// The exits of lane A's phase-2 weighings by their goods lines: a receipt or
// return completes its phase-2 receipt record; a sales pickup or warehouse
// transfer must keep the shipped weight's tolerance and then creates the
// phase-2 receiving-and-sales record with one item per goods line.

#include "flows/LaneAFlows.h"

#include "backend/UnitOrvane.h"
#include "flows/DetailLines.h"
#include "flows/SaleReceiptBody.h"
#include "flows/ShippedWeight.h"
#include "foundation/velkLogUnit.h"
#include "transfer/UnitPelta2_ReceiptSale.h"

namespace flows {

using namespace UnitOrvane_BaseWeight;
using Station::FlowTicket;
using Station::FlowTicketRecords;

namespace {

// A blank value leaves the target as it was, so a record with gaps cannot wipe text already there;
// other values replace it, trimmed.
void setIfAny(QString& target, const QString& value) {
    if (!value.trimmed().isEmpty()) {
        target = value.trimmed();
    }
}

} // namespace

// Runs after the exit has been saved, so a printing failure changes the message but never the
// outcome: both texts report the weighing as successful.
void LaneAFlows::printSaved(TOVBaseWeight& weigh, const QString& printTime, FlowTicket ticket,
                            FlowTicketRecords records, const QString& what) {
    weigh.printTime = printTime;
    weigh.reprintMark.clear();
    // records is a copy; the caller fills in the detail pointers and the weighing is attached
    // here, after its print fields are set.
    records.weigh = &weigh;
    if (printTicket(ticket, records)) {
        weigh.msg = what + QStringLiteral("成功且已打印,请拿小票后下磅");
        weigh.code = 0;
    } else {
        printFailed(weigh, what);
    }
}

void LaneAFlows::printFailed(TOVBaseWeight& weigh, const QString& what, const QString& reprintBy) {
    // Read before msg is overwritten: whatever reason it held ends up in brackets behind the new
    // text, and a blank one adds no brackets.
    const QString reason = weigh.msg.trimmed();
    weigh.msg = what + QStringLiteral("成功但打印失败,请联系") + reprintBy + QStringLiteral("补打");
    if (!reason.isEmpty()) {
        weigh.msg += QStringLiteral("(") + reason + QStringLiteral(")");
    }
}

// The receipt is looked up, then updated, and only then is the exit saved. False means the exit
// was not saved; once it is, the result is true even if the truck has changed or printing fails.
bool LaneAFlows::ReceiptLeaveLaneA(TOVBaseWeight& weigh, TOVBaseWeightDetail& detail, bool) {
    weigh.code = -1;
    weigh.msg.clear();
    const QString arriveImages = weigh.arriveImage.trimmed();
    const QString leaveImages = weigh.leaveImage.trimmed();
    QString ext = detail.orderNo.trimmed();
    QString remark;

    TPT2ReceiptSale receipt;
    receipt.id = detail.deliverGuid;
    const bool found = UnitPelta2_ReceiptSale::PT2GetReceiptSale(receipt);
    // Checked before found, so a truck that has left is reported as such and not as a missing
    // receipt.
    if (!stillOn(QStringLiteral("查询2期收料"))) {
        weigh.msg = TruckChangedText;
        return false;
    }
    if (!found) {
        weigh.msg = QStringLiteral("找不到2期收料,请稍后重试");
        return false;
    }
    // The order number takes precedence as external code; the receipt's serial number only fills a
    // blank one.
    if (ext.isEmpty()) {
        setIfAny(ext, receipt.serialNumber);
    }
    setIfAny(remark, receipt.remark);
    setIfAny(detail.inWarehouseName, receipt.loadName1);
    setIfAny(detail.supplierName, receipt.supplierName);
    setIfAny(detail.goodsName, receipt.goodName);
    setIfAny(detail.goodsName2, receipt.goodName);
    setIfAny(detail.richardWeight, receipt.impurities);
    setIfAny(detail.quantity, receipt.numberCases);

    // A fresh record carries just the id and the values to change, not the receipt read above.
    TPT2ReceiptSale update;
    update.id = detail.deliverGuid;
    // A receiving truck leaves empty, so its exit weight is the tare.
    update.tareWeight = weigh.leaveWeighAmount;
    update.freeItem1 = arriveImages;
    update.freeItem2 = leaveImages;
    const bool updated = UnitPelta2_ReceiptSale::PT2UpdateReceiptSale(update);
    if (!stillOn(QStringLiteral("更新2期收料"))) {
        weigh.msg = TruckChangedText;
        return false;
    }
    // The exit is still unsaved at this point, so the weighing stays open and can be tried again.
    if (!updated) {
        weigh.externalCode.clear();
        weigh.msg = update.msg;
        return false;
    }

    const QString code = ReceiptArriveType(detail.arriveType);
    if (!code.isEmpty()) {
        weigh.arriveType = code;
    }
    weigh.note = remark;
    weigh.externalCode = ext;
    if (!updateExit(weigh)) {
        weigh.msg = QStringLiteral("出场过磅失败！请重试");
        return false;
    }
    // The exit is saved but another truck may be on the scale, so nothing is marked done or
    // printed for this one.
    if (!stillOn(QStringLiteral("2期收料出场过磅"))) {
        return true;
    }
    markDone(&weigh);
    FlowTicketRecords records;
    records.detail = &detail;
    printSaved(weigh, weigh.leaveWeighTime, FlowTicket::SalesReceipt, records, QStringLiteral("出场过磅"));
    return true;
}

bool LaneAFlows::SalePickupLeaveLaneA(TOVBaseWeight& weigh, TOVBaseWeightDetail& detail, bool,
                                      const QString& detailsReply) {
    return saleExit(true, weigh, detail, detailsReply);
}

bool LaneAFlows::StockTransferLeaveLaneA(TOVBaseWeight& weigh, TOVBaseWeightDetail& detail, bool,
                                         const QString& detailsReply) {
    return saleExit(false, weigh, detail, detailsReply);
}

// The tolerance is checked before anything is stored, then the exit is saved, and the phase-2
// record is sent last. A failure of that record does not undo the exit, so the result stays true.
bool LaneAFlows::saleExit(bool pickup, TOVBaseWeight& weigh, TOVBaseWeightDetail& detail, const QString& detailsReply) {
    const QString what = pickup ? QStringLiteral("销售提货过磅") : QStringLiteral("仓库调拨过磅");
    weigh.code = -1;
    weigh.msg.clear();
    weigh.goodsNames.clear();
    weigh.note.clear();
    weigh.extRemark.clear();

    const QList<TOVBaseWeightDetail> lines = DetailLines(detailsReply);
    const ShippedWeightCheck check = CheckShippedWeight(
        lines, detail.richardWeight, weigh.arriveWeighAmount, weigh.leaveWeighAmount, ShippedWeightRates::FromConfig(),
        {core().steelHxgName, core().steelHxgKeyword}, {core().steelGzgName, core().steelGzgKeyword});
    // Filled in before the verdict, so a refused weighing also carries its goods and warehouse
    // names.
    weigh.goodsNames = JoinDelimited(check.lines.goods);
    weigh.outWarehouseNames = JoinDelimited(check.lines.outWarehouses);
    // A pickup has no receiving warehouse, so the field is left untouched.
    if (!pickup) {
        weigh.inWarehouseNames = JoinDelimited(check.lines.inWarehouses);
    }
    if (!check.within) {
        weigh.msg = check.msg;
        return false;
    }

    weigh.externalCode.clear();
    weigh.arriveType = pickup ? core().arriveTypeSalePickup : core().arriveTypeStockTransfer;
    if (!updateExit(weigh)) {
        weigh.msg = what + QStringLiteral("失败！请重试");
        return false;
    }
    if (!stillOn(what)) {
        return true;
    }
    markDone(&weigh);

    // Kept in a variable because linkFailed needs the very body that was sent if the record is not
    // accepted.
    const QString body =
        SaleReceiptBody(pickup ? SaleExit::Pickup : SaleExit::Transfer, weigh, detail, lines, check.lines);
    const bool reported = UnitPelta2_ReceiptSale::PT2SaveReceiptSale(body);
    // Without the truck there is no ticket, but an unaccepted record must still be handed to
    // linkFailed, or it would be lost on this early return.
    if (!stillOn(QStringLiteral("2期销售收料记录"))) {
        if (!reported) {
            linkFailed(weigh, QStringLiteral("2期销售收料记录"), body);
        }
        return true;
    }

    FlowTicketRecords records;
    records.detail = &detail;
    records.details = &detailsReply;
    printSaved(weigh, weigh.leaveWeighTime, pickup ? FlowTicket::DeliveryNote : FlowTicket::StockTransfer, records,
               what);
    // Done after printing because printSaved overwrites weigh.msg.
    if (!reported) {
        linkFailed(weigh, QStringLiteral("2期销售收料记录"), body);
    }
    return true;
}

} // namespace flows
