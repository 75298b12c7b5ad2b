#pragma once
// The delivery notes of the internal-transfer back-end: look-ups by id, by
// number and the open note of a plate.

#include "transfer/InternalTransferCalls.h"

#include <QString>

// clang-format off
#define WS_TITWHDELIVER_KEYS(X) X(id, Text) X(deliverNo, Text) X(supplierId, Text) X(supplierName, Text) \
    X(consignorId, Text) X(consignorName, Text) X(carNumber, Text) X(driverName, Text) X(phone, Text) \
    X(goodsId, Text) X(goodsName, Text) X(goodsName2, Text) X(goodsClass, Text) X(departureId, Text) \
    X(departureName, Text) X(placeId, Text) X(placeName, Text) X(arriveTime, Text) X(grossWeight, Weight) \
    X(tareWeight, Weight) X(weigh, Weight) X(Impurities, Weight) X(countPrint, Text) X(remark, Text) \
    X(createTime, Text) X(flag, Text) X(flagStart, None) X(flagEnd, None) X(mark, Text) X(checkFlag, Text) \
    X(valueMethod, Text) X(personId, Text) X(personName, Text) X(contractNo, Text) X(contractPrice, Text) \
    X(contractAmount, Text) X(settleFlag, Text) X(settleNo, Text) X(settleTime, Text) X(settleId, Text) \
    X(settleName, Text) X(settleLog, Text) X(editFlag, Text) X(priceEditId, Text) X(priceEditName, Text) \
    X(priceEditTime, Text) X(priceCheckId, Text) X(priceCheckName, Text) X(priceCheckTime, Text) \
    X(priceEditLog, Text) X(priceCheckLog, Text) X(priceAdjust, Text) X(pastPrice, Text)
// clang-format on

// A delivery note; flagStart and flagEnd bound a query's flag and are never read.
struct TITWhDeliver : TITRecordHead {
    WS_TITWHDELIVER_KEYS(WS_CALL_FIELD)
};

#define WS_KEY_TITWHDELIVER(name, read) ITKey<TITWhDeliver>{#name, &TITWhDeliver::name, ITRead::read},
inline constexpr ITKey<TITWhDeliver> TITWhDeliverKeys[] = {WS_TITWHDELIVER_KEYS(WS_KEY_TITWHDELIVER)};

namespace UnitInternalTransfer_WhDeliver {

bool ITWhDeliverFromJSON(TITWhDeliver& deliver, const JsonUtil::Json& item);

// "api/deliver/list", filters id, deliverNo, mark, carNumber, flagStart, flagEnd.
void ITWhDeliverList(TITWhDeliver& query, int pageNumber, int pageSize, QString& reply);

// The note of deliver.id / deliver.deliverNo: True when one was read (`code`
// is 0 also when there is none). Without the key no request goes.
bool ITWhDeliverGetById(TITWhDeliver& deliver);
bool ITWhDeliverGetByDeliverNo(TITWhDeliver& deliver);
// The open note of deliver.carNumber (flag from "0" to "3"): an empty id
// afterwards means none; reply is the answer when one was read.
void ITWhDeliverGetByCarNumber(TITWhDeliver& deliver, QString& reply);

} // namespace UnitInternalTransfer_WhDeliver
