#pragma once
// The weighing lines of a delivery that goes by ship, in the internal-transfer
// back-end: the gross weighing of a truck that brings or fetches a ship's
// goods, its tare weighing and the look-up of the line of a card.

#include "transfer/InternalTransferCalls.h"

#include <QString>

// clang-format off
#define WS_TITWHDELIVERYDETAILS_KEYS(X) X(id, Text) X(carNo, Text) X(deliverId, Text) X(deliverNo, None) \
    X(shipNo, None) X(consignorId, Text) X(consignorName, Text) X(goodsId, Text) X(goodsName, None) \
    X(grossWeight, Weight) X(tareWeight, Weight) X(netWeigh, Weight) X(placeId, Text) X(placeName, Text) \
    X(idCard, Text) X(isPut, Text) X(remark, Text) X(flag, Text) X(mark, Text) X(driver, Text) X(driverTel, Text) \
    X(planStartDate, Text) X(planEndDate, Text) X(accessId, Text)
// clang-format on

// One weighing line of a ship delivery. deliverNo and shipNo are set by the
// ship flow for the ticket; goodsName is sent by the gross weighing; no call
// reads these three.
struct TITWhDeliveryDetails : TITRecordHead {
    WS_TITWHDELIVERYDETAILS_KEYS(WS_CALL_FIELD)
};

#define WS_KEY_TITWHDELIVERYDETAILS(name, read)                                                                        \
    ITKey<TITWhDeliveryDetails>{#name, &TITWhDeliveryDetails::name, ITRead::read},
inline constexpr ITKey<TITWhDeliveryDetails> TITWhDeliveryDetailsKeys[] = {
    WS_TITWHDELIVERYDETAILS_KEYS(WS_KEY_TITWHDELIVERYDETAILS)};

namespace UnitInternalTransfer_WhDeliveryDetails {

bool ITWhDeliveryDetailsFromJSON(TITWhDeliveryDetails& detail, const JsonUtil::Json& item);

// "api/delicer/detail/list" (so spelt by the back-end), filters deliverId, id, idCard.
void ITWhDeliveryDetailsList(TITWhDeliveryDetails& query, int pageNumber, int pageSize, QString& reply);
// The line of detail.idCard: an empty id afterwards means none; reply is the
// answer when one was read. Without an idCard no request goes.
void ITWhDeliveryDetailsGetByIdCard(TITWhDeliveryDetails& detail, QString& reply);
// Gross weighing ("api/weigh/inShipWeight"): needs deliverId and idCard; the
// line's id and planned start (to the second) come back.
bool ITWhDeliveryDetailsInShipWeight(TITWhDeliveryDetails& detail);
// Tare weighing ("api/weigh/outShipWeight"): needs deliverId and carNo; sends
// the planned start back. The line's id stays (the exit ticket prints it).
bool ITWhDeliveryDetailsOutShipWeight(TITWhDeliveryDetails& detail);

} // namespace UnitInternalTransfer_WhDeliveryDetails
