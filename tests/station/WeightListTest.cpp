// The weight list's rules without a window: the query of the filter
// controls, reading the back-end's answer into rows, the reprint buttons by
// state, the shown text of the cells, picture addresses and the first day.

#include "station/core/WeightList.h"

#include <QMap>

#include <gtest/gtest.h>

namespace {

using namespace Station;

// Table code of the vehicle log. The tests hand it to the query builder, the button rule and the
// answer reader, so these take the code from their caller. Arrive type 3 must come back as exactly
// this text.
const QString CarLog = QStringLiteral("base_car_log");

// Pins positions as well as contents, because row cells are addressed by the same index: column 51
// here is cells[51] in the answer test. Inserting or moving a column shifts each index after it,
// so these numbers and the Col constants have to move together.
TEST(WeightListRules, TheColumnsAreTheListsSixtyFive) {
    const auto& columns = WeightListColumns();
    EXPECT_EQ(columns[0].key, "entryId");
    EXPECT_EQ(columns[0].width, 0);
    EXPECT_EQ(columns[2].caption, "全选");
    EXPECT_EQ(columns[5].colour, CaptionColour::Red);
    EXPECT_EQ(columns[24].key, "carNetWeight");
    EXPECT_EQ(columns[51].key, "bagGG");
    EXPECT_EQ(columns[63].caption, "操作");
    EXPECT_EQ(columns[63].width, 140);
    EXPECT_EQ(columns[64].caption, "原始数据");
    // A width of 0 marks a column that holds data but is not shown, as entryId at index 0 does.
    // Only widths above 0 count towards the 25.
    int shown = 0;
    for (const WeightListColumn& c : columns) {
        shown += c.width > 0 ? 1 : 0;
    }
    EXPECT_EQ(shown, 25);
}

TEST(WeightListRules, QueryFromTheFilterControls) {
    struct Case {
        const char* name;
        WeightListFilter filter;
        QString cancel, states, tableCode, carNo, carNoLike;
        int pageSize;
    };
    // Sets only the fields that vary between cases. Dates, weighbridge and numbers keep their
    // defaults, which is why the loop can expect an empty billDate every time.
    const auto f = [](bool reg, bool present, bool departed, bool cancelled, int type, const char* plate,
                      const char* size) {
        WeightListFilter x;
        x.registered = reg;
        x.present = present;
        x.departed = departed;
        x.includeCancelled = cancelled;
        x.arriveType = type;
        x.plate = QString::fromUtf8(plate);
        x.pageSize = QString::fromUtf8(size);
        return x;
    };
    // An unticked cancel box sends "0", while a ticked one sends an empty text, which leaves the
    // cancel state open. The state boxes add up: registered gives 0, present with departed gives 1
    // to 5, and nothing ticked gives no state list. A plate fills either carNo or carNoLike, never
    // both: the whole seven characters go to carNo after trimming, the three of "粤B7" to
    // carNoLike. A page size that is no number falls back to 500, but a readable 0 is kept.
    const Case cases[] = {
        {"nothing ticked", f(false, false, false, false, 0, "", "500"), "0", "", "", "", "", 500},
        {"present and departed", f(false, true, true, false, 0, "", "500"), "0", "1,2,3,4,5", "", "", "", 500},
        {"all states", f(true, true, true, false, 0, "", "500"), "0", "0,1,2,3,4,5", "", "", "", 500},
        {"registered", f(true, false, false, false, 0, "", "500"), "0", "0", "", "", "", 500},
        {"with cancelled", f(false, false, false, true, 0, "", "500"), "", "", "", "", "", 500},
        {"delivery notes", f(false, false, false, false, 1, "", "500"), "0", "", "pur_arrival_entry", "", "", 500},
        {"pick-up notes", f(false, false, false, false, 2, "", "500"), "0", "", "sal_order_entry", "", "", 500},
        {"vehicle log", f(false, false, false, false, 3, "", "500"), "0", "", "base_car_log", "", "", 500},
        {"whole plate", f(false, false, false, false, 0, " 粤B70986 ", "500"), "0", "", "", "粤B70986", "", 500},
        {"part of a plate", f(false, false, false, false, 0, "粤B7", "500"), "0", "", "", "", "粤B7", 500},
        {"page size no number", f(false, false, false, false, 0, "", "abc"), "0", "", "", "", "", 500},
        {"page size 0 (the call sends 50)", f(false, false, false, false, 0, "", "0"), "0", "", "", "", "", 0},
        {"page size trimmed", f(false, false, false, false, 0, "", " 20 "), "0", "", "", "", "", 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The empty last argument is a device without a stock group, so stockGroupId must stay
        // empty in each case.
        const WeightListQuery q = BuildWeightListQuery(c.filter, CarLog, QString());
        EXPECT_EQ(q.filter.entryCancelStatus, c.cancel);
        EXPECT_EQ(q.filter.carFlagList, c.states);
        EXPECT_EQ(q.filter.tableCode, c.tableCode);
        EXPECT_EQ(q.filter.carNo, c.carNo);
        EXPECT_EQ(q.filter.carNoLike, c.carNoLike);
        EXPECT_EQ(q.pageNum, 1);
        EXPECT_EQ(q.pageSize, c.pageSize);
        EXPECT_TRUE(q.filter.billDate.isEmpty());
        EXPECT_TRUE(q.filter.stockGroupId.isEmpty());
    }
    // Dates, weighbridge, numbers and the device's stock group.
    WeightListFilter x;
    // The two ends of the date range travel in differently named fields: the first day as
    // billDate, the last day as sortDate. Both are written as yyyy-MM-dd.
    x.firstDay = QDate(2026, 12, 12);
    x.lastDay = QDate(2026, 12, 15);
    x.machine = QStringLiteral(" 01 ");
    x.arriveNo = QStringLiteral(" CZ001 ");
    x.billNo = QStringLiteral(" XS-9 ");
    // The padded texts, the stock group " 2 " among them, must reach the query trimmed.
    const WeightListQuery q = BuildWeightListQuery(x, CarLog, QStringLiteral(" 2 "));
    EXPECT_EQ(q.filter.billDate, "2026-12-12");
    EXPECT_EQ(q.filter.sortDate, "2026-12-15");
    EXPECT_EQ(q.filter.carMachine, "01");
    EXPECT_EQ(q.filter.carArriveNo, "CZ001");
    EXPECT_EQ(q.filter.billNo, "XS-9");
    EXPECT_EQ(q.filter.stockGroupId, "2");
}

TEST(WeightListRules, ReprintButtonsByStateKindAndCancellation) {
    struct Case {
        const char* cancel;
        const char* table;
        const char* state;
        ReprintButton button;
    };
    // State 2 offers the QR code, states 3 to 5 the weighing ticket, and 0, 1 or text that is no
    // number offer nothing. Cancellation and the vehicle log override the state: state 3 would
    // give a ticket, yet gives none with cancel state "1" or with the log's table code. An empty
    // cancel state counts as not cancelled.
    const Case cases[] = {
        {"0", "sal_order_entry", "0", ReprintButton::None},   {"0", "sal_order_entry", "1", ReprintButton::None},
        {"0", "sal_order_entry", "2", ReprintButton::QrCode}, {"0", "pur_arrival_entry", "3", ReprintButton::Ticket},
        {"0", "sal_order_entry", "4", ReprintButton::Ticket}, {"", "sal_order_entry", "5", ReprintButton::Ticket},
        {"x", "sal_order_entry", "2", ReprintButton::QrCode}, // a cancel state that is no number counts as 0
        {"1", "sal_order_entry", "3", ReprintButton::None},   // cancelled
        {"0", "BASE_CAR_LOG", "3", ReprintButton::None},      // vehicle log, in any case
        {"0", "base_car_log", "2", ReprintButton::None},      {"0", "sal_order_entry", "abc", ReprintButton::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReprintButtonFor(c.cancel, c.table, c.state, CarLog), c.button) << c.cancel << c.table << c.state;
    }
    EXPECT_EQ(ReprintButtonCaption(ReprintButton::QrCode), "补打二维码");
    EXPECT_EQ(ReprintButtonCaption(ReprintButton::Ticket), "补打称重单");
    EXPECT_EQ(ReprintButtonCaption(ReprintButton::None), "");
}

TEST(WeightListRules, ShownTextOfTheCells) {
    QMap<int, QString> row{
        {ColShipFlag, "0"}, {ColCarFlagName, "离场"}, {ColCancelStatus, "0"}, {ColCancelStatusName, "已作废"}};
    // Looks up other cells of the same row, since some texts depend on a neighbour. It holds the
    // row by reference, so the later changes to the row are seen without building it anew.
    const auto cell = [&row](int col) { return row.value(col); };
    struct Case {
        int col;
        const char* stored;
        const char* shown;
    };
    // The column decides the format: "0.5" becomes ".5" as a net weight but stays "0.5" as a bill
    // number. Weights round to four decimals (18.123456 to 18.1235) and lose trailing zeros and
    // the zero before the point; zero and unreadable text show blank, while text of blanks passes
    // unchanged. Times lose the century and the seconds. The ship's number is blank because the
    // row's ship flag is "0", and the state ignores its stored text in favour of the row's state
    // name.
    const Case cases[] = {
        {ColNetWeight, "0.5", ".5"},
        {ColNetWeight, "0", ""},
        {ColNetWeight, "12.3400", "12.34"},
        {ColArriveWeight, "30.12", "30.12"},
        {ColGrossWeight, "abc", ""},
        {ColBaseQuantity, "18.123456", "18.1235"},
        {ColTareWeight, "-0.25", "-.25"},
        {ColLeaveWeight, "  ", "  "},
        {ColSortDate, "2022-09-14 11:22:33", "22-09-14 11:22"},
        {ColArriveWeightTime, "", ""},
        {ColLeaveWeightTime, "2022-09-14", "22-09-14"},
        {ColShipFlag, "1", "船"},
        {ColShipFlag, "0", ""},
        {ColShipNo, "闽A12345", ""},
        {ColState, "whatever", "离场"},
        {ColCarNo, "粤B70986", "粤B70986"},
        {ColBillNo, "0.5", "0.5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WeightListDisplayText(c.col, c.stored, cell), c.shown) << c.col << " " << c.stored;
    }
    // A ship's number shows once the way is by ship; a cancelled entry shows its cancel state.
    row[ColShipFlag] = "1";
    // With this set, the state cell switches from the state name to the cancel state's name.
    row[ColCancelStatus] = "1";
    EXPECT_EQ(WeightListDisplayText(ColShipNo, QStringLiteral("闽船001"), cell), "闽船001");
    EXPECT_EQ(WeightListDisplayText(ColState, QString(), cell), "已作废");
}

TEST(WeightListRules, AnswerFillsRowsTotalAndButtons) {
    // The entries differ on purpose: the first sends its values as text, the second sends numbers,
    // and the third leaves most fields out. All three must still become rows.
    const QString answer = QStringLiteral(R"({"code":"0","msg":"ok","data":{"list":[
        {"entryId":"E1","carNo":"粤B70986","carNetWeight":"12.34","carFlag":"3","carFlagName":"离场",
         "entryCancelStatus":"0","tableCode":"sal_order_entry","carArriveNo":" CZ001 ","bagGg":"50kg"},
        {"entryId":7,"carNo":"粤B00001","carNetWeight":0.5,"carFlag":2,"entryCancelStatus":0,
         "tableCode":"base_car_log"},
        {"entryId":"E3","carNo":"粤B00002","carFlag":"1"}]}})");
    const WeightListAnswer a = ReadWeightListAnswer(answer, CarLog);
    ASSERT_EQ(a.status, ListStatus::Ok);
    ASSERT_EQ(a.rows.size(), 3u);
    // 12.34 as text plus 0.5 as a number; the third entry has no net weight and adds nothing.
    EXPECT_EQ(a.netTotal, "12.84");
    EXPECT_EQ(a.rows[0].cells[ColEntryId], "E1");
    EXPECT_EQ(a.rows[0].cells[ColArriveNo], "CZ001"); // trimmed
    EXPECT_EQ(a.rows[0].cells[ColState], "离场");
    EXPECT_EQ(a.rows[0].cells[ColCarFlagName], "离场");
    // Keys are matched with their case, so the column's bagGG does not pick up the "50kg".
    EXPECT_EQ(a.rows[0].cells[51], ""); // the entries say bagGg
    EXPECT_EQ(a.rows[0].button, ReprintButton::Ticket);
    // The stored JSON keeps the key order of the answer. Writing it out again from a QJsonObject
    // would sort the keys and put bagGg first.
    EXPECT_TRUE(a.rows[0].cells[ColJson].startsWith(R"({"entryId":"E1","carNo":"粤B70986")"));
    EXPECT_EQ(a.rows[1].cells[ColEntryId], "7");
    EXPECT_EQ(a.rows[1].cells[ColNetWeight], "0.5");
    // State 2 alone would offer the QR code; the vehicle log's table code prevents it.
    EXPECT_EQ(a.rows[1].button, ReprintButton::None);
    EXPECT_EQ(a.rows[2].button, ReprintButton::None);
    EXPECT_TRUE(a.rows[0].cells[ColRowNumber].isEmpty());

    struct Failure {
        const char* answer;
        ListStatus status;
        const char* message;
        size_t rows;
    };
    // Only a code of 0, as number or text, is Ok; a missing code is refused just like a non-zero
    // one, with the back-end's msg passed on. Text that is not JSON is Unreadable. A null message
    // here means the reader supplies its own wording, so only its presence is checked. The total
    // is "0" rather than empty in every case.
    const Failure failures[] = {
        {R"({"code":0,"data":{}})", ListStatus::Ok, "", 0}, // no list: nothing
        {R"({"code":0})", ListStatus::Ok, "", 0},
        {R"({"code":500,"msg":"token失效"})", ListStatus::Refused, "token失效", 0},
        {R"({"code":-1,"msg":"连接失败"})", ListStatus::Refused, "连接失败", 0},
        {R"({"msg":"no envelope"})", ListStatus::Refused, "no envelope", 0},
        {"<html>502</html>", ListStatus::Unreadable, nullptr, 0},
        {"", ListStatus::Unreadable, nullptr, 0},
    };
    for (const Failure& f : failures) {
        const WeightListAnswer r = ReadWeightListAnswer(QString::fromUtf8(f.answer), CarLog);
        EXPECT_EQ(r.status, f.status) << f.answer;
        EXPECT_EQ(r.rows.size(), f.rows) << f.answer;
        EXPECT_EQ(r.netTotal, "0") << f.answer;
        if (f.message) {
            EXPECT_EQ(r.message, QString::fromUtf8(f.message)) << f.answer;
        } else {
            EXPECT_FALSE(r.message.isEmpty()) << f.answer;
        }
    }
}

TEST(WeightListRules, PictureAddressesAndThePrefixOfTheirCacheNames) {
    // The split is at the first comma only, so "a,b,c" leaves "b,c" as the second address. Each
    // part is trimmed, and a missing part is empty without moving the other: a leading comma still
    // yields a second picture.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"http://h/a.jpg,http://h/b.jpg", "http://h/a.jpg", "http://h/b.jpg"},
        {" http://h/a.jpg , http://h/b.jpg ", "http://h/a.jpg", "http://h/b.jpg"},
        {"http://h/a.jpg", "http://h/a.jpg", ""},
        {"http://h/a.jpg,", "http://h/a.jpg", ""},
        {",http://h/b.jpg", "", "http://h/b.jpg"},
        {"a,b,c", "a", "b,c"},
        {"", "", ""},
    };
    for (const auto& [text, first, second] : cases) {
        const PicturePair p = SplitPictureAddresses(QString::fromUtf8(text));
        EXPECT_EQ(p.first, first) << text;
        EXPECT_EQ(p.second, second) << text;
    }
    // The first entry that is a usable address supplies scheme, host and port; blanks before it
    // are skipped and the other host after it has no effect.
    EXPECT_EQ(PictureUrlPrefix({"", "http://10.0.0.9:26000/image/2026/a.jpg", "http://other/b.jpg"}),
              "http://10.0.0.9:26000");
    EXPECT_EQ(PictureUrlPrefix({"", "not an address"}), "");
}

TEST(WeightListRules, FirstDayIsThreeDaysBeforeTheServersDate) {
    // A fixed local date keeps the result independent of the clock. It counts only when the
    // server's text holds no valid date, as with month 13: 15 less 3 gives the 12th. Otherwise the
    // server's date wins, and 1 December less three days crosses into November, giving the 28th.
    const QDate today(2026, 12, 15);
    const std::pair<const char*, QDate> cases[] = {
        {"2026-12-01 10:00:00", QDate(2026, 11, 28)}, {"2026-12-01", QDate(2026, 11, 28)}, {"", QDate(2026, 12, 12)},
        {"yesterday", QDate(2026, 12, 12)}, // no date: the local one
        {"2026-13-45 10:00:00", QDate(2026, 12, 12)},
    };
    for (const auto& [server, day] : cases) {
        // The format names the date alone, yet server text with a time after it must give the same
        // day.
        EXPECT_EQ(DefaultFirstDay(server, QStringLiteral("yyyy-MM-dd"), today), day) << server;
    }
}

} // namespace
