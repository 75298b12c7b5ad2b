// The common routine of the transfer and ship tickets on a recording
// spreadsheet: checks, the printMode override, the print time by folder kind,
// every title recipe, the QR picture file and its placing, the number
// formats and the failures.

#include "tests/tickets/TransferTicketFixture.h"

#include "backend/UnitOrvane.h"
#include "tests/common/TestSupport.h"
#include "tests/fakes/FakeWeighingBackend.h"
#include "tickets/TransferTicket.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

namespace {

using namespace TicketTests;
using namespace TransferTickets;

using TT = TransferTicketTest;
// The plain mode that the tests pass. A test gets another outcome by setting printMode or, for the
// delivery notes, by passing the reprint text in its place.
const QString kPrintOut = QStringLiteral("PrintOut");

// ---- checks and mode -------------------------------------------------------------------------------------------

TEST_F(TT, ChecksJoinTheirTextsAndStartNoSpreadsheet) {
    // The lambda takes the weighing by reference because the routine reports through it: code and
    // msg are read back after the call.
    struct Case {
        const char* name;
        QString templateName;
        std::function<bool(TOVBaseWeight&)> print;
        QString texts;
    };
    // The wording for the missing number differs by ticket: 称重序号 for entry, outside ship gross and
    // sales pickup, 称重单号 for the other three. The name inside the last text is also the template's
    // file name, which the loop uses to delete the file.
    const Case cases[] = {
        {"entry", QStringLiteral("进场过磅单"), [](TOVBaseWeight& w) { return OVPrintArriveTicket(kPrintOut, {}, w); },
         QStringLiteral("没有车牌号,没有称重序号,没有进场过磅单的Excel模板！")},
        {"internal-transfer weighing", QStringLiteral("内转过磅单"),
         [](TOVBaseWeight& w) { return OVPrintTransferTicket(kPrintOut, {}, w, insideWeighing()); },
         QStringLiteral("没有车牌号,没有称重单号,没有内转过磅单的Excel模板！")},
        {"ship weighing", QStringLiteral("船过磅单"),
         [](TOVBaseWeight& w) { return OVPrintShipTicket(kPrintOut, {}, w, shipLine()); },
         QStringLiteral("没有车牌号,没有称重单号,没有船过磅单的Excel模板！")},
        {"phase-2 issue", QStringLiteral("发料过磅单"),
         [](TOVBaseWeight& w) { return PT2PrintIssueTicket(kPrintOut, {}, w, phase2Inside()); },
         QStringLiteral("没有车牌号,没有称重单号,没有发料过磅单的Excel模板！")},
        {"phase-2 outside ship gross", QStringLiteral("外船毛重单"),
         [](TOVBaseWeight& w) { return PT2PrintOutsideShipGrossTicket(kPrintOut, {}, w, phase2ShipLine()); },
         QStringLiteral("没有车牌号,没有称重序号,没有外船毛重单的Excel模板！")},
        {"sales pickup", QStringLiteral("销售提货单"),
         [](TOVBaseWeight& w) { return OVPrintDeliveryNote(kPrintOut, {}, w, goodsLine(), {}); },
         QStringLiteral("没有车牌号,没有称重序号,没有销售提货单的Excel模板！")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With the template gone, the third check fails together with the other two, so one run
        // shows that the checks do not stop at the first failure and that their order is plate,
        // number, template.
        QFile::remove(UnitOrvane::ExcelDir() + QLatin1Char('/') + c.templateName + QStringLiteral(".xlsx"));
        TOVBaseWeight w = weighing();
        // A plate made of blanks has to count as missing, just like the cleared number below.
        w.carNo = QStringLiteral("  ");
        w.arriveNo.clear();
        // Both result fields start with values that a failed check has to replace. If the routine
        // left code alone it would stay 0, and if it appended to msg the text would begin with
        // "old".
        w.code = 0;
        w.msg = QStringLiteral("old");
        EXPECT_FALSE(c.print(w));
        EXPECT_EQ(w.msg, c.texts);
        EXPECT_EQ(w.code, -1);
        // The parentheses are empty because the log puts the ticket's number there and this
        // weighing has none; with a number the entry reads like 出场过磅单(CZ001), as the failure test
        // shows.
        EXPECT_TRUE(errorLog().contains(QStringLiteral("()打印失败:") + c.texts)) << errorLog().toStdString();
    }
    // The counter is not reset between the cases, so one comparison at the end covers all of them.
    EXPECT_EQ(fake.state().created, 0);
}

// The caller asks for PrintOut, but a printMode of "excelout" wins whatever its letter case: the
// workbook is shown and left open, nothing goes to the printer, and the application is not quit.
TEST_F(TT, PrintModeExcelOutInAnyCaseLeavesTheTicketOpen) {
    UnitOrvane::OVConfig_printMode.configName = QStringLiteral("excelout");
    TOVBaseWeight w = weighing();
    ASSERT_TRUE(OVPrintArriveTicket(kPrintOut, QStringLiteral("TicketPrinter"), w));
    EXPECT_TRUE(fake.state().leftOpen);
    EXPECT_TRUE(fake.state().visible);
    EXPECT_FALSE(fake.state().printed);
    EXPECT_FALSE(fake.state().quit);
    EXPECT_EQ(fake.state().cell(3, 2), QStringLiteral("CZ001"));
    // Success is told by the return value, not by code: after a true result the weighing still
    // shows -1 and an empty message.
    EXPECT_EQ(w.code, -1);
    EXPECT_EQ(w.msg, QString());

    // Any other value keeps the caller's mode; the printer is passed as it is.
    UnitOrvane::OVConfig_printMode.configName = QStringLiteral(" ExcelOut");
    // One leading blank is enough to miss the match, because printMode is compared untrimmed. This
    // differs from printSubTitle, where " 0 " still counts as 0.
    ASSERT_TRUE(OVPrintArriveTicket(kPrintOut, QStringLiteral("TicketPrinter"), w));
    EXPECT_TRUE(fake.state().printed);
    EXPECT_EQ(fake.state().printer, QStringLiteral("TicketPrinter"));
}

// The second call has an empty plate, which in the other tickets would set code to -1 and fill
// msg. Here 5 and "kept" survive, so the routine returns false before it runs the checks.
TEST_F(TT, RecheckTicket2PrintsNothingAndChangesNothing) {
    TOVBaseWeight w = weighing();
    w.code = 5;
    w.msg = QStringLiteral("kept");
    EXPECT_FALSE(OVPrintRecheckTicket2(kPrintOut, {}, w));
    w.carNo.clear();
    EXPECT_FALSE(OVPrintRecheckTicket2(kPrintOut, {}, w));
    EXPECT_EQ(w.code, 5);
    EXPECT_EQ(w.msg, QStringLiteral("kept"));
    EXPECT_EQ(fake.state().created, 0);
}

// ---- print time ------------------------------------------------------------------------------------------------

TEST_F(TT, PrintTimeFollowsTheDeclaredFolderKind) {
    FakeWeighingBackend backend;
    // The time the tickets see as local. The QR test builds the stamp in its file names from the
    // same date and time.
    const QString local = QStringLiteral("2026-12-15 10:20:30");
    const QString server = QString::fromStdString(FakeWeighingBackend::PrintTime);
    // The cell is part of the case because the row of the print time differs by ticket.
    // serverCalls tells a local time that was chosen at once from one that was used after asking
    // the server.
    struct Case {
        const char* name;
        std::function<bool(TOVBaseWeight&)> print;
        Cell cell;
        QString expected;
        int serverCalls;
    };
    const Case cases[] = {
        {"weighing back-end folder: the server's time",
         [](TOVBaseWeight& w) { return OVPrintArriveTicket(kPrintOut, {}, w); }, Cell(13, 2), server, 1},
        {"internal-transfer folder: the local time",
         [](TOVBaseWeight& w) { return OVPrintTransferTicket(kPrintOut, {}, w, insideWeighing()); }, Cell(13, 2), local,
         0},
        {"phase-2 folder: the local time",
         [](TOVBaseWeight& w) { return PT2PrintIssueTicket(kPrintOut, {}, w, phase2Inside()); }, Cell(12, 2), local, 0},
        {"a ticket without a time asks nobody",
         [](TOVBaseWeight& w) { return OVPrintShipTicket(kPrintOut, {}, w, shipLine()); }, Cell(13, 2), QString(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Calls recorded by the case before are dropped, so a time printed there cannot be taken
        // for this one's.
        fake.state().calls.clear();
        // The request count runs on through the loop, so the test compares the difference across
        // one print and not the total.
        const int before = backend.server().count("/api/sys/printTime");
        TOVBaseWeight w = weighing();
        // Blanks count as no time given; otherwise the three blanks would be printed and neither
        // clock would be asked.
        w.printTime = QStringLiteral("   ");
        ASSERT_TRUE(c.print(w));
        // A cell that was not written reads as an empty string through value(), which is how the
        // ship ticket, with no print time of its own, matches its expected QString().
        EXPECT_EQ(written().value(c.cell), c.expected);
        EXPECT_EQ(backend.server().count("/api/sys/printTime") - before, c.serverCalls);
        EXPECT_EQ(w.printTime, QStringLiteral("   ")); // not written back
    }

    // A passed time is printed as passed; a server that fails gives the local time.
    TOVBaseWeight w = weighing();
    ASSERT_TRUE(OVPrintArriveTicket(kPrintOut, {}, w));
    EXPECT_EQ(fake.state().cell(13, 2), kPrintTime);
    // The print still succeeds when the time request is answered with status 500. The ticket falls
    // back to the local time instead of failing or leaving the cell empty.
    backend.server().on("/api/sys/printTime", FakeHttpServer::Reply::withStatus(500));
    w.printTime.clear();
    ASSERT_TRUE(OVPrintArriveTicket(kPrintOut, {}, w));
    EXPECT_EQ(fake.state().cell(13, 2), local);
}

// ---- title rows ------------------------------------------------------------------------------------------------

enum class Recipe { Moved, Emptied, Hidden, MovedHidden, MovedMarked, EmptiedMarkRow2, MarkOnly, Template };

// The two title rows as they should look after printing. row2Hidden stands for a row height of 0,
// which is separate from the text: an emptied row 2 may still be visible.
struct Title {
    QString row1, row2;
    bool row2Hidden = false;
};

// Template: row 1 "公司", row 2 "标题"; printCompany "示例水泥".
Title expectedTitle(Recipe recipe, bool subtitleOff, const QString& mark) {
    const QString company = QStringLiteral("示例水泥");
    const QString subtitle = QStringLiteral("标题");
    // These tickets take neither the company nor the mark nor printSubTitle into account, so this
    // case is settled before all others.
    if (recipe == Recipe::Template) {
        return {QStringLiteral("公司"), subtitle};
    }
    // Row 1 keeps the template's text even though a company is configured, and the mark is
    // appended to row 2 whether the subtitle is on or off.
    if (recipe == Recipe::MarkOnly) {
        return {QStringLiteral("公司"), subtitle + mark};
    }
    // With the subtitle on, the remaining recipes give the same two rows. They differ only in what
    // they do when printSubTitle is 0.
    if (!subtitleOff) {
        return {company, subtitle + mark};
    }
    // Example for a reprint with the subtitle off: Moved gives 标题 above （补打）, Emptied gives
    // 示例水泥（补打） above an empty row, and MovedHidden gives 标题（补打） with row 2 emptied and its height
    // set to 0.
    switch (recipe) {
    case Recipe::Moved:
        return {subtitle, mark};
    case Recipe::Emptied:
        return {company + mark, QString()};
    case Recipe::Hidden:
        return {company + mark, QString(), true};
    case Recipe::MovedHidden:
        return {subtitle + mark, QString(), true};
    case Recipe::MovedMarked:
        return {subtitle + mark, QString()};
    case Recipe::EmptiedMarkRow2:
        return {company, mark};
    // Reached only by Template and MarkOnly, which have already returned above, so it merely
    // completes the switch.
    default:
        return {};
    }
}

// Each ticket is printed four times, with the subtitle off and on and as a reprint and a first
// print, and compared with expectedTitle. A new ticket needs just a row here with its recipe.
TEST_F(TT, TitleRecipesOfEveryTicket) {
    using Print = std::function<bool(const QString& reprintMark)>;
    // Gives a fresh weighing for each print, so results that one ticket writes into the record do
    // not reach the next.
    const auto weighed = [](const QString& mark) {
        TOVBaseWeight w = weighing();
        w.reprintMark = mark;
        return w;
    };
    struct Case {
        const char* name;
        Print print;
        Recipe recipe;
        // The mark as it appears on paper, in full-width brackets by default. The sales receiving
        // note overrides it with half-width ones, and the comparison is exact, so the two must not
        // be mixed.
        QString mark = QStringLiteral("（补打）");
    };
    const Case cases[] = {
        {"entry",
         [&](const QString& m) {
             auto w = weighed(m);
             return OVPrintArriveTicket(kPrintOut, {}, w);
         },
         Recipe::Moved},
        {"exit",
         [&](const QString& m) {
             auto w = weighed(m);
             return OVPrintLeaveTicket(kPrintOut, {}, w);
         },
         Recipe::Emptied},
        {"internal-transfer gross",
         [&](const QString& m) {
             auto w = weighed(m);
             return OVPrintTransferGrossTicket(kPrintOut, {}, w, insideWeighing());
         },
         Recipe::Moved},
        {"internal-transfer weighing",
         [&](const QString& m) {
             auto w = weighed(m);
             return OVPrintTransferTicket(kPrintOut, {}, w, insideWeighing());
         },
         Recipe::Hidden},
        {"truck gross",
         [&](const QString& m) {
             auto w = weighed(m);
             return OVPrintCarGrossTicket(kPrintOut, {}, w, weighRecord());
         },
         Recipe::MovedHidden},
        {"ship gross",
         [&](const QString& m) {
             auto w = weighed(m);
             return OVPrintShipGrossTicket(kPrintOut, {}, w, shipLine());
         },
         Recipe::Moved},
        {"ship weighing",
         [&](const QString& m) {
             auto w = weighed(m);
             return OVPrintShipTicket(kPrintOut, {}, w, shipLine());
         },
         Recipe::Template},
        {"sales receiving note",
         [&](const QString& m) {
             auto w = weighed(m);
             return OVPrintSalesReceipt(kPrintOut, {}, w, goodsLine());
         },
         Recipe::Hidden, QStringLiteral("(补打)")},
        // The delivery notes take their reprint mark from the mode, never from the weighing.
        {"sales pickup",
         [&](const QString& m) {
             // The weighing carries 补打 in all four runs, so a note that read it from there would
             // show a mark on its first print too. The text under test goes in as the mode, and an
             // empty one is replaced by kPrintOut.
             auto w = weighed(QStringLiteral("补打"));
             return OVPrintDeliveryNote(m.isEmpty() ? kPrintOut : m, {}, w, goodsLine(), {});
         },
         Recipe::EmptiedMarkRow2},
        {"warehouse transfer",
         [&](const QString& m) {
             auto w = weighed(QStringLiteral("补打"));
             return OVPrintTransferNote(m.isEmpty() ? kPrintOut : m, {}, w, goodsLine(), {});
         },
         Recipe::EmptiedMarkRow2},
        {"re-check",
         [&](const QString& m) {
             auto w = weighed(m);
             return OVPrintRecheckTicket(kPrintOut, {}, w);
         },
         Recipe::EmptiedMarkRow2},
        {"stainless scrap",
         [&](const QString& m) {
             TITWhWeigh w = weighRecord();
             w.reprintMark = m;
             return ITWhWeighPrintStainlessSlip(kPrintOut, {}, w);
         },
         Recipe::MarkOnly},
        {"iron assessment",
         [&](const QString& m) {
             TITWhWeigh w = weighRecord();
             w.reprintMark = m;
             return ITWhWeighPrintIronSlip(kPrintOut, {}, w, assessment(1));
         },
         Recipe::MarkOnly},
        {"shift tare",
         [&](const QString& m) {
             TITBaseClassWeigh s = shiftTare();
             s.reprintMark = m;
             return ITBaseClassWeighPrintSlip(kPrintOut, {}, s);
         },
         Recipe::Moved},
        {"phase-2 outside ship gross",
         [&](const QString& m) {
             auto w = weighed(m);
             return PT2PrintOutsideShipGrossTicket(kPrintOut, {}, w, phase2ShipLine());
         },
         Recipe::MovedMarked},
        {"phase-2 inside ship gross",
         [&](const QString& m) {
             auto w = weighed(m);
             return PT2PrintInsideShipGrossTicket(kPrintOut, {}, w, phase2ShipLine());
         },
         Recipe::MovedMarked},
        {"phase-2 outside ship",
         [&](const QString& m) {
             auto w = weighed(m);
             return PT2PrintOutsideShipTicket(kPrintOut, {}, w, phase2ShipLine());
         },
         Recipe::Template},
        {"phase-2 inside ship",
         [&](const QString& m) {
             auto w = weighed(m);
             return PT2PrintInsideShipTicket(kPrintOut, {}, w, phase2ShipLine());
         },
         Recipe::Template},
        {"phase-2 transfer gross",
         [&](const QString& m) {
             auto w = weighed(m);
             return PT2PrintTransferGrossTicket(kPrintOut, {}, w, phase2Inside());
         },
         Recipe::MovedMarked},
        {"phase-2 issue",
         [&](const QString& m) {
             auto w = weighed(m);
             return PT2PrintIssueTicket(kPrintOut, {}, w, phase2Inside());
         },
         Recipe::Hidden},
    };
    // The template's company text differs from the configured 示例水泥, which lets the test tell a row
    // that was filled from one that was left alone.
    fake.state().templateCells[Cell(1, 1)] = QStringLiteral("公司");
    fake.state().templateCells[Cell(2, 1)] = QStringLiteral("标题");
    // The blanks around the name must not reach the ticket; expectedTitle holds it trimmed.
    UnitOrvane::OVConfig_printCompany.configName = QStringLiteral("  示例水泥 ");
    for (const Case& c : cases) {
        for (const bool subtitleOff : {true, false}) {
            for (const bool reprint : {true, false}) {
                SCOPED_TRACE(std::string(c.name) + (subtitleOff ? ", printSubTitle 0" : ", printSubTitle 1") +
                             (reprint ? ", reprint" : ", first print"));
                // " 0 " has to switch the subtitle off just as "0" would, so the value is trimmed
                // before it is compared.
                UnitOrvane::OVConfig_printSubTitle.configName =
                    subtitleOff ? QStringLiteral(" 0 ") : QStringLiteral("1");
                // Heights recorded by an earlier run would otherwise make row 2 look hidden in a
                // run that never touched it.
                fake.state().rowHeights.clear();
                // The mark comes with blanks around it and still has to print as plain （补打）, so it
                // is recognised after trimming. For the delivery notes the same holds for the
                // mode.
                ASSERT_TRUE(c.print(reprint ? QStringLiteral(" 补打 ") : QString()));
                const Title t = expectedTitle(c.recipe, subtitleOff, reprint ? c.mark : QString());
                EXPECT_EQ(fake.state().cell(1, 1), t.row1);
                EXPECT_EQ(fake.state().cell(2, 1), t.row2);
                // A row whose height was never set yields -1 here, so only an explicit height of 0
                // counts as hidden.
                EXPECT_EQ(fake.state().rowHeights.value(2, -1) == 0, t.row2Hidden);
            }
        }
    }

    // Without a company the company line keeps the template's text; "补打," is no reprint mark.
    UnitOrvane::OVConfig_printCompany.configName = QStringLiteral("  ");
    // An empty printSubTitle means on. If it counted as 0, the re-check ticket would empty row 2,
    // and the 标题 expected below would be missing.
    UnitOrvane::OVConfig_printSubTitle.configName.clear();
    TOVBaseWeight w = weighing();
    w.reprintMark = QStringLiteral("补打,");
    ASSERT_TRUE(OVPrintRecheckTicket(kPrintOut, {}, w));
    EXPECT_EQ(fake.state().cell(1, 1), QStringLiteral("公司"));
    EXPECT_EQ(fake.state().cell(2, 1), QStringLiteral("标题"));
}

// ---- QR code ---------------------------------------------------------------------------------------------------

TEST_F(TT, QrCodeFileNamePlacingAndRemoval) {
    fake.state().columnWidth = 100.0 / 3; // A15:C20: 100 wide, 60 high
    fake.state().rowHeight = 10;
    // The seconds are counted as if the clock reading were UTC. The stamp is the same for all
    // cases, so the expected names differ only in the part made from the number.
    const qint64 stamp = QDateTime(QDate(2026, 12, 15), QTime(10, 20, 30), Qt::UTC).toSecsSinceEpoch();
    const QString excel = UnitOrvane::ExcelDir();
    struct Case {
        const char* name;
        QString arriveNo;
        QString file;
    };
    // Dots, slashes, reserved and control characters become one underscore each: the six
    // characters of "../../" give six underscores, and the slash after etc a seventh. In the long
    // case "a" and 49 of the 60 characters remain, which is 1 + 49 × 2 = 99 UTF-16 units; a 50th
    // would end at 101, and half a character is never kept.
    const Case cases[] = {
        {"plain number", QStringLiteral(" CZ001 "), QStringLiteral("CZ001-%1.bmp").arg(stamp)},
        {"path characters", QStringLiteral("../../etc/x"), QStringLiteral("______etc_x-%1.bmp").arg(stamp)},
        {"reserved and control characters", QStringLiteral("a:b*c?\"d<e>f|g\th"),
         QStringLiteral("a_b_c__d_e_f_g_h-%1.bmp").arg(stamp)},
        {"nothing but dots", QStringLiteral(".."), QStringLiteral("__-%1.bmp").arg(stamp)},
        {"a slash alone", QStringLiteral("/"), QStringLiteral("_-%1.bmp").arg(stamp)},
        {"long, of characters beyond 16 bits: cut whole",
         QStringLiteral("a") + QStringLiteral("𠀀").repeated(60),
         QStringLiteral("a") + QStringLiteral("𠀀").repeated(49) + QStringLiteral("-%1.bmp").arg(stamp)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.state().pictures.clear();
        TOVBaseWeight w = weighing();
        w.arriveNo = c.arriveNo;
        ASSERT_TRUE(OVPrintArriveTicket(kPrintOut, {}, w));
        ASSERT_EQ(fake.state().pictures.size(), 1u);
        const Fakes::RecordedPicture& p = fake.state().pictures[0];
        EXPECT_EQ(p.file, excel + QLatin1Char('/') + c.file);
        // The QR text carries the number trimmed but otherwise unchanged: "../../etc/x" stays as
        // it is in the code, while the file name shows underscores. Only the file name is cleaned.
        EXPECT_EQ(qrCodes(),
                  QList<QByteArray>{(w.arriveNo.trimmed() + QStringLiteral(",粤A12345,40.25,1号磅")).toUtf8()});
        // With the aspect ratio locked, setting the width would also change the height, and the
        // two could not be set one after the other.
        EXPECT_FALSE(p.lockAspect);
        EXPECT_NEAR(p.rect.left, 5, 1e-9);
        // The 14 rows above row 15 take 14 × 10 = 140, and the picture starts 5 below that. Being
        // 54 high it ends at 199, just inside the area, which ends at 200.
        EXPECT_NEAR(p.rect.top, 14 * 10 + 5, 1e-9);
        EXPECT_NEAR(p.rect.width, 54, 1e-9);
        EXPECT_NEAR(p.rect.height, 54, 1e-9);
        // The picture file exists only while the ticket is being printed; the recorded name is all
        // that remains of it.
        EXPECT_TRUE(qrFiles().isEmpty());
    }

    // A number too long for a file name keeps its start.
    fake.state().pictures.clear();
    TOVBaseWeight w = weighing();
    w.arriveNo = QString(300, QLatin1Char('9'));
    ASSERT_TRUE(OVPrintArriveTicket(kPrintOut, {}, w));
    ASSERT_EQ(fake.state().pictures.size(), 1u);
    // Many file systems limit a name to 255 bytes, so the length is measured in UTF-8 and includes
    // the stamp and the extension.
    EXPECT_LE(QFileInfo(fake.state().pictures[0].file).fileName().toUtf8().size(), 255);

    // A file of the same name that the ticket did not make is neither overwritten nor removed.
    const QString other = excel + QStringLiteral("/CZ001-%1.bmp").arg(stamp);
    ASSERT_TRUE(TestSupport::writeFile(other, QByteArray("not ours")));
    fake.state().pictures.clear();
    w = weighing();
    ASSERT_TRUE(OVPrintArriveTicket(kPrintOut, {}, w));
    ASSERT_EQ(fake.state().pictures.size(), 1u);
    EXPECT_EQ(fake.state().pictures[0].file, excel + QStringLiteral("/CZ001-%1_2.bmp").arg(stamp));
    EXPECT_EQ(TestSupport::readFile(other), QByteArray("not ours"));
    // The foreign file is the one left over, which shows that the ticket's own _2 file was removed
    // after printing.
    EXPECT_EQ(qrFiles(), QStringList{QFileInfo(other).fileName()});
    // Must go before the next check, which expects no picture files at all.
    QFile::remove(other);

    // The picture file is removed also when placing it fails.
    fake.state().failOn = QStringLiteral("setPictureTop");
    w = weighing();
    EXPECT_FALSE(OVPrintArriveTicket(kPrintOut, {}, w));
    EXPECT_TRUE(qrFiles().isEmpty());
}

// Four tickets print their QR code only when the setting is exactly "1". Otherwise no picture is
// inserted, and the rows reserved for it get a new height.
TEST_F(TT, QrCodeOfTheCardTicketsFollowsItsSetting) {
    struct Case {
        const char* setting;
        bool printed;
    };
    // " 1" counts as off because this setting is compared without trimming.
    const Case settings[] = {{"1", true}, {" 1", false}, {"", false}, {"0", false}};
    struct Ticket {
        const char* name;
        std::function<bool()> print;
        // The rows reserved for the code: 20 to 25 on the ship weighing ticket, 15 to 20 on the
        // other three.
        int firstRow, lastRow;
    };
    const Ticket tickets[] = {
        {"internal-transfer gross",
         [] {
             TOVBaseWeight w = weighing();
             return OVPrintTransferGrossTicket(kPrintOut, {}, w, insideWeighing());
         },
         15, 20},
        {"internal-transfer weighing",
         [] {
             TOVBaseWeight w = weighing();
             return OVPrintTransferTicket(kPrintOut, {}, w, insideWeighing());
         },
         15, 20},
        {"ship gross",
         [] {
             TOVBaseWeight w = weighing();
             return OVPrintShipGrossTicket(kPrintOut, {}, w, shipLine());
         },
         15, 20},
        {"ship weighing",
         [] {
             TOVBaseWeight w = weighing();
             return OVPrintShipTicket(kPrintOut, {}, w, shipLine());
         },
         20, 25},
    };
    for (const Ticket& t : tickets) {
        for (const Case& s : settings) {
            SCOPED_TRACE(std::string(t.name) + " with [" + s.setting + "]");
            UnitOrvane::OVConfig_qrcodeInternalTransfer.configName = QString::fromUtf8(s.setting);
            fake.state().pictures.clear();
            // The check below asks whether a height was set at all, so entries from the ticket
            // printed before have to go first.
            fake.state().rowHeights.clear();
            fake.state().calls.clear();
            ASSERT_TRUE(t.print());
            EXPECT_EQ(fake.state().pictures.size(), s.printed ? 1u : 0u);
            for (int row = t.firstRow; row <= t.lastRow; ++row) {
                // Heights are touched only when the code is left out; a printed code leaves the
                // template's rows as they are.
                EXPECT_EQ(fake.state().rowHeights.contains(row), !s.printed) << row;
            }
            EXPECT_TRUE(qrFiles().isEmpty());
            if (!s.printed) {
                // Looks at the calls as well as the resulting pictures, so an insertion that was
                // attempted and then undone would also be noticed.
                EXPECT_FALSE(fake.state().calls.join(QLatin1Char('\n')).contains(QStringLiteral("insertPicture")));
            }
        }
    }
}

// ---- formats ---------------------------------------------------------------------------------------------------

TEST(TransferTicketFormats, WeightsAndImpurities) {
    // Weights keep up to four decimals without trailing zeros, and unreadable text gives "0".
    // Impurities are divided by 1000 and keep up to five decimals; zero, negative and unreadable
    // input gives an empty text. So 18.12345 becomes 18.1235 as a weight and 0.01812 as an
    // impurity.
    struct Case {
        const char* text;
        const char* weight;
        const char* impurity;
    };
    const Case cases[] = {
        {"abc", "0", ""},
        {"12.50", "12.5", "0.0125"},
        {" 1234 ", "1234", "1.234"},
        {"0", "0", ""},
        {"-5", "-5", ""},
        {"x", "0", ""},
        {"", "0", ""},
        {"850", "850", "0.85"},
        {"18.12345", "18.1235", "0.01812"},
        {"0.4", "0.4", "0.0004"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TransferTicket::weight(QString::fromUtf8(c.text)), QString::fromUtf8(c.weight));
        EXPECT_EQ(TransferTicket::impurity(QString::fromUtf8(c.text)), QString::fromUtf8(c.impurity));
    }
    // The order of the arguments does not matter: the larger value is the gross weight and the
    // smaller the tare. Equal values serve as both.
    EXPECT_EQ(TransferTicket::grossTare(QStringLiteral("12.5"), QStringLiteral("40.25")).gross,
              QStringLiteral("40.25"));
    EXPECT_EQ(TransferTicket::grossTare(QStringLiteral("40.25"), QStringLiteral("12.5")).tare, QStringLiteral("12.5"));
    EXPECT_EQ(TransferTicket::grossTare(QStringLiteral("7"), QStringLiteral("7")).gross, QStringLiteral("7"));
}

// Truck weighings come in either order, loaded or empty first, so rows 8 and 9 must show 40.25 as
// gross and 12.5 as tare both times.
TEST_F(TT, ExitTicketWeightsOnEitherOrder) {
    for (const bool loadedFirst : {true, false}) {
        SCOPED_TRACE(loadedFirst ? "loaded first" : "empty first");
        TOVBaseWeight w = weighing();
        w.arriveWeighAmount = loadedFirst ? QStringLiteral("40.25") : QStringLiteral("12.5");
        w.leaveWeighAmount = loadedFirst ? QStringLiteral("12.5") : QStringLiteral("40.25");
        // An unreadable net quantity is printed as 0吨 in row 10 and does not make the ticket fail.
        w.realQuantity = QStringLiteral("abc");
        ASSERT_TRUE(OVPrintLeaveTicket(kPrintOut, {}, w));
        EXPECT_EQ(fake.state().cell(8, 2), QStringLiteral("40.25吨"));
        EXPECT_EQ(fake.state().cell(9, 2), QStringLiteral("12.5吨"));
        EXPECT_EQ(fake.state().cell(10, 2), QStringLiteral("0吨"));
    }
}

// ---- failures --------------------------------------------------------------------------------------------------

TEST_F(TT, FailuresLeaveTheirReasonInTheMessageAndTheErrorLog) {
    {
        fake.state().createFails = true;
        fake.state().createError = QStringLiteral("办公软件无法启动");
        TOVBaseWeight w = weighing();
        EXPECT_FALSE(OVPrintLeaveTicket(kPrintOut, {}, w));
        // The operator gets a fixed text without the cause. The cause, 办公软件无法启动, is looked for in
        // the error log below.
        EXPECT_EQ(w.msg, QStringLiteral("创建Excel对象失败！请确认已经安装EXCEL!"));
        EXPECT_EQ(w.code, -1);
        EXPECT_TRUE(errorLog().contains(QStringLiteral("出场过磅单(CZ001)创建Excel对象失败")))
            << errorLog().toStdString();
        EXPECT_TRUE(errorLog().contains(QStringLiteral("办公软件无法启动")));
        // Without this reset the next block would already fail on creating the spreadsheet and
        // never reach printOut.
        fake.state().createFails = false;
    }
    {
        fake.state().failOn = QStringLiteral("printOut");
        TITBaseClassWeigh s = shiftTare();
        EXPECT_FALSE(ITBaseClassWeighPrintSlip(kPrintOut, QStringLiteral("Gone"), s));
        // Only the start of the message is fixed, as the rest is the reason given by the
        // spreadsheet. The log entry checked below names the shift tare by its plate 粤B1 instead
        // of a number.
        EXPECT_TRUE(s.msg.startsWith(QStringLiteral("班次皮重打印失败:"))) << s.msg.toStdString();
        EXPECT_EQ(s.code, -1);
        EXPECT_TRUE(errorLog().contains(QStringLiteral("班次皮重(粤B1)打印失败:refused: printOut 1 [Gone]")));
        // After a failed print the spreadsheet application is ended, so no instance stays behind.
        EXPECT_TRUE(fake.state().quit);
        EXPECT_EQ(s.printTime, kPrintTime);
    }
}

} // namespace
