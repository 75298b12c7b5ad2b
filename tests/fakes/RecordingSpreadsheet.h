#pragma once
// A spreadsheet application that records what a ticket does with it. The
// workbook it "opens" is described by the test (sheets, cells, merged areas,
// grid); every call is logged, any call can be made to fail, and creation
// can be refused. The state outlives the application objects, so a test
// reads it after the ticket is done.

#include "platform/spreadsheet/SpreadsheetApp.h"

#include <QByteArray>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace Fakes {

using Cell = QPair<int, int>; // row, column

struct RecordedSheet {
    QString name;
    QMap<Cell, QString> cells;
};

struct RecordedPicture {
    QString file;
    QByteArray bytes; // the file as it was when inserted
    Spreadsheet::Rect rect;
    bool lockAspect = true;
};

struct SpreadsheetState {
    // --- the workbook every template makes (set by the test) ---
    QStringList templateSheets{QStringLiteral("Sheet1")};
    QMap<Cell, QString> templateCells; // of every sheet
    QMap<Cell, int> mergeColumns;      // merged-area width by cell; 1 when absent
    double columnWidth = 60;           // points
    double rowHeight = 15;
    Spreadsheet::Rect insertedPictureRect{0, 0, 217.5, 217.5};
    bool createFails = false;
    QString createError = QStringLiteral("no office");
    QString failOn; // the first call whose record starts with this throws
    QStringList printers{QStringLiteral("TicketPrinter")};

    // --- what the tickets did ---
    int created = 0;
    QStringList calls;
    std::vector<RecordedSheet> sheets;
    int active = 0; // index into sheets
    QMap<int, double> rowHeights;
    std::vector<RecordedPicture> pictures;
    QString templatePath;
    QString caption;
    bool visible = false;
    bool leftOpen = false;
    bool quit = false;
    bool printed = false;
    QString printer; // as passed ("" = default)
    int copies = 0;
    bool previewed = false;

    // The ticket sheet's cells as the ticket left them.
    QString cell(int row, int column) const;
    // The set and append writes in order, as "r,c=text".
    QStringList writes() const;
};

// Installs itself as the spreadsheet application while it lives.
class RecordingSpreadsheet final {
public:
    RecordingSpreadsheet();
    ~RecordingSpreadsheet();
    RecordingSpreadsheet(const RecordingSpreadsheet&) = delete;
    RecordingSpreadsheet& operator=(const RecordingSpreadsheet&) = delete;

    SpreadsheetState& state() { return *m_state; }

private:
    std::shared_ptr<SpreadsheetState> m_state;
};

} // namespace Fakes
