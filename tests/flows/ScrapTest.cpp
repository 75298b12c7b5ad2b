/*
 * Takes scrap trucks through their gross weighing and their exit on lane A, with the weighing
 * store holding the lane's records and the transfer back-end scripted with notes, rosters, yard
 * weighings and gradings. The gross weighing needs a consignor, posts an arrival to the yard and
 * links the record to the delivery note through externalCode. The exit follows that link and
 * completes once the scrap is graded, with the goods' name choosing the final type. Exit tests
 * start from openScrapWeighing() instead of a real entry.
 */
#include "tests/flows/FlowsFixture.h"

#include "backend/UnitOrvane.h"

#include <gtest/gtest.h>

namespace FlowTests {
namespace {

using Record = WeighingRecordStore::Record;

// A successful answer that finds nothing, which is not the same as a failed look-up.
const std::string kNoList = R"({"list":[],"total":0})";

// A tare of "0" stands for a truck the yard has not weighed empty yet. The gross of 30.5 matches
// openScrapWeighing().
std::string yardWeighing(const std::string& goods, const std::string& tare) {
    return R"({"list":[{"id":"Y1","weighNo":"P1","deliverId":"D1","deliverNo":"SH0001","goodsName":")" + goods +
           R"(","goodsName2":"重废","arriveWeigh":"30.5","leaveWeigh":")" + tare +
           R"(","carNumber":"闽A12345","supplierName":"远山废旧物资"}],"total":1})";
}

// Its deliverId D1 is the one yardWeighing() carries, which ties the grading to that delivery.
const std::string kGrading =
    R"({"list":[{"id":"AC1","deliverId":"D1","accessNo":"PJ1","detailList":[{"ord":"1","grade":"一级","proportion":"100"}]}],"total":1})";

// An empty ext describes a gross weighing whose link to the delivery note was never made.
Record openScrapWeighing(const std::string& ext) {
    return {{"carNo", kPlateStd},
            {"arriveType", "12车评铁"},
            {"arriveSerial", "S-EARLIER"},
            {"arriveWeighAmount", "30.5"},
            {"arriveWeighTime", "2026-12-15 08:00:00"},
            {"externalCode", ext}};
}

// This delivery note names no consignor, so the flow asks for the roster of the weighing's day and
// takes K2 from it. The same K2 must then reach the yard's arrival.
TEST_F(FlowsTest, ScrapTruckGrossWeighingTakesGoodsAndTheConsignorOnShift) {
    UnitOrvane::Loadometer.tMark = QStringLiteral("1");
    transfer.answer("/api/deliver/list", deliveryNote("1"));
    transfer.answer("/api/consignor/row_class/list",
                    R"({"list":[{"consignorId":"K2","consignorName":"货主乙"}],"total":1})", "0");
    transfer.answer("/api/weigh/arrive_weigh", R"({"id":"Y1","weighNo":"P1"})");
    admit();
    ASSERT_TRUE(weighPlain()) << message().toStdString();
    EXPECT_EQ(JsonUtil::text(transfer.lastBody("/api/consignor/row_class/list"), "duringDay"),
              QStringLiteral("2026-12-15"));
    const JsonUtil::Json arrival = transfer.lastBody("/api/weigh/arrive_weigh");
    EXPECT_EQ(JsonUtil::text(arrival, "goodsId"), QStringLiteral("1"));
    EXPECT_EQ(JsonUtil::text(arrival, "goodsName"), QStringLiteral("废钢"));
    EXPECT_EQ(JsonUtil::text(arrival, "consignorId"), QStringLiteral("K2"));
    const Record r = store.records()[0];
    EXPECT_EQ(field(r, "arriveType"), "12车评铁");
    EXPECT_EQ(field(r, "externalCode"), "SH0001");
    EXPECT_EQ(message(), QStringLiteral("车毛重成功且已打印,请拿小票后下磅"));
    EXPECT_EQ(ticketCaption(), QStringLiteral("车毛重单"));
    EXPECT_EQ(gates(), std::vector<int>{11});
}

// Both sources of a consignor, the roster and the selection list, answer empty. The truck is
// refused before anything is saved, and the message names the supplier.
TEST_F(FlowsTest, ScrapTruckWithoutAConsignorOnShiftIsNotWeighed) {
    UnitOrvane::Loadometer.tMark = QStringLiteral("1");
    transfer.answer("/api/deliver/list", deliveryNote("1"));
    transfer.answer("/api/consignor/row_class/list", kNoList, "0");
    transfer.answer("/api/weigh/select_consignor", "[]", "0");
    admit();
    EXPECT_FALSE(weighPlain());
    EXPECT_EQ(message(), QStringLiteral("车评铁没有货主排班[远山废旧物资]"));
    EXPECT_EQ(store.saves(), 0);
}

// An unlinked weighing first gets its missing arrival posted, provided that the note or the roster
// yields a consignor. The truck is still refused on that pass, since nothing is graded yet. A
// linked one depends on the note's flag: 2 is refused, 3 completes, and 废钢 or 不锈钢 decides between
// types 10 and 11.
TEST_F(FlowsTest, ScrapGateAtTheExit) {
    struct Case {
        const char* name;
        std::string ext;
        std::string note;
        std::string yard;
        bool consignorOnShift;
        int arrivals; // made-up arrivals posted
        bool weighed;
        std::string type; // of the completed record
        QString ticket;
    };
    const Case cases[] = {
        {"no link, printed note: the arrival is made up", "", deliveryNote("1", R"(,"consignorId":"K1")"), kNoList,
         false, 1, false, "", QString()},
        {"no link, no consignor on shift", "", deliveryNote("1"), kNoList, false, 0, false, "", QString()},
        {"no link, consignor on shift", "", deliveryNote("1"), kNoList, true, 1, false, "", QString()},
        {"linked, not graded yet", "SH0001", deliveryNote("2"), yardWeighing("废钢", "0"), false, 0, false, "",
         QString()},
        {"linked, graded scrap steel", "SH0001", deliveryNote("3"), yardWeighing("废钢", "0"), false, 0, true,
         "10车废钢评铁", QStringLiteral("废钢评铁单")},
        {"linked, stainless scrap", "SH0001", deliveryNote("3"), yardWeighing("不锈钢", "0"), false, 0, true,
         "11车废不锈钢", QStringLiteral("废不锈钢过磅单")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WeighingRecordStore fresh(weighingBackend.server());
        fresh.add(openScrapWeighing(c.ext));
        // Arrivals are counted per row, so requests of earlier rows must go first.
        transfer.server().clearRequests();
        transfer.answer("/api/deliver/list", c.note);
        transfer.answer("/api/weigh/list", c.yard);
        transfer.answer("/api/weigh/arrive_weigh", R"({"id":"Y1","weighNo":"P1"})");
        transfer.answer("/api/weigh/leave_weigh", "{}");
        transfer.answer("/api/access/list", kGrading);
        transfer.answer("/api/consignor/row_class/list",
                        c.consignorOnShift ? R"({"list":[{"consignorId":"K2","consignorName":"货主乙"}],"total":1})"
                                           : kNoList,
                        "0");
        transfer.answer("/api/weigh/select_consignor", "[]", "0");
        // The sheet keeps its last caption; a refused row expects none and would otherwise see the
        // ticket of an earlier one.
        sheet.state().caption.clear();
        talk.announced.clear();
        admit(kPlate, 1, QStringLiteral("15.6"));
        EXPECT_EQ(weighPlain(), c.weighed) << message().toStdString();
        EXPECT_EQ(transfer.server().count("/api/weigh/arrive_weigh"), c.arrivals);
        EXPECT_EQ(fresh.updates(), c.weighed ? 1 : 0);
        EXPECT_EQ(ticketCaption(), c.ticket);
        if (c.weighed) {
            EXPECT_EQ(field(fresh.records()[0], "arriveType"), c.type);
            EXPECT_EQ(field(fresh.records()[0], "externalCode"), "SH0001");
            EXPECT_EQ(gates(), std::vector<int>{11});
        } else {
            ASSERT_FALSE(talk.announced.empty());
            EXPECT_EQ(talk.announced.back().text, QStringLiteral("未评铁收料,无法离场称重"));
        }
        laneA().ResetLane();
    }
}

// A tare of 15.2 held by the yard is recorded although the scale shows 15.6, and nothing is posted
// back. A yard tare of "0" counts as none, so 15.6 is recorded and posted once.
TEST_F(FlowsTest, TheTareTheYardRecordedWinsOverTheScale) {
    struct Case {
        std::string yardTare;
        std::string recorded;
        int tarePosts;
    };
    for (const Case& c : {Case{"15.2", "15.2", 0}, Case{"0", "15.6", 1}}) {
        SCOPED_TRACE(c.yardTare);
        WeighingRecordStore fresh(weighingBackend.server());
        fresh.add(openScrapWeighing("SH0001"));
        transfer.server().clearRequests();
        transfer.answer("/api/deliver/list", deliveryNote("3"));
        transfer.answer("/api/weigh/list", yardWeighing("废钢", c.yardTare));
        transfer.answer("/api/weigh/leave_weigh", "{}");
        transfer.answer("/api/access/list", kGrading);
        admit(kPlate, 1, QStringLiteral("15.6"));
        ASSERT_TRUE(weighPlain()) << message().toStdString();
        EXPECT_EQ(field(fresh.records()[0], "leaveWeighAmount"), c.recorded);
        ASSERT_EQ(transfer.server().count("/api/weigh/leave_weigh"), c.tarePosts);
        // Without a tare post there is no request body to read, so the weight is checked in the
        // second row only.
        if (c.tarePosts > 0) {
            EXPECT_EQ(JsonUtil::text(transfer.lastBody("/api/weigh/leave_weigh"), "weigh"), QStringLiteral("15.6"));
        }
        EXPECT_EQ(message(), QStringLiteral("车废钢评铁过磅成功且已打印,请拿小票后下磅"));
        laneA().ResetLane();
    }
}

} // namespace
} // namespace FlowTests
