// Phase-2 vehicle cards on lane A against the stateful weighing back-end and
// the scripted phase-2 back-end.

#include "tests/flows/FlowsFixture.h"

#include <gtest/gtest.h>

namespace FlowTests {
namespace {

using Record = WeighingRecordStore::Record;

const std::string kPage = "/api/sys/inside/getWhInsideWeighPage";
const std::string kGet = "/api/sys/inside/getWhInsideWeigh";
const std::string kArrive = "/api/sys/inside/arrive";
const std::string kLeave = "/api/sys/inside/leave";
const std::string kReceipts = "/api/sys/getReceiptSalePage";
const std::string kReceiptUpdate = "/api/sys/updateReceiptSale";
const std::string kMark = "/api/sys/updateNfcMaterial";
// These two go to the internal-transfer fake, while the paths above are served by the phase-2
// fake.
const std::string kShiftUse = "/api/class/weigh/update";
const std::string kShiftAdd = "/api/class/weigh/add";

// The gross is 29.8, unlike the 30.5 the tests put on the scale, so a check can tell whether a
// recorded weight came from the phase-2 system or from the readings. A tare of "0" stands for none
// yet.
std::string insideWeighing2(const std::string& flag, const std::string& tare = "0") {
    return R"({"id":"IW1","inWeighNo":"FL0001","idCard":"UID-1","carNo":"闽A12345","inGrossWeigh":"29.8",)"
           R"("inTareWeigh":")" +
           tare + R"(","inGrossWeighTime":"2026-12-15 08:00:00","flag":")" + flag + R"(","loadId2":""})";
}

// An entry already recorded by the station: gross 30.5, no leave weight, and linked to the phase-2
// weighing IW1. The card ids equal the defaults of weighCard, so a swipe after adding this record
// is handled as the exit of the same truck.
Record openIssueWeighing() {
    return {{"carNo", kPlateStd},
            {"arriveType", "44内转发料"},
            {"nfcId", "000000FF"},
            {"nfcUuid", "UID-1"},
            {"arriveSerial", "S-EARLIER"},
            {"arriveWeighAmount", "30.5"},
            {"arriveNo", "A-E1"},
            {"arriveWeighTime", "2026-12-15 08:00:00"},
            {"tFlag", "1"},
            {"externalCode", "IW1"}};
}

// Gives every test a card with no phase-2 weighing and no receipt, and back-ends that accept each
// post. A test then replaces just the answers its case is about.
class InsideIssueTest : public FlowsTest {
protected:
    // The scripts last for the whole test, not for one case of a loop, so a case that changes an
    // answer has to have it restored before the next case relies on it.
    void SetUp() override {
        FlowsTest::SetUp();
        pelta2.answer(kPage, R"({"list":[],"total":0})");
        pelta2.answer(kArrive, R"({"id":"IW1","inWeighNo":"FL0001"})");
        pelta2.answer(kGet, insideWeighing2("1"));
        pelta2.answer(kLeave, "{}");
        pelta2.answer(kReceipts, R"({"list":[],"total":0})");
        pelta2.answer(kReceiptUpdate, "{}");
        pelta2.answer(kMark, "{}");
        transfer.answer(kShiftUse, "{}");
        transfer.answer(kShiftAdd, "{}");
        // This setting is a global outside the fixture object, which is why TearDown clears it
        // again; otherwise it would carry over into tests that expect it empty.
        UnitOrvane::OVConfig_pelta2_nfcFlag.configName = QStringLiteral("1");
    }
    void TearDown() override {
        UnitOrvane::OVConfig_pelta2_nfcFlag.configName.clear();
        FlowsTest::TearDown();
    }

    // The list and the single lookup have to agree: both give the same detail, as the flow may
    // read the weighing through either of them.
    void cardHasWeighing(const std::string& detail) {
        pelta2.answer(kPage, R"({"list":[)" + detail + R"(],"total":1})");
        pelta2.answer(kGet, detail);
    }
    void cardHasReceipt() { pelta2.answer(kReceipts, R"({"list":[{"id":"R1","idCard":"UID-1"}],"total":1})"); }
    TITNFCMaterial card = vehicleCard(QStringLiteral("二期"));
};

// Calls the issue flow directly instead of through weighCard, so the flow's own check of the
// card's project is what refuses. The reason comes back in the weighing's msg, and nothing is
// saved.
TEST_F(InsideIssueTest, APhaseOneCardIsRefused) {
    admit();
    TOVBaseWeight weigh;
    weigh.carNo = kPlate;
    weigh.arriveWeighAmount = QStringLiteral("30.5");
    TITNFCMaterial phaseOne = vehicleCard();
    EXPECT_FALSE(flowsA->InsideIssueArriveLaneA(weigh, phaseOne, true));
    EXPECT_EQ(weigh.msg, QStringLiteral("只有二期车绑卡，才走内部转车 发料流程！"));
    EXPECT_EQ(store.saves(), 0);
}

TEST_F(InsideIssueTest, EntryByTheShiftTare) {
    struct Case {
        const char* name;
        QString tare;
        std::string tFlag;
        QString ticket;
        QString text;
    };
    const Case cases[] = {
        {"gross only", QStringLiteral("0"), "1", QStringLiteral("车毛重单"),
         QStringLiteral("二期车毛重成功且已打印,请拿小票后下磅")},
        {"with the shift tare", QStringLiteral("12.3"), "2", QStringLiteral("车过磅单"),
         QStringLiteral("二期车过磅成功且已打印,请拿小票后下磅")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new store for each case, so that records()[0] is this case's record and not one left
        // by the case before.
        WeighingRecordStore fresh(weighingBackend.server());
        shiftTare(c.tare);
        // Without this the caption of the previous case's ticket could pass for a ticket of this
        // one.
        sheet.state().caption.clear();
        admit();
        ASSERT_TRUE(weighCard(card)) << message().toStdString();
        EXPECT_EQ(message(), c.text);
        EXPECT_EQ(ticketCaption(), c.ticket);
        const Record r = fresh.records()[0];
        EXPECT_EQ(field(r, "tFlag"), c.tFlag);
        EXPECT_EQ(field(r, "arriveType"), "44内转发料");
        EXPECT_EQ(field(r, "externalCode"), "IW1");
        const JsonUtil::Json arrive = pelta2.lastBody(kArrive);
        EXPECT_EQ(JsonUtil::text(arrive, "inTareWeigh"), c.tFlag == "2" ? c.tare : QStringLiteral("0"));
        EXPECT_EQ(JsonUtil::text(arrive, "loadId"), QStringLiteral("P3"));
        // The count runs over the whole test. It fits because the case without a tare comes first:
        // 0 posts, then 1. A further case with a tare would have to compare with the count before
        // it.
        EXPECT_EQ(transfer.server().count(kShiftUse), c.tFlag == "2" ? 1 : 0);
        EXPECT_EQ(gates(), std::vector<int>{11});
        laneA().ResetLane();
    }
}

// The post leaves at 23:59:55 and its answer is lost; the check runs after midnight.
TEST_F(InsideIssueTest, AGrossPostLostJustBeforeMidnightIsRecognisedByEitherDay) {
    // The stamp alone decides. The post left on 2026-12-15, so stamps of 23:59:56 that day or
    // 00:00:01 on the 16th are accepted as its result, while one of the 14th belongs to an earlier
    // weighing and must not be linked to this truck.
    for (const MidnightCase& c : MidnightCases) {
        SCOPED_TRACE(c.name);
        WeighingRecordStore fresh(weighingBackend.server());
        // Makes the later count of arrival posts belong to this case alone.
        pelta2.server().clearRequests();
        admit();
        // Made anew for each case: a clock that has passed midnight does not go back, so a shared
        // one would start the second case on the 16th.
        MidnightClock clock;
        pelta2.server().on(kArrive, clock.passingWith(FakeHttpServer::Reply::withStatus(504)));
        // The card's weighing is there once the lost post has written it.
        const std::string written = R"({"id":"IW1","inWeighNo":"FL0001","idCard":"UID-1","carNo":"闽A12345",)"
                                    R"("inGrossWeigh":"30.5","inTareWeigh":"0","inGrossWeighTime":")" +
                                    c.stamped + R"(","flag":"0","loadId2":""})";
        const std::string none = R"({"code":"0","msg":"","data":{"list":[],"total":0}})";
        const std::string found = R"({"code":"0","msg":"","data":{"list":[)" + written + R"(],"total":1}})";
        // Before the post the search must find nothing, or the flow would take the weighing for an
        // existing one and never post. The copied clock shares its flag with the original, so the
        // answer changes as soon as the arrival handler passes midnight.
        pelta2.server().on(kPage, [clock, none, found](const FakeHttpServer::Recorded&) {
            return FakeHttpServer::Reply::json(clock.passed() ? found : none);
        });
        pelta2.answer(kGet, written);
        EXPECT_EQ(weighCard(card), c.found) << message().toStdString();
        EXPECT_TRUE(clock.passed());
        // The lost post is looked for, not sent again, whichever way the case ends.
        EXPECT_EQ(pelta2.server().count(kArrive), 1);
        if (c.found) {
            ASSERT_EQ(fresh.saves(), 1);
            EXPECT_EQ(field(fresh.records()[0], "externalCode"), "IW1");
        } else {
            EXPECT_EQ(fresh.saves(), 0);
            EXPECT_EQ(message(), QStringLiteral("二期内转刷卡 称毛重失败？二期系统已有一条毛重记录"));
        }
        laneA().ResetLane();
    }
}

TEST_F(InsideIssueTest, ARepeatedSwipeOfAWeighingWithItsTareCompletesInOneSave) {
    cardHasWeighing(insideWeighing2("2", "11.6"));
    admit();
    ASSERT_TRUE(weighCard(card)) << message().toStdString();
    ASSERT_EQ(store.saves(), 1);
    const Record r = store.records()[0];
    EXPECT_EQ(field(r, "tFlag"), "2");
    EXPECT_EQ(field(r, "arriveWeighAmount"), "29.8");
    EXPECT_EQ(field(r, "leaveWeighAmount"), "11.6");
    EXPECT_EQ(pelta2.server().count(kArrive), 0);
}

// With flag "1" the scale's 12.1 becomes the tare and is posted to both back-ends. With flag "2"
// the recorded 11.6 wins over the 12.1 on the scale, and neither back-end gets a post.
TEST_F(InsideIssueTest, ExitPostsTheTareUnlessTheWeighingHoldsOne) {
    struct Case {
        const char* name;
        std::string flag;
        std::string tare;
        std::string recorded;
        int leaves;
    };
    const Case cases[] = {
        {"gross only so far", "1", "0", "12.1", 1},
        {"tare already recorded", "2", "11.6", "11.6", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WeighingRecordStore fresh(weighingBackend.server());
        fresh.add(openIssueWeighing());
        pelta2.answer(kGet, insideWeighing2(c.flag, c.tare));
        // Both servers count over the whole test, so each case is judged by the difference.
        const int leavesBefore = pelta2.server().count(kLeave);
        const int addsBefore = transfer.server().count(kShiftAdd);
        admit(kPlate, 1, QStringLiteral("12.1"));
        ASSERT_TRUE(weighCard(card)) << message().toStdString();
        EXPECT_EQ(field(fresh.records()[0], "leaveWeighAmount"), c.recorded);
        EXPECT_EQ(pelta2.server().count(kLeave) - leavesBefore, c.leaves);
        EXPECT_EQ(transfer.server().count(kShiftAdd) - addsBefore, c.leaves);
        EXPECT_EQ(cameras.ledTexts(1).last(), QStringLiteral("二期内转刷卡 离场过磅成功且已打印,请拿小票后下磅"));
        EXPECT_EQ(gates(), std::vector<int>{11});
        laneA().ResetLane();
    }
    // The second case posted no shift tare, so the last body is still the first case's, with its
    // 12.1.
    EXPECT_EQ(JsonUtil::text(transfer.lastBody(kShiftAdd), "tareWeigh"), QStringLiteral("12.1"));
}

// Each of the four cases runs once as an entry and once as an exit. A card without a receipt is no
// obstacle, but a search or an update that fails stops the station's own record from being
// written.
TEST_F(InsideIssueTest, TheCardsReceiptIsWrittenBeforeTheWeighingAndAFailureBlocksIt) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool saved;
        QString text;
    };
    const Case cases[] = {
        {"no receipt", [] {}, true, QString()},
        {"receipt written", [this] { cardHasReceipt(); }, true, QString()},
        {"receipt search fails", [this] { pelta2.server().on(kReceipts, FakeHttpServer::Reply::withStatus(500)); },
         false, QStringLiteral("二期内转刷卡 称毛重失败？二期系统查询发料记录失败 请重新刷卡")},
        {"receipt update fails",
         [this] {
             // The receipt has to be found first, or no update would be tried. The refusal is in
             // the answer's code, not in the HTTP status, unlike the failed search above.
             cardHasReceipt();
             pelta2.answer(kReceiptUpdate, "{}", "\"1\"", "后台忙");
         },
         false, QStringLiteral("二期内转刷卡 称毛重失败？二期系统修改发料记录失败 请重新刷卡")},
    };
    for (const bool exit : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(exit ? "exit: " : "entry: ") + c.name);
            WeighingRecordStore fresh(weighingBackend.server());
            // Undoes what the previous case scripted, since SetUp runs once for the whole test.
            pelta2.answer(kReceipts, R"({"list":[],"total":0})");
            pelta2.answer(kReceiptUpdate, "{}");
            c.arrange();
            if (exit) {
                fresh.add(openIssueWeighing());
            }
            admit(kPlate, 1, exit ? QStringLiteral("12.1") : QStringLiteral("30.5"));
            EXPECT_EQ(weighCard(card), c.saved);
            // An entry adds a record, whereas an exit changes the one added above.
            EXPECT_EQ(exit ? fresh.updates() : fresh.saves(), c.saved ? 1 : 0);
            if (!c.saved) {
                EXPECT_EQ(exit ? cameras.ledTexts(1).last() : message(), c.text);
            } else if (c.name == std::string("receipt written")) {
                const JsonUtil::Json update = pelta2.lastBody(kReceiptUpdate);
                // It is 30.5 both ways: the reading at entry, and at exit the gross in the
                // station's record, not the scale's 12.1 or the 29.8 of the phase-2 detail.
                EXPECT_EQ(JsonUtil::text(update, "grossWeight"), QStringLiteral("30.5"));
                EXPECT_EQ(JsonUtil::text(update, "tareWeight"), exit ? QStringLiteral("12.1") : QString());
                EXPECT_EQ(JsonUtil::text(update, "carNo"), kPlate);
            }
            laneA().ResetLane();
        }
    }
}

// The exit succeeds under both settings; only the extra post that marks the card depends on the
// setting.
TEST_F(InsideIssueTest, TheCardIsMarkedOnlyWhenTheStationIsSetToMarkIt) {
    for (const QString& setting : {QString(), QStringLiteral("1")}) {
        SCOPED_TRACE(setting.toStdString());
        UnitOrvane::OVConfig_pelta2_nfcFlag.configName = setting;
        WeighingRecordStore fresh(weighingBackend.server());
        fresh.add(openIssueWeighing());
        const int before = pelta2.server().count(kMark);
        admit(kPlate, 1, QStringLiteral("12.1"));
        ASSERT_TRUE(weighCard(card)) << message().toStdString();
        EXPECT_EQ(pelta2.server().count(kMark) - before, setting.isEmpty() ? 0 : 1);
        laneA().ResetLane();
    }
}

// A failed search does not mean that the card has no weighing. Posting an arrival on that ground
// could create a second one, so the exit stops and the station's record stays open.
TEST_F(InsideIssueTest, ExitWithoutAnAnswerForTheCardsWeighingPostsNoSecondOne) {
    Record open = openIssueWeighing();
    // With no link in the record, the exit has to search for the card's weighing, and that search
    // is the call that fails here.
    open["externalCode"] = "";
    store.add(open);
    pelta2.server().on(kPage, FakeHttpServer::Reply::withStatus(500));
    admit(kPlate, 1, QStringLiteral("12.1"));
    EXPECT_FALSE(weighCard(card));
    EXPECT_EQ(message(), QStringLiteral("二期内转刷卡 称毛重单，查询失败请稍等5秒后！重新刷卡"));
    EXPECT_EQ(pelta2.server().count(kArrive), 0);
    EXPECT_EQ(store.updates(), 0);
}

} // namespace
} // namespace FlowTests
