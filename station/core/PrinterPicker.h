#pragma once
// The printer picker's rules, free of widgets: one row per installed printer,
// the mark "√" on the printer the field names, and what "确认并保存" and
// "默认设置" return. The picker (station/ui/UFrmLocalPrinter) shows the rows
// in its grid.

#include <QString>
#include <QStringList>

#include <vector>

namespace Station {

inline const QString PrinterMark = QStringLiteral("√");

struct PrinterPickerModel {
    struct Row {
        QString name;
        bool marked = false;
    };
    std::vector<Row> rows;
    QString printerName; // in: the field's trimmed text; out: the chosen printer, empty for the default
    bool confirmed = false;

    // One row per printer in the system's order, names trimmed; with no
    // printer one empty row.
    void fill(const QStringList& printers);
    // Showing: clears the flag and marks the row whose name equals
    // printerName without regard to case.
    void show();
    // Whether the printer the field names is among the rows (an empty name is the default printer).
    bool printerFound() const;

    // A double-click on a row's mark: an empty mark is set and every other
    // row's cleared; a set mark is cleared.
    void toggleMark(int row);
    int markedRow() const; // -1 when none

    struct SaveResult {
        bool closes = false;
        QString message; // the message box text when it does not close
        int selectRow = -1;
    };
    // "确认并保存": the first marked row gives the printer; a marked row
    // without a name is refused; no mark gives the default printer.
    SaveResult save();
    // "默认设置": the default printer.
    void useDefault();
    // "取消(ESC)" and Esc.
    void cancel() { confirmed = false; }
};

} // namespace Station
