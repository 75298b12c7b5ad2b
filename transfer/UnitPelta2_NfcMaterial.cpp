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
    N query;
    query.NFCId = card.NFCId;
    const Exchange x = lookup<N>(card, query, Row);
    if (x.result && card.project.isEmpty()) {
        card.project = SecondPhase;
    }
    if (x.outcome == Outcome::Success && !x.result) {
        card.msg = QStringLiteral("uuid不存在");
    }
    return x.result;
}

bool PT2MarkNfcMaterialUsed(N& card) {
    static constexpr QString N::*Required[] = {&N::id};
    static constexpr BodyKey<N> Body[] = {{"id", &N::id, Send::Stored}, fixedText<N>("flag", "1")};
    const Exchange x = action<N>(card, {"api/sys/updateNfcMaterial", Required, {}, Body, CodeAs::Text, Head::NoReset},
                                 [&card](const Json&) {
                                     card.msg = QStringLiteral("修改成功");
                                     return Found::Yes;
                                 });
    if (x.outcome == Outcome::Success) {
        log(x.answerText, QStringLiteral("PT2NFCMaterial_flag"));
    }
    if (x.outcome == Outcome::Failed) {
        log(x.error, CardLog);
    }
    return x.result;
}

} // namespace UnitPelta2_NfcMaterial
