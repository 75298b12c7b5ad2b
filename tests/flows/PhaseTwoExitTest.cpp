// Lane A's exits of phase-2 weighings by their goods lines, over the dispatcher
// against the fake weighing back-end (records and goods lines in memory) and
// the fake phase-2 back-end.

#include "tests/flows/FlowsFixture.h"

#include "backend/UnitOrvane.h"
#include "tests/fakes/FakePelta2Backend.h"

#include <QFile>

#include <gtest/gtest.h>

namespace FlowTests {
namespace {

using Record = WeighingRecordStore::Record;

// Return and receipt lines are checked through the update of an existing receipt, sales pickups
// and warehouse transfers through the saving of a new one.
const std::string kGetReceipt = "/api/sys/getReceiptSale";
const std::string kUpdateReceipt = "/api/sys/updateReceiptSale";
const std::string kSaveReceipt = "/api/sys/saveReceiptSale";

// A goods line of the open weighing.
std::string line(const std::string& type, const std::string& weight, const std::string& orderNo = "PO1") {
    // deliverGuid R9 ties the line to the receipt that the fixture's back-end returns; weight is
    // the shipped weight the sales test measures against.
    return R"({"id":"DL1","carNo":"闽A12345","arriveType":")" + type +
           R"(","carType":"0","goodsName2":"P.O42.5","goodsUnit":"吨","weight":")" + weight +
           R"(","outOrderNo":"XS1","outWarehouseName":"成品库","inWarehouseName":"二号库","customerName":"客户甲","orderNo":")" +
           orderNo + R"(","deliverGuid":"R9"})";
}

class PhaseTwoExitTest : public FlowsTest {
protected:
    // By default the phase-2 back-end accepts everything. A test that needs a refusal replaces one
    // answer afterwards.
    void SetUp() override {
        FlowsTest::SetUp();
        phaseTwo.answer(kSaveReceipt, "{}");
        phaseTwo.answer(kUpdateReceipt, "{}");
        phaseTwo.answer(
            kGetReceipt,
            R"({"id":"R9","serialNumber":"SR1","remark":"雨天","loadName1":"原料库","supplierName":"供方乙","goodName":"石膏","impurities":"12","numberCases":"3"})");
    }
    // A new open weighing of the plate, entered at 10 t with these goods
    // lines, weighed out at leave.
    bool weighOut(const std::string& lines, const QString& leave) {
        // A new number per call keeps the weighings of one test apart: the third call stores W3
        // with arriveNo A3, and its goods lines hang on A3 alone.
        const std::string n = std::to_string(++m_weighings);
        // The record starts with type 00无 and an earlier serial, so the type and code found after
        // the exit must have been written by it.
        store.add({{"id", "W" + n},
                   {"arriveNo", "A" + n},
                   {"carNo", kPlateStd},
                   {"arriveType", "00无"},
                   {"arriveSerial", "S-EARLIER"},
                   {"arriveWeighAmount", "10"},
                   {"arriveWeighTime", "2026-12-15 08:00:00"}});
        store.setDetailLines("A" + n, "[" + lines + "]");
        // The record and its lines have to be in the store before the vehicle is admitted, since
        // the exit works from them.
        admit(kPlate, 1, leave);
        return weighPlain();
    }
    // The newest weighing.
    Record record() const { return store.records().back(); }
    // A field of the last update of a weighing.
    QString updated(const char* key) {
        const JsonUtil::ParseResult body =
            JsonUtil::parse(weighingBackend.server().last("/api/sys/updateBaseWeight").text());
        return JsonUtil::text(body.value, key);
    }

    FakePelta2Backend phaseTwo;
    int m_weighings = 0;
};

// The line's order number becomes the external code; without one, the receipt's serial number SR1
// takes its place.
TEST_F(PhaseTwoExitTest, ReceiptExitCompletesTheReceiptAndWritesItsCode) {
    struct Case {
        const char* name;
        std::string detailType;
        std::string orderNo;
        std::string type;
        std::string ext;
    };
    const Case cases[] = {
        {"a return of raw material", "二期原料退货", "PO1", "23二期原料退料", "PO1"},
        {"finished goods without an order number", "二期成品收料", "", "20二期成品收料", "SR1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(weighOut(line(c.detailType, "0", c.orderNo), QStringLiteral("15.6"))) << message().toStdString();
        const Record r = record();
        EXPECT_EQ(field(r, "tFlag"), "2");
        EXPECT_EQ(field(r, "arriveType"), c.type);
        EXPECT_EQ(field(r, "externalCode"), c.ext);
        // The note comes from the receipt's remark, not from the goods line, which has none.
        EXPECT_EQ(updated("note"), QStringLiteral("雨天"));
        const JsonUtil::Json update = phaseTwo.lastBody(kUpdateReceipt);
        EXPECT_EQ(JsonUtil::text(update, "id"), QStringLiteral("R9"));
        // The receipt gets the leaving weight 15.6 as its tare, not the difference from the 10 t
        // at entry.
        EXPECT_EQ(JsonUtil::text(update, "tareWeight"), QStringLiteral("15.6"));
        EXPECT_EQ(ticketCaption(), QStringLiteral("销售收料单"));
        EXPECT_EQ(message(), QStringLiteral("出场过磅成功且已打印,请拿小票后下磅"));
        EXPECT_EQ(gates(), std::vector<int>{11});
        EXPECT_TRUE(a().done);
        // The lane is still done with this vehicle; it has to be reset before the next case admits
        // one.
        laneA().ResetLane();
    }
}

// The receipt is updated before the weighing is closed. A refusal therefore leaves tFlag at 1 with
// no update stored and no gate opened, and the driver sees the back-end's own text.
TEST_F(PhaseTwoExitTest, AReceiptThatCannotBeUpdatedLeavesTheWeighingOpen) {
    phaseTwo.answer(kUpdateReceipt, "{}", "\"1\"", "收料单已完结");
    EXPECT_FALSE(weighOut(line("二期其它退货", "0"), QStringLiteral("15.6")));
    EXPECT_EQ(store.updates(), 0);
    EXPECT_EQ(field(record(), "tFlag"), "1");
    EXPECT_EQ(message(), QStringLiteral("收料单已完结"));
    EXPECT_TRUE(gates().empty());
    EXPECT_FALSE(a().done);
}

TEST_F(PhaseTwoExitTest, SalesPickupLeavesOnlyWithinTheShippedWeightsTolerance) {
    // 20 t shipped: with the default rates 20.01 t to 20.026 t.
    struct Case {
        QString leave;
        bool weighed;
        QString msg;
    };
    const Case cases[] = {
        {QStringLiteral("30.02"), true, QStringLiteral("销售提货过磅成功且已打印,请拿小票后下磅")},
        {QStringLiteral("30.5"), false, QStringLiteral("净重20.5超过出货重量20的【20.01~20.026】 -0.025")},
        {QStringLiteral("30"), false, QStringLiteral("净重20低于出货重量20的【20.01~20.026】 0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.leave.toStdString());
        // The store counts updates over the whole test, so each case compares with the count
        // before it.
        const int updates = store.updates();
        phaseTwo.server().clearRequests();
        EXPECT_EQ(weighOut(line("销售提货", "20"), c.leave), c.weighed);
        EXPECT_EQ(message(), c.msg);
        // A weight outside the range has no effect anywhere: no stored update, no saved receipt,
        // no open gate.
        EXPECT_EQ(store.updates() - updates, c.weighed ? 1 : 0);
        EXPECT_EQ(phaseTwo.server().count(kSaveReceipt), c.weighed ? 1 : 0);
        EXPECT_EQ(gates().size(), c.weighed ? 1u : 0u);
        if (c.weighed) {
            EXPECT_EQ(field(record(), "arriveType"), "30销售提货");
            EXPECT_EQ(ticketCaption(), QStringLiteral("销售提货单"));
            const JsonUtil::Json body = phaseTwo.lastBody(kSaveReceipt);
            EXPECT_EQ(JsonUtil::text(body, "ttype"), QStringLiteral("1"));
            // For a sale the line's customer is reported in the supplier field.
            EXPECT_EQ(JsonUtil::text(body, "supplierName"), QStringLiteral("客户甲"));
            EXPECT_EQ(JsonUtil::text(body, "netWeight"), QStringLiteral("20.02"));
            EXPECT_EQ(body["receiptSaleInfoList"].size(), 1u);
        }
        // Refused cases need the reset as well, as the vehicle is still on the lane.
        laneA().ResetLane();
    }
}

// A transfer has no customer, so supplierName is left out altogether and the line's
// inWarehouseName is sent as loadName2. The external code stays empty although the line carries
// order number PO1.
TEST_F(PhaseTwoExitTest, WarehouseTransferReportsItsIncomingWarehouse) {
    ASSERT_TRUE(weighOut(line("仓库调拨", "20"), QStringLiteral("30.02"))) << message().toStdString();
    EXPECT_EQ(field(record(), "arriveType"), "32仓库调拨");
    EXPECT_EQ(field(record(), "externalCode"), "");
    const JsonUtil::Json body = phaseTwo.lastBody(kSaveReceipt);
    EXPECT_EQ(JsonUtil::text(body, "ttype"), QStringLiteral("11"));
    EXPECT_EQ(JsonUtil::text(body, "loadName2"), QStringLiteral("二号库"));
    EXPECT_FALSE(body.contains("supplierName"));
    EXPECT_EQ(ticketCaption(), QStringLiteral("仓库调拨单"));
    EXPECT_EQ(message(), QStringLiteral("仓库调拨过磅成功且已打印,请拿小票后下磅"));
}

TEST_F(PhaseTwoExitTest, ASavedExitWhoseTicketOrReportFailsSaysSo) {
    // No template: the ticket's reason follows the text.
    QFile::remove(UnitOrvane::ExcelDir() + QStringLiteral("/销售提货单.xlsx"));
    // Ticket and report fail in the same exit, so the message has to carry both: the printing
    // reason first, the link text at the end.
    phaseTwo.answer(kSaveReceipt, "{}", "\"1\"", "服务繁忙");
    ASSERT_TRUE(weighOut(line("销售提货", "20"), QStringLiteral("30.02")));
    // Neither failure undoes the exit: the weighing is closed and the lane done, and the lost
    // report is left in FailLog.
    EXPECT_EQ(field(record(), "tFlag"), "2");
    EXPECT_TRUE(message().startsWith(QStringLiteral("销售提货过磅成功但打印失败,请联系管理员补打(")))
        << message().toStdString();
    EXPECT_TRUE(message().contains(QStringLiteral("销售提货单")));
    EXPECT_TRUE(message().endsWith(flows::LinkFailedText));
    EXPECT_TRUE(failLog().contains(QStringLiteral("2期销售收料记录失败"))) << failLog().toStdString();
    EXPECT_TRUE(a().done);
}

// The plate is admitted without a stored weighing. The refusal must come before one is saved, and
// its reason depends on the weighbridge's tMark.
TEST_F(PhaseTwoExitTest, InternalPlatesWithoutACardAreRefusedOnTheIssueWeighbridges) {
    const QString plate = QStringLiteral("闽PT0001");
    for (const auto& [tMark, why] : {std::pair{"2", "回收废钢"}, std::pair{"4", "销售与收料"}}) {
        SCOPED_TRACE(tMark);
        UnitOrvane::Loadometer.tMark = QString::fromUtf8(tMark);
        admit(plate, 1, QStringLiteral("15.6"));
        EXPECT_FALSE(weighPlain());
        EXPECT_EQ(message(),
                  plate + QStringLiteral(" 内部车牌,无法过磅-") + QString::fromUtf8(why) + QStringLiteral(",请刷卡"));
        EXPECT_EQ(store.saves(), 0);
        laneA().ResetLane();
    }
    // Loadometer is shared by the whole program, so a mark left here would carry over into later
    // tests.
    UnitOrvane::Loadometer.tMark.clear();
}

// The same goods line is turned into a ship's by its carType alone.
TEST_F(PhaseTwoExitTest, AShipsScrapLineTellsTheDriverThereIsNoFlow) {
    std::string ship = line("车评铁", "0");
    // 13 is the length of the quoted carType pair being replaced, so the rest of the line keeps
    // its form.
    ship.replace(ship.find(R"("carType":"0")"), 13, R"("carType":"1")");
    EXPECT_FALSE(weighOut(ship, QStringLiteral("15.6")));
    EXPECT_EQ(message(), QStringLiteral("车评铁还没有对应的处理流程,请联系现场人员"));
    // The weighing stays open, as no type could be settled for it.
    EXPECT_EQ(store.updates(), 0);
}

} // namespace
} // namespace FlowTests
