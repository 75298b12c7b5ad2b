#include "platform/widgets/StringGrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QToolButton>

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

    void detach() { m_grid = nullptr; }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        if (!m_grid || m_grid->isFixedCell(index.row(), index.column())) {
            return nullptr;
        }
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            m_grid->m_editor = line;
            line->installEventFilter(m_grid);
        }
        return editor;
    }

    void destroyEditor(QWidget* editor, const QModelIndex& index) const override {
        if (m_grid && editor == m_grid->m_editor.data()) {
            m_grid->m_editor.clear();
            m_grid->m_editorKeyEvent = nullptr;
        }
        QStyledItemDelegate::destroyEditor(editor, index);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (!m_grid) {
            return;
        }
        if (m_grid->isFixedCell(index.row(), index.column())) {
            if (index.data(Qt::BackgroundRole).isNull()) {
                option->backgroundBrush = m_grid->palette().button();
            }
            option->state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        } else if (m_grid->highlighting() && m_grid->isSearchMatch(index.row(), index.column())) {
            option->backgroundBrush = HighlightColour;
        }
    }

private:
    StringGrid* m_grid;
};

StringGrid::StringGrid(QWidget* parent) : QTableWidget(parent) {
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    m_delegate = new Delegate(this);
    setItemDelegate(m_delegate);
    viewport()->setMouseTracking(true);
    buildSearchBar();
}

StringGrid::~StringGrid() {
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

bool StringGrid::isFixedCell(int row, int col) const {
    return row < m_fixedRows || col < m_fixedCols || row > lastDataRow();
}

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
    setColumnHidden(col, false);
    setColumnWidth(col, width);
}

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
    return edit(index, QAbstractItemView::AllEditTriggers, nullptr) && isEditing();
}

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
    if (m_keyPress && !event->text().isEmpty()) {
        QChar ch = event->text().at(0);
        m_keyPress(ch);
        if (ch.isNull()) {
            return true;
        }
    }
    return false;
}

void StringGrid::keyPressEvent(QKeyEvent* event) {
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
            m_editorKeyEvent = nullptr;
            return true;
        }
    }
    return QTableWidget::eventFilter(watched, event);
}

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
    if (m_fixedRows > 0) {
        const int bottom = rowViewportPosition(m_fixedRows - 1) + rowHeight(m_fixedRows - 1);
        if (pos.y() < 0 || pos.y() >= bottom) {
            return -1;
        }
    }
    for (int c = 0; c < columnCount(); ++c) {
        if (isColumnHidden(c)) {
            continue;
        }
        const int border = columnViewportPosition(c) + columnWidth(c);
        if (std::abs(pos.x() - border) <= SizingGrip) {
            return c;
        }
    }
    return -1;
}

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
        return;
    }
    QTableWidget::mousePressEvent(event);
}

void StringGrid::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (m_sizingCol >= 0) {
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
        SearchFooter footer = m_search;
        footer.visible = false;
        setSearchFooter(footer);
        setFocus();
    });
    connect(m_searchEdit, &QLineEdit::textEdited, this, [this] {
        if (m_search.autoSearch) {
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

void StringGrid::layoutSearchBar() {
    if (!m_searchBar) {
        return;
    }
    const int height = m_search.visible ? m_searchBar->sizeHint().height() : 0;
    if (viewportMargins().bottom() != height) {
        setViewportMargins(0, 0, 0, height);
    }
    if (m_search.visible) {
        const QRect vp = viewport()->geometry();
        m_searchBar->setGeometry(vp.left(), vp.bottom() + 1, vp.width(), height);
    }
}

void StringGrid::updateGeometries() {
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
    Q_EMIT m_searchEdit->textEdited(text);
}

bool StringGrid::matchCase() const {
    return m_matchCase->isChecked();
}

void StringGrid::setMatchCase(bool on) {
    m_matchCase->setChecked(on);
}

bool StringGrid::highlighting() const {
    return m_search.visible && !m_searchEdit->text().isEmpty() &&
           (m_search.alwaysHighLight || m_highlight->isChecked());
}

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

bool StringGrid::isSearchMatch(int row, int col) const {
    const QString text = m_searchEdit->text();
    if (text.isEmpty() || row < m_fixedRows || row > lastDataRow() || isRowHidden(row) ||
        !searchColumns().contains(col)) {
        return false;
    }
    return cell(row, col).contains(text, matchCase() ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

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
        start = (startRow - m_fixedRows) * width + std::max(0, at);
        if (at < 0) {
            includeStart = true;
        }
    } else {
        start = forward ? 0 : total - 1;
        includeStart = true;
    }
    for (int i = 0; i < total; ++i) {
        const int step = includeStart ? i : i + 1;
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
