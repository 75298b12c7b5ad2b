/*
 * Builds one JSON text from a finished weighing in a single pass. Each goods line is turned into
 * text by the transfer unit and parsed back into an array; the weighing, the detail line and the
 * shipped totals then fill the fields around it. The exit decides the type code, the decimals of
 * the net weight and whether supplierName or loadName2 is present. No state is kept between calls.
 */
#include "flows/SaleReceiptBody.h"

#include "foundation/JsonUtil.h"
#include "foundation/NumberFormat.h"
#include "transfer/UnitPelta2_ReceiptSale.h"

namespace flows {

QString SaleReceiptBody(SaleExit exit, const TOVBaseWeight& weigh, const TOVBaseWeightDetail& detail,
                        const QList<TOVBaseWeightDetail>& lines, const ShippedLines& shipped) {
    using JsonUtil::Json;
    const auto text = [](const QString& t) { return t.toStdString(); };
    const bool pickup = exit == SaleExit::Pickup;

    Json items = Json::array();
    for (const TOVBaseWeightDetail& line : lines) {
        QString itemJson;
        UnitPelta2_ReceiptSale::PT2BuildReceiptSaleItem(line, itemJson);
        JsonUtil::ParseResult item = JsonUtil::parse(itemJson);
        // An item whose text does not parse is left out silently, so the array can be shorter than
        // lines.
        if (item.ok) {
            items.push_back(std::move(item.value));
        }
    }
    // Taken before items is moved into the body, as a moved-from array no longer has a dependable
    // size. Left-out items are not in this number.
    const std::size_t itemCount = items.size();
    Json body = Json::object();
    body["receiptSaleInfoList"] = std::move(items);
    const double leave = NumberFormat::toDouble(weigh.leaveWeighAmount.trimmed());
    const double arrive = NumberFormat::toDouble(weigh.arriveWeighAmount.trimmed());
    const QString netForm = pickup ? QStringLiteral("0.#######") : QStringLiteral("0.######");
    const QString tonnes = QStringLiteral("0.######");

    body["carNo"] = text(weigh.carNo);
    body["grossWeight"] = text(weigh.leaveWeighAmount);
    body["tareWeight"] = text(weigh.arriveWeighAmount);
    // 49.5 loaded and 18.26 empty give "31.24". The absolute value keeps the net positive
    // whichever weight is larger; a pickup keeps up to seven decimals, a transfer six.
    body["netWeight"] = text(NumberFormat::format(std::abs(leave - arrive), netForm));
    body["loadometerNo1"] = text(weigh.loadometerNo1);
    body["loadometerName1"] = text(weigh.loadometerName1);
    body["loadometerNumber1"] = text(weigh.arriveNo);
    body["loadometerNo2"] = text(weigh.loadometerNo2);
    body["loadometerName2"] = text(weigh.loadometerName2);
    body["loadometerNumber2"] = text(weigh.leaveNo);
    body["tFlag"] = "0";
    body["ttype"] = pickup ? "1" : "11";
    body["originalVoucher"] = text(weigh.arriveNo);
    body["assistWeight"] = text(NumberFormat::format(shipped.deduct, tonnes));
    body["remark"] = text(weigh.extRemark);
    if (pickup) {
        body["supplierName"] = text(detail.customerName);
    }
    body["totalWeigh"] = text(NumberFormat::format(shipped.S0, tonnes));
    body["goodName"] = text(JoinDelimited(shipped.goods));
    body["loadName1"] = text(JoinDelimited(shipped.outWarehouses));
    if (!pickup) {
        body["loadName2"] = text(JoinDelimited(shipped.inWarehouses));
    }
    body["freeItem1"] = text(weigh.arriveImage.trimmed());
    body["freeItem2"] = text(weigh.leaveImage.trimmed());
    if (detail.carType == QLatin1String("1")) {
        body["freeItem0"] = text(detail.shipNo);
    }
    body["numberCases"] = text(QString::number(itemCount));
    return JsonUtil::dump(body);
}

} // namespace flows
