/*
 * Checks the JSON bodies that the builder functions make from a record, without sending anything.
 * Each test fills a record, calls a builder and compares the result through unordered(), so the
 * order of the keys does not matter. The main concern is which keys a blank field leaves out and
 * which are sent empty, as the two are different requests. Values are also checked for trimming,
 * for page numbers brought into range and for dates extended to the end of the day.
 */
#include "backend/KestromBodies.h"
#include "tests/backend/KestromTestSupport.h"

#include <gtest/gtest.h>

namespace {

using KestromTest::unordered;
using UnitKestrom::Json;

// Page number 0 becomes 1 and page size -5 becomes 50, while 3 and 20 pass unchanged. Filter
// values are trimmed first, so "  abc " is sent as abc and a filter of blanks is dropped like an
// empty one.
TEST(KestromBodiesTest, PageNumbersAreClampedAndBlankFiltersLeftOut) {
    TBaseStock stock;
    EXPECT_EQ(unordered(UnitKestrom::BaseStockPageBody(stock, 0, -5)), unordered(R"({"pageNum":1,"pageSize":50})"));
    stock.stockName = "  abc ";
    stock.stockNo = "   ";
    stock.stockGroup = "2";
    stock.tissueId = "9"; // not a filter key
    EXPECT_EQ(unordered(UnitKestrom::BaseStockPageBody(stock, 3, 20)),
              unordered(R"({"pageNum":3,"pageSize":20,"stockName":"abc","stockGroup":"2"})"));

    TBaseMaterial material;
    material.materialId = " 17 ";
    material.bagGg = "50"; // not a filter key
    EXPECT_EQ(unordered(UnitKestrom::BaseMaterialPageBody(material, 1, 10)),
              unordered(R"({"pageNum":1,"pageSize":10,"materialId":"17"})"));
}

TEST(KestromBodiesTest, ListWeighBoundsDaysAndSendsStatesAsIntegers) {
    struct Case {
        const char* carFlagList;
        const char* expected; // the array, or nullptr when the key is left out
    };
    // The list is split at its commas and every part keeps its place: one that is empty or no
    // number becomes -1, so "1,x," has three parts and gives 1, -1, -1. A list that is blank as a
    // whole drops the key.
    const Case cases[] = {
        {"1,2", "[1,2]"}, {"0,1,2,3,4,5", "[0,1,2,3,4,5]"}, {",0", "[-1,0]"}, {"1,x,", "[1,-1,-1]"}, {"", nullptr},
        {"  ", nullptr},
    };
    for (const auto& c : cases) {
        TVCarWeightInfo rec;
        rec.carFlagList = c.carFlagList;
        const Json body = UnitKestrom::ListWeighBody(rec, 0, 0);
        if (c.expected == nullptr) {
            EXPECT_FALSE(body.contains("carFlagList")) << c.carFlagList;
        } else {
            EXPECT_EQ(unordered(body["carFlagList"]), unordered(c.expected)) << c.carFlagList;
        }
    }

    TVCarWeightInfo rec;
    // sortDate and carLeaveWeightTime are upper bounds: 23:59:59.999 is added so that the whole
    // day is included. billDate and carArriveWeightTime go out as plain days.
    rec.sortDate = "2022-09-14";
    rec.billDate = "2022-09-11";
    rec.carLeaveWeightTime = " 2022-09-15 ";
    rec.carArriveWeightTime = "2022-09-10";
    rec.carNoLike = "A1";
    rec.tableCode = "sal_order_entry";
    rec.netWeight = "3"; // not a filter key
    EXPECT_EQ(unordered(UnitKestrom::ListWeighBody(rec, 2, 30)), unordered(R"({
        "pageNum":2,"pageSize":30,"billDate":"2022-09-11","sortDate":"2022-09-14 23:59:59.999",
        "carNoLike":"A1","carArriveWeightTime":"2022-09-10","carLeaveWeightTime":"2022-09-15 23:59:59.999",
        "tableCode":"sal_order_entry"})"));
}

// Unlike the page filters, the plate is sent as "code" even when empty. The stock group follows
// the filter rule and appears once it is set. The second argument goes out as "type".
TEST(KestromBodiesTest, OpenEntryLookupAlwaysSendsThePlate) {
    TVCarWeightInfo rec;
    EXPECT_EQ(unordered(UnitKestrom::IsWeighBody(rec, 11)),
              unordered(R"({"pageNum":1,"pageSize":50,"code":"","type":11})"));
    rec.carNo = " 鄂A12345 ";
    rec.stockGroupId = "5";
    EXPECT_EQ(unordered(UnitKestrom::IsWeighBody(rec, 2)),
              unordered(R"({"pageNum":1,"pageSize":50,"code":"鄂A12345","type":2,"stockGroupId":"5"})"));
}

TEST(KestromBodiesTest, VehicleLogSplitsPictureAddresses) {
    struct Case {
        const char* images;
        const char* driverImage; // nullptr: key left out
        const char* carImage;
    };
    // The split is at the first comma and both halves are trimmed: "a , b,c" gives a and b,c. With
    // a single address carImage is sent empty; with none, both picture keys are left out.
    // freeItem0 carries the whole trimmed text in all cases.
    const Case cases[] = {
        {"http://h/a.jpg,http://h/b.jpg", "http://h/a.jpg", "http://h/b.jpg"},
        {"http://h/a.jpg", "http://h/a.jpg", ""},
        {"a , b,c", "a", "b,c"},
        {"", nullptr, nullptr},
        {"   ", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        TVCarWeightInfo rec;
        rec.carArriveImage = c.images;
        const Json body = UnitKestrom::BaseCarLogBody(rec);
        EXPECT_EQ(body["freeItem0"], QString(c.images).trimmed().toStdString()) << c.images;
        if (c.driverImage == nullptr) {
            EXPECT_FALSE(body.contains("carDriverImage")) << c.images;
            EXPECT_FALSE(body.contains("carImage")) << c.images;
        } else {
            EXPECT_EQ(body["carDriverImage"], c.driverImage) << c.images;
            EXPECT_EQ(body["carImage"], c.carImage) << c.images;
        }
    }

    TVCarWeightInfo rec;
    // The field names mislead here: deviceNo comes from carLeaveMachine and deviceName from
    // carArriveMachine. carLogRemark joins the trimmed first weight and the arrival number with a
    // hyphen, 12.34-0001.
    rec.carLeaveMachine = "LD01";
    rec.carArriveMachine = "一号磅";
    rec.carNo = "鄂A1";
    rec.carFlag = "1";
    rec.carArriveWeightAmount = " 12.34 ";
    rec.carArriveNo = "0001";
    EXPECT_EQ(unordered(UnitKestrom::BaseCarLogBody(rec)), unordered(R"({
        "pageNum":1,"pageSize":50,"deviceNo":"LD01","deviceName":"一号磅","carNo":"鄂A1","carDriver":"",
        "carPhone":"","carType":"0","entryExitFlag":"1","freeItem0":"","carLogRemark":"12.34-0001"})"));
    // The hyphen stays when both parts are empty.
    EXPECT_EQ(UnitKestrom::BaseCarLogBody(TVCarWeightInfo{})["carLogRemark"], "-");
}

// One record holds both weighings, so a body that picked a field from the wrong one would show.
// The first weighing takes the arrival fields, the second ones the leaving fields, and the
// purchase body has no page keys.
TEST(KestromBodiesTest, WeighingBodies) {
    TVCarWeightInfo rec;
    rec.billId = "B1";
    rec.entryId = "E1";
    rec.carNo = "鄂A1";
    rec.carArriveWeightAmount = "15.2";
    rec.carArriveNo = "in01";
    rec.carArriveMachine = "一号磅";
    rec.carLeaveWeightAmount = "40.5";
    rec.carLeaveNo = "ou01";
    rec.carLeaveMachine = "一号磅";
    rec.carLeaveImage = "a,b";
    EXPECT_EQ(unordered(UnitKestrom::FirstWeighBody(rec)), unordered(R"({
        "pageNum":1,"pageSize":50,"billId":"B1","carNo":"鄂A1","carArriveWeightAmount":"15.2",
        "carArriveNo":"in01","carArriveMachine":"一号磅","carArriveImage":""})"));
    EXPECT_EQ(unordered(UnitKestrom::PurTwiceWeighBody(rec)), unordered(R"({
        "entryId":"E1","billId":"B1","carNo":"鄂A1","carLeaveWeightAmount":"40.5","carLeaveNo":"ou01",
        "carLeaveMachine":"一号磅","carLeaveImage":"a,b"})"));

    // The sale adds warehouse, stock group and transport only when set.
    Json sale = UnitKestrom::SalTwiceWeighBody(rec);
    EXPECT_EQ(sale["pageNum"], 1);
    for (const char* key :
         {"stockId", "stockName", "stockGroupId", "stockGroupName", "transportType", "transportFee"}) {
        EXPECT_FALSE(sale.contains(key)) << key;
    }
    rec.stockId = "S1";
    rec.stockName = "一号库";
    // A fee of "0" counts as set and is sent; being empty is what leaves a key out.
    rec.transportFee = "0";
    sale = UnitKestrom::SalTwiceWeighBody(rec);
    EXPECT_EQ(sale["stockId"], "S1");
    EXPECT_EQ(sale["stockName"], "一号库");
    EXPECT_EQ(sale["transportFee"], "0");
    EXPECT_FALSE(sale.contains("transportType"));
    EXPECT_EQ(sale["carLeaveImage"], "a,b");
}

} // namespace
