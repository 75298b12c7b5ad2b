// The station's bill ticket print: the ticket an entry gets, the print
// settings of its copy, the progress panel, failures and one ticket at a time;
// then the real ticket routines on a recording spreadsheet with the stock bill
// looked up from the fake back-end.

#include "tests/station/WeighingTestSupport.h"

#include "station/ui/WeighingPortsReal.h"
#include "tests/fakes/FakeWeighingBackend.h"
#include "tests/fakes/RecordingSpreadsheet.h"

#include <QDir>
#include <QFile>

namespace {

using namespace WeighTest;
using Station::BillTicket;

// Adds to the shared weighing fixture an entry whose values can be told apart on the printed copy:
// a printer for each direction, two weighing times an hour apart and the stock bill number OLD,
// which a lookup replaces. The tests then read the fakes for tickets, talk and timers.
class TicketPrint : public WeighingFixture {
protected:
    TVCarWeightInfo entry;

    void SetUp() override {
        // The base goes first, so the printers and the company below are written on top of its
        // settings.
        WeighingFixture::SetUp();
        core.settings.inputPrinter = QStringLiteral("P-in");
        core.settings.outputPrinter = QStringLiteral("P-out");
        // The blanks around the company name must be gone on the ticket.
        core.settings.printCompany = QStringLiteral("  示例水泥  ");
        entry.carNo = Plate;
        entry.carArriveNo = QStringLiteral("in1");
        entry.billId = QStringLiteral("B1");
        entry.billNo = QStringLiteral("DH001");
        entry.carArriveWeightTime = QStringLiteral("2026-12-15 08:00:00");
        entry.carLeaveWeightTime = QStringLiteral("2026-12-15 09:00:00");
        entry.stockBillNo = QStringLiteral("OLD");
    }
    // Returns no value when the callback has not run by the time Print returns, so a ticket that
    // was merely queued differs from a failed one. The callback writes to a local by reference:
    // use this only for tickets that finish within the call.
    std::optional<bool> printNow(const TVCarWeightInfo& e, bool reprint) {
        std::optional<bool> result;
        print.Print(e, reprint, [&result](bool ok) { result = ok; });
        return result;
    }
};

TEST_F(TicketPrint, TicketByTableCodeBillFlagShipAndReprint) {
    struct Case {
        const char* tableCode;
        const char* carFlag;
        const char* shipFlag;
        bool reprint;
        // Empty when nothing may be printed. That alone is no failure, so result is given
        // separately: base_car_log has no ticket and still reports success.
        std::optional<BillTicket> ticket;
        bool result;
        QString printer, weighTime;
        QStringList lookups;
        QString stockBillNo;
    };
    const QString first = QStringLiteral("2026-12-15 08:00:00");
    const QString second = QStringLiteral("2026-12-15 09:00:00");
    // Flag 2 gives the loading or unloading ticket with the entry printer and the first weighing's
    // time. Flags 3 and 5 give the stock ticket with the exit printer and the second time. A sales
    // ticket looks its stock bill up by billId (B1), a purchase ticket by billNo (DH001). With
    // ship flag 1 the purchase ticket skips the lookup and keeps OLD, while the sales ticket still
    // makes it. The table code matches in capitals too.
    const Case cases[] = {
        {"sal_order_entry", "2", "0", false, BillTicket::Load, true, "P-in", first, {}, "OLD"},
        {"SAL_ORDER_ENTRY", "3", "0", true, BillTicket::StkOutSale, true, "P-out", second, {"out:B1"}, "CK0001"},
        {"sal_order_entry", "5", "1", false, BillTicket::StkOutSale, true, "P-out", second, {"out:B1"}, "CK0001"},
        {"pur_arrival_entry", "2", "0", true, BillTicket::Unload, true, "P-in", first, {}, "OLD"},
        {"pur_arrival_entry",
         "3",
         "0",
         false,
         BillTicket::StkInPurchase,
         true,
         "P-out",
         second,
         {"in:DH001"},
         "CK0001"},
        {"pur_arrival_entry", "3", "1", false, BillTicket::StkInPurchase, true, "P-out", second, {}, "OLD"},
        {"base_car_log", "3", "0", false, std::nullopt, true, {}, {}, {}, {}},
        {"sal_order_entry", "1", "0", false, std::nullopt, false, {}, {}, {}, {}},
        {"pur_arrival_entry", "x", "0", false, std::nullopt, false, {}, {}, {}, {}},
        {"other_entry", "2", "0", false, std::nullopt, false, {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tableCode) + " " + c.carFlag + " " + c.shipFlag + (c.reprint ? " reprint" : ""));
        tickets.printed.clear();
        tickets.lookups.clear();
        talk.progress.clear();
        // A case that failed leaves a timer that later empties the progress panel. It is fired
        // here and its line then cleared, so that it cannot appear among the lines of the next
        // case.
        timers.fireAll();
        talk.progress.clear();
        TVCarWeightInfo e = entry;
        e.tableCode = QString::fromLatin1(c.tableCode);
        e.carFlag = QString::fromLatin1(c.carFlag);
        e.shipFlag = QString::fromLatin1(c.shipFlag);
        EXPECT_EQ(printNow(e, c.reprint), c.result);
        EXPECT_EQ(tickets.lookups, c.lookups);
        EXPECT_EQ(e.stockBillNo, QStringLiteral("OLD")); // the entry itself is never changed
        // The first line depends on the reprint flag alone and appears even for an entry that gets
        // no ticket. value() returns an empty text when the line is missing, where indexing would
        // fail.
        EXPECT_EQ(talk.progress.value(0),
                  c.reprint ? QStringLiteral("正在补打,请稍等...") : QStringLiteral("正在打印,请稍等..."));
        if (!c.ticket) {
            EXPECT_TRUE(tickets.printed.empty());
            // A failure ends with its text in the panel, while success without a ticket ends with
            // an empty one.
            EXPECT_EQ(talk.progress.value(1), c.result ? QString() : QStringLiteral("打印失败"));
            continue;
        }
        // Stops here if nothing was printed, since the copy is taken from index 0.
        ASSERT_EQ(tickets.printed.size(), 1u);
        const TVCarWeightInfo& copy = tickets.printed[0].entry;
        EXPECT_EQ(tickets.printed[0].ticket, *c.ticket);
        EXPECT_EQ(copy.printerName, c.printer);
        EXPECT_EQ(copy.weighTime, c.weighTime);
        EXPECT_EQ(copy.stockBillNo, c.stockBillNo);
        EXPECT_EQ(copy.headPrintMode, QStringLiteral("PrintOut"));
        EXPECT_EQ(copy.headPrintCompany, QStringLiteral("示例水泥"));
        EXPECT_EQ(copy.reprintMark, c.reprint ? QStringLiteral("补打") : QString());
        // The reprint time is that of the reprint itself, an hour after the second weighing, and
        // not one of the entry's two times.
        EXPECT_EQ(copy.reprintTime, c.reprint ? QStringLiteral("2026-12-15 10:00:00") : QString());
        // Exactly two lines: the text for the work in progress, then the empty one that hides the
        // panel.
        EXPECT_EQ(talk.progress, (QStringList{talk.progress.value(0), QString()}));
    }
}

TEST_F(TicketPrint, TemporaryExportLeavesTheWorkbookOpenAndAMissingStockBillKeepsTheEntrys) {
    core.excelOut = true;
    // The lookup now finds no number, so the copy has to keep OLD instead of losing its number.
    tickets.stockBillNo.reset();
    entry.tableCode = QStringLiteral("sal_order_entry");
    entry.carFlag = QStringLiteral("3");
    EXPECT_EQ(printNow(entry, false), true);
    EXPECT_EQ(tickets.printed.at(0).entry.headPrintMode, QStringLiteral("ExcelOut"));
    EXPECT_EQ(tickets.printed.at(0).entry.stockBillNo, QStringLiteral("OLD"));
}

TEST_F(TicketPrint, WithoutWeighingNumberTheTicketFailsWithItsReason) {
    entry.tableCode = QStringLiteral("sal_order_entry");
    entry.carFlag = QStringLiteral("3");
    // Blanks alone count as no weighing number.
    entry.carArriveNo = QStringLiteral("  ");
    EXPECT_EQ(printNow(entry, false), false);
    EXPECT_TRUE(tickets.printed.empty());
    // The line names the car because there is no weighing number to name. A ticket that has one is
    // reported by that number, as in the next test.
    const QString line = QStringLiteral("车号:") + Plate + QStringLiteral(" 打印失败:") + Station::NoWeighingNumberText;
    EXPECT_EQ(talk.memo, QStringList{line});
    EXPECT_TRUE(dayLog(QStringLiteral("ErrorLog")).contains(line));
    // The failure text is the only line: the check comes before the panel announces any printing.
    ASSERT_EQ(talk.progress, QStringList{QStringLiteral("打印失败")});
    timers.fireAll();
    EXPECT_EQ(talk.progress.last(), QString());
}

TEST_F(TicketPrint, FailureIsLoggedWithItsReasonAndShownForHalfASecond) {
    entry.tableCode = QStringLiteral("pur_arrival_entry");
    entry.carFlag = QStringLiteral("2");
    // The ticket routine itself fails this time, so the reason after the colon comes from it and
    // must reach both the memo and the error log.
    tickets.result = false;
    EXPECT_EQ(printNow(entry, false), false);
    const QString line = QStringLiteral("in1 打印失败:打印机不存在");
    EXPECT_EQ(talk.memo, QStringList{line});
    EXPECT_TRUE(dayLog(QStringLiteral("ErrorLog")).contains(line));
    EXPECT_EQ(talk.progress.last(), QStringLiteral("打印失败"));
    EXPECT_EQ(timers.delays, QList<int>{500});
    timers.fireAll();
    EXPECT_EQ(talk.progress.last(), QString());

    // A ticket started before the half second is over is not hidden by it.
    talk.progress.clear();
    EXPECT_EQ(printNow(entry, false), false);
    tickets.result = true;
    EXPECT_EQ(printNow(entry, false), true);
    // The hide timer of the failed ticket was still waiting when the second one started. The four
    // lines below end with the empty one the second ticket wrote itself; had the old timer still
    // acted, there would be a fifth.
    timers.fireAll();
    EXPECT_EQ(talk.progress, (QStringList{"正在打印,请稍等...", "打印失败", "正在打印,请稍等...", ""}));
}

TEST_F(TicketPrint, ATicketAskedForWhileAnotherIsMadeComesOutAfterIt) {
    entry.tableCode = QStringLiteral("sal_order_entry");
    entry.carFlag = QStringLiteral("2");
    TVCarWeightInfo other = entry;
    other.carArriveNo = QStringLiteral("in2");
    QStringList done;
    // The office lets window messages run: the other lane finishes its weighing meanwhile.
    tickets.during = [&] {
        tickets.during = nullptr;
        print.Print(other, false, [&done](bool ok) { done << QStringLiteral("in2 %1").arg(ok); });
        // The inner Print has returned, but the ticket being made is still the only one recorded:
        // the request was queued, not started inside the other.
        EXPECT_EQ(tickets.printed.size(), 1u);
    };
    print.Print(entry, false, [&done](bool ok) { done << QStringLiteral("in1 %1").arg(ok); });
    // When the outer call returns, just its own callback has run. The waiting ticket starts from a
    // timer, which is why fireAll() brings out in2.
    EXPECT_EQ(done, QStringList{"in1 1"});
    timers.fireAll();
    EXPECT_EQ(done, (QStringList{"in1 1", "in2 1"}));
    ASSERT_EQ(tickets.printed.size(), 2u);
    EXPECT_EQ(tickets.printed[1].entry.carArriveNo, QStringLiteral("in2"));
}

// ---- the real ticket routines ------------------------------------------------------------------------------------

TEST(TicketPrintRoutines, StockOutTicketNamesTheBillLookedUpAtTheBackEnd) {
    FakeWeighingBackend backend;
    backend.server().on("/api/sys/stk/getStkOutSalePage",
                        R"({"code":0,"data":{"list":[{"billNo":"XS-CK-7","sourceVoucherId":"B1"}]}})");
    // Not passed to anything below; what the routines wrote is read from its state() at the end.
    Fakes::RecordingSpreadsheet sheet;
    const QString excel = UnitOrvane::ExcelDir();
    const QString file = QStringLiteral("02销售出库单.xlsx");
    // QFile::copy refuses to overwrite, so a template left by an earlier run has to go first. The
    // result of the removal does not matter, as there may be no such file.
    QFile::remove(excel + QLatin1Char('/') + file);
    ASSERT_TRUE(
        QFile::copy(TestSupport::sourceDir() + QStringLiteral("/templates/") + file, excel + QLatin1Char('/') + file));

    Station::MainScreenState core;
    core.settings.outputPrinter = QStringLiteral("TicketPrinter");
    core.settings.printCompany = QStringLiteral("示例水泥");
    Station::BillTicketRoutines routines;
    FakeTalk talk;
    ManualTimers timers;
    Station::BillTicketPrint print(core, routines, talk, timers);

    TVCarWeightInfo e;
    e.tableCode = QStringLiteral("sal_order_entry");
    e.carFlag = QStringLiteral("3");
    e.carNo = QStringLiteral("粤A12345");
    e.carArriveNo = QStringLiteral("in1");
    e.billId = QStringLiteral("B1");
    e.carArriveWeightAmount = QStringLiteral("15");
    e.carLeaveWeightAmount = QStringLiteral("45");
    e.carLeaveWeightTime = QStringLiteral("2026-12-15 09:00:00");
    std::optional<bool> result;
    print.Print(e, false, [&result](bool ok) { result = ok; });
    EXPECT_EQ(result, true) << talk.memo.join(QLatin1Char('|')).toStdString();

    // The lookup sends the entry's billId as sourceVoucherId, the same B1 that the scripted answer
    // carries.
    const auto body = nlohmann::json::parse(backend.server().last("/api/sys/stk/getStkOutSalePage").body);
    EXPECT_EQ(body.value("sourceVoucherId", ""), "B1");
    const Fakes::SpreadsheetState& s = sheet.state();
    EXPECT_TRUE(s.templatePath.endsWith(file));
    EXPECT_EQ(s.printer, QStringLiteral("TicketPrinter"));
    EXPECT_TRUE(s.printed);
    // Only the end is compared, which leaves room for a caption in front of the number in the same
    // cell.
    EXPECT_TRUE(s.cell(6, 7).endsWith(QStringLiteral("XS-CK-7")));
    EXPECT_EQ(s.cell(1, 1), QStringLiteral("示例水泥"));
    // The ticket carries the time of the second weighing, set as carLeaveWeightTime above.
    EXPECT_EQ(s.cell(15, 7), QStringLiteral("2026-12-15 09:00:00"));
}

TEST(TicketPrintRoutines, StationWithoutOfficeReportsTheTicketFailure) {
    FakeWeighingBackend backend;
    Fakes::RecordingSpreadsheet sheet;
    // Creating the spreadsheet object fails from the start, as on a computer without Office.
    sheet.state().createFails = true;
    const QString excel = UnitOrvane::ExcelDir();
    const QString file = QStringLiteral("03卸货单.xlsx");
    QFile::remove(excel + QLatin1Char('/') + file);
    // The template is put in place all the same, so that the failure comes from creating the
    // object and not from a missing file.
    ASSERT_TRUE(
        QFile::copy(TestSupport::sourceDir() + QStringLiteral("/templates/") + file, excel + QLatin1Char('/') + file));
    Station::MainScreenState core;
    Station::BillTicketRoutines routines;
    FakeTalk talk;
    ManualTimers timers;
    Station::BillTicketPrint print(core, routines, talk, timers);
    TVCarWeightInfo e;
    e.tableCode = QStringLiteral("pur_arrival_entry");
    e.carFlag = QStringLiteral("2");
    e.carNo = QStringLiteral("粤A12345");
    e.carArriveNo = QStringLiteral("in9");
    e.carArriveWeightTime = QStringLiteral("2026-12-15 09:00:00");
    std::optional<bool> result;
    print.Print(e, false, [&result](bool ok) { result = ok; });
    EXPECT_EQ(result, false);
    ASSERT_EQ(talk.memo.size(), 1);
    // Compares the beginning only, so the reason may go on with further details.
    EXPECT_TRUE(talk.memo[0].startsWith(QStringLiteral("in9 打印失败:创建Excel对象失败")));
    EXPECT_EQ(talk.progress.last(), QStringLiteral("打印失败"));
}

} // namespace
