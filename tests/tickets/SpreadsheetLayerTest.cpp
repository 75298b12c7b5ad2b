// The spreadsheet application on the real office: the members the tickets call.

#include "tests/tickets/OfficeFixture.h"

#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QThread>

#include <csignal>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using Spreadsheet::SpreadsheetError;

// Three sheets; on "sheet1" columns of 20, 30, 25, 25 and 25 mm, rows of 5 mm, C4:D4 merged.
const char* kWorkbook = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:automatic-styles>
 <style:style style:name="c20" style:family="table-column"><style:table-column-properties style:column-width="20mm"/></style:style>
 <style:style style:name="c30" style:family="table-column"><style:table-column-properties style:column-width="30mm"/></style:style>
 <style:style style:name="c25" style:family="table-column"><style:table-column-properties style:column-width="25mm"/></style:style>
 <style:style style:name="r5" style:family="table-row"><style:table-row-properties style:row-height="5mm" style:use-optimal-row-height="false"/></style:style>
</office:automatic-styles>
<office:body><office:spreadsheet>
<table:table table:name="Cover"><table:table-row><table:table-cell office:value-type="string"><text:p>封面</text:p></table:table-cell></table:table-row></table:table>
<table:table table:name="Sheet1">
 <table:table-column table:style-name="c20"/><table:table-column table:style-name="c30"/>
 <table:table-column table:style-name="c25" table:number-columns-repeated="3"/>
 <table:table-row table:style-name="r5"><table:table-cell office:value-type="string"><text:p>车牌号：</text:p></table:table-cell></table:table-row>
 <table:table-row table:style-name="r5"><table:table-cell/></table:table-row>
 <table:table-row table:style-name="r5"><table:table-cell/></table:table-row>
 <table:table-row table:style-name="r5"><table:table-cell/><table:table-cell/>
  <table:table-cell table:number-columns-spanned="2" table:number-rows-spanned="1"/><table:covered-table-cell/></table:table-row>
 <table:table-row table:style-name="r5" table:number-rows-repeated="2"><table:table-cell/></table:table-row>
</table:table>
<table:table table:name="Notes"><table:table-row><table:table-cell/></table:table-row></table:table>
</office:spreadsheet></office:body></office:document>
)";

constexpr double kMm = 72.0 / 25.4; // points per millimetre

class SpreadsheetLayer : public TicketTests::OfficeTest {};

// One long run on one workbook. The steps build on each other: the active sheet, the hidden row
// and the picture carry over to the checks after them.
TEST_F(SpreadsheetLayer, MembersTheTicketsCall) {
    const QString book = TestSupport::programDir() + QStringLiteral("/layer.fods");
    ASSERT_TRUE(TestSupport::writeFile(book, kWorkbook));
    QString error;
    std::unique_ptr<Spreadsheet::SpreadsheetApp> app = Spreadsheet::createApp(&error);
    ASSERT_TRUE(app) << error.toStdString();

    app->setVisible(false);
    EXPECT_FALSE(app->visible());
    // A missing file must throw and still leave the application usable, since the next line opens
    // the real workbook on the same object.
    EXPECT_THROW(app->addWorkbook(TestSupport::programDir() + QStringLiteral("/missing.xlsx")), SpreadsheetError);
    app->addWorkbook(book);
    app->setCaption(QStringLiteral("装货单"));

    // Sheets by index and by name without regard to case; deleting.
    ASSERT_EQ(app->sheetCount(), 3);
    // Sheet indexes start at 1.
    EXPECT_EQ(app->sheetName(1), QStringLiteral("Cover"));
    EXPECT_THROW(app->activateSheet(QStringLiteral("nope")), SpreadsheetError);
    app->activateSheet(QStringLiteral("SHEET1"));
    // Sheet1 is the second sheet of the workbook, so finding it under the name SHEET1 must give
    // index 2.
    EXPECT_EQ(app->activeSheetIndex(), 2);
    app->activateSheet(3);
    app->deleteSheet(3);
    EXPECT_EQ(app->sheetCount(), 2);
    // Activated again by name, so the checks below do not depend on which sheet the office selects
    // after the active one is deleted.
    app->activateSheet(QStringLiteral("sheet1"));

    // Cells as text.
    EXPECT_EQ(app->cellText(1, 1), QStringLiteral("车牌号："));
    app->setCellText(1, 1, app->cellText(1, 1) + QStringLiteral("粤A12345"));
    // The trailing zeros reveal a conversion: taken as a number, the text would not keep its four
    // decimals by itself.
    app->setCellText(2, 2, QStringLiteral("12.5000"));
    EXPECT_EQ(app->cellText(1, 1), QStringLiteral("车牌号：粤A12345"));
    EXPECT_EQ(app->cellText(2, 2), QStringLiteral("12.5000")); // text, not a number

    // Ranges in points, merged areas, hidden rows.
    Spreadsheet::Rect r = app->rangeRect(2, 2, 3, 3);
    // B2:C3 begins after column A (20 mm) and row 1 (5 mm). It spans 30 + 25 = 55 mm across and
    // two rows of 5 mm down. The half point of tolerance leaves room for rounding in the office.
    EXPECT_NEAR(r.left, 20 * kMm, 0.5);
    EXPECT_NEAR(r.top, 5 * kMm, 0.5);
    EXPECT_NEAR(r.width, 55 * kMm, 0.5);
    EXPECT_NEAR(r.height, 10 * kMm, 0.5);
    // C4 and D4 are merged, so the area at C4 counts two columns; E4 belongs to no merge and
    // counts as one.
    EXPECT_EQ(app->mergeAreaColumns(4, 3), 2);
    EXPECT_EQ(app->mergeAreaColumns(4, 5), 1);
    // A height of 0 hides row 2, so the same two-row range shrinks from 10 mm to 5 mm.
    app->setRowHeight(2, 0);
    EXPECT_NEAR(app->rangeRect(2, 2, 3, 3).height, 5 * kMm, 0.5);

    // A picture embedded at its own size (200 x 100 pixels at 96 dpi), the file gone at once.
    const QString logo = TestSupport::programDir() + QStringLiteral("/logo.png");
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    ASSERT_TRUE(image.save(logo));
    const int pic = app->insertPicture(logo);
    ASSERT_TRUE(QFile::remove(logo));
    Spreadsheet::Rect p = app->pictureRect(pic);
    // 200 pixels at 96 to the inch are 200 * 72 / 96 = 150 points, and 100 pixels are 75.
    EXPECT_NEAR(p.width, 150, 0.5);
    EXPECT_NEAR(p.height, 75, 0.5);
    app->setPictureWidth(pic, 75); // aspect ratio locked: the height follows
    EXPECT_NEAR(app->pictureRect(pic).height, 37.5, 0.5);
    // The lock has to go before the height is set: with the 2:1 ratio still locked, a height of 60
    // would pull the width to 120, and the width check below expects 75.
    app->setPictureLockAspectRatio(pic, false);
    app->setPictureHeight(pic, 60);
    app->setPictureLeft(pic, r.left + 3);
    app->setPictureTop(pic, 40);
    p = app->pictureRect(pic);
    EXPECT_NEAR(p.width, 75, 0.5);
    EXPECT_NEAR(p.height, 60, 0.5);
    EXPECT_NEAR(p.left, r.left + 3, 0.5);
    EXPECT_NEAR(p.top, 40, 0.5);

    // An unknown printer is an error naming it, never the default printer.
    try {
        // A try block instead of EXPECT_THROW, because the text of the error is checked as well as
        // its type.
        app->printOut(1, QStringLiteral("NoSuchQueue"));
        ADD_FAILURE() << "printed on an unknown printer";
    } catch (const SpreadsheetError& e) {
        EXPECT_TRUE(e.reason().contains(QStringLiteral("NoSuchQueue"))) << e.reason().toStdString();
    }

    // The workbook was changed above; it is marked as saved before closing so that the changes
    // count as nothing left to save.
    app->setWorkbookSaved(true);
    app->closeWorkbooks();
    app->quit();

    // The office stays ready: the next application gets a fresh workbook.
    std::unique_ptr<Spreadsheet::SpreadsheetApp> next = Spreadsheet::createApp(&error);
    ASSERT_TRUE(next) << error.toStdString();
    next->addWorkbook(book);
    // Three sheets and the bare label show that neither the deleted sheet nor the appended plate
    // reached the file or stayed in the office.
    EXPECT_EQ(next->sheetCount(), 3);
    next->activateSheet(QStringLiteral("sheet1"));
    EXPECT_EQ(next->cellText(1, 1), QStringLiteral("车牌号："));
    next->quit();
    // The last application object is released first, so the office is killed while no ticket holds
    // it.
    next.reset();

    // An office that died between tickets is started again for the next one.
    const QByteArray pipe = "weighstation_" + QByteArray::number(getpid()) + "_";
    // Counts the processes that accepted the signal; kill returns 0 on success, so each one adds
    // 1.
    int killed = 0;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile cmd(QStringLiteral("/proc/") + pid + QStringLiteral("/cmdline"));
        // The process id of this test in the pipe name keeps the search away from offices started
        // by other programs. Entries of /proc that are no number convert to 0 and are passed over,
        // which also keeps 0 from reaching kill, where it would mean the whole process group.
        if (pid.toInt() > 0 && cmd.open(QIODevice::ReadOnly) && cmd.readAll().contains(pipe)) {
            killed += kill(pid.toInt(), SIGKILL) == 0;
        }
    }
    // Without a killed process the rest would only show an ordinary reuse of the running office,
    // not a restart.
    ASSERT_GT(killed, 0);
    // Gives the system a moment to end the killed processes, so that createApp meets an office
    // that is really gone.
    QThread::msleep(300);
    std::unique_ptr<Spreadsheet::SpreadsheetApp> revived = Spreadsheet::createApp(&error);
    ASSERT_TRUE(revived) << error.toStdString();
    revived->addWorkbook(book);
    EXPECT_EQ(revived->sheetCount(), 3);
    revived->quit();
}

} // namespace
