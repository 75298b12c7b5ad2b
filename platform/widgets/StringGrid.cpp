/*
 * Extends a table widget with heading rows, left columns and footer rows that stay in view while
 * the data between them scrolls. The base class paints the table at its scrolled positions, then
 * paintEvent paints the fixed bands over it; hit testing and mouse handling use the same cell
 * geometry, so a click meets the cell that is seen there. A delegate colours cells and draws
 * buttons and the sort arrow from the grid's state. Sorting, searching and cursor movement keep to
 * the data cells, and key handlers can refuse a key before the table acts on it.
 */
#include "platform/widgets/StringGrid.h"

#include "platform/widgets/KeyPress.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QToolButton>

#include <optional>

namespace {
// How close (pixels) to a column border the mouse must be to drag it.
constexpr int SizingGrip = 3;
const QColor HighlightColour(255, 255, 128);
} // namespace

// Paints fixed cells and search matches, keeps fixed cells from being edited
// and tells the grid which editor is open.
class StringGrid::Delegate final : public QStyledItemDelegate {
public:
    explicit Delegate(StringGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    // Cuts the link to the grid. The overrides test the pointer before using it, so a detached
    // delegate opens no editors and paints cells the plain way.
    void detach() { m_grid = nullptr; }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        // Returning no editor makes the view drop the edit, whichever trigger asked for it.
        if (!m_grid || m_grid->isFixedCell(index.row(), index.column())) {
            return nullptr;
        }
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            // Remembered so that eventFilter can recognise this editor's keys and run the grid's
            // key handlers on them before the line edit gets them.
            m_grid->m_editor = line;
            line->installEventFilter(m_grid);
        }
        return editor;
    }

    void destroyEditor(QWidget* editor, const QModelIndex& index) const override {
        // The grid forgets the editor only when it is the one remembered; an older editor
        // destroyed late must not clear its successor.
        if (m_grid && editor == m_grid->m_editor.data()) {
            m_grid->m_editor.clear();
            m_grid->m_editorKeyEvent = nullptr;
        }
        QStyledItemDelegate::destroyEditor(editor, index);
    }

    // Layers the extras over the normally painted cell: first the sort arrow, then the group
    // border, last the button, which may cover the whole cell. Band cells come through here as
    // well, by way of paintFixedCell, so headings get their arrow and border in the same way.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        if (m_grid && index.row() == m_grid->m_sortIndicatorRow && index.column() == m_grid->m_sortCol) {
            QStyleOptionHeader arrow;
            const int side = std::min(12, option.rect.height());
            // In a cell spanning x 0 to 99 with a side of 12 the arrow starts at 99 - 12 - 2 = 85
            // and covers 85 to 96. The side shrinks with rows lower than 12 pixels.
            arrow.rect = QRect(option.rect.right() - side - 2, option.rect.center().y() - side / 2, side, side);
            arrow.palette = option.palette;
            arrow.state = QStyle::State_Enabled;
            arrow.sortIndicator =
                m_grid->m_sortOrder == Qt::AscendingOrder ? QStyleOptionHeader::SortUp : QStyleOptionHeader::SortDown;
            const QWidget* widget = option.widget;
            (widget ? widget->style() : QApplication::style())
                ->drawPrimitive(QStyle::PE_IndicatorHeaderArrow, &arrow, painter, widget);
        }
        if (m_grid && m_grid->m_groupBorderCols.contains(index.column())) {
            const QWidget* widget = option.widget;
            const int gridHint = (widget ? widget->style() : QApplication::style())
                                     ->styleHint(QStyle::SH_Table_GridLineColor, &option, widget);
            // A strip two pixels wide inside the cell's left edge, in the style's own grid line
            // colour so that it reads as a thicker grid line.
            painter->fillRect(QRect(option.rect.left(), option.rect.top(), 2, option.rect.height()),
                              QColor::fromRgba(static_cast<QRgb>(gridHint)));
        }
        const QString caption = index.data(ButtonCaptionRole).toString();
        // A caption may be stored on a cell that is fixed or becomes fixed later; it then stays
        // undrawn, matching hasCellButton, which reports no button there.
        if (!m_grid || caption.isEmpty() || m_grid->isFixedCell(index.row(), index.column())) {
            return;
        }
        QStyleOptionButton button;
        button.rect = buttonArea(option.rect, index.data(ButtonWidthRole).toInt());
        button.text = caption;
        button.palette = option.palette;
        button.fontMetrics = option.fontMetrics;
        // The pressed look lasts from mousePressEvent until mouseReleaseEvent clears
        // m_pressedButton.
        button.state =
            QStyle::State_Enabled | (m_grid->m_pressedButton == index ? QStyle::State_Sunken : QStyle::State_Raised);
        const QWidget* widget = option.widget;
        (widget ? widget->style() : QApplication::style())
            ->drawControl(QStyle::CE_PushButton, &button, painter, widget);
    }

protected:
    // Called by the base class's paint before it draws, so the text and background chosen here are
    // what appears. One background wins, in this order: fixed cell, search match, active row.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (!m_grid) {
            return;
        }
        if (m_grid->m_displayText) {
            option->text = m_grid->displayText(index.row(), index.column());
            // A cell without stored text has no display flag, and the style would skip the text
            // that the hook supplied for it.
            option->features |= QStyleOptionViewItem::HasDisplay;
        }
        if (m_grid->isFixedCell(index.row(), index.column())) {
            // A fixed cell that carries a background of its own keeps it; the others take the
            // button colour.
            if (index.data(Qt::BackgroundRole).isNull()) {
                option->backgroundBrush = m_grid->palette().button();
            }
            // Fixed cells can lie inside a selected range, but must not look selected or focused.
            option->state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        } else if (m_grid->highlighting() && m_grid->isSearchMatch(index.row(), index.column())) {
            option->backgroundBrush = HighlightColour;
        } else if (m_grid->m_activeRowColour.isValid() && index.row() == m_grid->currentRow()) {
            option->backgroundBrush = m_grid->m_activeRowColour;
        }
    }

private:
    StringGrid* m_grid;
};

StringGrid::StringGrid(QWidget* parent) : QTableWidget(parent) {
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // The style's usual minimum would stop columns and rows from becoming very narrow; the sizing
    // drag goes down to one pixel.
    horizontalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    // Cells cannot be edited until setEditingEnabled turns the triggers on.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    m_delegate = new Delegate(this);
    setItemDelegate(m_delegate);
    // Without tracking, moves with no button held would not arrive and the cursor could not change
    // over a column border.
    viewport()->setMouseTracking(true);
    // Scroll bar values must be pixels, because scrollTo adds and subtracts pixel distances to and
    // from them.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Fixed cells are painted where they stay, not where the model changed them.
    connect(model(), &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex& to) {
        // The base class repaints a changed cell at its scrolled position, while a band shows it
        // elsewhere, so a change touching a fixed cell repaints the whole viewport. The first two
        // tests look at the top left corner of the changed range, the last at its bottom.
        if (from.row() < m_fixedRows || from.column() < m_fixedCols || to.row() > lastDataRow()) {
            viewport()->update();
        }
    });
    // The active row's colour follows the current cell.
    connect(this, &QTableWidget::currentCellChanged, this, [this](int row, int, int previousRow, int) {
        // Moving within a row leaves the coloured row as it is and needs no full repaint.
        if (m_activeRowColour.isValid() && row != previousRow) {
            viewport()->update();
        }
    });
    buildSearchBar();
}

StringGrid::~StringGrid() {
    // The delegate is a child object and is deleted by the QObject base after this class's own
    // members are gone, so it has to let go of them now.
    m_delegate->detach();
}

void StringGrid::setFixedRows(int rows) {
    m_fixedRows = std::max(0, rows);
    viewport()->update();
}

void StringGrid::setFixedCols(int cols) {
    m_fixedCols = std::max(0, cols);
    viewport()->update();
}

void StringGrid::setFixedFooters(int rows) {
    m_fixedFooters = std::max(0, rows);
    viewport()->update();
}

// Fixed means above the data, left of it or below it. Painting, editing, cursor movement and
// clicks ask this one test, so they agree on where the data begins and ends.
bool StringGrid::isFixedCell(int row, int col) const {
    return row < m_fixedRows || col < m_fixedCols || row > lastDataRow();
}

// ---- shown text and cell buttons ----

void StringGrid::setDisplayTextHook(DisplayTextHook hook) {
    m_displayText = std::move(hook);
    viewport()->update();
}

// The hook changes what is painted and nothing else: sorting, searching and copying read the
// stored text through cell().
QString StringGrid::displayText(int row, int col) const {
    const QString stored = cell(row, col);
    return m_displayText ? m_displayText(row, col, stored) : stored;
}

void StringGrid::setCellButton(int row, int col, const QString& caption, int width) {
    if (row < 0 || row >= rowCount() || col < 0 || col >= columnCount()) {
        return;
    }
    if (!item(row, col)) {
        setItem(row, col, new QTableWidgetItem); // the table owns its items
    }
    // The width goes in before the caption, since it is the caption that makes the button exist.
    item(row, col)->setData(ButtonWidthRole, width);
    item(row, col)->setData(ButtonCaptionRole, caption);
}

void StringGrid::removeCellButton(int row, int col) {
    if (QTableWidgetItem* it = item(row, col)) {
        it->setData(ButtonCaptionRole, QVariant());
        it->setData(ButtonWidthRole, QVariant());
    }
}

// A button counts only on a data cell with a non-empty caption. cellButtonRect relies on this for
// the item being there when it reads the width.
bool StringGrid::hasCellButton(int row, int col) const {
    const QTableWidgetItem* it = item(row, col);
    return it && !isFixedCell(row, col) && !it->data(ButtonCaptionRole).toString().isEmpty();
}

QRect StringGrid::buttonArea(const QRect& cell, int width) {
    if (width <= 0 || width >= cell.width()) {
        return cell;
    }
    // Right-aligned. QRect::right() is the last pixel inside, hence the + 1: a cell from 100 to
    // 179 with a width of 20 gives x = 160, covering 160 to 179. A width of zero or less, or one
    // not smaller than the cell, fills the cell instead.
    return QRect(cell.right() + 1 - width, cell.top(), width, cell.height());
}

QRect StringGrid::cellButtonRect(int row, int col) const {
    if (!hasCellButton(row, col)) {
        return {};
    }
    return buttonArea(cellRect(row, col), item(row, col)->data(ButtonWidthRole).toInt());
}

void StringGrid::setActiveRowColour(const QColor& colour) {
    m_activeRowColour = colour;
    viewport()->update();
}

void StringGrid::setGroupBorderColumns(const QList<int>& cols) {
    m_groupBorderCols = cols;
    viewport()->update();
}

// ---- sorting ----

namespace {

// A time as the station's peers write it, in milliseconds; nothing for other texts.
std::optional<qint64> timeValue(const QString& text) {
    static const QStringList formats{QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"),
                                     QStringLiteral("yyyy-MM-dd HH:mm"), QStringLiteral("yyyy-MM-dd")};
    // A format must match the whole text, so the order does not matter for the result; a date
    // alone counts as its midnight.
    for (const QString& format : formats) {
        const QDateTime t = QDateTime::fromString(text, format);
        if (t.isValid()) {
            return t.toMSecsSinceEpoch();
        }
    }
    const QDateTime iso = QDateTime::fromString(text, Qt::ISODateWithMs);
    return iso.isValid() ? std::optional<qint64>(iso.toMSecsSinceEpoch()) : std::nullopt;
}

} // namespace

// Sorts whole data rows by one column, leaving headings and footers in place. The items are taken
// out of the table, their rows sorted in memory and the items put back, so colours, buttons and
// other data of a cell travel with its row, as do row heights. While the rows are out this
// function owns the items, so no path may return between taking and giving back.
void StringGrid::sortDataRows(int col, Qt::SortOrder order, int indicatorRow, SortKind kind) {
    const int first = m_fixedRows;
    const int last = lastDataRow();
    if (col < 0 || col >= columnCount() || last < first) {
        return;
    }
    struct Row {
        std::vector<QTableWidgetItem*> items; // taken from the table, given back below
        int height = 0;
        QString key;
        double number = 0;
    };
    std::vector<Row> rows;
    bool numeric = true;
    // The item is remembered rather than its row, so that the current cell can be found again
    // wherever its row ends up.
    const QTableWidgetItem* current = currentItem();
    const int currentCol = currentColumn();
    for (int r = first; r <= last; ++r) {
        Row row;
        // A hidden row gives 0 here, and setRowHeightAt hides the target row for 0, so hidden rows
        // stay hidden at their new place.
        row.height = rowHeightAt(r);
        row.key = cell(r, col).trimmed();
        bool ok = true;
        if (kind == SortKind::DateTime) {
            const std::optional<qint64> t = row.key.isEmpty() ? std::nullopt : timeValue(row.key);
            // Milliseconds since 1970 for present dates are far below 2^53, so the double holds
            // them exactly.
            row.number = t ? static_cast<double>(*t) : 0;
            ok = t.has_value();
        } else {
            row.number = row.key.isEmpty() ? 0 : row.key.toDouble(&ok);
        }
        if (!ok && (kind == SortKind::Number || kind == SortKind::DateTime)) {
            row.key.clear(); // no value: sorts with the empty texts
            row.number = 0;
        }
        // In Auto mode a single text that is no number turns the whole column to text order; empty
        // cells do not count against numbers. The values 10, 9 and empty sort as empty, 9, 10, but
        // with an x among them as empty, 10, 9, x.
        numeric = numeric && (ok || row.key.isEmpty());
        for (int c = 0; c < columnCount(); ++c) {
            row.items.push_back(takeItem(r, c));
        }
        rows.push_back(std::move(row));
    }
    // A kind asked for explicitly overrides what the cells look like. With Number the x of such a
    // column has lost its key above and lines up with the empty cells.
    if (kind != SortKind::Auto) {
        numeric = kind != SortKind::Text;
    }
    auto less = [numeric](const Row& a, const Row& b) {
        if (numeric) {
            // An empty cell also has the number 0, so it is put before real numbers by its key;
            // otherwise it would mix with genuine zeros and stand after negative values.
            if (a.key.isEmpty() != b.key.isEmpty()) {
                return a.key.isEmpty();
            }
            return a.number < b.number;
        }
        return a.key < b.key;
    };
    if (order == Qt::AscendingOrder) {
        std::stable_sort(rows.begin(), rows.end(), less);
    } else {
        // Swapping the arguments, rather than reversing an ascending result, keeps rows with equal
        // keys in their former order in this direction too. Empty cells come last.
        std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) { return less(b, a); });
    }
    int currentRowNow = -1;
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const int r = first + i;
        for (int c = 0; c < columnCount(); ++c) {
            if (QTableWidgetItem* it = rows[i].items[c]) {
                // Cells that had no item stay without one: takeItem left every data cell bare, so
                // there is nothing old to remove.
                setItem(r, c, it); // the table owns it again
                if (it == current) {
                    currentRowNow = r;
                }
            }
        }
        setRowHeightAt(r, rows[i].height);
    }
    m_sortCol = col;
    m_sortOrder = order;
    m_sortIndicatorRow = indicatorRow;
    if (currentRowNow >= 0) {
        // Happens after all rows are back, since it can set off current-cell signals whose
        // receivers read the table. A current cell in a fixed row, or one without an item, was not
        // found above and is left alone.
        setCurrentCell(currentRowNow, currentCol);
    }
    viewport()->update();
}

// ---- the bands that stay in view ----

int StringGrid::topBandHeight() const {
    int height = 0;
    // The limit matters while the table has fewer rows than the number declared fixed.
    for (int r = 0; r < std::min(m_fixedRows, rowCount()); ++r) {
        height += rowHeightAt(r);
    }
    return height;
}

int StringGrid::footerBandHeight() const {
    int height = 0;
    // A row that would count as both heading and footer belongs to the top band, so its height is
    // not added twice.
    for (int r = std::max(m_fixedRows, lastDataRow() + 1); r < rowCount(); ++r) {
        height += rowHeightAt(r);
    }
    return height;
}

int StringGrid::leftBandWidth() const {
    int width = 0;
    for (int c = 0; c < std::min(m_fixedCols, columnCount()); ++c) {
        width += colWidth(c);
    }
    return width;
}

// A scrolled column has its offset subtracted from its viewport position; adding it back pins a
// fixed column. With the grid scrolled by 50, the first column sits at -50 and returns to 0.
int StringGrid::cellX(int col) const {
    return col < m_fixedCols ? columnViewportPosition(col) + horizontalOffset() : columnViewportPosition(col);
}

int StringGrid::cellY(int row) const {
    if (row < m_fixedRows) {
        return rowViewportPosition(row) + verticalOffset();
    }
    const int firstFooter = lastDataRow() + 1;
    if (row >= firstFooter) {
        // Footer rows keep their distances from one another but are measured from the top of the
        // footer band: the second footer under a first one of 20 pixels lies at footerTop() + 20.
        return footerTop() + rowViewportPosition(row) - rowViewportPosition(firstFooter);
    }
    return rowViewportPosition(row);
}

QRect StringGrid::cellRect(int row, int col) const {
    if (row < 0 || row >= rowCount() || col < 0 || col >= columnCount()) {
        return {};
    }
    return QRect(cellX(col), cellY(row), colWidth(col), rowHeightAt(row));
}

// Finds the cell seen at a point, which under a band differs from the cell the base class has
// scrolled there. Row and column are decided separately, each first by band and then within it; a
// point on no visible cell gives an invalid index.
QModelIndex StringGrid::indexAt(const QPoint& pos) const {
    if (pos.x() < 0 || pos.y() < 0) {
        return {};
    }
    auto within = [](int at, int from, int size) { return size > 0 && at >= from && at < from + size; };
    int row = -1;
    if (pos.y() < topBandHeight()) {
        for (int r = 0; r < m_fixedRows && row < 0; ++r) {
            row = within(pos.y(), cellY(r), rowHeightAt(r)) ? r : -1;
        }
    } else if (pos.y() >= footerTop()) {
        for (int r = lastDataRow() + 1; r < rowCount() && row < 0; ++r) {
            row = within(pos.y(), cellY(r), rowHeightAt(r)) ? r : -1;
        }
    } else {
        // A heading row can be reported here too, when its scrolled position reaches into the data
        // area.
        row = rowAt(pos.y());
        if (row < m_fixedRows || row > lastDataRow()) {
            row = -1; // a footer row scrolled into the data area is not shown there
        }
    }
    int col = -1;
    if (pos.x() < leftBandWidth()) {
        for (int c = 0; c < m_fixedCols && col < 0; ++c) {
            col = within(pos.x(), cellX(c), colWidth(c)) ? c : -1;
        }
    } else {
        col = columnAt(pos.x());
        if (col < m_fixedCols) {
            col = -1;
        }
    }
    return row >= 0 && col >= 0 ? model()->index(row, col) : QModelIndex();
}

// The base class considers a cell visible once it lies in the viewport, even behind a band. The
// rest of this function moves it out from under the bands.
void StringGrid::scrollTo(const QModelIndex& index, ScrollHint hint) {
    QTableWidget::scrollTo(index, hint);
    if (!index.isValid() || isFixedCell(index.row(), index.column())) {
        return;
    }
    const int top = topBandHeight();
    const int bottom = footerTop();
    const int y = rowViewportPosition(index.row());
    const int h = rowHeightAt(index.row());
    if (y < top) {
        // With a top band of 40 and the row at 15, the bar goes back by 25 and the row lands at
        // 40.
        verticalScrollBar()->setValue(verticalScrollBar()->value() - (top - y));
    } else if (y + h > bottom && y > top) {
        // Moves up by what the footer band hides, but no further than the top band allows. With
        // the bands ending at 40 and starting at 300, a row at 290 of height 30 moves by 20; a row
        // at 60 of height 400 would need 160 and moves by 20, so its start stays readable.
        verticalScrollBar()->setValue(verticalScrollBar()->value() + std::min(y + h - bottom, y - top));
    }
    const int left = leftBandWidth();
    const int x = columnViewportPosition(index.column());
    if (x < left) {
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - (left - x));
    }
}

void StringGrid::scrollContentsBy(int dx, int dy) {
    QTableWidget::scrollContentsBy(dx, dy);
    viewport()->update(); // the bands do not move with the pixels
}

// Paints one cell at a given place instead of its scrolled one. The delegate does the drawing, so
// fixed cells look the same as in a normal paint, and the grid lines along the right and bottom
// edges, which the base class draws apart from the delegate, are added here.
void StringGrid::paintFixedCell(QPainter& painter, int row, int col, const QRect& rect) const {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = rect;
    option.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver);
    itemDelegate()->paint(&painter, option, model()->index(row, col));
    if (showGrid()) {
        const int gridHint = style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this);
        painter.save();
        painter.setPen(QColor::fromRgba(static_cast<QRgb>(gridHint)));
        painter.drawLine(rect.topRight(), rect.bottomRight());
        painter.drawLine(rect.bottomLeft(), rect.bottomRight());
        painter.restore();
    }
}

// Paints one row's part of a band: its fixed columns or its data columns. The caller passes y,
// because data rows beside the left band scroll while heading and footer rows do not.
void StringGrid::paintBandRow(QPainter& painter, int row, int y, int height, bool fixedColsOnly) const {
    const int width = viewport()->width();
    const int left = leftBandWidth();
    const int end = fixedColsOnly ? std::min(m_fixedCols, columnCount()) : columnCount();
    for (int c = fixedColsOnly ? 0 : m_fixedCols; c < end; ++c) {
        const int w = colWidth(c);
        const int x = cellX(c);
        // Skips hidden columns and data columns that have scrolled wholly behind the left band; a
        // partly covered one is painted and the caller's clip trims it.
        if (w == 0 || x + w <= (fixedColsOnly ? 0 : left)) {
            continue;
        }
        if (x >= width) {
            break;
        }
        paintFixedCell(painter, row, c, QRect(x, y, w, height));
    }
}

void StringGrid::paintEvent(QPaintEvent* event) {
    QTableWidget::paintEvent(event);
    const int width = viewport()->width();
    const int top = topBandHeight();
    const int footer = footerBandHeight();
    const int bottom = footerTop();
    const int left = leftBandWidth();
    if (top == 0 && footer == 0 && left == 0) {
        return;
    }
    // Created after the base class has finished, as two painters may not be active on the viewport
    // at once.
    QPainter painter(viewport());
    // With few data rows the footer rows would also show right below them.
    if (footer > 0) {
        const int realTop = rowViewportPosition(lastDataRow() + 1);
        // With the data ending at 100, the footer band at 300 and 40 pixels of footers, the base
        // class has painted the footers at 100 to 140 and this blanks them. Where that stretch
        // would reach into the band, it stops at the band's top.
        if (realTop < bottom) {
            painter.fillRect(QRect(0, realTop, width, std::min(footer, bottom - realTop)), palette().base());
        }
    }
    // Fixed columns of the data rows.
    if (left > 0) {
        // Clipped to the space between the bands, since the first and last visible rows may be cut
        // by them.
        painter.setClipRect(QRect(0, top, left, std::max(0, bottom - top)));
        // Starts at the first row seen below the top band. rowAt gives -1 when no row lies there,
        // and the loop then starts from the first data row.
        for (int r = std::max(m_fixedRows, rowAt(top)); r >= 0 && r <= lastDataRow(); ++r) {
            const int y = rowViewportPosition(r);
            if (y >= bottom) {
                break;
            }
            if (rowHeightAt(r) > 0) {
                paintBandRow(painter, r, y, rowHeightAt(r), true);
            }
        }
    }
    // Fixed rows at the top and footer rows at the bottom, their data columns then their fixed columns.
    auto band = [&](int from, int to, int bandTop, int bandHeight) {
        if (bandHeight <= 0) {
            return;
        }
        // The data columns come first with the left part clipped off; the fixed columns then fill
        // the corner, so a scrolled heading cannot run into it.
        for (bool fixedPart : {false, true}) {
            painter.setClipRect(fixedPart ? QRect(0, bandTop, left, bandHeight)
                                          : QRect(left, bandTop, std::max(0, width - left), bandHeight));
            for (int r = from; r < to; ++r) {
                if (rowHeightAt(r) > 0) {
                    paintBandRow(painter, r, cellY(r), rowHeightAt(r), fixedPart);
                }
            }
        }
    };
    band(0, std::min(m_fixedRows, rowCount()), 0, top);
    band(std::max(m_fixedRows, lastDataRow() + 1), rowCount(), bottom, footer);
}

// A cell that was never filled, or lies outside the table, has no item and reads as empty text.
QString StringGrid::cell(int row, int col) const {
    const QTableWidgetItem* it = item(row, col);
    return it ? it->text() : QString();
}

void StringGrid::setCell(int row, int col, const QString& text) {
    if (row < 0 || row >= rowCount() || col < 0 || col >= columnCount()) {
        return;
    }
    if (QTableWidgetItem* it = item(row, col)) {
        it->setText(text);
    } else {
        setItem(row, col, new QTableWidgetItem(text)); // the table owns its items
    }
}

// Hidden and zero width are the same thing in this class: this gives 0 for a hidden column, and
// setColWidth hides one for 0 or less. Sums over widths therefore need no test for hidden columns.
int StringGrid::colWidth(int col) const {
    return isColumnHidden(col) ? 0 : columnWidth(col);
}

void StringGrid::setColWidth(int col, int width) {
    if (col < 0 || col >= columnCount()) {
        return;
    }
    if (width <= 0) {
        setColumnHidden(col, true);
        return;
    }
    // The column is shown before it is sized, so the new width replaces the one it had when it was
    // hidden.
    setColumnHidden(col, false);
    setColumnWidth(col, width);
}

// Follows the same rule as colWidth, so a height read here can be given back to setRowHeightAt
// without revealing a hidden row.
int StringGrid::rowHeightAt(int row) const {
    return isRowHidden(row) ? 0 : rowHeight(row);
}

void StringGrid::setRowHeightAt(int row, int height) {
    if (row < 0 || row >= rowCount()) {
        return;
    }
    if (height <= 0) {
        setRowHidden(row, true);
        return;
    }
    setRowHidden(row, false);
    setRowHeight(row, height);
}

void StringGrid::setDefaultRowHeight(int height) {
    verticalHeader()->setDefaultSectionSize(std::max(1, height));
}

void StringGrid::setEditingEnabled(bool on) {
    m_editingEnabled = on;
    setEditTriggers(
        on ? (QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed)
           : QAbstractItemView::NoEditTriggers);
}

QLineEdit* StringGrid::cellEditor() const {
    return m_editor.data();
}

bool StringGrid::editCurrentCell() {
    const QModelIndex index = currentIndex();
    if (!m_editingEnabled || !index.isValid() || isFixedCell(index.row(), index.column())) {
        return false;
    }
    // AllEditTriggers forces the edit whatever triggers are set, which is why m_editingEnabled is
    // tested separately above.
    return edit(index, QAbstractItemView::AllEditTriggers, nullptr) && isEditing();
}

// Gives the selection as tab-separated lines for pasting into a spreadsheet. The lines span the
// rectangle around all selected ranges, leaving out hidden rows and columns. With nothing
// selected, the current cell's text is the result.
QString StringGrid::selectedCellsText() const {
    const QList<QTableWidgetSelectionRange> ranges = selectedRanges();
    if (ranges.isEmpty()) {
        return row() >= 0 && col() >= 0 ? cell(row(), col()) : QString();
    }
    int top = rowCount(), bottom = -1, left = columnCount(), right = -1;
    for (const QTableWidgetSelectionRange& r : ranges) {
        top = std::min(top, r.topRow());
        bottom = std::max(bottom, r.bottomRow());
        left = std::min(left, r.leftColumn());
        right = std::max(right, r.rightColumn());
    }
    QStringList lines;
    for (int r = top; r <= bottom; ++r) {
        if (isRowHidden(r)) {
            continue;
        }
        QStringList fields;
        for (int c = left; c <= right; ++c) {
            if (isColumnHidden(c)) {
                continue;
            }
            // An unselected cell inside the rectangle becomes an empty field, so that the fields
            // after it keep their columns.
            fields << (selectionModel()->isSelected(model()->index(r, c)) ? cell(r, c) : QString());
        }
        lines << fields.join(QLatin1Char('\t'));
    }
    return lines.join(QStringLiteral("\r\n"));
}

void StringGrid::copySelectionToClipboard() const {
    if (QClipboard* clipboard = QApplication::clipboard()) {
        clipboard->setText(selectedCellsText());
    }
}

// ---- keys ----

bool StringGrid::runKeyHandlers(QKeyEvent* event) {
    if (m_keyDown) {
        int key = event->key();
        m_keyDown(key, event->modifiers());
        if (key == 0) {
            return true;
        }
    }
    QChar ch = KeyPress::typedCharacter(*event);
    if (m_keyPress && !ch.isNull()) {
        m_keyPress(ch);
        if (ch.isNull()) {
            return true;
        }
    }
    return false;
}

void StringGrid::keyPressEvent(QKeyEvent* event) {
    // A key the editor leaves unhandled travels up to the grid as the same event object, so
    // comparing pointers is enough to keep the handlers from running twice for it.
    if (event == m_editorKeyEvent) {
        // Came up from the cell editor, whose filter already ran the handlers.
        m_editorKeyEvent = nullptr;
    } else if (runKeyHandlers(event)) {
        event->accept();
        return;
    }
    QTableWidget::keyPressEvent(event);
}

bool StringGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_editor.data() && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        m_editorKeyEvent = key;
        if (runKeyHandlers(key)) {
            // A refused key ends here and will not come up to keyPressEvent, so the mark is taken
            // back.
            m_editorKeyEvent = nullptr;
            return true;
        }
    }
    return QTableWidget::eventFilter(watched, event);
}

// Keeps the cursor keys out of fixed cells. A move that would end in one stays on the present data
// cell; from a fixed cell, or with no current cell, it goes to the first data cell. Without any
// data cell there is no target.
QModelIndex StringGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
    const QModelIndex next = QTableWidget::moveCursor(cursorAction, modifiers);
    if (!next.isValid() || !isFixedCell(next.row(), next.column())) {
        return next;
    }
    const QModelIndex now = currentIndex();
    if (now.isValid() && !isFixedCell(now.row(), now.column())) {
        return now;
    }
    if (m_fixedRows <= lastDataRow() && m_fixedCols < columnCount()) {
        return model()->index(m_fixedRows, m_fixedCols);
    }
    return {};
}

// ---- mouse: fixed cells and column sizing ----

int StringGrid::sizingBorderAt(const QPoint& pos) const {
    if (!m_columnSizing) {
        return -1;
    }
    // With heading rows a border can be grabbed only in them, leaving presses near borders in the
    // data free for selecting. Without headings it works at any height.
    if (m_fixedRows > 0 && (pos.y() < 0 || pos.y() >= topBandHeight())) {
        return -1;
    }
    const int left = leftBandWidth();
    for (int c = 0; c < columnCount(); ++c) {
        const int border = cellX(c) + colWidth(c);
        // A hidden column has no border to drag, and a data column's border behind the left band
        // is not in sight.
        if (colWidth(c) == 0 || (c >= m_fixedCols && border <= left)) {
            continue;
        }
        if (std::abs(pos.x() - border) <= SizingGrip) {
            return c;
        }
    }
    return -1;
}

// Tries the meanings of a press in order: column border, fixed cell, cell button, ordinary cell.
// The border comes first because in the headings it overlaps the fixed cells, and dragging one
// must not count as a click on the heading.
void StringGrid::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        const int border = sizingBorderAt(pos);
        if (border >= 0) {
            m_sizingCol = border;
            m_sizingStartX = pos.x();
            m_sizingStartWidth = columnWidth(border);
            event->accept();
            return;
        }
    }
    const QModelIndex index = indexAt(pos);
    if (index.isValid() && isFixedCell(index.row(), index.column())) {
        if (event->button() == Qt::LeftButton) {
            Q_EMIT fixedCellClicked(index.row(), index.column());
        }
        event->accept();
        // The base class does not see this press, so a click on a heading changes neither the
        // current cell nor the selection.
        return;
    }
    if (index.isValid() && event->button() == Qt::LeftButton &&
        cellButtonRect(index.row(), index.column()).contains(pos)) {
        // The click itself is reported on release. The press still goes on to the base class, so
        // the button's cell is selected like any other.
        m_pressedButton = index;
        viewport()->update();
    }
    QTableWidget::mousePressEvent(event);
}

void StringGrid::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (m_sizingCol >= 0) {
        // Reckons from the width and position at the press, so rounding or skipped moves cannot
        // add up. A column of 80 grabbed at x 200 becomes 30 at x 150; at x 100 the sum is -20 and
        // the limit of 1 applies, as setColWidth would hide the column for it.
        setColWidth(m_sizingCol, std::max(1, m_sizingStartWidth + pos.x() - m_sizingStartX));
        event->accept();
        return;
    }
    if (event->buttons() == Qt::NoButton) {
        if (sizingBorderAt(pos) >= 0) {
            viewport()->setCursor(Qt::SplitHCursor);
        } else {
            viewport()->unsetCursor();
        }
    }
    QTableWidget::mouseMoveEvent(event);
}

void StringGrid::mouseReleaseEvent(QMouseEvent* event) {
    if (m_sizingCol >= 0) {
        m_sizingCol = -1;
        event->accept();
        return;
    }
    if (m_pressedButton.isValid()) {
        // Row and column are read before the index is cleared. The index is persistent, so it
        // turns invalid if its row is removed while the button is held, and the release is then an
        // ordinary one.
        const int row = m_pressedButton.row();
        const int col = m_pressedButton.column();
        m_pressedButton = QPersistentModelIndex();
        viewport()->update();
        // Releasing outside the button cancels the click, as with a normal push button.
        if (cellButtonRect(row, col).contains(event->position().toPoint())) {
            QTableWidget::mouseReleaseEvent(event);
            // Emitted after the base class has finished the release, since a receiver may rebuild
            // the rows.
            Q_EMIT cellButtonClicked(row, col);
            return;
        }
    }
    QTableWidget::mouseReleaseEvent(event);
}

// ---- search bar ----

void StringGrid::buildSearchBar() {
    m_searchBar = new QFrame(this);
    m_searchBar->setObjectName(QStringLiteral("searchBar"));
    m_searchBar->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QHBoxLayout(m_searchBar);
    layout->setContentsMargins(2, 2, 2, 2);
    m_searchClose = new QToolButton(m_searchBar);
    m_searchClose->setObjectName(QStringLiteral("searchClose"));
    m_searchClose->setText(QStringLiteral("×"));
    m_searchEdit = new QLineEdit(m_searchBar);
    m_searchEdit->setObjectName(QStringLiteral("searchEdit"));
    m_findNext = new QPushButton(m_searchBar);
    m_findNext->setObjectName(QStringLiteral("findNext"));
    m_findPrev = new QPushButton(m_searchBar);
    m_findPrev->setObjectName(QStringLiteral("findPrev"));
    m_highlight = new QCheckBox(m_searchBar);
    m_highlight->setObjectName(QStringLiteral("highlight"));
    m_matchCase = new QCheckBox(m_searchBar);
    m_matchCase->setObjectName(QStringLiteral("matchCase"));
    layout->addWidget(m_searchClose);
    layout->addWidget(m_searchEdit, 1);
    layout->addWidget(m_findNext);
    layout->addWidget(m_findPrev);
    layout->addWidget(m_highlight);
    layout->addWidget(m_matchCase);

    connect(m_searchClose, &QToolButton::clicked, this, [this] {
        // Closing goes through setSearchFooter with a copy, so the stored footer, the widgets and
        // the viewport margin change together.
        SearchFooter footer = m_search;
        footer.visible = false;
        setSearchFooter(footer);
        setFocus();
    });
    connect(m_searchEdit, &QLineEdit::textEdited, this, [this] {
        if (m_search.autoSearch) {
            // The starting cell is included, so the cursor stays put while the text typed so far
            // still matches and moves on when it stops matching.
            search(row(), col(), true, true);
        }
        viewport()->update();
    });
    connect(m_searchEdit, &QLineEdit::returnPressed, this, [this] { findNext(); });
    connect(m_findNext, &QPushButton::clicked, this, [this] { findNext(); });
    connect(m_findPrev, &QPushButton::clicked, this, [this] { findPrev(); });
    connect(m_highlight, &QCheckBox::toggled, viewport(), qOverload<>(&QWidget::update));
    connect(m_matchCase, &QCheckBox::toggled, viewport(), qOverload<>(&QWidget::update));
    applySearchFooter();
}

void StringGrid::setSearchFooter(const SearchFooter& footer) {
    // Compared before m_search is replaced. The edit field takes the focus when the bar opens, not
    // when an open bar is merely given new settings.
    const bool opening = footer.visible && !m_search.visible;
    m_search = footer;
    applySearchFooter();
    if (opening) {
        m_searchEdit->setFocus();
    }
}

void StringGrid::applySearchFooter() {
    m_findNext->setText(m_search.findNextCaption);
    m_findPrev->setText(m_search.findPrevCaption);
    m_highlight->setText(m_search.highLightCaption);
    m_matchCase->setText(m_search.matchCaseCaption);
    m_searchClose->setToolTip(m_search.hintClose);
    m_findNext->setToolTip(m_search.hintFindNext);
    m_findPrev->setToolTip(m_search.hintFindPrev);
    m_highlight->setToolTip(m_search.hintHighlight);
    m_searchClose->setVisible(m_search.showClose);
    m_findNext->setVisible(m_search.showFindNext);
    m_findPrev->setVisible(m_search.showFindPrev);
    m_highlight->setVisible(m_search.showHighLight);
    m_matchCase->setVisible(m_search.showMatchCase);
    m_searchBar->setVisible(m_search.visible);
    layoutSearchBar();
    viewport()->update();
}

// Reserves a strip below the viewport through its bottom margin and lays the bar there, so the bar
// covers no rows.
void StringGrid::layoutSearchBar() {
    // Geometry updates can arrive before buildSearchBar has made the bar.
    if (!m_searchBar) {
        return;
    }
    const int height = m_search.visible ? m_searchBar->sizeHint().height() : 0;
    // Setting the margin resizes the viewport, which leads back here through updateGeometries; the
    // comparison ends that circle.
    if (viewportMargins().bottom() != height) {
        setViewportMargins(0, 0, 0, height);
    }
    if (m_search.visible) {
        const QRect vp = viewport()->geometry();
        // QRect::bottom() is the last line inside the viewport, so the bar starts one below it.
        m_searchBar->setGeometry(vp.left(), vp.bottom() + 1, vp.width(), height);
    }
}

void StringGrid::updateGeometries() {
    // The base class sets the viewport margins for its headers here, so the bar's margin has to be
    // applied afterwards.
    QTableWidget::updateGeometries();
    layoutSearchBar();
}

bool StringGrid::searchBarVisible() const {
    return m_search.visible;
}

QString StringGrid::searchText() const {
    return m_searchEdit->text();
}

void StringGrid::setSearchText(const QString& text) {
    m_searchEdit->setText(text);
    // QLineEdit emits textEdited for typing but not for setText; emitting it by hand makes a text
    // set from code search and repaint as a typed one does.
    Q_EMIT m_searchEdit->textEdited(text);
}

bool StringGrid::matchCase() const {
    return m_matchCase->isChecked();
}

void StringGrid::setMatchCase(bool on) {
    m_matchCase->setChecked(on);
}

// A hidden bar switches the highlighting off even though its text is kept for the next opening.
bool StringGrid::highlighting() const {
    return m_search.visible && !m_searchEdit->text().isEmpty() &&
           (m_search.alwaysHighLight || m_highlight->isChecked());
}

// Lists the columns a search covers, left to right and without fixed or hidden ones. When the
// search is limited to the active column and that column is not searchable, the first shown data
// column takes its place; the list is empty when there is none.
QList<int> StringGrid::searchColumns() const {
    QList<int> cols;
    if (m_search.searchActiveColumnOnly) {
        int c = col();
        if (c < m_fixedCols || c >= columnCount() || isColumnHidden(c)) {
            c = -1;
            for (int i = m_fixedCols; i < columnCount() && c < 0; ++i) {
                if (!isColumnHidden(i)) {
                    c = i;
                }
            }
        }
        if (c >= 0) {
            cols << c;
        }
        return cols;
    }
    for (int c = m_fixedCols; c < columnCount(); ++c) {
        if (!isColumnHidden(c)) {
            cols << c;
        }
    }
    return cols;
}

// Decides for both the search and the highlighting, so the cells coloured are the ones that can be
// found. While highlighting it runs for each data cell painted, which makes its cost count.
bool StringGrid::isSearchMatch(int row, int col) const {
    const QString text = m_searchEdit->text();
    if (text.isEmpty() || row < m_fixedRows || row > lastDataRow() || isRowHidden(row) ||
        !searchColumns().contains(col)) {
        return false;
    }
    return cell(row, col).contains(text, matchCase() ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

// Walks the searchable cells row by row as one numbered ring and makes the first match current.
// Returns false, leaving the current cell alone, when nothing matches or there is nothing to
// search.
bool StringGrid::search(int startRow, int startCol, bool forward, bool includeStart) {
    const QList<int> cols = searchColumns();
    const int rows = lastDataRow() - m_fixedRows + 1;
    if (m_searchEdit->text().isEmpty() || cols.isEmpty() || rows <= 0) {
        return false;
    }
    const int width = static_cast<int>(cols.size());
    const int total = rows * width;
    int start;
    if (startRow >= m_fixedRows && startRow <= lastDataRow()) {
        const int at = static_cast<int>(cols.indexOf(startCol));
        // With one heading row and columns 1 and 3 searched, row 2 column 3 has number (2 - 1) * 2
        // + 1 = 3. The next one, 4, turns back into row 1 + 4 / 2 = 3 and column cols[0] = 1.
        start = (startRow - m_fixedRows) * width + std::max(0, at);
        if (at < 0) {
            // The start column is not searched, so the walk begins at the row's first searched
            // cell, which has not been looked at yet and must not be skipped.
            includeStart = true;
        }
    } else {
        // Starting from outside the data, the walk begins at the first cell, or at the last one
        // when going backwards.
        start = forward ? 0 : total - 1;
        includeStart = true;
    }
    for (int i = 0; i < total; ++i) {
        const int step = includeStart ? i : i + 1;
        // The second % makes the remainder positive for backward steps: of 6 cells, one step back
        // from 0 gives -1, then 5, the last cell. When the start is not included, the final step
        // returns to it, so a lone match is found again.
        const int pos = ((start + (forward ? step : -step)) % total + total) % total;
        const int r = m_fixedRows + pos / width;
        const int c = cols[pos % width];
        if (isSearchMatch(r, c)) {
            setCurrentCell(r, c);
            scrollTo(model()->index(r, c));
            viewport()->update();
            return true;
        }
    }
    return false;
}

bool StringGrid::findNext() {
    return search(row(), col(), true, false);
}

bool StringGrid::findPrev() {
    return search(row(), col(), false, false);
}
