#pragma once
// An inside (internal) weighing by card in the phase-2 back-end: the arrive
// call that stores the gross weighing (and a tare when the caller already
// has one), the leave call that stores the tare of the second weighing, and
// the look-ups by id and by card. Every key begins with a small letter.

#include "transfer/Pelta2Calls.h"

#include <QString>

// clang-format off
#define WS_TPT2WHINSIDEWEIGH_KEYS(X) X(idCard, Text) X(carNo, Text) X(id, Text) X(inWeighNo, Text) \
    X(inGrossWeigh, Text) X(inGrossWeighTime, Text) X(inTareWeigh, Text) X(inTareWeighTime, Text) \
    X(inNetWeigh, Text) X(impurities, Text) X(flag, Text) X(mark, Text) X(mark2, Text) X(goodsId, Text) \
    X(goodsName, Text) X(loadId, Text) X(loadName, Text) X(loadId2, Text) X(loadName2, Text) X(weighPerson, Text) \
    X(employeeId, Text) X(weighPerson2, Text) X(employeeId2, Text) X(remark, Text) X(createTime, Text)
// clang-format on

// An inside weighing; loadId/loadName is the load place, loadId2/loadName2
// the unload place.
struct TPT2WhInsideWeigh : TPT2RecordHead {
    WS_TPT2WHINSIDEWEIGH_KEYS(WS_CALL_FIELD)
};

#define WS_KEY_TPT2WHINSIDEWEIGH(name, read)                                                                           \
    FurtherCalls::Key<TPT2WhInsideWeigh>{#name, &TPT2WhInsideWeigh::name, FurtherCalls::Read::read},
inline constexpr FurtherCalls::Key<TPT2WhInsideWeigh> TPT2WhInsideWeighKeys[] = {
    WS_TPT2WHINSIDEWEIGH_KEYS(WS_KEY_TPT2WHINSIDEWEIGH)};

namespace UnitPelta2_WhInsideWeigh {

inline const QString WeighSaved = QStringLiteral("内转称重回写皮重成功");

bool PT2ReadWhInsideWeigh(TPT2WhInsideWeigh& inside, const JsonUtil::Json& item);

// "api/sys/inside/getWhInsideWeighPage", filters idCard, id, inWeighNo.
void PT2GetWhInsideWeighPage(TPT2WhInsideWeigh& query, int pageNum, int pageSize, QString& reply);
// The weighing of inside.id ("api/sys/inside/getWhInsideWeigh").
bool PT2GetWhInsideWeigh(TPT2WhInsideWeigh& inside);
// The weighing of inside.idCard: True when one was read; `code` is 0 also when
// there is none. Without an idCard no request goes.
bool PT2FindWhInsideWeighByIdCard(TPT2WhInsideWeigh& inside);
// Gross weighing ("api/sys/inside/arrive"), with the tare when it is known:
// needs idCard and carNo; sends and stores impurities "0"; id and inWeighNo
// come back.
bool PT2InsideArrive(TPT2WhInsideWeigh& inside);
// Tare weighing ("api/sys/inside/leave"): needs id and inTareWeigh.
bool PT2InsideLeave(TPT2WhInsideWeigh& inside);

} // namespace UnitPelta2_WhInsideWeigh
