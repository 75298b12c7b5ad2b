/*
 * Tests a table widget with fixed rows and columns, data rows and a footer, driving it with
 * synthetic key and mouse events and reading back cells, rectangles and the current cell.
 * StringGridTest covers editing, copying, cell buttons, sorting, column sizing and the search bar
 * on a small grid; ScrolledGridTest covers where cells lie and what a point hits once a long grid
 * is scrolled. Both grids are filled and shown first, as visibility and positions are checked.
 * Signals report row and column, which the tests store as QPoint(col, row), so the column comes
 * first.
 */
#include "platform/widgets/StringGrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

// A grid as the forms build it: 2 fixed rows, 1 fixed column, 1 footer row.
class StringGridTest : public ::testing::Test {
protected:
    // Rows 0 and 1 are fixed, 2 to 5 hold data and 6 is the footer. The goods alternate from
    // cement in row 2 to sand in row 5, and row 4 alone has a small a in its plate; the search and
    // sort tests count on both.
    void SetUp() override {
        grid.setRowCount(7);
        grid.setColumnCount(4);
        grid.setFixedRows(2);
        grid.setFixedCols(1);
        grid.setFixedFooters(1);
        grid.setCell(1, 1, "plate");
        grid.setCell(1, 2, "goods");
        const char* plates[] = {"闽A1", "闽B2", "粤a3", "闽A4"};
        for (int i = 0; i < 4; ++i) {
            grid.setCell(2 + i, 0, QString::number(i + 1));
            grid.setCell(2 + i, 1, QString::fromUtf8(plates[i]));
            grid.setCell(2 + i, 2, i % 2 ? "sand" : "cement");
        }
        grid.setCell(6, 1, "A footer");
        grid.resize(400, 300);
        grid.show();
    }

    static void press(QWidget* target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
        QKeyEvent ev(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(target, &ev);
    }

    void mouse(QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent ev(type, pos, grid.viewport()->mapToGlobal(pos), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(grid.viewport(), &ev);
    }

    StringGrid grid;
};

TEST_F(StringGridTest, WidthsAndHeightsZeroHides) {
    grid.setColWidth(2, 0);
    EXPECT_EQ(grid.colWidth(2), 0);
    EXPECT_TRUE(grid.isColumnHidden(2));
    grid.setColWidth(2, 77);
    EXPECT_EQ(grid.colWidth(2), 77);
    grid.setRowHeightAt(0, 0);
    EXPECT_EQ(grid.rowHeightAt(0), 0);
    grid.setRowHeightAt(0, 28);
    EXPECT_EQ(grid.rowHeightAt(0), 28);
    grid.setColWidth(99, 10); // outside: ignored
    EXPECT_EQ(grid.lastDataRow(), 5);
    EXPECT_TRUE(grid.isFixedCell(1, 2));
    EXPECT_TRUE(grid.isFixedCell(3, 0));
    EXPECT_TRUE(grid.isFixedCell(6, 2));
    EXPECT_FALSE(grid.isFixedCell(2, 1));
}

TEST_F(StringGridTest, FixedCellsNeverBecomeCurrentOrEditable) {
    grid.setEditingEnabled(true);
    grid.setCurrentCell(2, 1);
    QList<QPoint> clicked;
    QObject::connect(&grid, &StringGrid::fixedCellClicked, [&](int row, int col) { clicked << QPoint(col, row); });
    const QRect caption = grid.visualRect(grid.model()->index(1, 2));
    mouse(QEvent::MouseButtonPress, caption.center(), Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, caption.center(), Qt::LeftButton, Qt::NoButton);
    // Row 1, column 2: the click is reported, yet row 2 stays current.
    EXPECT_EQ(clicked, QList<QPoint>{QPoint(2, 1)});
    EXPECT_EQ(grid.row(), 2);
    // The arrows of the table stop at the fixed rows and the footer.
    press(&grid, Qt::Key_Up);
    EXPECT_EQ(grid.row(), 2);
    grid.setCurrentCell(5, 1);
    press(&grid, Qt::Key_Down);
    EXPECT_EQ(grid.row(), 5);
    grid.setCurrentCell(1, 1); // a form may set it; the editor still refuses
    EXPECT_FALSE(grid.editCurrentCell());
    grid.setCurrentCell(3, 2);
    EXPECT_TRUE(grid.editCurrentCell());
    ASSERT_NE(grid.cellEditor(), nullptr);
    EXPECT_TRUE(grid.isEditing());
    EXPECT_EQ(grid.cellEditor()->text(), "sand");
}

TEST_F(StringGridTest, EditingOffByDefault) {
    grid.setCurrentCell(3, 2);
    EXPECT_FALSE(grid.editCurrentCell());
    EXPECT_EQ(grid.cellEditor(), nullptr);
}

TEST_F(StringGridTest, KeyHandlersSeeGridAndEditorKeysAndMayConsume) {
    QList<int> downs;
    // Both handlers take the key by reference and swallow it by setting it to 0.
    grid.setKeyDownHandler([&](int& key, Qt::KeyboardModifiers) {
        downs << key;
        if (key == Qt::Key_Down) {
            key = 0;
        }
    });
    grid.setKeyPressHandler([](QChar& ch) {
        if (ch == QLatin1Char('x')) {
            ch = QChar(0);
        }
    });
    grid.setEditingEnabled(true);
    grid.setCurrentCell(3, 2);
    press(&grid, Qt::Key_Down);
    EXPECT_EQ(grid.row(), 3); // consumed by the handler
    ASSERT_TRUE(grid.editCurrentCell());
    QLineEdit* editor = grid.cellEditor();
    editor->setText("ab");
    press(editor, Qt::Key_X, Qt::NoModifier, "x");
    press(editor, Qt::Key_Y, Qt::NoModifier, "y");
    EXPECT_EQ(editor->text(), "aby");
    // The down handler saw X although the press handler then dropped its character; in the editor
    // ab plus y gives aby.
    EXPECT_EQ(downs, (QList<int>{Qt::Key_Down, Qt::Key_X, Qt::Key_Y}));
}

TEST_F(StringGridTest, CopiesSelectedCellsSkippingHiddenColumns) {
    grid.setColWidth(2, 0);
    grid.setRangeSelected(QTableWidgetSelectionRange(2, 1, 3, 3), true);
    grid.setCell(2, 3, "x");
    grid.copySelectionToClipboard();
    // The range spans columns 1 to 3, but the hidden column 2 leaves no tab behind. Rows are
    // joined by CR LF with none at the end, and the empty cell in row 3 still keeps its tab.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("闽A1\tx\r\n闽B2\t"));
    grid.clearSelection();
    // NoUpdate moves the current cell without selecting it; with nothing selected, the text of the
    // current cell is taken.
    grid.setCurrentCell(4, 1, QItemSelectionModel::NoUpdate);
    grid.clearSelection();
    EXPECT_EQ(grid.selectedCellsText(), QStringLiteral("粤a3"));
}

TEST_F(StringGridTest, CellButtonsClickAndShownTextHook) {
    grid.setColWidth(3, 150);
    grid.setCellButton(3, 3, QStringLiteral("补打称重单"), 120);
    grid.setCellButton(1, 3, "never on a fixed cell", 0);
    EXPECT_TRUE(grid.hasCellButton(3, 3));
    EXPECT_FALSE(grid.hasCellButton(1, 3));
    const QRect cell = grid.cellRect(3, 3);
    const QRect button = grid.cellButtonRect(3, 3);
    // QRect::right() is the last pixel inside, hence the + 1. In a column 150 wide the 120 wide
    // button begins 30 pixels in, so the click 5 pixels from the left misses it.
    EXPECT_EQ(button, QRect(cell.right() + 1 - 120, cell.top(), 120, cell.height()));
    QList<QPoint> clicked;
    QObject::connect(&grid, &StringGrid::cellButtonClicked, [&](int row, int col) { clicked << QPoint(col, row); });
    auto click = [&](QPoint at) {
        mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    };
    click(QPoint(cell.left() + 5, cell.center().y())); // beside the button
    EXPECT_TRUE(clicked.isEmpty());
    click(button.center());
    EXPECT_EQ(clicked, QList<QPoint>{QPoint(3, 3)});
    EXPECT_EQ(grid.row(), 3);
    grid.removeCellButton(3, 3);
    click(button.center());
    EXPECT_EQ(clicked.size(), 1);

    grid.setDisplayTextHook([](int, int col, const QString& stored) { return col == 2 ? stored.toUpper() : stored; });
    EXPECT_EQ(grid.displayText(2, 2), "CEMENT");
    EXPECT_EQ(grid.cell(2, 2), "cement");
    EXPECT_EQ(grid.displayText(2, 1), QStringLiteral("闽A1"));
    grid.grab(); // paints through the hook and the buttons without trouble
}

TEST_F(StringGridTest, SortsTheDataRowsOnly) {
    auto column = [&](int col) {
        QStringList out;
        for (int r = 0; r < grid.rowCount(); ++r) {
            out << grid.cell(r, col);
        }
        return out;
    };
    // Compared as numbers, the old rows 2, 3, 4, 5 end up in the order 4, 3, 5, 2. As text, 10
    // would come before 9.
    grid.setCell(2, 3, "10");
    grid.setCell(3, 3, "9");
    grid.setCell(4, 3, "");
    grid.setCell(5, 3, "9.5");
    grid.setCellButton(3, 3, "b", 0);
    grid.setRowHeightAt(4, 0);
    grid.setCurrentCell(2, 1); // the row of "10"
    grid.sortDataRows(3, Qt::AscendingOrder, 1);
    EXPECT_EQ(column(3), (QStringList{"", "", "", "9", "9.5", "10", ""})); // numbers, the empty one first
    EXPECT_EQ(column(1).mid(2, 4), (QStringList{QStringLiteral("粤a3"), QStringLiteral("闽B2"), QStringLiteral("闽A4"),
                                                QStringLiteral("闽A1")}));
    EXPECT_EQ(column(1).first(2), (QStringList{"", "plate"}));
    EXPECT_EQ(grid.cell(6, 1), "A footer");
    EXPECT_EQ(grid.rowHeightAt(2), 0); // the hidden row went with its cells
    // Old row 3 lands on row 3 again, so its button is found there, while the current cell follows
    // 10 from row 2 to row 5.
    EXPECT_TRUE(grid.hasCellButton(3, 3));
    EXPECT_EQ(grid.row(), 5);
    EXPECT_EQ(grid.sortColumn(), 3);
    // As text when one value is no number; equal values keep their order.
    grid.sortDataRows(2, Qt::DescendingOrder);
    EXPECT_EQ(column(2).mid(2, 4), (QStringList{"sand", "sand", "cement", "cement"}));
    // After the first sort the goods ran cement, sand, sand, cement beside empty, 9, 9.5, 10.
    // Sorting downwards keeps 9 before 9.5 and the empty one before 10, so ties are not reversed.
    EXPECT_EQ(column(3).mid(2, 4), (QStringList{"9", "9.5", "", "10"}));
    grid.grab();
}

TEST_F(StringGridTest, SortsByValueOrByTimeWhenTheColumnSaysSo) {
    using Kind = StringGrid::SortKind;
    // Four texts for data rows 2 to 5, and the order they must have after an ascending sort. With
    // Auto the single abc makes the whole column compare as text, so 100 comes before 9.
    struct Case {
        Kind kind;
        QStringList cells;
        QStringList ascending;
    };
    const Case cases[] = {
        // Weights by value: a text that is no number sorts with the empty ones.
        {Kind::Number, {"12.5", "abc", "100", "9"}, {"abc", "9", "12.5", "100"}},
        {Kind::Auto, {"12.5", "abc", "100", "9"}, {"100", "12.5", "9", "abc"}},
        {Kind::Text, {"12.5", "", "100", "9"}, {"", "100", "12.5", "9"}},
        // Times: with or without seconds, a date alone; other texts first.
        {Kind::DateTime,
         {"2022-09-14 11:22:33", "14.09.2022", "2022-09-14 09:00", "2021-12-31"},
         {"14.09.2022", "2021-12-31", "2022-09-14 09:00", "2022-09-14 11:22:33"}},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 4; ++i) {
            grid.setCell(2 + i, 3, c.cells[i]);
        }
        grid.sortDataRows(3, Qt::AscendingOrder, 1, c.kind);
        QStringList column;
        for (int r = 2; r < 6; ++r) {
            column << grid.cell(r, 3);
        }
        EXPECT_EQ(column, c.ascending) << c.cells.join(',').toStdString();
        grid.sortDataRows(3, Qt::DescendingOrder, 1, c.kind);
        QStringList reversed;
        // Read from the bottom up, a descending sort must give the ascending list. That holds
        // because no two texts in a case compare as equal; ties would keep their order instead.
        for (int r = 5; r >= 2; --r) {
            reversed << grid.cell(r, 3);
        }
        EXPECT_EQ(reversed, c.ascending);
    }
}

TEST_F(StringGridTest, ColumnSizingByDraggingABorderInTheFixedRows) {
    grid.setColWidth(1, 80);
    // The first pixel right of column 1. It is worked out once for all three drags, as the first
    // two must leave the width at 80.
    const int border = grid.columnViewportPosition(1) + grid.columnWidth(1);
    const int captionY = grid.rowViewportPosition(1) + grid.rowHeight(1) / 2;
    const int dataY = grid.rowViewportPosition(3) + grid.rowHeight(3) / 2;
    auto drag = [&](int y) {
        mouse(QEvent::MouseButtonPress, {border, y}, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseMove, {border + 30, y}, Qt::NoButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, {border + 30, y}, Qt::LeftButton, Qt::NoButton);
    };
    drag(captionY);
    EXPECT_EQ(grid.colWidth(1), 80); // sizing is off
    grid.setColumnSizing(true);
    drag(dataY);
    EXPECT_EQ(grid.colWidth(1), 80); // only in the fixed rows
    drag(captionY);
    EXPECT_EQ(grid.colWidth(1), 110);
}

TEST_F(StringGridTest, SearchBarSearchesTheCurrentColumnOfTheDataRows) {
    StringGrid::SearchFooter footer;
    footer.visible = true;
    footer.findNextCaption = "next";
    footer.showMatchCase = false;
    grid.setSearchFooter(footer);
    EXPECT_TRUE(grid.searchBarVisible());
    auto* bar = grid.findChild<QWidget*>("searchBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(grid.findChild<QPushButton*>("findNext")->text(), "next");
    EXPECT_FALSE(grid.findChild<QCheckBox*>("matchCase")->isVisible());
    // The bar sits below the cells, not over them.
    EXPECT_GE(bar->geometry().top(), grid.viewport()->geometry().bottom());

    grid.setCurrentCell(2, 1);
    grid.setSearchText("a"); // auto search: the current cell matches ("闽A1", no case)
    EXPECT_EQ(grid.row(), 2);
    // findNext starts after the current cell, unlike a new search text, which may stay on it. Row
    // 3 holds 闽B2 without an a, so row 4 is next.
    EXPECT_TRUE(grid.findNext());
    EXPECT_EQ(grid.row(), 4); // "粤a3"
    grid.setMatchCase(true);
    // With case on, row 4 is the one match: the search goes once round and comes back to where it
    // started, which still counts as found.
    EXPECT_TRUE(grid.findNext());
    EXPECT_EQ(grid.row(), 4); // the only "a"; the footer's "A footer" never matches
    grid.setMatchCase(false);
    EXPECT_TRUE(grid.findNext());
    EXPECT_EQ(grid.row(), 5);
    EXPECT_TRUE(grid.findNext()); // wraps round
    EXPECT_EQ(grid.row(), 2);
    EXPECT_TRUE(grid.findPrev());
    EXPECT_EQ(grid.row(), 5);
    grid.setSearchText("sand"); // only in column 2: not searched from column 1
    // A failed search returns false and leaves the current cell where it was.
    EXPECT_FALSE(grid.findNext());
    EXPECT_EQ(grid.row(), 5);
    grid.setCurrentCell(2, 2);
    EXPECT_TRUE(grid.findNext());
    EXPECT_EQ(grid.row(), 3);
    EXPECT_EQ(grid.col(), 2);

    footer.searchActiveColumnOnly = false;
    // The changed option reaches the grid when the struct is passed in again. Cement, searched
    // from row 2, column 1, is then found one column to the right in the same row.
    grid.setSearchFooter(footer);
    grid.setCurrentCell(2, 1);
    grid.setSearchText("cement");
    EXPECT_EQ(grid.row(), 2);
    EXPECT_EQ(grid.col(), 2);
}

TEST_F(StringGridTest, HighlightOnlyWhenAskedAndCloseHidesTheBar) {
    StringGrid::SearchFooter footer;
    footer.visible = true;
    grid.setSearchFooter(footer);
    grid.setCurrentCell(2, 1);
    grid.setSearchText("闽");
    // Matching and painting are separate: isSearchMatch answers while highlighting() is still
    // false.
    EXPECT_TRUE(grid.isSearchMatch(3, 1));
    EXPECT_FALSE(grid.isSearchMatch(4, 1));
    EXPECT_FALSE(grid.highlighting());
    grid.findChild<QCheckBox*>("highlight")->setChecked(true);
    EXPECT_TRUE(grid.highlighting());
    // Unticked first, so that the highlighting checked below comes from alwaysHighLight.
    grid.findChild<QCheckBox*>("highlight")->setChecked(false);
    footer.alwaysHighLight = true;
    grid.setSearchFooter(footer);
    EXPECT_TRUE(grid.highlighting());
    // The click slot is called by name through the meta object, so the test need not know the
    // class of the button.
    grid.findChild<QWidget*>("searchClose")
        ->metaObject()
        ->invokeMethod(grid.findChild<QWidget*>("searchClose"), "click");
    EXPECT_FALSE(grid.searchBarVisible());
    // Closing ends the highlighting even though alwaysHighLight is still set.
    EXPECT_FALSE(grid.highlighting());
    EXPECT_FALSE(grid.findChild<QWidget*>("searchBar")->isVisible());
}

} // namespace

namespace {

// A long and wide grid: the fixed rows, footer and fixed column stay in view.
class ScrolledGridTest : public ::testing::Test {
protected:
    void SetUp() override {
        grid.setRowCount(60);
        grid.setColumnCount(20);
        grid.setFixedRows(2);
        grid.setFixedCols(2);
        grid.setFixedFooters(1);
        grid.setDefaultRowHeight(24);
        grid.setRowHeightAt(0, 0); // a key row, as the forms keep it
        for (int c = 0; c < 20; ++c) {
            grid.setColWidth(c, 60);
        }
        // With row 0 and column 0 at size 0, cell (1, 1) is the first visible one and lies at the
        // viewport's origin.
        grid.setColWidth(0, 0);
        grid.resize(400, 300);
        grid.show();
        // A scroll bar clamps its value to its range, so scrolling has to come after the sizes are
        // set and the grid is shown.
        grid.verticalScrollBar()->setValue(500);
        grid.horizontalScrollBar()->setValue(300);
    }
    StringGrid grid;
};

TEST_F(ScrolledGridTest, FixedCellsStayWhereTheyAre) {
    EXPECT_EQ(grid.cellRect(1, 1), QRect(0, 0, 60, 24));
    EXPECT_EQ(grid.cellRect(1, 1).topLeft(), QPoint(0, 0));
    const QRect footer = grid.cellRect(59, 1);
    EXPECT_EQ(footer.bottom(), grid.viewport()->height() - 1);
    EXPECT_EQ(grid.indexAt(QPoint(5, 5)), grid.model()->index(1, 1));
    EXPECT_EQ(grid.indexAt(QPoint(5, footer.center().y())), grid.model()->index(59, 1));
    EXPECT_EQ(grid.indexAt(QPoint(5, 100)).column(), 1); // the fixed column of a data row
    const QModelIndex data = grid.indexAt(QPoint(200, 100));
    ASSERT_TRUE(data.isValid());
    EXPECT_FALSE(grid.isFixedCell(data.row(), data.column()));
    // Unscrolled, point (200, 100) would hit row 5, column 4: 100 / 24 is 4 rows below row 1 and
    // 200 / 60 is 3 columns right of column 1. Larger numbers show that the hit test follows the
    // scrolling.
    EXPECT_GT(data.row(), 10);
    EXPECT_GT(data.column(), 4);

    QList<QPoint> clicked;
    QObject::connect(&grid, &StringGrid::fixedCellClicked, [&](int row, int col) { clicked << QPoint(col, row); });
    const QPoint caption = grid.cellRect(1, 8).center();
    // The fixed column covers x from 0 to 59; a caption centred under it would be hit as column 1.
    ASSERT_GT(caption.x(), 60);
    QMouseEvent press(QEvent::MouseButtonPress, caption, grid.viewport()->mapToGlobal(caption), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid.viewport(), &press);
    EXPECT_EQ(clicked, QList<QPoint>{QPoint(8, 1)});
}

TEST_F(ScrolledGridTest, CurrentCellIsKeptClearOfTheBands) {
    // The free area between the bands: the fixed rows end at top - 1 and the footer starts at
    // bottom.
    const int top = grid.cellRect(1, 1).bottom() + 1;
    const int bottom = grid.cellRect(59, 1).top();
    // Both ends of the data rows, then jumps up to the middle and near the top, so cells are
    // brought into view from either side.
    for (int row : {2, 58, 30, 3}) {
        grid.setCurrentCell(row, 2);
        const QRect r = grid.cellRect(row, 2);
        EXPECT_GE(r.top(), top) << row;
        EXPECT_LE(r.bottom(), bottom - 1) << row;
        EXPECT_GE(r.left(), 60) << row;
        EXPECT_EQ(grid.indexAt(r.center()), grid.model()->index(row, 2)) << row;
    }
}

TEST_F(ScrolledGridTest, FewRowsKeepTheFooterAtTheBottom) {
    grid.setRowCount(5);
    grid.verticalScrollBar()->setValue(0);
    const QRect footer = grid.cellRect(4, 1);
    EXPECT_EQ(footer.bottom(), grid.viewport()->height() - 1);
    // Right below the data rows there is nothing to hit.
    const int below = grid.cellRect(3, 1).bottom() + 5;
    // Row 1 and data rows 2 and 3, at 24 pixels each, end at y = 71, so y = 76 falls in the gap
    // above the footer.
    EXPECT_FALSE(grid.indexAt(QPoint(100, below)).isValid());
    EXPECT_EQ(grid.indexAt(footer.center()), grid.model()->index(4, 1));
}

} // namespace
