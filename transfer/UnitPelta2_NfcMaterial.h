#pragma once
// The NFC cards of the phase-2 back-end and what each is bound to: the
// look-up of a card and its marking as used.

#include "transfer/Pelta2Calls.h"

#include <QString>

// clang-format off
#define WS_TPT2NFCMATERIAL_KEYS(X) X(id, Text) X(goodsId, Text) X(goodsName, Text) X(loadId1, Text) \
    X(loadName1, Text) X(loadId2, Text) X(loadName2, Text) X(nfcSequence, Text) X(NFCId, None) \
    X(serialNumber, Text) X(flag, Text) X(isTare, Text) X(carType, Text) X(shipNo, Text) X(carNo, Text) \
    X(deliverId, Text) X(consignorId, Text) X(consignorName, Text) X(remark, Text) X(project, Text)
// clang-format on

// A phase-2 NFC card and its binding. This back-end calls the card number
// "nfcSequence": the reader puts it into both nfcSequence and NFCId.
// loadId1/loadName1 is the load place, loadId2/loadName2 the unload place,
// flag "1" once the card is used up, project the phase.
struct TPT2NFCMaterial : TPT2RecordHead {
    WS_TPT2NFCMATERIAL_KEYS(WS_CALL_FIELD)
};

#define WS_KEY_TPT2NFCMATERIAL(name, read)                                                                             \
    FurtherCalls::Key<TPT2NFCMaterial>{#name, &TPT2NFCMaterial::name, FurtherCalls::Read::read},
inline constexpr FurtherCalls::Key<TPT2NFCMaterial> TPT2NFCMaterialKeys[] = {
    WS_TPT2NFCMATERIAL_KEYS(WS_KEY_TPT2NFCMATERIAL)};

namespace UnitPelta2_NfcMaterial {

// The phase a card without a project belongs to.
inline const QString SecondPhase = QStringLiteral("二期");

bool PT2ReadNfcMaterial(TPT2NFCMaterial& card, const JsonUtil::Json& item);

// "api/sys/getNfcMaterialPage", filters flag, nfcSequence (NFCId when set,
// else nfcSequence), serialNumber, goodsId.
void PT2GetNfcMaterialPage(TPT2NFCMaterial& query, int pageNum, int pageSize, QString& reply);
// The card card.NFCId: True when found (a card without a project gets
// "二期"); an unknown card gives False, `code` 0 and `msg` "uuid不存在".
// Without an NFCId no request goes.
bool PT2FindNfcMaterialByCard(TPT2NFCMaterial& card);
// Marks card.id used ("api/sys/updateNfcMaterial", flag "1"); `code` is not
// reset first. Without an id no request goes.
bool PT2MarkNfcMaterialUsed(TPT2NFCMaterial& card);

} // namespace UnitPelta2_NfcMaterial
