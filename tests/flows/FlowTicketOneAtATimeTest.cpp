// The flows' tickets and the bill tickets share the office one ticket at a
// time: a bill ticket asked for while a flow ticket is being made comes out
// right after it, and a card weighing swiped while a bill ticket is being made
// weighs nothing until that ticket is done.

#include "flows/BaseClassWeighForm.h"
#include "station/core/BillTicketPrint.h"
#include "tests/common/TestSupport.h"
#include "tests/flows/FlowsFixture.h"

#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

namespace FlowTests {
namespace {

// The bill tickets' routines: what they were asked to print, and a step run
// while a ticket is on the office.
class BillTickets final : public Station::TicketPort {
public:
    bool printBill(Station::BillTicket, TVCarWeightInfo& entry) override {
        printed << entry.carArriveNo;
        if (during) {
            auto fn = std::move(during);
            fn();
        }
        return true;
    }
    std::optional<QString> findStockBill(Station::StockBill, const QString&) override { return std::nullopt; }

    QStringList printed;
    std::function<void()> during;
};

class FlowTicketOneAtATime : public FlowsTest {
protected:
    void SetUp() override {
        FlowsTest::SetUp();
        office = std::make_unique<Station::BillTicketPrint>(core, bills, talk, timers);
        tickets.setOffice(office.get());
        entry.carNo = QStringLiteral("闽B54321");
        entry.carArriveNo = QStringLiteral("B-1");
        entry.tableCode = UnitKestrom::TableCodeSale;
        entry.carFlag = QStringLiteral("2");
    }

    BillTickets bills;
    std::unique_ptr<Station::BillTicketPrint> office;
    TVCarWeightInfo entry;
};

TEST_F(FlowTicketOneAtATime, ABillTicketAskedForDuringAFlowTicketComesOutAfterIt) {
    TOVBaseWeight weigh;
    weigh.carNo = kPlate;
    weigh.arriveNo = QStringLiteral("A1");
    weigh.arriveWeighAmount = QStringLiteral("30.5");
    Station::FlowTicketRecords records;
    records.weigh = &weigh;
    // Lane B's weighing finishes while the office lets window messages run.
    bool billResult = false;
    bool flowTicketOutFirst = false;
    bills.during = [&] { flowTicketOutFirst = sheet.state().printed; };
    QTimer::singleShot(0, [&] { office->Print(entry, false, [&](bool ok) { billResult = ok; }); });
    EXPECT_TRUE(tickets.print(Station::FlowTicket::Arrive, records)) << weigh.msg.toStdString();
    EXPECT_EQ(ticketCaption(), QStringLiteral("进场过磅单"));
    EXPECT_TRUE(flowTicketOutFirst);
    EXPECT_EQ(bills.printed, QStringList{QStringLiteral("B-1")});
    EXPECT_TRUE(billResult);
    EXPECT_FALSE(office->busy());
}

TEST_F(FlowTicketOneAtATime, ACardSwipedWhileABillTicketPrintsWeighsNothingUntilItIsDone) {
    shiftTare(QStringLiteral("0"));
    admit();
    TITNFCMaterial card = vehicleCard();
    bool during = false;
    bool printedDuring = true;
    bills.during = [&] {
        during = weighCard(card);
        printedDuring = sheet.state().created > 0;
    };
    office->Print(entry, false);
    EXPECT_FALSE(during);
    EXPECT_FALSE(printedDuring);
    EXPECT_EQ(message(), Station::OtherTicketPrintingText);
    EXPECT_EQ(store.saves(), 0);

    // Once the bill ticket is out, the same swipe weighs and prints.
    EXPECT_TRUE(weighCard(card));
    EXPECT_EQ(store.saves(), 1);
    EXPECT_EQ(ticketCaption(), QStringLiteral("内转毛重单"));
}

TEST_F(FlowTicketOneAtATime, AFlowTicketReachingTheOfficeWhileABillTicketPrintsIsNotMadeAndSaysWhy) {
    TOVBaseWeight weigh;
    weigh.carNo = kPlate;
    Station::FlowTicketRecords records;
    records.weigh = &weigh;
    bool printed = true;
    bills.during = [&] { printed = tickets.print(Station::FlowTicket::Arrive, records); };
    office->Print(entry, false);
    EXPECT_FALSE(printed);
    EXPECT_EQ(weigh.msg, Station::OtherTicketPrintingText);
    EXPECT_EQ(sheet.state().created, 0);
}

TEST_F(FlowTicketOneAtATime, TheShiftTareSlipKeepsToTheSameRule) {
    const QString slip = UnitOrvane::ExcelDir() + QStringLiteral("/班次皮重.xlsx");
    QFile::remove(slip);
    ASSERT_TRUE(QFile::copy(TestSupport::sourceDir() + QStringLiteral("/templates/班次皮重.xlsx"), slip));
    transfer.answer("/api/base/class/class_time", R"({"startDateTime":"2026-12-15 08:00:00",
        "endDateTime":"2026-12-15 20:00:00","startDateClass":"08:00","endDateClass":"20:00"})");
    shiftTare(QStringLiteral("0"));
    transfer.answer("/api/class/weigh/add", "{}");
    admit();
    const auto saveTare = [this] {
        flows::BaseClassWeighForm form(*flowsA, talk);
        form.state().plate = kPlate;
        form.state().caption = flows::CaptionArrive;
        form.state().newTare = QStringLiteral("14.86");
        EXPECT_TRUE(form.Shown());
        return form.Confirm();
    };
    // Saved while a bill ticket is on the office: the tare stands, its slip is not made then.
    flows::BaseClassWeighForm::Outcome during = flows::BaseClassWeighForm::Outcome::Ignored;
    int made = -1;
    bills.during = [&] {
        during = saveTare();
        made = sheet.state().created;
    };
    office->Print(entry, false);
    EXPECT_EQ(during, flows::BaseClassWeighForm::Outcome::Saved);
    EXPECT_EQ(made, 0);
    // Otherwise the slip comes out through the lane's flows.
    EXPECT_EQ(saveTare(), flows::BaseClassWeighForm::Outcome::Saved);
    EXPECT_EQ(ticketCaption(), QStringLiteral("班次皮重"));
}

} // namespace
} // namespace FlowTests
