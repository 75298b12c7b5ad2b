#pragma once
// The ticket engine: every ticket the station prints is a fresh workbook made
// from a template in the spreadsheet application, filled, then printed,
// previewed or left open on the screen. A ticket routine makes its checks,
// then hands the engine its template, caption, output settings and a fill
// step that writes the cells, hides rows and places pictures.

#include "platform/spreadsheet/SpreadsheetApp.h"

#include <QString>

#include <functional>

namespace TicketEngine {

inline const QString NoPlateText = QStringLiteral("没有车牌号,");
inline const QString NoArriveNoText = QStringLiteral("没有称重序号,");
inline const QString CreateFailedText = QStringLiteral("创建Excel对象失败！请确认已经安装EXCEL!");
inline const QString ReprintMark = QStringLiteral("补打");

// Folder + "/" + template name + ".xlsx".
QString templatePath(const QString& folder, const QString& templateName);

// The texts of the failed checks in the order plate, weighing number,
// template ("没有" + template name + "的Excel模板！"); empty when all pass.
QString checkTexts(const QString& carNo, const QString& arriveNo, const QString& templateFolder,
                   const QString& templateName, const QString& noArriveNoText = NoArriveNoText);

// Output modes, compared without regard to case: "Excelout" and "out" leave
// the workbook open on the screen, "Preview" shows the print preview, any
// other text prints one copy.
bool leavesOpen(const QString& mode);
bool isPreview(const QString& mode);

// How a square picture is put into a cell range: its left and top edges lie
// `offset` points inside the range, its side is the range's smaller side less
// `shrink` points; a centred square is moved to the middle of the longer side.
struct SquarePlacement {
    double offset = 3;
    double shrink = 4;
    bool centred = false;
};
inline constexpr SquarePlacement BillQrPlacement{3, 4, false};
inline constexpr SquarePlacement TransferQrPlacement{5, 6, false};
inline constexpr SquarePlacement CentredQrPlacement{5, 6, true};

// The active ticket sheet while a ticket is filled. Calls that fail throw
// Spreadsheet::SpreadsheetError, which ends the ticket.
class TicketSheet final {
public:
    explicit TicketSheet(Spreadsheet::SpreadsheetApp& app) : m_app(app) {}

    QString text(int row, int column);
    void set(int row, int column, const QString& text);
    // The cell's current text (the template's label) followed by text.
    void append(int row, int column, const QString& text);
    void hideRow(int row);
    void hideRows(int firstRow, int lastRow);
    int mergeAreaColumns(int row, int column);
    Spreadsheet::Rect range(int row1, int column1, int row2, int column2);

    // Inserts the picture file and places it as a square in the range.
    void placeSquarePicture(const QString& fileName, int row1, int column1, int row2, int column2,
                            const SquarePlacement& placement);
    // Inserts the picture file with its aspect ratio unlocked and its own size,
    // its top-left corner at the given offsets from the range's corner.
    void placePictureAt(const QString& fileName, int row1, int column1, int row2, int column2, double leftOffset,
                        double topOffset);

    Spreadsheet::SpreadsheetApp& app() { return m_app; }

private:
    Spreadsheet::SpreadsheetApp& m_app;
};

using Fill = std::function<void(TicketSheet&)>;

struct Job {
    QString templatePath;
    QString caption;
    QString printer; // passed as it is; blank means the default printer
    QString mode;
};

enum class Status {
    Done,         // printed, previewed or left open
    CreateFailed, // no spreadsheet application could be started
    Failed,       // the workbook could not be made, filled or output
};

struct Outcome {
    Status status = Status::Failed;
    QString error; // the reason, for the record's message and the error log
    bool ok() const { return status == Status::Done; }
};

// Starts the spreadsheet application, makes the workbook from the template,
// keeps its worksheet "sheet1" alone, sets the caption, fills it, outputs it by
// mode and closes it (not when it is left open). Never throws.
Outcome run(const Job& job, const Fill& fill);

// The QR picture of a ticket: a file in folder named after the weighing number,
// "-", the local time as seconds since 1970 (read as if it were UTC) and
// ".bmp". The number is made safe for a file name first; empty when it cannot
// be (then the ticket goes without the picture).
QString qrFileName(const QString& folder, const QString& arriveNo);

// Makes the QR picture file of text, places it in the range and deletes it
// again. A picture that cannot be made is left out; a failure to place it
// ends the ticket like any other sheet failure. The file never outlives the call.
void placeQrCode(TicketSheet& sheet, const QString& fileName, const QString& text, int row1, int column1, int row2,
                 int column2, const SquarePlacement& placement);

// The cells a picture is placed in (both corners included).
struct CellRange {
    int row1, column1, row2, column2;
};
// The same, with the range chosen once the picture file exists (a ticket
// whose template decides where its code goes, and what it hides then).
void placeQrCode(TicketSheet& sheet, const QString& fileName, const QString& text,
                 const std::function<CellRange(TicketSheet&)>& chooseRange, const SquarePlacement& placement);

} // namespace TicketEngine
