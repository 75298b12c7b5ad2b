#pragma once
// The rules of the heavy-truck re-weighing ("02重车复磅") that need no peer:
// the day whose warehouse transfers may be re-weighed, the reading of the two
// look-ups (the transfer, an earlier re-weighing of it), the same-station
// refusal, the tolerance in kilograms with the password override of mode
// "2", and the report to the phase-2 back-end. The flow does the calls and
// the announcements.

#include "backend/UnitOrvane_BaseLoadometer.h"
#include "backend/UnitOrvane_BaseWeight.h"
#include "flows/ShippedWeight.h"

#include <QDateTime>
#include <QString>

namespace flows {

// The day before the print time's date ("yyyy-MM-dd"); an empty or
// unreadable print time takes the local time now.
QString RepeatSourceDate(const QString& printTime, const QDateTime& now);

enum class RepeatLookUp { Found, None, Failed };
struct RepeatAnswer {
    RepeatLookUp outcome = RepeatLookUp::Failed;
    QString msg;   // the announcement when the flow stops here
    QString error; // why an answer could not be read (for the log)
};

// The warehouse transfer the page query answered: Found fills id, arriveNo,
// arriveWeighAmount, leaveWeighAmount, leaveTime, loadometerNo2 and
// loadometerName2 of source from the first row; None says the plate +
// "查询不到仓库调拨的单据(24小时内)".
RepeatAnswer ReadRepeatSource(const QString& reply, const QString& plate, TOVBaseWeight& source);

// The look-up of an earlier re-weighing of the source: Found (msg names when
// and where it was re-weighed), None (the source may be re-weighed) or
// Failed.
RepeatAnswer ReadEarlierRepeat(const QString& reply, const QString& plate);

// The source's weights: gross the larger, tare the smaller; grossText the
// larger as the source wrote it.
struct RepeatSourceWeights {
    double gross = 0;
    double tare = 0;
    QString grossText;
};
RepeatSourceWeights SourceWeights(const TOVBaseWeight& source);

// plate + "在" + characters 3 to 13 of the source's leaveTime + " " + its
// second weighbridge + "过磅的毛重" + the gross.
QString RepeatSourceDescription(const QString& plate, const TOVBaseWeight& source);

// The source left on a weighbridge of this station's group (loadometerNoCopy
// or one of the device's read-byte items).
bool SameStation(const TOVBaseLoadometer& device, const TOVBaseWeight& source);

// The configuration item enableCarRepeat: "1" refuses outside the tolerance,
// "2" lets the operator password pass it, any other value weighs without
// source and tolerance.
enum class RepeatMode { Plain, Strict, Password };
struct RepeatSettings {
    RepeatMode mode = RepeatMode::Plain;
    double lowerKg = -20;
    double upperKg = 20;
    static RepeatSettings FromConfig();
};

enum class RepeatVerdict { Within, Refused, PasswordMayPass };
struct RepeatTolerance {
    double lower = 0;
    double upper = 0;
    RepeatVerdict verdict = RepeatVerdict::Within;
    QString msg; // the announcement outside the tolerance
};
// The current weight against gross + lowerKg .. gross + upperKg (tonnes),
// the bounds included.
RepeatTolerance CheckRepeatTolerance(const RepeatSettings& settings, double gross, double current);

// The report of a saved re-weighing to the phase-2 back-end, in its key
// order. source is the transfer (or, without one, a record carrying the
// device's weighbridge as its second), saved the new record as the save
// answered, lines what the transfer's goods lines add up to, current the
// weight now, remark the password override's remark (normally empty).
QString RepeatReportBody(const TOVBaseWeight& source, const TOVBaseWeight& saved, const ShippedLines& lines,
                         const RepeatSourceWeights& weights, double current, const QString& remark);

} // namespace flows
