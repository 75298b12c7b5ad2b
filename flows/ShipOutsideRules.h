#pragma once
// The rules of lane A's outside-ship weighings ("40外船过磅") that need no
// peer: the refusals of the first weighing, the recognition of an arrival
// that the phase-2 back-end recorded although its answer was lost, and the
// weight a second weighing takes from a line whose both weights are in.

#include "transfer/UnitPelta2_WhDeliver.h"
#include "transfer/UnitPelta2_WhDeliverDetail.h"

#include <QDate>
#include <QString>

namespace flows {

// Why the first weighing of plate for the chosen delivery (none: nullptr)
// cannot go on; empty when it can.
QString ShipOutsideGrossRefusal(const QString& plate, const TPT2WhDeliver* deliver);

// The plate's open line on the delivery is this arrival when the phase-2
// back-end recorded it with the first weight, dated at the arrival's post
// (the day of the post or of the check after it): for a delivery loading a
// ship (mark 2) the line's gross and planned start, for one unloading a ship
// (mark 3) its tare and planned end.
bool IsRecordedArrival(const TPT2WhDeliveryDetails& line, const QString& firstWeight, const QDate& postDay,
                       const QDate& checkDay);

// A line of flag "5" has both weights: the second weighing takes its tare
// (delivery mark 2) or its gross (mark 3). Empty for another line.
QString ShipOutsideStoredWeight(const TPT2WhDeliveryDetails& line);

} // namespace flows
