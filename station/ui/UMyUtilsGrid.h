#pragma once
// The widget half of the forms' utility unit: column-width profiles of string
// grids in bin/Gridswidth.ini, the grid shortcuts that save, load and delete
// them and walk the cells, the numeric key filter on edit fields and grid
// cells, and keeping a grid's current cell inside the grid.

#include <QMessageBox>

#include <functional>

class QLineEdit;
class QTableWidget;
class QWidget;
class StringGrid;

namespace UMyUtils {

// Every message box of this unit ("提示", one OK button) goes through this
// hook; tests replace it so that nothing blocks. An empty hook restores the
// modal box.
using MessageBoxHook = std::function<void(QWidget* parent, const QString& text, QMessageBox::Icon icon)>;
void SetMessageBoxHook(MessageBoxHook hook);
void ShowPromptBox(QWidget* parent, const QString& text, QMessageBox::Icon icon);

// Column-width profiles. Modes: 0 read "default", 1 read "public", 3 read
// `section`, 2 save to "public", 4 save to `section`, 5 delete `section`,
// 10 allow resizing the columns by the mouse, 11 forbid it; any other mode
// returns False. A read applies the widths only when the column counts agree
// (and returns True also when they do not); it never hides a column nor shows a
// hidden one. A deleted section is erased at its next read, which returns True
// and leaves the widths as they are. File errors propagate as IniFile::Error.
bool GridColumnProfile(StringGrid& grid, int mode, const QString& section);

// The grid's key-down shortcuts; sets key to 0 when it consumed the key.
//  Alt+O allow column sizing, Alt+R load, Alt+S/Alt+W save, Alt+D/Alt+Delete
//  delete the profile `section` (each with a message box), Alt+P show
//  the folder of Gridswidth.ini in the file manager; arrows move the current cell past
//  hidden columns and rows (Left/Right only while no cell is edited); Ctrl+C
//  copies the selected cells, Ctrl+F opens the search bar on the current column.
void GridShortcutKeyDown(StringGrid& grid, int& key, Qt::KeyboardModifiers shift, const QString& section);

// The numeric key filter of a key-press handler: turns a refused key into
// QChar(0) and returns the resulting key. Modes 0-9 act on a QLineEdit's text
// and selection, modes 20-29 on the open cell editor of a StringGrid (a grid
// that is not editing lets every key but the apostrophe pass); the rules are
// UMyUtils::NumberKeyRule's. A control of another kind lets the key pass.
QChar NumberKeyFilter(QWidget* control, QChar& key, int mode);

// Filters every key typed into (or posted to) the edit field with
// NumberKeyFilter in `mode`, for as long as the field lives. A form that
// refuses further keys first installs its own KeyPress handler after this one.
void InstallNumberKeyFilter(QLineEdit* edit, int mode);

// When the current row (column) lies past the last row (column), or there is
// none while the grid has cells, the first non-fixed row (column) becomes
// current. Fixed rows and columns are a StringGrid's; a plain table has none.
void ClampGridCell(QTableWidget& grid);

} // namespace UMyUtils
