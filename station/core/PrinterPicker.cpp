/*
 * Keeps the printer rows and turns the marked one into printerName. fill leaves its new rows
 * unmarked, so show has to run after it to mark the current printer again. save and useDefault
 * both set the name and confirmed.
 */
#include "station/core/PrinterPicker.h"

namespace Station {

void PrinterPickerModel::fill(const QStringList& printers) {
    rows.clear();
    for (const QString& name : printers) {
        rows.push_back(Row{name.trimmed(), false});
    }
    if (rows.empty()) {
        rows.push_back(Row{});
    }
}

void PrinterPickerModel::show() {
    confirmed = false;
    for (Row& r : rows) {
        r.marked = !printerName.isEmpty() && r.name.compare(printerName, Qt::CaseInsensitive) == 0;
    }
}

bool PrinterPickerModel::printerFound() const {
    if (printerName.isEmpty()) {
        return true;
    }
    for (const Row& r : rows) {
        if (r.name.compare(printerName, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

void PrinterPickerModel::toggleMark(int row) {
    if (row < 0 || row >= static_cast<int>(rows.size())) {
        return;
    }
    // Read before the loop clears the marks; otherwise pressing a marked row would mark it again
    // instead of unmarking it.
    const bool mark = !rows[row].marked;
    for (Row& r : rows) {
        r.marked = false;
    }
    rows[row].marked = mark;
}

int PrinterPickerModel::markedRow() const {
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].marked) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

PrinterPickerModel::SaveResult PrinterPickerModel::save() {
    const int row = markedRow();
    if (row >= 0 && rows[row].name.trimmed().isEmpty()) {
        return SaveResult{false, QStringLiteral("打印机名称 不能为空！"), row};
    }
    // With no row marked the name becomes empty, the same result as useDefault, and printerFound
    // accepts that.
    printerName = row >= 0 ? rows[row].name.trimmed() : QString();
    confirmed = true;
    return SaveResult{true, {}, row};
}

void PrinterPickerModel::useDefault() {
    printerName.clear();
    confirmed = true;
}

} // namespace Station
