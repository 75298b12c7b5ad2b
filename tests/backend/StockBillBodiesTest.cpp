/*
 * Checks how a weighing record becomes the JSON bodies of the stock-in and stock-out bills,
 * without sending anything. The first tests pin the derived values: money, bill date, gross and
 * tare. The body tests then start from one shared purchase record, change a few fields and look
 * for those derived values in the head and in the single entry line. The last test covers the
 * bodies that look up saved bills.
 */
#include "backend/KestromBodies.h"
#include "tests/backend/KestromTestSupport.h"

#include <gtest/gtest.h>

namespace {

using KestromTest::unordered;
using UnitKestrom::Json;

TEST(StockBillBodiesTest, MoneyIsNetTimesPriceRoundedToFourDecimals) {
    struct Case {
        const char* net;
        const char* basePrice;
        const char* taxPrice;
        const char* money;
        const char* taxMoney;
    };
    // The net weight is multiplied by each price on its own: 12.34 x 300 = 3702 and 12.34 x 339 =
    // 4183.26. Spaces around a number are ignored, so " 30 " x 12.5 gives 375. A blank or
    // unreadable factor counts as zero, and the result is then "0", not an empty text. Trailing
    // zeros are not written.
    const Case cases[] = {
        {"12.34", "300", "339", "3702", "4183.26"},
        {"1.23456", "1", "1", "1.2346", "1.2346"},
        {"", "300", "339", "0", "0"},
        {"abc", "300", "339", "0", "0"},
        {" 30 ", "", "12.5", "0", "375"},
        {"0.00005", "1", "1", "0.0001", "0.0001"}, // half away from zero
    };
    for (const auto& c : cases) {
        TVCarWeightInfo rec;
        rec.netWeight = c.net;
        rec.basePrice = c.basePrice;
        rec.taxPrice = c.taxPrice;
        const auto a = UnitKestrom_stk::StkAmountsOf(rec);
        EXPECT_EQ(a.money, c.money) << c.net << " x " << c.basePrice;
        EXPECT_EQ(a.taxMoney, c.taxMoney) << c.net << " x " << c.taxPrice;
    }
}

TEST(StockBillBodiesTest, BillDateIsTheDayOfTheSecondWeighing) {
    const std::pair<const char*, const char*> cases[] = {
        {" 2022-09-14 11:22:33 ", "2022-09-14"}, {"2022-09", "2022-09"}, {"", ""}};
    // The day is cut from the trimmed text without demanding a full date: "2022-09" passes through
    // whole and an empty time gives an empty day.
    for (const auto& [time, date] : cases) {
        TVCarWeightInfo rec;
        rec.carLeaveWeightTime = time;
        EXPECT_EQ(UnitKestrom_stk::StkAmountsOf(rec).billDate, date) << time;
    }
}

TEST(StockBillBodiesTest, GrossIsTheLargerWeightAndEqualWeightsKeepTheFirst) {
    struct Case {
        const char* first;
        const char* second;
        const char* gross;
        const char* tare;
    };
    // The weights are compared as numbers but handed on as trimmed text, so "20" and "20.0" are
    // equal and each keeps its own spelling. A blank or unreadable weight loses to a readable one
    // and still comes back as the tare: " 9.5 " against "x" gives gross "9.5" and tare "x".
    const Case cases[] = {
        {"15", "40", "40", "15"}, {"40", "15", "40", "15"},   {"20", "20.0", "20", "20.0"},
        {"", "12", "12", ""},     {" 9.5 ", "x", "9.5", "x"},
    };
    for (const auto& c : cases) {
        const auto gt = UnitKestrom_stk::GrossTareOf(c.first, c.second);
        EXPECT_EQ(gt.gross, c.gross) << c.first << "/" << c.second;
        EXPECT_EQ(gt.tare, c.tare) << c.first << "/" << c.second;
    }
}

// The figures agree with each other: 27.34 - 15 = 12.34 net. The spaces in the material id are
// deliberate input for the trimming that the bodies must do.
TVCarWeightInfo purchase() {
    TVCarWeightInfo rec;
    rec.billId = "B1";
    rec.billNo = "CG001";
    rec.tissueId = "1";
    rec.tissueName = "水泥厂";
    rec.stockId = "S1";
    rec.stockName = "一号库";
    rec.partnerId = "P1";
    rec.partnerName = "供应商";
    rec.settlePartnerId = "P2";
    rec.settlePartnerName = "结算方";
    rec.materialId = " M1 ";
    rec.materialNo = "001";
    rec.materialName = "水泥42.5";
    rec.materialSpec = "P.O42.5";
    rec.unitName = "吨";
    rec.basePrice = "300";
    rec.taxRate = "13";
    rec.taxPrice = "339";
    rec.netWeight = "12.34";
    rec.carLeaveWeightTime = "2022-09-14 11:22:33";
    rec.sourceVoucherId = "SV1";
    rec.sourceVoucherEntryId = "SE1";
    rec.billRemark = "备注";
    rec.carNo = "鄂A1";
    rec.carArriveWeightAmount = "15";
    rec.carLeaveWeightAmount = "27.34";
    return rec;
}

TEST(StockBillBodiesTest, StockInBody) {
    // The whole body is compared, so an added or missing key fails too. Net weight and money
    // appear twice, as head totals and in the one entry, and both must agree. The material id
    // arrives trimmed as "M1", and "isFlag" is "1" although the record sets nothing for it.
    EXPECT_EQ(unordered(UnitKestrom_stk::StkInPurchaseSaveBody(purchase())), unordered(R"({
        "sourceVoucherId":"SV1","arrivalBillNo":"CG001","tissueId":"1","tissueName":"水泥厂",
        "billDate":"2022-09-14","billRemark":"备注","isFlag":"1","stockId":"S1","stockName":"一号库",
        "partnerId":"P1","partnerName":"供应商","settlePartnerId":"P2","settlePartnerName":"结算方",
        "totalQuantity":"12.34","totalMoney":"3702","totalTaxMoney":"4183.26",
        "stkInPurchaseEntrySaveFormList":[{
            "entrySourceVoucherEntryId":"SE1","tissueId":"1","stockId":"S1","stockName":"一号库",
            "materialId":"M1","materialNo":"001","materialName":"水泥42.5","materialSpec":"P.O42.5","unitName":"吨",
            "basePrice":"300","taxRate":"13","taxPrice":"339","baseQuantity":"12.34","baseMoney":"3702",
            "taxMoney":"4183.26"}]})"));
    TVCarWeightInfo rec = purchase();
    // With no net weight the quantities stay empty while the money fields become "0".
    rec.netWeight = "";
    const Json body = UnitKestrom_stk::StkInPurchaseSaveBody(rec);
    EXPECT_EQ(body["totalQuantity"], "");
    EXPECT_EQ(body["totalMoney"], "0");
    EXPECT_EQ(body["stkInPurchaseEntrySaveFormList"][0]["baseQuantity"], "");
    EXPECT_EQ(body["stkInPurchaseEntrySaveFormList"][0]["taxMoney"], "0");
}

TEST(StockBillBodiesTest, StockOutBodyOfBulkGoods) {
    TVCarWeightInfo rec = purchase();
    rec.bagFlag = "0";
    // A bag size on bulk goods must be dropped: the entry expected below has no bag key except the
    // flag.
    rec.bagGg = "50";
    rec.receiveAddress = "武汉";
    rec.receiveName = "张三";
    rec.receivePhone = "123";
    rec.carNetWeight = "99"; // the back-end's netWeight is sent, not this
    // The trailing zero tells the two renderings apart: quantities carry the text as it stands,
    // "12.340", while freeItem2 carries the number, "12.34".
    rec.netWeight = "12.340";
    const Json body = UnitKestrom_stk::StkOutSaleSaveBody(rec, nullptr);
    // A sale refers back to the record's own billId and billNo; the purchase body takes its source
    // from sourceVoucherId instead.
    EXPECT_EQ(body["sourceVoucherId"], "B1");
    EXPECT_EQ(body["sourceVoucherCode"], "CG001");
    EXPECT_EQ(body["freeItem0"], "订单推送");
    EXPECT_EQ(body["freeItem1"], "鄂A1");
    EXPECT_EQ(body["freeItem2"], "12.34");
    EXPECT_EQ(body["totalQuantity"], "12.340");
    EXPECT_EQ(body["freeItem3"].get<std::string>() + body["freeItem4"].get<std::string>() +
                  body["freeItem5"].get<std::string>(),
              "武汉张三123");
    EXPECT_EQ(body["transportType"], "");
    EXPECT_EQ(unordered(body["outSaleEntrySaveFormList"]), unordered(R"([{
        "tissueId":"1","stockId":"S1","stockName":"一号库","materialId":"M1","materialNo":"001",
        "materialName":"水泥42.5","materialSpec":"P.O42.5","unitName":"吨","bagFlag":"0",
        "basePrice":"300","taxRate":"13","taxPrice":"339","baseQuantity":"12.340","baseMoney":"3702",
        "taxMoney":"4183.26","carNo":"鄂A1","carNetWeight":"12.340","carGrossWeight":"27.34","carTareWeight":"15"}])"));
}

TEST(StockBillBodiesTest, StockOutBodyOfBaggedGoodsTakesTheMaterialsBagValues) {
    TVCarWeightInfo rec = purchase();
    // The flag is trimmed before it is judged and sent, so " 1 " counts as bagged.
    rec.bagFlag = " 1 ";
    rec.bagGg = "50kg";
    rec.bagError = "2";
    rec.bagQuantity = "600";
    // Without a material the size, error and quantity come from the record, and bagSzId is left
    // out instead of being sent empty.
    Json line = UnitKestrom_stk::StkOutSaleSaveBody(rec, nullptr)["outSaleEntrySaveFormList"][0];
    EXPECT_EQ(line["bagFlag"], "1");
    EXPECT_EQ(line["bagGg"], "50kg");
    EXPECT_EQ(line["bagError"], "2");
    EXPECT_EQ(line["bagQuantity"], "600");
    EXPECT_FALSE(line.contains("bagSzId"));

    // A material overrides the record's size and error, "50kg" becoming "40kg", and adds the id
    // and name pairs. The quantity belongs to the weighing and stays "600".
    TBaseMaterial material;
    material.bagGg = "40kg";
    material.bagError = "1";
    material.bagSzId = "Z1";
    material.bagSzName = "纸袋";
    material.bagBzwId = "W1";
    material.bagBzwName = "编织";
    line = UnitKestrom_stk::StkOutSaleSaveBody(rec, &material)["outSaleEntrySaveFormList"][0];
    EXPECT_EQ(line["bagGg"], "40kg");
    EXPECT_EQ(line["bagError"], "1");
    EXPECT_EQ(line["bagQuantity"], "600");
    EXPECT_EQ(line["bagSzId"].get<std::string>() + line["bagSzName"].get<std::string>() +
                  line["bagBzwId"].get<std::string>() + line["bagBzwName"].get<std::string>(),
              "Z1纸袋W1编织");
}

TEST(StockBillBodiesTest, LookupBodiesFilterByTheirKeys) {
    TStkInPurchase in;
    in.arrivalBillNo = " CG001 ";
    // A blank key must not become a filter, so billNo is missing from the body. Page 0 and size 0
    // turn into the defaults, page 1 with 50 rows.
    in.billNo = " ";
    EXPECT_EQ(unordered(UnitKestrom_stk::StkInPurchasePageBody(in, 0, 0)),
              unordered(R"({"pageNum":1,"pageSize":50,"arrivalBillNo":"CG001"})"));
    TStkOutSale out;
    out.sourceVoucherId = "B1";
    out.billId = "X";
    EXPECT_EQ(unordered(UnitKestrom_stk::StkOutSalePageBody(out, 0, 0)),
              unordered(R"({"pageNum":1,"pageSize":50,"sourceVoucherId":"B1","billId":"X"})"));
}

} // namespace
