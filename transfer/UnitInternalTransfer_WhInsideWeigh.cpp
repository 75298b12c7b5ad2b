#include "transfer/UnitInternalTransfer_WhInsideWeigh.h"

namespace UnitInternalTransfer_WhInsideWeigh {
namespace {

using namespace UnitInternalTransfer::Calls;
using I = TITWhInsideWeigh;

} // namespace

bool ITWhInsideWeighFromJSON(I& inside, const Json& item) {
    return readRecord<I>(inside, item, TITWhInsideWeighKeys);
}

void ITWhInsideWeighList(I& query, int pageNumber, int pageSize, QString& reply) {
    static constexpr RecordKey<I> Filters[] = {{"idCard", &I::idCard}, {"id", &I::id}, {"inWeighNo", &I::InWeighNo}};
    listQuery<I>(query, "api/inside/list", Filters, pageNumber, pageSize, reply);
}

bool ITWhInsideWeighGetByIdCard(I& inside) {
    static constexpr LookupRow<I> Row{ITWhInsideWeighList,
                                      &I::idCard,
                                      "idCard",
                                      &I::id,
                                      Source::List,
                                      ITWhInsideWeighFromJSON,
                                      "ITWhInsideWeigh_idCard",
                                      "ITWhInsideWeigh_idCard"};
    I query;
    query.idCard = inside.idCard;
    return lookup<I>(inside, query, Row).result;
}

bool ITWhInsideWeighArrive(I& inside) {
    static constexpr QString I::*Required[] = {&I::idCard, &I::carNo};
    static constexpr QString I::*Cleared[] = {&I::id, &I::InWeighNo};
    static constexpr BodyKey<I> Body[] = {
        {"idCard", &I::idCard, Send::Stored},
        {"carNo", &I::carNo, Send::Stored},
        {"inGrossWeigh", &I::InGrossWeigh, Send::Stored},
        fixedText<I>("impurities", "0"),
        {"mark2", &I::mark2, Send::StoredWhenSet},
        {"goodsId", &I::goodsId, Send::Stored},
        {"goodsName", &I::goodsName, Send::Stored},
        {"loadId", &I::loadId, Send::Stored},
        {"loadName", &I::loadName, Send::Stored},
        {"loadId2", &I::loadId2, Send::StoredWhenSet},
        {"loadName2", &I::loadName2, Send::StoredWhenSet},
        {"remark", &I::remark, Send::StoredWhenSet},
    };
    const Exchange x =
        action<I>(inside, {"api/inside/arrive_app", Required, Cleared, Body}, [&inside](const Json& answer) {
            const Json& result = resultObject(answer);
            inside.id = JsonUtil::text(result, "id");
            inside.InWeighNo = JsonUtil::text(result, "inWeighNo");
            inside.msg = WeighSaved;
            return Found::Yes;
        });
    if (x.sent()) {
        inside.Impurities = QStringLiteral("0"); // what was sent
    }
    const QString logName = QStringLiteral("ITWhInsideWeigh_arrive");
    if (x.outcome == Outcome::Failed) {
        log(x.error, logName);
    }
    if (x.outcome == Outcome::Refused || x.outcome == Outcome::Failed) {
        log(x.bodyText, logName);
        log(x.answerText, logName);
    }
    return x.result;
}

bool ITWhInsideWeighLeave(I& inside) {
    static constexpr QString I::*Required[] = {&I::id, &I::InTareWeigh};
    static constexpr BodyKey<I> Body[] = {
        {"id", &I::id, Send::Stored}, {"inTareWeigh", &I::InTareWeigh, Send::Stored}, {"mark", &I::mark, Send::Stored}};
    const Exchange x = action<I>(inside, {"api/inside/leave", Required, {}, Body}, [&inside](const Json&) {
        inside.msg = WeighSaved;
        return Found::Yes;
    });
    if (x.outcome == Outcome::Failed) {
        const QString logName = QStringLiteral("ITWhInsideWeigh_leave");
        log(x.error, logName);
        log(x.bodyText, logName);
        log(x.answerText, logName);
    }
    return x.result;
}

bool ITWhInsideWeighEditUnloadPlace(I& inside) {
    static constexpr QString I::*Required[] = {&I::id};
    static constexpr BodyKey<I> Body[] = {
        {"id", &I::id, Send::Stored},
        fixedText<I>("flag", "3"),
        {"loadId2", &I::loadId2, Send::Stored},
        {"loadName2", &I::loadName2, Send::Stored},
    };
    return action<I>(inside, {"api/inside/edit_app", Required, {}, Body},
                     [&inside](const Json&) {
                         inside.msg = QStringLiteral("修改卸载地成功");
                         return Found::Yes;
                     })
        .result;
}

} // namespace UnitInternalTransfer_WhInsideWeigh
