// The ticket engine against a recording spreadsheet application.

#include "backend/TicketEngine.h"

#include "platform/clock/Clock.h"
#include "tests/common/TestSupport.h"
#include "tests/fakes/QrDecode.h"
#include "tests/fakes/RecordingSpreadsheet.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <ostream>

// Readable texts in failure messages.
static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

using Fakes::RecordingSpreadsheet;
using TicketEngine::Job;
using TicketEngine::Status;
using TicketEngine::TicketSheet;

// Nothing in these tests creates the template file; its path only has to reach the recording
// application. An empty printer stands for the default one.
Job job(const QString& mode, const QString& printer = {}) {
    return Job{QStringLiteral("/templates/t.xlsx"), QStringLiteral("装货单"), printer, mode};
}

TEST(TicketEngine, ChecksAreJoinedInOrderPlateNumberTemplate) {
    // The folder exists but holds no template yet, so the third complaint appears until the file
    // is written further down.
    const QString folder = TestSupport::programDir() + QStringLiteral("/Excel");
    QDir().mkpath(folder);
    EXPECT_EQ(TicketEngine::checkTexts(QStringLiteral("  "), QString(), folder, QStringLiteral("03卸货单")),
              QStringLiteral("没有车牌号,没有称重序号,没有03卸货单的Excel模板！"));
    // The optional last argument replaces the default complaint about a missing number. The plate
    // is present here, so its part drops out and the others keep their order.
    EXPECT_EQ(TicketEngine::checkTexts(QStringLiteral("A1"), QStringLiteral(" "), folder, QStringLiteral("x"),
                                       QStringLiteral("没有称重单号,")),
              QStringLiteral("没有称重单号,没有x的Excel模板！"));
    // One byte of content is enough: the check looks for a file named after the template with
    // ".xlsx" added, not for a readable workbook. With nothing to complain about the result is
    // empty.
    ASSERT_TRUE(TestSupport::writeFile(folder + QStringLiteral("/03卸货单.xlsx"), "x"));
    EXPECT_EQ(TicketEngine::checkTexts(QStringLiteral("A1"), QStringLiteral("N1"), folder, QStringLiteral("03卸货单")),
              QString());
}

TEST(TicketEngine, CreationFailureCarriesTheReasonAndTouchesNothingElse) {
    RecordingSpreadsheet fake;
    fake.state().createFails = true;
    fake.state().createError = QStringLiteral("办公软件无法启动");
    bool filled = false;
    const TicketEngine::Outcome out =
        TicketEngine::run(job(QStringLiteral("PrintOut")), [&](TicketSheet&) { filled = true; });
    EXPECT_EQ(out.status, Status::CreateFailed);
    EXPECT_EQ(out.error, QStringLiteral("办公软件无法启动"));
    EXPECT_FALSE(filled);
    // One attempt and no retry. The count includes attempts that fail.
    EXPECT_EQ(fake.state().created, 1);
}

TEST(TicketEngine, KeepsSheet1AloneThenCaptionFillAndPrint) {
    RecordingSpreadsheet fake;
    // The wanted sheet is second and in capitals, so it must be found without regard to case, and
    // there are sheets to delete on both sides of it. Deleting sheet 1 moves SHEET1 to the front;
    // sheet 2 is then deleted twice, because the next sheet slides into the freed place. Counting
    // upwards instead would skip one.
    fake.state().templateSheets = {QStringLiteral("封面"), QStringLiteral("SHEET1"), QStringLiteral("Sheet2"),
                                   QStringLiteral("备注")};
    const TicketEngine::Outcome out =
        TicketEngine::run(job(QStringLiteral("PrintOut"), QStringLiteral("TicketPrinter")),
                          [](TicketSheet& s) { s.set(3, 2, QStringLiteral("B1")); });
    ASSERT_TRUE(out.ok()) << out.error.toStdString();
    ASSERT_EQ(fake.state().sheets.size(), 1u);
    EXPECT_EQ(fake.state().sheets[0].name, QStringLiteral("SHEET1"));
    EXPECT_EQ(fake.state().cell(3, 2), QStringLiteral("B1"));
    EXPECT_EQ(fake.state().caption, QStringLiteral("装货单"));
    EXPECT_EQ(fake.state().printer, QStringLiteral("TicketPrinter"));
    EXPECT_EQ(fake.state().copies, 1);
    // The order of the procedure: invisible, workbook, sheets, caption, cells, saved, print, shut down.
    const QStringList expected{QStringLiteral("setVisible 0"),         QStringLiteral("addWorkbook /templates/t.xlsx"),
                               QStringLiteral("activateSheet sheet1"), QStringLiteral("setDisplayAlerts 0"),
                               QStringLiteral("activateSheet 1"),      QStringLiteral("deleteSheet 1"),
                               QStringLiteral("activateSheet 2"),      QStringLiteral("deleteSheet 2"),
                               QStringLiteral("activateSheet 2"),      QStringLiteral("deleteSheet 2"),
                               QStringLiteral("setDisplayAlerts 1"),   QStringLiteral("activateSheet SHEET1"),
                               QStringLiteral("setCaption 装货单"),    QStringLiteral("setCellText 3,2=B1"),
                               QStringLiteral("setWorkbookSaved 1"),   QStringLiteral("printOut 1 [TicketPrinter]"),
                               QStringLiteral("setVisible 0"),         QStringLiteral("setWorkbookSaved 1"),
                               QStringLiteral("closeWorkbooks"),       QStringLiteral("quit")};
    // The lists must match exactly, so an extra call fails as well. Alerts are off only around the
    // deletions, which would otherwise ask for confirmation. The workbook is marked saved before
    // printing and again before closing, so that quitting raises no question about unsaved
    // changes.
    EXPECT_EQ(fake.state().calls, expected);
}

TEST(TicketEngine, ModesAreComparedWithoutRegardToCase) {
    struct Case {
        const char* mode;
        bool leftOpen, previewed, printed;
    };
    // "ExcelOut" and "Out" leave the workbook open and "Preview" previews, in whatever case.
    // Anything else prints, including an empty mode and "Excel out", whose inner space stops it
    // from matching.
    const Case cases[] = {
        {"ExcelOut", true, false, false}, {"excelout", true, false, false}, {"OUT", true, false, false},
        {"PREVIEW", false, true, false},  {"PrintOut", false, false, true}, {"Excel out", false, false, true},
        {"", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        RecordingSpreadsheet fake;
        // An empty fill function is allowed; the ticket then goes out as the template stands.
        EXPECT_TRUE(TicketEngine::run(job(QString::fromUtf8(c.mode)), {}).ok());
        EXPECT_EQ(fake.state().leftOpen, c.leftOpen);
        EXPECT_EQ(fake.state().previewed, c.previewed);
        EXPECT_EQ(fake.state().printed, c.printed);
        // A preview must also end invisible, so only a workbook left open may still be showing.
        EXPECT_EQ(fake.state().visible, c.leftOpen);
        EXPECT_EQ(fake.state().quit, !c.leftOpen); // a workbook left open is never closed
    }
}

TEST(TicketEngine, BlankPrinterPrintsOnTheDefaultAndANamedOneIsPassedAsItIs) {
    {
        RecordingSpreadsheet fake;
        // A printer name of spaces alone is passed on as an empty name.
        EXPECT_TRUE(TicketEngine::run(job(QStringLiteral("PrintOut"), QStringLiteral("   ")), {}).ok());
        EXPECT_TRUE(fake.state().calls.contains(QStringLiteral("printOut 1 []")));
    }
    {
        RecordingSpreadsheet fake;
        // The leading space is kept, so this is a different name from "TicketPrinter". The print
        // call is made and recorded, but nothing is printed.
        const auto out = TicketEngine::run(job(QStringLiteral("PrintOut"), QStringLiteral(" TicketPrinter")), {});
        EXPECT_EQ(out.status, Status::Failed); // no queue of that name: an error, never the default
        EXPECT_TRUE(fake.state().calls.contains(QStringLiteral("printOut 1 [ TicketPrinter]")));
        EXPECT_FALSE(fake.state().printed);
    }
}

// What decides is whether the application was visible when the error came. An invisible one would
// linger with nobody able to close it, so it is shut down; a visible one is left to the user.
TEST(TicketEngine, AThrowHalfWayQuitsAnInvisibleApplicationAndLeavesAVisibleOneOpen) {
    {
        RecordingSpreadsheet fake;
        // The failing call is the second of three cells. Its text must show up in the error, and
        // the third cell must never be written.
        fake.state().failOn = QStringLiteral("setCellText 4,2");
        const auto out = TicketEngine::run(job(QStringLiteral("PrintOut")), [](TicketSheet& s) {
            s.set(3, 2, QStringLiteral("a"));
            s.set(4, 2, QStringLiteral("b"));
            s.set(5, 2, QStringLiteral("c"));
        });
        EXPECT_EQ(out.status, Status::Failed);
        EXPECT_TRUE(out.error.contains(QStringLiteral("setCellText 4,2"))) << out.error.toStdString();
        EXPECT_FALSE(fake.state().calls.contains(QStringLiteral("setCellText 5,2=c")));
        EXPECT_FALSE(fake.state().printed);
        EXPECT_TRUE(fake.state().quit);
        // After a failure the workbook is still marked saved before quitting, so no save question
        // can block an application nobody sees. The normal path also closes the workbooks in
        // between; this one goes straight to quit.
        EXPECT_EQ(fake.state().calls.mid(fake.state().calls.size() - 2),
                  (QStringList{QStringLiteral("setWorkbookSaved 1"), QStringLiteral("quit")}));
    }
    {
        RecordingSpreadsheet fake;
        // Preview mode shows the application before it calls the preview, so this error finds it
        // visible and it must stay open.
        fake.state().failOn = QStringLiteral("printPreview");
        EXPECT_EQ(TicketEngine::run(job(QStringLiteral("Preview")), {}).status, Status::Failed);
        EXPECT_TRUE(fake.state().visible);
        EXPECT_FALSE(fake.state().quit);
        EXPECT_TRUE(fake.state().leftOpen);
    }
    {
        RecordingSpreadsheet fake;
        // No sheet bears the expected name. The error names it, and since the application is still
        // invisible at that point, it is shut down.
        fake.state().templateSheets = {QStringLiteral("Data")};
        const auto out = TicketEngine::run(job(QStringLiteral("PrintOut")), {});
        EXPECT_EQ(out.status, Status::Failed);
        EXPECT_TRUE(out.error.contains(QStringLiteral("sheet1")));
        EXPECT_TRUE(fake.state().quit);
    }
}

TEST(TicketEngine, AppendReadsTheLabelAndHiddenRowsGetHeightZero) {
    RecordingSpreadsheet fake;
    // The label comes from the template, not from the fill, so append has to read the cell before
    // writing. Cells are keyed by row, then column.
    fake.state().templateCells[Fakes::Cell(2, 1)] = QStringLiteral("装货单");
    EXPECT_TRUE(TicketEngine::run(job(QStringLiteral("PrintOut")), [](TicketSheet& s) {
                    s.append(2, 1, QStringLiteral("（补打）"));
                    // Both ends are included: rows 15, 16 and 17.
                    s.hideRows(15, 17);
                }).ok());
    EXPECT_EQ(fake.state().cell(2, 1), QStringLiteral("装货单（补打）"));
    EXPECT_EQ(fake.state().rowHeights, (QMap<int, double>{{15, 0}, {16, 0}, {17, 0}}));
}

TEST(TicketEngine, SquarePicturePlacement) {
    const QString file = TestSupport::programDir() + QStringLiteral("/p.bmp");
    // Two bytes will do, since position and size come from the cell range and not from the
    // picture.
    ASSERT_TRUE(TestSupport::writeFile(file, "BM"));
    // Bill: 3 points in from the corner, side 4 less than the shorter edge, so 100 x 60 gives 103,
    // 63 and 56. Transfer: 5 in and 6 less, so 80 gives 85 and 74. Centred: also 5 in and 6 less,
    // but the longer direction is centred by whole points. For a width of 100.5, (100.5 - 54) / 2
    // = 23.25 is cut to 23 and left is 123.5.
    struct Case {
        double columnWidth, rowHeight;
        TicketEngine::SquarePlacement placement;
        double left, top, side;
    };
    // One cell at row 2, column 2: the range lies one column and one row in.
    const Case cases[] = {
        {100, 60, TicketEngine::BillQrPlacement, 103, 63, 56},        // wide: the height decides
        {60, 100, TicketEngine::BillQrPlacement, 63, 103, 56},        // tall: the width decides
        {80, 80, TicketEngine::TransferQrPlacement, 85, 85, 74},      // square: the height
        {100, 60, TicketEngine::CentredQrPlacement, 123, 65, 54},     // centred across: 23 points in
        {60, 100, TicketEngine::CentredQrPlacement, 65, 123, 54},     // centred down
        {100.5, 60, TicketEngine::CentredQrPlacement, 123.5, 65, 54}, // the whole part of (100.5 - 54) / 2
    };
    for (const Case& c : cases) {
        RecordingSpreadsheet fake;
        fake.state().columnWidth = c.columnWidth;
        fake.state().rowHeight = c.rowHeight;
        ASSERT_TRUE(TicketEngine::run(job(QStringLiteral("PrintOut")), [&](TicketSheet& s) {
                        s.placeSquarePicture(file, 2, 2, 2, 2, c.placement);
                    }).ok());
        ASSERT_EQ(fake.state().pictures.size(), 1u);
        const Fakes::RecordedPicture& p = fake.state().pictures[0];
        // With the aspect locked, setting the width would change the height as well, and the side
        // could not be set exactly.
        EXPECT_FALSE(p.lockAspect);
        EXPECT_DOUBLE_EQ(p.rect.left, c.left);
        EXPECT_DOUBLE_EQ(p.rect.top, c.top);
        EXPECT_DOUBLE_EQ(p.rect.width, c.side);
        EXPECT_DOUBLE_EQ(p.rect.height, c.side);
    }
}

TEST(TicketEngine, QrFileNameIsMadeSafeOrLeftOut) {
    // The fixed time applies beyond this test until it is reset at the end. The checks in between
    // are EXPECTs because a failing ASSERT would return early and skip the reset.
    Clock::setForTests([] { return QDateTime(QDate(2026, 12, 15), QTime(8, 0, 5), Qt::LocalTime); });
    const QString folder = QStringLiteral("/station/Image");
    // 2026-12-15 08:00:05 read as if it were UTC.
    const QString stamp = QString::number(QDateTime(QDate(2026, 12, 15), QTime(8, 0, 5), Qt::UTC).toSecsSinceEpoch());
    // The number is trimmed, then joined to the stamp by a hyphen; its own hyphen is kept.
    EXPECT_EQ(TicketEngine::qrFileName(folder, QStringLiteral(" CZ2026-001 ")),
              folder + QStringLiteral("/CZ2026-001-") + stamp + QStringLiteral(".bmp"));
    // Each ".." and each slash becomes one underscore, so "../../" turns into four and the name
    // cannot leave the folder.
    EXPECT_EQ(TicketEngine::qrFileName(folder, QStringLiteral("../../etc/x")),
              folder + QStringLiteral("/____etc_x-") + stamp + QStringLiteral(".bmp"));
    // Colon, backslash and tab are replaced in the same way.
    EXPECT_EQ(TicketEngine::qrFileName(folder, QStringLiteral("a:b\\c\td")),
              folder + QStringLiteral("/a_b_c_d-") + stamp + QStringLiteral(".bmp"));
    // A number made up only of replaced characters gives no file name at all, and neither does one
    // of 300 digits.
    EXPECT_EQ(TicketEngine::qrFileName(folder, QStringLiteral("..")), QString());
    EXPECT_EQ(TicketEngine::qrFileName(folder, QStringLiteral("/")), QString());
    EXPECT_EQ(TicketEngine::qrFileName(folder, QString(300, QLatin1Char('9'))), QString());
    Clock::setForTests({});
}

} // namespace

namespace {

TEST(TicketEngine, QrPictureIsPlacedThenRemovedOnEveryPath) {
    const QString file = TestSupport::programDir() + QStringLiteral("/Image/N1-1.bmp");
    // Returns the fill function for run. The text is copied into it because the parameter is only
    // a reference, while the path may be captured by reference since it outlives every run below.
    const auto fill = [&](const QString& text) {
        return [&file, text](TicketSheet& s) {
            TicketEngine::placeQrCode(s, file, text, 15, 1, 20, 3, TicketEngine::BillQrPlacement);
        };
    };
    {
        RecordingSpreadsheet fake;
        ASSERT_TRUE(TicketEngine::run(job(QStringLiteral("PrintOut")), fill(QStringLiteral("01¤水泥"))).ok());
        ASSERT_EQ(fake.state().pictures.size(), 1u);
        // The fake kept the picture's bytes, so the code can be decoded after its file is gone.
        // The expected bytes show that the text is encoded as UTF-8: the sign after "01" takes two
        // bytes, C2 A4.
        EXPECT_EQ(Fakes::decodeQrCodes(QImage::fromData(fake.state().pictures[0].bytes)),
                  QList<QByteArray>{QByteArray("01\xC2\xA4") + QStringLiteral("水泥").toUtf8()});
        EXPECT_FALSE(QFile::exists(file));
    }
    {
        RecordingSpreadsheet fake;
        // Fails while the picture is being positioned, when its file has already been written. The
        // file must be removed on this path too.
        fake.state().failOn = QStringLiteral("setPictureTop");
        EXPECT_EQ(TicketEngine::run(job(QStringLiteral("PrintOut")), fill(QStringLiteral("x"))).status, Status::Failed);
        EXPECT_FALSE(QFile::exists(file));
    }
    {
        RecordingSpreadsheet fake; // a blank text makes no picture; the ticket prints without it
        EXPECT_TRUE(TicketEngine::run(job(QStringLiteral("PrintOut")), fill(QStringLiteral("  "))).ok());
        EXPECT_TRUE(fake.state().pictures.empty());
        EXPECT_TRUE(fake.state().printed);
    }
}

} // namespace
