#pragma once
// What the transfer and ship tickets share on top of the ticket engine: each
// ticket is a short description (template, caption, folder, checks, title
// recipe, print-time cell) and, per print, the cells, hidden rows, pictures
// and template probes its records give. The common routine makes the checks,
// takes the print time by the folder's kind, fills the title rows and the
// cells, places the QR code, prints and maps every failure to the record's
// `code` and `msg` and to the error log.

#include "backend/TicketEngine.h"

#include <QString>

#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace TransferTicket {

using TicketEngine::TicketSheet;

// The folder a ticket's template is declared in. All three are the folder
// Excel beside the program; the kind decides the print time: a template of
// the weighing back-end's folder takes the server's print time when the
// record has none, the others the local time.
enum class Folder { Weighing, InternalTransfer, Phase2 };
QString folderPath(Folder folder);

// One step of the title rows (row 1, column 1: the company line; row 2,
// column 1: the subtitle line).
enum class TitleStep {
    Company,       // row 1 := the trimmed printCompany, when it is not empty
    MoveSubtitle,  // row 1 := row 2's text, row 2 := ""
    EmptySubtitle, // row 2 := ""
    HideSubtitle,  // row 2 gets height 0
    ReprintRow1,   // on a reprint, the reprint text after row 1's text
    ReprintRow2,   // on a reprint, the reprint text after row 2's text
};

// The steps with printSubTitle "0" and the steps without.
struct TitleRecipe {
    std::span<const TitleStep> subtitleOff;
    std::span<const TitleStep> otherwise;
};

inline const QString FullWidthReprint = QStringLiteral("（补打）");
inline const QString PlainReprint = QStringLiteral("(补打)");
inline const QString NoWeighNoText = QStringLiteral("没有称重单号,");

struct Position {
    int row;
    int column;
};

// The description of one ticket.
struct TicketDescription {
    QString templateName; // "进场过磅单": Excel/进场过磅单.xlsx
    QString caption;
    Folder folder;
    // The weighing-number check's text; nullopt when the ticket has none.
    std::optional<QString> noNumberText;
    TitleRecipe title;
    QString reprintText = FullWidthReprint;
    std::optional<Position> printTimeCell; // nullopt: the ticket prints no time
};

// A cell of the cell map; a value of nullopt leaves the template's cell.
struct CellWrite {
    int row;
    int column;
    std::optional<QString> value;
};

// The ticket's QR code: the text, the range it is placed in and how.
struct QrCode {
    // Tickets that print their code only when qrcodeInternalTransfer is "1";
    // otherwise no file is made and the range's rows are hidden.
    enum class Print { Always, WhenSwitchedOn };

    QrCode(QString text, int row1, int column1, int row2, int column2, Print print = Print::Always,
           TicketEngine::SquarePlacement placement = TicketEngine::TransferQrPlacement)
        : text(std::move(text)), row1(row1), column1(column1), row2(row2), column2(column2), print(print),
          placement(placement) {}

    QString text;
    int row1, column1, row2, column2;
    Print print;
    TicketEngine::SquarePlacement placement;
    // Called once the picture file exists, before it is placed: a ticket may
    // choose another range and hide rows by what its template holds.
    std::function<void(TicketSheet&, QrCode&)> chooseRange;
};

// One print of one ticket: what its records give.
struct TicketPrint {
    QString mode;
    QString printer;
    QString carNo;    // checked: "没有车牌号,"
    QString number;   // checked when the ticket has a number check
    QString arriveNo; // names the QR file and the log lines
    QString printTime;
    bool reprint = false;
    std::vector<CellWrite> cells;
    std::vector<int> hiddenRows;
    std::optional<QrCode> qr;
    // Work on the prepared sheet before the title rows (a retitled template).
    std::function<void(TicketSheet&)> beforeTitle;
    // Template probes after the title rows: may move cells, add cells and hide
    // rows, or place a picture of their own (the logo).
    std::function<void(TicketSheet&, TicketPrint&)> probe;
    // The print-time cell after the probes (they may move it).
    std::optional<Position> printTimeCell;
};

// The record fields a ticket writes.
struct Result {
    int& code;
    QString& msg;
};

// The common routine: printMode "ExcelOut" overrides the mode, code -1 and
// msg empty, the checks, the print time, the sheet, the title rows, the
// cells, the hidden rows, the QR code and the output. True when the ticket
// was printed, previewed or left open. Every failure, a failed check
// included, leaves its reason in msg and the error log.
bool print(const TicketDescription& desc, TicketPrint& ticket, Result result);

// ---- formats ---------------------------------------------------------------------------------------------------

// A weight: the trimmed text as a number (0 when it is none), "0.####".
QString weight(const QString& text);
// An impurity or deduction in kilograms, in tonnes with "0.#####"; empty when
// it is not above 0 or no number.
QString impurity(const QString& kilograms);
// The leading characters of a time that printTimeLen asks for (19 when it is
// no positive integer).
QString timeByLength(const QString& time);
// The gross (larger) and tare (smaller) of two formatted weights; the first
// is the gross when they are equal.
struct GrossTare {
    QString gross;
    QString tare;
};
GrossTare grossTare(const QString& firstWeight, const QString& secondWeight);
// A reprint mark counts when its trimmed text is "补打".
bool isReprint(const QString& reprintMark);

// ---- QR picture file -------------------------------------------------------------------------------------------

// The QR picture file of a ticket in the weighing back-end's Excel folder:
// the weighing number made safe for one file name, "-", the local time as
// seconds since 1970 (read as if it were UTC), ".bmp". A name that some file
// holds already gets a counter, so that the ticket removes only its own
// file. Empty only when the folder cannot hold it (then the ticket goes
// without the picture).
QString qrFileName(const QString& arriveNo);

} // namespace TransferTicket
