// The printer picker's mark model, and the picker on its grid.

#include "station/core/PrinterPicker.h"
#include "platform/widgets/StringGrid.h"
#include "station/ui/UFrmLocalPrinter.h"
#include "station/ui/UMyUtilsGrid.h"
#include "tests/station/DialogTesting.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace DialogTesting;
using Station::PrinterPickerModel;

namespace {

// The blanks around the first name test the trimming. The order matters, because the tests refer
// to these printers by row number 0, 1 and 2.
const QStringList Installed{QStringLiteral(" TicketPdf "), QStringLiteral("Office"), QStringLiteral("Gate")};

// show() comes last because the starting mark follows from the rows and the printer name set
// before it.
PrinterPickerModel shown(const QString& name, const QStringList& printers = Installed) {
    PrinterPickerModel m;
    m.fill(printers);
    m.printerName = name;
    m.show();
    return m;
}

} // namespace

TEST(PrinterPicker, MarksTheFieldsPrinterAndMovesTheMark) {
    struct Case {
        const char* name;
        int marked;
        bool found;
    };
    // Names match without regard to case, so "office" marks row 1. A markedRow of -1 means no
    // mark. The empty name stands for the default printer and so counts as found, while "Gone" is
    // a real name that is not installed.
    const Case cases[] = {{"office", 1, true}, {"TicketPdf", 0, true}, {"", -1, true}, {"Gone", -1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrinterPickerModel m = shown(QString::fromUtf8(c.name));
        EXPECT_FALSE(m.confirmed);
        EXPECT_EQ(m.markedRow(), c.marked);
        EXPECT_EQ(m.printerFound(), c.found);
        EXPECT_EQ(m.rows[0].name, "TicketPdf"); // names trimmed
    }

    // At most one row is marked at a time: marking row 2 takes the mark from row 1, and toggling
    // row 2 again leaves none.
    PrinterPickerModel m = shown(QStringLiteral("Office"));
    m.toggleMark(2); // a second printer takes the mark
    EXPECT_EQ(m.markedRow(), 2);
    EXPECT_FALSE(m.rows[1].marked);
    m.toggleMark(2); // a marked cell is cleared
    EXPECT_EQ(m.markedRow(), -1);
    m.toggleMark(7); // outside: nothing
    EXPECT_EQ(m.markedRow(), -1);
}

TEST(PrinterPicker, SaveGivesTheMarkedPrinterOrTheDefault) {
    {
        PrinterPickerModel m = shown(QStringLiteral("Office"));
        m.toggleMark(0);
        // save() copies the marked row's name into printerName, so moving the mark alone does not
        // yet change the chosen printer.
        const auto r = m.save();
        EXPECT_TRUE(r.closes);
        EXPECT_TRUE(m.confirmed);
        EXPECT_EQ(m.printerName, "TicketPdf");
    }
    {
        PrinterPickerModel m = shown(QStringLiteral("Office"));
        m.toggleMark(1); // cleared: no mark
        const auto r = m.save();
        EXPECT_TRUE(r.closes);
        EXPECT_TRUE(m.confirmed);
        EXPECT_EQ(m.printerName, ""); // the default printer
    }
    {
        SCOPED_TRACE("no printer installed: one empty row that cannot be the printer");
        // An empty printer list still yields one blank row. Saving with no mark at all means the
        // default printer, but marking this blank row is refused, and selectRow names the row to
        // go back to.
        PrinterPickerModel m = shown(QString(), {});
        ASSERT_EQ(m.rows.size(), 1u);
        EXPECT_EQ(m.rows[0].name, "");
        m.toggleMark(0);
        const auto r = m.save();
        EXPECT_FALSE(r.closes);
        EXPECT_FALSE(m.confirmed);
        EXPECT_EQ(r.message, "打印机名称 不能为空！");
        EXPECT_EQ(r.selectRow, 0);
    }
    {
        PrinterPickerModel m = shown(QStringLiteral("Office"));
        // The default is taken at once, without save(), and the mark still standing on Office is
        // ignored.
        m.useDefault();
        EXPECT_TRUE(m.confirmed);
        EXPECT_EQ(m.printerName, "");
        m.cancel();
        EXPECT_FALSE(m.confirmed);
    }
}

TEST(PrinterPickerDialog, DoubleClicksMarkAndSaveReturnsThePrinter) {
    QStringList messages;
    // Message texts are collected so the test can check that none appeared. The hook is global and
    // is therefore emptied at the end of the test.
    UMyUtils::SetMessageBoxHook([&](QWidget*, const QString& text, QMessageBox::Icon) { messages << text; });
    TFrmLocalPrinter picker(Installed, nullptr);
    picker.model().printerName = QStringLiteral("gate");
    QString chosen;
    // exec() does not return until the dialog closes, so the checks and clicks are handed over
    // beforehand and run while it is open.
    ModalAnswer answer([&](QDialog&) {
        StringGrid* grid = picker.StringGrid1;
        // Grid row 0 holds the headings, so a printer's grid row is its model row plus one: Gate
        // is row 2 in the model and row 3 here. The lower-case "gate" set above still finds it.
        EXPECT_EQ(grid->cell(0, TFrmLocalPrinter::ColMark), "指定打印机");
        EXPECT_EQ(grid->cell(3, TFrmLocalPrinter::ColName), "Gate");
        EXPECT_EQ(grid->cell(3, TFrmLocalPrinter::ColMark), "√");
        EXPECT_EQ(grid->cell(1, TFrmLocalPrinter::ColNumber), "1");
        EXPECT_TRUE(picker.StatusBar2->isHidden()); // the field's printer is installed
        EXPECT_TRUE(savePicture(&picker, QStringLiteral("TFrmLocalPrinter")));
        picker.StringGrid1DblClick(2, TFrmLocalPrinter::ColName); // not the mark column: nothing
        EXPECT_EQ(grid->cell(3, TFrmLocalPrinter::ColMark), "√");
        // The same row in the mark column moves the mark from Gate to Office, which is the name
        // save returns below.
        picker.StringGrid1DblClick(2, TFrmLocalPrinter::ColMark);
        EXPECT_EQ(grid->cell(2, TFrmLocalPrinter::ColMark), "√");
        EXPECT_EQ(grid->cell(3, TFrmLocalPrinter::ColMark), "");
        tap(picker.BtnSave);
    });
    picker.exec();
    EXPECT_EQ(answer.dialogs(), 1);
    EXPECT_FALSE(answer.leftOpen());
    EXPECT_TRUE(picker.model().confirmed);
    EXPECT_EQ(picker.model().printerName, "Office");
    EXPECT_TRUE(messages.isEmpty());
    UMyUtils::SetMessageBoxHook({});
}

TEST(PrinterPickerDialog, AMissingPrinterIsPointedOutAndEscCancels) {
    TFrmLocalPrinter picker(Installed, nullptr);
    picker.model().printerName = QStringLiteral("Gone");
    ModalAnswer answer([&](QDialog&) {
        EXPECT_FALSE(picker.StatusBar2->isHidden());
        // The key goes to the grid and not to the dialog, so Esc has to cancel even when it is
        // pressed inside the list.
        key(picker.StringGrid1, Qt::Key_Escape);
    });
    picker.exec();
    EXPECT_EQ(answer.dialogs(), 1);
    EXPECT_FALSE(answer.leftOpen());
    EXPECT_FALSE(picker.model().confirmed);
}
