/*
 * Turns the goods lines of a weighing into receipt items, sends new records, and fetches or
 * updates existing ones. A caller builds each item from a line, wraps the items into one request
 * body and hands that text to the save, which works without a record. The other calls work on a
 * record that the caller owns: it supplies the id or card number, and the answer is read back into
 * it. The outcome of each exchange decides what goes into the log.
 */
#include "transfer/UnitPelta2_ReceiptSale.h"

#include "foundation/NumberFormat.h"

namespace UnitPelta2_ReceiptSale {
namespace {

using namespace UnitPelta2::Calls;
using S = TPT2ReceiptSale;
using L = TOVBaseWeightDetail;

// The keys of a receipt item that take a goods line's field as it stands.
struct ItemKey {
    const char* key;
    QString L::*field;
};
// The item's key and the line's field do not match by name throughout: "goodsName1" takes
// goodsName and "goodsModel1" takes goodsModel, while the keys ending in 2 take the fields ending
// in 2.
constexpr ItemKey ItemBefore[] = {
    {"carNo", &L::carNo},
    {"deliverLabel", &L::deliverLabel},
    {"goodsNo", &L::goodsNo},
    {"goodsName1", &L::goodsName},
    {"goodsName2", &L::goodsName2},
    {"goodsModel1", &L::goodsModel},
    {"goodsModel2", &L::goodsModel2},
    {"goodsClass", &L::goodsClass},
    {"steelGrade", &L::steelGrade},
    {"qrCode", &L::qrCode},
    {"batch", &L::batch},
};
// The delivery keys are filled from the line's outgoing order: "deliverNo" takes outOrderNo,
// whereas outDeliverNo goes into "deliverId". Matching these by name would swap the two numbers.
constexpr ItemKey ItemAfter[] = {
    {"price", &L::price},
    {"amount", &L::amount},
    {"orderNo", &L::orderNo},
    {"customerNo", &L::customerNo},
    {"customerName", &L::customerName},
    {"deliverNo", &L::outOrderNo},
    {"outWarehouseId", &L::outWarehouseNo},
    {"outWarehouse", &L::outWarehouseName},
    {"deliverId", &L::outDeliverNo},
    {"deliverName", &L::outDeliverName},
    {"deliverTime", &L::outDeliverTime},
};

// The line's weight in tonnes.
QString tonnes(const L& line) {
    // The weight stays text unless a conversion is needed, so a line of "12.50" in tonnes is sent
    // as "12.50", with its last zero.
    QString weight = line.weight.trimmed();
    if (weight.isEmpty()) {
        weight = QStringLiteral("0");
    }
    const QString unit = line.goodsUnit.trimmed();
    // A weight of "1250" with the unit "kg" gives 1250 × 0.001 and is sent as "1.25"; the # places
    // of the pattern drop trailing zeros.
    if (unit.compare(QLatin1String("KG"), Qt::CaseInsensitive) == 0 || unit == QStringLiteral("公斤")) {
        return NumberFormat::format(NumberFormat::toDouble(weight) * 0.001, QStringLiteral("0.#######"));
    }
    return weight;
}

// A refused exchange logs the request and then the answer, a successful one only the answer. A
// failed one logs nothing here, so the callers add the error text themselves.
void logAnswer(const Exchange& x, const QString& logName) {
    if (x.outcome == Outcome::Refused) {
        log(x.bodyText, logName);
    }
    if (x.outcome == Outcome::Success || x.outcome == Outcome::Refused) {
        log(x.answerText, logName);
    }
}

} // namespace

bool PT2ReadReceiptSale(S& sale, const Json& item) {
    return readRecord<S>(sale, item, TPT2ReceiptSaleKeys);
}

void PT2BuildReceiptSaleItem(const L& line, QString& itemJson) {
    Json item = Json::object();
    for (const ItemKey& k : ItemBefore) {
        item[k.key] = (line.*k.field).toStdString();
    }
    // Both weight keys carry the same converted text, so it is worked out once. It is set apart
    // from the tables because those copy fields unchanged.
    const std::string weight = tonnes(line).toStdString();
    item["weight"] = weight;
    item["suttleWeight"] = weight;
    for (const ItemKey& k : ItemAfter) {
        item[k.key] = (line.*k.field).toStdString();
    }
    // A name of blanks counts as no warehouse, and the name is sent trimmed, unlike the table
    // fields, which go out as they stand.
    const QString inWarehouse = line.inWarehouseName.trimmed();
    if (!inWarehouse.isEmpty()) {
        item["inWarehouse"] = inWarehouse.toStdString();
    }
    itemJson = JsonUtil::dump(item);
}

bool PT2SaveReceiptSale(const QString& body) {
    const QString logName = QStringLiteral("pelta2_ReceiptSale_save");
    // The text is parsed before anything is sent, so a malformed body ends here with a log entry
    // and False.
    const JsonUtil::ParseResult request = JsonUtil::parse(body);
    if (!request.ok) {
        log(QStringLiteral("收发料数据不是json: ") + request.error, logName);
        return false;
    }
    // There is no record to take the answer's code and message, so an empty head stands in for one
    // and is dropped afterwards. The caller learns only True or False; the details are in the log.
    TPT2RecordHead none;
    const Exchange x = actionCore(TPT2RecordHead::backend(), none, Head::Untouched, "api/sys/saveReceiptSale",
                                  request.value, CodeAs::Text, {});
    logAnswer(x, logName);
    if (x.outcome == Outcome::Failed) {
        log(x.error, logName);
    }
    return x.result;
}

bool PT2UpdateReceiptSale(S& sale) {
    static constexpr QString S::*Required[] = {&S::id};
    static constexpr QString S::*Cleared[] = {&S::serialNumber};
    // An unset weight must not overwrite a stored one. With tareWeight "0" and grossWeight "32.5"
    // only "grossWeight" is sent, so the tare on the server is not touched by this request.
    static constexpr BodyKey<S> Body[] = {
        emptyArray<S>("receiptSaleInfoUpdateFormList"),       {"id", &S::id, Send::Trimmed},
        {"tareWeight", &S::tareWeight, Send::WhenPositive},   {"carNo", &S::carNo, Send::TrimmedWhenSet},
        {"grossWeight", &S::grossWeight, Send::WhenPositive}, {"freeItem0", &S::freeItem0, Send::TrimmedWhenSet},
        {"freeItem1", &S::freeItem1, Send::TrimmedWhenSet},   {"freeItem2", &S::freeItem2, Send::TrimmedWhenSet},
    };
    const Exchange x = action<S>(sale, {"api/sys/updateReceiptSale", Required, Cleared, Body});
    const QString logName = QStringLiteral("pelta2_ReceiptSale_update");
    logAnswer(x, logName);
    // A failure logs the answer as well as the error, because logAnswer writes neither in that
    // case.
    if (x.outcome == Outcome::Failed) {
        log(x.error, logName);
        log(x.answerText, logName);
    }
    return x.result;
}

bool PT2GetReceiptSale(S& sale) {
    static constexpr QString S::*Required[] = {&S::id};
    static constexpr QString S::*Cleared[] = {&S::serialNumber};
    static constexpr BodyKey<S> Body[] = {{"id", &S::id, Send::Trimmed}};
    const Exchange x =
        action<S>(sale, {"api/sys/getReceiptSale", Required, Cleared, Body}, [&sale](const Json& answer) {
            PT2ReadReceiptSale(sale, dataObject(answer));
            return Found::Yes;
        });
    if (x.sent()) {
        log(x.answerText, QStringLiteral("PT2ReceiptSale_Id"));
    }
    return x.result;
}

void PT2GetReceiptSalePage(S& query, int pageNum, int pageSize, QString& reply) {
    static constexpr RecordKey<S> Filters[] = {
        {"idCard", &S::idCard}, {"id", &S::id}, {"serialNumber", &S::serialNumber}};
    listQuery<S>(query, "api/sys/getReceiptSalePage", Filters, pageNum, pageSize, reply);
}

bool PT2FindReceiptSaleByIdCard(S& sale) {
    static constexpr LookupRow<S> Row{
        PT2GetReceiptSalePage,  &S::idCard, "idCard", &S::id, Source::List, PT2ReadReceiptSale, "PT2ReceiptSale_idCard",
        "PT2ReceiptSale_idCard"};
    // Only the card number is copied, because the page query also filters by id and serialNumber,
    // and old values in the sale would narrow the search.
    S query;
    query.idCard = sale.idCard;
    return lookup<S>(sale, query, Row).result;
}

} // namespace UnitPelta2_ReceiptSale
