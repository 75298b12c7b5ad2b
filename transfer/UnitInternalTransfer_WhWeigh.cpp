#include "transfer/UnitInternalTransfer_WhWeigh.h"

#include "foundation/velkLogUnit.h"

namespace UnitInternalTransfer_WhWeigh {
namespace {

using namespace UnitInternalTransfer::Calls;
using W = TITWhWeigh;
using R = TITBaseConsignorRowClass;

// What the weighing and consignor calls write to their logs: on a refusal the
// body (and, for the gross weighing, the answer to the failure log), then
// the answer; on a failure its reason, the body and the answer.
void logExchange(const Exchange& x, const QString& logName, bool bodyLogged, bool failLogAnswer) {
    if (!x.sent()) {
        return;
    }
    if (x.outcome == Outcome::Failed) {
        log(x.error, logName);
        log(x.bodyText, logName);
        log(x.answerText, logName);
        return;
    }
    if (x.outcome == Outcome::Refused && failLogAnswer) {
        velkLogUnit::WriteFailLog(JsonUtil::mask(x.answerText));
    }
    if (bodyLogged) {
        log(x.bodyText, logName);
    }
    log(x.answerText, logName);
}

void readConsignor(R& rowClass, const Json& item, bool withSupplier) {
    if (withSupplier) {
        rowClass.supplierId = JsonUtil::text(item, "supplierId");
        rowClass.supplierName = JsonUtil::text(item, "supplierName");
    }
    rowClass.consignorId = JsonUtil::text(item, "consignorId");
    rowClass.consignorName = JsonUtil::text(item, "consignorName");
}

} // namespace

bool ITWhWeighFromJSON(W& weigh, const Json& item) {
    return readRecord<W>(weigh, item, TITWhWeighKeys);
}

void ITWhWeighList(W& query, int pageNumber, int pageSize, QString& reply) {
    static constexpr RecordKey<W> Filters[] = {{"deliverId", &W::deliverId}, {"id", &W::id}, {"weighNo", &W::weighNo}};
    listQuery<W>(query, "api/weigh/list", Filters, pageNumber, pageSize, reply);
}

void ITWhWeighGetByDeliverId(W& weigh, QString& reply) {
    reply.clear();
    static constexpr LookupRow<W> Row{ITWhWeighList, &W::deliverId,     "deliverId",           &W::id,
                                      Source::List,  ITWhWeighFromJSON, "ITWhWeigh_deliverId", "ITWhWeigh_deliverId"};
    W query;
    query.deliverId = weigh.deliverId;
    const Exchange x = lookup<W>(weigh, query, Row);
    if (x.result) {
        reply = x.answerText;
    }
}

bool ITWhWeighConsignorRowClass(R& rowClass) {
    static constexpr QString R::*Required[] = {&R::supplierId, &R::duringDay};
    static constexpr BodyKey<R> Body[] = {
        fixedNumber<R>("pageSize", 120),
        fixedNumber<R>("pageNumber", 1),
        {"supplierId", &R::supplierId, Send::Trimmed},
        {"duringDay", &R::duringDay, Send::Trimmed},
    };
    const Exchange x =
        action<R>(rowClass, {"api/consignor/row_class/list", Required, {}, Body, CodeAs::Number, Head::Untouched},
                  [&rowClass](const Json& answer) {
                      const Json& list = resultList(answer);
                      if (list.empty()) {
                          return Found::No;
                      }
                      readConsignor(rowClass, recordItem(list.front()), true);
                      return Found::Yes;
                  });
    logExchange(x, QStringLiteral("ITWhWeigh_consignor_rowclass"), !x.result, false);
    if (x.outcome == Outcome::Success && !x.result) {
        return ITWhWeighSelectConsignor(rowClass);
    }
    return x.result;
}

bool ITWhWeighSelectConsignor(R& rowClass) {
    static constexpr QString R::*Required[] = {&R::supplierId};
    static constexpr BodyKey<R> Body[] = {{"supplierId", &R::supplierId, Send::Trimmed}};
    const Exchange x =
        action<R>(rowClass, {"api/weigh/select_consignor", Required, {}, Body, CodeAs::Number, Head::Untouched},
                  [&rowClass](const Json& answer) {
                      const Json& result = resultArray(answer);
                      if (result.empty()) {
                          return Found::No;
                      }
                      readConsignor(rowClass, recordItem(result.front()), false);
                      return Found::Yes;
                  });
    logExchange(x, QStringLiteral("ITWhWeigh_consignor"), !x.result, false);
    return x.result;
}

bool ITWhWeighArrive(W& weigh) {
    static constexpr QString W::*Required[] = {&W::deliverId, &W::carNumber, &W::arriveWeigh};
    static constexpr QString W::*Cleared[] = {&W::id, &W::weighNo};
    static constexpr BodyKey<W> Body[] = {
        {"deliverId", &W::deliverId, Send::Trimmed},     {"deliverNo", &W::deliverNo, Send::Trimmed},
        {"supplierId", &W::supplierId, Send::Trimmed},   {"supplierName", &W::supplierName, Send::Trimmed},
        {"consignorId", &W::consignorId, Send::Trimmed}, {"consignorName", &W::consignorName, Send::Trimmed},
        {"carNumber", &W::carNumber, Send::Trimmed},     {"weigh", &W::arriveWeigh, Send::Trimmed},
        {"goodsId", &W::goodsId, Send::Trimmed},         {"goodsName", &W::goodsName, Send::Trimmed},
        {"goodsName2", &W::goodsName2, Send::Trimmed},   {"gpsPicture", &W::gpsPicture, Send::Trimmed},
    };
    const Exchange x =
        action<W>(weigh, {"api/weigh/arrive_weigh", Required, Cleared, Body}, [&weigh](const Json& answer) {
            const Json& result = resultObject(answer);
            weigh.id = JsonUtil::text(result, "id");
            weigh.weighNo = JsonUtil::text(result, "weighNo");
            return Found::Yes;
        });
    logExchange(x, QStringLiteral("ITWhWeigh_arrive"), x.outcome == Outcome::Refused, true);
    return x.result;
}

bool ITWhWeighLeave(W& weigh) {
    static constexpr QString W::*Required[] = {&W::deliverId, &W::leaveWeigh};
    static constexpr QString W::*Cleared[] = {&W::id};
    static constexpr BodyKey<W> Body[] = {
        {"deliverId", &W::deliverId, Send::Trimmed},
        {"weigh", &W::leaveWeigh, Send::Trimmed},
        {"placeId", &W::placeId, Send::Trimmed},
        {"placeName", &W::placeName, Send::Trimmed},
    };
    const Exchange x = action<W>(weigh, {"api/weigh/leave_weigh", Required, Cleared, Body});
    logExchange(x, QStringLiteral("ITWhWeigh_leave"), x.outcome == Outcome::Refused, false);
    return x.result;
}

} // namespace UnitInternalTransfer_WhWeigh
