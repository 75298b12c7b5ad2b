// Lane A's outside-ship weighings against the fake weighing back-end and the
// fake phase-2 back-end: the first weighing for a chosen delivery, an arrival
// whose answer was lost, and the second weighing through the dispatcher.

#include "tests/flows/FlowsFixture.h"

#include "backend/UnitOrvane.h"
#include "tests/fakes/FakePelta2Backend.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace FlowTests {
namespace {

using Record = WeighingRecordStore::Record;

// These tests use the first two paths for posting the gross and tare weights and the last two for
// looking a delivery line up again. The page answer carries just the line's id; weights and dates
// come from the single-line answer, so recognising an arrival needs both.
const std::string kArrive = "/api/sys/arrive_weigh";
const std::string kLeave = "/api/sys/leave_weigh";
const std::string kLine = "/api/sys/getWhDeliverDetail";
const std::string kLinePage = "/api/sys/getWhDeliverDetailPage";

// The defaults pass every check of the first weighing, so a case can break one thing at a time:
// flag "0" counts as stopped, and mark "1" as no outside ship.
TPT2WhDeliver delivery(const QString& flag = QStringLiteral("1"), const QString& mark = QStringLiteral("2")) {
    TPT2WhDeliver d;
    d.id = QStringLiteral("D5");
    d.deliverNo = QStringLiteral("DN5");
    d.carNumber = QStringLiteral("船88");
    d.goodsId = QStringLiteral("G1");
    d.goodsName = QStringLiteral("矿渣");
    d.flag = flag;
    d.mark = mark;
    return d;
}

// The delivery line L7 of the plate as the phase-2 back-end keeps it.
std::string shipLine(const std::string& flag, const std::string& gross, const std::string& tare,
                     const std::string& start = "2026-12-15 09:00:00") {
    // Weights travel as text, and "0" stands for a side not weighed yet. The default start date
    // has to fall on the day the flow takes for today, since the same line dated 2026-12-14 is
    // turned down.
    return R"({"id":"L7","carNo":"闽A12345","deliverId":"D5","flag":")" + flag + R"(","grossWeight":")" + gross +
           R"(","tareWeight":")" + tare + R"(","planStartDate":")" + start +
           R"(","planEndDate":"","whDeliver":{"deliverNo":"DN5","mark":"2","carNumber":"船88","goodsId":"G1","goodsName":"矿渣"}})";
}

class ShipOutsideFlowTest : public FlowsTest {
protected:
    void SetUp() override {
        FlowsTest::SetUp();
        // Both posts succeed by default. Tests about a lost answer replace the arrival's answer
        // afterwards, and L7 is the id that ends up in the record's externalCode.
        phaseTwo.answer(kArrive, R"({"id":"L7"})");
        phaseTwo.answer(kLeave, "{}");
        admit(kPlate, 1, QStringLiteral("30.5"));
        // The lane's phase and scale state are set by hand, so the gross weighing can be called
        // directly without playing a drive onto the scale.
        a().phase = core.captionArrive;
        a().stableLight = true;
        a().weightValid = true;
    }
    // The first weighing, done before it returns (no pictures to wait for).
    bool gross(const TPT2WhDeliver& deliver, TOVBaseWeight& weigh) {
        talk.announced.clear();
        weigh.carNo = kPlate;
        std::optional<bool> recorded;
        // The callback writes to this function's locals and to the caller's weigh by reference, so
        // it has to run before the function returns. A flow that answered later would write to
        // variables that are gone.
        flowsA->ShipOutsideGrossLaneA(weigh, deliver, [&](bool ok, const TOVBaseWeight& outcome) {
            recorded = ok;
            weigh = outcome;
        });
        // An empty value means the flow never called back, which is different from a refusal. It
        // fails the test here, whereas a refusal just comes back as false.
        EXPECT_TRUE(recorded.has_value());
        return recorded.value_or(false);
    }

    FakePelta2Backend phaseTwo;
};

// Follows one weight through both back-ends: 30.5 goes out in the arrival post, the answer's id L7
// becomes the record's externalCode, and the lane is then marked done.
TEST_F(ShipOutsideFlowTest, AFirstWeighingRecordsTheArrivalThenTheWeighing) {
    TOVBaseWeight weigh;
    ASSERT_TRUE(gross(delivery(), weigh)) << weigh.msg.toStdString();
    const JsonUtil::Json arrival = phaseTwo.lastBody(kArrive);
    EXPECT_EQ(JsonUtil::text(arrival, "deliverId"), QStringLiteral("D5"));
    EXPECT_EQ(JsonUtil::text(arrival, "grossWeight"), QStringLiteral("30.5"));
    const Record r = store.records().back();
    EXPECT_EQ(field(r, "arriveType"), "40外船过磅");
    EXPECT_EQ(field(r, "tFlag"), "1");
    EXPECT_EQ(field(r, "externalCode"), "L7");
    EXPECT_EQ(weigh.msg, QStringLiteral("外船毛重成功且已打印,请拿小票后下磅"));
    EXPECT_EQ(ticketCaption(), QStringLiteral("外船毛重单"));
    EXPECT_TRUE(a().done);
}

// Each refusal has to come before the first write to either back-end, so the test checks the text
// and also that no record was saved and no arrival posted.
TEST_F(ShipOutsideFlowTest, FirstWeighingRefusalsSayWhyAndRecordNothing) {
    struct Case {
        const char* name;
        TPT2WhDeliver deliver;
        bool openWeighing;
        QString msg;
    };
    TPT2WhDeliver none = delivery();
    // Only the id is emptied. Flag and mark stay valid, so nothing but the missing id can cause
    // this refusal.
    none.id.clear();
    const Case cases[] = {
        {"no delivery chosen", none, false, QStringLiteral("未选择外船船号，不能外传过磅")},
        {"delivery stopped", delivery(QStringLiteral("0")), false,
         QStringLiteral("船88未开启或已停运 不能再 进场过磅")},
        {"not an outside ship", delivery(QStringLiteral("1"), QStringLiteral("1")), false,
         QStringLiteral("船88不是外部船运 不能再 进场过磅")},
        {"already weighed in", delivery(), true,
         QStringLiteral("外船已首次过磅，请确认后【点击关闭，再次点击外船过磅】")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new store on the same server gives each case its own records and its own save count.
        WeighingRecordStore fresh(weighingBackend.server());
        if (c.openWeighing) {
            // An arrival on record with no leaving weight is what makes this case a repeated first
            // weighing.
            fresh.add({{"carNo", kPlateStd}, {"arriveType", "40外船过磅"}, {"arriveSerial", "S-EARLIER"}});
        }
        phaseTwo.server().clearRequests();
        TOVBaseWeight weigh;
        EXPECT_FALSE(gross(c.deliver, weigh));
        EXPECT_EQ(weigh.msg, c.msg);
        EXPECT_EQ(fresh.saves(), 0);
        EXPECT_EQ(phaseTwo.server().count(kArrive), 0);
        EXPECT_FALSE(a().done);
    }
}

// The arrival is answered with an error, so the flow looks the line up and compares it with what
// it sent. A line with 30.5 of the same day counts as this arrival; 28.1, or 30.5 from the day
// before, belongs to another weighing.
TEST_F(ShipOutsideFlowTest, AnArrivalWhoseAnswerWasLostIsRecognisedByItsWeightAndDay) {
    struct Case {
        const char* name;
        std::string line;
        bool weighed;
    };
    const Case cases[] = {
        {"this arrival", shipLine("1", "30.5", "0"), true},
        {"another weight", shipLine("1", "28.1", "0"), false},
        {"another day", shipLine("1", "30.5", "0", "2026-12-14 09:00:00"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WeighingRecordStore fresh(weighingBackend.server());
        // A recorded weighing leaves the lane marked done, so the mark is taken back before the
        // next case weighs again.
        a().done = false;
        // The error answer has no id in its data, so an L7 in the saved record can only come from
        // the look-up.
        phaseTwo.answer(kArrive, "{}", "\"1\"", "超时");
        phaseTwo.answer(kLinePage, R"({"list":[{"id":"L7"}],"total":1})");
        phaseTwo.answer(kLine, c.line);
        TOVBaseWeight weigh;
        EXPECT_EQ(gross(delivery(), weigh), c.weighed) << weigh.msg.toStdString();
        EXPECT_EQ(fresh.saves(), c.weighed ? 1 : 0);
        if (c.weighed) {
            EXPECT_EQ(field(fresh.records().back(), "externalCode"), "L7");
        } else {
            EXPECT_EQ(weigh.msg, QStringLiteral("外船过磅 称毛重失败？ 2期系统已有一条毛重记录"));
        }
    }
}

// The arrival leaves at 23:59:55 and its answer is lost; the check runs after midnight.
TEST_F(ShipOutsideFlowTest, AnArrivalLostJustBeforeMidnightIsRecognisedByEitherDay) {
    for (const MidnightCase& c : MidnightCases) {
        SCOPED_TRACE(c.name);
        WeighingRecordStore fresh(weighingBackend.server());
        phaseTwo.server().clearRequests();
        a().done = false;
        MidnightClock clock;
        // The clock passes midnight while the arrival is being answered with 504, so the post
        // belongs to one day and the check to the next. c.stamped is the start date the back-end's
        // line carries.
        phaseTwo.server().on(kArrive, clock.passingWith(FakeHttpServer::Reply::withStatus(504)));
        phaseTwo.answer(kLinePage, R"({"list":[{"id":"L7"}],"total":1})");
        phaseTwo.answer(kLine, shipLine("1", "30.5", "0", c.stamped));
        TOVBaseWeight weigh;
        EXPECT_EQ(gross(delivery(), weigh), c.found) << weigh.msg.toStdString();
        EXPECT_TRUE(clock.passed());
        // A lost answer must lead to a look-up and not to a second post, which could enter the
        // same arrival twice.
        EXPECT_EQ(phaseTwo.server().count(kArrive), 1);
        if (c.found) {
            // This has to stop the test on failure, because back() on an empty record list is
            // undefined.
            ASSERT_EQ(fresh.saves(), 1);
            EXPECT_EQ(field(fresh.records().back(), "externalCode"), "L7");
        } else {
            EXPECT_EQ(fresh.saves(), 0);
            EXPECT_EQ(weigh.msg, QStringLiteral("外船过磅 称毛重失败？ 2期系统已有一条毛重记录"));
        }
    }
}

// A line that already holds both weights wins over the scale: 12.3 is recorded though the lane
// shows 12.6, and nothing is posted. With a tare of "0" the scale's 12.6 is recorded and posted
// once.
TEST_F(ShipOutsideFlowTest, TheSecondWeighingTakesAFinishedLinesWeightElsePostsTheTare) {
    // This setting is shared by the whole program, so the end of the test puts a fresh item back.
    // configValue3 is the text expected as placeName in the tare post.
    UnitOrvane::OVConfig_enableBaseInLoad.configValue2 = QStringLiteral("P2");
    UnitOrvane::OVConfig_enableBaseInLoad.configValue3 = QStringLiteral("二号卸货点");
    struct Case {
        const char* name;
        std::string line;
        std::string recorded;
        int tarePosts;
    };
    const Case cases[] = {
        {"both weights in", shipLine("5", "30.5", "12.3"), "12.3", 0},
        {"gross only", shipLine("1", "30.5", "0"), "12.6", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WeighingRecordStore fresh(weighingBackend.server());
        // The first weighing as stored earlier. Its externalCode ties the record to line L7, whose
        // weights decide between the two cases.
        fresh.add({{"carNo", kPlateStd},
                   {"arriveType", "40外船过磅"},
                   {"arriveSerial", "S-EARLIER"},
                   {"arriveWeighAmount", "30.5"},
                   {"externalCode", "L7"}});
        phaseTwo.server().clearRequests();
        phaseTwo.answer(kLine, c.line);
        laneA().ResetLane();
        admit(kPlate, 1, QStringLiteral("12.6"));
        ASSERT_TRUE(weighPlain()) << message().toStdString();
        EXPECT_EQ(field(fresh.records().back(), "leaveWeighAmount"), c.recorded);
        ASSERT_EQ(phaseTwo.server().count(kLeave), c.tarePosts);
        if (c.tarePosts > 0) {
            const JsonUtil::Json tare = phaseTwo.lastBody(kLeave);
            EXPECT_EQ(JsonUtil::text(tare, "tareWeight"), QStringLiteral("12.6"));
            EXPECT_EQ(JsonUtil::text(tare, "placeName"), QStringLiteral("二号卸货点"));
        }
        EXPECT_EQ(message(), QStringLiteral("外船过磅 离场成功且已打印,请拿小票后下磅"));
        EXPECT_TRUE(sheet.state().templatePath.endsWith(QStringLiteral("外船过磅单.xlsx")));
        EXPECT_EQ(gates(), std::vector<int>{11});
    }
    UnitOrvane::OVConfig_enableBaseInLoad = UnitOrvane::ConfigItem(QStringLiteral("enableBaseInLoad"));
}

// A press that arrives in the middle of a bill weighing must be turned away with the busy text and
// leave no trace: no save, no arrival post and no opened form.
TEST_F(ShipOutsideFlowTest, NoReweighingOrOutsideShipStartsWhileTheLanesBillWeighingRuns) {
    bool formOpened = false;
    flowsA->openShipOutsideForm = [&formOpened](const QString&, const QString&) {
        formOpened = true;
        return false;
    };
    struct Case {
        const char* name;
        std::function<void()> press;
    };
    const Case cases[] = {
        // With no tolerance configured a re-weighing is saved at once.
        {"re-weighing", [this] { flowsA->RepeatWeighLaneA(core.arriveTypeCarRepeat, QString(), true); }},
        {"outside-ship button", [this] { flowsA->ShipOutsideLaneA(QString(), true); }},
        {"outside-ship first weighing",
         [this] {
             TOVBaseWeight weigh;
             gross(delivery(), weigh);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        laneA().ResetLane();
        admit(kPlate, 1, QStringLiteral("30.5"));
        a().phase = core.captionArrive;
        a().stableLight = true;
        a().weightValid = true;
        core.messageText.clear();
        formOpened = false;
        // The store and the fake back-end are kept across these cases, so the counts are compared
        // with their values before the press and not with zero.
        const int saves = store.saves();
        const int arrivals = phaseTwo.server().count(kArrive);
        // The press comes while the bill weighing waits for its look-up.
        bool running = false;
        backend.during = [&] {
            backend.during = nullptr;
            // Taken inside the look-up, this shows that the press really met a running weighing.
            // Without it the test could pass with the lane idle.
            running = weighingA->weighing();
            c.press();
        };
        weighingA->BillWeighLane(QString(), true);
        EXPECT_TRUE(running);
        EXPECT_EQ(message(), flows::LaneBusyText);
        EXPECT_EQ(store.saves(), saves);
        EXPECT_EQ(phaseTwo.server().count(kArrive), arrivals);
        EXPECT_FALSE(formOpened);
    }
}

} // namespace
} // namespace FlowTests
