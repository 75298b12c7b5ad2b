// Lane A's re-weighing of a loaded truck against the fake weighing back-end
// (the page queries for the warehouse transfer and an earlier re-weighing
// answered by the test, the save kept in memory) and the fake phase-2
// back-end that receives the report.

#include "tests/flows/FlowsFixture.h"

#include "backend/UnitOrvane.h"
#include "tests/fakes/FakePelta2Backend.h"

#include <QFile>

#include <gtest/gtest.h>

#include <mutex>

namespace FlowTests {
namespace {

using Record = WeighingRecordStore::Record;

// The weighing back-end answers this path; the receipt path below belongs to the phase-2 back-end.
const std::string kPage = "/api/sys/getBaseWeightPage";
const std::string kSaveReceipt = "/api/sys/saveReceiptSale";
// Serves both as the type handed to the lane and as the arriveType by which the handler recognises
// the query for an earlier re-weighing.
const QString kCarRepeat = QStringLiteral("02重车复磅");

// The warehouse transfer that left on another weighbridge yesterday: 15 t in, 40 t out.
const std::string kSource =
    R"({"id":"SRC1","arriveNo":"A9","carNo":"闽A12345","arriveType":"32仓库调拨","arriveWeighAmount":"15","leaveWeighAmount":"40.000","leaveTime":"2026-12-14 16:30:00","loadometerNo2":"B2","loadometerName2":"二号地磅"})";

// Wraps zero or more rows in a successful reply. Empty rows give an empty list while total stays
// 1, so the outcome without a transfer depends on the list alone.
std::string pageOf(const std::string& rows) {
    return R"({"code":0,"msg":"ok","data":{"list":[)" + rows + R"(],"total":1}})";
}

// Sets up lane A for a re-weighing in strict mode. A test chooses the rows with answers() where
// the defaults do not fit, runs repeat(), and then reads the result from the store, the report,
// the gates and the announcement.
class RepeatWeighTest : public FlowsTest {
protected:
    void SetUp() override {
        FlowsTest::SetUp();
        // Strict mode with both limits empty, which means the defaults of -20 and +20 kg: 39.98 to
        // 40.02 around the transfer's 40 t.
        UnitOrvane::OVConfig_enableCarRepeat.configName = QStringLiteral("1");
        UnitOrvane::OVConfig_enableCarRepeat.configValue2.clear();
        UnitOrvane::OVConfig_enableCarRepeat.configValue3.clear();
        // Kept before the numbers are overwritten, so that TearDown can put the global device
        // back.
        m_device = UnitOrvane::Loadometer;
        // Differs from B2, where the transfer left, so the same-station refusal stays out of the
        // way unless a test asks for it.
        UnitOrvane::Loadometer.loadometerNo = QStringLiteral("A1");
        UnitOrvane::Loadometer.loadometerNoCopy = QStringLiteral("A1");
        phaseTwo.answer(kSaveReceipt, "{}");
        // The goods of the transfer, found by its arriveNo A9. The 25000 Kg equal its net weight,
        // 40 - 15 = 25 t, and appear in the report as a totalWeigh of 25.
        store.setDetailLines(
            "A9",
            R"([{"id":"DL1","arriveNo":"A9","arriveType":"仓库调拨","goodsName2":"P.O42.5","goodsUnit":"Kg","weight":"25000","richardWeight":"20","outOrderNo":"XS1","outWarehouseName":"成品库","inWarehouseName":"二号库"}])");
        // The transfer and the re-weighings by the query's business type; no
        // open weighing for any other query.
        weighingBackend.server().on(kPage, [this](const FakeHttpServer::Recorded& r) {
            const JsonUtil::Json body = JsonUtil::parse(QString::fromStdString(r.body)).value;
            // The handler reads the rows that answers() replaces, so both hold the mutex.
            std::lock_guard<std::mutex> lock(m_mutex);
            const QString type = JsonUtil::text(body, "arriveType");
            // The day asked for is recorded only here, so an empty m_sourceDay afterwards shows
            // that no transfer was looked up.
            if (type == QStringLiteral("32仓库调拨")) {
                m_sourceDay = JsonUtil::text(body, "leaveWeighTime");
                return FakeHttpServer::Reply::json(pageOf(m_source));
            }
            return FakeHttpServer::Reply::json(pageOf(type == kCarRepeat ? m_earlier : std::string()));
        });
    }
    void TearDown() override {
        UnitOrvane::OVConfig_enableCarRepeat = UnitOrvane::ConfigItem(QStringLiteral("enableCarRepeat"));
        UnitOrvane::Loadometer = m_device;
        FlowsTest::TearDown();
    }
    // Leaving out earlier clears the row of a previous case, so each case starts with no earlier
    // re-weighing unless it gives one. Call it before repeat().
    void answers(const std::string& source, const std::string& earlier = {}) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_source = source;
        m_earlier = earlier;
    }
    // Puts the truck on the lane with a stable, valid weight and starts the re-weighing. Old
    // announcements are cleared first, so announced() speaks of this run only.
    void repeat(const QString& weight) {
        admit(kPlate, 1, weight);
        a().phase = core.captionArrive;
        a().stableLight = true;
        a().weightValid = true;
        talk.announced.clear();
        // The call returns false after a successful re-weighing as well as after a refusal, so the
        // tests judge the result by its effects.
        EXPECT_FALSE(flowsA->RepeatWeighLaneA(kCarRepeat, QString(), true));
    }
    // The last announcement, or an empty string if none was made, so a silent run fails a
    // comparison instead of reading from an empty list.
    QString announced() const { return talk.announced.empty() ? QString() : talk.announced.back().text; }

    FakePelta2Backend phaseTwo;
    std::mutex m_mutex;
    std::string m_source = kSource;
    std::string m_earlier;
    QString m_sourceDay;
    TOVBaseLoadometer m_device;
};

// 40.02 lies exactly on the upper limit, which still counts as within.
TEST_F(RepeatWeighTest, ATruckWithinTheToleranceIsReweighedAndReportedThroughTheLanesBarrier) {
    repeat(QStringLiteral("40.02"));
    ASSERT_EQ(store.saves(), 1) << announced().toStdString();
    EXPECT_EQ(m_sourceDay, QStringLiteral("2026-12-14"));
    const Record r = store.records().back();
    EXPECT_EQ(field(r, "arriveType"), "02重车复磅");
    EXPECT_EQ(field(r, "tFlag"), "2");
    // The new gross is stored as the arriving weight and the transfer's tare of 15 as the leaving
    // weight, the reverse of the transfer's own record. Its id is kept as externalCode, which ties
    // the two together.
    EXPECT_EQ(field(r, "arriveWeighAmount"), "40.02");
    EXPECT_EQ(field(r, "leaveWeighAmount"), "15");
    EXPECT_EQ(field(r, "externalCode"), "SRC1");
    const JsonUtil::Json report = phaseTwo.lastBody(kSaveReceipt);
    std::vector<std::string> keys;
    for (auto it = report.begin(); it != report.end(); ++it) {
        keys.push_back(it.key());
    }
    const std::vector<std::string> order = {"receiptSaleInfoList",
                                            "carNo",
                                            "grossWeight",
                                            "tareWeight",
                                            "netWeight",
                                            "assistWeight",
                                            "impurities",
                                            "totalWeigh",
                                            "loadometerNo1",
                                            "loadometerName1",
                                            "loadometerNumber1",
                                            "loadometerNo2",
                                            "loadometerName2",
                                            "loadometerNumber2",
                                            "tFlag",
                                            "ttype",
                                            "originalVoucher",
                                            "goodName",
                                            "loadName1",
                                            "loadName2",
                                            "numberCases",
                                            "remark",
                                            "freeItem1"};
    EXPECT_EQ(keys, order);
    EXPECT_EQ(JsonUtil::text(report, "totalWeigh"), QStringLiteral("25"));
    // The measured gross less the transfer's, 40.02 - 40.
    EXPECT_EQ(JsonUtil::text(report, "assistWeight"), QStringLiteral("0.02"));
    EXPECT_EQ(JsonUtil::text(report, "loadometerName1"), QStringLiteral("二号地磅"));
    EXPECT_EQ(ticketCaption(), QStringLiteral("复检过磅单"));
    EXPECT_EQ(gates(), std::vector<int>{11});
    EXPECT_EQ(announced(), QStringLiteral("重车复磅成功且已打印,请拿小票后下磅"));
    EXPECT_TRUE(a().done);
}

TEST_F(RepeatWeighTest, RefusalsSayWhyAndSaveNothing) {
    struct Case {
        const char* name;
        std::string source;
        std::string earlier;
        QString weight;
        QString announced;
    };
    // The station is a1 in lower case against the device's A1, and the weight of 40 lies within
    // the limits, so only the station can cause the refusal.
    const std::string sameStation =
        R"({"id":"SRC1","arriveNo":"A9","arriveWeighAmount":"15","leaveWeighAmount":"40.000","leaveTime":"2026-12-14 16:30:00","loadometerNo2":"a1","loadometerName2":"一号地磅"})";
    // 40.021 and 39.979 each lie one kilogram outside the limits. The earlier re-weighing of
    // 40.0104 is announced rounded to three decimals, as 40.01, while the transfer's weight keeps
    // its text 40.000.
    const Case cases[] = {
        {"above", kSource, {}, QStringLiteral("40.021"), QStringLiteral("毛重40.021超过 复磅重量40的【39.98~40.02】 ")},
        {"below", kSource, {}, QStringLiteral("39.979"), QStringLiteral("毛重39.979低于 复磅重量40的【39.98~40.02】 ")},
        {"no transfer", {}, {}, QStringLiteral("40"), QStringLiteral("闽A12345查询不到仓库调拨的单据(24小时内)")},
        {"same station",
         sameStation,
         {},
         QStringLiteral("40"),
         QStringLiteral("闽A12345在26-12-14 16 一号地磅过磅的毛重40.000 (同地磅 不能复磅)")},
        {"re-weighed before", kSource,
         R"({"id":"W5","arriveWeighAmount":"40.0104","leaveTime":"2026-12-15 07:10:00","loadometerName2":"三号地磅"})",
         QStringLiteral("40"), QStringLiteral("闽A12345在26-12-15 07 三号地磅已重车复磅的毛重40.01")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answers(c.source, c.earlier);
        repeat(c.weight);
        EXPECT_EQ(announced(), c.announced);
        // The count runs over the whole test, so it must still be zero after every case.
        EXPECT_EQ(store.saves(), 0);
        EXPECT_TRUE(gates().empty());
        // Frees the lane so that the next case can admit the same plate again.
        laneA().ResetLane();
    }
}

TEST_F(RepeatWeighTest, ThePasswordLetsATruckOutsideTheTolerancePassInModeTwo) {
    UnitOrvane::OVConfig_enableCarRepeat.configName = QStringLiteral("2");
    // The refused password comes first because saves are counted across both passes: 0 after the
    // first, 1 after the second.
    for (const bool given : {false, true}) {
        SCOPED_TRACE(given);
        talk.password = given;
        repeat(QStringLiteral("40.5"));
        EXPECT_EQ(store.saves(), given ? 1 : 0);
        laneA().ResetLane();
    }
    // A re-weighing passed by password is marked twice, in the note of the saved record and at the
    // start of the report's remark.
    EXPECT_EQ(field(store.records().back(), "note"), "密码");
    EXPECT_TRUE(JsonUtil::text(phaseTwo.lastBody(kSaveReceipt), "remark").startsWith(QStringLiteral("密码补打,")));
}

// An empty configuration name selects Plain, so 52.3 is saved although strict mode would refuse it
// against 40.
TEST_F(RepeatWeighTest, APlainReweighingHasNoSourceAndNoTolerance) {
    UnitOrvane::OVConfig_enableCarRepeat.configName.clear();
    repeat(QStringLiteral("52.3"));
    ASSERT_EQ(store.saves(), 1);
    EXPECT_TRUE(m_sourceDay.isEmpty());
    const Record r = store.records().back();
    EXPECT_EQ(field(r, "arriveWeighAmount"), "52.3");
    // Without a transfer there is no tare to take over, so the leaving weight is 0, and the report
    // names the lane's own station A1 as number 1 instead of B2.
    EXPECT_EQ(field(r, "leaveWeighAmount"), "0");
    EXPECT_EQ(JsonUtil::text(phaseTwo.lastBody(kSaveReceipt), "loadometerNo1"), QStringLiteral("A1"));
}

TEST_F(RepeatWeighTest, AFailedReportLeavesTheReweighingStandingAndIsLogged) {
    // The phase-2 back-end answers with code 1 and a message. The save is already made and is
    // kept; the failure shows only at the end of the announcement and in the log.
    phaseTwo.answer(kSaveReceipt, "{}", "\"1\"", "服务繁忙");
    repeat(QStringLiteral("40"));
    EXPECT_EQ(store.saves(), 1);
    EXPECT_TRUE(announced().endsWith(flows::LinkFailedText)) << announced().toStdString();
    EXPECT_TRUE(failLog().contains(QStringLiteral("2期重车复磅记录失败")));
    EXPECT_TRUE(a().done);
}

TEST_F(RepeatWeighTest, UnderThePasswordBoxTheLanesWeighingWaitsAndTheWeightCheckedIsSaved) {
    UnitOrvane::OVConfig_enableCarRepeat.configName = QStringLiteral("2");
    // While the box is open the scale settles a little lower and the lane's timer and weigh button run.
    size_t lookUpsUnderTheBox = 1;
    talk.during = [this, &lookUpsUnderTheBox] {
        setReadings(QStringLiteral("40.48"), QStringLiteral("40.48"), QStringLiteral("40.48"));
        // Earlier look-ups are dropped, so the count covers only what the timer and the button
        // start while the box is open.
        backend.lookups.clear();
        weighingA->WeighTimerTick();
        weighingA->BtnWeightClick();
        lookUpsUnderTheBox = backend.lookups.size();
    };
    repeat(QStringLiteral("40.5"));
    EXPECT_EQ(talk.passwordsAsked.size(), 1);
    EXPECT_EQ(lookUpsUnderTheBox, 0u);
    ASSERT_EQ(store.saves(), 1) << announced().toStdString();
    // 40.5 is the weight that was checked and passed by password; the 40.48 shown on the scale
    // meanwhile reaches neither the record nor the report.
    EXPECT_EQ(field(store.records().back(), "arriveWeighAmount"), "40.5");
    EXPECT_EQ(JsonUtil::text(phaseTwo.lastBody(kSaveReceipt), "impurities"), QStringLiteral("40.5"));
}

TEST_F(RepeatWeighTest, APlainReweighingHasNoLinkToFailAndItsTicketIsReprintedByTheStaffOnSite) {
    UnitOrvane::OVConfig_enableCarRepeat.configName.clear();
    repeat(QStringLiteral("52.3"));
    ASSERT_EQ(store.saves(), 1);
    EXPECT_EQ(announced(), QStringLiteral("重车复磅成功且已打印,请拿小票后下磅"));
    EXPECT_TRUE(failLog().isEmpty()) << failLog().toStdString();

    // Without its template the ticket fails; the weighing stands.
    laneA().ResetLane();
    setReadings(QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")); // the truck re-weighed has left
    // Feeds as many empty readings as the lane needs to regard the truck as gone; using its
    // constant keeps the loop right if that number changes.
    for (int i = 0; i < Station::LaneTruck::EmptyReadingsGone; ++i) {
        weighingA->OnScaleReading();
    }
    // Removed only after the first run printed, so the missing template is the one thing that
    // differs for the second.
    QFile::remove(UnitOrvane::ExcelDir() + QStringLiteral("/复检过磅单.xlsx"));
    repeat(QStringLiteral("52.3"));
    ASSERT_EQ(store.saves(), 2);
    // Only the start is compared, as the text goes on after the opening bracket.
    EXPECT_TRUE(announced().startsWith(QStringLiteral("重车复磅成功但打印失败,请联系现场人员补打(")))
        << announced().toStdString();
    // A failed print is announced as such, without the text for a failed link and without an entry
    // in the log.
    EXPECT_FALSE(announced().contains(flows::LinkFailedText)) << announced().toStdString();
    EXPECT_TRUE(failLog().isEmpty()) << failLog().toStdString();
    EXPECT_TRUE(a().done);
}

} // namespace
} // namespace FlowTests
