#pragma once
// An inside (internal) weighing by card in the internal-transfer back-end:
// the gross weighing ("arrive"), the tare weighing ("leave") and the change of
// the unload place when goods are received. The back-end reads and writes the
// weights under different spellings: the list answer has "InWeighNo",
// "InGrossWeigh" … "Impurities" (capital I, the field names), the requests
// send "inGrossWeigh", "impurities" and "inTareWeigh", and the arrive answer
// has "inWeighNo".

#include "transfer/InternalTransferCalls.h"

#include <QString>

// clang-format off
#define WS_TITWHINSIDEWEIGH_KEYS(X) X(idCard, Text) X(carNo, Text) X(id, Text) X(InWeighNo, Text) \
    X(InGrossWeigh, Text) X(InGrossWeighTime, Text) X(InTareWeigh, Text) X(InTareWeighTime, Text) \
    X(InNetWeigh, Text) X(Impurities, Text) X(flag, Text) X(mark, Text) X(mark2, Text) X(goodsId, Text) \
    X(goodsName, Text) X(loadId, Text) X(loadName, Text) X(loadId2, Text) X(loadName2, Text) X(weighPerson, Text) \
    X(employeeId, Text) X(weighPerson2, Text) X(employeeId2, Text) X(remark, Text) X(createTime, Text)
// clang-format on

// An inside weighing; loadId/loadName is the load place, loadId2/loadName2
// the unload place.
struct TITWhInsideWeigh : TITRecordHead {
    WS_TITWHINSIDEWEIGH_KEYS(WS_CALL_FIELD)
};

#define WS_KEY_TITWHINSIDEWEIGH(name, read) ITKey<TITWhInsideWeigh>{#name, &TITWhInsideWeigh::name, ITRead::read},
inline constexpr ITKey<TITWhInsideWeigh> TITWhInsideWeighKeys[] = {WS_TITWHINSIDEWEIGH_KEYS(WS_KEY_TITWHINSIDEWEIGH)};

namespace UnitInternalTransfer_WhInsideWeigh {

inline const QString WeighSaved = QStringLiteral("内转称重回写皮重成功");

bool ITWhInsideWeighFromJSON(TITWhInsideWeigh& inside, const JsonUtil::Json& item);

// "api/inside/list", filters idCard, id, inWeighNo (InWeighNo).
void ITWhInsideWeighList(TITWhInsideWeigh& query, int pageNumber, int pageSize, QString& reply);
// The open inside weighing of inside.idCard: True when one was read; `code`
// is 0 also when there is none. Without an idCard no request goes.
bool ITWhInsideWeighGetByIdCard(TITWhInsideWeigh& inside);
// Gross weighing ("api/inside/arrive_app"): needs idCard and carNo; always
// sends and stores Impurities "0"; id and InWeighNo come back.
bool ITWhInsideWeighArrive(TITWhInsideWeigh& inside);
// Tare weighing ("api/inside/leave"): needs id and InTareWeigh.
bool ITWhInsideWeighLeave(TITWhInsideWeigh& inside);
// New unload place of inside.id ("api/inside/edit_app").
bool ITWhInsideWeighEditUnloadPlace(TITWhInsideWeigh& inside);

} // namespace UnitInternalTransfer_WhInsideWeigh
