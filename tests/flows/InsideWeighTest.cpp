/*
 * Drives phase-1 vehicle cards, and a few plain yard entries, through lane A's dispatcher and
 * checks the records, posts, tickets, texts and gates that result. A test usually scripts the
 * back-ends, admits the plate and then swipes; an open record added beforehand turns the swipe
 * into an exit. Loops over cases use a new record store each time and reset the lane at the end,
 * because the back-ends, the sheet and the station's core are shared by the whole test. The later
 * tests let something else happen while a flow waits for an answer, which works because the flow
 * keeps the event loop running meanwhile.
 */
#include "tests/flows/FlowsFixture.h"

#include "backend/UnitOrvane.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

namespace FlowTests {
namespace {

using Record = WeighingRecordStore::Record;
using Lost = WeighingRecordStore::Lost;

// Faults are scripted by path: the first is hit when an entry is saved, the second when an exit
// completes its record.
const std::string kSave = "/api/sys/saveBaseWeight";
const std::string kUpdate = "/api/sys/updateBaseWeight";

// An entry with gross 30.5 under the default card ids of weighCard, linked to the inside weighing
// NZ0001. It carries no tFlag; a test that needs a completed weighing sets it.
Record openCardWeighing() {
    return {{"carNo", kPlateStd},          {"arriveType", "01内转称重"},
            {"nfcId", "000000FF"},         {"nfcUuid", "UID-1"},
            {"arriveSerial", "S-EARLIER"}, {"arriveWeighAmount", "30.5"},
            {"arriveNo", "A-E1"},          {"arriveWeighTime", "2026-12-15 08:00:00"},
            {"externalCode", "NZ0001"}};
}

// A shift tare counts only when it is below the gross of 30.5. So 12.3 completes the weighing in
// one go, while 30.5, 31 and an answer of null all give a gross-only record. A tare that cannot be
// fetched is not the same as none: the swipe fails and nothing is saved.
TEST_F(FlowsTest, ShiftTareDecidesBetweenGrossOnlyAndOneCompleteWeighing) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool saved;
        std::string tFlag;
        std::string tare;
        QString text;
        QString ticket;
    };
    const Case cases[] = {
        {"tare below the gross", [this] { shiftTare(QStringLiteral("12.3")); }, true, "2", "12.3",
         QStringLiteral("内转过磅成功且已打印,请拿小票后下磅"), QStringLiteral("内转过磅单")},
        {"tare equal to the gross", [this] { shiftTare(QStringLiteral("30.5")); }, true, "1", "0",
         QStringLiteral("内转毛重成功且已打印,请拿小票后下磅"), QStringLiteral("内转毛重单")},
        {"tare above the gross", [this] { shiftTare(QStringLiteral("31")); }, true, "1", "0",
         QStringLiteral("内转毛重成功且已打印,请拿小票后下磅"), QStringLiteral("内转毛重单")},
        {"no shift tare", [this] { transfer.answer("/api/class/weigh/select_car", "null"); }, true, "1", "0",
         QStringLiteral("内转毛重成功且已打印,请拿小票后下磅"), QStringLiteral("内转毛重单")},
        {"shift tare not reachable",
         [this] { transfer.server().on("/api/class/weigh/select_car", FakeHttpServer::Reply::withStatus(500)); }, false,
         "", "", QStringLiteral("nfc获取皮重失败,请稍等后重试"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WeighingRecordStore fresh(weighingBackend.server());
        c.arrange();
        // The unreachable case expects no ticket at all, so the caption of the case before must be
        // gone.
        sheet.state().caption.clear();
        admit();
        TITNFCMaterial card = vehicleCard();
        EXPECT_EQ(weighCard(card), c.saved);
        EXPECT_EQ(message(), c.text);
        EXPECT_EQ(ticketCaption(), c.ticket);
        ASSERT_EQ(fresh.saves(), c.saved ? 1 : 0);
        if (c.saved) {
            const Record r = fresh.records()[0];
            EXPECT_EQ(field(r, "tFlag"), c.tFlag);
            // A gross-only record has an empty leave weight, not a "0".
            EXPECT_EQ(field(r, "leaveWeighAmount"), c.tFlag == "2" ? c.tare : "");
            // The station's input weighing gets the record's id only when the weighing is
            // complete.
            EXPECT_EQ(core.inputBaseWeight.id.isEmpty(), c.tFlag == "1");
            const JsonUtil::Json inside = transfer.lastBody("/api/inside/arrive_app");
            EXPECT_EQ(JsonUtil::text(inside, "mark2"), c.tFlag == "2" ? QStringLiteral("1") : QStringLiteral("0"));
        }
        laneA().ResetLane();
        // The first case leaves an id here and the second expects it empty, so it is cleared
        // between cases in addition to the lane reset.
        UnitOrvane_BaseWeight::OVClearBaseWeight(core.inputBaseWeight);
    }
}

// The 12.3 is there to be ignored. Had the flow used it, the record would have been complete with
// tFlag "2"; with isTare "1" the back-end is not even asked.
TEST_F(FlowsTest, ATareCardNeverAsksForTheShiftTare) {
    shiftTare(QStringLiteral("12.3"));
    admit();
    TITNFCMaterial card = vehicleCard();
    ASSERT_TRUE(weighCard(card, QStringLiteral("000000FF"), QStringLiteral("UID-1"), QStringLiteral("1")));
    EXPECT_EQ(transfer.server().count("/api/class/weigh/select_car"), 0);
    EXPECT_EQ(field(store.records()[0], "tFlag"), "1");
}

// The card is still bound to a weighing with tFlag "2", so another swipe must neither weigh the
// truck out again nor start a new entry.
TEST_F(FlowsTest, ACardThatAlreadyCarriesAFirstWeighingIsRefusedBeforeSaving) {
    Record done = openCardWeighing();
    done["tFlag"] = "2";
    store.add(done);
    admit();
    TITNFCMaterial card = vehicleCard();
    EXPECT_FALSE(weighCard(card));
    EXPECT_EQ(message(), QStringLiteral("nfc当前绑卡，已经称过毛重，无法重复过磅，先收料再绑卡"));
    // The record put in with add does not count as a save, so zero means that the flow itself
    // wrote nothing.
    EXPECT_EQ(store.saves(), 0);
}

// Flag "2" on the inside weighing holds the truck back, and "3", as in the next test, lets it out.
// The check comes before any write: the record stays open and the card is not marked.
TEST_F(FlowsTest, VehicleCardExitNeedsTheGoodsReceived) {
    store.add(openCardWeighing());
    insideWeighing(QStringLiteral("2"));
    admit(kPlate, 1, QStringLiteral("12.1"));
    TITNFCMaterial card = vehicleCard();
    EXPECT_FALSE(weighCard(card));
    EXPECT_EQ(message(), QStringLiteral("内转毛重单先收料【可先临时收料】，才能空车刷nfc卡"));
    EXPECT_EQ(store.updates(), 0);
    EXPECT_EQ(transfer.server().count("/api/nfc/update"), 0);
}

// One swipe has to reach every party: the station's record gets the tare of 12.1, the card is
// marked once, the inside weighing gets the same 12.1, and then the ticket, the LED and the gate
// follow.
TEST_F(FlowsTest, VehicleCardExitCompletesTheWeighingMarksTheCardAndPostsTheTare) {
    store.add(openCardWeighing());
    insideWeighing(QStringLiteral("3"));
    admit(kPlate, 1, QStringLiteral("12.1"));
    TITNFCMaterial card = vehicleCard();
    ASSERT_TRUE(weighCard(card)) << message().toStdString();
    const Record r = store.records()[0];
    EXPECT_EQ(field(r, "tFlag"), "2");
    EXPECT_EQ(field(r, "leaveWeighAmount"), "12.1");
    EXPECT_EQ(transfer.server().count("/api/nfc/update"), 1);
    EXPECT_EQ(JsonUtil::text(transfer.lastBody("/api/inside/leave"), "inTareWeigh"), QStringLiteral("12.1"));
    EXPECT_EQ(ticketCaption(), QStringLiteral("内转过磅单"));
    EXPECT_EQ(cameras.ledTexts(1).last(), QStringLiteral("出场过磅成功且已打印,请拿小票后下磅"));
    EXPECT_EQ(core.inputBaseWeight.id, QString::fromStdString(field(r, "id")));
    EXPECT_EQ(gates(), std::vector<int>{11});
}

// A refusal is a definite answer, so the driver may simply try again. The lane is therefore not
// marked done and the gate stays shut, unlike the lost answer further down, where a retry is
// turned away.
TEST_F(FlowsTest, AFailedCardExitReportsFailure) {
    store.add(openCardWeighing());
    insideWeighing(QStringLiteral("3"));
    store.refuseNext(kUpdate);
    admit(kPlate, 1, QStringLiteral("12.1"));
    TITNFCMaterial card = vehicleCard();
    EXPECT_FALSE(weighCard(card));
    EXPECT_EQ(message(), QStringLiteral("出场过磅失败！请重试"));
    EXPECT_FALSE(a().done);
    EXPECT_TRUE(gates().empty());
}

// Once the record is saved, a later step that fails must not undo it or report the weighing as
// failed, or the driver would weigh again and leave a second record. The flow still returns true,
// adds the link warning to the success text and logs what has to be entered by hand.
TEST_F(FlowsTest, AFailedLinkLeavesTheWeighingStandingAndIsWrittenForEntryByHand) {
    struct Case {
        const char* name;
        std::function<void(WeighingRecordStore&)> arrange;
        bool card;
        QString success; // the start of the driver's text
        QString logged;
    };
    const Case cases[] = {
        {"inside weighing refused",
         [this](WeighingRecordStore&) { transfer.answer("/api/inside/arrive_app", "{}", "\"1\"", "后台忙"); }, true,
         QStringLiteral("内转毛重成功且已打印"), QStringLiteral("内转称重写入失败,请手工录入 车号:闽A12345")},
        {"link code refused", [](WeighingRecordStore& fresh) { fresh.refuseNext("/api/sys/updateExternalCode"); }, true,
         QStringLiteral("内转毛重成功且已打印"), QStringLiteral("称重关联内转单号失败,请手工录入 车号:闽A12345")},
        {"yard arrival refused",
         [this](WeighingRecordStore&) {
             // This setting and the delivery note stay in force for the rest of the loop; no other
             // case follows this one.
             UnitOrvane::Loadometer.tMark = QStringLiteral("1");
             transfer.answer("/api/deliver/list", deliveryNote("1", R"(,"consignorId":"K1","consignorName":"货主甲")"));
             transfer.answer("/api/weigh/arrive_weigh", "{}", "\"1\"", "后台忙");
         },
         false, QStringLiteral("车毛重成功且已打印"), QStringLiteral("车评铁写毛重失败,请手工录入 车号:闽A12345")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WeighingRecordStore fresh(weighingBackend.server());
        // Puts back a good answer after the first case's refusal. The second case needs the inside
        // weighing to succeed, as its number is the link code to be refused.
        transfer.answer("/api/inside/arrive_app", R"({"id":"I1","inWeighNo":"NZ0001"})");
        c.arrange(fresh);
        admit();
        TITNFCMaterial card = vehicleCard();
        ASSERT_TRUE(c.card ? weighCard(card) : weighPlain()) << message().toStdString();
        EXPECT_EQ(fresh.saves(), 1);
        EXPECT_TRUE(message().startsWith(c.success)) << message().toStdString();
        EXPECT_TRUE(message().contains(flows::LinkFailedText)) << message().toStdString();
        EXPECT_TRUE(failLog().contains(c.logged)) << failLog().toStdString();
        laneA().ResetLane();
    }
}

// With the truck gone there is no one on the lane to warn, so the log line must be enough by
// itself: it names the failed step, the plate, the record's id and the value not written, such as
// externalCode:NZ0001.
TEST_F(FlowsTest, ALinkRefusedAfterTheTruckLeftIsWrittenForEntryByHand) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool card;
        QString step;
        QString request;
    };
    const Case cases[] = {
        {"inside weighing", [] {}, true, QStringLiteral("称重关联内转单号"), QStringLiteral("externalCode:NZ0001")},
        {"yard arrival",
         [this] {
             UnitOrvane::Loadometer.tMark = QStringLiteral("1");
             transfer.answer("/api/deliver/list", deliveryNote("1", R"(,"consignorId":"K1","consignorName":"货主甲")"));
             transfer.answer("/api/weigh/arrive_weigh", R"({"id":"9","weighNo":"W1"})");
         },
         false, QStringLiteral("称重关联送货单号"), QStringLiteral("externalCode:SH0001")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WeighingRecordStore fresh(weighingBackend.server());
        c.arrange();
        // The link code is refused, and lane A lets the truck go meanwhile.
        weighingBackend.server().on("/api/sys/updateExternalCode", [this](const FakeHttpServer::Recorded&) {
            // The handler runs on the fake server's thread, so the reset is queued to the
            // application's thread. It is queued before the reply is returned, and so runs while
            // the flow is still waiting for it.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [this] { laneA().ResetLane(); }, Qt::QueuedConnection);
            return FakeHttpServer::Reply::json(R"({"code":1,"msg":"后台忙"})");
        });
        admit();
        const flows::LaneATruck truck = flowsA->CurrentTruck();
        TITNFCMaterial card = vehicleCard();
        EXPECT_TRUE(c.card ? weighCard(card) : weighPlain());
        // Confirms that the reset really took place during the call; without it the case would
        // only repeat the test above.
        EXPECT_FALSE(flowsA->IsCurrent(truck));
        ASSERT_EQ(fresh.saves(), 1);
        const QString id = QString::fromStdString(field(fresh.records()[0], "id"));
        const QString logged =
            c.step + QStringLiteral("失败,请手工录入 车号:闽A12345 称重id:") + id + QStringLiteral(" ") + c.request;
        EXPECT_TRUE(failLog().contains(logged)) << failLog().toStdString();
        laneA().ResetLane();
    }
}

// The back-end stores the entry but answers with an error. The second swipe must recognise that
// record as its own: no second save, and no update that would weigh the truck out. The ticket and
// the gate come with the retry.
TEST_F(FlowsTest, ALostEntryAnswerLeavesOneRecordAndTheRetryFinishesTheVisit) {
    struct Case {
        const char* name;
        QString tare;
        std::string tFlag;
        QString ticket;
    };
    const Case cases[] = {
        {"gross only", QStringLiteral("0"), "1", QStringLiteral("内转毛重单")},
        {"with the shift tare", QStringLiteral("12.3"), "2", QStringLiteral("内转过磅单")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WeighingRecordStore fresh(weighingBackend.server());
        shiftTare(c.tare);
        fresh.loseNext(kSave, Lost::ServerError);
        admit();
        TITNFCMaterial card = vehicleCard();
        EXPECT_FALSE(weighCard(card));
        EXPECT_EQ(message(), QStringLiteral("内转毛重过磅失败！请重试"));
        ASSERT_EQ(fresh.records().size(), 1u);

        // The lane is not reset between the swipes, so this is the same visit, which is what ties
        // the record to the retry.
        EXPECT_TRUE(weighCard(card)) << message().toStdString();
        EXPECT_EQ(fresh.saves(), 1);
        EXPECT_EQ(fresh.updates(), 0);
        EXPECT_EQ(field(fresh.records()[0], "tFlag"), c.tFlag);
        EXPECT_TRUE(a().done);
        EXPECT_EQ(ticketCaption(), c.ticket);
        EXPECT_EQ(gates(), std::vector<int>{11});
        EXPECT_TRUE(failLog().contains(QStringLiteral("进场过磅未收到结果")));
        laneA().ResetLane();
    }
}

// Taken for an earlier open weighing, the record would be closed as an exit with the same load
// still on the scale. No update and a tFlag of "1" show that the retry stays an entry.
TEST_F(FlowsTest, AnEntryAnswerThatNeverComesIsNotWeighedOutInTheSameVisit) {
    store.loseNext(kSave, Lost::Never);
    admit();
    TITNFCMaterial card = vehicleCard();
    EXPECT_FALSE(weighCard(card));
    EXPECT_TRUE(weighCard(card)) << message().toStdString();
    EXPECT_EQ(store.records().size(), 1u);
    EXPECT_EQ(store.updates(), 0);
    EXPECT_EQ(field(store.records()[0], "tFlag"), "1");
}

// It is unknown whether the update arrived. If it did, the card has no open weighing left, and a
// retry could record the empty truck's 12.1 as the gross of a new entry. The visit therefore
// refuses further swipes.
TEST_F(FlowsTest, AfterALostExitAnswerTheVisitRecordsNoNewEntry) {
    store.add(openCardWeighing());
    insideWeighing(QStringLiteral("3"));
    store.loseNext(kUpdate, Lost::ServerError);
    admit(kPlate, 1, QStringLiteral("12.1"));
    TITNFCMaterial card = vehicleCard();
    EXPECT_FALSE(weighCard(card));
    EXPECT_FALSE(weighCard(card));
    EXPECT_EQ(message(), flows::UpdateUnknownText);
    EXPECT_EQ(store.saves(), 0);
    EXPECT_EQ(store.records().size(), 1u);
}

TEST_F(FlowsTest, ASecondSwipeDuringTheFirstOnesCallsSavesNothing) {
    admit();
    TITNFCMaterial card = vehicleCard();
    TITNFCMaterial second = vehicleCard();
    bool secondResult = true;
    // The timer fires once the first swipe starts waiting for an answer, so the second swipe runs
    // nested inside it. The result starts as true, so a second swipe that never ran would fail the
    // check too.
    QTimer::singleShot(0, [&] { secondResult = weighCard(second); });
    EXPECT_TRUE(weighCard(card));
    QCoreApplication::processEvents();
    EXPECT_FALSE(secondResult);
    EXPECT_EQ(store.saves(), 1);
}

TEST_F(FlowsTest, ATruckThatLeftDuringACallGetsNothingSaved) {
    admit();
    TITNFCMaterial card = vehicleCard();
    // Taken before the reset, so it names the visit that is about to end. The flow compares
    // against it after waiting and must give up before the save.
    const flows::LaneATruck truck = flowsA->CurrentTruck();
    QTimer::singleShot(0, [this] { laneA().ResetLane(); });
    EXPECT_FALSE(
        flowsA->RecordWeighLaneA(truck, QString(), card.NFCId, card.serialNumber, QStringLiteral("0"), &card, true));
    QCoreApplication::processEvents();
    EXPECT_EQ(store.saves(), 0);
    EXPECT_FALSE(a().done);
}

// The hook runs in the middle of the bill weighing. Its two variables start with the wrong values,
// so the test cannot pass if the hook is never called. The page count of zero shows that the card
// is turned away before its first lookup.
TEST_F(FlowsTest, NoCardWeighingWhileTheLanesBillWeighingRuns) {
    admit();
    a().stableLight = true;
    TITNFCMaterial card = vehicleCard();
    bool weighedDuring = true;
    bool running = false;
    backend.during = [&] {
        running = weighingA->weighing();
        weighedDuring = weighCard(card);
    };
    weighingA->BillWeighLane(QString(), true);
    ASSERT_TRUE(running);
    EXPECT_FALSE(weighedDuring);
    EXPECT_EQ(message(), flows::LaneBusyText);
    EXPECT_EQ(weighingBackend.server().count("/api/sys/getBaseWeightPage"), 0);
}

// Open forms are counted. After two opens and one close a form is still open, so neither the timer
// nor the button may start a bill weighing; the second close frees the lane.
TEST_F(FlowsTest, NoBillWeighingWhileAFlowFormIsOpen) {
    admit();
    a().stableLight = true;
    // Drops the lookups made so far, so that any seen later come from the tick or the click.
    backend.lookups.clear();
    const quint64 visit = a().visit;
    // A card form, and a second form opened over it and closed again.
    flowsA->SetFormOpen(visit, true);
    flowsA->SetFormOpen(visit, true);
    flowsA->SetFormOpen(visit, false);
    weighingA->WeighTimerTick();
    weighingA->BtnWeightClick();
    EXPECT_TRUE(backend.lookups.empty());
    EXPECT_FALSE(weighingA->weighing());
    flowsA->SetFormOpen(visit, false);
    // The same tick now leads to a lookup, which proves that the open form alone was holding it
    // back.
    weighingA->WeighTimerTick();
    EXPECT_FALSE(backend.lookups.empty());
}

} // namespace
} // namespace FlowTests
