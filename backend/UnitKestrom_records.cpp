/*
 * Translates between the plant's records and the back-end's JSON, in both directions; no request
 * is sent from here. On the way out, a body builder starts an object, usually with the paging
 * keys, and runs a key table over the record, where each key's Send rule decides whether and in
 * what form a field travels. On the way in, a reader fills the record's fields from one JSON item
 * by the key tables of the header. Nothing is kept between calls: all data lives in the record and
 * the body passed along.
 */
#include "backend/UnitKestrom.h"

#include "backend/KestromBodies.h"
#include "foundation/NumberFormat.h"
#include "foundation/velkLogUnit.h"

#include <QStringList>

namespace UnitKestrom {
namespace {

using V = TVCarWeightInfo;

// Reads every key of the table from the item as text into its field.
template <class Rec> void readKeys(Rec& rec, std::span<const RecordKey<Rec>> keys, const Json& item, bool trim) {
    // Assigns every field of the table, whatever it held before. Callers have to name Rec, because
    // it can't be deduced from an array passed as a span.
    for (const auto& k : keys) {
        const QString text = JsonUtil::text(item, k.key);
        rec.*(k.field) = trim ? text.trimmed() : text;
    }
}

// The numbers of an entry that the station computes with.
constexpr QString V::*NormalisedNumbers[] = {&V::transportFee, &V::bagQuantity, &V::baseQuantity,
                                             &V::basePrice,    &V::taxRate,     &V::taxPrice};

// A blank field leaves its key out of the body. Text left over from an earlier read is sent as
// well, so a record used as a filter should start out empty.
constexpr BodyKey<TBaseStock> StockPageKeys[] = {
    {"stockId", &TBaseStock::stockId, Send::WhenNotEmpty},
    {"stockNo", &TBaseStock::stockNo, Send::WhenNotEmpty},
    {"stockName", &TBaseStock::stockName, Send::WhenNotEmpty},
    {"stockGroup", &TBaseStock::stockGroup, Send::WhenNotEmpty},
    {"stockRemark", &TBaseStock::stockRemark, Send::WhenNotEmpty},
};

constexpr BodyKey<TBaseMaterial> MaterialPageKeys[] = {
    {"materialId", &TBaseMaterial::materialId, Send::WhenNotEmpty},
    {"materialNo", &TBaseMaterial::materialNo, Send::WhenNotEmpty},
    {"materialName", &TBaseMaterial::materialName, Send::WhenNotEmpty},
    {"materialGroup", &TBaseMaterial::materialGroup, Send::WhenNotEmpty},
    {"materialRemark", &TBaseMaterial::materialRemark, Send::WhenNotEmpty},
};

// The two DayEnd fields must hold a bare day, since a time of day is appended to them as they
// stand. carFlagList is the one key here that travels as an array of numbers instead of text.
constexpr BodyKey<V> ListWeighKeys[] = {
    {"entryId", &V::entryId, Send::WhenNotEmpty},
    {"entryCancelStatus", &V::entryCancelStatus, Send::WhenNotEmpty},
    {"billDate", &V::billDate, Send::WhenNotEmpty},
    {"sortDate", &V::sortDate, Send::DayEnd},
    {"shipFlag", &V::shipFlag, Send::WhenNotEmpty},
    {"shipNo", &V::shipNo, Send::WhenNotEmpty},
    {"carNo", &V::carNo, Send::WhenNotEmpty},
    {"carNoLike", &V::carNoLike, Send::WhenNotEmpty},
    {"carFlag", &V::carFlag, Send::WhenNotEmpty},
    {"carFlagList", &V::carFlagList, Send::IntList},
    {"carArriveWeightTime", &V::carArriveWeightTime, Send::WhenNotEmpty},
    {"carLeaveWeightTime", &V::carLeaveWeightTime, Send::DayEnd},
    {"carArriveNo", &V::carArriveNo, Send::WhenNotEmpty},
    {"carLeaveNo", &V::carLeaveNo, Send::WhenNotEmpty},
    {"carMachine", &V::carMachine, Send::WhenNotEmpty},
    {"carLeaveMachine", &V::carLeaveMachine, Send::WhenNotEmpty},
    {"carArriveMachine", &V::carArriveMachine, Send::WhenNotEmpty},
    {"weightBeginTime", &V::weightBeginTime, Send::WhenNotEmpty},
    {"weightEndTime", &V::weightEndTime, Send::WhenNotEmpty},
    {"materialId", &V::materialId, Send::WhenNotEmpty},
    {"materialNo", &V::materialNo, Send::WhenNotEmpty},
    {"materialName", &V::materialName, Send::WhenNotEmpty},
    {"partnerId", &V::partnerId, Send::WhenNotEmpty},
    {"partnerName", &V::partnerName, Send::WhenNotEmpty},
    {"saleArea", &V::saleArea, Send::WhenNotEmpty},
    {"receiveAddress", &V::receiveAddress, Send::WhenNotEmpty},
    {"billId", &V::billId, Send::WhenNotEmpty},
    {"billNo", &V::billNo, Send::WhenNotEmpty},
    {"tableCode", &V::tableCode, Send::WhenNotEmpty},
    {"stockGroupId", &V::stockGroupId, Send::WhenNotEmpty},
};

// Send::Always keeps the key in the body even when the field is blank; it then carries an empty
// text.
constexpr BodyKey<V> FirstWeighKeys[] = {
    {"billId", &V::billId, Send::Always},
    {"carNo", &V::carNo, Send::Always},
    {"carArriveWeightAmount", &V::carArriveWeightAmount, Send::Always},
    {"carArriveNo", &V::carArriveNo, Send::Always},
    {"carArriveMachine", &V::carArriveMachine, Send::Always},
    {"carArriveImage", &V::carArriveImage, Send::Always},
};

// Used by both the purchase and the sales second weighing, so a change here alters both requests.
constexpr BodyKey<V> SecondWeighKeys[] = {
    {"entryId", &V::entryId, Send::Always},
    {"billId", &V::billId, Send::Always},
    {"carNo", &V::carNo, Send::Always},
    {"carLeaveWeightAmount", &V::carLeaveWeightAmount, Send::Always},
    {"carLeaveNo", &V::carLeaveNo, Send::Always},
    {"carLeaveMachine", &V::carLeaveMachine, Send::Always},
    {"carLeaveImage", &V::carLeaveImage, Send::Always},
};

// Only the sales body adds these, and blank ones are left out. For an entry filled by
// VCarWeightInfo_fromJson the fee is never blank: normalising turns an empty text into "0", which
// is sent.
constexpr BodyKey<V> SalSecondWeighExtraKeys[] = {
    {"stockId", &V::stockId, Send::WhenNotEmpty},
    {"stockName", &V::stockName, Send::WhenNotEmpty},
    {"stockGroupId", &V::stockGroupId, Send::WhenNotEmpty},
    {"stockGroupName", &V::stockGroupName, Send::WhenNotEmpty},
    {"transportType", &V::transportType, Send::WhenNotEmpty},
    {"transportFee", &V::transportFee, Send::WhenNotEmpty},
};

// The log borrows the two machine fields for the device: the leave field gives its number and the
// arrive field its name, so both must be set that way before the call.
constexpr BodyKey<V> CarLogKeys[] = {
    {"deviceNo", &V::carLeaveMachine, Send::Always}, // the station's weighbridge number
    {"deviceName", &V::carArriveMachine, Send::Always}, {"carNo", &V::carNo, Send::Always},
    {"carDriver", &V::carDriver, Send::Always},         {"carPhone", &V::carPhone, Send::Always},
};

std::string utf8(const QString& s) {
    return s.toStdString();
}

} // namespace

// ---- bodies -------------------------------------------------------------

Json pageBody(int pageNum, int pageSize) {
    Json body = Json::object();
    body["pageNum"] = pageNum <= 0 ? 1 : pageNum;
    body["pageSize"] = pageSize <= 0 ? 50 : pageSize;
    return body;
}

// A piece that is no int becomes -1 and keeps its place: "1, x,3" gives [1,-1,3]. An empty text
// would give [-1], because split returns one empty piece; addBodyKey drops blank texts before they
// get here.
Json intListOf(const QString& text) {
    Json list = Json::array();
    for (const QString& piece : text.split(QLatin1Char(','))) {
        bool ok = false;
        const int v = piece.trimmed().toInt(&ok);
        list.push_back(ok ? v : -1);
    }
    return list;
}

// Blankness is judged after trimming, so a field of spaces counts as empty. Only Send::Always lets
// a blank text through.
void addBodyKey(Json& body, const char* key, const QString& text, Send send) {
    const QString t = text.trimmed();
    if (send != Send::Always && t.isEmpty()) {
        return;
    }
    switch (send) {
    case Send::Always:
    case Send::WhenNotEmpty:
        body[key] = utf8(t);
        break;
    case Send::DayEnd:
        body[key] = utf8(t + QStringLiteral(" 23:59:59.999"));
        break;
    case Send::IntList:
        body[key] = intListOf(t);
        break;
    }
}

Json BaseStockPageBody(const TBaseStock& rec, int pageNum, int pageSize) {
    Json body = pageBody(pageNum, pageSize);
    addBodyKeys<TBaseStock>(body, rec, StockPageKeys);
    return body;
}

Json BaseMaterialPageBody(const TBaseMaterial& rec, int pageNum, int pageSize) {
    Json body = pageBody(pageNum, pageSize);
    addBodyKeys<TBaseMaterial>(body, rec, MaterialPageKeys);
    return body;
}

Json ListWeighBody(const V& rec, int pageNum, int pageSize) {
    Json body = pageBody(pageNum, pageSize);
    addBodyKeys<V>(body, rec, ListWeighKeys);
    return body;
}

Json IsWeighBody(const V& rec, int type) {
    Json body = pageBody(1, 50);
    // The key "code" carries the plate here, not the record's own `code`, which is the result of
    // the last call.
    addBodyKey(body, "code", rec.carNo, Send::Always);
    body["type"] = type;
    addBodyKey(body, "stockGroupId", rec.stockGroupId, Send::WhenNotEmpty);
    return body;
}

Json BaseCarLogBody(const V& rec) {
    Json body = pageBody(1, 50);
    addBodyKeys<V>(body, rec, CarLogKeys);
    addBodyKey(body, "carType", QStringLiteral("0"), Send::Always);
    addBodyKey(body, "entryExitFlag", rec.carFlag, Send::Always);
    addBodyKey(body, "freeItem0", rec.carArriveImage, Send::Always);
    // Weight and weighing number are joined into one remark: "49000" and "1" give "49000-1". The
    // dash stays even when both are blank.
    addBodyKey(body, "carLogRemark", rec.carArriveWeightAmount.trimmed() + QLatin1Char('-') + rec.carArriveNo.trimmed(),
               Send::Always);
    // The picture addresses: the driver's picture first, then the vehicle's.
    const QString images = rec.carArriveImage.trimmed();
    // The text is split at the first comma: "a.jpg,b.jpg" gives driver "a.jpg" and vehicle
    // "b.jpg". A single address goes to the driver and the vehicle key is sent empty; without
    // pictures neither key is sent.
    if (!images.isEmpty()) {
        const qsizetype comma = images.indexOf(QLatin1Char(','));
        addBodyKey(body, "carDriverImage", comma < 0 ? images : images.left(comma), Send::Always);
        addBodyKey(body, "carImage", comma < 0 ? QString() : images.mid(comma + 1), Send::Always);
    }
    return body;
}

Json FirstWeighBody(const V& rec) {
    Json body = pageBody(1, 50);
    addBodyKeys<V>(body, rec, FirstWeighKeys);
    return body;
}

Json PurTwiceWeighBody(const V& rec) {
    // Starts from an empty object: unlike the sales body, this one carries no paging keys.
    Json body = Json::object();
    addBodyKeys<V>(body, rec, SecondWeighKeys);
    return body;
}

Json SalTwiceWeighBody(const V& rec) {
    Json body = pageBody(1, 50);
    addBodyKeys<V>(body, rec, SecondWeighKeys);
    addBodyKeys<V>(body, rec, SalSecondWeighExtraKeys);
    return body;
}

// ---- records ------------------------------------------------------------

void VCarWeightInfo_init(V& rec) {
    // Resets the print settings too, which VCarWeightInfo_fromJson would keep; set them after this
    // call.
    rec = V{};
}

void VCarWeightInfo_fromJson(V& rec, const Json& item) {
    // Returns before anything is cleared, so a bad item leaves the earlier entry whole.
    if (!item.is_object()) {
        return;
    }
    rec.msg.clear();
    for (QString& s : rec.spare) {
        s.clear();
    }
    // These two belong to a single print, so a reprint mark has to be set after the entry is read,
    // not before.
    rec.weighTime.clear();
    rec.reprintMark.clear();
    readKeys<V>(rec, TVCarWeightInfoKeys, item, false);
    // Has to follow readKeys, which would overwrite the result with the raw text. "12.500" becomes
    // "12.5" and an empty text "0", so later arithmetic finds a number in each of these fields.
    for (QString V::*number : NormalisedNumbers) {
        rec.*number = NumberFormat::formatText(rec.*number, QStringLiteral("0.#####"));
    }
}

void BaseStock_fromJson(TBaseStock& rec, const Json& item) {
    if (!item.is_object()) {
        return;
    }
    rec.msg.clear();
    for (QString& s : rec.spare) {
        s.clear();
    }
    readKeys<TBaseStock>(rec, TBaseStockKeys, item, false);
}

void BaseMaterial_fromJson(TBaseMaterial& rec, const Json& item) {
    if (!item.is_object()) {
        return;
    }
    rec.msg.clear();
    for (QString& s : rec.spare) {
        s.clear();
    }
    // Materials are the only records here that are trimmed on reading; entries and warehouses keep
    // their text as delivered.
    readKeys<TBaseMaterial>(rec, TBaseMaterialKeys, item, true);
}

} // namespace UnitKestrom
