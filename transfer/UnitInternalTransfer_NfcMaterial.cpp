/*
 * Looks up, binds and marks NFC cards, and fetches load places with their goods. The key tables of
 * the header drive both the reading and the clearing of records, so a field added there is covered
 * by both. Card calls fill the record and its code and msg, while the load place calls leave those
 * alone and hand back the answer's text. Failures go to a log chosen by each call.
 */
#include "transfer/UnitInternalTransfer_NfcMaterial.h"

namespace UnitInternalTransfer_NfcMaterial {
namespace {

using namespace UnitInternalTransfer::Calls;
using N = TITNFCMaterial;
using P = TITBaseInLoadGood;

const QString CardLog = QStringLiteral("ITNFCMaterial");
const QString PlaceLog = QStringLiteral("ITBaseInLoadGood");

void logFailure(const Exchange& x, const QString& logName) {
    if (x.outcome == Outcome::Failed) {
        log(x.error, logName);
    }
}

} // namespace

void ITNFCMaterialClear(N& card) {
    // The table lists the fields after the head, so code, msg and the other head values survive
    // the clearing.
    for (const ITKey<N>& k : TITNFCMaterialKeys) {
        (card.*k.field).clear();
    }
}

bool ITNFCMaterialFromJSON(N& card, const Json& item) {
    return readRecord<N>(card, item, TITNFCMaterialKeys);
}

bool ITBaseInLoadGoodFromJSON(P& place, const Json& item) {
    return readRecord<P>(place, item, TITBaseInLoadGoodKeys);
}

void ITNFCMaterialList(N& query, int pageNumber, int pageSize, QString& reply) {
    static constexpr RecordKey<N> Filters[] = {
        {"flag", &N::flag}, {"nfcid", &N::NFCId}, {"serialNumber", &N::serialNumber}, {"goodsId", &N::goodsId}};
    const QString body = listQuery<N>(query, "api/nfc/getNFCList", Filters, pageNumber, pageSize, reply);
    // listQuery returns the request body it built; it is logged whatever the answer was.
    log(body, CardLog);
}

bool ITNFCMaterialGetByUuid(N& card) {
    static constexpr LookupRow<N> Row{ITNFCMaterialList, &N::NFCId,    "NFCId",
                                      nullptr,           Source::List, ITNFCMaterialFromJSON};
    // The search runs on a record of its own, which leaves card's other fields out of the filters:
    // a goodsId or flag still in card would otherwise narrow the list.
    N query;
    query.NFCId = card.NFCId;
    query.serialNumber = card.serialNumber;
    return findCard<N>(card, query, Row, FirstPhase);
}

bool ITNFCMaterialGetAll(N& card) {
    static constexpr QString N::*Required[] = {&N::NFCId};
    static constexpr BodyKey<N> Body[] = {
        {"flag", &N::flag, Send::TrimmedWhenSet},
        {"nfcid", &N::NFCId, Send::TrimmedWhenSet},
        {"serialNumber", &N::serialNumber, Send::TrimmedWhenSet},
    };
    const Exchange x = action<N>(card, {"api/nfc/getAllNFC", Required, {}, Body}, [&card](const Json& answer) {
        const Json& result = resultArray(answer);
        if (result.empty()) {
            // Set before returning Found::No, so the caller can show why the call gave False
            // although the back-end answered.
            card.msg = QStringLiteral("nfc未绑定商品");
            return Found::No;
        }
        // The first element alone is used, even if the array holds more. One that is no object
        // fails in recordItem before card is filled.
        ITNFCMaterialFromJSON(card, recordItem(result.front()));
        return Found::Yes;
    });
    const QString logName = QStringLiteral("ITNFCMaterial_ALLNFC");
    // A refusal logs the request and then the answer, a success the answer only, and a failure its
    // reason through logFailure.
    if (x.outcome == Outcome::Refused) {
        log(x.bodyText, logName);
    }
    if (x.outcome == Outcome::Success || x.outcome == Outcome::Refused) {
        log(x.answerText, logName);
    }
    logFailure(x, logName);
    return x.result;
}

bool ITNFCMaterialAddCar(N& card) {
    // A card without its number cannot be bound: refused before any request.
    if (card.NFCId.trimmed().isEmpty()) {
        // The code -1 tells this local refusal from an answer of the back-end. The check trims
        // first, so a number of blanks is refused too.
        card.code = -1;
        card.msg = QStringLiteral("卡号NFCId不能为空");
        log(card.msg, CardLog);
        return false;
    }
    // The card is new, so an id left in the record belongs to an earlier card; kept, it could make
    // a later ITNFCMaterialSetFlag mark that one.
    static constexpr QString N::*Cleared[] = {&N::id};
    static constexpr BodyKey<N> Body[] = {
        fixedText<N>("carType", "0"),
        fixedText<N>("isTare", "0"),
        fixedText<N>("flag", "0"),
        {"nfcid", &N::NFCId, Send::TrimmedWhenSet},
        {"loadId1", &N::loadId1, Send::TrimmedWhenSet},
        {"loadName1", &N::loadName1, Send::TrimmedWhenSet},
        {"goodsId", &N::goodsId, Send::TrimmedWhenSet},
        {"goodsName", &N::goodsName, Send::TrimmedWhenSet},
        {"remark", &N::remark, Send::TrimmedWhenSet},
    };
    // The answer's payload is not read, so id is still empty after a successful bind. A caller
    // that needs it must look the card up again.
    const Exchange x = action<N>(card, {"api/nfc/add", {}, Cleared, Body}, [&card](const Json&) {
        card.msg = QStringLiteral("成功");
        return Found::Yes;
    });
    if (x.outcome == Outcome::Success) {
        log(x.answerText, QStringLiteral("ITNFCMaterial_addCar"));
    }
    logFailure(x, CardLog);
    return x.result;
}

bool ITNFCMaterialSetFlag(N& card) {
    return markCardUsed<N>(card, "api/nfc/update", QStringLiteral("ITNFCMaterial_flag"), CardLog);
}

void ITBaseInLoadGoodByLoadId(P& place, QString& reply) {
    // Emptied before the request, so on every path without a usable answer the caller gets an
    // empty text and not the previous one.
    reply.clear();
    static constexpr QString P::*Required[] = {&P::loadId};
    static constexpr QString P::*Cleared[] = {&P::id};
    static constexpr BodyKey<P> Body[] = {{"loadId", &P::loadId, Send::Trimmed}};
    // Head::Untouched keeps code and msg as they were, so an empty reply is the caller's only sign
    // that nothing was found.
    const Exchange x = action<P>(
        place, {"api/inloadgood/getInLoadGoodByLoadId", Required, Cleared, Body, CodeAs::Text, Head::Untouched},
        [&place](const Json& answer) {
            const Json& result = resultArray(answer);
            if (result.empty()) {
                return Found::No;
            }
            ITBaseInLoadGoodFromJSON(place, recordItem(result.front()));
            return Found::Yes;
        });
    if (x.result) {
        reply = x.answerText;
    }
    logFailure(x, PlaceLog);
}

void ITBaseInLoadGoodCount(QString& reply) {
    reply.clear();
    // action needs a record to work on; this call has neither input nor fields to fill, so a bare
    // head serves and is dropped afterwards.
    TITRecordHead none;
    const Exchange x =
        action<TITRecordHead>(none, {"api/inloadgood/getInLoadGoodCount", {}, {}, {}, CodeAs::Text, Head::Untouched},
                              [](const Json& answer) { return resultArray(answer).empty() ? Found::No : Found::Yes; });
    // An empty array gives Found::No, so reply stays empty and a caller need not parse the text to
    // learn that there are no places.
    if (x.result) {
        reply = x.answerText;
    }
    logFailure(x, PlaceLog);
}

} // namespace UnitInternalTransfer_NfcMaterial
