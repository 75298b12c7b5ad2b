/*
 * Searches the back-end's weighing records and lists them, with a ticket reprint and a picture
 * view for a row. Showing the form fills in the default day and the machine; a search turns the
 * filter widgets into a query and writes the answer into the grid. The grid is then the only
 * store: reprinting and viewing read the cells of the row, so sorting needs no second list kept in
 * step. m_entries counts the records, which the rows cannot tell, as an empty list still has one
 * blank row.
 */
#include "station/ui/UFrmCementWeightList.h"

#include "backend/UnitOrvane.h"
#include "foundation/JsonUtil.h"
#include "foundation/velkLogUnit.h"
#include "platform/clock/Clock.h"
#include "platform/widgets/NullableDateEdit.h"
#include "platform/widgets/StringGrid.h"
#include "station/ui/StationFont.h"
#include "station/ui/UFrmCarKeyboard.h"
#include "station/ui/UFrmShowImageUrl.h"
#include "station/ui/UMyUtilsGrid.h"
#include "station/ui/SlotGuard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

#include <exception>

namespace {

using namespace Station;

QPushButton* button(QWidget* parent, const QString& name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false); // Enter in a box presses nothing by itself
    return b;
}

QLineEdit* edit(QWidget* parent, const QString& name, int width) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setMinimumWidth(width);
    return e;
}

QLabel* caption(QWidget* parent, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

// Chooses how a column is compared when sorted. As text \"10\" would come before \"9\", so numbers
// and times have kinds of their own, and whatever else there is sorts as text.
StringGrid::SortKind sortKind(ColumnValue value) {
    switch (value) {
    case ColumnValue::Number:
        return StringGrid::SortKind::Number;
    case ColumnValue::Time:
        return StringGrid::SortKind::DateTime;
    case ColumnValue::Text:
        break;
    }
    return StringGrid::SortKind::Text;
}

QColor captionColour(CaptionColour colour) {
    switch (colour) {
    case CaptionColour::Red:
        return Qt::red;
    case CaptionColour::Blue:
        return Qt::blue;
    case CaptionColour::Normal:
        break;
    }
    return Qt::black;
}

using StationUi::guarded;

} // namespace

// Keeps its own copy of the context, which later supplies the kiosk mode, the table code, the date
// format and the ticket printing.
TFrmCementWeightList::TFrmCementWeightList(WeightListContext context, QWidget* parent)
    : QDialog(parent), m_context(std::move(context)) {
    setObjectName(WeightListFormName);
    setWindowTitle(WeightListCaption);
    setFont(stationFont(16));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 0);
    root->setSpacing(6);
    auto* top = new QFrame(this);
    top->setObjectName(QStringLiteral("RzPanel1"));
    top->setFrameShape(QFrame::StyledPanel);
    buildFilterPanel(top);
    root->addWidget(top);

    AdvGrid1 = new StringGrid(this);
    AdvGrid1->setObjectName(WeightListGridName);
    root->addWidget(AdvGrid1, 1);

    StatusBar1 = new QLabel(WeightListStatusText, this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFrameShape(QFrame::StyledPanel);
    root->addWidget(StatusBar1);

    // The grid must exist before this call, which fills it and applies its column profile.
    FormCreate();
    // Comes last, since the smallest usable size is known only when all the controls are in the
    // layout.
    fitToStation();
}

void TFrmCementWeightList::fitToStation() {
    // The design size, within the station's window (the screen without one),
    // and never smaller than the controls need to be usable.
    QSize size(1360, 760);
    QRect area;
    if (parentWidget() != nullptr) {
        area = parentWidget()->window()->geometry();
    } else if (screen() != nullptr) {
        area = screen()->availableGeometry();
    }
    if (area.isValid()) {
        size = size.boundedTo(area.size());
    }
    // The lower limit is applied after the upper one and so wins. A station window of 1280 by 720
    // gives that size, but if the controls need 1300 pixels of width, the form becomes 1300 wide
    // and reaches beyond the window.
    resize(size.expandedTo(minimumSizeHint()));
}

TFrmCementWeightList::~TFrmCementWeightList() = default;

// Joins the form's and the grid's names into the key for the column profile. Loading, saving and
// the grid's shortcut keys all use it, so they work on the same profile.
QString TFrmCementWeightList::ProfileName() {
    return WeightListFormName + QStringLiteral("!@#") + WeightListGridName;
}

void TFrmCementWeightList::buildFilterPanel(QWidget* panel) {
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(8, 6, 8, 6);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);

    DTPorderdate = new NullableDateEdit(panel);
    DTPorderdate->setObjectName(QStringLiteral("DTPorderdate"));
    DTPorderdate2 = new NullableDateEdit(panel);
    DTPorderdate2->setObjectName(QStringLiteral("DTPorderdate2"));
    for (NullableDateEdit* d : {DTPorderdate, DTPorderdate2}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setMinimumWidth(140);
    }
    edt_loadometerName = edit(panel, QStringLiteral("edt_loadometerName"), 120);
    edt_loadometerName->setReadOnly(true);
    BtnLoadometer = button(panel, QStringLiteral("BtnLoadometer"), QStringLiteral("选"));
    BtnLoadometer->setFixedWidth(44); // one character
    edt_loadometerNo = edit(panel, QStringLiteral("edt_loadometerNo"), 0);
    // Never shown: it carries the machine's number beside the name that the user sees, and both
    // are filled and cleared together.
    edt_loadometerNo->hide();
    edt_arriveType = new QComboBox(panel);
    edt_arriveType->setObjectName(QStringLiteral("edt_arriveType"));
    edt_arriveType->addItems(ArriveTypeItems);
    edt_arriveType->setMinimumWidth(120);
    edt_pageSize = edit(panel, QStringLiteral("edt_pageSize"), 70);
    edt_pageSize->setText(DefaultPageSizeText);
    edt_carNo = edit(panel, QStringLiteral("edt_carNo"), 130);
    BtnCarNo_XG = button(panel, QStringLiteral("BtnCarNo_XG"), QStringLiteral("改"));
    // Hidden until FormShow decides by the kiosk mode whether the touch keyboard is offered.
    BtnCarNo_XG->hide();
    edt_nfcUUid = edit(panel, QStringLiteral("edt_nfcUUid"), 130);
    edt_arriveNo = edit(panel, QStringLiteral("edt_arriveNo"), 130);
    edt_externalCode = edit(panel, QStringLiteral("edt_externalCode"), 130);
    ckb1 = new QCheckBox(QStringLiteral("登记"), panel);
    ckb2 = new QCheckBox(QStringLiteral("在场"), panel);
    ckb3 = new QCheckBox(QStringLiteral("离场"), panel);
    ckb_invalid = new QCheckBox(QStringLiteral("含作废"), panel);
    ckb1->setObjectName(QStringLiteral("ckb1"));
    ckb2->setObjectName(QStringLiteral("ckb2"));
    ckb3->setObjectName(QStringLiteral("ckb3"));
    ckb_invalid->setObjectName(QStringLiteral("ckb_invalid"));
    SBtnSearch = button(panel, QStringLiteral("SBtnSearch"), QStringLiteral("查询"));
    SBtnClear = button(panel, QStringLiteral("SBtnClear"), QStringLiteral("清空"));
    SBtnExit = button(panel, QStringLiteral("SBtnExit"), QStringLiteral("退出"));
    BtnPrint = button(panel, QStringLiteral("BtnPrint"), QStringLiteral("打印"));
    BtnPrint->hide();
    for (QPushButton* b : {SBtnSearch, SBtnClear, SBtnExit}) {
        b->setMinimumSize(80, 34);
    }

    auto* dates = new QHBoxLayout();
    dates->addWidget(DTPorderdate);
    dates->addWidget(new QLabel(QStringLiteral("-"), panel));
    dates->addWidget(DTPorderdate2);
    auto* machine = new QHBoxLayout();
    machine->addWidget(edt_loadometerName, 1);
    machine->addWidget(BtnLoadometer);
    auto* plate = new QHBoxLayout();
    plate->addWidget(edt_carNo, 1);
    plate->addWidget(BtnCarNo_XG);
    auto* states = new QHBoxLayout();
    for (QCheckBox* c : {ckb1, ckb2, ckb3, ckb_invalid}) {
        states->addWidget(c);
    }
    auto* buttons = new QHBoxLayout();
    for (QPushButton* b : {SBtnSearch, SBtnClear, SBtnExit, BtnPrint}) {
        buttons->addWidget(b);
    }

    grid->addWidget(caption(panel, QStringLiteral("过磅日期")), 0, 0);
    grid->addLayout(dates, 0, 1);
    grid->addWidget(caption(panel, QStringLiteral("地磅编号")), 0, 2);
    grid->addLayout(machine, 0, 3);
    grid->addWidget(caption(panel, QStringLiteral("类型")), 0, 4);
    grid->addWidget(edt_arriveType, 0, 5);
    grid->addWidget(caption(panel, QStringLiteral("条数")), 0, 6);
    grid->addWidget(edt_pageSize, 0, 7);
    grid->addLayout(buttons, 0, 8, 1, 2);
    grid->addWidget(caption(panel, QStringLiteral("车 牌 号")), 1, 0);
    grid->addLayout(plate, 1, 1);
    grid->addWidget(caption(panel, QStringLiteral("车 船 号")), 1, 2);
    grid->addWidget(edt_nfcUUid, 1, 3);
    grid->addWidget(caption(panel, QStringLiteral("称重序号")), 1, 4);
    grid->addWidget(edt_arriveNo, 1, 5);
    grid->addWidget(caption(panel, QStringLiteral("关联单号")), 1, 6);
    grid->addWidget(edt_externalCode, 1, 7);
    grid->addLayout(states, 1, 8, 1, 2);
    grid->setColumnStretch(9, 1);

    connect(SBtnSearch, &QPushButton::clicked, this,
            [this] { guarded("SBtnSearchClick", [this] { SBtnSearchClick(); }); });
    connect(SBtnClear, &QPushButton::clicked, this,
            [this] { guarded("SBtnClearClick", [this] { SBtnClearClick(); }); });
    connect(SBtnExit, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnCarNo_XG, &QPushButton::clicked, this,
            [this] { guarded("BtnCarNo_XGClick", [this] { BtnCarNo_XGClick(); }); });
    // Enter searches when the box holds something (车 船 号 and 条数: when 车 船 号 does).
    for (QLineEdit* box : {edt_carNo, edt_arriveNo, edt_externalCode}) {
        // The box is captured by value, so each of the three boxes tests its own text. A box with
        // only spaces counts as empty and starts no search.
        connect(box, &QLineEdit::returnPressed, this, [this, box] {
            if (!box->text().trimmed().isEmpty()) {
                guarded("SBtnSearchClick", [this] { SBtnSearchClick(); });
            }
        });
    }
    for (QLineEdit* box : {edt_nfcUUid, edt_pageSize}) {
        connect(box, &QLineEdit::returnPressed, this, [this] {
            // The page size alone does not start a search; this tests the other box whichever of
            // the two Enter was pressed in.
            if (!edt_nfcUUid->text().trimmed().isEmpty()) {
                guarded("SBtnSearchClick", [this] { SBtnSearchClick(); });
            }
        });
    }
}

// ---- creation and the grid ----

void TFrmCementWeightList::FormCreate() {
    // The columns have to be in place before the profile call works on them.
    setupGrid();
    profile(3);
}

void TFrmCementWeightList::setupGrid() {
    StringGrid& g = *AdvGrid1;
    const auto& columns = WeightListColumns();
    g.setColumnCount(WeightListColumnCount);
    // The header rows, one blank data row and the footer.
    g.setRowCount(FirstDataRow + 2);
    g.setFixedRows(FirstDataRow);
    g.setFixedCols(FixedColumns);
    g.setFixedFooters(1);
    g.setDefaultRowHeight(WeightListRowHeight);
    for (int r = 0; r < g.rowCount(); ++r) {
        g.setRowHeightAt(r, WeightListRowHeight);
    }
    // The row of column keys stays in the grid but takes no height, so the user sees only the
    // captions.
    g.setRowHeightAt(KeyRow, 0);
    for (int c = 0; c < WeightListColumnCount; ++c) {
        g.setCell(KeyRow, c, columns[c].key);
        g.setCell(CaptionRow, c, columns[c].caption);
        g.item(CaptionRow, c)->setForeground(captionColour(columns[c].colour));
        g.item(CaptionRow, c)->setTextAlignment(Qt::AlignCenter);
        g.setColWidth(c, columns[c].width);
    }
    g.setColumnSizing(true);
    g.setActiveRowColour(QColor(ActiveRowRed, ActiveRowGreen, ActiveRowBlue));
    g.setGroupBorderColumns(GroupBorderColumns);
    g.setStyleSheet(QStringLiteral("QTableView { gridline-color: black; }"));
    // Headers and footer show their stored text as it stands. The text of a data cell can depend
    // on other cells of its row, so the hook gets a reader for them; the stored values themselves
    // are not changed.
    g.setDisplayTextHook([&g](int row, int col, const QString& stored) {
        if (row < g.firstDataRow() || row > g.lastDataRow()) {
            return stored;
        }
        return WeightListDisplayText(col, stored, [&g, row](int other) { return g.cell(row, other); });
    });
    g.setKeyDownHandler([&g](int& key, Qt::KeyboardModifiers modifiers) {
        UMyUtils::GridShortcutKeyDown(g, key, modifiers, ProfileName());
    });
    connect(&g, &StringGrid::fixedCellClicked, this, [this](int row, int col) {
        if (row == CaptionRow) {
            sortByCaption(col);
        }
    });
    connect(&g, &StringGrid::cellButtonClicked, this,
            [this](int row, int) { guarded("ReprintRow", [&] { ReprintRow(row); }); });
    connect(&g, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { guarded("ShowPictures", [&] { ShowPictures(row); }); });
    connect(&g, &QTableWidget::cellClicked, this, [&g] { UMyUtils::ClampGridCell(g); });
    // resetRows numbers the blank row and selects it, and the footer is written after it because
    // rebuilding the rows removes the footer too.
    resetRows(1);
    writeFooter(QStringLiteral("0"));
}

int TFrmCementWeightList::footerRow() const {
    return AdvGrid1->rowCount() - 1;
}

// Rebuilds the data area with the given number of empty, numbered rows and a blank footer;
// writeFooter must follow. Zero still gives one row, and three give FirstDataRow + 4 rows in all,
// the last being the footer.
void TFrmCementWeightList::resetRows(int rows) {
    StringGrid& g = *AdvGrid1;
    rows = std::max(1, rows);
    g.setRowCount(FirstDataRow); // data and footer rows go with their cells and buttons
    g.setRowCount(FirstDataRow + rows + 1);
    for (int r = FirstDataRow; r < g.rowCount(); ++r) {
        g.setRowHeightAt(r, WeightListRowHeight);
    }
    for (int i = 0; i < rows; ++i) {
        g.setCell(FirstDataRow + i, ColRowNumber, QString::number(i + 1));
        g.item(FirstDataRow + i, ColRowNumber)->setTextAlignment(Qt::AlignCenter);
    }
    g.setCurrentCell(FirstDataRow, ColState);
}

// Takes the number of records from m_entries, so that must be up to date before the call. The net
// total comes as text and is shown as given, without being added up from the rows.
void TFrmCementWeightList::writeFooter(const QString& netTotal) {
    StringGrid& g = *AdvGrid1;
    const int footer = footerRow();
    g.setCell(footer, ColCarNo, WeightListFooterCaption);
    g.setCell(footer, ColShipFlag, QString::number(m_entries));
    g.setCell(footer, ColNetWeight, netTotal);
}

void TFrmCementWeightList::sortByCaption(int col) {
    StringGrid& g = *AdvGrid1;
    // The columns up to the row number do not sort, and with fewer than two records there is
    // nothing to order. m_entries is tested because the blank row of an empty list is no record.
    if (col <= ColRowNumber || m_entries < 2) {
        return;
    }
    // A click on the column already sorted upwards turns it round; another click, or a click on
    // another column, sorts upwards.
    const Qt::SortOrder order =
        g.sortColumn() == col && g.sortOrder() == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    g.sortDataRows(col, order, CaptionRow, sortKind(WeightListColumns()[col].value));
    // 序号 numbers the rows as they stand.
    for (int r = g.firstDataRow(); r <= g.lastDataRow(); ++r) {
        g.setCell(r, ColRowNumber, QString::number(r - g.firstDataRow() + 1));
    }
}

// Runs one profile operation on the grid: mode 3 when the form is created, mode 4 when it closes.
// An error is logged and goes no further, so trouble with the column profile stops neither the
// opening nor the closing.
void TFrmCementWeightList::profile(int mode) {
    try {
        UMyUtils::GridColumnProfile(*AdvGrid1, mode, ProfileName());
    } catch (const std::exception& e) {
        velkLogUnit::WriteErrorLog(QStringLiteral("GridColumnProfile mode %1 %2: %3")
                                       .arg(mode)
                                       .arg(ProfileName(), QString::fromLocal8Bit(e.what())));
    }
}

// ---- showing, closing, keys ----

void TFrmCementWeightList::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A restore from the minimised state is a spontaneous show and is skipped, as FormShow would
    // clear the filters the user has entered.
    if (!event->spontaneous()) {
        guarded("FormShow", [this] { FormShow(); });
    }
}

void TFrmCementWeightList::FormShow() {
    BtnCarNo_XG->setVisible(m_context.kioskMode);
    QString time;
    UnitOrvane::OVGetPrintTime(time);
    // With no time from the back-end call, the local clock gives one in the full date and time
    // form.
    if (time.trimmed().isEmpty()) {
        time = Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    // Today's date goes along with the time text and its format. Clearing the filters below does
    // not touch the dates, so this value stays.
    DTPorderdate->setValue(DefaultFirstDay(time, m_context.dateFormat, Clock::now().date()));
    SBtnClearClick();
    // Has to come after the clearing, which empties both machine boxes.
    edt_loadometerNo->setText(UnitOrvane::Loadometer.loadometerNo);
    edt_loadometerName->setText(UnitOrvane::Loadometer.loadometerName);
}

// Accepting, rejecting, Esc and the window's close button all end here, so the profile call is
// made however the form is closed.
void TFrmCementWeightList::done(int result) {
    profile(4);
    QDialog::done(result);
}

void TFrmCementWeightList::keyPressEvent(QKeyEvent* event) {
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    // Ctrl with F1, F2 or Q moves the first day to thirty days before today: on 31 March it
    // becomes 1 March. The last day is left as it is, and no search is started.
    if (ctrl && (event->key() == Qt::Key_F1 || event->key() == Qt::Key_F2 || event->key() == Qt::Key_Q)) {
        DTPorderdate->setValue(Clock::now().date().addDays(-30));
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFrmCementWeightList::BtnCarNo_XGClick() {
    TFrmCarKeyboard keyboard(this);
    keyboard.edt_carNumber->setText(edt_carNo->text());
    keyboard.exec();
    // The model's flag and not the result of exec() decides. After a cancel the plate box keeps
    // its old text.
    if (keyboard.model().confirmed) {
        edt_carNo->setText(keyboard.edt_carNumber->text().trimmed());
    }
}

void TFrmCementWeightList::showStatus(const QString& text) {
    StatusBar1->setText(text);
}

// ---- 清空 and 查询 ----

void TFrmCementWeightList::SBtnClearClick() {
    ckb1->setChecked(false);
    ckb2->setChecked(false);
    ckb_invalid->setChecked(false);
    for (QLineEdit* box :
         {edt_loadometerNo, edt_loadometerName, edt_carNo, edt_arriveNo, edt_externalCode, edt_nfcUUid}) {
        box->clear();
    }
    edt_arriveType->setCurrentIndex(0);
}

// Takes a snapshot of the filter widgets without checking it; BuildWeightListQuery gets the page
// size and the other boxes as the text typed.
Station::WeightListFilter TFrmCementWeightList::filter() const {
    WeightListFilter f;
    f.registered = ckb1->isChecked();
    f.present = ckb2->isChecked();
    f.departed = ckb3->isChecked();
    f.includeCancelled = ckb_invalid->isChecked();
    // The type is passed as its position in ArriveTypeItems, so the order of those items matters.
    // An empty text gives 0, which also covers a box with nothing selected, whose index would be
    // -1.
    f.arriveType = edt_arriveType->currentText().isEmpty() ? 0 : edt_arriveType->currentIndex();
    f.firstDay = DTPorderdate->value();
    f.lastDay = DTPorderdate2->value();
    f.machine = edt_loadometerName->text();
    f.plate = edt_carNo->text();
    f.arriveNo = edt_arriveNo->text();
    f.billNo = edt_externalCode->text();
    f.pageSize = edt_pageSize->text();
    return f;
}

// Runs one search from the filter to the filled grid. It waits for the back-end's answer, and each
// failure ends with a log entry and a message in the status bar.
void TFrmCementWeightList::SBtnSearchClick() {
    const WeightListQuery query =
        BuildWeightListQuery(filter(), m_context.tableCodeCarLog, UnitOrvane::Loadometer.stockGroupId);
    // The old result goes before the request is sent. If the search fails, the user sees an empty
    // list with zero totals and not earlier rows under new filters, and sorting has nothing to
    // work on.
    m_entries = 0;
    resetRows(1);
    writeFooter(QStringLiteral("0"));

    QString response;
    UnitKestrom::listWeigh(query.filter, query.pageNum, query.pageSize, response);
    const WeightListAnswer answer = ReadWeightListAnswer(response, m_context.tableCodeCarLog);
    switch (answer.status) {
    case ListStatus::Ok:
        break;
    case ListStatus::Refused:
        // The whole answer is logged here, so it goes through the mask first. An unreadable answer
        // is logged below only by the reader's message.
        velkLogUnit::WriteFailLog(JsonUtil::mask(response));
        showStatus(QStringLiteral("查询失败:") + answer.message);
        return;
    case ListStatus::Unreadable:
        velkLogUnit::WriteErrorLog(QStringLiteral("过磅单列表 查询结果无法读取: ") + answer.message);
        showStatus(QStringLiteral("查询失败:") + answer.message);
        return;
    }
    StringGrid& g = *AdvGrid1;
    const int n = static_cast<int>(answer.rows.size());
    // Without records the blank row made above stays.
    if (n > 0) {
        resetRows(n);
    }
    for (int i = 0; i < n; ++i) {
        const WeightListRow& row = answer.rows[static_cast<size_t>(i)];
        const int r = FirstDataRow + i;
        for (int c = 0; c < WeightListColumnCount; ++c) {
            // resetRows has already numbered the rows, so that column is left alone, and empty
            // values leave the fresh cell untouched.
            if (c != ColRowNumber && !row.cells[c].isEmpty()) {
                g.setCell(r, c, row.cells[c]);
            }
        }
        const QString button = ReprintButtonCaption(row.button);
        // An empty caption means the record offers no reprint, and its row gets no button;
        // otherwise the same button stands in both reprint columns.
        if (!button.isEmpty()) {
            g.setCellButton(r, ColReprintLeft, button, ReprintButtonWidth);
            g.setCellButton(r, ColReprintRight, button, ReprintButtonWidth);
        }
    }
    // Set before the footer, which prints this count.
    m_entries = n;
    writeFooter(answer.netTotal);
    showStatus(WeightListStatusText);
    if (n > 0) {
        g.setCurrentCell(FirstDataRow, ColState);
    }
}

// ---- reprint and pictures ----

void TFrmCementWeightList::ReprintRow(int row) {
    StringGrid& g = *AdvGrid1;
    // Headers and footer have no ticket.
    if (row < g.firstDataRow() || row > g.lastDataRow()) {
        return;
    }
    // Selects the row whose button was pressed, keeping the current column when there is one.
    g.setCurrentCell(row, g.col() >= 0 ? g.col() : ColState);
    const QString json = g.cell(row, ColJson).trimmed();
    // The blank row of an empty list ends here without a message.
    if (g.cell(row, ColArriveNo).trimmed().isEmpty() || json.isEmpty()) {
        return;
    }
    const JsonUtil::ParseResult parsed = JsonUtil::parse(json);
    // Three things are needed before printing starts: readable JSON, an object at its top, and a
    // print function in the context.
    if (!parsed.ok || !parsed.value.is_object() || !m_context.printBillTicket) {
        velkLogUnit::WriteErrorLog(QStringLiteral("过磅单列表 补打: ") +
                                   (parsed.ok ? QStringLiteral("no ticket print") : parsed.error));
        UMyUtils::ShowPromptBox(this, ReprintFailedText, QMessageBox::Warning);
        return;
    }
    try {
        TVCarWeightInfo entry;
        UnitKestrom::VCarWeightInfo_init(entry);
        UnitKestrom::VCarWeightInfo_fromJson(entry, parsed.value);
        // A ticket being made finishes first; the outcome shows here, over the main screen's panel.
        showStatus(ReprintingText);
        // The text has to be painted now, as the print call that follows may keep the event loop
        // from doing it.
        StatusBar1->repaint();
        const QString arriveNo = entry.carArriveNo;
        // The outcome may arrive after this form has been closed and destroyed. The guarded
        // pointer is then null and the outcome is dropped; a plain this would point to a dead
        // object.
        QPointer<TFrmCementWeightList> self(this);
        m_context.printBillTicket(entry, true, [self, arriveNo](bool ok, const QString& reason) {
            if (self) {
                self->showStatus(ReprintOutcomeText(arriveNo, ok, reason));
            }
        });
    } catch (const std::exception& e) {
        velkLogUnit::WriteErrorLog(QStringLiteral("过磅单列表 补打: ") + QString::fromLocal8Bit(e.what()));
        UMyUtils::ShowPromptBox(this, ReprintFailedText, QMessageBox::Warning);
    }
}

// Opens the picture viewer for a row. The arrival and the departure cell each hold up to two
// addresses, which are split and handed over separately.
void TFrmCementWeightList::ShowPictures(int row) {
    StringGrid& g = *AdvGrid1;
    // A row without a plate, such as the blank row of an empty list, has no pictures to open.
    if (row < g.firstDataRow() || row > g.lastDataRow() || g.cell(row, ColCarNo).trimmed().isEmpty()) {
        return;
    }
    const PicturePair arrive = SplitPictureAddresses(g.cell(row, ColArriveImage));
    const PicturePair leave = SplitPictureAddresses(g.cell(row, ColLeaveImage));
    TFrmShowImageUrl viewer(this);
    viewer.arriveImageUrl1 = arrive.first;
    viewer.arriveImageUrl2 = arrive.second;
    viewer.leaveImageUrl1 = leave.first;
    viewer.leaveImageUrl2 = leave.second;
    // One prefix serves the whole viewer, so it is worked out from all four addresses together.
    viewer.urlPrefix = PictureUrlPrefix({arrive.first, arrive.second, leave.first, leave.second});
    // The viewer lives on the stack and is modal, so its addresses must all be set before this
    // call, and it is gone when the method returns.
    viewer.exec();
}
