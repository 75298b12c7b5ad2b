#include "transfer/UnitInternalTransfer_WhDeliveryDetails.h"

namespace UnitInternalTransfer_WhDeliveryDetails {
namespace {

using namespace UnitInternalTransfer::Calls;
using L = TITWhDeliveryDetails;

const QString ErrorLog = QStringLiteral("ITWhDeliveryDetails");

} // namespace

bool ITWhDeliveryDetailsFromJSON(L& detail, const Json& item) {
    return readRecord<L>(detail, item, TITWhDeliveryDetailsKeys);
}

void ITWhDeliveryDetailsList(L& query, int pageNumber, int pageSize, QString& reply) {
    static constexpr RecordKey<L> Filters[] = {{"deliverId", &L::deliverId}, {"id", &L::id}, {"idCard", &L::idCard}};
    listQuery<L>(query, "api/delicer/detail/list", Filters, pageNumber, pageSize, reply);
}

void ITWhDeliveryDetailsGetByIdCard(L& detail, QString& reply) {
    reply.clear();
    static constexpr LookupRow<L> Row{ITWhDeliveryDetailsList,
                                      &L::idCard,
                                      "idCard",
                                      &L::id,
                                      Source::Array,
                                      ITWhDeliveryDetailsFromJSON,
                                      "ITWhDeliveryDetails_idCard",
                                      "ITWhDeliveryDetails"};
    L query;
    query.idCard = detail.idCard;
    const Exchange x = lookup<L>(detail, query, Row);
    if (x.result) {
        reply = x.answerText;
    }
}

bool ITWhDeliveryDetailsInShipWeight(L& detail) {
    static constexpr QString L::*Required[] = {&L::deliverId, &L::idCard};
    static constexpr QString L::*Cleared[] = {&L::id};
    static constexpr BodyKey<L> Body[] = {
        {"idCard", &L::idCard, Send::Trimmed},
        {"deliverId", &L::deliverId, Send::Trimmed},
        {"consignorId", &L::consignorId, Send::Trimmed},
        {"consignorName", &L::consignorName, Send::Trimmed},
        {"goodsId", &L::goodsId, Send::Trimmed},
        {"goodsName", &L::goodsName, Send::Trimmed},
        {"carNo", &L::carNo, Send::Trimmed},
        {"grossWeight", &L::grossWeight, Send::Trimmed},
        {"mark", &L::mark, Send::TrimmedWhenSet},
        {"placeId", &L::placeId, Send::TrimmedWhenSet},
        {"placeName", &L::placeName, Send::TrimmedWhenSet},
        {"remark", &L::remark, Send::TrimmedWhenSet},
    };
    const Exchange x =
        action<L>(detail, {"api/weigh/inShipWeight", Required, Cleared, Body}, [&detail](const Json& answer) {
            const Json& result = resultObject(answer);
            detail.planStartDate = JsonUtil::text(result, "planStartDate").left(19);
            detail.id = JsonUtil::text(result, "id");
            return Found::Yes;
        });
    if (x.outcome == Outcome::Failed) {
        log(x.error, ErrorLog);
    }
    if (x.sent()) {
        const QString logName = QStringLiteral("ITWhDeliveryDetails_inShipWeight");
        log(x.bodyText, logName);
        log(x.answerText, logName);
    }
    return x.result;
}

bool ITWhDeliveryDetailsOutShipWeight(L& detail) {
    static constexpr QString L::*Required[] = {&L::deliverId, &L::carNo};
    static constexpr BodyKey<L> Body[] = {
        {"deliverId", &L::deliverId, Send::Trimmed}, {"planStartDate", &L::planStartDate, Send::DateTime},
        {"carNo", &L::carNo, Send::Trimmed},         {"tareWeight", &L::tareWeight, Send::Trimmed},
        {"placeId", &L::placeId, Send::Trimmed},     {"placeName", &L::placeName, Send::Trimmed},
        {"mark", &L::mark, Send::TrimmedWhenSet},
    };
    const Exchange x = action<L>(detail, {"api/weigh/outShipWeight", Required, {}, Body});
    logWeighing(x, QStringLiteral("ITWhDeliveryDetails_outShipWeight"), ErrorLog, true);
    return x.result;
}

} // namespace UnitInternalTransfer_WhDeliveryDetails
