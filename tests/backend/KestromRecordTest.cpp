/*
 * Checks the tables that tie JSON keys to record fields, and the readers that fill records from
 * JSON objects. A test gives a record some old values, runs a reader or the init call over it, and
 * then looks at which fields were overwritten, cleared or kept. The cases share no state and need
 * no server, so their order does not matter.
 */
#include "backend/KestromBodies.h"
#include "backend/UnitKestrom.h"
#include "backend/UnitKestrom_stk.h"
#include "tests/backend/KestromTestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using UnitKestrom::Json;

TEST(KestromRecordTest, KeyTablesHoldEveryKeyOnceInRecordOrder) {
    // A repeated key shrinks the set but not the table, so names.size() falls below count. The
    // first and last key pin the two ends of the order.
    const auto check = [](auto keys, size_t count, const char* first, const char* last) {
        std::set<std::string> names;
        for (const auto& k : keys) {
            names.insert(k.key);
        }
        EXPECT_EQ(std::size(keys), count);
        EXPECT_EQ(names.size(), count);
        EXPECT_STREQ(std::begin(keys)->key, first);
        EXPECT_STREQ((std::end(keys) - 1)->key, last);
    };
    check(std::span(TVCarWeightInfoKeys), 80, "tableCode", "entryCancelStatusName");
    check(std::span(TBaseStockKeys), 8, "tissueId", "stockBarcode");
    check(std::span(TBaseMaterialKeys), 21, "tissueId", "bagBzwName");
    check(std::span(TStkInPurchaseKeys), 67, "serialVersionUID", "endDate");
    check(std::span(TStkOutSaleKeys), 70, "serialVersionUID", "freeItem5");
}

TEST(KestromRecordTest, EntryReaderFillsEveryKeyAndKeepsThePrintSettings) {
    Json item = Json::object();
    // Every field is given its own key as text, with a blank on both sides, so a value in the
    // wrong field or a trimmed one is noticed.
    for (const auto& k : TVCarWeightInfoKeys) {
        item[k.key] = std::string(" ") + k.key + " ";
    }
    item["carNo"] = "鄂A12345";
    item["carArriveWeightAmount"] = 15.2; // a number travels as its text
    item["shipNo"] = nullptr;

    TVCarWeightInfo rec;
    // These old values tell three groups apart: code and the print and bill fields outlive a read,
    // while msg, spare, weighTime and reprintMark are emptied although the item's keys don't all
    // cover them.
    rec.code = 7;
    rec.msg = "old";
    rec.spare = {"a", "b"};
    rec.printerName = "P1";
    rec.headPrintMode = "PrintOut";
    rec.headPrintCompany = "Title";
    rec.weighTime = "2022-01-01";
    rec.reprintMark = "补打";
    rec.reprintTime = "09:00";
    rec.stockBillNo = "SB1";
    rec.sourceVoucherId = "SV1";
    rec.sourceVoucherEntryId = "SE1";
    rec.billRemark = "R";
    UnitKestrom::VCarWeightInfo_fromJson(rec, item);

    EXPECT_EQ(rec.code, 7);
    EXPECT_EQ(rec.msg, "");
    // The joined text is empty only if both parts are, so one comparison covers both.
    EXPECT_EQ(rec.spare[0] + rec.spare[1], "");
    EXPECT_EQ(rec.weighTime, "");
    EXPECT_EQ(rec.reprintMark, "");
    EXPECT_EQ(rec.printerName + rec.headPrintMode + rec.headPrintCompany + rec.reprintTime, "P1PrintOutTitle09:00");
    EXPECT_EQ(rec.stockBillNo + rec.sourceVoucherId + rec.sourceVoucherEntryId + rec.billRemark, "SB1SV1SE1R");
    EXPECT_EQ(rec.tableCode, " tableCode "); // texts as they come
    EXPECT_EQ(rec.entryCancelStatusName, " entryCancelStatusName ");
    EXPECT_EQ(rec.carNo, "鄂A12345");
    EXPECT_EQ(rec.carArriveWeightAmount, "15.2");
    EXPECT_EQ(rec.shipNo, "");
    EXPECT_EQ(rec.basePrice, "0"); // " basePrice " is no number

    // Not an object: nothing changes.
    UnitKestrom::VCarWeightInfo_fromJson(rec, Json::array());
    UnitKestrom::VCarWeightInfo_fromJson(rec, Json());
    EXPECT_EQ(rec.carNo, "鄂A12345");
}

TEST(KestromRecordTest, EntryReaderNormalisesTheSixNumbers) {
    struct Case {
        Json value;
        const char* expected;
    };
    // Numbers are reformatted, not copied: 1.234567 keeps six significant digits and becomes
    // 1.23457, 0.0000049 becomes 0 instead of an exponent form, and null, blank or unreadable text
    // becomes 0.
    const Case cases[] = {
        {"12.500000", "12.5"}, {" 3 ", "3"},  {"abc", "0"}, {"0.0000049", "0"}, {"1.234567", "1.23457"},
        {12.5, "12.5"},        {Json(), "0"}, {"", "0"},    {"-0.5", "-0.5"},
    };
    for (const auto& c : cases) {
        for (const char* key : {"transportFee", "bagQuantity", "baseQuantity", "basePrice", "taxRate", "taxPrice"}) {
            TVCarWeightInfo rec;
            Json item = {{key, c.value}};
            UnitKestrom::VCarWeightInfo_fromJson(rec, item);
            // The lookup gives a pointer to member, or null for an unknown key; the assert stops
            // the test before rec.*field would use a null one.
            const auto field = recordFieldOf(TVCarWeightInfoKeys, QLatin1StringView(key));
            ASSERT_NE(field, nullptr);
            EXPECT_EQ(rec.*field, c.expected) << key << " " << c.value.dump();
        }
    }
    TVCarWeightInfo rec;
    UnitKestrom::VCarWeightInfo_fromJson(rec, Json::object()); // a missing key reads 0
    EXPECT_EQ(rec.taxRate, "0");
}

TEST(KestromRecordTest, BaseReadersClearSpareTextsAndTrimOnlyMaterials) {
    // One object serves both readers: each takes its own keys from it and passes over the other's.
    const Json item = Json::parse(R"({"stockId":" 7 ","stockName":" 一号库 ","materialId":" 9 ","bagGg":" 50kg "})");
    TBaseStock stock;
    stock.code = 3;
    stock.msg = "m";
    stock.spare[7] = "x";
    UnitKestrom::BaseStock_fromJson(stock, item);
    EXPECT_EQ(stock.code, 3);
    EXPECT_EQ(stock.msg + stock.spare[7], "");
    EXPECT_EQ(stock.stockId, " 7 ");
    EXPECT_EQ(stock.stockName, " 一号库 ");
    // A key absent from the object leaves an empty text, not 0 as with the six numbers.
    EXPECT_EQ(stock.stockNo, "");

    TBaseMaterial material;
    UnitKestrom::BaseMaterial_fromJson(material, item);
    EXPECT_EQ(material.materialId, "9");
    EXPECT_EQ(material.bagGg, "50kg");

    TStkOutSale bill;
    bill.spare[0] = "x";
    UnitKestrom_stk::StkOutSale_fromJson(bill, Json::parse(R"({"billNo":" XS01 ","freeItem5":"f"})"));
    EXPECT_EQ(bill.billNo, " XS01 ");
    EXPECT_EQ(bill.freeItem5, "f");
    EXPECT_EQ(bill.spare[0], "");
}

TEST(KestromRecordTest, InitClearsEverythingAndSetsMinusOne) {
    TVCarWeightInfo rec;
    // Starts at 0 so that the -1 below can come from the init call alone.
    rec.code = 0;
    rec.carNo = "x";
    rec.printerName = "p";
    rec.billRemark = "r";
    // Goes further than the reader, which keeps printerName and billRemark.
    UnitKestrom::VCarWeightInfo_init(rec);
    EXPECT_EQ(rec.code, -1);
    EXPECT_EQ(rec.carNo + rec.printerName + rec.billRemark, "");
}

} // namespace
