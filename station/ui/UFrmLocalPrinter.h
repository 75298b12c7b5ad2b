#pragma once
// The printer picker ("选择本地打印机"): the installed printers (the CUPS
// queues) in a grid, the chosen one marked "√" by a double-click. Its rules
// are Station::PrinterPickerModel's.

#include "station/core/PrinterPicker.h"

#include <QDialog>
#include <QStringList>

class QLabel;
class QPushButton;
class StringGrid;

class TFrmLocalPrinter final : public QDialog {
    Q_OBJECT
public:
    static constexpr int ColNumber = 0; // "序号"
    static constexpr int ColName = 1;   // "名称"
    static constexpr int ColMark = 2;   // "指定打印机"

    // The rows are the printers given (the CUPS queues when none are given).
    explicit TFrmLocalPrinter(QWidget* parent = nullptr);
    TFrmLocalPrinter(const QStringList& printers, QWidget* parent);

    // The opener sets printerName before showing and reads confirmed and printerName afterwards.
    Station::PrinterPickerModel& model() { return m_model; }

    StringGrid* StringGrid1 = nullptr;
    QPushButton* BtnSave = nullptr;    // "确认并保存"
    QPushButton* BtnDefault = nullptr; // "默认设置"
    QPushButton* BtnClose = nullptr;   // "取消(ESC)"
    QLabel* StatusBar1 = nullptr;      // what the marks mean
    QLabel* StatusBar2 = nullptr;      // shown when the field names a printer that is not installed

    // A double-click on a cell: the mark column toggles the row's mark.
    void StringGrid1DblClick(int row, int col);

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void BtnSaveClick();
    void BtnDefaultClick();
    void showMarks();

    Station::PrinterPickerModel m_model;
};
