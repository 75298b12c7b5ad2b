#pragma once
// The title recipes and the row layouts that several transfer and ship
// tickets share, and the start of a print of a weighing.

#include "backend/UnitOrvane_BaseWeight.h"
#include "tickets/TransferTicket.h"

#include <QString>

#include <vector>

namespace TransferTicket::Layouts {

using enum TitleStep;

// Title recipes (printSubTitle "0" first, then any other value).
namespace Steps {
inline constexpr TitleStep MovedUpOff[] = {MoveSubtitle, ReprintRow2};
inline constexpr TitleStep CompanyRow2[] = {Company, ReprintRow2};
inline constexpr TitleStep EmptiedOff[] = {Company, EmptySubtitle, ReprintRow1};
inline constexpr TitleStep HiddenOff[] = {Company, EmptySubtitle, HideSubtitle, ReprintRow1};
inline constexpr TitleStep MovedHiddenOff[] = {MoveSubtitle, ReprintRow1, HideSubtitle};
inline constexpr TitleStep MovedMarkedOff[] = {MoveSubtitle, ReprintRow1};
inline constexpr TitleStep EmptiedRow2Off[] = {Company, EmptySubtitle, ReprintRow2};
inline constexpr TitleStep ReprintOnly[] = {ReprintRow2};
} // namespace Steps

// Subtitle moved up to the company line, the reprint mark on row 2.
inline constexpr TitleRecipe MovedSubtitle{Steps::MovedUpOff, Steps::CompanyRow2};
// Company line; the subtitle emptied and the reprint mark on row 1.
inline constexpr TitleRecipe EmptiedSubtitle{Steps::EmptiedOff, Steps::CompanyRow2};
// Company line; the subtitle emptied and hidden, the reprint mark on row 1.
inline constexpr TitleRecipe HiddenSubtitle{Steps::HiddenOff, Steps::CompanyRow2};
// Subtitle moved up with the reprint mark, row 2 hidden.
inline constexpr TitleRecipe MovedHiddenSubtitle{Steps::MovedHiddenOff, Steps::CompanyRow2};
// Subtitle moved up with the reprint mark.
inline constexpr TitleRecipe MovedMarkedSubtitle{Steps::MovedMarkedOff, Steps::CompanyRow2};
// Company line; the subtitle emptied; the reprint mark on row 2 whatever.
inline constexpr TitleRecipe EmptiedSubtitleMarkRow2{Steps::EmptiedRow2Off, Steps::CompanyRow2};
// Neither company nor subtitle; the reprint mark on row 2.
inline constexpr TitleRecipe ReprintMarkOnly{Steps::ReprintOnly, Steps::ReprintOnly};
// Rows 1 and 2 as the template has them.
inline constexpr TitleRecipe TemplateTitle{};

// The print of a weighing: mode, printer, the checked plate and number, the
// print time and the reprint mark.
TicketPrint ofWeighing(const QString& mode, const QString& printer, const TOVBaseWeight& weigh);

// Rows 3 to 7 of the first-weighing tickets, column 2: number, plate,
// weighing time, weight + "吨", weighbridge.
std::vector<CellWrite> firstWeighingRows(const TOVBaseWeight& weigh);

// loadometerNo2 " (" loadometerNo1 ") ", then the note when one is given.
QString weighbridges(const TOVBaseWeight& weigh, const QString& note = {});

// Rows 3 to 11 of the tickets of both weighings without unit: number, the
// first 19 characters of the first weighing's time, vehicle, the party and
// the place of row 6, goods, the two weights (rows 8 and 9), net (8, 5), the
// emptied cell (9, 5), remark and the second weighbridge.
struct FullRows {
    QString number;
    QString vehicle;
    QString party;
    QString place;
    QString goods;
    QString remark;
    // Gross on row 8 and tare on row 9; else the first weighing on row 8 and
    // the second on row 9 as they were weighed.
    bool grossFirst = true;
};
std::vector<CellWrite> fullWeighingRows(const TOVBaseWeight& weigh, const FullRows& rows);

} // namespace TransferTicket::Layouts
