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

const std::string kGetReceipt = "/api/sys/getReceiptSale";
const std::string kUpdateReceipt = "/api/sys/updateReceiptSale";
const std::string kSaveReceipt = "/api/sys/saveReceiptSale";

// A goods line of the open weighing.
std::string line(const std::string& type, const std::string& weight, const std::string& orderNo = "PO1") {
    return R"({"id":"DL1","carNo":"闽A12345","arriveType":")" + type +
           R"(","carType":"0","goodsName2":"P.O42.5","goodsUnit":"吨","weight":")" + weight +
           R"(","outOrderNo":"XS1","outWarehouseName":"成品库","inWarehouseName":"二号库","customerName":"客户甲","orderNo":")" +
           orderNo + R"(","deliverGuid":"R9"})";
}

class PhaseTwoExitTest : public FlowsTest {
protected:
    void SetUp() override {
        FlowsTest::SetUp();
        phaseTwo.answer(kSaveReceipt, "{}");
        phaseTwo.answer(kUpdateReceipt, "{}");
        phaseTwo.answer(kGetReceipt,
                        R"({"id":"R9","serialNumber":"SR1","remark":"雨天","loadName1":"原料库","supplierName":"供方乙","goodName":"石膏","impurities":"12","numberCases":"3"})");
    }
    // A new open weighing of the plate, entered at 10 t with these goods
    // lines, weighed out at leave.
    bool weighOut(const std::string& lines, const QString& leave) {
        const std::string n = std::to_string(++m_weighings);
        store.add({{"id", "W" + n},
                   {"arriveNo", "A" + n},
                   {"carNo", kPlateStd},
                   {"arriveType", "00无"},
                   {"arriveSerial", "S-EARLIER"},
                   {"arriveWeighAmount", "10"},
                   {"arriveWeighTime", "2026-12-15 08:00:00"}});
        store.setDetailLines("A" + n, "[" + lines + "]");
        admit(kPlate, 1, leave);
        return weighPlain();
    }
    // The newest weighing.
    Record record() const { return store.records().back(); }
    // A field of the last update of a weighing.
    QString updated(const char* key) {
        const JsonUtil::ParseResult body = JsonUtil::parse(weighingBackend.server().last("/api/sys/updateBaseWeight").text());
        return JsonUtil::text(body.value, key);
    }

    FakePelta2Backend phaseTwo;
    int m_weighings = 0;
};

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
        EXPECT_EQ(updated("note"), QStringLiteral("雨天"));
        const JsonUtil::Json update = phaseTwo.lastBody(kUpdateReceipt);
        EXPECT_EQ(JsonUtil::text(update, "id"), QStringLiteral("R9"));
        EXPECT_EQ(JsonUtil::text(update, "tareWeight"), QStringLiteral("15.6"));
        EXPECT_EQ(ticketCaption(), QStringLiteral("销售收料单"));
        EXPECT_EQ(message(), QStringLiteral("出场过磅成功且已打印,请拿小票后下磅"));
        EXPECT_EQ(gates(), std::vector<int>{11});
        EXPECT_TRUE(a().done);
        laneA().ResetLane();
    }
}

TEST_F(PhaseTwoExitTest, AReceiptThatCannotBeUpdatedLeavesTheWeighingOpen) {
    phaseTwo.answer(kUpdateReceipt, "{}", "\"1\"", "收料单已完结");
    EXPECT_FALSE(weighOut(line("二期其它退货", "0"), QStringLiteral("15.6")));
    EXPECT_EQ(store.updates(), 0);
    EXPECT_EQ(field(record(), "tFlag"), "1");
    EXPECT_EQ(message(), QStringLiteral("收料单已完结"));
    EXPECT_TRUE(gates().empty());
    EXPECT_FALSE(a().done);
}

} // namespace
} // namespace FlowTests
