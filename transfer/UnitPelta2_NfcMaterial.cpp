/*
 * Reads phase-2 card records, pages through them, finds one card by its number and marks it as
 * used. The find runs through the shared look-up, which is given the page query and the reader as
 * a row of functions, so both must keep their signatures. The number travels in NFCId: the page
 * query sends it as "nfcSequence", and the reader copies the answer's "nfcSequence" back into it.
 */
#include "transfer/UnitPelta2_NfcMaterial.h"

namespace UnitPelta2_NfcMaterial {
namespace {

using namespace UnitPelta2::Calls;
using N = TPT2NFCMaterial;

const QString CardLog = QStringLiteral("PT2NFCMaterial");

} // namespace

bool PT2ReadNfcMaterial(N& card, const Json& item) {
    if (!readRecord<N>(card, item, TPT2NFCMaterialKeys)) {
        return false;
    }
    // NFCId is marked None in the key table, so the copy here is what fills it from an answer.
    card.NFCId = card.nfcSequence;
    return true;
}

void PT2GetNfcMaterialPage(N& query, int pageNum, int pageSize, QString& reply) {
    // NFCId, when set, replaces nfcSequence under the same key.
    static constexpr RecordKey<N> Filters[] = {{"flag", &N::flag},
                                               {"nfcSequence", &N::nfcSequence},
                                               {"nfcSequence", &N::NFCId},
                                               {"serialNumber", &N::serialNumber},
                                               {"goodsId", &N::goodsId}};
    const QString body = listQuery<N>(query, "api/sys/getNfcMaterialPage", Filters, pageNum, pageSize, reply);
    log(body, CardLog);
}

bool PT2FindNfcMaterialByCard(N& card) {
    static constexpr LookupRow<N> Row{PT2GetNfcMaterialPage, &N::NFCId,         "NFCId", nullptr,
                                      Source::List,          PT2ReadNfcMaterial};
    // A fresh query keeps a flag, serial number or goods id left in the card from narrowing the
    // search.
    N query;
    query.NFCId = card.NFCId;
    return findCard<N>(card, query, Row, SecondPhase);
}

bool PT2MarkNfcMaterialUsed(N& card) {
    return markCardUsed<N>(card, "api/sys/updateNfcMaterial", QStringLiteral("PT2NFCMaterial_flag"), CardLog);
}

} // namespace UnitPelta2_NfcMaterial
