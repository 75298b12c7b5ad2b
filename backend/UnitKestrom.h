#pragma once
// The cement plant's share of the weighing back-end client: its weighing
// entries (purchase arrivals, sales orders, vehicle log) and base data
// (warehouses, materials), their readers, the lookups that fetch them, the
// calls that record the station's weighings and the bulk-loading notice.
//
// Records: every value travels as text; `code` is the result of the last call
// made with the record (-1 before it, 0 after success, else the server's or
// the transport's code) and `msg` its message. All calls run on the
// user-interface thread and go through UnitOrvane::PostJson with the token.

#include "backend/CallOutcome.h"
#include "backend/RecordKeys.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <span>

// The 80 keys of a weighing entry as the back-end reports it, in record order.
// clang-format off
#define WS_TVCARWEIGHTINFO_KEYS(X) X(tableCode) X(tableName) X(sortDate) X(tissueId) X(tissueName) X(billId) \
    X(billNo) X(billDate) X(partnerId) X(partnerCode) X(partnerName) X(settlePartnerId) X(settlePartnerCode) \
    X(settlePartnerName) X(saleType) X(saleArea) X(areaId) X(areaName) X(projectId) X(projectName) X(receiveAddress) \
    X(receiveName) X(receivePhone) X(transportType) X(transportFee) X(stockGroupId) X(stockGroupName) X(stockId) \
    X(stockName) X(materialId) X(materialNo) X(materialName) X(materialSpec) X(unitName) X(bagFlag) X(bagGg) \
    X(bagError) X(bagQuantity) X(baseQuantity) X(basePrice) X(taxRate) X(taxPrice) X(weightBeginTime) \
    X(weightEndTime) X(grossWeight) X(tareWeight) X(netWeight) X(settleQuantity) X(printFlag) X(printTime) \
    X(entryId) X(shipFlag) X(shipNo) X(carFlag) X(carFlagName) X(carFlagList) X(carNo) X(carDriver) X(carPhone) \
    X(carNoLike) X(carMachine) X(carArriveMachine) X(carArriveNo) X(carArriveWeightTime) X(carArriveWeightAmount) \
    X(carArriveTime) X(carArriveImage) X(carLeaveMachine) X(carLeaveNo) X(carLeaveWeightTime) \
    X(carLeaveWeightAmount) X(carLeaveTime) X(carLeaveImage) X(carGrossWeight) X(carTareWeight) X(carNetWeight) \
    X(carSettleQuantity) X(entryRemark) X(entryCancelStatus) X(entryCancelStatusName)
// clang-format on

// One weighing entry, plus the print settings that the ticket print adds.
struct TVCarWeightInfo {
    int code = -1;
    QString msg;
    // What the last look-up or weighing call made with the record came to;
    // `code` and `msg` keep their own meaning beside it.
    CallOutcome outcome = CallOutcome::NoAnswer;
    std::array<QString, 2> spare; // kept empty
    QString printerName;          // printer of the ticket
    QString headPrintMode;        // "PrintOut" or "ExcelOut"
    QString headPrintCompany;     // title printed on the ticket
    QString weighTime;            // print time of the ticket
    QString reprintMark;          // "补打" on a reprint, else empty
    QString reprintTime;
    WS_TVCARWEIGHTINFO_KEYS(WS_RECORD_FIELD)
    QString stockBillNo;          // number of the entry's stock bill, looked up by the ticket print
    QString sourceVoucherId;      // from the purchase second weighing's answer: source of the stock-in bill
    QString sourceVoucherEntryId; // from the same answer: source line of the stock-in bill
    QString billRemark;           // from either second weighing's answer: remark of the stock bill
};

// One warehouse of the base data.
// clang-format off
#define WS_TBASESTOCK_KEYS(X) X(tissueId) X(tissueName) X(stockId) X(stockNo) X(stockName) X(stockGroup) \
    X(stockRemark) X(stockBarcode)
// clang-format on

struct TBaseStock {
    int code = -1;
    QString msg;
    std::array<QString, 8> spare; // cleared by the reader, never filled
    WS_TBASESTOCK_KEYS(WS_RECORD_FIELD)
};

// One material of the base data; the last four keys are bag attributes passed
// on to the stock-out bill.
// clang-format off
#define WS_TBASEMATERIAL_KEYS(X) X(tissueId) X(tissueName) X(materialId) X(materialNo) X(materialName) \
    X(materialSpec) X(materialType) X(unitName) X(taxRate) X(materialImg) X(forbidStatus) X(materialGroup) \
    X(materialRemark) X(materialBarcode) X(bagFlag) X(bagGg) X(bagError) X(bagSzId) X(bagSzName) X(bagBzwId) \
    X(bagBzwName)
// clang-format on

struct TBaseMaterial {
    int code = -1;
    QString msg;
    std::array<QString, 8> spare;
    WS_TBASEMATERIAL_KEYS(WS_RECORD_FIELD)
};

#define WS_KEY_TVCARWEIGHTINFO(name) RecordKey<TVCarWeightInfo>{#name, &TVCarWeightInfo::name},
#define WS_KEY_TBASESTOCK(name) RecordKey<TBaseStock>{#name, &TBaseStock::name},
#define WS_KEY_TBASEMATERIAL(name) RecordKey<TBaseMaterial>{#name, &TBaseMaterial::name},

// The key tables: JSON key -> field, in record order.
// clang-format off
inline constexpr RecordKey<TVCarWeightInfo> TVCarWeightInfoKeys[] = {
    WS_TVCARWEIGHTINFO_KEYS(WS_KEY_TVCARWEIGHTINFO)};
inline constexpr RecordKey<TBaseStock> TBaseStockKeys[] = {
    WS_TBASESTOCK_KEYS(WS_KEY_TBASESTOCK)};
inline constexpr RecordKey<TBaseMaterial> TBaseMaterialKeys[] = {
    WS_TBASEMATERIAL_KEYS(WS_KEY_TBASEMATERIAL)};
// clang-format on

namespace UnitKestrom {

inline const QString TableCodePurchase = QStringLiteral("pur_arrival_entry");
inline const QString TableCodeSale = QStringLiteral("sal_order_entry");
inline const QString TableCodeCarLog = QStringLiteral("base_car_log");

// Sets `code` to -1, the outcome to no answer and every text to empty.
void VCarWeightInfo_init(TVCarWeightInfo& rec);

// Readers: an item that is not a JSON object changes nothing; `code` is never
// touched. The entry reader keeps the printer, mode, title and reprint time
// and the four fields after the entry keys; it normalises the six numbers
// transportFee, bagQuantity, baseQuantity, basePrice, taxRate and taxPrice to
// "0.#####" (a text that is no number reads 0).
void VCarWeightInfo_fromJson(TVCarWeightInfo& rec, const nlohmann::ordered_json& item);
void BaseStock_fromJson(TBaseStock& rec, const nlohmann::ordered_json& item);
void BaseMaterial_fromJson(TBaseMaterial& rec, const nlohmann::ordered_json& item);

// Page calls: response is the server's answer or the transport's error object,
// unread. A pageNum of 0 or less is sent as 1, a pageSize of 0 or less as 50.
void getBaseStockPage(const TBaseStock& rec, int pageNum, int pageSize, QString& response);
void getBaseMaterialPage(const TBaseMaterial& rec, int pageNum, int pageSize, QString& response);
void listWeigh(const TVCarWeightInfo& rec, int pageNum, int pageSize, QString& response);

// Single lookups: True when the back-end answered code "0" with at least one
// row; the first row is read into rec and `code` is 0. A server code other
// than 0 lands in `code` and `msg`; nothing found leaves `code` -1.
bool BaseStock_materialGroup(TBaseStock& rec);    // the first warehouse of stock group "2"
bool BaseMaterial_materialId(TBaseMaterial& rec); // the material of rec.materialId
// The first warehouse; outcome: what the call came to.
bool BaseStock_materialGroup(TBaseStock& rec, CallOutcome& outcome);

// The open entry of rec.carNo (and rec.stockGroupId when set). `type` is 11, 12
// or 13 at admission and 1, 2 or 3 at weighing. True only when the back-end
// answered code "0" and delivered an entry object; an answer without one
// returns False with `code` -1, so that no barrier opens for a truck without
// a bill. `outcome` tells whether the back-end answered about the plate at
// all: answered (code 0, with or without an entry), refused, or no answer.
bool VCarWeightInfo_isWeigh(TVCarWeightInfo& rec, int type);

// Weighing calls: True when the back-end answered code "0" (then `code` is 0).
// On failure `msg` holds the back-end's or the transport's message and `code`
// keeps its value. `outcome` is answered, refused (nothing recorded) or no
// answer (the weighing may have been recorded all the same). The second
// weighings read back the weights (and, for the purchase, the source fields
// of the stock-in bill) from the answer's "data".
bool VCarWeightInfo_baseCarLog(TVCarWeightInfo& rec);
bool VCarWeightInfo_purOnceWeigh(TVCarWeightInfo& rec);
bool VCarWeightInfo_purTwiceWeigh(TVCarWeightInfo& rec);
bool VCarWeightInfo_salFirstWeigh(TVCarWeightInfo& rec);
bool VCarWeightInfo_salTwiceWeigh(TVCarWeightInfo& rec);

// The bulk-loading notice to the card-writing service at `url` (used as it
// stands). spare1 and spare2 are ignored. answer always receives a JSON text:
// the service's answer or an error object {"Success": false, "code": -1,
// "_COMMON_CODE_": …, "message": …}. Connect and read are bounded to 5 s each.
void PostServer(const QString& url, const QString& billNo, const QString& carNo, const QString& spare1,
                const QString& spare2, const QString& materialName, const QString& quantity, const QString& tare,
                QString& answer);

} // namespace UnitKestrom
