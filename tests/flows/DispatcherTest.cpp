/*
 * Drives lane A's card weighing into states that must refuse it and states that must let it
 * through. A test admits a truck, disturbs the curtains or the scale readings, and swipes through
 * weighCard. A refusal is read from the message line and the LED, and in some tests from the lack
 * of look-ups or saved records; a success is read from the stored record, the ticket and the
 * gates. Since admit itself sets three equal readings, a disturbance has to come after it.
 */
#include "tests/flows/FlowsFixture.h"

#include "backend/UnitOrvane.h"

#include <gtest/gtest.h>

namespace FlowTests {
namespace {

using Record = WeighingRecordStore::Record;

// Each case spoils one condition on an otherwise weighable truck, so the text tells which check
// refused it. The last case has readings 12.34, 12.34 and 12.35: the third differs, and the
// refusal quotes the first.
TEST_F(FlowsTest, PreChecksRefuseBeforeAnyRecordIsLookedUp) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString text;
    };
    const Case cases[] = {
        {"entry camera 1, curtain 1 only",
         [this] {
             core.settings.a.rasterEnabled = true;
             a().leftCurtainState = QStringLiteral("1");
         },
         QStringLiteral("车尾未通过光栅，请向前一点")},
        {"entry camera 1, curtain 2 only",
         [this] {
             core.settings.a.rasterEnabled = true;
             a().rightCurtainState = QStringLiteral("1");
         },
         QStringLiteral("车头超出光栅，请向后一点")},
        {"below the minimum", [this] { setReadings("0.5", "0.5", "0.5"); }, QStringLiteral("0.5当前重量低于最小值0.8")},
        {"readings not equal as texts", [this] { setReadings("12.34", "12.34", "12.35"); },
         QStringLiteral("12.34地磅重量未稳定,请稍等5秒后重复操作")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        admit();
        // Must follow admit, which writes its own weight into all three readings and would wipe
        // out the 0.5 or 12.35 set here.
        c.arrange();
        TITNFCMaterial card = vehicleCard();
        EXPECT_FALSE(weighCard(card));
        EXPECT_EQ(message(), c.text);
        EXPECT_TRUE(cameras.ledTexts(1).contains(c.text));
        // No request for the plate's open weighing shows that the refusal came before the back-end
        // was asked, not after.
        EXPECT_EQ(weighingBackend.server().count("/api/sys/getBaseWeightPage"), 0);
        // The curtain switch is a setting of the core, not of the lane's visit, so it is put back
        // by hand. Left on, it would still be in force for the two weight cases.
        core.settings.a.rasterEnabled = false;
        laneA().ResetLane();
    }
}

// Curtain 1 alone means "tail not through" for a truck from camera 1. From camera 11 the truck
// faces the other way, so the same curtain state must give the "head too far" text, and on the LED
// of camera 11.
TEST_F(FlowsTest, CurtainTextsChangePlacesForATruckThatCameInAtTheOtherEnd) {
    admit(kPlate, 11);
    core.settings.a.rasterEnabled = true;
    a().leftCurtainState = QStringLiteral("1");
    TITNFCMaterial card = vehicleCard();
    EXPECT_FALSE(weighCard(card));
    EXPECT_EQ(message(), QStringLiteral("车头超出光栅，请向后一点"));
    EXPECT_TRUE(cameras.ledTexts(11).contains(message()));
}

TEST_F(FlowsTest, NoCardWeighingWhileTheCurtainsCannotBeRead) {
    admit(kPlate, 1);
    core.settings.a.rasterEnabled = true;
    // The PLC's last read failed: the clear states are only what the lane had before.
    a().curtainsUnknown = true;
    TITNFCMaterial card = vehicleCard();
    EXPECT_FALSE(weighCard(card));
    EXPECT_EQ(message(), Station::CurtainsUnreadableText);
    EXPECT_TRUE(cameras.ledTexts(1).contains(message()));
    EXPECT_EQ(store.saves(), 0);
    EXPECT_FALSE(a().done);

    // Only the flag changes: the truck is not admitted again. The refusal must therefore have left
    // the visit open for the same card to weigh once the curtains can be read.
    a().curtainsUnknown = false;
    EXPECT_TRUE(weighCard(card)) << message().toStdString();
    EXPECT_EQ(store.saves(), 1);
}

// 清 on the weighed lane and the next truck typed in while the weighed one
// still stands on the scale: a card weighing records nothing at that truck's
// load, and weighs the next truck once the scale has read empty twice.
TEST_F(FlowsTest, NoCardWeighingWhileTheTruckWeighedBeforeIsOnTheScale) {
    admit(kPlate, 1);
    TITNFCMaterial card = vehicleCard();
    ASSERT_TRUE(weighCard(card)) << message().toStdString();
    ASSERT_EQ(store.saves(), 1);
    laneA().ClearLane();
    const QString next = QStringLiteral("闽A67890");
    // Admitted directly and not through admit, because that helper feeds the empty readings whose
    // absence is being tested here.
    laneA().AdmitPlate(next, QString(), true, 1);
    ASSERT_EQ(a().admittedPlate, next);
    weighingA->OnScaleReading(); // 30.5 t: still the weighed truck's load

    TITNFCMaterial nextCard = vehicleCard();
    nextCard.NFCId = QStringLiteral("000000FE");
    nextCard.serialNumber = QStringLiteral("UID-2");
    const auto weighNext = [&] { return weighCard(nextCard, nextCard.NFCId, nextCard.serialNumber); };
    EXPECT_FALSE(weighNext());
    EXPECT_EQ(message(), Station::ScaleNotClearedText);
    EXPECT_TRUE(cameras.ledTexts(1).contains(Station::ScaleNotClearedText));
    setReadings(QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"));
    weighingA->OnScaleReading(); // one empty reading is not enough
    // The next truck's load is on the scale now, but only one empty reading was seen in between,
    // so the swipe is still refused and the count of saves stays at 1.
    setReadings(QStringLiteral("22.1"), QStringLiteral("22.1"), QStringLiteral("22.1"));
    EXPECT_FALSE(weighNext());
    EXPECT_EQ(message(), Station::ScaleNotClearedText);
    EXPECT_EQ(store.saves(), 1);

    setReadings(QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"));
    weighingA->OnScaleReading();
    weighingA->OnScaleReading();
    setReadings(QStringLiteral("22.1"), QStringLiteral("22.1"), QStringLiteral("22.1"));
    weighingA->OnScaleReading();
    ASSERT_TRUE(weighNext()) << message().toStdString();
    // Looked up by the second plate, and the gross must be its own 22.1; a 30.5 here would be the
    // first truck's load booked on the wrong plate.
    const std::vector<Record> saved = store.recordsOf("闽A67890");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(field(saved[0], "arriveWeighAmount"), "22.1");
}

TEST_F(FlowsTest, CardEntryWithoutShiftTareSavesTheGrossAndOpensTheExitBarrier) {
    admit(kPlate, 1);
    TITNFCMaterial card = vehicleCard();
    ASSERT_TRUE(weighCard(card)) << message().toStdString();
    const std::vector<Record> saved = store.recordsOf(kPlateStd);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(field(saved[0], "arriveType"), "01内转称重");
    EXPECT_EQ(field(saved[0], "tFlag"), "1");
    EXPECT_EQ(field(saved[0], "nfcId"), "000000FF");
    // This number comes from the inside-weighing answer set up in the fixture, so it shows that
    // the record was linked to that weighing.
    EXPECT_EQ(field(saved[0], "externalCode"), "NZ0001");
    EXPECT_EQ(message(), QStringLiteral("内转毛重成功且已打印,请拿小票后下磅"));
    EXPECT_EQ(ticketCaption(), QStringLiteral("内转毛重单"));
    EXPECT_TRUE(a().done);
    EXPECT_EQ(a().phase, QStringLiteral("已完成"));
    // The truck came in at camera 1, so the barrier at the other end, 11, opens. The fixture
    // empties the gate list on admission, so nothing earlier is counted.
    EXPECT_EQ(gates(), std::vector<int>{11});
    // A second swipe saves nothing and sends the driver off.
    EXPECT_FALSE(weighCard(card));
    EXPECT_EQ(store.saves(), 1);
    EXPECT_EQ(talk.announced.back().text, QStringLiteral("已过磅,发送打印成功,请拿好小票,请离开DB01地磅"));
}

// Camera 0 stands for a plate that no camera saw. With no entry end known there is no exit end to
// derive, so the weighing succeeds but the gate list stays empty.
TEST_F(FlowsTest, ATypedPlateOpensNoBarrier) {
    admit(kPlate, 0);
    TITNFCMaterial card = vehicleCard();
    ASSERT_TRUE(weighCard(card)) << message().toStdString();
    EXPECT_TRUE(gates().empty());
}

} // namespace
} // namespace FlowTests
