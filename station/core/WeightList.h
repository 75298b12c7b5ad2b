#pragma once
// The weight list's rules, free of widgets: its 65 columns, the query that
// the filter controls make, how the back-end's answer fills the rows, the
// reprint buttons an entry gets, how stored cells are shown, the footer, and
// the two picture addresses of a weighing. The list window (UFrmCementWeightList)
// binds its widgets to these.

#include "backend/UnitKestrom.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace Station {

inline const QString WeightListCaption = QStringLiteral("过磅单列表");
inline const QString WeightListFormName = QStringLiteral("FrmCementWeightList");
inline const QString WeightListGridName = QStringLiteral("AdvGrid1");
inline const QString WeightListStatusText = QStringLiteral("双击车号 显示图片");
inline const QString WeightListFooterCaption = QStringLiteral("合计:");
inline const QString ReprintQrCodeCaption = QStringLiteral("补打二维码");
inline const QString ReprintTicketCaption = QStringLiteral("补打称重单");
inline const QString ReprintFailedText = QStringLiteral("打印失败！");
// The status bar after a reprint: the entry's serial number and "补打完成", or
// "打印失败" with the reason.
QString ReprintOutcomeText(const QString& arriveNo, bool ok, const QString& reason);
inline const QString DefaultPageSizeText = QStringLiteral("500");
inline constexpr int DefaultPageSize = 500;
inline constexpr int ReprintButtonWidth = 120;
inline constexpr int ReprintButtonHeight = 22;
inline constexpr int WeightListRowHeight = 28;
// The active row's colour, as red, green and blue.
inline constexpr int ActiveRowRed = 182;
inline constexpr int ActiveRowGreen = 202;
inline constexpr int ActiveRowBlue = 234;

// The grid's shape: row 0 holds each column's key (height 0), row 1 the
// captions, then the data rows, then the footer row.
inline constexpr int WeightListColumnCount = 65;
inline constexpr int KeyRow = 0;
inline constexpr int CaptionRow = 1;
inline constexpr int FirstDataRow = 2;
inline constexpr int FixedColumns = 2;

// Columns the list's rules name.
enum WeightListCol : int {
    ColEntryId = 0,
    ColRowNumber = 1,
    ColReprintLeft = 2,
    ColState = 3,
    ColSortDate = 4,
    ColCarNo = 5,
    ColShipFlag = 6,
    ColShipNo = 7,
    ColTableCode = 8,
    ColArriveNo = 10,
    ColArriveWeight = 12,
    ColArriveWeightTime = 13,
    ColArriveImage = 15,
    ColLeaveWeight = 18,
    ColLeaveWeightTime = 19,
    ColLeaveImage = 21,
    ColGrossWeight = 22,
    ColTareWeight = 23,
    ColNetWeight = 24,
    ColCarFlag = 27,
    ColCarFlagName = 28,
    ColCancelStatus = 29,
    ColCancelStatusName = 30,
    ColBillNo = 37,
    ColBaseQuantity = 54,
    ColReprintRight = 63,
    ColJson = 64,
};

enum class CaptionColour { Normal, Red, Blue };
// How a column sorts when its caption is clicked.
enum class ColumnValue { Text, Number, Time };

struct WeightListColumn {
    QString key; // empty: no key
    QString caption;
    int width = 0; // pixels at creation; 0 hidden
    CaptionColour colour = CaptionColour::Normal;
    ColumnValue value = ColumnValue::Text;
};

// The 65 columns in order.
const std::array<WeightListColumn, WeightListColumnCount>& WeightListColumns();
// Columns with a left border separating groups of columns.
inline const QList<int> GroupBorderColumns{10, 18, 37, 63};

// The filter controls as the operator left them.
struct WeightListFilter {
    bool registered = false; // 登记
    bool present = false;    // 在场
    bool departed = false;   // 离场
    bool includeCancelled = false;
    int arriveType = 0; // index of 类型: 0 "", 1 "送货单", 2 "提货单", 3 "进出记录"
    std::optional<QDate> firstDay;
    std::optional<QDate> lastDay;
    QString machine;  // 地磅编号
    QString plate;    // 车 牌 号
    QString arriveNo; // 称重序号
    QString billNo;   // 关联单号
    QString pageSize; // 条数
};

inline const QStringList ArriveTypeItems{QString(), QStringLiteral("送货单"), QStringLiteral("提货单"),
                                         QStringLiteral("进出记录")};

struct WeightListQuery {
    TVCarWeightInfo filter;
    int pageNum = 1;
    int pageSize = DefaultPageSize; // as typed; the call turns 0 or less into 50
};

// The query of 查询: the state list of the ticked boxes, the kind of entry,
// the date range, weighbridge, a complete plate (by the plate test) or part of
// one, serial and order number, and the device's stock group when it has one.
WeightListQuery BuildWeightListQuery(const WeightListFilter& filter, const QString& tableCodeCarLog,
                                     const QString& stockGroupId);

// The reprint button an entry gets in columns 2 and 63.
enum class ReprintButton { None, QrCode, Ticket };
// None for cancelled entries and vehicle-log entries; by state otherwise: 2
// "补打二维码", 3 or more "补打称重单", below 2 none.
ReprintButton ReprintButtonFor(const QString& cancelStatus, const QString& tableCode, const QString& carFlag,
                               const QString& tableCodeCarLog);
QString ReprintButtonCaption(ReprintButton button);

// One data row of the grid.
struct WeightListRow {
    std::array<QString, WeightListColumnCount> cells;
    ReprintButton button = ReprintButton::None;
};

enum class ListStatus {
    Ok,
    Refused,    // the back-end answered with another code (or none)
    Unreadable, // the answer is no JSON object
};

struct WeightListAnswer {
    ListStatus status = ListStatus::Ok;
    std::vector<WeightListRow> rows;
    QString netTotal = QStringLiteral("0"); // "0.####"
    QString message;                        // the back-end's message or the reading error
};

// Reads listWeigh's answer: code 0 gives the rows of "data"."list" (missing
// counts as empty), each column from 3 to 63 with a key the entry's value as
// text, trimmed, column 0 its entryId and column 64 its whole JSON object.
WeightListAnswer ReadWeightListAnswer(const QString& answer, const QString& tableCodeCarLog);

// The text a data cell shows; `cell` gives the stored text of another column of the same row.
QString WeightListDisplayText(int col, const QString& stored, const std::function<QString(int col)>& cell);

// A weighing's picture addresses: the text split at its first comma, both parts trimmed.
struct PicturePair {
    QString first;
    QString second;
};
PicturePair SplitPictureAddresses(const QString& text);

// The prefix that the picture viewer strips from its addresses to name their
// cache files: scheme, host and port of the first address that has them.
QString PictureUrlPrefix(const QStringList& addresses);

// The first day of the search when the list is shown: three days before the
// server's date (the first ten characters of its print time in the date
// format), or before the local date when the server's time holds no date.
QDate DefaultFirstDay(const QString& serverTime, const QString& dateFormat, const QDate& localToday);

} // namespace Station
