/*
 * Runs the calls that save stock bills after a weighing, and those that look the bills up for the
 * ticket, against the fake server. A save builds its body from the weighing record, sends it and
 * reports through the return value, the record's code and message, and the fail log. A bagged sale
 * first asks for its material, so that request comes before the save. The lookups fill the object
 * passed in from the first row returned.
 */
#include "backend/UnitKestrom_stk.h"
#include "tests/backend/OrvaneFixture.h"

namespace {

class StockBillCallsTest : public OrvaneFixture {
protected:
    static constexpr const char* SaveIn = "/api/sys/stk/saveStkInPurchase";
    static constexpr const char* SaveOut = "/api/sys/stk/saveStkOutSale";
    static constexpr const char* Material = "/api/sys/getBaseMaterialPage";

    // The token is planted after the base set-up and has an hour left by the fixture's time, so
    // the calls find one still in date.
    void SetUp() override {
        OrvaneFixture::SetUp();
        UnitOrvane::Token = QString::fromStdString(IssuedToken);
        UnitOrvane::TokenExpire = now.addSecs(3600);
    }

    // A weighing that has already succeeded: code 0 and a message, whose leading space must
    // survive. The weights fit together, 40 - 15 = 25 net.
    static TVCarWeightInfo weighed() {
        TVCarWeightInfo rec;
        rec.code = 0;
        rec.msg = " 提货单二次称重成功！40";
        rec.billId = "B1";
        rec.billNo = "XS001";
        rec.carNo = "鄂A1";
        rec.materialId = " M1 ";
        rec.netWeight = "25";
        rec.basePrice = "300";
        rec.taxPrice = "339";
        rec.bagFlag = "1";
        rec.bagGg = "50kg";
        rec.bagError = "2";
        rec.bagQuantity = "500";
        rec.carArriveWeightAmount = "15";
        rec.carLeaveWeightAmount = "40";
        rec.carLeaveWeightTime = "2022-09-14 11:22:33";
        return rec;
    }
    // Works for sale bodies alone, since the purchase body names its entry list differently. It
    // sees the latest request on the path.
    Json line(const char* path) { return parse(server.last(path).body)["outSaleEntrySaveFormList"][0]; }
};

TEST_F(StockBillCallsTest, SavedBillKeepsTheWeighingsMessage) {
    server.on(SaveIn, R"({"code":"0","msg":"ok"})");
    TVCarWeightInfo rec = weighed();
    // A code other than 0 shows that a successful save writes the code itself, while the server's
    // "ok" must not replace the weighing's message.
    rec.code = 5;
    ASSERT_TRUE(UnitKestrom_stk::VCarWeightInfo_saveStkInPurchase(rec));
    EXPECT_EQ(rec.code, 0);
    EXPECT_EQ(rec.msg, " 提货单二次称重成功！40");
    const Json sent = parse(server.last(SaveIn).body);
    // 25 x 300 = 7500.
    EXPECT_EQ(sent["totalMoney"], "7500");
    EXPECT_EQ(sent["billDate"], "2022-09-14");
    EXPECT_TRUE(dayLog("FailLog").isEmpty());
}

TEST_F(StockBillCallsTest, FailedBillGoesToTheFailLogAndIsAddedToTheMessage) {
    struct Case {
        Reply reply;
        QString reason;
    };
    // A refusal gives the server's own text as the reason; a bare HTTP error gives a fixed one.
    const Case cases[] = {
        {Reply::json(R"({"code":1,"msg":"仓库已关账"})"), QStringLiteral("仓库已关账")},
        {Reply::withStatus(500), QStringLiteral("服务错误！请稍等后，再测试！")},
    };
    for (const auto& c : cases) {
        server.on(SaveIn, c.reply);
        TVCarWeightInfo rec = weighed();
        EXPECT_FALSE(UnitKestrom_stk::VCarWeightInfo_saveStkInPurchase(rec));
        // The weighing stands even though the bill failed, so the code stays 0. A caller learns of
        // the failure from the return value and from the text added behind the weighing's message.
        EXPECT_EQ(rec.code, 0);
        EXPECT_EQ(rec.msg, QStringLiteral(" 提货单二次称重成功！40 采购入库单未生成:") + c.reason);
        const QString fail = dayLog("FailLog");
        // The reasons differ between rounds, so an entry left by the first round cannot satisfy
        // this check in the second.
        EXPECT_TRUE(fail.contains(c.reason));
        EXPECT_TRUE(fail.contains(QStringLiteral("鄂A1")));
        EXPECT_TRUE(fail.contains(QStringLiteral(R"("arrivalBillNo":"XS001")"))) << fail.toStdString();
    }
}

TEST_F(StockBillCallsTest, BaggedSaleTakesTheMaterialsBagValues) {
    // The padded " 40kg " must reach the bill trimmed. The record itself says "50kg" and "2", so
    // the values checked below can only come from this row.
    server.on(Material, R"({"code":0,"data":{"list":[{"materialId":"M1","bagGg":" 40kg ","bagError":"1",
        "bagSzId":"Z1","bagSzName":"纸袋","bagBzwId":"W1","bagBzwName":"编织"}]}})");
    server.on(SaveOut, R"({"code":0})");
    TVCarWeightInfo rec = weighed();
    ASSERT_TRUE(UnitKestrom_stk::VCarWeightInfo_saveStkOutSale(rec));
    EXPECT_EQ(server.count(Material), 1);
    EXPECT_EQ(parse(server.last(Material).body),
              parse(std::string(R"({"pageNum":1,"pageSize":50,"materialId":"M1"})")));
    EXPECT_EQ(line(SaveOut)["bagGg"], "40kg");
    EXPECT_EQ(line(SaveOut)["bagError"], "1");
    EXPECT_EQ(line(SaveOut)["bagSzName"], "纸袋");
    EXPECT_EQ(line(SaveOut)["carGrossWeight"], "40");
    EXPECT_EQ(line(SaveOut)["carTareWeight"], "15");
}

TEST_F(StockBillCallsTest, BaggedSaleWithoutItsMaterialSendsTheEntrysBagValues) {
    // An empty list is no error: the sale is still saved, with the bag values of the record and
    // without the keys that only a material supplies.
    server.on(Material, R"({"code":0,"data":{"list":[]}})");
    server.on(SaveOut, R"({"code":0})");
    TVCarWeightInfo rec = weighed();
    ASSERT_TRUE(UnitKestrom_stk::VCarWeightInfo_saveStkOutSale(rec));
    EXPECT_EQ(server.count(Material), 1);
    EXPECT_EQ(line(SaveOut)["bagGg"], "50kg");
    EXPECT_EQ(line(SaveOut)["bagQuantity"], "500");
    EXPECT_FALSE(line(SaveOut).contains("bagSzId"));
}

TEST_F(StockBillCallsTest, BulkSaleMakesNoMaterialLookup) {
    server.on(SaveOut, R"({"code":0})");
    TVCarWeightInfo rec = weighed();
    // The record still holds "50kg", so the missing bagGg below shows that the flag decides, not
    // the presence of a value.
    rec.bagFlag = "0";
    ASSERT_TRUE(UnitKestrom_stk::VCarWeightInfo_saveStkOutSale(rec));
    EXPECT_EQ(server.count(Material), 0);
    EXPECT_EQ(line(SaveOut)["bagFlag"], "0");
    EXPECT_FALSE(line(SaveOut).contains("bagGg"));
}

TEST_F(StockBillCallsTest, BillLookupsForTheTicket) {
    // A blank key ends the lookup before any request; sent without a filter, it would match bills
    // at random.
    TStkInPurchase in;
    in.arrivalBillNo = "  ";
    EXPECT_FALSE(UnitKestrom_stk::StkInPurchase_arrivalBillNo(in));
    EXPECT_TRUE(server.requests().empty());

    const std::string inPath = "/api/sys/stk/getStkInPurchasePage";
    // Two rows come back and the first one wins.
    server.on(inPath, R"({"code":0,"data":{"list":[{"billNo":"RK001","arrivalBillNo":"CG001"},{"billNo":"RK002"}]}})");
    in.arrivalBillNo = " CG001 ";
    ASSERT_TRUE(UnitKestrom_stk::StkInPurchase_arrivalBillNo(in));
    EXPECT_EQ(in.billNo, "RK001");
    EXPECT_EQ(in.code, 0);
    EXPECT_EQ(parse(server.last(inPath).body),
              parse(std::string(R"({"pageNum":1,"pageSize":50,"arrivalBillNo":"CG001"})")));

    const std::string path = "/api/sys/stk/getStkOutSalePage";
    server.on(path, R"({"code":0,"data":{"list":[{"billNo":"CK001"},{"billNo":"CK002"}]}})");
    TStkOutSale out;
    out.sourceVoucherId = "B1";
    // The old code must be overwritten with 0 once a row is found.
    out.code = 9;
    ASSERT_TRUE(UnitKestrom_stk::StkOutSale_sourceVoucherId(out));
    EXPECT_EQ(out.billNo, "CK001");
    EXPECT_EQ(out.code, 0);
    EXPECT_EQ(parse(server.last(path).body),
              parse(std::string(R"({"pageNum":1,"pageSize":50,"sourceVoucherId":"B1"})")));

    // Finding no row returns false and leaves the code alone, so a caller must go by the return
    // value.
    server.on(path, R"({"code":0,"data":{"list":[]}})");
    out.code = 9; // not reset before the request
    EXPECT_FALSE(UnitKestrom_stk::StkOutSale_sourceVoucherId(out));
    EXPECT_EQ(out.code, 9);
}

} // namespace
