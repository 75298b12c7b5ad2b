// Ship cards of both phases on lane A against the stateful weighing back-end
// and the scripted internal-transfer and phase-2 back-ends.

#include "tests/flows/FlowsFixture.h"

#include <gtest/gtest.h>

namespace FlowTests {
namespace {

using Record = WeighingRecordStore::Record;
using Lost = WeighingRecordStore::Lost;

// kSave and kExternal are paths of the weighing back-end, kInShip to kShiftAdd are answered by
// transfer, and the names ending in 2 by pelta2. The weighing back-end and pelta2 share the
// /api/sys prefix, so a request must be counted on the right server.
const std::string kSave = "/api/sys/saveBaseWeight";
const std::string kUpdate = "/api/sys/updateBaseWeight";
const std::string kExternal = "/api/sys/updateExternalCode";
const std::string kInShip = "/api/weigh/inShipWeight";
const std::string kOutShip = "/api/weigh/outShipWeight";
const std::string kShipLines = "/api/delicer/detail/list";
const std::string kShiftUse = "/api/class/weigh/update";
const std::string kShiftAdd = "/api/class/weigh/add";
const std::string kArrive2 = "/api/sys/arrive_weigh";
const std::string kLeave2 = "/api/sys/leave_weigh";
const std::string kLines2 = "/api/sys/getWhDeliverDetailPage";
const std::string kLine2 = "/api/sys/getWhDeliverDetail";
const std::string kMark2 = "/api/sys/updateNfcMaterial";

// Type "1" turns the vehicle card into a ship card. The deliverId must match the scripted
// delivery, D1 in shipDelivery() and D2 in phaseTwoDelivery(). U5 is the place that phase 2 later
// sends as placeId.
TITNFCMaterial shipCard(const QString& project) {
    TITNFCMaterial card = vehicleCard(project, QStringLiteral("1"));
    card.deliverId = project == QStringLiteral("一期") ? QStringLiteral("D1") : QStringLiteral("D2");
    card.shipNo = QStringLiteral("船01");
    card.loadId2 = QStringLiteral("U5");
    card.loadName2 = QStringLiteral("二号码头");
    return card;
}

// The phase-1 ship's delivery in the internal-transfer back-end's list answer.
std::string shipDelivery(const std::string& flag, const std::string& consignor = {}) {
    // Flag "1" is an open delivery and "4" a closed one. The consignor is empty by default, which
    // makes the flow fetch K2 from the roster.
    return R"({"list":[{"id":"D1","deliverNo":"SH0001","carNumber":"船01","supplierId":"S9","supplierName":"远山",)"
           R"("consignorId":")" +
           consignor + R"(","consignorName":"","flag":")" + flag + R"("}],"total":1})";
}

// The phase-2 ship's delivery and a weighing line of it.
std::string phaseTwoDelivery(const std::string& flag) {
    // Flag "5" closes a phase-2 delivery. The ship is 船88 here but 船01 on the card, so a refusal
    // naming 船88 shows that the name came from the delivery.
    return R"({"id":"D2","deliverNo":"CX0001","carNumber":"船88","supplierId":"S5","supplierName":"海运甲",)"
           R"("goodsId":"G9","goodsName":"熟料","flag":")" +
           flag + R"("})";
}

std::string phaseTwoLine(const std::string& flag, const std::string& gross = "30.5", const std::string& tare = "0",
                         const std::string& start = "2026-12-15 08:00:00", const std::string& placeId = {}) {
    // The line's own flag is separate from the delivery's: "1" goes with a gross weight alone, "5"
    // with gross and tare both held by the back-end.
    return R"({"id":"PL1","carNo":"闽A12345","deliverId":"D2","grossWeight":")" + gross + R"(","tareWeight":")" + tare +
           R"(","flag":")" + flag + R"(","planStartDate":")" + start + R"(","placeId":")" + placeId +
           R"(","whDeliver":{"deliverNo":"CX0001","carNumber":"船88","supplierName":"海运甲","goodsName":"熟料"}})";
}

// An entry with gross only (tFlag 1), made with the card that shipCard() presents. externalCode
// holds the id of the ship's line, L1 or PL1; an empty one means that the link was never made.
Record openShipWeighing(const std::string& type, const std::string& externalCode) {
    return {{"carNo", kPlateStd},
            {"arriveType", type},
            {"nfcId", "000000FF"},
            {"nfcUuid", "UID-1"},
            {"arriveSerial", "S-EARLIER"},
            {"arriveWeighAmount", "30.5"},
            {"arriveNo", "A-E1"},
            {"arriveWeighTime", "2026-12-15 08:00:00"},
            {"tFlag", "1"},
            {"externalCode", externalCode}};
}

class ShipFlowsTest : public FlowsTest {
protected:
    // The base runs first because scriptDefaults() scripts the fakes that the fixture provides.
    void SetUp() override {
        FlowsTest::SetUp();
        scriptDefaults();
    }

    // Open deliveries, lines posted and found, every link step answered.
    void scriptDefaults() {
        // A shift tare of "0" means none. Tests also call this function at the start of a row to
        // replace failures scripted by the row before, so an answer special to a row has to be set
        // after it.
        shiftTare(QStringLiteral("0"));
        transfer.answer("/api/nfc/update", R"({})");
        transfer.answer("/api/deliver/list", shipDelivery("1"));
        transfer.answer("/api/consignor/row_class/list",
                        R"({"list":[{"consignorId":"K2","consignorName":"货主乙"}],"total":1})", "0");
        transfer.answer(kInShip, R"({"id":"L1","planStartDate":"2026-12-15 08:00:00.123"})");
        transfer.answer(kShipLines, "[]");
        transfer.answer(kOutShip, "{}");
        transfer.answer(kShiftUse, "{}");
        transfer.answer(kShiftAdd, "{}");
        pelta2.answer("/api/sys/getWhDeliver", phaseTwoDelivery("1"));
        pelta2.answer(kLines2, R"({"list":[],"total":0})");
        pelta2.answer(kArrive2, R"({"id":"PL1"})");
        pelta2.answer(kLine2, phaseTwoLine("1"));
        pelta2.answer(kLeave2, "{}");
        pelta2.answer(kMark2, "{}");
    }

    // uses is the number of trips already made with this tare, before the swipe under test.
    void shiftTareUsed(const QString& tare, int uses) {
        transfer.answer("/api/class/weigh/select_car",
                        (R"({"id":"S1","carNumber":")" + kPlate + R"(","tareWeigh":")" + tare + R"(","useCount":")" +
                         QString::number(uses) + R"(","createTime":"2026-12-15 06:10:00.0"})")
                            .toStdString());
    }

    // The card's line in the phase-2 back-end, found by the card and fetched by id.
    void phaseTwoLineOfCard(const std::string& detail) {
        // Both answers are needed: with the default empty list the flow would take the card for
        // one without a line and never ask for the detail.
        pelta2.answer(kLines2, R"({"list":[{"id":"PL1"}],"total":1})");
        pelta2.answer(kLine2, detail);
    }
};

// Phase 1 uses a shift tare only when it lies below the gross: 15.0 against 15.0 stays a gross
// weighing with tFlag 1, while 12.3 against 30.5 closes the trip at once with tFlag 2. Phase 2
// accepts the equal tare and records tFlag 2; only without a shift tare does its row stay gross
// only.
TEST_F(ShipFlowsTest, TheShiftTareDecidesTheModeOfEachPhase) {
    struct Case {
        const char* name;
        QString project;
        QString tare;
        QString gross;
        std::string tFlag;
        QString ticket;
        QString text;
    };
    const Case cases[] = {
        {"phase 1, tare equal to the gross", QStringLiteral("一期"), QStringLiteral("15.0"), QStringLiteral("15.0"),
         "1", QStringLiteral("船毛重单"), QStringLiteral("船毛重成功且已打印,请拿小票后下磅")},
        {"phase 1, tare below the gross", QStringLiteral("一期"), QStringLiteral("12.3"), QStringLiteral("30.5"), "2",
         QStringLiteral("船过磅单"), QStringLiteral("船过磅成功且已打印,请拿小票后下磅")},
        {"phase 2, tare equal to the gross", QStringLiteral("二期"), QStringLiteral("15.0"), QStringLiteral("15.0"),
         "2", QStringLiteral("船过磅单"), QStringLiteral("二期船过磅成功且已打印,请拿小票后下磅")},
        {"phase 2, no shift tare", QStringLiteral("二期"), QStringLiteral("0"), QStringLiteral("30.5"), "1",
         QStringLiteral("船毛重单"), QStringLiteral("二期船毛重成功且已打印,请拿小票后下磅")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WeighingRecordStore fresh(weighingBackend.server());
        shiftTareUsed(c.tare, 0);
        // The sheet keeps its caption between rows, so a row that printed nothing could pass on
        // the ticket of the row before.
        sheet.state().caption.clear();
        admit(kPlate, 1, c.gross);
        TITNFCMaterial card = shipCard(c.project);
        ASSERT_TRUE(weighCard(card)) << message().toStdString();
        EXPECT_EQ(message(), c.text);
        EXPECT_EQ(ticketCaption(), c.ticket);
        ASSERT_EQ(fresh.saves(), 1);
        const Record r = fresh.records()[0];
        EXPECT_EQ(field(r, "tFlag"), c.tFlag);
        EXPECT_EQ(field(r, "arriveType"), c.project == QStringLiteral("一期") ? "15船评铁" : "42船销售");
        if (c.project == QStringLiteral("一期")) {
            const JsonUtil::Json line = transfer.lastBody(kInShip);
            EXPECT_EQ(JsonUtil::text(line, "consignorId"), QStringLiteral("K2"));
            // The line is marked "1" when the shift tare supplied the second weight and left
            // unmarked for a gross weighing.
            EXPECT_EQ(JsonUtil::text(line, "mark"), c.tFlag == "2" ? QStringLiteral("1") : QString());
            // The record is linked by the id that the line's post returned, here L1, not by the
            // delivery number.
            EXPECT_EQ(field(r, "externalCode"), "L1");
        } else {
            const JsonUtil::Json line = pelta2.lastBody(kArrive2);
            // The tare of 15.0 is sent as 15, without its trailing zero. Tare and unloading place
            // go out together: a gross weighing sends 0 and no place.
            EXPECT_EQ(JsonUtil::text(line, "tareWeight"), c.tFlag == "2" ? QStringLiteral("15") : QStringLiteral("0"));
            EXPECT_EQ(JsonUtil::text(line, "placeId"), c.tFlag == "2" ? QStringLiteral("U5") : QString());
            EXPECT_EQ(field(r, "externalCode"), "PL1");
        }
        EXPECT_EQ(gates(), std::vector<int>{11});
        laneA().ResetLane();
    }
}

// Two earlier uses plus this one make three. The third trip is still weighed with the shift tare,
// but its message tells the driver to come back empty for a new tare.
TEST_F(ShipFlowsTest, AShiftTareUsedTwiceBeforeAsksForTheEmptyTruck) {
    for (const QString& project : {QStringLiteral("一期"), QStringLiteral("二期")}) {
        SCOPED_TRACE(project.toStdString());
        WeighingRecordStore fresh(weighingBackend.server());
        shiftTareUsed(QStringLiteral("12.3"), 2);
        admit();
        TITNFCMaterial card = shipCard(project);
        ASSERT_TRUE(weighCard(card)) << message().toStdString();
        EXPECT_TRUE(message().endsWith(QStringLiteral("船过磅成功且已打印,请收货后空车过皮重(已3次)")))
            << message().toStdString();
        laneA().ResetLane();
    }
    // Phase 2 counts the use.
    EXPECT_EQ(JsonUtil::text(transfer.lastBody(kShiftUse), "useCount"), QStringLiteral("3"));
    // Two swipes but one post: the phase-1 swipe sent no use count.
    EXPECT_EQ(transfer.server().count(kShiftUse), 1);
}

// The closing flag differs by phase, 4 in phase 1 and 5 in phase 2. The exit row gets an open
// weighing first, so the phase-2 refusal is shown for both directions, each with its own wording.
TEST_F(ShipFlowsTest, AClosedDeliveryRefusesEntryAndExit) {
    struct Case {
        const char* name;
        QString project;
        bool exit;
        QString text;
    };
    const Case cases[] = {
        {"phase 1 entry", QStringLiteral("一期"), false, QStringLiteral("船01已完成 不能再过磅")},
        {"phase 2 entry", QStringLiteral("二期"), false, QStringLiteral("船88已完成 不能再进场过磅")},
        {"phase 2 exit", QStringLiteral("二期"), true, QStringLiteral("船88已完成 不能再 离场过磅")},
    };
    transfer.answer("/api/deliver/list", shipDelivery("4"));
    pelta2.answer("/api/sys/getWhDeliver", phaseTwoDelivery("5"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WeighingRecordStore fresh(weighingBackend.server());
        if (c.exit) {
            fresh.add(openShipWeighing("42船销售", "PL1"));
        }
        admit(kPlate, 1, c.exit ? QStringLiteral("12.1") : QStringLiteral("30.5"));
        TITNFCMaterial card = shipCard(c.project);
        EXPECT_FALSE(weighCard(card));
        EXPECT_EQ(message(), c.text);
        EXPECT_EQ(fresh.saves(), 0);
        EXPECT_EQ(fresh.updates(), 0);
        laneA().ResetLane();
    }
    // The requests are not cleared between rows, so these zeros hold for the three swipes
    // together.
    EXPECT_EQ(transfer.server().count(kInShip), 0);
    EXPECT_EQ(pelta2.server().count(kArrive2) + pelta2.server().count(kLeave2), 0);
}

// Runs both halves of a trip with the same card. The entry creates the record and the ship's line;
// the exit must find both again and add the tare to them.
TEST_F(ShipFlowsTest, PhaseOneTripInAndOutPostsTheLineAndItsTare) {
    admit();
    TITNFCMaterial card = shipCard(QStringLiteral("一期"));
    ASSERT_TRUE(weighCard(card)) << message().toStdString();
    EXPECT_EQ(JsonUtil::text(transfer.lastBody(kInShip), "deliverId"), QStringLiteral("D1"));
    EXPECT_EQ(JsonUtil::text(transfer.lastBody(kInShip), "idCard"), QStringLiteral("UID-1"));
    laneA().ResetLane();

    // From here on the back-end knows the line posted by the entry, matched by idCard. Its placeId
    // is empty, so the place sent with the tare, P3, has to come from the card.
    transfer.answer(kShipLines, R"([{"id":"L1","idCard":"UID-1","placeId":"","planStartDate":"2026-12-15 08:30:05"}])");
    admit(kPlate, 1, QStringLiteral("12.1"));
    ASSERT_TRUE(weighCard(card)) << message().toStdString();
    EXPECT_EQ(cameras.ledTexts(1).last(), QStringLiteral("船过磅成功且已打印,请拿小票后下磅"))
        << failLog().toStdString();
    EXPECT_EQ(ticketCaption(), QStringLiteral("船过磅单"));
    const Record r = store.records()[0];
    EXPECT_EQ(field(r, "leaveWeighAmount"), "12.1");
    const JsonUtil::Json out = transfer.lastBody(kOutShip);
    EXPECT_EQ(JsonUtil::text(out, "tareWeight"), QStringLiteral("12.1"));
    EXPECT_EQ(JsonUtil::text(out, "placeId"), QStringLiteral("P3"));
    // The start time is that of the line found at the exit, 08:30:05, not the one answered to the
    // entry's post.
    EXPECT_EQ(JsonUtil::text(out, "planStartDate"), QStringLiteral("2026-12-15 08:30:05"));
    // Both counts span the whole trip: the card is updated once, and the exit posts no second
    // gross line.
    EXPECT_EQ(transfer.server().count("/api/nfc/update"), 1);
    EXPECT_EQ(transfer.server().count(kInShip), 1);
    EXPECT_EQ(gates(), std::vector<int>{11});
}

// The tare can't be posted without an unloading place, which comes from the ship's line or the
// card. Here neither has one, and the truck is refused while the open weighing can still be left
// as it was.
TEST_F(ShipFlowsTest, PhaseOneExitWithoutAnyPlaceIsRefusedBeforeAnythingIsWritten) {
    for (const bool lineFound : {true, false}) {
        SCOPED_TRACE(lineFound ? "line without a place" : "no line");
        WeighingRecordStore fresh(weighingBackend.server());
        fresh.add(openShipWeighing("15船评铁", "L1"));
        transfer.answer(kShipLines, lineFound ? R"([{"id":"L1","idCard":"UID-1","placeId":""}])" : "[]");
        admit(kPlate, 1, QStringLiteral("12.1"));
        TITNFCMaterial card = shipCard(QStringLiteral("一期"));
        card.loadId1.clear();
        card.loadName1.clear();
        EXPECT_FALSE(weighCard(card));
        EXPECT_EQ(message(), QStringLiteral("船毛重单先收料(补充卸载地)，才能空车刷nfc卡"));
        EXPECT_EQ(fresh.updates(), 0);
        EXPECT_EQ(weighingBackend.server().count(kExternal), 0);
        laneA().ResetLane();
    }
    // These zeros cover both rows. In the row without a line, the replacement gross line must not
    // be posted either, since the place is checked first.
    EXPECT_EQ(transfer.server().count(kInShip), 0);
    EXPECT_EQ(transfer.server().count("/api/nfc/update"), 0);
    EXPECT_EQ(transfer.server().count(kOutShip), 0);
}

// An empty list and a failed look-up must not be confused. The empty list proves that the gross
// line is missing, so it is posted again and the exit goes on. After HTTP 500 or an unreadable
// answer the line may well exist, and posting would double it, so the driver is asked to swipe
// again.
TEST_F(ShipFlowsTest, PhaseOneExitWithoutAnAnswerForTheCardsLinePostsNoSecondLine) {
    // These are whole answers with code and msg, because Reply::json() sends the text as it
    // stands, whereas transfer.answer() is given the result alone.
    const std::string found = R"({"code":"0","msg":"","result":[{"id":"L1","idCard":"UID-1","placeId":"P3"}]})";
    const std::string none = R"({"code":"0","msg":"","result":[]})";
    struct Case {
        const char* name;
        FakeHttpServer::Reply lookUp; // the answer to the look-up of the card's line
        bool weighed;
        int grossLines; // replacement gross lines posted
        QString text;
    };
    const QString refused = QStringLiteral("船评铁毛重单查询失败,请稍等5秒后！重新刷卡");
    const Case cases[] = {
        {"HTTP 500", FakeHttpServer::Reply::withStatus(500), false, 0, refused},
        {"text that is no JSON", FakeHttpServer::Reply::withStatus(200, "<html>busy</html>"), false, 0, refused},
        {"no line found", FakeHttpServer::Reply::json(none), true, 1,
         QStringLiteral("船过磅成功且已打印,请拿小票后下磅")},
        {"the line found", FakeHttpServer::Reply::json(found), true, 0,
         QStringLiteral("船过磅成功且已打印,请拿小票后下磅")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scriptDefaults();
        transfer.server().clearRequests();
        WeighingRecordStore fresh(weighingBackend.server());
        fresh.add(openShipWeighing("15船评铁", "L1"));
        // Has to follow scriptDefaults(), which scripts this path with an empty list.
        transfer.server().on(kShipLines, c.lookUp);
        admit(kPlate, 1, QStringLiteral("12.1"));
        TITNFCMaterial card = shipCard(QStringLiteral("一期"));
        EXPECT_EQ(weighCard(card), c.weighed);
        EXPECT_EQ(transfer.server().count(kInShip), c.grossLines);
        EXPECT_EQ(fresh.updates(), c.weighed ? 1 : 0);
        // The tare goes out once in either successful row, whether its line was found or posted
        // just now.
        EXPECT_EQ(transfer.server().count(kOutShip), c.weighed ? 1 : 0);
        if (c.weighed) {
            EXPECT_EQ(cameras.ledTexts(1).last(), c.text);
        } else {
            // Refused before anything is written.
            EXPECT_EQ(message(), c.text);
            EXPECT_EQ(cameras.ledTexts(1).last(), message());
            EXPECT_EQ(transfer.server().count("/api/nfc/update"), 0);
            EXPECT_EQ(weighingBackend.server().count(kExternal), 0);
            EXPECT_FALSE(a().done);
        }
        laneA().ResetLane();
    }
}

// By the time these steps run the truck has been weighed, so a back-end that answers with code "1"
// must not undo the weighing. The swipe succeeds, the visit is done, the outcome carries the
// link-failed ending, and the fail log names the step that is left to be repaired.
TEST_F(ShipFlowsTest, AFailedLinkStepLeavesTheWeighingStandingAndGoesToTheFailLog) {
    struct Case {
        const char* name;
        QString project;
        bool exit;
        // Runs after scriptDefaults() and overrides just the answers that this row needs, so one
        // row's failure doesn't reach the next.
        std::function<void()> arrange;
        QString logged;
    };
    const Case cases[] = {
        {"phase 1 tare line", QStringLiteral("一期"), true,
         [this] { transfer.answer(kOutShip, "{}", "\"1\"", "后台忙"); }, QStringLiteral("船评铁回写皮重失败")},
        {"phase 1 gross line", QStringLiteral("一期"), false,
         [this] { transfer.answer(kInShip, "{}", "\"1\"", "后台忙"); }, QStringLiteral("船评铁毛重写入失败")},
        {"phase 2 shift use", QStringLiteral("二期"), false,
         [this] {
             shiftTareUsed(QStringLiteral("12.3"), 0);
             transfer.answer(kShiftUse, "{}", "\"1\"", "后台忙");
         },
         QStringLiteral("班次皮重使用次数失败")},
        {"phase 2 card marking", QStringLiteral("二期"), false,
         [this] {
             shiftTareUsed(QStringLiteral("12.3"), 0);
             pelta2.answer(kMark2, "{}", "\"1\"", "后台忙");
         },
         QStringLiteral("二期更新nfc的使用状态失败")},
        {"phase 2 shift tare of the exit", QStringLiteral("二期"), true,
         [this] { transfer.answer(kShiftAdd, "{}", "\"1\"", "后台忙"); }, QStringLiteral("写班次皮重失败")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scriptDefaults();
        WeighingRecordStore fresh(weighingBackend.server());
        c.arrange();
        if (c.exit) {
            // The exit needs an open weighing whose type and line id fit the phase: 15船评铁 with L1
            // or 42船销售 with PL1.
            fresh.add(openShipWeighing(c.project == QStringLiteral("一期") ? "15船评铁" : "42船销售",
                                       c.project == QStringLiteral("一期") ? "L1" : "PL1"));
            // The line has the place P3, so the phase-1 exit gets past its checks and reaches the
            // failing tare post.
            transfer.answer(kShipLines, R"([{"id":"L1","idCard":"UID-1","placeId":"P3"}])");
        }
        admit(kPlate, 1, c.exit ? QStringLiteral("12.1") : QStringLiteral("30.5"));
        TITNFCMaterial card = shipCard(c.project);
        ASSERT_TRUE(weighCard(card)) << message().toStdString();
        EXPECT_TRUE(a().done);
        // An exit shows its outcome on the LED only.
        const QString outcome = cameras.ledTexts(1).last();
        EXPECT_TRUE(outcome.contains(QStringLiteral("成功"))) << outcome.toStdString();
        EXPECT_TRUE(outcome.endsWith(flows::LinkFailedText)) << outcome.toStdString();
        EXPECT_TRUE(failLog().contains(c.logged)) << failLog().toStdString();
        laneA().ResetLane();
    }
}

// After a lost answer the driver swipes again while the truck is still loaded. Taking that second
// swipe for an exit would record the loaded weight as the tare and close the trip. It has to be
// recognised as the same entry, which leaves one record and no update.
TEST_F(ShipFlowsTest, ALostEntryAnswerNeverClosesTheTripOrRecordsALoadedTare) {
    for (const QString& project : {QStringLiteral("一期"), QStringLiteral("二期")}) {
        SCOPED_TRACE(project.toStdString());
        WeighingRecordStore fresh(weighingBackend.server());
        fresh.loseNext(kSave, Lost::ServerError);
        // The card's line is already there, so a swipe wrongly taken for an exit would find it and
        // post a tare, which the counts after the loop would reveal.
        transfer.answer(kShipLines, R"([{"id":"L1","idCard":"UID-1","placeId":"P3"}])");
        admit();
        TITNFCMaterial card = shipCard(project);
        EXPECT_FALSE(weighCard(card));
        EXPECT_TRUE(weighCard(card)) << message().toStdString();
        EXPECT_EQ(fresh.records().size(), 1u);
        EXPECT_EQ(fresh.updates(), 0);
        EXPECT_TRUE(a().done);
        laneA().ResetLane();
    }
    EXPECT_EQ(transfer.server().count(kOutShip), 0);
    EXPECT_EQ(pelta2.server().count(kLeave2), 0);
    EXPECT_EQ(transfer.server().count(kShiftAdd), 0);
}

// The phase-2 line already exists while the lane has no record, as after a swipe that got only
// halfway. The line's weights then win: 29.8 is recorded, not the 30.5 on the scale. Flag 1 drops
// the shift tare of 12.3 and stays gross only, while flag 5 brings the tare 11.6 with it.
TEST_F(ShipFlowsTest, ARepeatedPhaseTwoSwipeTakesTheWeightsTheBackEndHolds) {
    struct Case {
        const char* name;
        QString shiftTare; // "0": none, mode 1 by the scale
        std::string lineFlag;
        std::string tFlag;
        std::string gross;
        std::string tare;
        QString ticket;
    };
    const Case cases[] = {
        {"flag 1 takes a mode-2 weighing back to gross only", QStringLiteral("12.3"), "1", "1", "29.8", "0",
         QStringLiteral("船毛重单")},
        {"flag 5 records both weights in one save", QStringLiteral("0"), "5", "2", "29.8", "11.6",
         QStringLiteral("船过磅单")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WeighingRecordStore fresh(weighingBackend.server());
        shiftTareUsed(c.shiftTare, 0);
        phaseTwoLineOfCard(phaseTwoLine(c.lineFlag, "29.8", c.lineFlag == "5" ? "11.6" : "0"));
        admit();
        TITNFCMaterial card = shipCard(QStringLiteral("二期"));
        ASSERT_TRUE(weighCard(card)) << message().toStdString();
        ASSERT_EQ(fresh.saves(), 1);
        const Record r = fresh.records()[0];
        EXPECT_EQ(field(r, "tFlag"), c.tFlag);
        EXPECT_EQ(field(r, "arriveWeighAmount"), c.gross);
        if (c.tFlag == "2") {
            EXPECT_EQ(field(r, "leaveWeighAmount"), c.tare);
        }
        EXPECT_EQ(field(r, "externalCode"), "PL1");
        EXPECT_EQ(ticketCaption(), c.ticket);
        laneA().ResetLane();
    }
    // The line was reused in both rows, so no new gross is posted, and no use of the shift tare is
    // counted, not even in the row that has one.
    EXPECT_EQ(pelta2.server().count(kArrive2), 0);
    EXPECT_EQ(transfer.server().count(kShiftUse), 0);
}

// A failed post may still have been written, so the flow looks for the plate's open line and
// adopts it only if it must be its own: started today and with the same gross. 23:59:59 of the day
// before or 30.6 against 30.5 is refused. A weighing with a shift tare is refused too, as the line
// found holds the gross alone.
TEST_F(ShipFlowsTest, AFailedPhaseTwoGrossPostGoesOnOnlyWithTodaysLineOfTheSameGross) {
    struct Case {
        const char* name;
        std::string start;
        std::string gross;
        bool withShiftTare;
        bool goesOn;
    };
    const Case cases[] = {
        {"today, same gross, gross only", "2026-12-15 08:30:01", "30.5", false, true},
        {"yesterday, same gross", "2026-12-14 23:59:59", "30.5", false, false},
        {"today, other gross", "2026-12-15 08:30:01", "30.6", false, false},
        {"today, same gross, with the shift tare", "2026-12-15 08:30:01", "30.5", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WeighingRecordStore fresh(weighingBackend.server());
        shiftTareUsed(c.withShiftTare ? QStringLiteral("12.3") : QStringLiteral("0"), 0);
        pelta2.answer(kArrive2, "{}", "\"1\"", "超时");
        // The card has no line yet; the plate's open gross line is found afterwards.
        pelta2.server().on(kLines2, [](const FakeHttpServer::Recorded& r) {
            const bool byCard = r.text().contains(QStringLiteral("idCard"));
            return FakeHttpServer::Reply::json(byCard ? R"({"code":"0","msg":"","data":{"list":[],"total":0}})"
                                                      : R"({"code":"0","msg":"","data":{"list":[{"id":"PL7"}]}})");
        });
        pelta2.answer(kLine2, phaseTwoLine("1", c.gross, "0", c.start));
        admit();
        TITNFCMaterial card = shipCard(QStringLiteral("二期"));
        EXPECT_EQ(weighCard(card), c.goesOn) << message().toStdString();
        EXPECT_EQ(fresh.saves(), c.goesOn ? 1 : 0);
        if (c.goesOn) {
            // The list said PL7 and the detail PL1, so the link is taken from the detail that was
            // fetched.
            EXPECT_EQ(field(fresh.records()[0], "externalCode"), "PL1");
        } else {
            EXPECT_EQ(message(), QStringLiteral("二期船刷卡 称毛重失败？二期系统已有一条毛重记录"));
        }
        laneA().ResetLane();
    }
}

// The post leaves at 23:59:55 and its answer is lost; the check runs after midnight.
TEST_F(ShipFlowsTest, AGrossPostLostJustBeforeMidnightIsRecognisedByEitherDay) {
    // The line may carry the day on which the post left or the one on which the check runs, so
    // comparing it with the current day alone would reject a line that the flow itself wrote. Each
    // case gives the line's start time and whether it has to be accepted.
    for (const MidnightCase& c : MidnightCases) {
        SCOPED_TRACE(c.name);
        WeighingRecordStore fresh(weighingBackend.server());
        pelta2.server().clearRequests();
        admit();
        MidnightClock clock;
        // The clock passes midnight while this request is being answered, and the 504 then hides
        // whether the line was written.
        pelta2.server().on(kArrive2, clock.passingWith(FakeHttpServer::Reply::withStatus(504)));
        // The card has no line yet; the plate's open gross line, which the lost post wrote, is found afterwards.
        pelta2.server().on(kLines2, [](const FakeHttpServer::Recorded& r) {
            const bool byCard = r.text().contains(QStringLiteral("idCard"));
            return FakeHttpServer::Reply::json(byCard ? R"({"code":"0","msg":"","data":{"list":[],"total":0}})"
                                                      : R"({"code":"0","msg":"","data":{"list":[{"id":"PL7"}]}})");
        });
        pelta2.answer(kLine2, phaseTwoLine("1", "30.5", "0", c.stamped));
        TITNFCMaterial card = shipCard(QStringLiteral("二期"));
        EXPECT_EQ(weighCard(card), c.found) << message().toStdString();
        // Without this check the row could pass with the clock still on the first day and prove
        // nothing about midnight.
        EXPECT_TRUE(clock.passed());
        // The gross is posted once; a repeat after the lost answer could create a second line.
        EXPECT_EQ(pelta2.server().count(kArrive2), 1);
        if (c.found) {
            ASSERT_EQ(fresh.saves(), 1);
            EXPECT_EQ(field(fresh.records()[0], "externalCode"), "PL1");
        } else {
            EXPECT_EQ(fresh.saves(), 0);
            EXPECT_EQ(message(), QStringLiteral("二期船刷卡 称毛重失败？二期系统已有一条毛重记录"));
        }
        laneA().ResetLane();
    }
}

// The weight of 12.1 must arrive in three places: as the leave weight of the open record, as the
// tare of line PL1, which externalCode names, and as the plate's new shift tare for later trips.
// The card is marked once.
TEST_F(ShipFlowsTest, PhaseTwoExitRecordsTheTareAndLeavesItForTheShift) {
    store.add(openShipWeighing("42船销售", "PL1"));
    admit(kPlate, 1, QStringLiteral("12.1"));
    TITNFCMaterial card = shipCard(QStringLiteral("二期"));
    ASSERT_TRUE(weighCard(card)) << message().toStdString();
    EXPECT_EQ(cameras.ledTexts(1).last(), QStringLiteral("二期船 离场过磅成功且已打印,请拿小票后下磅"));
    EXPECT_EQ(field(store.records()[0], "leaveWeighAmount"), "12.1");
    const JsonUtil::Json leave = pelta2.lastBody(kLeave2);
    EXPECT_EQ(JsonUtil::text(leave, "detailId"), QStringLiteral("PL1"));
    EXPECT_EQ(JsonUtil::text(leave, "tareWeight"), QStringLiteral("12.1"));
    EXPECT_EQ(JsonUtil::text(leave, "placeId"), QStringLiteral("U5"));
    const JsonUtil::Json shift = transfer.lastBody(kShiftAdd);
    EXPECT_EQ(JsonUtil::text(shift, "carNumber"), kPlate);
    EXPECT_EQ(JsonUtil::text(shift, "tareWeigh"), QStringLiteral("12.1"));
    EXPECT_EQ(pelta2.server().count(kMark2), 1);
    EXPECT_EQ(ticketCaption(), QStringLiteral("船过磅单"));
    EXPECT_EQ(gates(), std::vector<int>{11});
}

// A line with flag 5 already has its tare, so 11.6 is recorded although the scale shows 12.1. The
// line needs no further post, and the scale's weight is not passed on as a shift tare.
TEST_F(ShipFlowsTest, PhaseTwoExitOfALineWithItsTareTakesThatTareAndPostsNone) {
    store.add(openShipWeighing("42船销售", "PL1"));
    pelta2.answer(kLine2, phaseTwoLine("5", "30.5", "11.6"));
    admit(kPlate, 1, QStringLiteral("12.1"));
    TITNFCMaterial card = shipCard(QStringLiteral("二期"));
    ASSERT_TRUE(weighCard(card)) << message().toStdString();
    EXPECT_EQ(field(store.records()[0], "leaveWeighAmount"), "11.6");
    EXPECT_EQ(pelta2.server().count(kLeave2), 0);
    EXPECT_EQ(transfer.server().count(kShiftAdd), 0);
}

// The empty externalCode forces a search for the line by card, and HTTP 500 leaves open whether
// one exists. As in phase 1, no new gross is posted on that basis, and the open weighing stays
// unchanged for the next swipe.
TEST_F(ShipFlowsTest, PhaseTwoExitWithoutAnAnswerForTheCardsLinePostsNoSecondLine) {
    store.add(openShipWeighing("42船销售", ""));
    pelta2.server().on(kLines2, FakeHttpServer::Reply::withStatus(500));
    admit(kPlate, 1, QStringLiteral("12.1"));
    TITNFCMaterial card = shipCard(QStringLiteral("二期"));
    EXPECT_FALSE(weighCard(card));
    EXPECT_EQ(message(), QStringLiteral("二期船刷卡 称毛重单，查询失败请稍等5秒后！重新刷卡"));
    EXPECT_EQ(pelta2.server().count(kArrive2), 0);
    EXPECT_EQ(store.updates(), 0);
}

} // namespace
} // namespace FlowTests
