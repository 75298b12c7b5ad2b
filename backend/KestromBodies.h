#pragma once
// Request bodies and figures of the cement bill calls, built from the
// records as pure functions so that each can be checked by itself.

#include "backend/UnitKestrom.h"
#include "backend/UnitKestrom_stk.h"

#include <QString>

#include "foundation/JsonUtil.h"

#include <span>

namespace UnitKestrom {

using Json = JsonUtil::Json;

// How a body key carries its field (always the trimmed text).
enum class Send {
    Always,       // a JSON string, also when empty
    WhenNotEmpty, // a JSON string, left out when empty
    DayEnd,       // like WhenNotEmpty, followed by " 23:59:59.999"
    IntList,      // like WhenNotEmpty, as a JSON array of integers split at commas (-1 for no integer)
};

template <class Rec> struct BodyKey {
    const char* key;
    QString Rec::*field;
    Send send;
};

// {"pageNum", "pageSize"} as JSON integers; 0 or less becomes 1 and 50.
Json pageBody(int pageNum, int pageSize);

// "1,2" -> [1, 2]; ",0" -> [-1, 0].
Json intListOf(const QString& text);

// One key of a body from the trimmed text, as `send` says.
void addBodyKey(Json& body, const char* key, const QString& text, Send send);

// Adds the keys in the order given.
template <class Rec> void addBodyKeys(Json& body, const Rec& rec, std::span<const BodyKey<Rec>> keys) {
    for (const auto& k : keys) {
        addBodyKey(body, k.key, rec.*(k.field), k.send);
    }
}

Json BaseStockPageBody(const TBaseStock& rec, int pageNum, int pageSize);
Json BaseMaterialPageBody(const TBaseMaterial& rec, int pageNum, int pageSize);
Json ListWeighBody(const TVCarWeightInfo& rec, int pageNum, int pageSize);
Json IsWeighBody(const TVCarWeightInfo& rec, int type);

Json BaseCarLogBody(const TVCarWeightInfo& rec);
Json FirstWeighBody(const TVCarWeightInfo& rec); // purchase and sales alike
Json PurTwiceWeighBody(const TVCarWeightInfo& rec);
Json SalTwiceWeighBody(const TVCarWeightInfo& rec);

// The bulk-loading notice: "时间戳" (the order number without its "D" or "SO"
// head), "车牌", "品类名称" (digits, "." and letters of the trimmed material
// name), "品类编码" ("1" 32.5, "2" 42.5, "3" 42.5R, else "0"), "请发" and "皮重"
// (numbers as "0.#####", 0 when no number) and "状态".
Json PostServerBody(const QString& billNo, const QString& carNo, const QString& materialName, const QString& quantity,
                    const QString& tare);

// The card-writing service's answer (its body read as UTF-8) with "%XX" and
// "%uXXXX" percent escapes and "\uXXXX" escapes decoded on its GBK bytes.
QString DecodeServiceAnswer(const QString& body);

} // namespace UnitKestrom

namespace UnitKestrom_stk {

using Json = JsonUtil::Json;

// The figures of a stock bill: net = netWeight read as a number (0 when it is
// none), money = net x basePrice, tax money = net x taxPrice, each "0.####";
// the bill date is the first ten characters of carLeaveWeightTime.
struct StkAmounts {
    double net = 0;
    QString netText;  // the trimmed netWeight, as sent
    QString money;    // "0.####"
    QString taxMoney; // "0.####"
    QString billDate; // "yyyy-MM-dd"
};
StkAmounts StkAmountsOf(const TVCarWeightInfo& rec);

// Gross is the larger of the first and second weight; equal weights give the
// first as gross. The texts are sent as they stand (trimmed).
struct GrossTare {
    QString gross;
    QString tare;
};
GrossTare GrossTareOf(const QString& arriveAmount, const QString& leaveAmount);

// bagFlag "1": bagged goods.
bool isBagged(const TVCarWeightInfo& rec);

Json StkInPurchasePageBody(const TStkInPurchase& rec, int pageNum, int pageSize);
Json StkOutSalePageBody(const TStkOutSale& rec, int pageNum, int pageSize);

Json StkInPurchaseSaveBody(const TVCarWeightInfo& rec);
// material: the entry's material when the bagged-goods lookup found it, else nullptr.
Json StkOutSaleSaveBody(const TVCarWeightInfo& rec, const TBaseMaterial* material);

} // namespace UnitKestrom_stk
