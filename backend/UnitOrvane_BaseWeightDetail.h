#pragma once
// The goods or order lines that the internal-transfer and phase-2 back-ends
// attached to a weighing record: their record, the reader of one list item,
// the page query and the look-up of the lines of one weighing.

#include "backend/RecordKeys.h"
#include "foundation/JsonUtil.h"

#include <QString>

// The 46 keys of a detail line, in record order.
// clang-format off
#define WS_TOVBASEWEIGHTDETAIL_KEYS(X) X(id) X(arriveNo) X(carNo) X(carNoLike) X(arriveType) X(carType) X(shipNo) \
    X(deliverLabel) X(goodsNo) X(goodsName) X(goodsName2) X(goodsModel) X(goodsModel2) X(goodsUnit) X(goodsClass) \
    X(goodsClass2) X(steelGrade) X(qrCode) X(batch) X(weight) X(richardWeight) X(quantity) X(price) X(taxRate) \
    X(amount) X(orderNo) X(orderTime) X(customerNo) X(customerName) X(supplierNo) X(supplierName) X(outOrderNo) \
    X(outWarehouseNo) X(outWarehouseName) X(outDeliverNo) X(outDeliverName) X(outDeliverTime) X(inOrderNo) \
    X(inWarehouseNo) X(inWarehouseName) X(inDeliverNo) X(inDeliverName) X(inDeliverTime) X(createTime) \
    X(updateTime) X(ts) X(deliverGuid)
// clang-format on

// One detail line. arriveType is the line's business name ("销售提货"),
// carType "0" a vehicle and "1" a ship, goodsUnit "Kg", "支" or another unit,
// richardWeight a deduction in kilograms, deliverGuid the id of the linked
// record in the other back-end. carNoLike is a query filter and never read.
struct TOVBaseWeightDetail {
    int code = -1;
    QString msg;
    WS_TOVBASEWEIGHTDETAIL_KEYS(WS_RECORD_FIELD)
};

#define WS_KEY_TOVBASEWEIGHTDETAIL(name) RecordKey<TOVBaseWeightDetail>{#name, &TOVBaseWeightDetail::name},
inline constexpr RecordKey<TOVBaseWeightDetail> TOVBaseWeightDetailKeys[] = {
    WS_TOVBASEWEIGHTDETAIL_KEYS(WS_KEY_TOVBASEWEIGHTDETAIL)};

namespace UnitOrvane_BaseWeightDetail {

// Reads one list item's keys as texts (an absent key gives "") into the
// line; `code`, `msg` and carNoLike stay. False, with nothing changed, when
// the item is no JSON object.
bool OVReadWeightDetail(TOVBaseWeightDetail& detail, const JsonUtil::Json& item);

// Page query ("api/sys/getBaseWeightDetailPage") filtered by the non-empty id,
// arriveNo, carNo, carNoLike, arriveType, carType and shipNo. `code` becomes
// -1 and `msg` empty; reply is the answer as received.
void OVGetWeightDetailPage(TOVBaseWeightDetail& query, int pageNum, int pageSize, QString& reply);

// The first line of the weighing detail.arriveNo / detail.carNo. True when the
// back-end answered code "0" (then `code` is 0; an empty id and an empty reply
// mean the weighing has no lines, else reply is the whole answer). On a
// refusal `msg` is the back-end's message; on an unreadable answer (no JSON,
// no data.list, a first line that is no JSON object) the reason, which also
// goes to the fail log.
bool OVGetWeightDetail(TOVBaseWeightDetail& detail, QString& reply);

} // namespace UnitOrvane_BaseWeightDetail
