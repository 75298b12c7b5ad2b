#pragma once
// The station's string grid: a table of text cells whose fixed rows and
// columns, footer rows, hidden columns (width 0) and rows (height 0) count in
// the row and column indices like the data cells, with a cell editor the forms
// can filter, a column-sizing option, a copy of the selected cells and a
// search bar on the current column.
//
// Cells are addressed (row, column), as everywhere in Qt. Fixed rows are rows
// 0 .. fixedRows()-1, footer rows the last fixedFooters() rows, fixed columns
// 0 .. fixedCols()-1; none of them is ever current, selected by the mouse or
// edited. They stay in view while the data cells scroll: the fixed rows at the
// top, the footer rows at the bottom (also when the data rows are few), the
// fixed columns at the left. They are painted over the scrolled cells, which
// is why the grid scrolls by pixels and keeps the current cell clear of them.

#include <QColor>
#include <QList>
#include <QPointer>
#include <QTableWidget>

class QPainter;

#include <functional>

class QCheckBox;
class QFrame;
class QLineEdit;
class QPushButton;
class QToolButton;

class StringGrid final : public QTableWidget {
    Q_OBJECT

public:
    // The search bar below the cells. Captions and hints are the form's texts.
    struct SearchFooter {
        bool alwaysHighLight = false;       // matches highlighted without the box ticked
        bool autoSearch = true;             // each typed letter searches
        bool searchActiveColumnOnly = true; // only the current column, else every data column
        QString findNextCaption = QStringLiteral(">");
        QString findPrevCaption = QStringLiteral("<");
        QString highLightCaption;
        QString matchCaseCaption;
        QString hintClose;
        QString hintFindNext;
        QString hintFindPrev;
        QString hintHighlight;
        bool showClose = true;
        bool showFindNext = true;
        bool showFindPrev = true;
        bool showHighLight = true;
        bool showMatchCase = true;
        bool visible = false;
    };
    struct Navigation {
        // Kept for the forms that set it; the grid itself has no sort that would need it.
        bool autoGotoWhenSorted = false;
    };

    // Key handlers of the form, called for keys typed on the grid and in its
    // cell editor before the grid handles them: key down with every key, key
    // press with the character a key types (KeyPress::typedCharacter). Setting
    // the key to 0 (or QChar(0)) consumes it; other changes are ignored.
    using KeyDownHandler = std::function<void(int& key, Qt::KeyboardModifiers modifiers)>;
    using KeyPressHandler = std::function<void(QChar& key)>;

    explicit StringGrid(QWidget* parent = nullptr);
    ~StringGrid() override;

    int fixedRows() const { return m_fixedRows; }
    void setFixedRows(int rows);
    int fixedCols() const { return m_fixedCols; }
    void setFixedCols(int cols);
    int fixedFooters() const { return m_fixedFooters; }
    void setFixedFooters(int rows);
    // The first and last rows that are neither fixed nor footer.
    int firstDataRow() const { return m_fixedRows; }
    int lastDataRow() const { return rowCount() - m_fixedFooters - 1; }
    bool isFixedCell(int row, int col) const;
    // Where a cell is shown in the viewport (fixed cells where they stay).
    QRect cellRect(int row, int col) const;
    QModelIndex indexAt(const QPoint& pos) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

    QString cell(int row, int col) const;
    void setCell(int row, int col, const QString& text);

    // The text a cell shows may differ from the one it holds: the hook gets
    // the stored text and returns the shown one (searching and copying use the
    // stored text).
    using DisplayTextHook = std::function<QString(int row, int col, const QString& stored)>;
    void setDisplayTextHook(DisplayTextHook hook);
    QString displayText(int row, int col) const;

    // A push button drawn in a data cell, aligned right, `width` pixels wide
    // (0 or more than the cell: the whole cell) and as high as the cell. A
    // click on it emits cellButtonClicked. The button stays with the cell's
    // item and goes with it.
    static constexpr int ButtonCaptionRole = Qt::UserRole + 0x100;
    static constexpr int ButtonWidthRole = Qt::UserRole + 0x101;
    void setCellButton(int row, int col, const QString& caption, int width);
    void removeCellButton(int row, int col);
    bool hasCellButton(int row, int col) const;
    // Where the button of a cell is shown (empty when it has none).
    QRect cellButtonRect(int row, int col) const;

    // Widths and heights in pixels; 0 is hidden.
    int colWidth(int col) const;
    void setColWidth(int col, int width);
    int rowHeightAt(int row) const;
    void setRowHeightAt(int row, int height);
    void setDefaultRowHeight(int height);

    // The current cell (-1 when there is none).
    int row() const { return currentRow(); }
    int col() const { return currentColumn(); }

    // Editing of the data cells (off by default) and the open cell editor.
    void setEditingEnabled(bool on);
    bool editingEnabled() const { return m_editingEnabled; }
    bool isEditing() const { return state() == EditingState; }
    QLineEdit* cellEditor() const;
    // Opens the editor on the current cell; false when it cannot be edited.
    bool editCurrentCell();

    // How sortDataRows compares the stored texts of a column.
    enum class SortKind {
        Auto,     // as numbers when every non-empty text is a number, else as text
        Text,     // as text
        Number,   // by value; a text that is no number counts as empty
        DateTime, // by time ("yyyy-MM-dd HH:mm:ss", without seconds, a date alone, ISO); other texts as empty
    };

    // Sorts the data rows (fixed and footer rows stay) by the stored text of
    // `col` compared as `kind` says; empty texts come first in ascending
    // order. Equal rows keep their order, rows keep their heights and buttons,
    // the current cell goes with its row. An arrow in the fixed cell
    // (indicatorRow, col) shows the order (none when indicatorRow is -1).
    void sortDataRows(int col, Qt::SortOrder order, int indicatorRow = -1, SortKind kind = SortKind::Auto);
    int sortColumn() const { return m_sortCol; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    // The current row's data cells drawn on this colour (none: an invalid colour).
    void setActiveRowColour(const QColor& colour);
    // A line two pixels wide, in the grid's line colour, on the left of every
    // cell of these columns, separating groups of columns.
    void setGroupBorderColumns(const QList<int>& cols);

    // Resizing the columns by dragging their borders in the fixed rows.
    void setColumnSizing(bool on) { m_columnSizing = on; }
    bool columnSizing() const { return m_columnSizing; }

    // The selected cells (or the current one) as tab-separated lines.
    QString selectedCellsText() const;
    void copySelectionToClipboard() const;

    void setKeyDownHandler(KeyDownHandler handler) { m_keyDown = std::move(handler); }
    void setKeyPressHandler(KeyPressHandler handler) { m_keyPress = std::move(handler); }

    const SearchFooter& searchFooter() const { return m_search; }
    void setSearchFooter(const SearchFooter& footer);
    const Navigation& navigation() const { return m_navigation; }
    void setNavigation(const Navigation& navigation) { m_navigation = navigation; }
    bool searchBarVisible() const;
    QString searchText() const;
    // As if typed into the search bar (searches at once when autoSearch is on).
    void setSearchText(const QString& text);
    bool matchCase() const;
    void setMatchCase(bool on);
    bool highlighting() const;
    // Makes the next (previous) matching cell current; wraps around the data
    // rows. False when nothing matches.
    bool findNext();
    bool findPrev();
    // True for a data cell the search text matches (what the highlight shows).
    bool isSearchMatch(int row, int col) const;

Q_SIGNALS:
    // A click on a fixed or footer cell (such cells never become current).
    void fixedCellClicked(int row, int col);
    // A click (press and release) on the button of a data cell.
    void cellButtonClicked(int row, int col);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void updateGeometries() override;
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    class Delegate;
    friend class Delegate;

    // Runs the form's handlers; true when they consumed the key.
    bool runKeyHandlers(QKeyEvent* event);
    int sizingBorderAt(const QPoint& pos) const;
    // Heights and width of the bands that stay in view, in pixels.
    int topBandHeight() const;
    int footerBandHeight() const;
    int leftBandWidth() const;
    int footerTop() const { return viewport()->height() - footerBandHeight(); }
    int cellX(int col) const;
    int cellY(int row) const;
    void paintFixedCell(QPainter& painter, int row, int col, const QRect& rect) const;
    void paintBandRow(QPainter& painter, int row, int y, int height, bool fixedColsOnly) const;
    static QRect buttonArea(const QRect& cell, int width);
    bool search(int startRow, int startCol, bool forward, bool includeStart);
    QList<int> searchColumns() const;
    void buildSearchBar();
    void layoutSearchBar();
    void applySearchFooter();

    int m_fixedRows = 0;
    int m_fixedCols = 0;
    int m_fixedFooters = 0;
    bool m_editingEnabled = false;
    bool m_columnSizing = false;
    int m_sizingCol = -1;
    int m_sizingStartX = 0;
    int m_sizingStartWidth = 0;
    Delegate* m_delegate = nullptr;
    QPointer<QLineEdit> m_editor;
    const QEvent* m_editorKeyEvent = nullptr; // a key event the handlers already saw in the editor
    DisplayTextHook m_displayText;
    QColor m_activeRowColour;
    QList<int> m_groupBorderCols;
    int m_sortCol = -1;
    int m_sortIndicatorRow = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    QPersistentModelIndex m_pressedButton;
    KeyDownHandler m_keyDown;
    KeyPressHandler m_keyPress;
    SearchFooter m_search;
    Navigation m_navigation;
    QFrame* m_searchBar = nullptr;
    QToolButton* m_searchClose = nullptr;
    QLineEdit* m_searchEdit = nullptr;
    QPushButton* m_findNext = nullptr;
    QPushButton* m_findPrev = nullptr;
    QCheckBox* m_highlight = nullptr;
    QCheckBox* m_matchCase = nullptr;
};
