// The calls that record the station's weighings of a cement entry.

#include "backend/KestromBodies.h"
#include "backend/KestromCalls.h"
#include "backend/UnitKestrom.h"
#include "foundation/velkLogUnit.h"

namespace UnitKestrom {
namespace {

using V = TVCarWeightInfo;

// What the second weighings copy back from the answer's "data".
constexpr RecordKey<V> PurTwiceReadBack[] = {
    {"grossWeight", &V::grossWeight},
    {"tareWeight", &V::tareWeight},
    {"netWeight", &V::netWeight},
    {"sourceVoucherId", &V::sourceVoucherId},
    {"sourceVoucherEntryId", &V::sourceVoucherEntryId},
    {"billRemark", &V::billRemark},
};
constexpr RecordKey<V> SalTwiceReadBack[] = {
    {"grossWeight", &V::grossWeight},
    {"tareWeight", &V::tareWeight},
    {"netWeight", &V::netWeight},
    {"billRemark", &V::billRemark},
};

// Posts the body; True on answer code "0" (then `code` 0 and the read-back
// fields copied from "data" when it is an object). On another code `msg`
// takes the answer's message and `code` stays as it was. `outcome` tells the
// three apart as the post saw them.
//
// Without an answer of the back-end's own (a time-out, a lost connection, an
// HTTP error status, an unreadable text, an answer without a code of its
// own) the weighing may have been recorded all the same: the request goes to
// the fail log, so that it can be checked by hand. A refusal recorded nothing
// and is not logged there.
bool weighCall(V& rec, const QString& path, const Json& body, const QString& tag,
               std::span<const RecordKey<V>> readBack = {}) {
    const QString response = Calls::post(path, body, rec.outcome);
    bool result = false;
    if (response.isEmpty()) {
        rec.outcome = CallOutcome::NoAnswer;
    } else {
        const Calls::Answer answer = Calls::parseAnswer(response);
        if (!answer.readable) {
            rec.outcome = CallOutcome::NoAnswer;
            rec.msg = answer.error;
            Calls::logError(rec.msg, tag);
        } else if (answer.ok) {
            result = true;
            rec.code = 0;
            // A missing "data" leaves the fields as they were.
            if (const Json* data = JsonUtil::member(answer.json, "data"); data != nullptr && data->is_object()) {
                for (const auto& k : readBack) {
                    rec.*(k.field) = JsonUtil::text(*data, k.key);
                }
            }
        } else {
            rec.msg = answer.msg;
        }
    }
    Calls::logJson(response, tag);
    if (rec.outcome == CallOutcome::NoAnswer) {
        velkLogUnit::WriteFailLog(tag + QStringLiteral(" 无应答,称重可能已记录 车号:") + rec.carNo.trimmed() +
                                  QStringLiteral(" 原因:") +
                                  (response.isEmpty() ? QStringLiteral("后台无应答") : rec.msg) +
                                  QStringLiteral(" 请求参数:") + JsonUtil::mask(JsonUtil::dump(body)));
    }
    return result;
}

} // namespace

bool VCarWeightInfo_baseCarLog(V& rec) {
    return weighCall(rec, QStringLiteral("api/sys/saveBaseCarLog"), BaseCarLogBody(rec),
                     QStringLiteral("VCarWeightInfo_baseCarLog"));
}

bool VCarWeightInfo_purOnceWeigh(V& rec) {
    return weighCall(rec, QStringLiteral("api/sys/pur/onceWeigh"), FirstWeighBody(rec),
                     QStringLiteral("VCarWeightInfo_purOnceWeigh"));
}

bool VCarWeightInfo_salFirstWeigh(V& rec) {
    return weighCall(rec, QStringLiteral("api/sys/sal/firstWeigh"), FirstWeighBody(rec),
                     QStringLiteral("VCarWeightInfo_salFirstWeigh"));
}

bool VCarWeightInfo_purTwiceWeigh(V& rec) {
    return weighCall(rec, QStringLiteral("api/sys/pur/twiceWeigh"), PurTwiceWeighBody(rec),
                     QStringLiteral("VCarWeightInfo_purTwiceWeigh"), PurTwiceReadBack);
}

bool VCarWeightInfo_salTwiceWeigh(V& rec) {
    return weighCall(rec, QStringLiteral("api/sys/sal/secondWeigh"), SalTwiceWeighBody(rec),
                     QStringLiteral("VCarWeightInfo_salTwiceWeigh"), SalTwiceReadBack);
}

} // namespace UnitKestrom
