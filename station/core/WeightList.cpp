/*
 * Turns the weight list's filter settings into a back-end query, reads the JSON answer into rows
 * of text cells, and decides how those cells are shown and which reprint button a row gets. The
 * column table ties it together: the reader looks up each column's key in an entry and stores the
 * value at that column's index, and the display and button rules pick cells by the same index.
 * Rows keep the stored text, so shortening dates and reformatting weights happens only when a cell
 * is displayed. The functions keep no state between calls apart from that constant table, and
 * results go back by value.
 */
#include "station/core/WeightList.h"

#include "foundation/JsonUtil.h"
#include "foundation/NumberFormat.h"
#include "station/core/BillTicketPrint.h"
#include "station/core/PlateKeyboard.h"

#include <QUrl>

namespace Station {

namespace {

// Text that is empty, not a whole number or too large for an int counts as 0, so " 2 " gives 2 but
// "2.0" gives 0. The button rule relies on this: an unreadable cancel status reads as not
// cancelled, and an unreadable state as below 2.
int integerOf(const QString& text) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : 0;
}

// Only these columns get the shortened date; the other columns marked V::Time in the table show
// their text as stored, since that mark concerns sorting.
bool isTimeColumn(int col) {
    return col == ColSortDate || col == ColArriveWeightTime || col == ColLeaveWeightTime;
}

// A narrower set than the columns marked V::Number: quantities and weights not named here are
// displayed unformatted.
bool isWeightColumn(int col) {
    return col == ColArriveWeight || col == ColLeaveWeight || col == ColGrossWeight || col == ColTareWeight ||
           col == ColNetWeight || col == ColBaseQuantity;
}

// "#.####": no digit before the point below 1, nothing at all for zero.
QString weightText(const QString& stored) {
    // The format always puts a digit before the point, so the leading zero is cut afterwards: 0.5
    // becomes "0.5" and then ".5".
    QString text = NumberFormat::format(NumberFormat::toDouble(stored.trimmed()), QStringLiteral("0.####"));
    if (text == QLatin1String("0")) {
        return QString();
    }
    if (text.startsWith(QLatin1String("0."))) {
        text.remove(0, 1);
    } else if (text.startsWith(QLatin1String("-0."))) {
        // Position 1 is the zero behind the minus sign, so "-0.25" becomes "-.25" and keeps its
        // sign.
        text.remove(1, 1);
    }
    return text;
}

} // namespace

// A column's position is its meaning: the WeightListCol constants index this table and the cells
// of a row, so inserting or moving a line requires changing those constants, GroupBorderColumns
// and the column count with it. Keys must match the entries' member names exactly, including case,
// because the reader looks them up literally. An empty key marks a column that the reader does not
// fill from a member. The table is built once, on the first call, and callers share the same
// constant object.
const std::array<WeightListColumn, WeightListColumnCount>& WeightListColumns() {
    using C = CaptionColour;
    using V = ColumnValue;
    // clang-format off
    static const std::array<WeightListColumn, WeightListColumnCount> columns{{
        {"entryId", "ord", 0},                                   // 0
        {"", "序号", 40, C::Normal, V::Number},                   // 1: row number
        {"", "全选", 140},                                        // 2: reprint button
        {"carFlagName", "状态", 70},                              // 3
        {"sortDate", "过磅时间", 140, C::Normal, V::Time},        // 4
        {"carNo", "车牌号", 100, C::Red},                         // 5
        {"shipFlag", "运输方式", 80},                             // 6
        {"shipNo", "车船号", 100},                                // 7
        {"tableCode", "类型编码", 0},                             // 8
        {"tableName", "类型", 120},                               // 9
        {"carArriveNo", "称重序号", 100},                         // 10
        {"carArriveTime", "进场时间", 0, C::Normal, V::Time},     // 11
        {"carArriveWeightAmount", "首次重量", 80, C::Blue, V::Number}, // 12
        {"carArriveWeightTime", "首重时间", 140, C::Normal, V::Time},  // 13
        {"carArriveMachine", "进场地磅", 72},                     // 14
        {"carArriveImage", "首次图片", 0},                        // 15
        {"carLeaveNo", "结算序号", 0},                            // 16
        {"carLeaveTime", "出场时间", 0, C::Normal, V::Time},      // 17
        {"carLeaveWeightAmount", "二次重量", 80, C::Blue, V::Number},  // 18
        {"carLeaveWeightTime", "二重时间", 140, C::Normal, V::Time},   // 19
        {"carLeaveMachine", "出场地磅", 72},                      // 20
        {"carLeaveImage", "二次图片", 0},                         // 21
        {"carGrossWeight", "毛重", 80, C::Normal, V::Number},     // 22
        {"carTareWeight", "皮重", 80, C::Normal, V::Number},      // 23
        {"carNetWeight", "净重", 80, C::Red, V::Number},          // 24
        {"carSettleQuantity", "结算数量", 0, C::Normal, V::Number}, // 25
        {"entryRemark", "备注", 80},                              // 26
        {"carFlag", "状态", 0, C::Normal, V::Number},             // 27
        {"carFlagName", "状态名称", 0},                           // 28
        {"entryCancelStatus", "作废", 0},                         // 29
        {"entryCancelStatusName", "作废名称", 0},                 // 30
        {"", "操作1", 0},                                         // 31
        {"", "操作2", 0},                                         // 32
        {"", "操作3", 0},                                         // 33
        {"billId", "主表id", 0},                                  // 34
        {"tissueId", "组织id", 0},                                // 35
        {"tissueName", "组织名称", 0},                            // 36
        {"billNo", "关联单号", 120},                              // 37
        {"billDate", "下单时间", 0, C::Normal, V::Time},          // 38
        {"partnerId", "单位id", 0},                               // 39
        {"partnerName", "客户/供应商", 120},                      // 40
        {"saleArea", "销售区域", 0},                              // 41
        {"receiveAddress", "收货地址", 0},                        // 42
        {"receiveName", "收货人", 0},                             // 43
        {"receivePhone", "收货电话", 0},                          // 44
        {"materialId", "物料id", 0},                              // 45
        {"materialNo", "物料编码", 0},                            // 46
        {"materialName", "物料名称", 100},                        // 47
        {"materialSpec", "物料规格", 80},                         // 48
        {"unitName", "物料单位", 0},                              // 49
        {"bagFlag", "袋装", 0},                                   // 50
        {"bagGG", "袋装规格", 0},                                 // 51: the entries carry bagGg
        {"bagError", "每包误差", 0},                              // 52
        {"bagQuantity", "包数量", 0, C::Normal, V::Number},       // 53
        {"baseQuantity", "吨数量", 70, C::Normal, V::Number},     // 54
        {"weightBeginTime", "开始过磅", 0, C::Normal, V::Time},   // 55
        {"weightEndTime", "结束过磅", 0, C::Normal, V::Time},     // 56
        {"grossWeight", "毛重", 0, C::Normal, V::Number},         // 57
        {"tareWeight", "皮重", 0, C::Normal, V::Number},          // 58
        {"netWeight", "净重", 0, C::Normal, V::Number},           // 59
        {"settleQuantity", "结算数量", 0, C::Normal, V::Number},  // 60
        {"printFlag", "打印标识", 0},                             // 61
        {"printTime", "打印时间", 0, C::Normal, V::Time},         // 62
        {"", "操作", 140},                                        // 63: reprint button
        {"", "原始数据", 0, C::Red},                              // 64: the entry's JSON
    }};
    // clang-format on
    return columns;
}

WeightListQuery BuildWeightListQuery(const WeightListFilter& f, const QString& tableCodeCarLog,
                                     const QString& stockGroupId) {
    WeightListQuery q;
    TVCarWeightInfo& r = q.filter;
    // With cancelled entries included the field keeps its default, so no condition on the cancel
    // status is set here.
    if (!f.includeCancelled) {
        r.entryCancelStatus = QStringLiteral("0");
    }
    // Each ticked box appends its states with a comma in front, and mid(1) below drops the first
    // comma: registered and departed give ",0,3,4,5" and then "0,3,4,5". With no box ticked the
    // list stays empty.
    QString states;
    if (f.registered) {
        states += QStringLiteral(",0");
    }
    if (f.present) {
        states += QStringLiteral(",1,2");
    }
    if (f.departed) {
        states += QStringLiteral(",3,4,5");
    }
    r.carFlagList = states.mid(1);
    // The numbers are positions in ArriveTypeItems, so the two must change together. Index 0, or
    // one outside the list, leaves the table code unset.
    switch (f.arriveType) {
    case 1:
        r.tableCode = UnitKestrom::TableCodePurchase;
        break;
    case 2:
        r.tableCode = UnitKestrom::TableCodeSale;
        break;
    case 3:
        r.tableCode = tableCodeCarLog;
        break;
    default:
        break;
    }
    // The date range travels in two fields of the entry record: billDate carries the first day and
    // sortDate the last. A day that is not set leaves its field at the default.
    if (f.firstDay) {
        r.billDate = f.firstDay->toString(QStringLiteral("yyyy-MM-dd"));
    }
    if (f.lastDay) {
        r.sortDate = f.lastDay->toString(QStringLiteral("yyyy-MM-dd"));
    }
    r.carMachine = f.machine.trimmed();
    // The text goes into exactly one of two fields: carNo when it passes the plate test, otherwise
    // carNoLike, so that a partial plate can still be searched for. The other field keeps its
    // default.
    const QString plate = f.plate.trimmed();
    (IsValidPlate(plate) ? r.carNo : r.carNoLike) = plate;
    r.carArriveNo = f.arriveNo.trimmed();
    r.billNo = f.billNo.trimmed();
    if (!stockGroupId.trimmed().isEmpty()) {
        r.stockGroupId = stockGroupId.trimmed();
    }
    // Only text that is no whole number falls back to DefaultPageSize, so "abc" or an empty field
    // gives 500. A typed 0 or negative number is passed on unchanged.
    bool ok = false;
    const int size = f.pageSize.trimmed().toInt(&ok);
    q.pageSize = ok ? size : DefaultPageSize;
    return q;
}

ReprintButton ReprintButtonFor(const QString& cancelStatus, const QString& tableCode, const QString& carFlag,
                               const QString& tableCodeCarLog) {
    // Any non-zero cancel status rules out a button, not just 1. The table codes are compared
    // without regard to case, and two empty codes count as equal, so an entry without a code gets
    // no button when the vehicle-log code is empty too.
    if (integerOf(cancelStatus) != 0 || tableCode.trimmed().compare(tableCodeCarLog, Qt::CaseInsensitive) == 0) {
        return ReprintButton::None;
    }
    const int state = integerOf(carFlag);
    if (state == 2) {
        return ReprintButton::QrCode;
    }
    // State 2 has been dealt with above, so what remains below 3 is 0, 1, a negative number or
    // unreadable text, and none of these gets a button.
    return state >= 3 ? ReprintButton::Ticket : ReprintButton::None;
}

QString ReprintButtonCaption(ReprintButton button) {
    switch (button) {
    case ReprintButton::QrCode:
        return ReprintQrCodeCaption;
    case ReprintButton::Ticket:
        return ReprintTicketCaption;
    case ReprintButton::None:
        break;
    }
    return QString();
}

WeightListAnswer ReadWeightListAnswer(const QString& answer, const QString& tableCodeCarLog) {
    using JsonUtil::Json;
    WeightListAnswer out;
    const JsonUtil::ParseResult parsed = JsonUtil::parse(answer);
    // Parse failures and valid JSON of another kind, such as an array, both end here. Only the
    // first has a parser error to report, so the second gets a text of its own.
    if (!parsed.ok || !parsed.value.is_object()) {
        out.status = ListStatus::Unreadable;
        out.message = parsed.ok ? QStringLiteral("the answer is no JSON object") : parsed.error;
        return out;
    }
    const Json& root = parsed.value;
    // An answer without a code is no answer of the back-end's and lists nothing.
    if (JsonUtil::member(root, "code") == nullptr || JsonUtil::integer(root, "code") != 0) {
        out.status = ListStatus::Refused;
        out.message = JsonUtil::text(root, "msg");
        return out;
    }
    // A missing list, or one that is no array, is not an error: the status stays Ok with no rows
    // and a total formatted from 0.
    const Json* list = JsonUtil::member(root, "data.list");
    double total = 0;
    if (list != nullptr && list->is_array()) {
        const auto& columns = WeightListColumns();
        for (const Json& entry : *list) {
            WeightListRow row;
            // An entry that is no object yields empty text for every key. It still becomes a row,
            // so the row count matches the list's length.
            const auto valueOf = [&entry](const QString& key) -> QString {
                if (!entry.is_object()) {
                    return QString();
                }
                const auto it = entry.find(key.toStdString());
                return it == entry.end() ? QString() : JsonUtil::asText(*it);
            };
            // The identifier is stored as delivered, whereas the cells filled in the loop below
            // are trimmed.
            row.cells[ColEntryId] = valueOf(QStringLiteral("entryId"));
            // The loop stops before ColJson, which is filled separately below. Columns without a
            // key keep their empty cell, and so do the row number and the left reprint column,
            // which lie outside the range.
            for (int col = ColState; col <= ColReprintRight; ++col) {
                const QString key = columns[col].key.trimmed();
                if (!key.isEmpty()) {
                    row.cells[col] = valueOf(key).trimmed();
                }
            }
            // Every row counts towards the total, cancelled entries included. The sum uses the
            // stored values and is formatted once at the end, so rounding for display does not add
            // up across rows.
            total += NumberFormat::toDouble(row.cells[ColNetWeight]);
            row.cells[ColJson] = JsonUtil::dump(entry);
            // Must follow the loop, because the button is decided from the cells it has just
            // filled.
            row.button = ReprintButtonFor(row.cells[ColCancelStatus], row.cells[ColTableCode], row.cells[ColCarFlag],
                                          tableCodeCarLog);
            out.rows.push_back(std::move(row));
        }
    }
    out.netTotal = NumberFormat::format(total, QStringLiteral("0.####"));
    return out;
}

QString WeightListDisplayText(int col, const QString& stored, const std::function<QString(int)>& cell) {
    // The stored text of this column is ignored. A cancel status of exactly "1" shows the cancel
    // name and anything else the state name, both fetched from other cells of the row.
    if (col == ColState) {
        return cell(ColCancelStatus) == QLatin1String("1") ? cell(ColCancelStatusName) : cell(ColCarFlagName);
    }
    // Drops the century and the seconds: "2022-09-14 08:30:15" is shown as "22-09-14 08:30". The
    // cut is by position, so it depends on that layout, and shorter text simply yields fewer
    // characters.
    if (isTimeColumn(col)) {
        return stored.trimmed().isEmpty() ? stored : stored.mid(2, 14);
    }
    if (col == ColShipFlag) {
        return stored == QLatin1String("1") ? QStringLiteral("船") : QString();
    }
    // The number is hidden only when the ship flag is exactly "0". With an empty flag it is still
    // shown.
    if (col == ColShipNo) {
        return cell(ColShipFlag) == QLatin1String("0") ? QString() : stored;
    }
    // Blank text is returned before the conversion, while a stored "0" goes through it and is
    // shown as an empty cell.
    if (isWeightColumn(col)) {
        return stored.trimmed().isEmpty() ? stored : weightText(stored);
    }
    return stored;
}

// Only the first comma separates, so "a, b,c" gives "a" and "b,c". Without a comma the whole text
// is the first address and the second is empty.
PicturePair SplitPictureAddresses(const QString& text) {
    const QString t = text.trimmed();
    const qsizetype comma = t.indexOf(QLatin1Char(','));
    if (comma < 0) {
        return {t, QString()};
    }
    return {t.left(comma).trimmed(), t.mid(comma + 1).trimmed()};
}

QString PictureUrlPrefix(const QStringList& addresses) {
    for (const QString& address : addresses) {
        const QUrl url(address.trimmed());
        // Empty or relative addresses have no scheme or host and are passed over. If none
        // qualifies, the result is empty.
        if (url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty()) {
            // The port is not among the removed parts, so it stays in the prefix, while user name,
            // password, path, query and fragment go.
            return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
                .toString();
        }
    }
    return QString();
}

// The date format has to describe exactly the first ten characters of the server's time, or the
// parse fails and the local date is used. With "yyyy-MM-dd", "2022-03-02 07:15:00" gives 2 March
// and a result of 27 February 2022.
QDate DefaultFirstDay(const QString& serverTime, const QString& dateFormat, const QDate& localToday) {
    QDate day = QDate::fromString(serverTime.trimmed().left(10), dateFormat);
    if (!day.isValid()) {
        day = localToday;
    }
    return day.addDays(-3);
}

// The reason is used only on failure. The serial number is trimmed, so " 17 " starts the text as
// "17 ", and an empty one leaves just the leading space.
QString ReprintOutcomeText(const QString& arriveNo, bool ok, const QString& reason) {
    const QString prefix = arriveNo.trimmed() + QLatin1Char(' ');
    return ok ? prefix + QStringLiteral("补打完成") : prefix + PrintFailedText + QStringLiteral(": ") + reason;
}

} // namespace Station
