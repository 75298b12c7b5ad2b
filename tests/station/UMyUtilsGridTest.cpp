/*
 * Checks the grid helpers on real widgets: column widths kept in an ini file, the keyboard
 * shortcuts, arrow moves past hidden cells, the number key filter and the clamping of the current
 * cell. GridColumnProfile takes a mode number that selects reading, saving, deleting or switching
 * column sizing, and the Alt shortcuts work on the same file and report through message boxes,
 * which the fixture records. Keys and characters are passed by reference, and a handler consumes
 * or refuses one by setting it to 0, so the tests look at the variable after the call as well as
 * at the grid.
 */
#include "station/ui/UMyUtilsGrid.h"

#include "foundation/UMyUtils.h"
#include "platform/ini/IniFile.h"
#include "platform/process/Shell.h"
#include "platform/widgets/KeyPress.h"
#include "platform/widgets/StringGrid.h"
#include "tests/common/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using namespace UMyUtils;

const QString Profile = QStringLiteral("TFrmCementWeightList!@#AdvGrid1");
// Sections are stored under the upper-case name, whatever case the caller uses.
const QString ProfileSection = Profile.toUpper();

struct Shown {
    QString text;
    QMessageBox::Icon icon;
};

// A 10-column grid with one fixed column, message boxes recorded instead of shown.
class GridFixture : public ::testing::Test {
protected:
    // Gives the columns ten different widths, 40 to 49, so that a width restored to the wrong
    // column is noticed. The hook captures this fixture and is therefore removed in TearDown.
    void SetUp() override {
        SetMessageBoxHook([this](QWidget*, const QString& text, QMessageBox::Icon icon) {
            shown.push_back({text, icon});
        });
        grid.setRowCount(4);
        grid.setColumnCount(10);
        grid.setFixedCols(1);
        grid.setFixedRows(1);
        for (int c = 0; c < 10; ++c) {
            grid.setColWidth(c, 40 + c);
        }
    }
    void TearDown() override { SetMessageBoxHook({}); }

    QList<int> widths() const {
        QList<int> out;
        for (int c = 0; c < grid.columnCount(); ++c) {
            out << grid.colWidth(c);
        }
        return out;
    }
    // Makes a new IniFile on each call, so that a check opens the file after the code under test
    // has changed it.
    static IniFile profiles() { return IniFile(GridsWidthPath()); }
    // Works on lastKey because the handler changes its argument: 0 afterwards means consumed, the
    // old value means passed on. Alt is the default modifier, as the profile commands use it.
    void key(int k, Qt::KeyboardModifiers mods = Qt::AltModifier) {
        lastKey = k;
        GridShortcutKeyDown(grid, lastKey, mods, Profile);
    }
    // Gives an empty text while nothing was shown, so a missing box fails the comparison instead
    // of reading from an empty vector.
    QString lastText() const { return shown.empty() ? QString() : shown.back().text; }

    StringGrid grid;
    std::vector<Shown> shown;
    int lastKey = 0;
};

TEST_F(GridFixture, SaveAndReadRoundTrip) {
    // Mode 4 saves under the given profile and mode 3 reads it back.
    EXPECT_TRUE(GridColumnProfile(grid, 4, Profile));
    IniFile ini = profiles();
    EXPECT_EQ(ini.sections(), QStringList{ProfileSection});
    EXPECT_EQ(ini.readString(ProfileSection, "Colcount"), "10");
    EXPECT_EQ(ini.readString(ProfileSection, "Colwidths"), "40,41,42,43,44,45,46,47,48,49");
    const QList<int> saved = widths();
    for (int c = 0; c < 10; ++c) {
        // Sets every column to a width that was not saved, so that the read has something to
        // restore in each.
        grid.setColWidth(c, 100);
    }
    // The lower-case name must find the section that was written in upper case.
    EXPECT_TRUE(GridColumnProfile(grid, 3, Profile.toLower()));
    EXPECT_EQ(widths(), saved);
}

TEST_F(GridFixture, ReadAppliesOnlyWhatTheFormShows) {
    // Blanks around the numbers, a stored 0, a non-number and fewer widths than columns.
    TestSupport::writeFile(GridsWidthPath(),
                           "[" + ProfileSection.toUtf8() + "]\r\nColcount= 10 \r\nColwidths= 70 , 0,x, 73 ,74\r\n");
    grid.setColWidth(4, 0); // hidden by the form
    EXPECT_TRUE(GridColumnProfile(grid, 3, Profile));
    // Only 70 and 73 are applied. The stored 0 and the x leave 41 and 42 as they were, 74 does not
    // bring hidden column 4 back, and columns 5 to 9 have no stored width and keep theirs.
    EXPECT_EQ(widths(), (QList<int>{70, 41, 42, 73, 0, 45, 46, 47, 48, 49}));
}

TEST_F(GridFixture, CountMismatchAppliesNothingButSucceeds) {
    GridColumnProfile(grid, 4, Profile);
    grid.setColumnCount(11);
    // The file holds 42 for this column, so 99 would be lost if the read applied even a part of
    // it.
    grid.setColWidth(2, 99);
    const QList<int> before = widths();
    // Ten stored columns against eleven in the grid: the call still reports success, so true does
    // not mean that widths were changed.
    EXPECT_TRUE(GridColumnProfile(grid, 3, Profile));
    EXPECT_EQ(widths(), before);
}

TEST_F(GridFixture, DefaultAndPublicSections) {
    // Modes 0 and 1 read fixed sections, "default" and "public"; both fail as long as nothing has
    // been stored.
    EXPECT_FALSE(GridColumnProfile(grid, 0, Profile));
    EXPECT_FALSE(GridColumnProfile(grid, 1, Profile));
    EXPECT_TRUE(GridColumnProfile(grid, 2, Profile)); // saves to "public"
    EXPECT_EQ(profiles().sections(), QStringList{"public"});
    grid.setColWidth(1, 5);
    // The profile name plays no part in this mode: width 41 comes back from "public" under a name
    // that was never saved.
    EXPECT_TRUE(GridColumnProfile(grid, 1, "anything"));
    EXPECT_EQ(grid.colWidth(1), 41);
    TestSupport::writeFile(GridsWidthPath(), "[default]\r\nColcount=10\r\nColwidths=1,2\r\n");
    EXPECT_TRUE(GridColumnProfile(grid, 0, Profile));
    // The count matches but only two widths are stored, so columns 0 and 1 change and column 2
    // keeps 42.
    EXPECT_EQ(widths().mid(0, 3), (QList<int>{1, 2, 42}));
}

TEST_F(GridFixture, SizingModesTouchNoFileAndUnknownModesFail) {
    // Mode 10 lets the user drag column widths and mode 11 stops it; neither reads or writes a
    // profile.
    EXPECT_TRUE(GridColumnProfile(grid, 10, Profile));
    EXPECT_TRUE(grid.columnSizing());
    EXPECT_TRUE(GridColumnProfile(grid, 11, Profile));
    EXPECT_FALSE(grid.columnSizing());
    // Takes values below, between and above the known modes, so a gap in the numbering is covered
    // too.
    for (int mode : {-1, 6, 9, 12, 20}) {
        EXPECT_FALSE(GridColumnProfile(grid, mode, Profile)) << mode;
    }
    EXPECT_FALSE(QFile::exists(GridsWidthPath()));
    // Mode 5 deletes a profile. Without a stored section it fails, and it must not leave a new
    // section behind.
    EXPECT_FALSE(GridColumnProfile(grid, 5, Profile)); // nothing to delete
    EXPECT_FALSE(profiles().sectionExists(ProfileSection));
}

// Deleting works in two steps: Alt+D replaces the stored widths with a flag, and the next read
// removes the section when it finds that flag.
TEST_F(GridFixture, AltDThenAltRErasesTheSectionAndLeavesTheWidths) {
    key(Qt::Key_S);
    EXPECT_EQ(lastText(), QStringLiteral("设置配置成功！"));
    EXPECT_EQ(lastKey, Qt::Key_S); // Alt commands do not consume the key
    key(Qt::Key_D);
    EXPECT_EQ(lastText(), QStringLiteral("删除配置成功！"));
    // The flag is the only key left, so the counts and widths are gone at once, before the section
    // itself is.
    EXPECT_EQ(profiles().keys(ProfileSection), QStringList{"DelFlag"});
    EXPECT_EQ(profiles().readString(ProfileSection, "DelFlag"), "1");
    // A save after the delete keeps the flag: the next read still erases.
    key(Qt::Key_W);
    // A width that was not saved: it survives the read below, which shows that the read erased the
    // section and applied nothing.
    grid.setColWidth(3, 120);
    key(Qt::Key_R);
    // The message speaks of a successful read even though this read only erased the section.
    EXPECT_EQ(lastText(), QStringLiteral("读取配置成功！"));
    EXPECT_FALSE(profiles().sectionExists(ProfileSection));
    EXPECT_EQ(grid.colWidth(3), 120);
    // The section is gone by now, so the same shortcut reports a missing configuration.
    key(Qt::Key_R);
    EXPECT_EQ(lastText(), QStringLiteral("ini文件不存在或当前配置不存在！"));
    key(Qt::Key_Delete);
    EXPECT_EQ(lastText(), QStringLiteral("删除当前配置失败！"));
    key(Qt::Key_O);
    EXPECT_EQ(lastText(), QStringLiteral("开启可变列宽！"));
    EXPECT_EQ(shown.back().icon, QMessageBox::Warning);
    EXPECT_TRUE(grid.columnSizing());
}

TEST_F(GridFixture, AltPShowsTheProfileFileInTheFileManager) {
    QStringList started;
    // Replaces the real program start, so no file manager opens. The lambda refers to the local
    // list and is taken out again before that list goes out of scope.
    Shell::setLauncherForTests([&](const QString& program, const QStringList& args, const Shell::StartOptions&) {
        started << program + " " + args.join(' ');
        return Shell::Result{false, 0, "no file manager"};
    });
    key(Qt::Key_P);
    Shell::setLauncherForTests({});
    // The argument is the folder and not the ini file.
    EXPECT_EQ(started, QStringList{"xdg-open " + TestSupport::programDir() + "/bin"});
    EXPECT_EQ(lastKey, Qt::Key_P);
    EXPECT_TRUE(shown.empty()); // a failure is not shown
}

TEST_F(GridFixture, FileErrorsPropagateFromTheProfileButNotFromTheShortcut) {
    // A plain file takes the place of the folder, so the profile cannot be written below it.
    TestSupport::writeFile(TestSupport::programDir() + "/bin", "not a folder");
    EXPECT_THROW(GridColumnProfile(grid, 4, Profile), IniFile::Error);
    // The shortcut turns the same error into a message box; an exception leaving it would fail the
    // test here.
    key(Qt::Key_S);
    EXPECT_EQ(lastText(), QStringLiteral("设置当前配置失败！"));
}

// Arrow walks over a grid with one fixed column (and row) and hidden columns/rows.
struct WalkCase {
    const char* name;
    QList<int> sizes; // widths of the columns (or heights of the rows)
    int start;
    int key;
    int expected;
};

TEST_F(GridFixture, ArrowsSkipHiddenColumns) {
    // The walk looks for the next visible cell in the direction of the key and turns round if
    // there is none. With {40, 40, 0, 40, 0} and start 3, Right finds column 4 hidden, turns and
    // comes back to 3, not going on to 1. Column 0 is fixed and never a target.
    const WalkCase cases[] = {
        {"right", {40, 40, 40, 40}, 1, Qt::Key_Right, 2},
        {"right skips hidden", {40, 40, 0, 0, 40}, 1, Qt::Key_Right, 4},
        {"right stops at the last", {40, 40, 40}, 2, Qt::Key_Right, 2},
        {"right at the end turns round", {40, 40, 40, 0}, 2, Qt::Key_Right, 2},
        {"right past hidden end turns to left", {40, 40, 0, 40, 0}, 3, Qt::Key_Right, 3},
        {"left never into the fixed column", {40, 40, 40}, 1, Qt::Key_Left, 1},
        {"left skips hidden", {40, 40, 0, 40}, 3, Qt::Key_Left, 1},
        {"left onto hidden first turns right", {40, 0, 40, 40}, 2, Qt::Key_Left, 2},
        {"all hidden ends where it was", {40, 0, 0, 0}, 2, Qt::Key_Left, 2},
        {"all hidden ends where it was (right)", {40, 0, 0, 0}, 1, Qt::Key_Right, 1},
    };
    for (const WalkCase& c : cases) {
        // The count is set before the widths, as a width needs its column. Every width is then set
        // anew, because columns kept from the case before still have their old ones.
        grid.setColumnCount(static_cast<int>(c.sizes.size()));
        for (int i = 0; i < c.sizes.size(); ++i) {
            grid.setColWidth(i, c.sizes[i]);
        }
        grid.setCurrentCell(2, c.start);
        key(c.key, Qt::NoModifier);
        EXPECT_EQ(grid.col(), c.expected) << c.name;
        EXPECT_EQ(grid.row(), 2) << c.name;
        // The key counts as consumed even where the cell did not move; otherwise the grid would
        // handle the arrow again on its own.
        EXPECT_EQ(lastKey, 0) << c.name;
    }
}

TEST_F(GridFixture, ArrowsSkipHiddenRowsAndStopBeforeTheFooter) {
    // Makes the last row a footer, which the walk must not enter: of five rows, numbers 1 to 3 can
    // be reached.
    grid.setFixedFooters(1);
    // In the case with row 3 hidden, Down from 2 meets the footer next, turns and returns to 2.
    const WalkCase cases[] = {
        // row 0 fixed, the last row the footer
        {"down", {28, 28, 28, 28, 28}, 1, Qt::Key_Down, 2},
        {"down skips hidden", {28, 28, 0, 28, 28}, 1, Qt::Key_Down, 3},
        {"down stops before the footer", {28, 28, 28, 28, 28}, 3, Qt::Key_Down, 3},
        {"down onto hidden last turns up", {28, 28, 28, 0, 28}, 2, Qt::Key_Down, 2},
        {"up never into the fixed row", {0, 28, 28, 28}, 1, Qt::Key_Up, 1},
        {"up skips hidden", {28, 28, 0, 28, 28}, 3, Qt::Key_Up, 1},
        {"all hidden ends", {28, 0, 0, 0, 28}, 2, Qt::Key_Down, 2},
    };
    for (const WalkCase& c : cases) {
        grid.setRowCount(static_cast<int>(c.sizes.size()));
        for (int i = 0; i < c.sizes.size(); ++i) {
            grid.setRowHeightAt(i, c.sizes[i]);
        }
        grid.setCurrentCell(c.start, 2);
        key(c.key, Qt::NoModifier);
        EXPECT_EQ(grid.row(), c.expected) << c.name;
        EXPECT_EQ(lastKey, 0) << c.name;
    }
}

TEST_F(GridFixture, LeftAndRightBelongToTheEditorWhileEditingUpAndDownDoNot) {
    grid.setEditingEnabled(true);
    grid.setCurrentCell(1, 2);
    // An assertion, because without an open editor the Right key below would move the cell and the
    // test would mean something else.
    ASSERT_TRUE(grid.editCurrentCell());
    key(Qt::Key_Right, Qt::NoModifier);
    // The key is left as it was, so the editor can move its text cursor with it. Down is consumed
    // and changes the row even during editing.
    EXPECT_EQ(lastKey, Qt::Key_Right);
    EXPECT_EQ(grid.col(), 2);
    key(Qt::Key_Down, Qt::NoModifier);
    EXPECT_EQ(lastKey, 0);
    EXPECT_EQ(grid.row(), 2);
}

TEST_F(GridFixture, CtrlCCopiesAndCtrlFOpensTheSearchBar) {
    grid.setCell(1, 1, "a");
    grid.setCell(1, 2, "b");
    grid.setRangeSelected(QTableWidgetSelectionRange(1, 1, 1, 2), true);
    key(Qt::Key_C, Qt::ControlModifier);
    // Cells of one row are joined by a tab. Unlike the Alt commands, Ctrl+C consumes its key.
    EXPECT_EQ(QApplication::clipboard()->text(), "a\tb");
    EXPECT_EQ(lastKey, 0);
    key(Qt::Key_F, Qt::ControlModifier);
    const StringGrid::SearchFooter& f = grid.searchFooter();
    EXPECT_TRUE(f.visible);
    EXPECT_TRUE(f.autoSearch);
    EXPECT_TRUE(f.searchActiveColumnOnly);
    EXPECT_FALSE(f.alwaysHighLight);
    EXPECT_FALSE(f.showMatchCase);
    EXPECT_TRUE(f.showClose && f.showFindNext && f.showFindPrev && f.showHighLight);
    EXPECT_EQ(f.findNextCaption, QStringLiteral("查找下一个"));
    EXPECT_EQ(f.findPrevCaption, QStringLiteral("查找上一个"));
    EXPECT_EQ(f.highLightCaption, QStringLiteral("匹配高亮"));
    EXPECT_EQ(f.hintHighlight, QStringLiteral("匹配高亮"));
    EXPECT_EQ(f.hintClose, QStringLiteral("关闭"));
    EXPECT_EQ(f.hintFindNext, QStringLiteral("查找\"当前列\"下一个"));
    EXPECT_EQ(f.hintFindPrev, QStringLiteral("查找\"当前列\"上一个"));
    EXPECT_TRUE(grid.navigation().autoGotoWhenSorted);
    // Looks at the button itself, so a caption that is stored in the settings but does not reach
    // the widget is caught.
    EXPECT_EQ(grid.findChild<QPushButton*>("findNext")->text(), QStringLiteral("查找下一个"));
}

TEST_F(GridFixture, ShortcutsWiredAsTheGridsKeyDownHandler) {
    grid.setKeyDownHandler([this](int& k, Qt::KeyboardModifiers m) { GridShortcutKeyDown(grid, k, m, Profile); });
    grid.setCurrentCell(1, 1);
    grid.setColWidth(2, 0);
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    // Sends a real key event, so the grid's own path to the handler is tested too: from column 1
    // past hidden column 2 to 3.
    QApplication::sendEvent(&grid, &right);
    EXPECT_EQ(grid.col(), 3);
}

// NumberKeyFilter on widgets: the rule's cases are in the foundation tests;
// these check that the text and selection come from the right place.
TEST(NumberKeyFilter, EditFieldTextAndSelection) {
    QLineEdit edit("12.34");
    QChar key('5');
    // This mode takes two decimals, so a third one behind 12.34 is refused. The refusal shows both
    // in the result and in the argument, which is set to 0.
    EXPECT_EQ(NumberKeyFilter(&edit, key, 4), QChar(0));
    EXPECT_EQ(key, QChar(0));
    // Selects only the 4 at position 4. The key would turn 12.34 into 12.35, still two decimals,
    // so it passes.
    edit.setSelection(4, 1); // the last decimal selected: typing replaces it
    key = QLatin1Char('5');
    EXPECT_EQ(NumberKeyFilter(&edit, key, 4), QLatin1Char('5'));
    edit.setText("12.3");
    key = QLatin1Char('5');
    EXPECT_EQ(NumberKeyFilter(&edit, key, 4), QLatin1Char('5'));
    key = QLatin1Char('.');
    // The text has a point already, and a second one is refused.
    EXPECT_EQ(NumberKeyFilter(&edit, key, 4), QChar(0));
    key = QLatin1Char('\b');
    // Backspace is a control character and has to pass, or the field could not be corrected.
    EXPECT_EQ(NumberKeyFilter(&edit, key, 4), QLatin1Char('\b'));
    QWidget other;
    key = QLatin1Char('x');
    // A plain widget has no text to judge, so even a letter passes here; the quote below is
    // refused all the same.
    EXPECT_EQ(NumberKeyFilter(&other, key, 4), QLatin1Char('x'));
    key = QLatin1Char('\'');
    EXPECT_EQ(NumberKeyFilter(&other, key, 9), QChar(0));
}

TEST(NumberKeyFilter, InstalledOnAnEditFieldEatsRefusedKeys) {
    QLineEdit edit;
    InstallNumberKeyFilter(&edit, 2);
    for (const char* typed : {"-", "1", "-", ".", "2", "a"}) {
        // The events carry a text but no key code, so the filter has to work from the typed
        // character.
        QKeyEvent ev(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromLatin1(typed));
        QApplication::sendEvent(&edit, &ev);
    }
    // Of - 1 - . 2 a, the leading minus and the two digits stay. The second minus, the point and
    // the letter are refused.
    EXPECT_EQ(edit.text(), "-12");
    // Delete types DEL, which is no character to filter: it still deletes.
    edit.setCursorPosition(0);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, QString(QChar(0x7f)));
    // The cursor stands before the sign, so Delete removes the minus.
    QApplication::sendEvent(&edit, &del);
    EXPECT_EQ(edit.text(), "12");
}

TEST(NumberKeyFilter, AFormsOwnHandlerRunsFirst) {
    // As the keypads do: the minus key is discarded, then the four-decimal mode applies.
    QLineEdit edit;
    InstallNumberKeyFilter(&edit, 6);
    // Setting the character to 0 discards it, so the field starts with the 1.
    KeyPress::installHandler(&edit, [](QChar& k) {
        if (k == QLatin1Char('-')) {
            k = QChar(0);
        }
    });
    for (const char* typed : {"-", "1", ".", "2", "3", "4", "5", "6"}) {
        QKeyEvent ev(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromLatin1(typed));
        QApplication::sendEvent(&edit, &ev);
    }
    // The minus is dropped by the handler and the 6 by the filter, as it would be a fifth decimal.
    EXPECT_EQ(edit.text(), "1.2345");
}

TEST(NumberKeyFilter, GridModesUseTheCellEditor) {
    StringGrid grid;
    grid.setRowCount(3);
    grid.setColumnCount(3);
    grid.setFixedRows(1);
    grid.setFixedCols(1);
    grid.setCell(1, 1, "12.34");
    grid.setCurrentCell(1, 1);
    QChar key('5');
    EXPECT_EQ(NumberKeyFilter(&grid, key, 24), QLatin1Char('5')); // not editing: passes
    // The quote is refused even while no cell is being edited.
    key = QLatin1Char('\'');
    EXPECT_EQ(NumberKeyFilter(&grid, key, 24), QChar(0));
    grid.setEditingEnabled(true);
    ASSERT_TRUE(grid.editCurrentCell());
    QLineEdit* editor = grid.cellEditor();
    // A selection would be replaced by the typed key and change the answer, so it is removed and
    // the cursor put behind the five characters of 12.34.
    editor->deselect();
    editor->setCursorPosition(5);
    key = QLatin1Char('5');
    EXPECT_EQ(NumberKeyFilter(&grid, key, 24), QChar(0));
    key = QLatin1Char('5');
    // The same key at the same place passes in this mode, so the refusal above comes from the mode
    // and not from the editor.
    EXPECT_EQ(NumberKeyFilter(&grid, key, 26), QLatin1Char('5'));
    // Wired as the grid's key-press handler, a refused key never reaches the cell.
    grid.setKeyPressHandler([&grid](QChar& k) { NumberKeyFilter(&grid, k, 24); });
    QKeyEvent ev(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, "5");
    // The event goes to the cell editor, where typing arrives during editing, and not to the grid.
    QApplication::sendEvent(editor, &ev);
    EXPECT_EQ(editor->text(), "12.34");
}

TEST(ClampGridCell, MovesAnOutsideCellToTheFirstDataCell) {
    StringGrid grid;
    grid.setRowCount(5);
    grid.setColumnCount(4);
    grid.setFixedRows(2);
    grid.setFixedCols(1);
    ClampGridCell(grid); // no current cell
    // Two fixed rows and one fixed column make row 2, column 1 the first data cell.
    EXPECT_EQ(grid.row(), 2);
    EXPECT_EQ(grid.col(), 1);
    grid.setCurrentCell(4, 3);
    ClampGridCell(grid); // inside: unchanged
    EXPECT_EQ(grid.row(), 4);
    EXPECT_EQ(grid.col(), 3);
    grid.setRowCount(3); // the current row went away
    ClampGridCell(grid);
    // Only the range is checked: any of the three remaining rows will do, but the old row 4 must
    // not survive.
    EXPECT_GE(grid.row(), 0);
    EXPECT_LT(grid.row(), 3);

    // An ordinary table widget has no fixed cells, so its first data cell is 0, 0.
    QTableWidget plain(3, 3);
    ClampGridCell(plain);
    EXPECT_EQ(plain.currentRow(), 0);
    EXPECT_EQ(plain.currentColumn(), 0);
    QTableWidget empty;
    ClampGridCell(empty);
    // Without rows there is no cell to move to, so the current row stays at -1.
    EXPECT_EQ(empty.currentRow(), -1);
}

} // namespace
