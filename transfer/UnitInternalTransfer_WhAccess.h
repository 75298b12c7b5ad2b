#pragma once
// The grading assessment of a delivery in the internal-transfer back-end,
// with its grade lines.

#include "transfer/InternalTransferCalls.h"

#include <QString>

#include <vector>

// clang-format off
#define WS_TITWHACCESS_KEYS(X) X(deliverId, Text) X(deliverNo, Text) X(carNumber, Text) X(supplierName, Text) \
    X(consignorName, Text) X(id, Text) X(accessNo, Text) X(accessFlag, Text) X(over60, Text) X(priceAdjust, Text) \
    X(sumAdjust, Text) X(remark, Text) X(createTime, Text) X(flag, Text) X(mark, Text) X(editFlag, Text)
#define WS_TITWHACCESSDETAIL_KEYS(X) X(accessId, Text) X(ord, Text) X(rankId, Text) X(wLevel, Text) X(wRank, Text) \
    X(grade, Text) X(proportion, Weight) X(priceAdjust, Weight)
// clang-format on

// One grade line of an assessment.
struct TITWhAccessDetail {
    WS_TITWHACCESSDETAIL_KEYS(WS_CALL_FIELD)
};

// A grading assessment and its grade lines (at most MaxDetails are kept).
struct TITWhAccess : TITRecordHead {
    static constexpr int MaxDetails = 128;

    WS_TITWHACCESS_KEYS(WS_CALL_FIELD)
    std::vector<TITWhAccessDetail> details;

    int detailCount() const { return static_cast<int>(details.size()); }
};

#define WS_KEY_TITWHACCESS(name, read) ITKey<TITWhAccess>{#name, &TITWhAccess::name, ITRead::read},
#define WS_KEY_TITWHACCESSDETAIL(name, read) ITKey<TITWhAccessDetail>{#name, &TITWhAccessDetail::name, ITRead::read},
inline constexpr ITKey<TITWhAccess> TITWhAccessKeys[] = {WS_TITWHACCESS_KEYS(WS_KEY_TITWHACCESS)};
inline constexpr ITKey<TITWhAccessDetail> TITWhAccessDetailKeys[] = {
    WS_TITWHACCESSDETAIL_KEYS(WS_KEY_TITWHACCESSDETAIL)};

namespace UnitInternalTransfer_WhAccess {

// Reads the grade lines of `detailList` (the first MaxDetails of them; the
// lines read before are dropped) and the head keys. False, with nothing
// changed, for an item that is no JSON object or has no `detailList` array.
bool ITWhAccessFromJSON(TITWhAccess& access, const JsonUtil::Json& item);

// "api/access/list", filters id, deliverId.
void ITWhAccessList(TITWhAccess& query, int pageNumber, int pageSize, QString& reply);

// The assessment of access.deliverId: an empty id afterwards means none was
// read; reply is the answer when one was. Without a deliverId no request goes
// and `msg` says so; an assessment without grade lines fails with a message.
void ITWhAccessGetByDeliverId(TITWhAccess& access, QString& reply);

} // namespace UnitInternalTransfer_WhAccess
