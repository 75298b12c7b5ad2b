/*
 * Records the two weighings of a truck at a ship and finds the line that links them. The gross
 * weighing creates a line and puts its id into the caller's record; the tare weighing needs that
 * id to complete the same line. When the id is no longer at hand, the searches by plate or by card
 * fetch it again. A full read by id also takes in the delivery's own data, which is nested in the
 * line.
 */
#include "transfer/UnitPelta2_WhDeliverDetail.h"

namespace UnitPelta2_WhDeliverDetail {
namespace {

using namespace UnitPelta2::Calls;
using L = TPT2WhDeliveryDetails;
using W = TPT2WhWeigh;

// Shared by both searches, which set it when the query succeeded but gave no line.
const QString NoGrossLine = QStringLiteral("未找到 过毛重的车号");

// Only the id of the first line of a search.
bool readId(L& detail, const Json& item) {
    // Taking nothing but the id leaves the other fields of the caller's record, such as a tare
    // weight just measured, untouched by the reader.
    if (!item.is_object()) {
        return false;
    }
    detail.id = JsonUtil::text(item, "id");
    return true;
}

// The new line's id of a gross weighing.
template <class Rec> SuccessStep takeNewId(Rec& rec) {
    // The returned step holds rec by reference, so rec must outlive the exchange. Both callers
    // pass their own parameter and use the step within the same statement.
    return [&rec](const Json& answer) {
        rec.id = JsonUtil::text(dataObject(answer), "id");
        return Found::Yes;
    };
}

// The tare weighing of both ship flows. The line's id is an input here, so it is required and,
// unlike in the gross weighings, missing from Cleared.
bool leaveWeigh(L& detail) {
    static constexpr QString L::*Required[] = {&L::id, &L::deliverId, &L::carNo, &L::tareWeight};
    static constexpr QString L::*Cleared[] = {&L::spare1, &L::listReply};
    static constexpr BodyKey<L> Body[] = {
        {"detailId", &L::id, Send::Trimmed},
        {"deliverId", &L::deliverId, Send::Trimmed},
        {"carNo", &L::carNo, Send::Trimmed},
        {"tareWeight", &L::tareWeight, Send::Trimmed},
        {"planStartDate", &L::planStartDate, Send::Trimmed},
        {"placeId", &L::placeId, Send::Trimmed},
        {"placeName", &L::placeName, Send::Trimmed},
        {"weighPerson2", &L::weighPerson2, Send::Trimmed},
    };
    const Exchange x = action<L>(detail, {"api/sys/leave_weigh", Required, Cleared, Body});
    const QString logName = QStringLiteral("PT2WhDeliveryDetails_leaveWeight_shipOutside");
    logWeighing(x, logName, logName, true);
    return x.result;
}

} // namespace

bool PT2ReadWhDeliveryDetails(L& detail, const Json& item) {
    if (!readRecord<L>(detail, item, TPT2WhDeliveryDetailsKeys)) {
        return false;
    }
    // The line and its delivery share key names, so they are read with separate tables. A "mark"
    // of the line goes into mark, and the "mark" inside "whDeliver" goes into deliverMark; reading
    // both with one table would mix them up.
    const Json* deliver = JsonUtil::member(item, "whDeliver");
    return deliver != nullptr && readRecord<L>(detail, *deliver, TPT2WhDeliveryDetailsDeliverKeys);
}

void PT2GetWhDeliverDetailPage(L& query, int pageNum, int pageSize, QString& reply) {
    static constexpr RecordKey<L> Filters[] = {
        {"deliverId", &L::deliverId}, {"carNo", &L::carNo}, {"flag", &L::flag}, {"idCard", &L::idCard}};
    listQuery<L>(query, "api/sys/getWhDeliverDetailPage", Filters, pageNum, pageSize, reply);
}

bool PT2GetWhDeliverDetail(L& detail) {
    static constexpr QString L::*Required[] = {&L::id};
    static constexpr BodyKey<L> Body[] = {{"id", &L::id, Send::Trimmed}};
    const Exchange x =
        action<L>(detail, {"api/sys/getWhDeliverDetail", Required, {}, Body}, [&detail](const Json& answer) {
            // A line without its delivery would leave the ship, goods and supplier fields
            // unfilled, so it counts as an error and not as a line found.
            if (!PT2ReadWhDeliveryDetails(detail, dataObject(answer))) {
                throw CallError("返回数据缺少whDeliver");
            }
            return Found::Yes;
        });
    const QString logName = QStringLiteral("PT2WhDeliverDetail_id");
    // The error comes first, then the request for a refused or failed exchange, then the answer if
    // a request went out. A success therefore leaves only the answer in the log.
    if (x.outcome == Outcome::Failed) {
        log(x.error, logName);
    }
    if (x.outcome == Outcome::Refused || x.outcome == Outcome::Failed) {
        log(x.bodyText, logName);
    }
    if (x.sent()) {
        log(x.answerText, logName);
    }
    return x.result;
}

bool PT2FindGrossDetailByCarNo(L& detail) {
    // This row has two keys, the delivery and the plate, since a plate alone could match lines of
    // other deliveries.
    static constexpr LookupRow<L> Row{PT2GetWhDeliverDetailPage,
                                      &L::deliverId,
                                      "deliverId",
                                      &L::id,
                                      Source::List,
                                      readId,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      &L::carNo,
                                      "carNo"};
    L query;
    query.deliverId = detail.deliverId;
    query.carNo = detail.carNo;
    // Flag "1" keeps the search to lines still open after the gross weighing; the flag in the
    // caller's record is not used.
    query.flag = QStringLiteral("1");
    const Exchange x = lookup<L>(detail, query, Row);
    // The query worked but no line matched. The code is set to -1 here so that the caller can tell
    // this from a line found; a refused or failed exchange does not enter this branch and keeps
    // its own message.
    if (x.outcome == Outcome::Success && !x.result) {
        detail.code = -1;
        detail.msg = NoGrossLine;
    }
    if (!detail.msg.isEmpty()) {
        log(detail.msg, QStringLiteral("PT2WhDeliverDetail_carNo"));
    }
    return x.result;
}

bool PT2FindGrossDetailByIdCard(L& detail) {
    // The card number is the single key, and no flag is set in the query, so a line in any state
    // can be the one returned.
    static constexpr LookupRow<L> Row{PT2GetWhDeliverDetailPage, &L::idCard, "idCard", &L::id, Source::List, readId};
    L query;
    query.idCard = detail.idCard;
    const Exchange x = lookup<L>(detail, query, Row);
    // Unlike the search by plate, only the message is set and the code stays as the look-up left
    // it. Callers must go by the result, not by the code, to see that nothing was found.
    if (x.outcome == Outcome::Success && !x.result) {
        detail.msg = NoGrossLine;
    }
    if (!detail.msg.isEmpty()) {
        log(detail.msg, QStringLiteral("PT2WhDeliverDetail_idCard"));
    }
    return x.result;
}

// The weigh record names its fields differently from the request: the plate in carNumber is sent
// as "carNo" and arriveWeigh as "grossWeight". The id is an output, listed in Cleared and filled
// by takeNewId from the answer.
bool PT2ArriveWeighShipOutside(W& weigh) {
    static constexpr QString W::*Required[] = {&W::deliverId, &W::carNumber, &W::arriveWeigh};
    static constexpr QString W::*Cleared[] = {&W::spare1, &W::listReply, &W::id};
    static constexpr BodyKey<W> Body[] = {
        {"deliverId", &W::deliverId, Send::Trimmed},
        {"carNo", &W::carNumber, Send::Trimmed},
        {"grossWeight", &W::arriveWeigh, Send::Trimmed},
        {"weighPerson", &W::weighPerson, Send::Trimmed},
    };
    const Exchange x = action<W>(weigh, {"api/sys/arrive_weigh", Required, Cleared, Body}, takeNewId(weigh));
    const QString logName = QStringLiteral("PT2WhDeliveryDetails_arriveWeight_shipOutside");
    logWeighing(x, logName, logName, true);
    return x.result;
}

bool PT2LeaveWeighShipOutside(L& detail) {
    return leaveWeigh(detail);
}

// Inside and outside departures send the same request and share one log name; the two entry points
// differ only in name.
bool PT2LeaveWeighShipInside(L& detail) {
    return leaveWeigh(detail);
}

// Posts to the same address as the outside-ship arrival but also requires the card, which
// PT2FindGrossDetailByIdCard can later use to find the line again.
bool PT2ArriveWeighShipInside(L& detail) {
    static constexpr QString L::*Required[] = {&L::idCard, &L::deliverId, &L::carNo, &L::grossWeight};
    static constexpr QString L::*Cleared[] = {&L::spare1, &L::listReply, &L::id};
    static constexpr BodyKey<L> Body[] = {
        {"idCard", &L::idCard, Send::Trimmed},
        {"deliverId", &L::deliverId, Send::Trimmed},
        {"carNo", &L::carNo, Send::Trimmed},
        {"grossWeight", &L::grossWeight, Send::Trimmed},
        {"weighPerson", &L::weighPerson, Send::Trimmed},
        {"remark", &L::remark, Send::Trimmed},
        {"mark", &L::mark, Send::TrimmedWhenSet},
        {"tareWeight", &L::tareWeight, Send::TrimmedWhenSet},
        {"planEndDate", &L::planEndDate, Send::TrimmedWhenSet},
        {"placeId", &L::placeId, Send::TrimmedWhenSet},
        {"placeName", &L::placeName, Send::TrimmedWhenSet},
        {"weighPerson2", &L::weighPerson2, Send::TrimmedWhenSet},
    };
    const Exchange x = action<L>(detail, {"api/sys/arrive_weigh", Required, Cleared, Body}, takeNewId(detail));
    const QString logName = QStringLiteral("PT2WhDeliveryDetails_arriveWeight_shipInside");
    logWeighing(x, logName, logName, false);
    return x.result;
}

} // namespace UnitPelta2_WhDeliverDetail
