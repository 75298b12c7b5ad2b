/*
 * Gives grids and number fields their shared key handling: column widths kept in ini sections,
 * shortcuts, cursor moves past hidden cells and a filter for typed numbers. GridColumnProfile goes
 * by mode: 10 and 11 switch column sizing on and off, 0, 1 and 3 read the default, public or named
 * section, 2 and 4 save the public or named one, 5 marks the named one deleted. Shortcuts call it
 * through a wrapper that turns an exception into a failure, then report by ShowPromptBox, which a
 * hook can take over.
 */
#include "station/ui/UMyUtilsGrid.h"

#include "foundation/UMyUtils.h"
#include "foundation/velkLogUnit.h"
#include "platform/ini/IniFile.h"
#include "platform/process/Shell.h"
#include "platform/widgets/KeyPress.h"
#include "platform/widgets/StringGrid.h"

#include <QLineEdit>
#include <QTableWidget>

namespace UMyUtils {

namespace {

// Built at first use, so it is ready whichever static initialiser asks first. An empty hook means
// the real message box.
MessageBoxHook& messageHook() {
    static MessageBoxHook hook;
    return hook;
}

const QString DefaultSection = QStringLiteral("default");
const QString PublicSection = QStringLiteral("public");
const QString ColCountKey = QStringLiteral("Colcount");
const QString ColWidthsKey = QStringLiteral("Colwidths");
const QString GridDelFlagKey = QStringLiteral("DelFlag");

// A stored width applies to a column the form shows; 0 (or no number) applies nowhere.
void applyStoredWidth(StringGrid& grid, int col, const QString& text) {
    bool ok = false;
    const int width = text.trimmed().toInt(&ok);
    // A current width of 0 marks a column the form hides; a stored 80 must not bring it back.
    if (ok && width > 0 && grid.colWidth(col) != 0) {
        grid.setColWidth(col, width);
    }
}

// True means that the section was found, not that widths were applied: a deleted mark or a column
// count other than the grid's also gives true and leaves the grid as it is.
bool readProfile(StringGrid& grid, IniFile& ini, const QString& section) {
    if (!ini.sectionExists(section)) {
        return false;
    }
    bool ok = false;
    int colCount = ini.readString(section, ColCountKey).trimmed().toInt(&ok);
    if (!ok) {
        colCount = 0;
    }
    const QString widths = ini.readString(section, ColWidthsKey).trimmed();
    // The mark left by mode 5. The first read removes the section and keeps the grid's widths; the
    // next one finds no section and returns false.
    if (ini.readString(section, GridDelFlagKey, QStringLiteral("0")).trimmed() != QLatin1String("0")) {
        ini.eraseSection(section);
        return true;
    }
    // Widths are stored by position and would land on the wrong columns of a changed grid. A
    // missing or unreadable count is 0 and fits only a grid without columns.
    if (grid.columnCount() != colCount) {
        return true;
    }
    // For four visible columns, "80,0,abc,120" sets the first to 80, leaves the second and third
    // alone and sets the last to 120. When the list is shorter than the grid, the loop ends at its
    // last entry and the other columns keep their widths.
    QString rest = widths;
    for (int col = 0; col < colCount; ++col) {
        const auto comma = rest.indexOf(QLatin1Char(','));
        if (comma < 0) {
            applyStoredWidth(grid, col, rest);
            break;
        }
        applyStoredWidth(grid, col, rest.left(comma));
        rest = rest.mid(comma + 1).trimmed();
    }
    return true;
}

// Hidden columns are stored as 0, which a later read skips. The count is stored too, because
// readProfile compares it before it uses the widths.
void saveProfile(const StringGrid& grid, IniFile& ini, const QString& section) {
    QStringList widths;
    for (int col = 0; col < grid.columnCount(); ++col) {
        widths << QString::number(grid.colWidth(col));
    }
    ini.writeString(section, ColCountKey, QString::number(grid.columnCount()));
    ini.writeString(section, ColWidthsKey, widths.join(QLatin1Char(',')));
}

// Runs a profile mode for a shortcut; a file error is logged and counts as failure.
bool profileForShortcut(StringGrid& grid, int mode, const QString& section) {
    try {
        return GridColumnProfile(grid, mode, section);
    } catch (const std::exception& e) {
        velkLogUnit::WriteErrorLog(QStringLiteral("GridColumnProfile mode %1 section %2: %3")
                                       .arg(mode)
                                       .arg(section, QString::fromLocal8Bit(e.what())));
        return false;
    }
}

void profileShortcut(StringGrid& grid, int mode, const QString& section, const QString& success,
                     const QString& failure) {
    if (profileForShortcut(grid, mode, section)) {
        ShowPromptBox(&grid, success, QMessageBox::Information);
    } else {
        ShowPromptBox(&grid, failure, QMessageBox::Warning);
    }
}

// Moves the current column (dir -1/+1) past hidden columns, or the current row
// past hidden rows. At the first (last) cell a walk that finds only hidden
// ones turns round; when every one is hidden the cursor stays where it was.
void walk(StringGrid& grid, bool columns, int dir) {
    const int startRow = grid.row();
    const int startCol = grid.col();
    if (startRow < 0 || startCol < 0) {
        return;
    }
    const int first = columns ? grid.fixedCols() : grid.fixedRows();
    const int last = columns ? grid.columnCount() - 1 : grid.lastDataRow();
    // Size 0 is how a hidden column or row shows itself.
    auto size = [&](int i) { return columns ? grid.colWidth(i) : grid.rowHeightAt(i); };
    int at = columns ? startCol : startRow;
    if (first > last) {
        return;
    }
    // Enough steps to reach one end and come back over the whole range, so the loop ends even if
    // everything is hidden. Columns 1 to 4 give 10 steps.
    const int bound = 2 * (last - first + 2);
    for (int step = 0; step < bound; ++step) {
        // Columns 0 to 3, 0 and 1 hidden, cursor on 2, Left pressed: the walk reaches 1, then 0,
        // turns there, passes 1 and ends on 2 again. A step that would leave the range is not
        // taken, so a visible cell at the edge keeps the cursor.
        if (at + dir >= first && at + dir <= last) {
            at += dir;
        }
        if (size(at) != 0) {
            if (columns) {
                grid.setCurrentCell(startRow, at);
            } else {
                grid.setCurrentCell(at, startCol);
            }
            return;
        }
        if (at <= first && dir < 0) {
            dir = 1;
        } else if (at >= last && dir > 0) {
            dir = -1;
        }
    }
}

void openSearchBar(StringGrid& grid) {
    // Footer and navigation are copies: fields not named here keep the grid's values, and the
    // changes reach the grid with the two setters at the end.
    StringGrid::SearchFooter footer = grid.searchFooter();
    footer.alwaysHighLight = false;
    footer.autoSearch = true;
    footer.searchActiveColumnOnly = true;
    footer.findNextCaption = QStringLiteral("查找下一个");
    footer.findPrevCaption = QStringLiteral("查找上一个");
    footer.highLightCaption = QStringLiteral("匹配高亮");
    footer.hintHighlight = QStringLiteral("匹配高亮");
    footer.hintClose = QStringLiteral("关闭");
    footer.hintFindNext = QStringLiteral("查找\"当前列\"下一个");
    footer.hintFindPrev = QStringLiteral("查找\"当前列\"上一个");
    footer.showClose = true;
    footer.showFindNext = true;
    footer.showFindPrev = true;
    footer.showHighLight = true;
    footer.showMatchCase = false;
    footer.visible = true;
    StringGrid::Navigation navigation = grid.navigation();
    navigation.autoGotoWhenSorted = true;
    grid.setNavigation(navigation);
    grid.setSearchFooter(footer);
}

// Text and 0-based selection of an edit field.
void selectionOf(const QLineEdit& edit, int& selStart, int& selEnd) {
    // The end is exclusive: with the b of "abc" selected the result is 1 and 2. Without a
    // selection both are the cursor position.
    if (edit.hasSelectedText()) {
        selStart = edit.selectionStart();
        selEnd = selStart + static_cast<int>(edit.selectedText().size());
    } else {
        selStart = selEnd = edit.cursorPosition();
    }
}

} // namespace

// Holds for every later prompt in the process; an empty function brings the real box back.
void SetMessageBoxHook(MessageBoxHook hook) {
    messageHook() = std::move(hook);
}

void ShowPromptBox(QWidget* parent, const QString& text, QMessageBox::Icon icon) {
    if (messageHook()) {
        messageHook()(parent, text, icon);
        return;
    }
    QMessageBox box(icon, QStringLiteral("提示"), text, QMessageBox::Ok, parent);
    box.exec();
}

bool GridColumnProfile(StringGrid& grid, int mode, const QString& section) {
    // Sizing belongs to the grid alone, so these modes return before the ini file is opened.
    if (mode == 10 || mode == 11) {
        grid.setColumnSizing(mode == 10);
        return true;
    }
    if (mode < 0 || mode > 5) {
        return false;
    }
    EnsureBinDir();
    IniFile ini(GridsWidthPath());
    // Reading, saving and deleting all use the upper-case name, so spellings that differ in case
    // meet in one section. Modes 0, 1 and 2 put a fixed section in its place.
    QString sec = section.toUpper();
    if (mode == 0) {
        sec = DefaultSection;
    } else if (mode == 1 || mode == 2) {
        sec = PublicSection;
    }
    switch (mode) {
    case 0:
    case 1:
    case 3:
        return readProfile(grid, ini, sec);
    case 2:
    case 4:
        saveProfile(grid, ini, sec);
        return true;
    default: // 5
        // Deleting leaves a section that holds only the mark, for readProfile to remove at the
        // next read. A second delete before that read still finds the section and returns true.
        if (!ini.sectionExists(sec)) {
            return false;
        }
        ini.eraseSection(sec);
        ini.writeString(sec, GridDelFlagKey, QStringLiteral("1"));
        return true;
    }
}

// key is both input and output: 0 on return means that it was used up here. The Alt shortcuts
// return with key unchanged.
void GridShortcutKeyDown(StringGrid& grid, int& key, Qt::KeyboardModifiers shift, const QString& section) {
    if (shift & Qt::AltModifier) {
        switch (key) {
        case Qt::Key_O:
            if (profileForShortcut(grid, 10, section)) {
                ShowPromptBox(&grid, QStringLiteral("开启可变列宽！"), QMessageBox::Warning);
            } else {
                ShowPromptBox(&grid, QStringLiteral("开启失败！"), QMessageBox::Critical);
            }
            return;
        case Qt::Key_R:
            profileShortcut(grid, 3, section, QStringLiteral("读取配置成功！"),
                            QStringLiteral("ini文件不存在或当前配置不存在！"));
            return;
        case Qt::Key_S:
        case Qt::Key_W:
            profileShortcut(grid, 4, section, QStringLiteral("设置配置成功！"), QStringLiteral("设置当前配置失败！"));
            return;
        case Qt::Key_D:
        case Qt::Key_Delete:
            profileShortcut(grid, 5, section, QStringLiteral("删除配置成功！"), QStringLiteral("删除当前配置失败！"));
            return;
        case Qt::Key_P: {
            // The operator sees no failure here; it only reaches the error log.
            const auto logFailure = [](const Shell::Result& opened) {
                if (!opened.error.isEmpty()) {
                    velkLogUnit::WriteErrorLog(
                        QStringLiteral("cannot show %1 in the file manager: %2").arg(GridsWidthPath(), opened.error));
                }
            };
            const Shell::Result opened = Shell::openFolderSelecting(GridsWidthPath(), logFailure);
            // The same function serves the immediate result and the later answer; it captures
            // nothing, so it can outlive this call.
            logFailure(opened);
            return;
        }
        default:
            // Alt with another key goes on to the cases below, so Alt with an arrow still walks.
            break;
        }
    }
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
        // While a cell is edited, Left and Right belong to the text cursor. Up and Down move the
        // row even then.
        if (!grid.isEditing()) {
            walk(grid, true, key == Qt::Key_Left ? -1 : 1);
            key = 0;
            return;
        }
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
        walk(grid, false, key == Qt::Key_Up ? -1 : 1);
        key = 0;
        return;
    default:
        break;
    }
    if (shift & Qt::ControlModifier) {
        // Consumed, so that the table's own copy does not replace the selection's.
        if (key == Qt::Key_C) {
            grid.copySelectionToClipboard();
            key = 0;
        } else if (key == Qt::Key_F) {
            openSearchBar(grid);
            key = 0;
        }
    }
}

QChar NumberKeyFilter(QWidget* control, QChar& key, int mode) {
    // Control characters such as Backspace and Enter lie below the blank and pass unchecked;
    // otherwise the field could not be corrected.
    if (key < QLatin1Char(' ')) {
        return key;
    }
    // Refused before mode and control are looked at, so it holds for all of them.
    if (key == QLatin1Char('\'')) {
        key = QChar(0);
        return key;
    }
    QString text;
    int selStart = 0;
    int selEnd = 0;
    // These modes mean a grid cell and judge the text in its open editor; without one the key
    // passes unchanged. The other modes need a line edit.
    if (mode >= 20 && mode <= 29) {
        auto* grid = qobject_cast<StringGrid*>(control);
        QLineEdit* editor = grid ? grid->cellEditor() : nullptr;
        if (!editor || !grid->isEditing()) {
            return key;
        }
        text = editor->text().trimmed();
        selectionOf(*editor, selStart, selEnd);
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        text = edit->text();
        selectionOf(*edit, selStart, selEnd);
    } else {
        return key;
    }
    // The rule sees the text as it is before the key goes in, and the part the key would replace:
    // "12.5" with the 5 selected is passed with 3 and 4.
    key = NumberKeyRule(text, selStart, selEnd, key, mode);
    return key;
}

void InstallNumberKeyFilter(QLineEdit* edit, int mode) {
    // The handler gets the key by reference, so the filter changes it in place and its return
    // value is not needed.
    KeyPress::installHandler(edit, [edit, mode](QChar& key) { NumberKeyFilter(edit, key, mode); });
}

// Moves only the part that lies outside. With no current cell, one fixed row and no fixed column,
// -1 and -1 become row 1, column 0.
void ClampGridCell(QTableWidget& grid) {
    const auto* stringGrid = qobject_cast<const StringGrid*>(&grid);
    const int fixedRows = stringGrid ? stringGrid->fixedRows() : 0;
    const int fixedCols = stringGrid ? stringGrid->fixedCols() : 0;
    int row = grid.currentRow();
    int col = grid.currentColumn();
    const bool rowOutside = row < 0 || row > grid.rowCount() - 1;
    const bool colOutside = col < 0 || col > grid.columnCount() - 1;
    if (!rowOutside && !colOutside) {
        return;
    }
    if (rowOutside) {
        row = fixedRows;
    }
    if (colOutside) {
        col = fixedCols;
    }
    // A grid with nothing beyond its fixed cells has no cell to go to, so the cursor stays as it
    // was.
    if (row < grid.rowCount() && col < grid.columnCount()) {
        grid.setCurrentCell(row, col);
    }
}

} // namespace UMyUtils
