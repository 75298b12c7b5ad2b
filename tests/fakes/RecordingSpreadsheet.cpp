/*
 * Stands in for the spreadsheet application during a test. The constructor installs a factory that
 * hands out App objects sharing one SpreadsheetState, so the effects stay readable after an App is
 * gone. A call that goes through record is logged first, may be refused there, and only then
 * changes the state, so a refused call leaves a log entry and no effect. Rows, columns, sheets and
 * pictures are numbered from 1 by callers, while the vectors and the active index count from 0.
 */
#include "tests/fakes/RecordingSpreadsheet.h"

#include <QFile>

namespace Fakes {

using Spreadsheet::Rect;
using Spreadsheet::SpreadsheetError;

// Reads the active sheet without inserting anything, so a cell never written gives an empty
// string. The empty check covers a test that looks before a workbook was added or after the last
// sheet was deleted.
QString SpreadsheetState::cell(int row, int column) const {
    if (sheets.empty()) {
        return {};
    }
    return sheets[static_cast<size_t>(active)].cells.value(Cell(row, column));
}

QStringList SpreadsheetState::writes() const {
    QStringList out;
    for (const QString& c : calls) {
        // The prefix is 12 characters long, so "setCellText 3,2=abc" comes out as "3,2=abc". Since
        // calls are logged before they take effect, a write refused through failOn is listed as
        // well.
        if (c.startsWith(QLatin1String("setCellText "))) {
            out << c.mid(12);
        }
    }
    return out;
}

namespace {

class App final : public Spreadsheet::SpreadsheetApp {
public:
    explicit App(std::shared_ptr<SpreadsheetState> s) : m_s(std::move(s)) {}

    // The flag is logged as a number, "setVisible 1" or "setVisible 0", which is the form a failOn
    // prefix has to match.
    void setVisible(bool visible) override {
        record(QStringLiteral("setVisible %1").arg(visible));
        m_s->visible = visible;
    }
    bool visible() const override { return m_s->visible; }
    void setDisplayAlerts(bool on) override { record(QStringLiteral("setDisplayAlerts %1").arg(on)); }
    void setCaption(const QString& caption) override {
        record(QStringLiteral("setCaption ") + caption);
        m_s->caption = caption;
    }
    // Builds the workbook from templateSheets and templateCells; the path is only logged and kept,
    // never opened. Sheets of an earlier workbook are dropped, but rowHeights and pictures carry
    // over.
    void addWorkbook(const QString& templatePath) override {
        record(QStringLiteral("addWorkbook ") + templatePath);
        m_s->templatePath = templatePath;
        m_s->sheets.clear();
        for (const QString& name : m_s->templateSheets) {
            m_s->sheets.push_back(RecordedSheet{name, m_s->templateCells});
        }
        m_s->active = 0;
        m_open = true;
    }
    void setWorkbookSaved(bool saved) override { record(QStringLiteral("setWorkbookSaved %1").arg(saved)); }
    // Only closes the workbook for this App. The sheets stay in the state so that the test can
    // still read their cells.
    void closeWorkbooks() override {
        record(QStringLiteral("closeWorkbooks"));
        m_open = false;
    }
    int sheetCount() override {
        needOpen();
        return static_cast<int>(m_s->sheets.size());
    }
    QString sheetName(int index) override { return sheet(index).name; }
    void activateSheet(int index) override {
        record(QStringLiteral("activateSheet %1").arg(index));
        // Called for its checks alone: it throws on a closed workbook or a bad index before the
        // active sheet changes.
        sheet(index);
        m_s->active = index - 1;
    }
    void activateSheet(const QString& name) override {
        record(QStringLiteral("activateSheet ") + name);
        for (size_t i = 0; i < m_s->sheets.size(); ++i) {
            // Case is ignored and the first match wins, so "SHEET1" finds "Sheet1". Without a
            // match the active sheet stays as it was and the call throws.
            if (m_s->sheets[i].name.compare(name, Qt::CaseInsensitive) == 0) {
                m_s->active = static_cast<int>(i);
                return;
            }
        }
        throw SpreadsheetError(QStringLiteral("no sheet ") + name);
    }
    void deleteSheet(int index) override {
        record(QStringLiteral("deleteSheet %1").arg(index));
        sheet(index);
        m_s->sheets.erase(m_s->sheets.begin() + (index - 1));
        // Erasing shifts the later sheets down by one, so the old active index could point at
        // another sheet or past the end; the first sheet becomes active instead.
        m_s->active = 0;
    }
    int activeSheetIndex() override {
        needOpen();
        return m_s->active + 1;
    }
    QString cellText(int row, int column) override {
        needOpen();
        return m_s->sheets[static_cast<size_t>(m_s->active)].cells.value(Cell(row, column));
    }
    void setCellText(int row, int column, const QString& text) override {
        // The text is filled in last, so a "%1" inside it is logged as it stands and not taken for
        // a placeholder.
        record(QStringLiteral("setCellText %1,%2=%3").arg(row).arg(column).arg(text));
        needOpen();
        m_s->sheets[static_cast<size_t>(m_s->active)].cells[Cell(row, column)] = text;
    }
    void setRowHeight(int row, double points) override {
        record(QStringLiteral("setRowHeight %1=%2").arg(row).arg(points));
        // Heights are kept by row number only and so apply to whichever sheet is active.
        m_s->rowHeights[row] = points;
    }
    Rect rangeRect(int row1, int column1, int row2, int column2) override {
        record(QStringLiteral("rangeRect %1,%2:%3,%4").arg(row1).arg(column1).arg(row2).arg(column2));
        Rect r;
        r.left = (column1 - 1) * m_s->columnWidth;
        r.width = (column2 - column1 + 1) * m_s->columnWidth;
        // Starts at row 1 because the top is the sum of the rows above the range. With the default
        // grid, 3,2:4,3 gives left 60, width 120, top 30 and height 30; with row 2 set to 40
        // points the top becomes 55.
        for (int row = 1; row <= row2; ++row) {
            const double h = m_s->rowHeights.value(row, m_s->rowHeight);
            (row < row1 ? r.top : r.height) += h;
        }
        return r;
    }
    int mergeAreaColumns(int row, int column) override {
        record(QStringLiteral("mergeAreaColumns %1,%2").arg(row).arg(column));
        return m_s->mergeColumns.value(Cell(row, column), 1);
    }
    int insertPicture(const QString& fileName) override {
        record(QStringLiteral("insertPicture ") + fileName);
        QFile f(fileName);
        if (!f.open(QIODevice::ReadOnly)) {
            throw SpreadsheetError(QStringLiteral("no picture ") + fileName);
        }
        // The bytes are read now, so the file may be deleted afterwards. The size comes from
        // insertedPictureRect, not from the image, and the aspect ratio starts locked.
        m_s->pictures.push_back(RecordedPicture{fileName, f.readAll(), m_s->insertedPictureRect, true});
        return static_cast<int>(m_s->pictures.size());
    }
    void setPictureLockAspectRatio(int picture, bool locked) override {
        record(QStringLiteral("setPictureLockAspectRatio %1=%2").arg(picture).arg(locked));
        pic(picture).lockAspect = locked;
    }
    Rect pictureRect(int picture) override { return pic(picture).rect; }
    void setPictureLeft(int picture, double points) override {
        record(QStringLiteral("setPictureLeft %1=%2").arg(picture).arg(points));
        pic(picture).rect.left = points;
    }
    void setPictureTop(int picture, double points) override {
        record(QStringLiteral("setPictureTop %1=%2").arg(picture).arg(points));
        pic(picture).rect.top = points;
    }
    void setPictureWidth(int picture, double points) override {
        record(QStringLiteral("setPictureWidth %1=%2").arg(picture).arg(points));
        RecordedPicture& p = pic(picture);
        // The height must be scaled before the old width is overwritten. A locked 217.5 x 217.5
        // picture set to width 100 becomes 100 x 100; a width of 0 has no ratio to keep and skips
        // the division.
        if (p.lockAspect && p.rect.width > 0) {
            p.rect.height *= points / p.rect.width;
        }
        p.rect.width = points;
    }
    void setPictureHeight(int picture, double points) override {
        record(QStringLiteral("setPictureHeight %1=%2").arg(picture).arg(points));
        RecordedPicture& p = pic(picture);
        // Mirrors setPictureWidth, so with a locked ratio the later call decides both sides: width
        // 100 and then height 50 on a square picture ends at 50 x 50.
        if (p.lockAspect && p.rect.height > 0) {
            p.rect.width *= points / p.rect.height;
        }
        p.rect.height = points;
    }
    void printOut(int copies, const QString& printerName) override {
        record(QStringLiteral("printOut %1 [%2]").arg(copies).arg(printerName));
        // An empty name means the default printer and is accepted. An unknown name throws before
        // printed, printer and copies are set.
        if (!printerName.isEmpty() && !m_s->printers.contains(printerName)) {
            throw SpreadsheetError(QStringLiteral("no printer ") + printerName);
        }
        m_s->printed = true;
        m_s->printer = printerName;
        m_s->copies = copies;
    }
    void printPreview() override {
        record(QStringLiteral("printPreview"));
        m_s->previewed = true;
    }
    void leaveOpen() override {
        record(QStringLiteral("leaveOpen"));
        m_s->leftOpen = true;
    }
    void quit() override {
        record(QStringLiteral("quit"));
        m_s->quit = true;
    }

private:
    void record(const QString& call) {
        m_s->calls << call;
        if (!m_s->failOn.isEmpty() && call.startsWith(m_s->failOn)) {
            // Cleared before the throw so that only the first matching call fails and the caller's
            // clean-up calls get through. A prefix such as "setCellText 4,2=" picks out a single
            // cell.
            m_s->failOn.clear();
            throw SpreadsheetError(QStringLiteral("refused: ") + call);
        }
    }
    void needOpen() const {
        if (!m_open) {
            throw SpreadsheetError(QStringLiteral("no workbook"));
        }
    }
    RecordedSheet& sheet(int index) {
        needOpen();
        if (index < 1 || index > static_cast<int>(m_s->sheets.size())) {
            throw SpreadsheetError(QStringLiteral("no sheet %1").arg(index));
        }
        return m_s->sheets[static_cast<size_t>(index - 1)];
    }
    RecordedPicture& pic(int picture) {
        if (picture < 1 || picture > static_cast<int>(m_s->pictures.size())) {
            throw SpreadsheetError(QStringLiteral("no picture %1").arg(picture));
        }
        return m_s->pictures[static_cast<size_t>(picture - 1)];
    }

    std::shared_ptr<SpreadsheetState> m_s;
    // Belongs to this App, not to the shared state: a new App has to add its own workbook even
    // when sheets of an earlier one are still there.
    bool m_open = false;
};

} // namespace

RecordingSpreadsheet::RecordingSpreadsheet() : m_state(std::make_shared<SpreadsheetState>()) {
    // The factory holds its own reference, and so does each App it makes, so the state does not
    // depend on this object's lifetime.
    std::shared_ptr<SpreadsheetState> s = m_state;
    Spreadsheet::setAppFactoryForTests([s](QString* error) -> std::unique_ptr<Spreadsheet::SpreadsheetApp> {
        // Counts refused creations too, so 0 means that nobody asked for the application.
        ++s->created;
        if (s->createFails) {
            if (error) {
                *error = s->createError;
            }
            return nullptr;
        }
        return std::make_unique<App>(s);
    });
}

RecordingSpreadsheet::~RecordingSpreadsheet() {
    Spreadsheet::setAppFactoryForTests({});
}

} // namespace Fakes
