#pragma once
// The shift tare of a vehicle in the internal-transfer back-end: within a
// shift a vehicle is tared once, later weighings of that shift use the stored
// tare and count its uses. Also the current shift.

#include "transfer/InternalTransferCalls.h"

#include <QString>

// A vehicle's shift tare and the shift. loadometerNo and loadometerName are
// the station's weighbridge, copied in for the ticket; no call sends them.
struct TITBaseClassWeigh : TITRecordHead {
    QString id;
    QString startTime;
    QString endTime;
    QString className;
    QString startDateClass;
    QString endDateClass;
    QString carNumber;
    QString tareWeigh; // "0.####"; "0" when the vehicle has no shift tare
    QString createTime;
    QString useCount;
    QString loadometerNo;
    QString loadometerName;
};

namespace UnitInternalTransfer_BaseClassWeigh {

// The shift tare of shift.carNumber ("api/class/weigh/select_car"). True when
// the back-end answered; a tareWeigh of "0" and an empty id then mean none.
// A `result` that is neither empty nor a JSON object fails the call, with its
// reason in `msg` and the log "BaseClassWeigh".
bool ITBaseClassWeighSelectCar(TITBaseClassWeigh& shift);
// The current shift ("api/base/class/class_time"); a `result` that is no
// JSON object fails as above.
bool ITBaseClassWeighClassTime(TITBaseClassWeigh& shift);
// Stores a new shift tare of carNumber ("api/class/weigh/add").
bool ITBaseClassWeighAdd(TITBaseClassWeigh& shift);
// Sends the use count that the caller set ("api/class/weigh/update").
bool ITBaseClassWeighUpdate(TITBaseClassWeigh& shift);

} // namespace UnitInternalTransfer_BaseClassWeigh
