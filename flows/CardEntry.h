#pragma once
// What the ship and phase-2 card flows of lane A share: the two modes of a
// card entry on the weighing record, the shift tare's use and the tare an
// exit leaves for the shift, the card marked used in the phase-2 back-end,
// the day rule that recognises a post whose answer was lost, and the link
// steps whose failure leaves a weighing standing.

#include "backend/UnitOrvane_BaseWeight.h"
#include "transfer/UnitInternalTransfer_BaseClassWeigh.h"
#include "transfer/UnitInternalTransfer_NfcMaterial.h"

#include <QDate>
#include <QString>

#include <utility>
#include <vector>

namespace flows {

// Mode 1: gross only, the leave side open.
void SetGrossOnly(TOVBaseWeight& weigh);
// Mode 2: the leave side copied from the first weighing with this tare.
void SetWithShiftTare(TOVBaseWeight& weigh, const QString& tare);

// The stored use count as an integer (0 when it is none).
int UseCount(const TITBaseClassWeigh& shift);
// One more use of the shift tare.
bool CountShiftTareUse(const TITBaseClassWeigh& shift);
// The plate's tare of this shift.
bool RecordShiftTare(const QString& plate, const QString& tare);
// The card marked used in the phase-2 back-end.
bool MarkPhaseTwoCardUsed(const TITNFCMaterial& card);

// A delivery, delivery line or weighing flag as an integer (0 when none).
int FlagNumber(const QString& flag);
// A record found after a post whose answer was lost is that post's only when
// its time (its first ten characters, "yyyy-MM-dd") falls on the day the post
// was sent or on the day of the check after it: a post sent just before
// midnight may be stamped by the back-end with the next day, and the check
// itself may come after midnight.
bool DatedAtPost(const QString& recordTime, const QDate& postDay, const QDate& checkDay);

// The link steps of one weighing that failed: each goes to the FailLog once
// the weighing stands, and the driver's text says so.
struct FailedLinks {
    std::vector<std::pair<QString, QString>> steps; // step, request
    void add(const QString& step, const QString& request) { steps.emplace_back(step, request); }
};

inline const QString CardMarkFailedText = QStringLiteral("更新nfc的使用状态失败, 请重新点击下(可联系现场人员)");

} // namespace flows
