#pragma once
// The spreadsheet application the tickets are filled in: one application
// object per ticket, holding at most one workbook made from a template. The
// members follow the object model the ticket code was written against
// (application, workbook, worksheets, cells, rows, ranges, pictures), with
// rows and columns counted from 1 and positions and sizes in points.
//
// Every member either does its work or throws SpreadsheetError with the
// reason; nothing falls back silently (an unknown printer is an error, never
// the default printer).

#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

namespace Spreadsheet {

class SpreadsheetError final : public std::runtime_error {
public:
    explicit SpreadsheetError(const QString& reason) : std::runtime_error(reason.toStdString()), m_reason(reason) {}
    const QString& reason() const { return m_reason; }

private:
    QString m_reason;
};

// A rectangle on the sheet, in points from the sheet's top-left corner.
struct Rect {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
};

class SpreadsheetApp {
public:
    virtual ~SpreadsheetApp() = default;

    // Application.
    virtual void setVisible(bool visible) = 0;
    virtual bool visible() const = 0;
    virtual void setDisplayAlerts(bool on) = 0;
    virtual void setCaption(const QString& caption) = 0;

    // Workbooks: a new, unsaved workbook made from the template file.
    virtual void addWorkbook(const QString& templatePath) = 0;
    virtual void setWorkbookSaved(bool saved) = 0;
    virtual void closeWorkbooks() = 0;

    // Worksheets, by index from 1 or by name (names compared without regard to case).
    virtual int sheetCount() = 0;
    virtual QString sheetName(int index) = 0;
    virtual void activateSheet(int index) = 0;
    virtual void activateSheet(const QString& name) = 0;
    virtual void deleteSheet(int index) = 0;
    virtual int activeSheetIndex() = 0;

    // Cells and rows of the active sheet; every value is text.
    virtual QString cellText(int row, int column) = 0;
    virtual void setCellText(int row, int column, const QString& text) = 0;
    // A height of 0 hides the row.
    virtual void setRowHeight(int row, double points) = 0;

    // The range between two cells (both included).
    virtual Rect rangeRect(int row1, int column1, int row2, int column2) = 0;
    // Number of columns of the merged area the cell belongs to (1 when not merged).
    virtual int mergeAreaColumns(int row, int column) = 0;

    // Pictures on the active sheet. insertPicture embeds the file's picture (the
    // file may be deleted right afterwards) at its own size and returns its number.
    virtual int insertPicture(const QString& fileName) = 0;
    virtual void setPictureLockAspectRatio(int picture, bool locked) = 0;
    virtual Rect pictureRect(int picture) = 0;
    virtual void setPictureLeft(int picture, double points) = 0;
    virtual void setPictureTop(int picture, double points) = 0;
    // With the aspect ratio locked, setting one side scales the other with it.
    virtual void setPictureWidth(int picture, double points) = 0;
    virtual void setPictureHeight(int picture, double points) = 0;

    // Output of the active sheet. An empty printer name means the default printer.
    virtual void printOut(int copies, const QString& printerName) = 0;
    // Shows the print preview and returns when the user has closed it.
    virtual void printPreview() = 0;
    // Leaves the workbook open on the screen for the user; the application
    // object forgets it and closes nothing afterwards.
    virtual void leaveOpen() = 0;

    // Ends this application: the workbook, unless left open, is closed unsaved.
    virtual void quit() = 0;
};

using AppFactory = std::function<std::unique_ptr<SpreadsheetApp>(QString* error)>;

// A new application object on the office of this machine; null with the
// reason in error when no office can be started.
std::unique_ptr<SpreadsheetApp> createApp(QString* error);

// Tests put a recording fake in place of the office; an empty factory
// restores the real one.
void setAppFactoryForTests(AppFactory factory);

// Ends the office process kept ready between tickets (at program end).
void shutdownOffice();

// Starts the office on a thread of its own, so that the first ticket is as
// quick as the later ones; returns at once. done (when given) receives an
// empty text once the office is ready, else the reason, on that thread. Does
// nothing while tests put a fake in place of the office. A station without
// an office still runs; its tickets fail with the reason.
void warmUpOffice(std::function<void(const QString&)> done = {});
// Lets a warm-up still starting the office give up, and waits for it.
void finishOfficeWarmUp();

} // namespace Spreadsheet
