#pragma once
// The phase-2 receiving-and-sales record that a sales pickup or warehouse
// transfer creates at its exit: one item per goods line, then the weighing's
// weights, weighbridges, shipped weight and name lists, in the order the
// phase-2 back-end reads them.

#include "backend/UnitOrvane_BaseWeight.h"
#include "backend/UnitOrvane_BaseWeightDetail.h"
#include "flows/ShippedWeight.h"

#include <QList>
#include <QString>

namespace flows {

enum class SaleExit { Pickup, Transfer };

// The request of PT2SaveReceiptSale for the weighing weigh (both weighings
// done, leaveWeighAmount the loaded weight), detail the line the dispatcher
// read, lines all lines of the weighing and shipped what they add up to.
// Every value is a JSON text.
QString SaleReceiptBody(SaleExit exit, const TOVBaseWeight& weigh, const TOVBaseWeightDetail& detail,
                        const QList<TOVBaseWeightDetail>& lines, const ShippedLines& shipped);

} // namespace flows
