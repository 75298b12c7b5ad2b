/*
 * Runs the inside weighing calls from small tables: a call names the fields it requires, clears
 * and sends, and the shared helpers action, listQuery and lookup carry it out. One record serves
 * as both request and result, so callbacks write the answer back into the fields the caller passed
 * in. An arrive puts id into the record and a leave requires that id, so an arrive or a look-up
 * has to come first.
 */
#include "transfer/UnitPelta2_WhInsideWeigh.h"

namespace UnitPelta2_WhInsideWeigh {
namespace {

using namespace UnitPelta2::Calls;
using I = TPT2WhInsideWeigh;

// A failure's reason, the request and the answer, to the call's log. The
// weighings leave `msg` empty after a failure.
void logFailure(I& inside, const Exchange& x, const QString& logName) {
    log(x.error, logName);
    log(x.bodyText, logName);
    log(x.answerText, logName);
    inside.msg.clear();
}

} // namespace

bool PT2ReadWhInsideWeigh(I& inside, const Json& item) {
    // The key table and the struct's fields expand from one macro list, so a field added there is
    // read here too. The request bodies below are written by hand and do not follow it.
    return readRecord<I>(inside, item, TPT2WhInsideWeighKeys);
}

void PT2GetWhInsideWeighPage(I& query, int pageNum, int pageSize, QString& reply) {
    static constexpr RecordKey<I> Filters[] = {{"idCard", &I::idCard}, {"id", &I::id}, {"inWeighNo", &I::inWeighNo}};
    listQuery<I>(query, "api/sys/inside/getWhInsideWeighPage", Filters, pageNum, pageSize, reply);
}

bool PT2GetWhInsideWeigh(I& inside) {
    static constexpr QString I::*Required[] = {&I::id};
    // id is left out because the body still needs it.
    static constexpr QString I::*Cleared[] = {&I::inWeighNo};
    static constexpr BodyKey<I> Body[] = {{"id", &I::id, Send::Trimmed}};
    const Exchange x =
        action<I>(inside, {"api/sys/inside/getWhInsideWeigh", Required, Cleared, Body}, [&inside](const Json& answer) {
            PT2ReadWhInsideWeigh(inside, dataObject(answer));
            return Found::Yes;
        });
    // Logs the answer of any request that went out, good or bad; the weighings log only when
    // something went wrong.
    if (x.sent()) {
        log(x.answerText, QStringLiteral("PT2WhInsideWeigh_Id"));
    }
    return x.result;
}

bool PT2FindWhInsideWeighByIdCard(I& inside) {
    static constexpr LookupRow<I> Row{PT2GetWhInsideWeighPage,
                                      &I::idCard,
                                      "idCard",
                                      &I::id,
                                      Source::List,
                                      PT2ReadWhInsideWeigh,
                                      "PT2WhInsideWeigh_idCard",
                                      "PT2WhInsideWeigh_idCard"};
    // A fresh query carries the card alone, so an id or inWeighNo left in the caller's record
    // cannot reach the filters.
    I query;
    query.idCard = inside.idCard;
    return lookup<I>(inside, query, Row).result;
}

bool PT2InsideArrive(I& inside) {
    static constexpr QString I::*Required[] = {&I::idCard, &I::carNo};
    // Both come from the answer. An id kept from an earlier weighing could lead a later leave to
    // store its tare on the wrong one.
    static constexpr QString I::*Cleared[] = {&I::id, &I::inWeighNo};
    // impurities is a fixed text, so the caller's own value never reaches the body.
    static constexpr BodyKey<I> Body[] = {
        {"idCard", &I::idCard, Send::Stored},
        {"carNo", &I::carNo, Send::Stored},
        {"inGrossWeigh", &I::inGrossWeigh, Send::Stored},
        fixedText<I>("impurities", "0"),
        {"inTareWeigh", &I::inTareWeigh, Send::Stored},
        {"mark2", &I::mark2, Send::StoredWhenSet},
        {"goodsId", &I::goodsId, Send::Stored},
        {"goodsName", &I::goodsName, Send::Stored},
        {"loadId", &I::loadId, Send::Stored},
        {"loadName", &I::loadName, Send::Stored},
        {"loadId2", &I::loadId2, Send::StoredWhenSet},
        {"loadName2", &I::loadName2, Send::StoredWhenSet},
        {"remark", &I::remark, Send::StoredWhenSet},
        {"inTareWeighTime", &I::inTareWeighTime, Send::TrimmedWhenSet},
    };
    const Exchange x =
        action<I>(inside, {"api/sys/inside/arrive", Required, Cleared, Body}, [&inside](const Json& answer) {
            const Json& data = dataObject(answer);
            inside.id = JsonUtil::text(data, "id");
            inside.inWeighNo = JsonUtil::text(data, "inWeighNo");
            inside.msg = WeighSaved;
            return Found::Yes;
        });
    // A record holding "5" reads "0" once the request is out, but keeps "5" if none was sent.
    if (x.sent()) {
        inside.impurities = QStringLiteral("0"); // what was sent
    }
    const QString logName = QStringLiteral("PT2WhInsideWeigh_arrive");
    // A refusal keeps msg, whereas a failure also logs the error and empties it.
    if (x.outcome == Outcome::Refused) {
        log(x.bodyText, logName);
        log(x.answerText, logName);
    }
    if (x.outcome == Outcome::Failed) {
        logFailure(inside, x, logName);
    }
    return x.result;
}

bool PT2InsideLeave(I& inside) {
    static constexpr QString I::*Required[] = {&I::id, &I::inTareWeigh};
    static constexpr BodyKey<I> Body[] = {{"id", &I::id, Send::Stored},
                                          {"inTareWeigh", &I::inTareWeigh, Send::Stored},
                                          {"weighPerson2", &I::weighPerson2, Send::Stored}};
    // The answer's data is ignored, so inNetWeigh and the like keep their old values until the
    // weighing is read again.
    const Exchange x = action<I>(inside, {"api/sys/inside/leave", Required, {}, Body}, [&inside](const Json&) {
        inside.msg = WeighSaved;
        return Found::Yes;
    });
    if (x.outcome == Outcome::Failed) {
        logFailure(inside, x, QStringLiteral("PT2WhInsideWeigh_leave"));
    }
    return x.result;
}

} // namespace UnitPelta2_WhInsideWeigh
