#pragma once
// The delivery and ship orders of the phase-2 back-end: one by id, the page
// query, and the outside-ship deliveries that the outside-ship form lists.

#include "transfer/Pelta2Calls.h"

#include <QString>

// clang-format off
#define WS_TPT2WHDELIVER_KEYS(X) X(id, Text) X(deliverNo, Text) X(supplierId, Text) X(supplierName, Text) \
    X(consignorId, Text) X(consignorName, Text) X(carNumber, Text) X(driverName, Text) X(phone, Text) \
    X(goodsId, Text) X(goodsName, Text) X(goodsName2, Text) X(goodsClass, Text) X(departureId, Text) \
    X(departureName, Text) X(placeId, Text) X(placeName, Text) X(arriveTime, Text) X(grossWeight, Weight) \
    X(tareWeight, Weight) X(weigh, Weight) X(Impurities, Weight) X(countPrint, Text) X(remark, Text) \
    X(createTime, Text) X(flag, Text) X(flagStart, None) X(flagEnd, None) X(mark, Text) X(markStart, None) \
    X(markEnd, None) X(checkFlag, Text) X(valueMethod, Text) X(personId, Text) X(personName, Text) \
    X(contractNo, Text) X(contractPrice, Text) X(contractAmount, Text) X(settleFlag, Text) X(settleNo, Text) \
    X(settleTime, Text) X(settleId, Text) X(settleName, Text) X(settleLog, Text) X(editFlag, Text) \
    X(priceEditId, Text) X(priceEditName, Text) X(priceEditTime, Text) X(priceCheckId, Text) \
    X(priceCheckName, Text) X(priceCheckTime, Text) X(priceEditLog, Text) X(priceCheckLog, Text) \
    X(priceAdjust, Text) X(pastPrice, Text)
// clang-format on

// A delivery or ship order. flag "0" is an order not opened or stopped; mark
// "2" loads onto the ship, "3" unloads from it. flagStart, flagEnd,
// markStart and markEnd bound a query and are never read.
struct TPT2WhDeliver : TPT2RecordHead {
    WS_TPT2WHDELIVER_KEYS(WS_CALL_FIELD)
};

#define WS_KEY_TPT2WHDELIVER(name, read)                                                                               \
    FurtherCalls::Key<TPT2WhDeliver>{#name, &TPT2WhDeliver::name, FurtherCalls::Read::read},
inline constexpr FurtherCalls::Key<TPT2WhDeliver> TPT2WhDeliverKeys[] = {WS_TPT2WHDELIVER_KEYS(WS_KEY_TPT2WHDELIVER)};

namespace UnitPelta2_WhDeliver {

bool PT2ReadWhDeliver(TPT2WhDeliver& deliver, const JsonUtil::Json& item);

// "api/sys/getWhDeliverPage", filters id, deliverNo, mark, markStart,
// markEnd, carNumber, flagStart, flagEnd.
void PT2GetWhDeliverPage(TPT2WhDeliver& query, int pageNum, int pageSize, QString& reply);
// The order deliver.id ("api/sys/getWhDeliver").
bool PT2GetWhDeliver(TPT2WhDeliver& deliver);
// The outside-ship deliveries with a mark from deliver.markStart to
// deliver.markEnd, a flag from "1" to "3" and, when set, the number
// deliver.deliverNo: the first is read into deliver (True) and listReply is
// the whole answer, from which the ship list is filled; `code` is 0 also when
// there is none.
bool PT2FindShipOutsideDelivers(TPT2WhDeliver& deliver);

} // namespace UnitPelta2_WhDeliver
