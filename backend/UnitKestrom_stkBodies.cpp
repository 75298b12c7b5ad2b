/*
 * Builds the JSON bodies for listing and saving purchase stock-in and sale stock-out bills, and
 * reads such bills back from JSON. Constant tables pair each JSON key with a record field; the
 * save builders apply them in groups and add the computed values in between. StkAmountsOf works
 * those out once per bill, so the header totals and the single goods line carry the same figures.
 * The bodies are returned to the caller, and the readers fill a record the caller owns.
 */
#include "backend/UnitKestrom_stk.h"

#include "backend/KestromBodies.h"
#include "foundation/NumberFormat.h"

namespace UnitKestrom_stk {
namespace {

using UnitKestrom::addBodyKey;
using UnitKestrom::addBodyKeys;
using UnitKestrom::BodyKey;
using UnitKestrom::Send;
using V = TVCarWeightInfo;

const QString Money = QStringLiteral("0.####");

// Refills a record that may still hold an earlier bill: msg and the spare texts are emptied, then
// each listed field is overwritten through its member pointer. An item that is not a JSON object
// returns before the clearing, so the record keeps its old contents.
template <class Rec> void readBill(Rec& rec, std::span<const RecordKey<Rec>> keys, const Json& item) {
    if (!item.is_object()) {
        return;
    }
    rec.msg.clear();
    for (QString& s : rec.spare) {
        s.clear();
    }
    for (const auto& k : keys) {
        rec.*(k.field) = JsonUtil::text(item, k.key);
    }
}

// The page filters are marked WhenNotEmpty, unlike the save tables below, whose keys are all
// marked Always.
constexpr BodyKey<TStkInPurchase> StkInPageKeys[] = {
    {"arrivalBillNo", &TStkInPurchase::arrivalBillNo, Send::WhenNotEmpty},
    {"billId", &TStkInPurchase::billId, Send::WhenNotEmpty},
    {"billNo", &TStkInPurchase::billNo, Send::WhenNotEmpty},
};

constexpr BodyKey<TStkOutSale> StkOutPageKeys[] = {
    {"sourceVoucherId", &TStkOutSale::sourceVoucherId, Send::WhenNotEmpty},
    {"billId", &TStkOutSale::billId, Send::WhenNotEmpty},
    {"billNo", &TStkOutSale::billNo, Send::WhenNotEmpty},
};

// Keys and fields do not match by name everywhere: arrivalBillNo takes the entry's billNo here,
// and the sale header further down fills sourceVoucherId from billId.
constexpr BodyKey<V> StkInHeadKeys[] = {
    {"sourceVoucherId", &V::sourceVoucherId, Send::Always},
    {"arrivalBillNo", &V::billNo, Send::Always},
    {"tissueId", &V::tissueId, Send::Always},
    {"tissueName", &V::tissueName, Send::Always},
};
constexpr BodyKey<V> StkInPartyKeys[] = {
    {"stockId", &V::stockId, Send::Always},
    {"stockName", &V::stockName, Send::Always},
    {"partnerId", &V::partnerId, Send::Always},
    {"partnerName", &V::partnerName, Send::Always},
    {"settlePartnerId", &V::settlePartnerId, Send::Always},
    {"settlePartnerName", &V::settlePartnerName, Send::Always},
    {"totalQuantity", &V::netWeight, Send::Always},
};
constexpr BodyKey<V> StkInLineKeys[] = {
    {"entrySourceVoucherEntryId", &V::sourceVoucherEntryId, Send::Always},
    {"tissueId", &V::tissueId, Send::Always},
    {"stockId", &V::stockId, Send::Always},
    {"stockName", &V::stockName, Send::Always},
    {"materialId", &V::materialId, Send::Always},
    {"materialNo", &V::materialNo, Send::Always},
    {"materialName", &V::materialName, Send::Always},
    {"materialSpec", &V::materialSpec, Send::Always},
    {"unitName", &V::unitName, Send::Always},
    {"basePrice", &V::basePrice, Send::Always},
    {"taxRate", &V::taxRate, Send::Always},
    {"taxPrice", &V::taxPrice, Send::Always},
    {"baseQuantity", &V::netWeight, Send::Always},
};

constexpr BodyKey<V> StkOutHeadKeys[] = {
    {"sourceVoucherId", &V::billId, Send::Always},
    {"sourceVoucherCode", &V::billNo, Send::Always},
    {"tissueId", &V::tissueId, Send::Always},
    {"tissueName", &V::tissueName, Send::Always},
};
constexpr BodyKey<V> StkOutPartyKeys[] = {
    {"areaId", &V::areaId, Send::Always},
    {"areaName", &V::areaName, Send::Always},
    {"projectId", &V::projectId, Send::Always},
    {"projectName", &V::projectName, Send::Always},
    {"saleType", &V::saleType, Send::Always},
    {"saleArea", &V::saleArea, Send::Always},
    {"transportType", &V::transportType, Send::Always},
    {"transportFee", &V::transportFee, Send::Always},
    {"stockGroupId", &V::stockGroupId, Send::Always},
    {"stockGroupName", &V::stockGroupName, Send::Always},
    {"stockId", &V::stockId, Send::Always},
    {"stockName", &V::stockName, Send::Always},
    {"partnerId", &V::partnerId, Send::Always},
    {"partnerName", &V::partnerName, Send::Always},
    {"settlePartnerId", &V::settlePartnerId, Send::Always},
    {"settlePartnerName", &V::settlePartnerName, Send::Always},
    {"totalQuantity", &V::netWeight, Send::Always},
};
// bagFlag goes out for bulk goods too, while the bag details are added only when isBagged holds.
constexpr BodyKey<V> StkOutLineKeys[] = {
    {"tissueId", &V::tissueId, Send::Always},         {"stockId", &V::stockId, Send::Always},
    {"stockName", &V::stockName, Send::Always},       {"materialId", &V::materialId, Send::Always},
    {"materialNo", &V::materialNo, Send::Always},     {"materialName", &V::materialName, Send::Always},
    {"materialSpec", &V::materialSpec, Send::Always}, {"unitName", &V::unitName, Send::Always},
    {"bagFlag", &V::bagFlag, Send::Always},
};
constexpr BodyKey<V> StkOutBagKeys[] = {
    {"bagGg", &V::bagGg, Send::Always},
    {"bagError", &V::bagError, Send::Always},
    {"bagQuantity", &V::bagQuantity, Send::Always},
};
// bagGg and bagError also appear in StkOutBagKeys, so this table has to be applied second for the
// material's values to win. bagQuantity is not listed here and stays the entry's.
constexpr BodyKey<TBaseMaterial> MaterialBagKeys[] = {
    {"bagGg", &TBaseMaterial::bagGg, Send::Always},       {"bagError", &TBaseMaterial::bagError, Send::Always},
    {"bagSzId", &TBaseMaterial::bagSzId, Send::Always},   {"bagSzName", &TBaseMaterial::bagSzName, Send::Always},
    {"bagBzwId", &TBaseMaterial::bagBzwId, Send::Always}, {"bagBzwName", &TBaseMaterial::bagBzwName, Send::Always},
};
constexpr BodyKey<V> PriceKeys[] = {
    {"basePrice", &V::basePrice, Send::Always},
    {"taxRate", &V::taxRate, Send::Always},
    {"taxPrice", &V::taxPrice, Send::Always},
    {"baseQuantity", &V::netWeight, Send::Always},
};

void addText(Json& body, const char* key, const QString& text) {
    addBodyKey(body, key, text, Send::Always);
}

} // namespace

// ---- figures and bodies -------------------------------------------------

bool isBagged(const V& rec) {
    // Only the exact text "1" after trimming counts as bagged; an empty flag or "01" is treated as
    // bulk.
    return rec.bagFlag.trimmed() == QLatin1String("1");
}

// Both amounts are the net weight times a unit price, basePrice for money and taxPrice for
// taxMoney; the tax rate plays no part. A net weight of 12.5 with prices of 300 and 339 gives 3750
// and 4237.5.
StkAmounts StkAmountsOf(const V& rec) {
    StkAmounts a;
    a.netText = rec.netWeight.trimmed();
    a.net = NumberFormat::toDouble(a.netText);
    a.money = NumberFormat::format(a.net * NumberFormat::toDouble(rec.basePrice.trimmed()), Money);
    a.taxMoney = NumberFormat::format(a.net * NumberFormat::toDouble(rec.taxPrice.trimmed()), Money);
    // The first ten characters are the date part of a yyyy-MM-dd HH:mm:ss text. An empty weighing
    // time gives an empty bill date.
    a.billDate = rec.carLeaveWeightTime.trimmed().left(10);
    return a;
}

// Either weighing can be the heavy one: a delivering truck arrives full, a collecting one leaves
// full. The values are compared as numbers, since as text "9.5" would rank above "15.2", but the
// trimmed texts themselves are returned. Arriving at 15.2 and leaving at 47.8 gives gross 47.8 and
// tare 15.2.
GrossTare GrossTareOf(const QString& arriveAmount, const QString& leaveAmount) {
    const QString first = arriveAmount.trimmed();
    const QString second = leaveAmount.trimmed();
    if (NumberFormat::toDouble(first) >= NumberFormat::toDouble(second)) {
        return {first, second};
    }
    return {second, first};
}

Json StkInPurchasePageBody(const TStkInPurchase& rec, int pageNum, int pageSize) {
    Json body = UnitKestrom::pageBody(pageNum, pageSize);
    addBodyKeys<TStkInPurchase>(body, rec, StkInPageKeys);
    return body;
}

Json StkOutSalePageBody(const TStkOutSale& rec, int pageNum, int pageSize) {
    Json body = UnitKestrom::pageBody(pageNum, pageSize);
    addBodyKeys<TStkOutSale>(body, rec, StkOutPageKeys);
    return body;
}

Json StkInPurchaseSaveBody(const V& rec) {
    const StkAmounts a = StkAmountsOf(rec);
    Json body = Json::object();
    addBodyKeys<V>(body, rec, StkInHeadKeys);
    addText(body, "billDate", a.billDate);
    addText(body, "billRemark", rec.billRemark);
    addText(body, "isFlag", QStringLiteral("1"));
    addBodyKeys<V>(body, rec, StkInPartyKeys);
    addText(body, "totalMoney", a.money);
    addText(body, "totalTaxMoney", a.taxMoney);
    Json line = Json::object();
    addBodyKeys<V>(line, rec, StkInLineKeys);
    addText(line, "baseMoney", a.money);
    addText(line, "taxMoney", a.taxMoney);
    // The list receives a copy of the line, so the line has to be complete before this point.
    body["stkInPurchaseEntrySaveFormList"] = Json::array({line});
    return body;
}

// material may be null, and the entry's own bag values then stand. For bulk goods it is not looked
// at.
Json StkOutSaleSaveBody(const V& rec, const TBaseMaterial* material) {
    const StkAmounts a = StkAmountsOf(rec);
    Json body = Json::object();
    addBodyKeys<V>(body, rec, StkOutHeadKeys);
    addText(body, "billDate", a.billDate);
    addText(body, "billRemark", rec.billRemark);
    addText(body, "isFlag", QStringLiteral("1"));
    addBodyKeys<V>(body, rec, StkOutPartyKeys);
    addText(body, "totalMoney", a.money);
    addText(body, "totalTaxMoney", a.taxMoney);
    addText(body, "freeItem0", QStringLiteral("订单推送"));
    addText(body, "freeItem1", rec.carNo);
    // This is the net weight parsed and formatted again, so "32.50" becomes 32.5, whereas
    // carNetWeight below is given the entry's text.
    addText(body, "freeItem2", NumberFormat::format(a.net, Money));
    addText(body, "freeItem3", rec.receiveAddress);
    addText(body, "freeItem4", rec.receiveName);
    addText(body, "freeItem5", rec.receivePhone);

    Json line = Json::object();
    addBodyKeys<V>(line, rec, StkOutLineKeys);
    if (isBagged(rec)) {
        addBodyKeys<V>(line, rec, StkOutBagKeys);
        if (material != nullptr) {
            // The material's own bag size and tolerance replace the entry's.
            addBodyKeys<TBaseMaterial>(line, *material, MaterialBagKeys);
        }
    }
    addBodyKeys<V>(line, rec, PriceKeys);
    addText(line, "baseMoney", a.money);
    addText(line, "taxMoney", a.taxMoney);
    addText(line, "carNo", rec.carNo);
    addText(line, "carNetWeight", rec.netWeight);
    const GrossTare gt = GrossTareOf(rec.carArriveWeightAmount, rec.carLeaveWeightAmount);
    addText(line, "carGrossWeight", gt.gross);
    addText(line, "carTareWeight", gt.tare);
    body["outSaleEntrySaveFormList"] = Json::array({line});
    return body;
}

// ---- readers ------------------------------------------------------------

void StkInPurchase_fromJson(TStkInPurchase& rec, const Json& item) {
    // The key table decides which fields are refreshed; apart from msg and spare, a field not
    // listed there keeps its value.
    readBill<TStkInPurchase>(rec, TStkInPurchaseKeys, item);
}

void StkOutSale_fromJson(TStkOutSale& rec, const Json& item) {
    readBill<TStkOutSale>(rec, TStkOutSaleKeys, item);
}

} // namespace UnitKestrom_stk
