/*
 * Pins down which sub-flow, refusal text, arrive type and barrier action lane A ends in, given the
 * card's project, the weighbridge's tMark, the delivery note and what an earlier visit left open.
 * The weighing tables script the fake back-ends, admit a truck, swipe or weigh, check the outcome
 * and reset the lane for the next row. An entry becomes an exit through the stored record alone:
 * openWeighing() adds one for the plate, and the same weighPlain() or weighCard() call then takes
 * the exit path.
 */
#include "tests/flows/FlowsFixture.h"

#include "backend/UnitOrvane.h"

#include <gtest/gtest.h>

namespace FlowTests {
namespace {

using Record = WeighingRecordStore::Record;

// The marker 闽PT may start anywhere and its letters may be in either case: " 闽pt1234 " has it
// after a blank, "X闽PT1" after another letter. It must be unbroken, so the blank in "闽P T1234"
// defeats the match, and an empty plate is not internal.
TEST(InternalPlate, PrefixAnywhereInAnyCase) {
    EXPECT_TRUE(flows::IsInternalPlate(QStringLiteral(" 闽pt1234 ")));
    EXPECT_TRUE(flows::IsInternalPlate(QStringLiteral("X闽PT1")));
    EXPECT_FALSE(flows::IsInternalPlate(QStringLiteral("闽P T1234")));
    EXPECT_FALSE(flows::IsInternalPlate(QString()));
}

// The refusal text is the evidence of the route taken. 一期 with type 1 and 二期 with types 0 and 1
// each give their own wording, while an empty project and 三期 share the unknown-system line.
TEST_F(FlowsTest, CardEntriesRouteByPhaseAndKind) {
    struct Case {
        QString project;
        QString carType;
        QString message; // contained in the message line
    };
    const Case cases[] = {
        {QString(), QStringLiteral("0"), QStringLiteral("未知系统 无法过磅")},
        // Each sub-flow refuses the card at its own first look-up.
        {QStringLiteral("一期"), QStringLiteral("1"), QStringLiteral("送货单查询失败！重新刷卡")},
        {QStringLiteral("二期"), QStringLiteral("0"), QStringLiteral("nfcId获取过磅信息失败,请稍等5秒后！重新刷卡")},
        {QStringLiteral("二期"), QStringLiteral("1"), QStringLiteral("二期送货单查询失败,请稍等5秒后！重新刷卡")},
        {QStringLiteral("三期"), QStringLiteral("0"), QStringLiteral("未知系统 无法过磅")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.project.toStdString() + "/" + c.carType.toStdString());
        admit();
        TITNFCMaterial card = vehicleCard(c.project, c.carType);
        EXPECT_FALSE(weighCard(card));
        if (c.message.isEmpty()) {
            EXPECT_TRUE(message().isEmpty()) << message().toStdString();
        } else {
            EXPECT_TRUE(message().contains(c.message)) << message().toStdString();
        }
        EXPECT_FALSE(a().done);
        laneA().ResetLane();
    }
    // The store is not created per row here, so one look after the loop covers all five cards.
    EXPECT_EQ(store.saves(), 0);
    EXPECT_TRUE(gates().empty());
}

// tMark decides what a missing delivery note means: 1 refuses, 2 asks the operator, 4 weighs
// anyway. An internal plate is sent to the card reader on 1 and 3 but weighed on 5. With a printed
// note on 1, the record gets type 12车评铁.
TEST_F(FlowsTest, PlainEntriesByWeighbridgeTypeAndDeliveryNote) {
    struct Case {
        const char* name;
        QString plate;
        QString tMark;
        std::string notes; // the delivery-note list answer
        // Answers whether the plate is to be corrected, so yes stops the weighing and no lets it
        // go on without a note.
        bool operatorSaysYes;
        bool saved;
        QString arriveType; // of the saved record
        QString said;       // the last announcement, when not saved
    };
    const std::string none = R"({"list":[],"total":0})";
    const Case cases[] = {
        {"general weighbridge", kPlate, QString(), none, false, true, QString(), QString()},
        {"internal plate, scrap weighbridge", QStringLiteral("闽PT1234"), QStringLiteral("1"), none, false, false,
         QString(), QStringLiteral("闽PT1234 内部车牌,无法过磅-回收废钢,请刷卡")},
        {"internal plate, sales weighbridge", QStringLiteral("闽PT1234"), QStringLiteral("3"), none, false, false,
         QString(), QStringLiteral("闽PT1234 内部车牌,无法过磅-销售与收料,请刷卡")},
        {"internal plate, general weighbridge", QStringLiteral("闽PT1234"), QStringLiteral("5"), none, false, true,
         QString(), QString()},
        {"scrap weighbridge without a note", kPlate, QStringLiteral("1"), none, false, false, QString(),
         QStringLiteral("核对车号,送货单找不到该车闽A12345")},
        {"reminding weighbridge, no note, operator says no", kPlate, QStringLiteral("2"), none, false, true, QString(),
         QString()},
        {"reminding weighbridge, no note, operator corrects the plate", kPlate, QStringLiteral("2"), none, true, false,
         QString(), QStringLiteral("核对车号,送货单找不到该车闽A12345")},
        {"note first, no note", kPlate, QStringLiteral("4"), none, false, true, QString(), QString()},
        {"printed note", kPlate, QStringLiteral("1"),
         deliveryNote("1", R"(,"consignorId":"K1","consignorName":"货主甲")"), false, true, QStringLiteral("12车评铁"),
         QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UnitOrvane::Loadometer.tMark = c.tMark;
        transfer.answer("/api/deliver/list", c.notes);
        transfer.answer("/api/weigh/arrive_weigh", R"({"id":"Y1","weighNo":"P1"})");
        talk.yesNo = c.operatorSaysYes;
        // Each row needs its own store on the shared server: saves() then counts from zero, and
        // the record saved by the row before can't turn this entry into an exit.
        WeighingRecordStore fresh(weighingBackend.server());
        admit(c.plate);
        EXPECT_EQ(weighPlain(), c.saved) << message().toStdString();
        EXPECT_EQ(fresh.saves(), c.saved ? 1 : 0);
        if (c.saved) {
            const std::vector<Record> all = fresh.records();
            // A null QString equals an empty one in Qt, so rows with QString() expect an empty
            // arriveType.
            EXPECT_EQ(QString::fromStdString(field(all.back(), "arriveType")), c.arriveType);
            EXPECT_TRUE(a().done);
            EXPECT_EQ(gates(), std::vector<int>{11});
        } else {
            // ASSERT, not EXPECT, because back() on an empty list is undefined behaviour.
            ASSERT_FALSE(talk.announced.empty());
            EXPECT_EQ(talk.announced.back().text, c.said);
            EXPECT_TRUE(gates().empty());
        }
        laneA().ResetLane();
    }
}

// The operator's no keeps the plate as read, so the truck enters without a note, and the saved
// weighing must not claim a type or flag.
TEST_F(FlowsTest, PlainEntryOnAReminderWeighbridgeSendsNoTypeAndNoFlag) {
    UnitOrvane::Loadometer.tMark = QStringLiteral("2");
    talk.yesNo = false;
    admit();
    ASSERT_TRUE(weighPlain());
    ASSERT_EQ(talk.questions.size(), 1);
    EXPECT_EQ(talk.questions[0], QStringLiteral("找不到送货单，核对车号闽A12345，是否确定修改【车号与送货单一致】？"));
    const std::string body = weighingBackend.server().last("/api/sys/saveBaseWeight").body;
    // Searching the raw body proves that the fields are sent with empty values; a field left out
    // would fail here.
    EXPECT_NE(body.find(R"("arriveType":"")"), std::string::npos) << body;
    EXPECT_NE(body.find(R"("tFlag":"")"), std::string::npos) << body;
    EXPECT_EQ(message(), QStringLiteral("进场过磅单已打印,请拿小票后下磅"));
    EXPECT_EQ(ticketCaption(), QStringLiteral("进场过磅单"));
}

// Calls the check directly, with no truck on the lane. Flag 0 (not printed) is announced on
// weighbridge 1 but passes silently on 4; flag 3 announces the gross already taken, 31.2. Flag 1
// yields an answer on 1 and 4, but not on 3.
TEST_F(FlowsTest, DeliveryNoteCheckByFlag) {
    struct Case {
        QString tMark;
        std::string flag;
        bool answered;
        QString said; // announced, empty for none
    };
    const Case cases[] = {
        {QStringLiteral("1"), "0", false, QStringLiteral("送货单未打印 该车闽A12345")},
        {QStringLiteral("2"), "3", false, QStringLiteral("送货单已过毛重31.2 该车闽A12345")},
        {QStringLiteral("4"), "0", false, QString()},
        {QStringLiteral("4"), "1", true, QString()},
        {QStringLiteral("1"), "1", true, QString()},
        {QStringLiteral("3"), "1", false, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tMark.toStdString() + " flag " + c.flag);
        transfer.answer("/api/deliver/list", deliveryNote(c.flag));
        talk.announced.clear();
        // The message line outlives a row. Without this, the last row, which expects no message,
        // would still see the text of the answered row before it.
        flowsA->SetMessage(QString());
        QString answer;
        flowsA->CheckDeliveryNote(kPlate, c.tMark, false, answer);
        EXPECT_EQ(!answer.isEmpty(), c.answered);
        EXPECT_EQ(talk.announced.empty() ? QString() : talk.announced.back().text, c.said);
        EXPECT_EQ(message(), c.answered ? QStringLiteral("闽A12345的送货单号SH0001") : QString());
    }
}

// An open weighing of the plate as an earlier visit left it.
Record openWeighing(const std::string& type, const std::string& nfcId) {
    // Only arrival values are filled in, with no leave weight. An empty nfcId also empties
    // nfcUuid, which describes a weighing begun without a card.
    return {{"carNo", kPlateStd},
            {"arriveType", type},
            {"nfcId", nfcId},
            {"nfcUuid", nfcId.empty() ? "" : "UID-1"},
            {"arriveSerial", "S-EARLIER"},
            {"arriveWeighAmount", "30.5"},
            {"arriveWeighTime", "2026-12-15 08:00:00"}};
}

// A weighing begun with a card can't be closed without one. The stored arriveType picks the
// wording, so 15船评铁 names the phase-one ship and 42船销售 the phase-two ship, and the open record
// stays untouched.
TEST_F(FlowsTest, ExitsOfCardWeighingsWithoutACardAreRefusedByType) {
    struct Case {
        std::string type;
        QString line;
    };
    const Case cases[] = {
        {"01内转称重", QStringLiteral("内转车辆的出场过磅未完成，无法进行其他称重！内转刷卡")},
        {"15船评铁", QStringLiteral("一期船刷卡的出场过磅未完成，无法进行其他称重！船刷卡")},
        {"42船销售", QStringLiteral("二期船刷卡的出场过磅未完成，无法进行其他称重！船刷卡")},
        {"44内转发料", QStringLiteral("二期内转发料的出场过磅未完成，无法进行其他称重！内转刷卡")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        WeighingRecordStore fresh(weighingBackend.server());
        fresh.add(openWeighing(c.type, "000000FF"));
        admit();
        EXPECT_FALSE(weighPlain());
        EXPECT_EQ(message(), c.line);
        EXPECT_EQ(fresh.updates(), 0);
        laneA().ResetLane();
    }
}

// The open weighing's card is compared before the project is looked at. An empty nfcId or 000000AA
// fails that comparison, and the barrier still acts so that the truck can leave. 000000FF passes
// it, and the missing project is then refused with the barrier left alone.
TEST_F(FlowsTest, CardExitsCheckTheCardAgainstTheOpenWeighing) {
    struct Case {
        const char* name;
        std::string openNfcId;
        QString project;
        QString line;
        bool barrier;
    };
    const Case cases[] = {
        {"entry without a card", "", QStringLiteral("一期"),
         QStringLiteral("外厂车辆的出场过磅未完成，无法进行内转称重！"), true},
        {"entry with another card", "000000AA", QStringLiteral("一期"),
         QStringLiteral("内转车辆的出场过磅未完成，无法进行内转称重(更换车牌号)！"), true},
        {"card of no project", "000000FF", QString(), QStringLiteral("未知系统 无法过磅"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WeighingRecordStore fresh(weighingBackend.server());
        fresh.add(openWeighing("01内转称重", c.openNfcId));
        admit();
        TITNFCMaterial card = vehicleCard(c.project);
        EXPECT_FALSE(weighCard(card));
        EXPECT_EQ(message(), c.line);
        EXPECT_EQ(gates(), c.barrier ? std::vector<int>{11} : std::vector<int>{});
        EXPECT_EQ(fresh.updates(), 0);
        laneA().ResetLane();
    }
}

// Detail lines are looked at before the arrive type item: the first two rows are refused although
// item 0 would allow a plain exit. With no lines, 0 and -1 allow it, while an empty item, 1 and
// text that is no number don't.
TEST_F(FlowsTest, PlainExitsRouteByDetailLineAndArriveTypeItem) {
    struct Case {
        const char* name;
        std::string details; // the weighing's detail lines
        QString arriveTypeItem;
        bool weighed;
        QString text; // the message line or the last announcement
    };
    const Case cases[] = {
        {"scrap line of a ship", R"([{"id":"L1","arriveType":"车评铁","carType":"1"}])", QStringLiteral("0"), false,
         QString()},
        {"unknown line", R"([{"id":"L1","arriveType":"借用","carType":"0"}])", QStringLiteral("0"), false,
         QStringLiteral("借用还没有对应的处理流程,请联系现场人员")},
        {"no link allowed: item empty", "[]", QString(), false, QStringLiteral("未与其他系统关联,无法二次称重")},
        {"no link allowed: item 1", "[]", QStringLiteral("1"), false, QStringLiteral("未与其他系统关联,无法二次称重")},
        {"no link allowed: item not a number", "[]", QStringLiteral("x"), false,
         QStringLiteral("未与其他系统关联,无法二次称重")},
        {"plain exit: item 0", "[]", QStringLiteral("0"), true, QStringLiteral("出场过磅单已打印,请拿小票后下磅")},
        {"plain exit: item -1", "[]", QStringLiteral("-1"), true, QStringLiteral("出场过磅单已打印,请拿小票后下磅")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WeighingRecordStore fresh(weighingBackend.server());
        const std::string id = fresh.add(openWeighing("", ""));
        // Detail lines are filed under the record id with its first character replaced by A, so an
        // id "X5" would become "A5".
        fresh.setDetailLines("A" + id.substr(1), c.details);
        UnitOrvane::OVConfig_arriveType.configName = c.arriveTypeItem;
        // An announcement left by the row before could otherwise satisfy the comparison with said
        // below.
        talk.announced.clear();
        admit();
        EXPECT_EQ(weighPlain(), c.weighed);
        const QString said = talk.announced.empty() ? QString() : talk.announced.back().text;
        EXPECT_TRUE(message() == c.text || said == c.text) << message().toStdString();
        EXPECT_EQ(fresh.updates(), c.weighed ? 1 : 0);
        if (c.weighed) {
            // Closing the weighing replaces its empty type with 00无 and sets tFlag to 2.
            EXPECT_EQ(field(fresh.records()[0], "arriveType"), "00无");
            EXPECT_EQ(field(fresh.records()[0], "tFlag"), "2");
            EXPECT_EQ(ticketCaption(), QStringLiteral("出场过磅单"));
            EXPECT_EQ(gates(), std::vector<int>{11});
        }
        laneA().ResetLane();
    }
}

} // namespace
} // namespace FlowTests
