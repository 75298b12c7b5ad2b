#pragma once
// The NFC cards of the internal-transfer back-end and what each card is bound
// to (goods, load and unload places, a vehicle or a ship, the project phase),
// and the load places with their goods.

#include "transfer/InternalTransferCalls.h"

#include <QString>

// clang-format off
#define WS_TITNFCMATERIAL_KEYS(X) X(id, Text) X(goodsId, Text) X(goodsName, Text) X(loadId1, Text) \
    X(loadName1, Text) X(loadId2, Text) X(loadName2, Text) X(NFCId, Text) X(serialNumber, Text) X(flag, Text) \
    X(isTare, Text) X(carType, Text) X(shipNo, Text) X(carNo, Text) X(deliverId, Text) X(consignorId, Text) \
    X(consignorName, Text) X(remark, Text) X(project, Text)
#define WS_TITBASEINLOADGOOD_KEYS(X) X(id, Text) X(loadId, Text) X(loadNo, Text) X(loadName, Text) \
    X(loadGoodCount, Count) X(goodsId, Text) X(goodsCode, Text) X(goodsName, Text) X(flag, Text)
// clang-format on

// An NFC card and its binding. NFCId is the card number (sent as "nfcid"),
// loadId1/loadName1 the load place, loadId2/loadName2 the unload place, flag
// "1" once the card is used up or unbound, carType "0" a vehicle card and "1"
// a ship card, project the phase ("一期" or "二期").
struct TITNFCMaterial : TITRecordHead {
    WS_TITNFCMATERIAL_KEYS(WS_CALL_FIELD)
};

// One load place with one of its goods.
struct TITBaseInLoadGood : TITRecordHead {
    WS_TITBASEINLOADGOOD_KEYS(WS_CALL_FIELD)
};

#define WS_KEY_TITNFCMATERIAL(name, read) ITKey<TITNFCMaterial>{#name, &TITNFCMaterial::name, ITRead::read},
#define WS_KEY_TITBASEINLOADGOOD(name, read) ITKey<TITBaseInLoadGood>{#name, &TITBaseInLoadGood::name, ITRead::read},
inline constexpr ITKey<TITNFCMaterial> TITNFCMaterialKeys[] = {WS_TITNFCMATERIAL_KEYS(WS_KEY_TITNFCMATERIAL)};
inline constexpr ITKey<TITBaseInLoadGood> TITBaseInLoadGoodKeys[] = {
    WS_TITBASEINLOADGOOD_KEYS(WS_KEY_TITBASEINLOADGOOD)};

namespace UnitInternalTransfer_NfcMaterial {

// The phase a card without a project belongs to.
inline const QString FirstPhase = QStringLiteral("一期");

// Empties every field after the head.
void ITNFCMaterialClear(TITNFCMaterial& card);
bool ITNFCMaterialFromJSON(TITNFCMaterial& card, const JsonUtil::Json& item);
bool ITBaseInLoadGoodFromJSON(TITBaseInLoadGood& place, const JsonUtil::Json& item);

// "api/nfc/getNFCList", filters flag, nfcid (NFCId), serialNumber, goodsId.
void ITNFCMaterialList(TITNFCMaterial& query, int pageNumber, int pageSize, QString& reply);

// The card of card.NFCId (and serialNumber when set). True when found (a
// card without a project gets "一期"); an unknown card gives False, `code` 0
// and `msg` "uuid不存在". Without an NFCId no request goes.
bool ITNFCMaterialGetByUuid(TITNFCMaterial& card);
// The binding of card.NFCId ("api/nfc/getAllNFC"); none gives False, `code` 0
// and `msg` "nfc未绑定商品"; a first element that is no JSON object fails with
// its reason in `msg` and the log "ITNFCMaterial_ALLNFC".
bool ITNFCMaterialGetAll(TITNFCMaterial& card);
// Binds a new vehicle card ("api/nfc/add"). Without an NFCId no request goes:
// False, `code` -1 and `msg` says so.
bool ITNFCMaterialAddCar(TITNFCMaterial& card);
// Marks card.id used up ("api/nfc/update"); `code` is not reset first.
bool ITNFCMaterialSetFlag(TITNFCMaterial& card);

// The first goods of place.loadId ("api/inloadgood/getInLoadGoodByLoadId"):
// reply is the answer when there is one (a first element that is no JSON
// object is none, logged with its reason). `code` and `msg` are not touched.
void ITBaseInLoadGoodByLoadId(TITBaseInLoadGood& place, QString& reply);
// The load places with their goods count ("api/inloadgood/getInLoadGoodCount"):
// reply is the answer when it lists any, else empty.
void ITBaseInLoadGoodCount(QString& reply);

} // namespace UnitInternalTransfer_NfcMaterial
