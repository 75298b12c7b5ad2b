#pragma once
// The weigh record of a delivery note in the internal-transfer back-end: its
// look-up, the gross ("arrive") and tare ("leave") weighings, and the
// consignor that a supplier's goods are assigned to for a day.

#include "transfer/InternalTransferCalls.h"

#include <QString>

// clang-format off
#define WS_TITWHWEIGH_KEYS(X) X(deliverId, Text) X(id, Text) X(weighNo, Text) X(arriveWeigh, Weight) \
    X(arriveWeighTime, Text) X(leaveWeigh, Weight) X(leaveWeighTime, Text) X(netWeigh, Weight) \
    X(Impurities, Weight) X(flag, Text) X(mark, Text) X(weighPerson, Text) X(weighPerson2, Text) \
    X(employeeId, Text) X(employeeId2, Text) X(gpsPicture, Text) X(deliverNo, Text) X(carNumber, Text) \
    X(supplierId, Text) X(supplierName, Text) X(consignorId, Text) X(consignorName, Text) X(placeId, Text) \
    X(placeName, Text) X(goodsId, Text) X(goodsName, Text) X(goodsName2, Text) X(goodsClass, Text) \
    X(goodsSpec, Text) X(goodsSpec2, Text) X(model1, Text) X(model2, Text) X(remark, Text)
// clang-format on

// The weigh record of a delivery note.
struct TITWhWeigh : TITRecordHead {
    WS_TITWHWEIGH_KEYS(WS_CALL_FIELD)
};

// The consignor assigned to a supplier for a day (duringDay, set by the
// caller and sent as it is).
struct TITBaseConsignorRowClass : TITRecordHead {
    QString supplierId;
    QString supplierName;
    QString consignorId;
    QString consignorName;
    QString duringDay;
};

#define WS_KEY_TITWHWEIGH(name, read) ITKey<TITWhWeigh>{#name, &TITWhWeigh::name, ITRead::read},
inline constexpr ITKey<TITWhWeigh> TITWhWeighKeys[] = {WS_TITWHWEIGH_KEYS(WS_KEY_TITWHWEIGH)};

namespace UnitInternalTransfer_WhWeigh {

bool ITWhWeighFromJSON(TITWhWeigh& weigh, const JsonUtil::Json& item);

// "api/weigh/list", filters deliverId, id, weighNo.
void ITWhWeighList(TITWhWeigh& query, int pageNumber, int pageSize, QString& reply);

// The weigh record of weigh.deliverId: an empty id afterwards means none was
// found; reply is the answer when one was. Without a deliverId no request
// goes and `msg` says so.
void ITWhWeighGetByDeliverId(TITWhWeigh& weigh, QString& reply);

// The day's consignor of the supplier ("api/consignor/row_class/list"); when
// the day has none, the supplier's default consignor. `code` and `msg` stay;
// a first element that is no JSON object fails the call (False, its reason
// logged).
bool ITWhWeighConsignorRowClass(TITBaseConsignorRowClass& rowClass);
// The supplier's default consignor ("api/weigh/select_consignor").
bool ITWhWeighSelectConsignor(TITBaseConsignorRowClass& rowClass);

// Gross weighing ("api/weigh/arrive_weigh"): needs deliverId, carNumber and
// arriveWeigh; id and weighNo come back.
bool ITWhWeighArrive(TITWhWeigh& weigh);
// Tare weighing ("api/weigh/leave_weigh"): needs deliverId and leaveWeigh; id
// is emptied and stays empty.
bool ITWhWeighLeave(TITWhWeigh& weigh);

} // namespace UnitInternalTransfer_WhWeigh
