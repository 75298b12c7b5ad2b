/*
 * Lets the operator pick a local printer: the grid is a view, while m_model holds the rows, the
 * mark and the result. The constructor fills the model and builds one grid row per model row, so
 * the two stay matched by index. A show asks the model to prepare itself and then redraws the
 * marks; a double-click changes the model first and the grid second. Saving, taking the default
 * and cancelling go to the model before the dialog closes, so the opener can read the outcome
 * there.
 */
#include "station/ui/UFrmLocalPrinter.h"

#include "platform/printing/Printers.h"
#include "platform/widgets/StringGrid.h"
#include "station/ui/StationFont.h"
#include "station/ui/UMyUtilsGrid.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Grid row = model index + HeaderRows, so model row 0 is grid row 1. Conversions in both
// directions use this constant.
constexpr int HeaderRows = 1;

} // namespace

// The names are read once, at construction, and the grid is not rebuilt later: a printer installed
// while the dialog exists does not appear in it.
TFrmLocalPrinter::TFrmLocalPrinter(QWidget* parent) : TFrmLocalPrinter(Printers::names(), parent) {}

TFrmLocalPrinter::TFrmLocalPrinter(const QStringList& printers, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmLocalPrinter"));
    setWindowTitle(QStringLiteral("选择本地打印机"));
    setFont(stationFont(18));
    resize(720, 480);
    // Must come before the grid is built, because the model's row count sizes it: three printers
    // give 1 + 3 = 4 grid rows.
    m_model.fill(printers);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(10, 10, 10, 6);

    StringGrid1 = new StringGrid(this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->setColumnCount(3);
    StringGrid1->setRowCount(HeaderRows + static_cast<int>(m_model.rows.size()));
    StringGrid1->setFixedRows(HeaderRows);
    StringGrid1->setDefaultRowHeight(36);
    StringGrid1->setCell(0, ColNumber, QStringLiteral("序号"));
    StringGrid1->setCell(0, ColName, QStringLiteral("名称"));
    StringGrid1->setCell(0, ColMark, QStringLiteral("指定打印机"));
    StringGrid1->setColWidth(ColNumber, 70);
    StringGrid1->setColWidth(ColName, 440);
    StringGrid1->setColWidth(ColMark, 150);
    // The mark column is left blank here; showMarks fills it when the dialog is shown.
    for (size_t i = 0; i < m_model.rows.size(); ++i) {
        const int row = HeaderRows + static_cast<int>(i);
        StringGrid1->setCell(row, ColNumber, QString::number(i + 1));
        StringGrid1->setCell(row, ColName, m_model.rows[i].name);
    }
    root->addWidget(StringGrid1, 1);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    BtnSave = new QPushButton(QStringLiteral("确认并保存"), this);
    BtnSave->setObjectName(QStringLiteral("BtnSave"));
    BtnDefault = new QPushButton(QStringLiteral("默认设置"), this);
    BtnDefault->setObjectName(QStringLiteral("BtnDefault"));
    BtnClose = new QPushButton(QStringLiteral("取消(ESC)"), this);
    BtnClose->setObjectName(QStringLiteral("BtnClose"));
    for (QPushButton* b : {BtnSave, BtnDefault, BtnClose}) {
        // Push buttons in a QDialog are auto-default, so Enter could press one of them. Here Enter
        // belongs to the grid.
        b->setAutoDefault(false);
        b->setMinimumSize(140, 44);
        buttons->addWidget(b);
    }
    root->addLayout(buttons);

    StatusBar1 = new QLabel(QStringLiteral("调取本地安装的打印机，打勾为 指定打印机打印， 没有则是默认打印机"), this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar2 = new QLabel(QStringLiteral("已选择的打印机不存在，重新选择必须点击保存"), this);
    StatusBar2->setObjectName(QStringLiteral("StatusBar2"));
    for (QLabel* l : {StatusBar1, StatusBar2}) {
        l->setFont(stationFont(15));
        l->setFrameShape(QFrame::StyledPanel);
        root->addWidget(l);
    }
    StatusBar2->setStyleSheet(QStringLiteral("color: rgb(200, 0, 0);"));

    connect(StringGrid1, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int col) { StringGrid1DblClick(row, col); });
    // Enter moves to the next row; nothing can be typed into a cell.
    StringGrid1->setKeyDownHandler([this](int& key, Qt::KeyboardModifiers) {
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            const int next = StringGrid1->row() + 1;
            if (next <= StringGrid1->lastDataRow()) {
                // On the last row the selection stays where it is. The max() turns a negative
                // column, meaning no current cell, into column 0.
                StringGrid1->setCurrentCell(next, std::max(StringGrid1->col(), 0));
            }
            // Cleared on the last row too, so Enter is swallowed whether or not the selection
            // moved.
            key = 0;
        }
    });
    connect(BtnSave, &QPushButton::clicked, this, [this] { BtnSaveClick(); });
    connect(BtnDefault, &QPushButton::clicked, this, [this] { BtnDefaultClick(); });
    connect(BtnClose, &QPushButton::clicked, this, [this] { reject(); });
}

void TFrmLocalPrinter::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, for example after restoring a minimised
    // window. Running FormShow then would restart the model in the middle of a choice.
    if (!event->spontaneous()) {
        FormShow();
    }
}

void TFrmLocalPrinter::FormShow() {
    // Comes first: the warning, the marks and the selected row below are read from the state it
    // leaves.
    m_model.show();
    StatusBar2->setVisible(!m_model.printerFound());
    showMarks();
    const int marked = m_model.markedRow();
    // With no marked row the index is negative and max() selects the first printer, grid row 1. A
    // mark on model row 2 selects grid row 3.
    StringGrid1->setCurrentCell(HeaderRows + std::max(marked, 0), ColName);
}

void TFrmLocalPrinter::showMarks() {
    // Rewrites the whole column and not just the clicked row, so a mark that the model takes off
    // another row disappears as well.
    for (size_t i = 0; i < m_model.rows.size(); ++i) {
        const int row = HeaderRows + static_cast<int>(i);
        StringGrid1->setCell(row, ColMark, m_model.rows[i].marked ? Station::PrinterMark : QString());
        if (QTableWidgetItem* item = StringGrid1->item(row, ColMark)) {
            item->setTextAlignment(Qt::AlignCenter);
        }
    }
}

void TFrmLocalPrinter::StringGrid1DblClick(int row, int col) {
    // The row test keeps the model index from going negative: grid row 1 becomes index 0, and the
    // header row is ignored.
    if (col != ColMark || row < HeaderRows) {
        return;
    }
    m_model.toggleMark(row - HeaderRows);
    showMarks();
}

void TFrmLocalPrinter::BtnSaveClick() {
    const Station::PrinterPickerModel::SaveResult r = m_model.save();
    // A refused save leaves the dialog open with the row named by the model selected, so the
    // operator can correct the choice and save again.
    if (!r.closes) {
        StringGrid1->setCurrentCell(HeaderRows + r.selectRow, ColName);
        UMyUtils::ShowPromptBox(this, r.message, QMessageBox::Warning);
        return;
    }
    accept();
}

void TFrmLocalPrinter::BtnDefaultClick() {
    m_model.useDefault();
    accept();
}

// QDialog sends Escape and the window's close button through this virtual method, and BtnClose
// calls it too, so the model hears of the cancel on each of these ways out. It is told before the
// base class ends exec() and the opener goes on.
void TFrmLocalPrinter::reject() {
    m_model.cancel();
    QDialog::reject();
}
