#pragma once
// The goods lines of a weighing as the detail query answered them.

#include "backend/UnitOrvane_BaseWeightDetail.h"

#include <QList>
#include <QString>

namespace flows {

// Every line of the answer's data.list, in order; an answer that cannot be
// read gives none, an element that is no object is skipped.
QList<TOVBaseWeightDetail> DetailLines(const QString& reply);

} // namespace flows
