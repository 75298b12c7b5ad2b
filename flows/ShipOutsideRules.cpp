/*
 * Judges an outside-ship weighing from the texts it is given and keeps no state between calls. The
 * two functions that read a line branch on its deliverMark, because a loading and an unloading
 * ship swap the roles of gross and tare.
 */
#include "flows/ShipOutsideRules.h"

#include "flows/CardEntry.h"
#include "foundation/NumberFormat.h"

namespace flows {

namespace {

const QString Loading = QStringLiteral("2");
const QString Unloading = QStringLiteral("3");

} // namespace

QString ShipOutsideGrossRefusal(const QString& plate, const TPT2WhDeliver* deliver) {
    if (plate.trimmed().isEmpty()) {
        return QStringLiteral("未识别到车牌号,无法外船过磅");
    }
    // Must come before the checks below, which dereference deliver.
    if (deliver == nullptr || deliver->id.trimmed().isEmpty()) {
        return QStringLiteral("未选择外船船号，不能外传过磅");
    }
    if (NumberFormat::toInt(deliver->flag) == 0) {
        return deliver->carNumber + QStringLiteral("未开启或已停运 不能再 进场过磅");
    }
    const int mark = NumberFormat::toInt(deliver->mark);
    if (mark != 2 && mark != 3) {
        return deliver->carNumber + QStringLiteral("不是外部船运 不能再 进场过磅");
    }
    return {};
}

bool IsRecordedArrival(const TPT2WhDeliveryDetails& line, const QString& firstWeight, const QDate& postDay,
                       const QDate& checkDay) {
    if (line.deliverMark == Loading) {
        // Weights are compared as texts, so "12.5" does not match "12.50".
        return line.grossWeight == firstWeight && DatedAtPost(line.planStartDate, postDay, checkDay);
    }
    if (line.deliverMark == Unloading) {
        return line.tareWeight == firstWeight && DatedAtPost(line.planEndDate, postDay, checkDay);
    }
    return false;
}

QString ShipOutsideStoredWeight(const TPT2WhDeliveryDetails& line) {
    if (line.flag != QLatin1String("5")) {
        return {};
    }
    // The opposite weight to IsRecordedArrival: a mark "2" line with gross "30" and tare "10"
    // gives "10".
    if (line.deliverMark == Loading) {
        return line.tareWeight;
    }
    if (line.deliverMark == Unloading) {
        return line.grossWeight;
    }
    return {};
}

} // namespace flows
