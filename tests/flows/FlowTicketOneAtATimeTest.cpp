// The flows' tickets and the bill tickets share the office one ticket at a
// time: a bill ticket asked for while a flow ticket is being made comes out
// right after it, and a card weighing swiped while a bill ticket is being made
// weighs nothing until that ticket is done.

#include "station/core/BillTicketPrint.h"
#include "tests/flows/FlowsFixture.h"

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

} // namespace
} // namespace FlowTests
