// The cell maps of the transfer and ship tickets on a recording spreadsheet:
// every cell each ticket writes, the rows it hides and its QR code, then the
// template probes, the grade lines and the goods lines of the delivery notes.

#include "tests/tickets/TransferTicketFixture.h"

#include "backend/UnitOrvane.h"
#include "tests/common/TestSupport.h"
#include "tests/fakes/QrDecode.h"

#include <QFile>
#include <QImage>

#include <functional>

namespace {

using namespace TicketTests;
using namespace TransferTickets;

using Cells = QMap<Cell, QString>;

// The details text of the weighing-detail query.
const QString kDetails = QStringLiteral(R"({"code":"0","data":{"list":[
    {"goodsName2":"P.O 42.5","outOrderNo":"SO1","richardWeight":"30000"},
    {"goodsName2":"p.o 42.5","outOrderNo":"so1","richardWeight":"999"},
    {"goodsName2":"熟料","outOrderNo":"","richardWeight":"5000"},
    {"goodsName2":"熟料","outOrderNo":"SO2","richardWeight":"1500.5"}]}})");

// One row of the table below: a ticket to print and all that the recording spreadsheet must hold
// afterwards. The cells are compared as a whole map, so a cell written too many fails as surely as
// one missing.
struct TicketCase {
    const char* name;
    // Called when the loop reaches the case, after the recorder was cleared. Each function builds
    // its own records, so a change made for one case cannot reach the next.
    std::function<bool()> print;
    // Caption and template name are kept apart because they differ for some tickets: the caption
    // 船过磅单 goes with both the template 外船过磅单 and the template 内船过磅单.
    QString caption;
    QString templateName;
    Cells cells;
    // Compared apart from the cells: a ticket may write into a row and hide it too, as the
    // internal-transfer weighing does with row 10.
    QList<int> hidden;
    // The texts read back from the QR pictures; an empty list means the ticket must not place a
    // code at all.
    QList<QByteArray> qr;
};

using TT = TransferTicketTest;

// Cells are keyed row first, then column, both from 1: {13, 2} is B13. A cell listed with an empty
// text must be written as empty, while a cell that is not listed must not be written.
TEST_F(TT, EveryTicketWritesItsCellMap) {
    // Switches the QR code of the internal-transfer tickets on. The net-label test further down
    // leaves this setting alone and finds the QR rows of the weighing ticket hidden.
    UnitOrvane::OVConfig_qrcodeInternalTransfer.configName = QStringLiteral("1");
    const QString pt = kPrintTime;
    // The leaving weighbridge comes first and the arriving one stands in brackets. The blank at
    // the end separates a note and stays when there is none.
    const QString wb = QStringLiteral("2号磅 (1号磅) ");
    const TicketCase cases[] = {
        {"entry",
         [] {
             TOVBaseWeight w = weighing();
             // The cell shows the weight with its unit, the code without it: 40.25吨 in B6 but
             // 40.25 between the commas.
             return OVPrintArriveTicket(QStringLiteral("PrintOut"), {}, w);
         },
         QStringLiteral("进场过磅单"),
         QStringLiteral("进场过磅单"),
         {{{13, 2}, pt},
          {{3, 2}, "CZ001"},
          {{4, 2}, "粤A12345"},
          {{5, 2}, "2026-12-15 08:00:00"},
          {{6, 2}, "40.25吨"},
          {{7, 2}, "1号磅"}},
         {},
         {"CZ001,粤A12345,40.25,1号磅"}},
        {"exit",
         [] {
             TOVBaseWeight w = weighing();
             // The time is that of the second weighing, 09:30:45, where the entry ticket shows the
             // first. The net is arriving less leaving weight: 40.25 - 12.5 = 27.75.
             return OVPrintLeaveTicket(QStringLiteral("PrintOut"), {}, w);
         },
         QStringLiteral("出场过磅单"),
         QStringLiteral("出场过磅单"),
         {{{3, 2}, "CZ001"},
          {{4, 2}, "2026-12-15 09:30:45"},
          {{6, 2}, "粤A12345"},
          {{13, 2}, pt},
          {{8, 2}, "40.25吨"},
          {{9, 2}, "12.5吨"},
          {{10, 2}, "27.75吨"},
          {{11, 2}, wb},
          {{12, 2}, ""}},
         {},
         {}},
        {"internal-transfer gross",
         [] {
             TOVBaseWeight w = weighing();
             // EXT1, N01 and U01 come from the inside weighing and appear in the code only, not in
             // a cell.
             return OVPrintTransferGrossTicket(QStringLiteral("PrintOut"), {}, w, insideWeighing());
         },
         QStringLiteral("内转毛重单"),
         QStringLiteral("内转毛重单"),
         {{{13, 2}, pt},
          {{3, 2}, "CZ001"},
          {{4, 2}, "粤A12345"},
          {{5, 2}, "2026-12-15 08:00:00"},
          {{6, 2}, "40.25吨"},
          {{7, 2}, "1号磅"},
          {{8, 2}, "12.5"}},
         {},
         {"CZ001,粤A12345,40.25,12.5,EXT1,N01,U01,1号磅"}},
        {"internal-transfer weighing",
         [] {
             TOVBaseWeight w = weighing();
             // The time stops at the minutes and the weights carry no unit. The net stands in B8
             // and also in D6, because the template has no net label there; with such a label it
             // moves to E6, as a later test shows.
             return OVPrintTransferTicket(QStringLiteral("PrintOut"), {}, w, insideWeighing());
         },
         QStringLiteral("内转过磅单"),
         QStringLiteral("内转过磅单"),
         {{{13, 2}, pt},
          {{3, 2}, "NW1"},
          {{4, 2}, "2026-12-15 08:00"},
          {{5, 2}, "粤A12345"},
          {{5, 4}, "一号堆场"},
          {{6, 2}, "石灰石"},
          {{6, 4}, "27.75"},
          {{7, 2}, "40.25"},
          {{7, 4}, "12.5"},
          {{8, 2}, "27.75"},
          {{9, 1}, "供应:"},
          {{9, 2}, "一号堆场"},
          {{11, 1}, "备注:"},
          {{11, 2}, "备注1"},
          {{10, 2}, "0.85"},
          {{10, 4}, "二号料仓"},
          {{12, 2}, "2号磅"}},
         {10},
         {"CZ001,粤A12345,40.25,12.5,NW1,N01,U01,2号磅"}},
        {"truck gross",
         [] {
             TOVBaseWeight w = weighing();
             // The blanks around the owner in B5 and around D1 in the code are part of the
             // expected values: this ticket passes both on untrimmed.
             return OVPrintCarGrossTicket(QStringLiteral("PrintOut"), {}, w, weighRecord());
         },
         QStringLiteral("车毛重单"),
         QStringLiteral("车毛重单"),
         {{{13, 2}, pt},
          {{3, 2}, "CZ001"},
          {{4, 2}, "粤A12345"},
          {{5, 2}, " 某货主 "},
          {{6, 2}, "40.25"},
          {{7, 2}, "1号磅"},
          {{9, 2}, "DN1"}},
         {},
         {"CZ001,粤A12345,40.25,1号磅, D1 ,DN1,W1,WN1"}},
        {"ship gross",
         [] {
             TOVBaseWeight w = weighing();
             // Expects the same cells and the same code as the internal-transfer gross ticket,
             // though the second record is a ship line here.
             return OVPrintShipGrossTicket(QStringLiteral("PrintOut"), {}, w, shipLine());
         },
         QStringLiteral("船毛重单"),
         QStringLiteral("船毛重单"),
         {{{13, 2}, pt},
          {{3, 2}, "CZ001"},
          {{4, 2}, "粤A12345"},
          {{5, 2}, "2026-12-15 08:00:00"},
          {{6, 2}, "40.25吨"},
          {{7, 2}, "1号磅"},
          {{8, 2}, "12.5"}},
         {},
         {"CZ001,粤A12345,40.25,12.5,EXT1,N01,U01,1号磅"}},
        {"ship weighing, as weighed",
         [] {
             TOVBaseWeight w = weighing();
             // The truck arrives empty and leaves loaded. This ticket keeps the order of weighing,
             // 12.5 in B8 and 40.25 in B9, and the code does the same, yet the net in E8 stays
             // positive at 27.75.
             std::swap(w.arriveWeighAmount, w.leaveWeighAmount);
             return OVPrintShipTicket(QStringLiteral("PrintOut"), {}, w, shipLine());
         },
         QStringLiteral("船过磅单"),
         QStringLiteral("船过磅单"),
         {{{3, 2}, "DN9"},
          {{4, 2}, "2026-12-15 08:00:00"},
          {{5, 2}, "浙舟1 粤A12345"},
          {{6, 2}, "某货主"},
          {{6, 5}, "3号泊位"},
          {{7, 2}, "铁矿"},
          {{8, 2}, "12.5"},
          {{9, 2}, "40.25"},
          {{8, 5}, "27.75"},
          {{9, 5}, ""},
          {{10, 2}, "r"},
          {{11, 2}, "2号磅"}},
         {},
         {"CZ001,粤A12345,12.5,40.25,L1,N01,U01,2号磅"}},
        {"sales receiving note",
         [] {
             TOVBaseWeight w = weighing();
             // Blanks around the note are cut before it goes to D10 and B11. It is not appended to
             // the weighbridges in B12, as other tickets do.
             w.note = QStringLiteral(" 说明 ");
             return OVPrintSalesReceipt(QStringLiteral("PrintOut"), {}, w, goodsLine());
         },
         QStringLiteral("销售收料单"),
         QStringLiteral("销售收料单"),
         {{{14, 2}, pt},
          {{3, 2}, "PO1"},
          {{4, 2}, "2026-12-15 08:00:00"},
          {{5, 2}, "原料库"},
          {{5, 5}, "粤A12345"},
          {{6, 2}, "某煤矿"},
          {{7, 2}, "煤"},
          {{8, 2}, "40.25"},
          {{9, 2}, "12.5"},
          {{8, 5}, "27.75"},
          {{9, 5}, "2.5"},
          {{10, 2}, "12.5"},
          {{10, 4}, "说明"},
          {{11, 2}, "说明"},
          {{12, 2}, wb}},
         {},
         {}},
        {"sales pickup",
         [] {
             TOVBaseWeight w = weighing();
             // The total in B11 counts each order number once without regard to case and passes
             // over a line with no order number. Of the four lines in kDetails only SO1 and SO2
             // count: 30000 + 1500.5 = 31500.5, divided by 1000 gives 31.5005.
             return OVPrintDeliveryNote(QStringLiteral("PrintOut"), {}, w, goodsLine(), kDetails);
         },
         QStringLiteral("销售提货单"),
         QStringLiteral("销售提货单"),
         {{{16, 2}, pt},
          {{3, 2}, "CZ001"},
          {{4, 2}, "2026-12-15 09:30:45"},
          {{6, 2}, "浙舟2 粤A12345"},
          {{7, 2}, "\"P.O 42.5\",熟料"},
          {{8, 2}, "40.25吨"},
          {{9, 2}, "12.5吨"},
          {{10, 2}, "27.75吨"},
          {{11, 2}, "31.5005吨"},
          {{12, 2}, wb},
          {{13, 2}, "SO1"},
          {{14, 2}, "客户甲"}},
         {},
         {}},
        {"warehouse transfer",
         [] {
             TOVBaseWeight w = weighing();
             TOVBaseWeightDetail d = goodsLine();
             // The plate differs from 粤A12345 in case only, so the comparison must ignore case;
             // otherwise B6 would show the plate twice.
             d.shipNo = QStringLiteral("粤a12345"); // the plate again: not a ship
             // Details without goods lines leave B7 empty, and row 11 falls back to the 2.5 of the
             // goods line itself.
             return OVPrintTransferNote(QStringLiteral("PrintOut"), {}, w, d, QStringLiteral("{}"));
         },
         QStringLiteral("仓库调拨单"),
         QStringLiteral("仓库调拨单"),
         {{{16, 2}, pt},
          {{3, 2}, "CZ001"},
          {{4, 2}, "2026-12-15 09:30:45"},
          {{6, 2}, "粤A12345"},
          {{7, 2}, ""},
          {{8, 2}, "40.25吨"},
          {{9, 2}, "12.5吨"},
          {{10, 2}, "27.75吨"},
          {{11, 2}, "2.5吨"},
          {{12, 2}, wb},
          {{13, 2}, "SO1"},
          {{14, 2}, "成品库"}},
         {},
         {}},
        {"re-check",
         [] {
             TOVBaseWeight w = weighing();
             // Unlike the ship ticket above, the re-check puts the heavier weight first: arriving
             // with 12.5 and leaving with 40.25 still prints 40.25 in B8, 12.5 in B9 and 27.75 in
             // B10.
             std::swap(w.arriveWeighAmount, w.leaveWeighAmount);
             // This note must not show up anywhere: B11 holds the weighbridges alone and B12 is
             // written empty.
             w.note = QStringLiteral("不印");
             return OVPrintRecheckTicket(QStringLiteral("PrintOut"), {}, w);
         },
         QStringLiteral("复检过磅单"),
         QStringLiteral("复检过磅单"),
         {{{13, 2}, pt},
          {{3, 2}, "CZ001"},
          {{4, 2}, "2026-12-15 09:30:45"},
          {{6, 2}, "粤A12345"},
          {{8, 2}, "40.25吨"},
          {{9, 2}, "12.5吨"},
          {{10, 2}, "27.75吨"},
          {{11, 2}, wb},
          {{12, 2}, ""}},
         {},
         {}},
        {"stainless scrap",
         [] {
             TITWhWeigh w = weighRecord();
             // The template is 废不锈钢单, shorter than the caption. The weights are printed without a
             // unit, and the net is 30.5 - 20.5 = 10.
             return ITWhWeighPrintStainlessSlip(QStringLiteral("PrintOut"), {}, w);
         },
         QStringLiteral("废不锈钢过磅单"),
         QStringLiteral("废不锈钢单"),
         {{{3, 2}, "DN1"},
          {{4, 2}, "2026-12-15 08:00:00"},
          {{5, 2}, "某货主"},
          {{5, 5}, "粤B1"},
          {{6, 2}, "废不锈钢"},
          {{6, 5}, "304"},
          {{7, 2}, "30.5"},
          {{7, 5}, "20.5"},
          {{8, 2}, "10"},
          {{8, 5}, "1.5"},
          {{9, 2}, "废钢场"},
          {{9, 5}, "rm"},
          {{10, 2}, "张三"}},
         {},
         {}},
        {"shift tare",
         [] {
             TITBaseClassWeigh s = shiftTare();
             // A shift record has one weight and no weigh number, so the slip is short and its
             // print time stands in B9, not in B13 as on most weighing tickets.
             return ITBaseClassWeighPrintSlip(QStringLiteral("PrintOut"), {}, s);
         },
         QStringLiteral("班次皮重"),
         QStringLiteral("班次皮重"),
         {{{9, 2}, pt},
          {{3, 2}, "2026-12-15"},
          {{4, 2}, "08:00-20:00"},
          {{5, 2}, "粤B1"},
          {{6, 2}, "15.2吨"},
          {{7, 2}, "1号磅"}},
         {},
         {}},
        {"phase-2 outside ship gross",
         [] {
             TOVBaseWeight w = weighing();
             // The ship goes to B8. As the ticket carries no code, the QR rows 15 to 20 are
             // hidden.
             return PT2PrintOutsideShipGrossTicket(QStringLiteral("PrintOut"), {}, w, phase2ShipLine());
         },
         QStringLiteral("外船毛重单"),
         QStringLiteral("外船毛重单"),
         {{{13, 2}, pt},
          {{3, 2}, "CZ001"},
          {{4, 2}, "粤A12345"},
          {{5, 2}, "2026-12-15 08:00:00"},
          {{6, 2}, "40.25吨"},
          {{7, 2}, "1号磅"},
          {{8, 2}, "浙舟3"}},
         {15, 16, 17, 18, 19, 20},
         {}},
        {"phase-2 inside ship gross without a ship number",
         [] {
             TOVBaseWeight w = weighing();
             TPT2WhDeliveryDetails d = phase2ShipLine();
             // A ship number of blanks counts as none: B8 is then not written at all, which the
             // map tells apart from a cell written empty.
             d.carNumber = QStringLiteral("  ");
             return PT2PrintInsideShipGrossTicket(QStringLiteral("PrintOut"), {}, w, d);
         },
         QStringLiteral("船毛重单"),
         QStringLiteral("内船毛重单"),
         {{{13, 2}, pt},
          {{3, 2}, "CZ001"},
          {{4, 2}, "粤A12345"},
          {{5, 2}, "2026-12-15 08:00:00"},
          {{6, 2}, "40.25吨"},
          {{7, 2}, "1号磅"}},
         {15, 16, 17, 18, 19, 20},
         {}},
        {"phase-2 outside ship",
         [] {
             TOVBaseWeight w = weighing();
             // Swapped weights again, but here the heavier one is printed first, unlike on the
             // ship weighing ticket above that prints them as weighed. Row 6 is written and hidden
             // all the same, while the inside ship's ticket keeps it visible.
             std::swap(w.arriveWeighAmount, w.leaveWeighAmount);
             return PT2PrintOutsideShipTicket(QStringLiteral("PrintOut"), {}, w, phase2ShipLine());
         },
         QStringLiteral("船过磅单"),
         QStringLiteral("外船过磅单"),
         {{{3, 2}, "PD1"},
          {{4, 2}, "2026-12-15 08:00:00"},
          {{5, 2}, "浙舟3 粤A12345"},
          {{6, 2}, "北码头"},
          {{6, 5}, "5号泊位"},
          {{7, 2}, "熟料"},
          {{8, 2}, "40.25"},
          {{9, 2}, "12.5"},
          {{8, 5}, "27.75"},
          {{9, 5}, ""},
          {{10, 2}, "夜卸"},
          {{11, 2}, "2号磅"}},
         {6, 20, 21, 22, 23, 24, 25},
         {}},
        {"phase-2 inside ship",
         [] {
             TOVBaseWeight w = weighing();
             TPT2WhDeliveryDetails d = phase2ShipLine();
             // Without a ship number the blank that joins ship and plate remains, so B5 begins
             // with a blank. The truck arrives loaded in this case, and the weights print the same
             // as for the swapped outside ship.
             d.carNumber.clear();
             return PT2PrintInsideShipTicket(QStringLiteral("PrintOut"), {}, w, d);
         },
         QStringLiteral("船过磅单"),
         QStringLiteral("内船过磅单"),
         {{{3, 2}, "PD1"},
          {{4, 2}, "2026-12-15 08:00:00"},
          {{5, 2}, " 粤A12345"},
          {{6, 2}, "供应商乙"},
          {{6, 5}, "5号泊位"},
          {{7, 2}, "熟料"},
          {{8, 2}, "40.25"},
          {{9, 2}, "12.5"},
          {{8, 5}, "27.75"},
          {{9, 5}, ""},
          {{10, 2}, "夜卸"},
          {{11, 2}, "2号磅"}},
         {20, 21, 22, 23, 24, 25},
         {}},
        {"phase-2 transfer gross",
         [] {
             TOVBaseWeight w = weighing();
             // B8 is not written and row 8 is hidden along with the QR rows, whereas the other
             // internal-transfer gross ticket fills B8.
             return PT2PrintTransferGrossTicket(QStringLiteral("PrintOut"), {}, w, phase2Inside());
         },
         QStringLiteral("车毛重单"),
         QStringLiteral("内转毛重单"),
         {{{13, 2}, pt},
          {{3, 2}, "CZ001"},
          {{4, 2}, "粤A12345"},
          {{5, 2}, "2026-12-15 08:00:00"},
          {{6, 2}, "40.25吨"},
          {{7, 2}, "1号磅"}},
         {8, 15, 16, 17, 18, 19, 20},
         {}},
        {"phase-2 issue",
         [] {
             TOVBaseWeight w = weighing();
             // The loaded truck leaves here, and the ticket still prints the heavier weight in B8.
             std::swap(w.arriveWeighAmount, w.leaveWeighAmount);
             TPT2WhInsideWeigh inside = phase2Inside();
             // A number of blanks counts as missing, so B3 falls back to the weigh number CZ001
             // with the mark 【缺失】 in front.
             inside.inWeighNo = QStringLiteral(" ");
             return PT2PrintIssueTicket(QStringLiteral("PrintOut"), {}, w, inside);
         },
         QStringLiteral("车过磅单"),
         QStringLiteral("发料过磅单"),
         {{{12, 2}, pt},
          {{3, 2}, "【缺失】CZ001"},
          {{4, 2}, "2026-12-15 08:00:00"},
          {{5, 2}, "粤A12345"},
          {{6, 2}, "三号堆场"},
          {{6, 5}, "磨机仓"},
          {{7, 2}, "石膏"},
          {{8, 2}, "40.25"},
          {{9, 2}, "12.5"},
          {{8, 5}, "27.75"},
          {{9, 5}, ""},
          {{10, 2}, "发料"},
          {{11, 2}, "2号磅"}},
         {20, 21, 22, 23, 24, 25},
         {}},
    };
    for (const TicketCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one recorder. Calls, row heights and pictures of the ticket before must
        // go, or its cells, hidden rows and codes would count for this one.
        fake.state().calls.clear();
        fake.state().rowHeights.clear();
        fake.state().pictures.clear();
        // Ends the whole table on failure, because the checks below say nothing useful about a
        // ticket that did not print.
        ASSERT_TRUE(c.print());
        EXPECT_EQ(written(), c.cells);
        EXPECT_EQ(hiddenRows(), c.hidden);
        EXPECT_EQ(qrCodes(), c.qr);
        EXPECT_EQ(fake.state().caption, c.caption);
        // Only the end of the path is compared, as the directory before /Excel/ depends on where
        // the test runs.
        EXPECT_TRUE(
            fake.state().templatePath.endsWith(QStringLiteral("/Excel/") + c.templateName + QStringLiteral(".xlsx")))
            << fake.state().templatePath.toStdString();
        EXPECT_TRUE(fake.state().printed);
        // The picture file made for a code must be gone once the ticket has printed.
        EXPECT_TRUE(qrFiles().isEmpty());
    }
}

// ---- template probes -------------------------------------------------------------------------------------------

TEST_F(TT, ExitTicketWithAUnitRowHasItsWeightsOneRowLower) {
    // The text in A8 decides the layout. With exactly this label the weights move from rows 8 to
    // 10 down to 9 to 11, and the weighbridges, the empty cell and the print time below them move
    // down by one as well.
    fake.state().templateCells[Cell(8, 1)] = QStringLiteral("单位:");
    TOVBaseWeight w = weighing();
    w.note = QStringLiteral("复磅");
    // The blanks around 16 must not matter. The setting cuts the weighing time in B4 to 16
    // characters, while the print time in B14 stays whole.
    UnitOrvane::OVConfig_printTimeLen.configName = QStringLiteral(" 16 ");
    ASSERT_TRUE(OVPrintLeaveTicket(QStringLiteral("PrintOut"), {}, w));
    EXPECT_EQ(written(), (Cells{{{3, 2}, "CZ001"},
                                {{4, 2}, "2026-12-15 09:30"},
                                {{6, 2}, "粤A12345"},
                                {{14, 2}, kPrintTime},
                                {{9, 2}, "40.25吨"},
                                {{10, 2}, "12.5吨"},
                                {{11, 2}, "27.75吨"},
                                {{12, 2}, "2号磅 (1号磅) 复磅"},
                                {{13, 2}, ""}}));

    // Another label there: the layout without the unit row; a length that is no number prints 19 characters.
    fake.state().templateCells[Cell(8, 1)] = QStringLiteral("单位：");
    // Both changes are tested in one print: the full-width colon set above makes the label a
    // different one, so the comparison has to be exact.
    UnitOrvane::OVConfig_printTimeLen.configName = QStringLiteral("x");
    // The first print wrote B12 and B13 too, so its calls are dropped before the same cells are
    // looked up again.
    fake.state().calls.clear();
    ASSERT_TRUE(OVPrintLeaveTicket(QStringLiteral("PrintOut"), {}, w));
    EXPECT_EQ(written().value(Cell(13, 2)), kPrintTime);
    EXPECT_EQ(written().value(Cell(12, 2)), QString());
    EXPECT_EQ(written().value(Cell(4, 2)), QStringLiteral("2026-12-15 09:30:45"));
}

// 16 characters end at the minutes and 10 at the date. Zero, a negative number, letters and an
// empty setting all leave the full time, and the exit and re-check tickets must agree on each
// value.
TEST_F(TT, PrintTimeLenCutsTheSecondWeighingTimeOnlyWhenItIsAPositiveLength) {
    const struct {
        const char* value;
        const char* printed;
    } cases[] = {
        {" 16 ", "2026-12-15 09:30"},  {"10", "2026-12-15"},         {"0", "2026-12-15 09:30:45"},
        {"-1", "2026-12-15 09:30:45"}, {"x", "2026-12-15 09:30:45"}, {"", "2026-12-15 09:30:45"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        UnitOrvane::OVConfig_printTimeLen.configName = QString::fromUtf8(c.value);
        fake.state().calls.clear();
        TOVBaseWeight w = weighing();
        ASSERT_TRUE(OVPrintLeaveTicket(QStringLiteral("PrintOut"), {}, w));
        EXPECT_EQ(written().value(Cell(4, 2)), QString::fromUtf8(c.printed));
        // Both tickets write B4, so the exit ticket's value must go, or it could stand in for one
        // the re-check ticket failed to write.
        fake.state().calls.clear();
        ASSERT_TRUE(OVPrintRecheckTicket(QStringLiteral("PrintOut"), {}, w));
        EXPECT_EQ(written().value(Cell(4, 2)), QString::fromUtf8(c.printed));
    }
}

TEST_F(TT, TransferTicketPutsTheNetBehindANetLabel) {
    // A label in D6 takes the place where the table above expects the net, so the net has to move
    // one column on.
    fake.state().templateCells[Cell(6, 4)] = QStringLiteral("净重:");
    TOVBaseWeight w = weighing();
    TITWhInsideWeigh inside = insideWeighing();
    // Blanks count as no number, and the weigh number with the mark 【缺失】 is printed in its place.
    inside.InWeighNo = QStringLiteral("  ");
    // Zero impurities must not be printed as 0: B10 is expected empty where the table above has
    // 0.85.
    inside.Impurities = QStringLiteral("0");
    ASSERT_TRUE(OVPrintTransferTicket(QStringLiteral("PrintOut"), {}, w, inside));
    const Cells cells = written();
    EXPECT_EQ(cells.value(Cell(6, 5)), QStringLiteral("27.75"));
    // Writing to D6 would destroy the label that the net now stands behind.
    EXPECT_FALSE(cells.contains(Cell(6, 4)));
    EXPECT_EQ(cells.value(Cell(3, 2)), QStringLiteral("【缺失】CZ001"));
    EXPECT_EQ(cells.value(Cell(10, 2)), QString());
    EXPECT_EQ(hiddenRows(), (QList<int>{10, 15, 16, 17, 18, 19, 20})); // the QR rows too: the code is off
}

// The ticket has two places for its code: beside the cells when C4 is merged across columns,
// otherwise in A15:C20. The round sizes set here let each position be worked out by hand.
TEST_F(TT, TruckGrossPlacesItsCodeByTheMergedC4) {
    fake.state().columnWidth = 50;
    fake.state().rowHeight = 20;
    {
        fake.state().mergeColumns[Cell(4, 3)] = 3; // C4:E7 is 150 wide, 80 high
        TOVBaseWeight w = weighing();
        ASSERT_TRUE(OVPrintCarGrossTicket(QStringLiteral("PrintOut"), {}, w, weighRecord()));
        // Stops here if no picture was placed, since the next line reads the first one.
        ASSERT_EQ(fake.state().pictures.size(), 1u);
        const Spreadsheet::Rect r = fake.state().pictures[0].rect;
        // The code is a square whose side is the shorter extent of its area less 6: the smaller of
        // 150 and 80 gives 74.
        EXPECT_DOUBLE_EQ(r.width, 74);
        EXPECT_DOUBLE_EQ(r.height, 74);
        // Columns A and B take 100 points before C.
        EXPECT_DOUBLE_EQ(r.left, 100 + 38); // centred across: (150 - 74) / 2
        // Rows 1 to 3 take 60 points. Half of the spare height would be only 3, yet the code is
        // expected 5 below the edge.
        EXPECT_DOUBLE_EQ(r.top, 60 + 5);
        // With the code up at C4 the rows kept for it at the bottom are not needed and get hidden.
        EXPECT_EQ(hiddenRows(), (QList<int>{15, 16, 17, 18, 19, 20}));
    }
    {
        // Without the merge the code falls back to A15:C20. The row heights must be cleared too,
        // because the first print hid exactly these rows and the last check expects none hidden.
        fake.state().mergeColumns.clear();
        fake.state().pictures.clear();
        fake.state().rowHeights.clear();
        fake.state().columnWidth = 20; // A15:C20 is 60 wide, 120 high
        TOVBaseWeight w = weighing();
        ASSERT_TRUE(OVPrintCarGrossTicket(QStringLiteral("PrintOut"), {}, w, weighRecord()));
        ASSERT_EQ(fake.state().pictures.size(), 1u);
        const Spreadsheet::Rect r = fake.state().pictures[0].rect;
        // The width is the shorter extent now: 60 - 6 = 54.
        EXPECT_DOUBLE_EQ(r.width, 54);
        // Half of the spare width would be 3, but 5 is expected, the same distance as from the top
        // edge in the first block.
        EXPECT_DOUBLE_EQ(r.left, 5);
        // Rows 1 to 14 at 20 points each lie above the area, 280 in all.
        EXPECT_DOUBLE_EQ(r.top, 14 * 20 + 33); // centred down: (120 - 54) / 2
        EXPECT_TRUE(hiddenRows().isEmpty());
    }
}

TEST_F(TT, SalesReceiptLogoAndQuantity) {
    // The logo (any picture file) at A1, 13 points in, or 3 on a reprint.
    ASSERT_TRUE(TestSupport::writeFile(UnitOrvane::LogoFile(), QByteArray("logo")));
    // One print of the receipt for each row: left is where the logo must stand, and
    // quantityWritten tells whether B10 may be written at all.
    struct Case {
        const char* name;
        const char* reprint;
        const char* quantity;
        double left;
        bool quantityWritten;
    };
    // Only a quantity that is a number other than zero is written. 12.50 must keep its last zero,
    // so the text of the line is printed rather than a number formatted anew.
    const Case cases[] = {
        {"first print", "", "12.50", 13, true},
        {"reprint", " 补打 ", "0.00", 3, false},
        {"no quantity", "", "", 13, false},
        {"quantity no number", "", "abc", 13, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.state().calls.clear();
        fake.state().pictures.clear();
        TOVBaseWeight w = weighing();
        // The mark is recognised with blanks around it, and that moves the logo from 13 to 3
        // points.
        w.reprintMark = QString::fromUtf8(c.reprint);
        TOVBaseWeightDetail d = goodsLine();
        d.quantity = QString::fromUtf8(c.quantity);
        // A deduction of 0 must leave E9 empty, which the last check of the loop looks at.
        d.richardWeight = QStringLiteral("0");
        ASSERT_TRUE(OVPrintSalesReceipt(QStringLiteral("PrintOut"), {}, w, d));
        ASSERT_EQ(fake.state().pictures.size(), 1u);
        EXPECT_EQ(fake.state().pictures[0].file, UnitOrvane::LogoFile());
        EXPECT_FALSE(fake.state().pictures[0].lockAspect);
        EXPECT_DOUBLE_EQ(fake.state().pictures[0].rect.left, c.left);
        EXPECT_DOUBLE_EQ(fake.state().pictures[0].rect.top, 0);
        // The file holds no real picture, so this width is the recording spreadsheet's own; the
        // ticket must move the logo without resizing it.
        EXPECT_DOUBLE_EQ(fake.state().pictures[0].rect.width, 217.5); // its own size
        EXPECT_EQ(written().contains(Cell(10, 2)), c.quantityWritten);
        if (c.quantityWritten) {
            EXPECT_EQ(written().value(Cell(10, 2)), QString::fromUtf8(c.quantity)); // as the line holds it
        }
        EXPECT_EQ(written().value(Cell(9, 5)), QString());
    }
    // Without the logo file the note prints without it.
    QFile::remove(UnitOrvane::LogoFile());
    // The last pass of the loop left a logo in the list, which would hide that this print adds
    // none.
    fake.state().pictures.clear();
    TOVBaseWeight w = weighing();
    ASSERT_TRUE(OVPrintSalesReceipt(QStringLiteral("PrintOut"), {}, w, goodsLine()));
    EXPECT_TRUE(fake.state().pictures.empty());
}

TEST_F(TT, DeliveryNotesWalkTheGoodsLines) {
    // Input and result of ReadDeliveryLines, which the first half of the test calls directly,
    // without printing a ticket.
    struct Case {
        const char* name;
        QString details;
        const char* goods;
        double tonnes;
    };
    // The names are joined by commas. One that holds a blank, a comma or a quote is put in quotes,
    // with inner quotes doubled: c"d becomes "c""d". An empty name on its own gives a pair of
    // quotes, but among others just nothing between two commas. Text that cannot be read gives no
    // goods and 0 tonnes.
    const Case cases[] = {
        {"order numbers counted once, names once in the form first met", kDetails, R"("P.O 42.5",熟料)", 31.5005},
        {"one empty name", R"({"data":{"list":[{"goodsName2":"","outOrderNo":"A","richardWeight":"1000"}]}})", R"("")",
         1},
        {"names with comma and quote",
         R"({"data":{"list":[{"goodsName2":"a,b"},{"goodsName2":"c\"d"},{"goodsName2":""},{"goodsName2":"e"}]}})",
         R"("a,b","c""d",,e)", 0},
        {"no list", R"({"code":"0","data":{}})", "", 0},
        {"not JSON", "no json", "", 0},
        {"empty text", "", "", 0},
        {"list of no objects", R"({"data":{"list":[1,"x",null]}})", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DeliveryLines lines = ReadDeliveryLines(c.details);
        EXPECT_EQ(lines.goods, QString::fromUtf8(c.goods));
        EXPECT_DOUBLE_EQ(lines.deliveredTonnes, c.tonnes);
    }

    // Without a delivered total and with a line that has no deduction, row 11 is empty; a note follows the
    // weighbridges; a mode of 补打 prints with the reprint mark.
    fake.state().templateCells[Cell(2, 1)] = QStringLiteral("销售提货单");
    TOVBaseWeight w = weighing();
    w.note = QStringLiteral(" 夜班 ");
    TOVBaseWeightDetail d = goodsLine();
    // With unreadable details and no deduction on the line, both sources for row 11 are gone, so
    // B11 must be empty rather than show a zero.
    d.richardWeight = QStringLiteral("");
    // Only the log text after this length is searched, so the message has to come from the print
    // below.
    const qsizetype logBefore = errorLog().size(); // the table above logged its own unreadable texts
    // The mode works with blanks around it. It still prints, and it adds （补打） to the title in A2.
    ASSERT_TRUE(OVPrintDeliveryNote(QStringLiteral(" 补打 "), {}, w, d, QStringLiteral("broken")));
    EXPECT_EQ(written().value(Cell(11, 2)), QString());
    EXPECT_EQ(written().value(Cell(12, 2)), QStringLiteral("2号磅 (1号磅) 夜班"));
    EXPECT_EQ(fake.state().cell(2, 1), QStringLiteral("销售提货单（补打）"));
    EXPECT_TRUE(fake.state().printed);
    EXPECT_TRUE(errorLog().mid(logBefore).contains(QStringLiteral("称重明细没有data.list")));
}

TEST_F(TT, DeliveryNotesWalkMoreGoodsLinesThanTheLargestAnswerHolds) {
    // Pairs of lines whose names and order numbers differ only in case: half
    // of the lines are new names and new orders. A walk that looks every line
    // up among the names seen so far takes longer on this many than a test
    // may run; the walk keeps up with the parser.
    constexpr int Lines = 500000;
    // The JSON text is put together by hand; its size is reserved up front so that half a million
    // appends do not keep moving the buffer.
    QString details = QStringLiteral(R"({"code":"0","data":{"list":[)");
    details.reserve(Lines * 48);
    for (int i = 0; i < Lines; ++i) {
        const QString n = QString::number(i / 2);
        if (i % 2 == 0) {
            details += (i ? QStringLiteral(",") : QString()) + QStringLiteral(R"({"goodsName2":"g)") + n +
                       QStringLiteral(R"(","outOrderNo":"o)") + n + QStringLiteral(R"(","richardWeight":"1000"})");
        } else {
            // The twin repeats name and order number in upper case. It has no weight, so the
            // expected total rests on the first line of each pair.
            details += QStringLiteral(R"(,{"goodsName2":"G)") + n + QStringLiteral(R"(","outOrderNo":"O)") + n +
                       QStringLiteral(R"("})");
        }
    }
    details += QStringLiteral("]}}");
    // Makes sure the text is longer than 8 MiB, so a later change to the lines cannot quietly turn
    // this into a small test.
    ASSERT_GT(details.toUtf8().size(), 8 * 1024 * 1024);

    const DeliveryLines lines = ReadDeliveryLines(details);
    // A plain split is enough, as names such as g0 contain nothing that would need quotes.
    const QStringList names = lines.goods.split(QLatin1Char(','));
    // 500000 lines in pairs leave 250000 names. A comparison that respects case would give twice
    // as many.
    ASSERT_EQ(names.size(), Lines / 2);
    EXPECT_EQ(names.first(), QStringLiteral("g0"));
    EXPECT_EQ(names.last(), QStringLiteral("g%1").arg(Lines / 2 - 1));
    // 250000 orders of 1000 each, divided by 1000, make 250000 tonnes.
    EXPECT_DOUBLE_EQ(lines.deliveredTonnes, Lines / 2);
}

TEST_F(TT, OutsideShipGrossOfADeliveryMarked3IsRetitled) {
    // A1 and A2 hold the template's two title rows, which the ticket reads, may retitle and may
    // merge into one.
    fake.state().templateCells[Cell(1, 1)] = QStringLiteral("公司");
    fake.state().templateCells[Cell(2, 1)] = QStringLiteral("外船毛重单");
    // row1 and row2 are the titles expected in A1 and A2 after printing, and retitled tells
    // whether the label in A7 and the hint in B9 must have been written.
    struct Case {
        const char* name;
        const char* mark;
        bool subtitleOff;
        bool reprint;
        QString row1, row2;
        bool retitled;
    };
    // A mark of 3 turns 毛重 into 皮重 in the title. With the subtitle off, the text of A2 moves up
    // into A1, replaces the company there and leaves A2 empty; the reprint mark follows the title
    // to its new row. The mark is compared as it is, so a blank before the 3 makes it another
    // mark.
    const Case cases[] = {
        {"mark 3", "3", false, false, "公司", "外船皮重单", true},
        {"mark 3, subtitle moved up, reprint", "3", true, true, "外船皮重单（补打）", "", true},
        {"mark 3 with blanks is another mark", " 3", false, true, "公司", "外船毛重单（补打）", false},
        {"other mark", "1", true, false, "外船毛重单", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.state().calls.clear();
        UnitOrvane::OVConfig_printSubTitle.configName = c.subtitleOff ? QStringLiteral("0") : QString();
        TOVBaseWeight w = weighing();
        w.reprintMark = c.reprint ? QStringLiteral("补打") : QString();
        TPT2WhDeliveryDetails d = phase2ShipLine();
        d.deliverMark = QString::fromUtf8(c.mark);
        // A decoy that is 3 in every case: the rows with another deliverMark must not be retitled
        // because of it.
        d.mark = QStringLiteral("3");
        ASSERT_TRUE(PT2PrintOutsideShipGrossTicket(QStringLiteral("PrintOut"), {}, w, d));
        EXPECT_EQ(fake.state().cell(1, 1), c.row1);
        EXPECT_EQ(fake.state().cell(2, 1), c.row2);
        // Checks the writes themselves, because without the mark the ticket must leave A7 to the
        // template.
        EXPECT_EQ(written().contains(Cell(7, 1)), c.retitled);
        EXPECT_EQ(fake.state().cell(7, 1), c.retitled ? QStringLiteral("毛 重(t):") : QString());
        EXPECT_EQ(fake.state().cell(9, 2), c.retitled ? QStringLiteral("卸船后请重车过磅再次外船过磅") : QString());
    }
    // The inside ship's gross ticket is never retitled.
    fake.state().calls.clear();
    // The loop ended with the subtitle switched off; the setting is cleared so that this last
    // print uses the normal titles.
    UnitOrvane::OVConfig_printSubTitle.configName.clear();
    TOVBaseWeight w = weighing();
    TPT2WhDeliveryDetails d = phase2ShipLine();
    // The very mark that retitles the outside ship's ticket must have no effect on the inside one.
    d.deliverMark = QStringLiteral("3");
    ASSERT_TRUE(PT2PrintInsideShipGrossTicket(QStringLiteral("PrintOut"), {}, w, d));
    EXPECT_FALSE(written().contains(Cell(7, 1)));
}

TEST_F(TT, IronSlipPrintsSixteenGradeLinesInTwoHalves) {
    TITWhWeigh w = weighRecord();
    // Zero impurities are printed as 0 in E8 here, unlike on the transfer ticket, which leaves its
    // cell empty.
    w.Impurities = QStringLiteral("0");
    // One grade line more than the slip has room for, to show that the seventeenth is dropped
    // without failing the print.
    TITWhAccess a = assessment(17);
    // Index 2 is the third grade line, the one left out of the figures in the loop below.
    a.details[2].proportion = QStringLiteral("0");
    a.details[2].priceAdjust = QStringLiteral("0");
    ASSERT_TRUE(ITWhWeighPrintIronSlip(QStringLiteral("PrintOut"), {}, w, a));
    Cells expected{{{3, 2}, "DN1"},       {{4, 2}, "2026-12-15 08:00:00"},
                   {{5, 2}, "某货主"},    {{5, 5}, "粤B1"},
                   {{6, 2}, "废不锈钢"},  {{6, 5}, "304"},
                   {{7, 2}, "30.5"},      {{7, 5}, "20.5"},
                   {{8, 2}, "10"},        {{8, 5}, "0"},
                   {{9, 2}, "废钢场"},    {{9, 5}, "是"},
                   {{20, 3}, "-12.5"},    {{20, 6}, ""},
                   {{21, 2}, "评铁备注"}, {{22, 2}, "张三"}};
    for (int n = 1; n <= 16; ++n) {
        const int row = n <= 8 ? 11 + n : 3 + n;
        const int column = n <= 8 ? 1 : 4;
        // The name is expected for each of the sixteen lines, also for the third, whose two
        // figures are left out.
        expected[Cell(row, column)] = QStringLiteral("G%1").arg(n);
        if (n != 3) { // proportion and price adjustment of 0 leave the template's cells
            expected[Cell(row, column + 1)] = QString::number(n * 5);
            expected[Cell(row, column + 2)] = QString::number(n);
        }
    }
    EXPECT_EQ(written(), expected);
    // Looks through the single writes as well, since a G17 that a later write replaced would not
    // show in the finished map.
    for (const QString& w17 : fake.state().writes()) {
        EXPECT_FALSE(w17.endsWith(QStringLiteral("=G17")));
    }
}

TEST_F(TT, ScrapTicketsCheckTheirNumbers) {
    {
        TITWhWeigh w = weighRecord();
        // Both numbers fail at once, one blank and one empty, so the message has to collect both
        // faults and not stop at the first.
        w.deliverNo = QStringLiteral(" ");
        w.carNumber.clear();
        EXPECT_FALSE(ITWhWeighPrintStainlessSlip(QStringLiteral("PrintOut"), {}, w));
        // The plate is reported before the weigh number, and each part ends with its own comma.
        EXPECT_EQ(w.msg, QStringLiteral("没有车牌号,没有称重单号,"));
        EXPECT_EQ(w.code, -1);
    }
    {
        TITWhWeigh w = weighRecord();
        w.deliverNo.clear(); // the assessment checks the weigh number only
        // Prints although the delivery number is empty, which the stainless slip above refuses.
        EXPECT_TRUE(ITWhWeighPrintIronSlip(QStringLiteral("PrintOut"), {}, w, assessment(1)));
        // The same record loses its weigh number too, so the refusal that follows can only come
        // from that check.
        w.weighNo.clear();
        EXPECT_FALSE(ITWhWeighPrintIronSlip(QStringLiteral("PrintOut"), {}, w, assessment(1)));
        EXPECT_EQ(w.msg, QStringLiteral("没有称重单号,"));
    }
    {
        // The template is taken away so that the missing file is what stops this slip.
        QFile::remove(UnitOrvane::ExcelDir() + QStringLiteral("/班次皮重.xlsx"));
        TITBaseClassWeigh s = shiftTare();
        // Starts from 0, so the -1 expected below must have been set by the call.
        s.code = 0;
        EXPECT_FALSE(ITBaseClassWeighPrintSlip(QStringLiteral("PrintOut"), {}, s));
        EXPECT_EQ(s.msg, QStringLiteral("没有班次皮重的Excel模板！")); // no number check
        EXPECT_EQ(s.code, -1);
    }
    // Four slips were tried and only the first iron slip got as far as an application: the others
    // were refused before one was created.
    EXPECT_EQ(fake.state().created, 1);
}

} // namespace
