// The tickets lane A's flows print by name, each once on the real office with
// its default template: the title and the plate (or the yard's weighing
// number) read back from the printed page.

#include "backend/UnitOrvane.h"
#include "station/core/TransferTicketPrint.h"
#include "tests/common/TestSupport.h"
#include "tests/tickets/OfficeFixture.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

using Station::FlowTicket;

// Holds one filled set of records that agree on the plate 闽A12345, apart from the ship line, and
// prepares the templates and the print mode the office needs. The print call gets pointers to
// these members, so they have to live as long as the test does.
class FlowTicketsOnTheOffice : public TicketTests::OfficeTest {
protected:
    void SetUp() override {
        OfficeTest::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be asked for
        // here; otherwise the templates would be copied for a test that will not run.
        if (IsSkipped()) {
            return;
        }
        // The same fourteen tickets as in the test's case table. A ticket added there needs its
        // template copied here too.
        for (const FlowTicket t :
             {FlowTicket::Arrive, FlowTicket::Leave, FlowTicket::TransferGross, FlowTicket::Transfer,
              FlowTicket::CarGross, FlowTicket::IronSlip, FlowTicket::StainlessSlip, FlowTicket::ShiftTare,
              FlowTicket::SalesReceipt, FlowTicket::DeliveryNote, FlowTicket::StockTransfer, FlowTicket::Recheck,
              FlowTicket::OutsideShipGross, FlowTicket::OutsideShip}) {
            const QString file = Station::FlowTicketName(t) + QStringLiteral(".xlsx");
            // QFile::copy does not overwrite, so a template left by an earlier run would make the
            // copy below fail. Removing it also ensures that the default template is the one
            // printed.
            QFile::remove(UnitOrvane::ExcelDir() + QLatin1Char('/') + file);
            ASSERT_TRUE(QFile::copy(TestSupport::sourceDir() + QStringLiteral("/templates/") + file,
                                    UnitOrvane::ExcelDir() + QLatin1Char('/') + file))
                << file.toStdString();
        }
        // A global setting that outlives the test, which is why TearDown clears it.
        UnitOrvane::OVConfig_printMode.configName = QStringLiteral("PrintOut");
        weigh.id = QStringLiteral("W1");
        weigh.carNo = QStringLiteral("闽A12345");
        weigh.arriveNo = QStringLiteral("A1");
        weigh.leaveNo = QStringLiteral("L1");
        weigh.arriveWeighAmount = QStringLiteral("30.5");
        weigh.leaveWeighAmount = QStringLiteral("12.3");
        weigh.arriveWeighTime = QStringLiteral("2026-12-15 10:00:00");
        weigh.leaveWeighTime = QStringLiteral("2026-12-15 10:20:00");
        weigh.printTime = weigh.leaveWeighTime;
        inside.InWeighNo = QStringLiteral("NZ0001");
        inside.goodsName = QStringLiteral("石灰石");
        yard.weighNo = QStringLiteral("P0001");
        yard.deliverNo = QStringLiteral("SH0001");
        // Plate and weights are taken from the weighing record, so a ticket built from either
        // record shows the same truck with 30.5 in and 12.3 out.
        yard.carNumber = weigh.carNo;
        yard.arriveWeigh = weigh.arriveWeighAmount;
        yard.leaveWeigh = weigh.leaveWeighAmount;
        yard.goodsName = QStringLiteral("废钢");
        access.accessNo = QStringLiteral("PJ1");
        access.details.push_back(TITWhAccessDetail{});
        access.details.back().grade = QStringLiteral("一级");
        shift.carNumber = weigh.carNo;
        shift.tareWeigh = QStringLiteral("12.3");
        shift.className = QStringLiteral("白班");
        detail.goodsName = QStringLiteral("石膏");
        // Detail lines are handed over as the JSON text of a back-end answer, not as a record,
        // with the lines under data.list.
        details =
            QStringLiteral(R"({"code":0,"data":{"list":[{"goodsName2":"P.O42.5","goodsUnit":"吨","weight":"18"}]}})");
        // This plate differs from the others on purpose of the check below: the outside-ship cases
        // expect 闽A12345, which cannot have come from this record.
        shipLine.carNumber = QStringLiteral("船88");
        shipLine.deliverNo = QStringLiteral("DN5");
        shipLine.goodsName = QStringLiteral("矿渣");
        shipLine.deliverMark = QStringLiteral("2");
    }
    void TearDown() override { UnitOrvane::OVConfig_printMode.configName.clear(); }

    TOVBaseWeight weigh;
    TITWhInsideWeigh inside;
    TITWhWeigh yard;
    TITWhAccess access;
    TITBaseClassWeigh shift;
    TOVBaseWeightDetail detail;
    QString details;
    TPT2WhDeliveryDetails shipLine;
};

TEST_F(FlowTicketsOnTheOffice, EachTicketByNameShowsItsTitleAndTruck) {
    struct Case {
        FlowTicket ticket;
        QString title;
        QString field;
    };
    // The title tells the tickets apart, as the expected plate is the same in every row. Titles
    // are compared with spaces removed, so they must be written here without any.
    const Case cases[] = {
        {FlowTicket::Arrive, QStringLiteral("进场过磅单"), QStringLiteral("闽A12345")},
        {FlowTicket::Leave, QStringLiteral("出场过磅单"), QStringLiteral("闽A12345")},
        {FlowTicket::TransferGross, QStringLiteral("内转毛重单"), QStringLiteral("闽A12345")},
        {FlowTicket::Transfer, QStringLiteral("内转过磅单"), QStringLiteral("闽A12345")},
        {FlowTicket::CarGross, QStringLiteral("车毛重单"), QStringLiteral("闽A12345")},
        {FlowTicket::IronSlip, QStringLiteral("评铁"), QStringLiteral("闽A12345")},
        {FlowTicket::StainlessSlip, QStringLiteral("不锈钢"), QStringLiteral("闽A12345")},
        {FlowTicket::ShiftTare, QStringLiteral("班次皮重"), QStringLiteral("闽A12345")},
        {FlowTicket::SalesReceipt, QStringLiteral("销售收料单"), QStringLiteral("闽A12345")},
        {FlowTicket::DeliveryNote, QStringLiteral("销售提货单"), QStringLiteral("闽A12345")},
        {FlowTicket::StockTransfer, QStringLiteral("仓库调拨单"), QStringLiteral("闽A12345")},
        {FlowTicket::Recheck, QStringLiteral("复检过磅单"), QStringLiteral("闽A12345")},
        {FlowTicket::OutsideShipGross, QStringLiteral("船毛重单"), QStringLiteral("闽A12345")},
        {FlowTicket::OutsideShip, QStringLiteral("船过磅单"), QStringLiteral("闽A12345")},
    };
    Station::TransferTicketPrint print;
    for (const Case& c : cases) {
        SCOPED_TRACE(Station::FlowTicketName(c.ticket).toStdString());
        // One file per ticket, named by its enum value, so a case cannot pass on the page another
        // case printed.
        const QString pdf = TestSupport::programDir() + QStringLiteral("/flow-ticket-%1.pdf").arg(int(c.ticket));
        // Has to stand before the print call, so that the page goes to the file that is read back
        // below.
        TicketTests::PdfInsteadOfPrinter toPdf(pdf);
        // Every record is supplied for every ticket, so these cases do not show which ones a
        // ticket needs; the test after this one covers missing records.
        Station::FlowTicketRecords records;
        records.weigh = &weigh;
        records.inside = &inside;
        records.yard = &yard;
        records.access = &access;
        records.shift = &shift;
        records.detail = &detail;
        records.details = &details;
        records.shipLine2 = &shipLine;
        // The reason for a failure may be in the message of either record, so both are shown. A
        // failure ends the whole loop, leaving the later tickets untried.
        ASSERT_TRUE(print.print(c.ticket, records)) << weigh.msg.toStdString() << yard.msg.toStdString();
        // Text taken from a PDF can have spaces between the characters; without them a title such
        // as 进场过磅单 is found as one piece.
        const QString text = pdfText(pdf).remove(QLatin1Char(' '));
        EXPECT_TRUE(text.contains(c.title)) << text.toStdString();
        EXPECT_TRUE(text.contains(c.field)) << text.toStdString();
    }
}

// Only the weighing record is given, and both tickets must answer false instead of following a
// null pointer. It uses no fixture, so no templates or print mode are prepared for it.
TEST(FlowTickets, ATicketWithoutItsRecordsIsNotPrinted) {
    Station::TransferTicketPrint print;
    TOVBaseWeight weigh;
    Station::FlowTicketRecords records;
    records.weigh = &weigh;
    EXPECT_FALSE(print.print(FlowTicket::Transfer, records));
    EXPECT_FALSE(print.print(FlowTicket::IronSlip, records));
}

} // namespace
