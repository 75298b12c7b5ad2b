#pragma once
// Stock bills of the cement plant: the stock-in purchase bill written after a
// purchase arrival's second weighing and the stock-out sales bill written
// after a sales order's second weighing, their lookups for the ticket print
// and the two save calls. Records as in UnitKestrom.h.

#include "backend/RecordKeys.h"
#include "backend/UnitKestrom.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <array>

// Stock-in purchase bill; `billNo` is its own number, `arrivalBillNo` the
// purchase arrival that it books in.
// clang-format off
#define WS_TSTKINPURCHASE_KEYS(X) X(serialVersionUID) X(billId) X(tissueId) X(tissueName) X(billNo) X(billDate) \
    X(businessType) X(stockId) X(stockName) X(deptId) X(deptName) X(partnerId) X(partnerName) X(settlePartnerId) \
    X(settlePartnerName) X(employeeId) X(employeeName) X(printFlag) X(printCount) X(printTime) X(billRemark) \
    X(totalQuantity) X(totalMoney) X(totalTaxMoney) X(sourceVoucherType) X(sourceVoucherValue) X(sourceVoucherName) \
    X(sourceVoucherId) X(sourceVoucherCode) X(sourceVoucherDate) X(arrivalBillNo) X(createDeptId) X(createDeptName) \
    X(createId) X(createName) X(createTime) X(updateId) X(updateName) X(updateTime) X(auditStatus) X(auditId) \
    X(auditName) X(auditTime) X(settleStatus) X(settleId) X(settleName) X(settleTime) X(cancleStatus) X(cancleId) \
    X(cancleName) X(cancleTime) X(closeStatus) X(closeFlag) X(closeId) X(closeName) X(closeTime) X(tFlag) X(tMark) \
    X(ts) X(freeItem0) X(freeItem1) X(freeItem2) X(freeItem3) X(freeItem4) X(freeItem5) X(startDate) X(endDate)
// clang-format on

struct TStkInPurchase {
    int code = -1;
    QString msg;
    std::array<QString, 8> spare; // cleared by the reader, never filled
    WS_TSTKINPURCHASE_KEYS(WS_RECORD_FIELD)
};

// Stock-out sales bill; `sourceVoucherId` and `sourceVoucherCode` are the
// sales order that it books out.
// clang-format off
#define WS_TSTKOUTSALE_KEYS(X) X(serialVersionUID) X(billId) X(tissueId) X(tissueName) X(billNo) X(billDate) \
    X(businessType) X(stockId) X(stockName) X(deptId) X(deptName) X(partnerId) X(partnerName) X(settlePartnerId) \
    X(settlePartnerName) X(employeeId) X(employeeName) X(saleType) X(saleArea) X(areaId) X(areaName) X(projectId) \
    X(projectName) X(printFlag) X(printCount) X(printTime) X(billRemark) X(totalQuantity) X(totalMoney) \
    X(totalTaxMoney) X(sourceVoucherType) X(sourceVoucherValue) X(sourceVoucherName) X(sourceVoucherId) \
    X(sourceVoucherCode) X(sourceVoucherDate) X(createDeptId) X(createDeptName) X(createId) X(createName) \
    X(createTime) X(updateId) X(updateName) X(updateTime) X(auditStatus) X(auditId) X(auditName) X(auditTime) \
    X(settleStatus) X(settleId) X(settleName) X(settleTime) X(cancleStatus) X(cancleId) X(cancleName) X(cancleTime) \
    X(closeStatus) X(closeFlag) X(closeId) X(closeName) X(closeTime) X(tFlag) X(tMark) X(ts) X(freeItem0) \
    X(freeItem1) X(freeItem2) X(freeItem3) X(freeItem4) X(freeItem5)
// clang-format on

struct TStkOutSale {
    int code = -1;
    QString msg;
    std::array<QString, 8> spare;
    WS_TSTKOUTSALE_KEYS(WS_RECORD_FIELD)
};

#define WS_KEY_TSTKINPURCHASE(name) RecordKey<TStkInPurchase>{#name, &TStkInPurchase::name},
#define WS_KEY_TSTKOUTSALE(name) RecordKey<TStkOutSale>{#name, &TStkOutSale::name},

// clang-format off
inline constexpr RecordKey<TStkInPurchase> TStkInPurchaseKeys[] = {
    WS_TSTKINPURCHASE_KEYS(WS_KEY_TSTKINPURCHASE)};
inline constexpr RecordKey<TStkOutSale> TStkOutSaleKeys[] = {
    WS_TSTKOUTSALE_KEYS(WS_KEY_TSTKOUTSALE)};
// clang-format on

namespace UnitKestrom_stk {

// Readers: `msg` and the spare texts cleared, every key read as text; `code`
// untouched. An item that is not a JSON object changes nothing.
void StkInPurchase_fromJson(TStkInPurchase& rec, const nlohmann::ordered_json& item);
void StkOutSale_fromJson(TStkOutSale& rec, const nlohmann::ordered_json& item);

void getStkInPurchasePage(const TStkInPurchase& rec, int pageNum, int pageSize, QString& response);
void getStkOutSalePage(const TStkOutSale& rec, int pageNum, int pageSize, QString& response);

// The bill of rec.arrivalBillNo / rec.sourceVoucherId (the record is the
// filter). An empty key returns False without a request.
bool StkInPurchase_arrivalBillNo(TStkInPurchase& rec);
bool StkOutSale_sourceVoucherId(TStkOutSale& rec);

// Save calls after a second weighing. True and `code` 0 when the back-end
// accepted the bill. A bill that could not be saved is written with its
// reason and request body to the fail log (so that staff can enter it by
// hand), and its reason is added to `msg` behind the weighing's own text.
// The stock-out bill of bagged goods first looks up the entry's material.
bool VCarWeightInfo_saveStkInPurchase(TVCarWeightInfo& rec);
bool VCarWeightInfo_saveStkOutSale(TVCarWeightInfo& rec);

} // namespace UnitKestrom_stk
