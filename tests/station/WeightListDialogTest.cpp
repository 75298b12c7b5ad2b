// The weight list window offscreen against the fake back-end: what it shows
// when opened, the query its filters send, the rows, buttons and footer of an
// answer, a failed search, the reprint through the station's one-at-a-time
// ticket print, sorting, keys, the column profile and the picture viewer.

#include "tests/station/WeighingTestSupport.h"

#include "backend/UnitOrvane_BaseLoadometer.h"
#include "foundation/UMyUtils.h"
#include "platform/ini/IniFile.h"
#include "platform/widgets/NullableDateEdit.h"
#include "platform/widgets/StringGrid.h"
#include "station/ui/UFrmCementWeightList.h"
#include "station/ui/UFrmShowImageUrl.h"
#include "station/ui/UMyUtilsGrid.h"
#include "tests/fakes/FakeWeighingBackend.h"
#include "tests/station/DialogTesting.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include <nlohmann/json.hpp>

namespace {

using namespace WeighTest;
using namespace DialogTesting;
using Station::BillTicket;

// Builds one row of the list answer as JSON text. The arguments are pasted in unescaped, so they
// must hold no quotes or backslashes. The id also makes the other numbers: "1" gives carArriveNo
// CZ1, billId B1 and billNo XS-1, which is how the tests tell tickets apart. The extra text goes
// in just before the closing brace and must start with a comma, as in ,"carArriveImage":"...".
std::string entry(const char* id, const char* plate, const char* table, const char* flag, const char* net,
                  const char* time, const char* extra = "") {
    // The row goes by road (shipFlag 0) and yet carries shipNo "x", so a test can see that the
    // ship column stays blank because of the flag and not for want of a value.
    return std::string(R"({"entryId":")") + id + R"(","carNo":")" + plate + R"(","tableCode":")" + table +
           R"(","tableName":"单据","carFlag":")" + flag + R"(","carFlagName":"状态)" + flag +
           R"(","entryCancelStatus":"0","carArriveNo":"CZ)" + id + R"(","carNetWeight":")" + net +
           R"(","carArriveWeightAmount":"30.12","sortDate":")" + time + R"(","shipFlag":"0","shipNo":"x",)" +
           R"("billId":"B)" + id + R"(","billNo":"XS-)" + id + "\"" + extra + "}";
}

// Wraps the rows in a successful answer. The total is taken from the number of rows, so it agrees
// with the list; an empty vector gives total 0 and an empty list.
std::string listAnswer(const std::vector<std::string>& entries) {
    std::string list;
    for (const std::string& e : entries) {
        // The comma goes before each row but the first, which is recognised by the list text still
        // being empty.
        list += (list.empty() ? "" : ",") + e;
    }
    return R"({"code":0,"msg":"ok","data":{"total":)" + std::to_string(entries.size()) + R"(,"list":[)" + list + "]}}";
}

// Runs the window against an HTTP fake for the queries and a real BillTicketPrint on fake tickets
// and hand-fired timers. A test changes the server's answer or the tickets' behaviour, calls
// open(), drives the widgets with synthetic events and then reads the grid, the last query body,
// the printed tickets and the collected messages.
class WeightListWindow : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::setForTests([] { return QDateTime(QDate(2026, 12, 15), QTime(10, 0, 0)); });
        // Message boxes land in a list instead of opening, so a test can check both their text and
        // that none came. The hook captures this fixture and has to be taken out again in
        // TearDown.
        UMyUtils::SetMessageBoxHook([this](QWidget*, const QString& text, QMessageBox::Icon) { messages << text; });
        UnitOrvane::Loadometer.loadometerNo = QStringLiteral("01");
        UnitOrvane::Loadometer.loadometerName = QStringLiteral("1号磅");
        // These three globals feed the query and the weighbridge boxes, so they must be set before
        // open(). The list query sends the name as carMachine and the group as stockGroupId.
        UnitOrvane::Loadometer.stockGroupId = QStringLiteral("2");
        // The ticket print of the station, one ticket at a time, on fake tickets.
        core.settings.outputPrinter = QStringLiteral("P-out");
        print = std::make_unique<Station::BillTicketPrint>(core, tickets, talk, timers);
        // The window prints only through this callback, which belongs to the fixture. The print
        // object therefore outlives the window, and a ticket still waiting can come out after the
        // list is closed.
        context.printBillTicket = [this](const TVCarWeightInfo& e, bool reprint,
                                         Station::BillTicketPrint::Reported done) {
            print->PrintReported(e, reprint, std::move(done));
        };
        // The rows differ on purpose: a finished sale (flag 3), a sale at flag 2 and a vehicle
        // log, which has no ticket. Their times are out of order, and their weights 12.34, 0.5 and
        // 100 sort differently as text and as numbers.
        backend.server().on("/api/sys/pur/listWeigh",
                            listAnswer({entry("1", "粤B70986", "sal_order_entry", "3", "12.34", "2026-12-14 08:00:00"),
                                        entry("2", "粤B00001", "sal_order_entry", "2", "0.5", "2026-12-15 09:30:00"),
                                        entry("3", "粤B00002", "base_car_log", "3", "100", "2026-12-13 07:00:00")}));
        // Each test keeps its own column profile.
        QFile::remove(UMyUtils::GridsWidthPath());
    }
    // The window goes first, while the clock, the hook and the weighbridge globals it may use are
    // still in place. The globals are then emptied, since they would otherwise carry over into the
    // next test.
    void TearDown() override {
        list.reset();
        Clock::setForTests({});
        UMyUtils::SetMessageBoxHook({});
        UnitOrvane_BaseLoadometer::OVClearLoadometer(UnitOrvane::Loadometer);
        UnitOrvane::Loadometer.stockGroupId.clear();
    }
    // Shows a new window and lets Qt deliver the pending show and layout events, since the tests
    // go on to measure cells and click at their positions. A second call in one test needs
    // list.reset() first; otherwise the new window is built while the old one still exists.
    TFrmCementWeightList& open() {
        list = std::make_unique<TFrmCementWeightList>(context);
        list->show();
        QCoreApplication::processEvents();
        return *list;
    }
    StringGrid& grid() { return *list->AdvGrid1; }
    // Parses the body of the latest list request, so it is meant for use after a search has been
    // sent.
    nlohmann::json lastQuery() { return nlohmann::json::parse(backend.server().last("/api/sys/pur/listWeigh").body); }
    // Sends the event straight to the viewport, where an item view takes its mouse input. It is
    // handled before the call returns, so results can be checked at once. On a release no button
    // is held any more, hence NoButton in the held-buttons argument.
    void mouse(QEvent::Type type, QPoint pos) {
        QWidget* vp = grid().viewport();
        QMouseEvent ev(type, pos, vp->mapToGlobal(pos), Qt::LeftButton,
                       type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &ev);
    }
    // Scrolls the cell into view first, because the buttons in column 63 lie far to the right and
    // a click needs a real position. The assertion on an empty rectangle leaves only this helper;
    // the calling test goes on.
    void clickButton(int row, int col) {
        grid().scrollTo(grid().model()->index(row, col));
        QCoreApplication::processEvents();
        const QRect r = grid().cellButtonRect(row, col);
        ASSERT_FALSE(r.isEmpty()) << row << "," << col;
        mouse(QEvent::MouseButtonPress, r.center());
        mouse(QEvent::MouseButtonRelease, r.center());
    }
    // Repeats the sequence Qt produces for a real double click: press, release, double click,
    // release. It does not scroll, so the cell has to be visible already.
    void doubleClick(int row, int col) {
        const QPoint at = grid().cellRect(row, col).center();
        mouse(QEvent::MouseButtonPress, at);
        mouse(QEvent::MouseButtonRelease, at);
        mouse(QEvent::MouseButtonDblClick, at);
        mouse(QEvent::MouseButtonRelease, at);
    }
    // Reads the stored values from top to bottom, not the formatted ones: a weight comes back as
    // "0.5" although the grid shows ".5".
    QStringList column(int col) {
        QStringList out;
        for (int r = grid().firstDataRow(); r <= grid().lastDataRow(); ++r) {
            out << grid().cell(r, col);
        }
        return out;
    }

    // Members are destroyed in reverse order, so this order matters: the window goes before the
    // context, and the ticket print before the timers, tickets and settings it was built on.
    FakeWeighingBackend backend;
    Station::MainScreenState core;
    FakeTickets tickets;
    FakeTalk talk;
    ManualTimers timers;
    std::unique_ptr<Station::BillTicketPrint> print;
    WeightListContext context;
    QStringList messages;
    std::unique_ptr<TFrmCementWeightList> list;
};

// Also fixes the grid's layout that the other tests count on: row 0 holds field names and has no
// height, row 1 the captions, and data starts at row 2.
TEST_F(WeightListWindow, OpensWithTheServersDateAndTheWeighbridgeAndListsOnlyWhenAsked) {
    TFrmCementWeightList& l = open();
    EXPECT_EQ(l.windowTitle(), "过磅单列表");
    // The start date is three days before the server's date: 15 December less 3 gives the 12th.
    EXPECT_EQ(l.DTPorderdate->value(), QDate(2026, 12, 12)); // the fake's print time is 2026-12-15
    EXPECT_FALSE(l.DTPorderdate2->hasDate());
    EXPECT_EQ(l.edt_loadometerName->text(), "1号磅");
    EXPECT_EQ(l.edt_loadometerNo->text(), "01");
    EXPECT_TRUE(l.edt_loadometerNo->isHidden());
    EXPECT_TRUE(l.BtnCarNo_XG->isHidden());
    EXPECT_TRUE(l.BtnPrint->isHidden());
    EXPECT_EQ(l.edt_pageSize->text(), "500");
    EXPECT_EQ(l.edt_arriveType->count(), 4);
    EXPECT_EQ(l.StatusBar1->text(), "双击车号 显示图片");
    // Opening the window must not query the list by itself; only the search button below does.
    EXPECT_EQ(backend.server().count("/api/sys/pur/listWeigh"), 0);

    StringGrid& g = grid();
    EXPECT_EQ(g.columnCount(), 65);
    EXPECT_EQ(g.rowHeightAt(0), 0);
    EXPECT_EQ(g.cell(0, 24), "carNetWeight");
    EXPECT_EQ(g.cell(1, 24), "净重");
    EXPECT_EQ(g.rowHeightAt(1), 28);
    EXPECT_EQ(g.colWidth(0), 0);
    EXPECT_EQ(g.colWidth(63), 140);
    // An empty list still keeps one numbered data row, so the footer's count of 0 is what tells
    // that nothing was found.
    EXPECT_EQ(g.cell(2, 1), "1");
    EXPECT_EQ(g.cell(l.footerRow(), 5), "合计:");
    EXPECT_EQ(g.cell(l.footerRow(), 6), "0");

    // 在场 and 离场, part of a plate, the default page size.
    l.ckb2->setChecked(true);
    l.ckb3->setChecked(true);
    l.edt_carNo->setText(QStringLiteral("粤B7"));
    tap(l.SBtnSearch);
    const nlohmann::json q = lastQuery();
    EXPECT_EQ(q["pageNum"], 1);
    EXPECT_EQ(q["pageSize"], 500);
    // The two ticked boxes together make one list of flags; the query has no separate field for
    // each box.
    EXPECT_EQ(q["carFlagList"], nlohmann::json::parse("[1,2,3,4,5]"));
    // A partial plate travels as carNoLike and leaves carNo out. The next test enters the whole
    // plate 粤B70986 and finds it under carNo.
    EXPECT_EQ(q["carNoLike"], "粤B7");
    EXPECT_FALSE(q.contains("carNo"));
    EXPECT_EQ(q["billDate"], "2026-12-12");
    // The end date was left empty, so the query has no upper limit at all, not an empty one.
    EXPECT_FALSE(q.contains("sortDate"));
    EXPECT_EQ(q["carMachine"], "1号磅");
    EXPECT_EQ(q["entryCancelStatus"], "0");
    EXPECT_EQ(q["stockGroupId"], "2");

    // Rows, numbers, buttons by state, shown texts and the footer.
    ASSERT_EQ(l.entryCount(), 3);
    EXPECT_EQ(column(1), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(column(0), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(g.cell(2, 5), "粤B70986");
    // Only the shown text is shortened. The cell keeps the full time, which the sorting test reads
    // back.
    EXPECT_EQ(g.displayText(2, 4), "26-12-14 08:00");
    EXPECT_EQ(g.displayText(3, 24), ".5");
    EXPECT_EQ(g.displayText(2, 3), "状态3");
    EXPECT_EQ(g.displayText(2, 7), ""); // by road: no ship number
    // The caption follows the row's state: flag 3 offers the weighing ticket, flag 2 the QR code
    // ticket. Columns 2 and 63 carry the same button, so it can be reached at either end of the
    // wide grid.
    EXPECT_EQ(g.item(2, 2)->data(StringGrid::ButtonCaptionRole).toString(), "补打称重单");
    EXPECT_EQ(g.item(2, 63)->data(StringGrid::ButtonCaptionRole).toString(), "补打称重单");
    EXPECT_EQ(g.item(3, 2)->data(StringGrid::ButtonCaptionRole).toString(), "补打二维码");
    EXPECT_FALSE(g.hasCellButton(4, 2)); // the vehicle log prints nothing
    EXPECT_EQ(g.cell(l.footerRow(), 6), "3");
    // The footer adds up the net weights of the rows: 12.34 + 0.5 + 100 = 112.84.
    EXPECT_EQ(g.cell(l.footerRow(), 24), "112.84");
    EXPECT_EQ(g.cellButtonRect(2, 2).width(), 120);
    EXPECT_TRUE(savePicture(&l, QStringLiteral("TFrmCementWeightList")));
}

TEST_F(WeightListWindow, FiltersReachTheBackEndAsTheCallSendsThem) {
    TFrmCementWeightList& l = open();
    struct Case {
        const char* pageSize;
        bool cancelled;
        const char* plate;
        int pageSent;
    };
    // Page size: text that is no number falls back to 500, "0" becomes 50, and 20 is sent as
    // typed. The second case also ticks the cancelled box, which drops entryCancelStatus from the
    // query so that cancelled rows are not filtered out.
    const Case cases[] = {{"abc", false, "粤B70986", 500}, {"0", true, "", 50}, {"20", false, "", 20}};
    // One window serves all cases, so each pass sets every filter again and nothing is left over
    // from the pass before.
    for (const Case& c : cases) {
        l.edt_pageSize->setText(c.pageSize);
        l.ckb_invalid->setChecked(c.cancelled);
        l.edt_carNo->setText(QString::fromUtf8(c.plate));
        l.DTPorderdate2->setValue(QDate(2026, 12, 15));
        l.edt_arriveType->setCurrentIndex(2);
        tap(l.SBtnSearch);
        const nlohmann::json q = lastQuery();
        EXPECT_EQ(q["pageSize"], c.pageSent) << c.pageSize;
        EXPECT_EQ(q.contains("entryCancelStatus"), !c.cancelled);
        // The plate is wrapped in std::string because comparing two char pointers would compare
        // addresses, not text.
        EXPECT_EQ(q.contains("carNo"), std::string(c.plate) != "");
        // The end date is stretched to the last millisecond of its day, so weighings made during
        // that day are still included.
        EXPECT_EQ(q["sortDate"], "2026-12-15 23:59:59.999");
        EXPECT_EQ(q["tableCode"], "sal_order_entry");
    }
}

TEST_F(WeightListWindow, AFailedSearchShowsTheBackEndsMessageAndNoRows) {
    TFrmCementWeightList& l = open();
    tap(l.SBtnSearch);
    // Rows must be there before the failure, or the empty list checked below would prove nothing.
    ASSERT_EQ(l.entryCount(), 3);
    backend.server().on("/api/sys/pur/listWeigh", R"({"code":500,"msg":"查询超时"})");
    tap(l.SBtnSearch);
    EXPECT_EQ(l.StatusBar1->text(), "查询失败:查询超时");
    EXPECT_EQ(l.entryCount(), 0);
    // The first and the last data row are both row 2: the grid never drops below one data row, and
    // the old values in it must be wiped.
    EXPECT_EQ(grid().lastDataRow(), grid().firstDataRow()); // one empty row
    EXPECT_EQ(grid().cell(2, 5), "");
    EXPECT_EQ(grid().cell(2, 1), "1");
    EXPECT_EQ(grid().cell(l.footerRow(), 6), "0");
    EXPECT_EQ(grid().cell(l.footerRow(), 24), "0");
    EXPECT_TRUE(TestSupport::readGbkFile(velkLogUnit::NamedLogPath(QStringLiteral("FailLog"))).contains("查询超时"));

    // An empty answer: a count of 0, the status line as it was.
    backend.server().on("/api/sys/pur/listWeigh", listAnswer({}));
    tap(l.SBtnSearch);
    EXPECT_EQ(l.StatusBar1->text(), "双击车号 显示图片");
    EXPECT_EQ(grid().cell(l.footerRow(), 6), "0");

    // No back-end at all.
    backend.server().on("/api/sys/pur/listWeigh", FakeHttpServer::Reply::withStatus(502, "<html>bad gateway</html>"));
    tap(l.SBtnSearch);
    // The body is HTML and holds no back-end message, so only the fixed start of the status text
    // is checked.
    EXPECT_TRUE(l.StatusBar1->text().startsWith("查询失败:")) << l.StatusBar1->text().toStdString();
    EXPECT_EQ(l.entryCount(), 0);
}

TEST_F(WeightListWindow, ACellButtonReprintsWithTheMarkOneTicketAtATime) {
    TFrmCementWeightList& l = open();
    tap(l.SBtnSearch);
    // While the first ticket is being made, the operator presses the next row's button.
    tickets.during = [&] {
        // Cleared first, or the second ticket would press the button again when it is printed.
        // FakeTickets runs a copy of the function, so resetting the member while it runs does not
        // destroy the running one.
        tickets.during = nullptr;
        EXPECT_EQ(grid().row(), 2); // the pressed button's row is selected
        clickButton(3, 2);
        // The fake records a ticket before it calls during, so the first one is already counted
        // here; a second entry would mean that two prints overlapped.
        EXPECT_EQ(tickets.printed.size(), 1u); // waits for the one being made
    };
    clickButton(2, 63);
    ASSERT_EQ(tickets.printed.size(), 1u);
    EXPECT_EQ(tickets.printed[0].ticket, BillTicket::StkOutSale);
    EXPECT_EQ(tickets.printed[0].entry.carArriveNo, "CZ1");
    EXPECT_EQ(tickets.printed[0].entry.reprintMark, "补打");
    EXPECT_EQ(tickets.printed[0].entry.reprintTime, "2026-12-15 10:00:00");
    EXPECT_EQ(tickets.printed[0].entry.printerName, "P-out");
    // The list is closed before the waiting ticket comes out: it still does.
    list.reset();
    // The waiting ticket sits behind a delay in the manual timers, so it prints only now. With the
    // window gone, its entry and mark have to come from what the print itself kept.
    timers.fireAll();
    ASSERT_EQ(tickets.printed.size(), 2u);
    EXPECT_EQ(tickets.printed[1].ticket, BillTicket::Load);
    EXPECT_EQ(tickets.printed[1].entry.carArriveNo, "CZ2");
    EXPECT_EQ(tickets.printed[1].entry.reprintMark, "补打");
    EXPECT_TRUE(messages.isEmpty());
}

// The list covers the main screen's panel: a reprint shows in its own status
// bar while it prints and how it ended, also when it waited for another ticket.
TEST_F(WeightListWindow, AReprintShowsInTheStatusBarWhileItPrintsAndHowItEnded) {
    TFrmCementWeightList& l = open();
    tap(l.SBtnSearch);
    QString whilePrinting;
    // Reads the status bar from inside printBill, the one moment when the text for a running print
    // can be seen, because clickButton returns only after the ticket is done.
    tickets.during = [&] { whilePrinting = l.StatusBar1->text(); };
    // With a false result the fake writes its failure text into the entry's msg, and that text
    // ends up behind the serial number in the status bar.
    tickets.result = false;
    clickButton(2, 63);
    EXPECT_EQ(whilePrinting, "正在补打,请稍等...");
    EXPECT_EQ(l.StatusBar1->text(), "CZ1 打印失败: 打印机不存在");

    tickets.result = true;
    clickButton(3, 2);
    EXPECT_EQ(l.StatusBar1->text(), "CZ2 补打完成");

    // Pressed while another ticket is being made: it says so until its own comes out.
    tickets.during = [&] {
        tickets.during = nullptr;
        clickButton(2, 2);
        EXPECT_EQ(l.StatusBar1->text(), "正在补打,请稍等...");
    };
    clickButton(3, 63);
    // The bar reports the ticket that has just ended, CZ2, although CZ1 is still waiting for its
    // delay.
    EXPECT_EQ(l.StatusBar1->text(), "CZ2 补打完成");
    timers.fireAll();
    // Four attempts: CZ1 that failed, CZ2, CZ2 again and the waiting CZ1. The fake counts a failed
    // print too, as it records the ticket before giving its result.
    EXPECT_EQ(tickets.printed.size(), 4u);
    EXPECT_EQ(l.StatusBar1->text(), "CZ1 补打完成");
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(WeightListWindow, AnUnreadableEntryIsAFailedReprint) {
    TFrmCementWeightList& l = open();
    tap(l.SBtnSearch);
    // Column 64 keeps the row's whole entry as JSON, and a reprint is built from it. Breaking that
    // text makes the reprint fail before any ticket reaches the printer.
    grid().setCell(2, 64, QStringLiteral("{not json"));
    clickButton(2, 2);
    EXPECT_EQ(messages, QStringList{"打印失败！"});
    EXPECT_TRUE(tickets.printed.empty());
    // Without a serial number nothing is printed and nothing said.
    grid().setCell(3, 10, QStringLiteral(" "));
    clickButton(3, 2);
    // Still the one message from the first click. The entry in this row is intact, so it is the
    // blank in column 10 that stops the reprint.
    EXPECT_EQ(messages.size(), 1);
    EXPECT_TRUE(tickets.printed.empty());
}

TEST_F(WeightListWindow, CaptionsSortWeightsAndTimesByValue) {
    TFrmCementWeightList& l = open();
    tap(l.SBtnSearch);
    // Scrolls by way of data row 2, which brings the column into view, then clicks its caption in
    // row 1.
    const auto clickCaption = [&](int col) {
        grid().scrollTo(grid().model()->index(2, col));
        QCoreApplication::processEvents();
        const QPoint at = grid().cellRect(1, col).center();
        mouse(QEvent::MouseButtonPress, at);
        mouse(QEvent::MouseButtonRelease, at);
    };
    clickCaption(24);
    EXPECT_EQ(column(24), (QStringList{"0.5", "12.34", "100"})); // as text "100" would come first
    EXPECT_EQ(column(1), (QStringList{"1", "2", "3"}));          // 序号 numbers the rows as they stand
    // A second click on the same caption turns the order round; a click on another column starts
    // ascending again.
    clickCaption(24);
    EXPECT_EQ(column(24), (QStringList{"100", "12.34", "0.5"}));
    clickCaption(4);
    EXPECT_EQ(column(4), (QStringList{"2026-12-13 07:00:00", "2026-12-14 08:00:00", "2026-12-15 09:30:00"}));
    // The buttons went with their rows.
    EXPECT_FALSE(grid().hasCellButton(2, 2));
    // By time, the vehicle log of the 13th now stands in row 2 and the sale of the 14th in row 3,
    // so the missing button has moved up with the log.
    EXPECT_TRUE(grid().hasCellButton(3, 2));
}

TEST_F(WeightListWindow, ClearKeysAndGridShortcuts) {
    TFrmCementWeightList& l = open();
    for (QCheckBox* c : {l.ckb1, l.ckb2, l.ckb3, l.ckb_invalid}) {
        c->setChecked(true);
    }
    for (QLineEdit* e : {l.edt_carNo, l.edt_arriveNo, l.edt_externalCode, l.edt_nfcUUid}) {
        e->setText(QStringLiteral("x"));
    }
    l.edt_arriveType->setCurrentIndex(3);
    l.edt_pageSize->setText(QStringLiteral("30"));
    tap(l.SBtnClear);
    EXPECT_FALSE(l.ckb1->isChecked());
    EXPECT_FALSE(l.ckb2->isChecked());
    EXPECT_TRUE(l.ckb3->isChecked()); // 离场 stays
    EXPECT_FALSE(l.ckb_invalid->isChecked());
    // The weighbridge name and number filled in on opening are emptied too, so a search after
    // clearing is no longer tied to this weighbridge. Page size and start date are left alone, as
    // checked below.
    for (QLineEdit* e :
         {l.edt_carNo, l.edt_arriveNo, l.edt_externalCode, l.edt_nfcUUid, l.edt_loadometerName, l.edt_loadometerNo}) {
        EXPECT_TRUE(e->text().isEmpty()) << e->objectName().toStdString();
    }
    EXPECT_EQ(l.edt_arriveType->currentIndex(), 0);
    EXPECT_EQ(l.edt_pageSize->text(), "30");
    EXPECT_EQ(l.DTPorderdate->value(), QDate(2026, 12, 12));

    // Ctrl+Q: thirty days back.
    QKeyEvent ctrlQ(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier);
    QApplication::sendEvent(l.edt_carNo, &ctrlQ);
    // Thirty days before 15 December is 15 November. The key was sent to the plate box, so the
    // shortcut works while an input box has the focus.
    EXPECT_EQ(l.DTPorderdate->value(), QDate(2026, 11, 15));

    // Enter searches from a box that holds something; 条数 only with a 车 船 号.
    const auto enter = [](QLineEdit* e) {
        QKeyEvent ev(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(e, &ev);
    };
    enter(l.edt_carNo);
    // The page size box holds "30" here, yet Enter does nothing, because the box for the vehicle
    // or ship number is empty after the clearing.
    enter(l.edt_pageSize);
    EXPECT_EQ(backend.server().count("/api/sys/pur/listWeigh"), 0);
    l.edt_arriveNo->setText(QStringLiteral("CZ1"));
    enter(l.edt_arriveNo);
    l.edt_nfcUUid->setText(QStringLiteral("闽船001"));
    enter(l.edt_pageSize);
    // One search from the arrival number box and one from the page size box, now that a ship name
    // is entered.
    EXPECT_EQ(backend.server().count("/api/sys/pur/listWeigh"), 2);
    EXPECT_FALSE(lastQuery().contains("nfcUUid"));

    // In the grid: Ctrl+C copies the current cell, Ctrl+F opens the search bar on its column.
    grid().setFocus();
    grid().setCurrentCell(2, 5);
    QKeyEvent ctrlC(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    QApplication::sendEvent(&grid(), &ctrlC);
    EXPECT_EQ(QApplication::clipboard()->text(), "粤B70986");
    QKeyEvent ctrlF(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier);
    QApplication::sendEvent(&grid(), &ctrlF);
    EXPECT_TRUE(grid().searchBarVisible());
    // The search runs in column 5, where the current cell is. "00002" fits 粤B00002 in row 4 but
    // not 粤B00001 in row 3, so the selection jumps past that row.
    grid().setSearchText(QStringLiteral("00002"));
    EXPECT_EQ(grid().row(), 4);
}

TEST_F(WeightListWindow, ColumnWidthsAreKeptInTheGridProfile) {
    open();
    grid().setColWidth(5, 150);
    grid().setColWidth(13, 0); // hidden by the operator: saved as 0, never hides on a load
    // Closing the window is what writes the profile: the file is read below while the window
    // object still exists.
    list->reject();
    IniFile ini(UMyUtils::GridsWidthPath());
    const QString section = QStringLiteral("FRMCEMENTWEIGHTLIST!@#ADVGRID1");
    EXPECT_EQ(ini.readString(section, "Colcount"), "65");
    // The widths of columns 0 to 5 in order; the sixth, 150, is the one set above.
    EXPECT_TRUE(ini.readString(section, "Colwidths").startsWith("0,40,140,70,140,150,"));
    list.reset();
    open();
    EXPECT_EQ(grid().colWidth(5), 150);
    // The saved 0 is not applied, so column 13 returns at its normal 140. Column 0 stays at 0
    // because that is its own default, not a saved value.
    EXPECT_EQ(grid().colWidth(13), 140);
    EXPECT_EQ(grid().colWidth(0), 0);
}

// ---- pictures ----

QByteArray picturePng(const QColor& colour) {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format has to be named, since a buffer has no file name whose ending could tell it.
    image.save(&buffer, "PNG");
    return bytes;
}

TEST_F(WeightListWindow, ADoubleClickShowsTheWeighingsPictures) {
    backend.server().on("/image/list-test/a1.png",
                        FakeHttpServer::Reply::withStatus(200, picturePng(Qt::red).toStdString(), "image/png"));
    backend.server().on("/image/list-test/l1.png",
                        FakeHttpServer::Reply::withStatus(200, picturePng(Qt::blue).toStdString(), "image/png"));
    // The server's address ends with a slash, so the path is added without one; the viewer's
    // urlPrefix further down is the same address with that slash cut off.
    const std::string base = backend.server().url().toStdString() + "image/list-test/";
    // Row 1 has one picture for arrival and one for departure. The departure address has a space
    // at each end, and the viewer must get it trimmed. Row 2 has no plate.
    backend.server().on(
        "/api/sys/pur/listWeigh",
        listAnswer(
            {entry("1", "粤B70986", "sal_order_entry", "3", "12.34", "2026-12-14 08:00:00",
                   (R"(,"carArriveImage":")" + base + R"(a1.png","carLeaveImage":" )" + base + R"(l1.png ")").c_str()),
             entry("2", "", "sal_order_entry", "3", "1", "2026-12-14 08:00:00")}));
    TFrmCementWeightList& l = open();
    tap(l.SBtnSearch);

    // A row without a plate opens nothing.
    doubleClick(3, 5);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    bool shown = false;
    // Must be set up before the double click: the viewer is modal, so doubleClick returns only
    // once this function has closed it.
    ModalAnswer answer([&](QDialog& d) {
        auto* viewer = qobject_cast<TFrmShowImageUrl*>(&d);
        ASSERT_NE(viewer, nullptr);
        // Pictures arrive through the event loop, which is therefore kept running here. The
        // ten-second limit turns a picture that never loads into a failed check instead of a
        // hanging test.
        QDeadlineTimer bound(10000);
        while (!viewer->picturesLoaded() && !bound.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        shown = true;
        EXPECT_EQ(d.windowTitle(), "显示图片Url");
        EXPECT_EQ(viewer->arriveImageUrl1, QString::fromStdString(base) + "a1.png");
        EXPECT_EQ(viewer->arriveImageUrl2, "");
        EXPECT_EQ(viewer->leaveImageUrl1, QString::fromStdString(base) + "l1.png");
        EXPECT_EQ(viewer->urlPrefix, backend.server().url().chopped(1));
        // The four images run arrival 1, arrival 2, departure 1, departure 2. Only the first of
        // each pair has an address, so 1 and 3 stay empty.
        EXPECT_FALSE(viewer->images[0]->picture().isNull());
        EXPECT_TRUE(viewer->images[1]->picture().isNull());
        EXPECT_FALSE(viewer->images[2]->picture().isNull());
        EXPECT_TRUE(viewer->images[3]->picture().isNull());
        EXPECT_EQ(viewer->arriveTitle->text(), "  进场图片");
        EXPECT_EQ(viewer->leaveTitle->text(), "  出场图片");
        EXPECT_EQ(viewer->size(), QSize(1358, 731));
        EXPECT_EQ(viewer->leavePanel->height(), 366);
        // Two pictures share the width: 1358 / 2 = 679.
        EXPECT_EQ(viewer->imagePanels[2]->width(), 679);
        EXPECT_TRUE(savePicture(&d, QStringLiteral("TFrmShowImageUrl")));
        d.reject();
    });
    doubleClick(2, 9);
    // Guards against a viewer that never opened, in which case none of the checks inside the
    // function would have run. The click was on column 9, so the plate's own column 5 is not the
    // only one that opens it.
    EXPECT_TRUE(shown);
    // The pictures were kept in the cache.
    EXPECT_TRUE(QFileInfo::exists(TestSupport::programDir() + "/Log/image/list-test/a1.png"));
}

} // namespace
