/*
 * Prints the four bill tickets of a weighing by filling template cells from rule tables. Each
 * Print function hands printBill a BillTicket, which names the template, the cell rules and the
 * hooks for what rules cannot express. printBill takes a trimmed BillView of the entry, checks it,
 * settles the print time and runs the optional early hook; the ticket engine then calls back to
 * write the cells and run the finish hook. Rules see only the view, so a new printed value has to
 * be added there first.
 */
#include "backend/UnitKestrom_tickets.h"

#include "backend/TicketEngine.h"
#include "backend/UnitOrvane.h"
#include "foundation/NumberFormat.h"
#include "foundation/velkLogUnit.h"
#include "platform/app/AppPaths.h"

#include <QStringList>

#include <cmath>
#include <optional>
#include <span>
#include <vector>

namespace UnitKestrom {

namespace {

using TicketEngine::TicketSheet;

const QString kWeightPattern = QStringLiteral("0.####");

QString weight(const QString& text) {
    return NumberFormat::formatText(text.trimmed(), kWeightPattern);
}

// What a bill ticket prints of an entry: trimmed texts, formatted numbers and
// the few values derived from them. The entry itself is never changed.
struct BillView {
    QString title, printTime, carNo, arriveNo, billNo, billDate, partnerCode, partnerName, saleArea, receiveName,
        receiveAddress, shipNo, materialName, materialSpec, unitName, carArriveMachine, carLeaveWeightTime, stockBillNo;
    bool reprint = false, bagged = false, byShip = false;
    QString baseQuantity, bagQuantity; // "0.####"
    QString first, second, net;        // weights of the two weighings and their difference, "0.####"
    double firstValue = 0, secondValue = 0;

    // printTime stays empty here because finding it may take a server call. It has to be set
    // before the rules or qrText read it.
    static BillView of(const TVCarWeightInfo& e) {
        BillView v;
        v.title = e.headPrintCompany.trimmed();
        v.reprint = e.reprintMark.trimmed() == TicketEngine::ReprintMark;
        v.carNo = e.carNo.trimmed();
        v.arriveNo = e.carArriveNo.trimmed();
        v.billNo = e.billNo.trimmed();
        v.billDate = e.billDate.trimmed();
        v.partnerCode = e.partnerCode.trimmed();
        v.partnerName = e.partnerName.trimmed();
        v.saleArea = e.saleArea.trimmed();
        v.receiveName = e.receiveName.trimmed();
        v.receiveAddress = e.receiveAddress.trimmed();
        v.shipNo = e.shipNo.trimmed();
        v.materialName = e.materialName.trimmed();
        v.materialSpec = e.materialSpec.trimmed();
        v.unitName = e.unitName.trimmed();
        v.carArriveMachine = e.carArriveMachine.trimmed();
        v.carLeaveWeightTime = e.carLeaveWeightTime.trimmed();
        v.stockBillNo = e.stockBillNo.trimmed();
        v.bagged = e.bagFlag.trimmed() == QLatin1String("1");
        v.byShip = e.shipFlag.trimmed() == QLatin1String("1");
        v.baseQuantity = weight(e.baseQuantity);
        v.bagQuantity = weight(e.bagQuantity);
        v.first = weight(e.carArriveWeightAmount);
        v.second = weight(e.carLeaveWeightAmount);
        // The numbers are parsed back from the formatted texts, so the net weight agrees with the
        // two weights as printed. The absolute difference serves both directions: 15.2 then 47.8,
        // or 47.8 then 15.2, gives 32.6.
        v.firstValue = NumberFormat::toDouble(v.first);
        v.secondValue = NumberFormat::toDouble(v.second);
        v.net = NumberFormat::format(std::fabs(v.firstValue - v.secondValue), kWeightPattern);
        return v;
    }

    // Ship number and plate on the first-weighing tickets.
    QString vehicle() const { return byShip && !shipNo.isEmpty() ? shipNo + QLatin1Char(' ') + carNo : carNo; }
    QString quantity() const { return bagged ? bagQuantity : baseQuantity; }
};

// Set replaces what the template has in the cell; Append adds to it, so that a label already there
// stays.
enum class Write { Set, Append };

// One cell of a ticket's cell map; a value of nullopt means the write does not happen.
struct CellRule {
    int row;
    int column;
    Write write;
    // A plain function pointer, so a rule's lambda cannot capture anything and takes its values
    // from the view. An empty string is still written and blanks the cell under Set; only nullopt
    // leaves it alone.
    std::optional<QString> (*value)(const BillView&);
};

// cells does not own its rules, so the array or vector behind it has to outlive the ticket. finish
// is called without a null check and must be given; beforeStart may be left out.
struct BillTicket {
    QString templateName;
    QString caption;
    std::span<const CellRule> cells;
    // What the cell map cannot say: hidden rows, the weights, the QR code.
    void (*finish)(TicketSheet&, const BillView&);
    // Work before the spreadsheet starts (the bulk-loading notice).
    void (*beforeStart)(const BillView&) = nullptr;
};

using V = const BillView&;
using Text = std::optional<QString>;

Text titleIfAny(V v) {
    return v.title.isEmpty() ? Text() : Text(v.title);
}
Text reprintMark(V v) {
    return v.reprint ? Text(QStringLiteral("（补打）")) : Text();
}
Text printTime(V v) {
    return v.printTime;
}

const CellRule kUnloadCells[] = {
    {1, 1, Write::Set, titleIfAny},
    {2, 1, Write::Append, reprintMark},
    {13, 2, Write::Set, printTime},
    {3, 2, Write::Set, [](V v) -> Text { return v.billNo; }},
    {4, 2, Write::Set, [](V v) -> Text { return v.vehicle(); }},
    {5, 2, Write::Set, [](V v) -> Text { return v.partnerName; }},
    {6, 2, Write::Set, [](V v) -> Text { return v.first; }},
    {7, 2, Write::Set, [](V v) -> Text { return v.carArriveMachine; }},
    {9, 2, Write::Set, [](V v) -> Text { return v.materialName; }},
};

// Row 7 shows a bag count or an amount with its unit: 600 bags print as 600袋, bulk goods as
// baseQuantity followed by unitName. Row 10 joins sale area and partner code without a separator,
// the same text qrText uses for its fourth field.
const CellRule kLoadCells[] = {
    {1, 1, Write::Set, titleIfAny},
    {2, 1, Write::Append, reprintMark},
    {13, 2, Write::Set, printTime},
    {3, 2, Write::Set, [](V v) -> Text { return v.billNo; }},
    {4, 2, Write::Set, [](V v) -> Text { return v.vehicle(); }},
    {5, 2, Write::Set, [](V v) -> Text { return v.materialName; }},
    {6, 2, Write::Set, [](V v) -> Text { return v.materialSpec; }},
    {7, 2, Write::Set,
     [](V v) -> Text { return v.bagged ? v.bagQuantity + QStringLiteral("袋") : v.baseQuantity + v.unitName; }},
    {8, 2, Write::Set, [](V v) -> Text { return v.partnerCode; }},
    {9, 2, Write::Set, [](V v) -> Text { return v.partnerName; }},
    {10, 2, Write::Set, [](V v) -> Text { return v.saleArea + v.partnerCode; }},
    {11, 2, Write::Set, [](V v) -> Text { return v.billNo; }},
    {12, 2, Write::Set, [](V v) -> Text { return v.billDate; }},
};

// The second-weighing tickets: the title and time, their own head rows, then the goods line and the total.
const CellRule kStockBillTop[] = {
    {1, 1, Write::Set, titleIfAny},
    {15, 7, Write::Set,
     [](V v) -> Text { return v.carLeaveWeightTime.isEmpty() ? v.printTime : v.carLeaveWeightTime.left(19); }},
};

// There is one goods line, so its quantity is also the total in row 11. For bulk goods
// stockBillWeights later replaces both, and has to address the same two cells.
const CellRule kStockBillLine[] = {
    {8, 1, Write::Set, [](V) -> Text { return QStringLiteral("1"); }},
    {8, 2, Write::Set, [](V v) -> Text { return v.materialName; }},
    {8, 3, Write::Set, [](V v) -> Text { return v.materialSpec; }},
    {8, 5, Write::Set, [](V v) -> Text { return v.unitName; }},
    {8, 6, Write::Set, [](V v) -> Text { return v.baseQuantity; }},
    {11, 3, Write::Set, [](V v) -> Text { return v.baseQuantity; }},
};

const CellRule kStkInHead[] = {
    {3, 1, Write::Append, [](V v) -> Text { return v.partnerCode; }},
    {3, 7, Write::Append, [](V v) -> Text { return v.billNo; }},
    {4, 1, Write::Append, [](V v) -> Text { return v.partnerName; }},
    {5, 1, Write::Append,
     [](V v) -> Text {
         // A ship number that repeats the plate, even in another case, is not printed beside it.
         return v.byShip && v.shipNo.compare(v.carNo, Qt::CaseInsensitive) != 0 ? v.shipNo + QLatin1Char(' ') + v.carNo
                                                                                : v.carNo;
     }},
    {5, 7, Write::Append, [](V v) -> Text { return v.stockBillNo; }},
};

// Two blanks have substitutes: the receive address stands in for a missing receiver name, and a
// missing sale area prints as 无 (none).
const CellRule kStkOutHead[] = {
    {3, 1, Write::Append, [](V v) -> Text { return v.partnerCode; }},
    {3, 7, Write::Append, [](V v) -> Text { return v.billNo; }},
    {4, 1, Write::Append, [](V v) -> Text { return v.partnerName; }},
    {4, 4, Write::Append, [](V v) -> Text { return v.receiveName.isEmpty() ? v.receiveAddress : v.receiveName; }},
    {5, 1, Write::Append, [](V v) -> Text { return v.carNo; }},
    {5, 7, Write::Append, [](V v) -> Text { return v.saleArea.isEmpty() ? QStringLiteral("无") : v.saleArea; }},
    {6, 7, Write::Append, [](V v) -> Text { return v.stockBillNo; }},
};

std::vector<CellRule> stockBillCells(std::span<const CellRule> head) {
    std::vector<CellRule> cells(std::begin(kStockBillTop), std::end(kStockBillTop));
    cells.insert(cells.end(), head.begin(), head.end());
    cells.insert(cells.end(), std::begin(kStockBillLine), std::end(kStockBillLine));
    return cells;
}

// These vectors must be defined before the tickets below, because a ticket's span takes the
// vector's address and size at the moment it is built. They are const, so that storage does not
// move afterwards.
const std::vector<CellRule> kStkInCells = stockBillCells(kStkInHead);
const std::vector<CellRule> kStkOutCells = stockBillCells(kStkOutHead);

// Bagged goods keep their quantity and clear the weight labels; bulk goods
// print the net weight as quantity, the smaller weight as tare, the larger as gross.
void stockBillWeights(TicketSheet& sheet, V v) {
    if (v.bagged) {
        sheet.set(12, 4, QString());
        sheet.set(12, 7, QString());
        return;
    }
    // This relies on running after the cell rules, which have already put baseQuantity into these
    // two cells. Weighings of 48.1 and 15.3 turn both into 32.8, with 15.3 as tare and 48.1 as
    // gross.
    sheet.set(8, 6, v.net);
    sheet.set(11, 3, v.net);
    const bool firstHeavier = v.firstValue > v.secondValue;
    sheet.append(12, 4, firstHeavier ? v.second : v.first);
    sheet.append(12, 7, firstHeavier ? v.first : v.second);
}

// The unloading ticket places no QR code and hides rows 15 to 20, the row numbers loadQrCode
// passes for its picture.
void hideQrRows(TicketSheet& sheet, V) {
    sheet.hideRows(15, 20);
}

// The print time is cut by position, so it has to start as yyyy-MM-dd; the three pieces make
// yyyyMMdd. Empty values keep their place between the separators, which holds the field positions
// fixed.
QString qrText(V v) {
    const QString date = v.printTime.mid(0, 4) + v.printTime.mid(5, 2) + v.printTime.mid(8, 2);
    const QStringList fields{
        QStringLiteral("01"),
        v.quantity(),
        date + QStringLiteral(" 001"),
        v.saleArea + v.partnerCode,
        QStringLiteral("0"),
        v.carNo,
        v.materialSpec,
        v.bagged ? QStringLiteral("编织袋") : QStringLiteral("罐式容器"),
        v.billNo,
        QStringLiteral("00"),
        v.partnerName,
    };
    return fields.join(QChar(0x00A4));
}

// An arrival number that cannot serve as a file name costs only the QR code; the rest of the
// ticket is still printed.
void loadQrCode(TicketSheet& sheet, V v) {
    const QString file = TicketEngine::qrFileName(AppPaths::inProgramDir(QStringLiteral("Image")), v.arriveNo);
    if (file.isEmpty()) {
        velkLogUnit::WriteErrorLog(QStringLiteral("称重序号不能用作文件名,装货单不打印二维码:") + v.arriveNo);
        return;
    }
    TicketEngine::placeQrCode(sheet, file, qrText(v), 15, 1, 20, 3, TicketEngine::BillQrPlacement);
}

// Runs after printBill's checks but before the spreadsheet, so a refused entry sends nothing,
// while a ticket that later fails to print has already been announced. Reprints send the notice
// again. A standard exception is logged and printing goes on; the answer text is not used.
void bulkLoadingNotice(V v) {
    if (v.bagged || PostServerEnabled.trimmed() != QLatin1String("1")) {
        return;
    }
    try {
        QString answer;
        PostServer(PostServerUrl, v.billNo, v.carNo, QString(), QString(), v.materialName, v.baseQuantity, v.first,
                   answer);
    } catch (const std::exception& e) {
        velkLogUnit::WriteErrorLog(QStringLiteral("散装下料通知失败:") + QString::fromLocal8Bit(e.what()));
    }
}

const BillTicket kLoadBill{QStringLiteral("01装货单"), QStringLiteral("装货单"), kLoadCells, loadQrCode,
                           bulkLoadingNotice};
const BillTicket kStkOutSaleBill{QStringLiteral("02销售出库单"), QStringLiteral("销售出库单"), kStkOutCells,
                                 stockBillWeights};
const BillTicket kUnloadBill{QStringLiteral("03卸货单"), QStringLiteral("卸货单"), kUnloadCells, hideQrRows};
const BillTicket kStkInPurchaseBill{QStringLiteral("04采购入库单"), QStringLiteral("采购入库单"), kStkInCells,
                                    stockBillWeights};

bool printBill(TVCarWeightInfo& entry, const BillTicket& ticket) {
    entry.code = -1;
    entry.msg.clear();
    BillView v = BillView::of(entry);

    const QString folder = UnitOrvane::ExcelDir();
    // Checking first means that a refused entry causes neither a server call for the time nor a
    // bulk-loading notice.
    const QString checks = TicketEngine::checkTexts(v.carNo, v.arriveNo, folder, ticket.templateName);
    if (!checks.trimmed().isEmpty()) {
        entry.msg = checks;
        return false;
    }

    // An entry with its own weighTime needs no server call; otherwise OVGetPrintTime supplies the
    // server's time, or the local one if that fails.
    v.printTime = entry.weighTime.trimmed();
    if (v.printTime.isEmpty()) {
        UnitOrvane::OVGetPrintTime(v.printTime);
    }
    if (ticket.beforeStart) {
        ticket.beforeStart(v);
    }

    const TicketEngine::Job job{TicketEngine::templatePath(folder, ticket.templateName), ticket.caption,
                                entry.printerName, entry.headPrintMode};
    // The rules run first and finish runs last, which lets finish overwrite cells the rules have
    // filled. v is captured by reference and has its print time by now.
    const TicketEngine::Outcome out = TicketEngine::run(job, [&](TicketSheet& sheet) {
        for (const CellRule& rule : ticket.cells) {
            const Text value = rule.value(v);
            if (!value) {
                continue;
            }
            if (rule.write == Write::Set) {
                sheet.set(rule.row, rule.column, *value);
            } else {
                sheet.append(rule.row, rule.column, *value);
            }
        }
        ticket.finish(sheet, v);
    });

    switch (out.status) {
    case TicketEngine::Status::Done:
        return true;
    case TicketEngine::Status::CreateFailed:
        entry.msg = TicketEngine::CreateFailedText;
        velkLogUnit::WriteErrorLog(ticket.caption + QStringLiteral("(") + v.arriveNo + QStringLiteral(")") +
                                   TicketEngine::CreateFailedText + out.error);
        return false;
    case TicketEngine::Status::Failed:
        entry.msg = ticket.caption + QStringLiteral("打印失败:") + out.error;
        velkLogUnit::WriteErrorLog(ticket.caption + QStringLiteral("(") + v.arriveNo + QStringLiteral(")打印失败:") +
                                   out.error);
        return false;
    }
    // A status the switch does not name counts as not printed, with msg still empty.
    return false;
}

} // namespace

bool PrintLoadBill(TVCarWeightInfo& entry) {
    return printBill(entry, kLoadBill);
}
bool PrintStkOutSaleBill(TVCarWeightInfo& entry) {
    return printBill(entry, kStkOutSaleBill);
}
bool PrintUnloadBill(TVCarWeightInfo& entry) {
    return printBill(entry, kUnloadBill);
}
bool PrintStkInPurchaseBill(TVCarWeightInfo& entry) {
    return printBill(entry, kStkInPurchaseBill);
}

// Needs neither the spreadsheet nor the server. The given time is used as it stands and has to
// start as yyyy-MM-dd for qrText to cut it correctly.
QString LoadBillQrText(const TVCarWeightInfo& entry, const QString& printTime) {
    BillView v = BillView::of(entry);
    v.printTime = printTime;
    return qrText(v);
}

} // namespace UnitKestrom
