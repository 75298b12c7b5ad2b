/*
 * Sets the leave side of a card weighing for its two modes and sends the small back-end updates
 * around it: a use of the shift tare, a new shift tare, a used card. The senders hand back the
 * back-end call's result unchanged, so the caller decides whether a failure stops the flow.
 */
#include "flows/CardEntry.h"

#include "transfer/UnitPelta2_NfcMaterial.h"

namespace flows {

void SetGrossOnly(TOVBaseWeight& weigh) {
    weigh.tFlag = QStringLiteral("1");
    weigh.leaveWeighAmount = QStringLiteral("0");
    weigh.leaveSerial.clear();
    weigh.leaveImage.clear();
    weigh.loadometerNo2.clear();
    weigh.loadometerName2.clear();
}

void SetWithShiftTare(TOVBaseWeight& weigh, const QString& tare) {
    weigh.tFlag = QStringLiteral("2");
    // One weighing serves as both, so serial, image and scale are copied; the arrive side must be
    // filled in before this call.
    weigh.leaveSerial = weigh.arriveSerial;
    weigh.leaveWeighAmount = tare;
    weigh.leaveImage = weigh.arriveImage;
    weigh.loadometerNo2 = weigh.loadometerNo1;
    weigh.loadometerName2 = weigh.loadometerName1;
}

int UseCount(const TITBaseClassWeigh& shift) {
    return FlagNumber(shift.useCount);
}

bool CountShiftTareUse(const TITBaseClassWeigh& shift) {
    TITBaseClassWeigh use;
    use.id = shift.id;
    // A stored "3" is sent as "4", an empty or unreadable count as "1".
    use.useCount = QString::number(UseCount(shift) + 1);
    return UnitInternalTransfer_BaseClassWeigh::ITBaseClassWeighUpdate(use);
}

bool RecordShiftTare(const QString& plate, const QString& tare) {
    TITBaseClassWeigh shift;
    shift.carNumber = plate;
    shift.tareWeigh = tare;
    return UnitInternalTransfer_BaseClassWeigh::ITBaseClassWeighAdd(shift);
}

bool MarkPhaseTwoCardUsed(const TITNFCMaterial& card) {
    TPT2NFCMaterial used;
    used.id = card.id;
    used.flag = QStringLiteral("1");
    return UnitPelta2_NfcMaterial::PT2MarkNfcMaterialUsed(used);
}

int FlagNumber(const QString& flag) {
    bool ok = false;
    const int value = flag.trimmed().toInt(&ok);
    return ok ? value : 0;
}

bool DatedAtPost(const QString& recordTime, const QDate& postDay, const QDate& checkDay) {
    const QString day = recordTime.trimmed().left(10);
    const QString format = QStringLiteral("yyyy-MM-dd");
    // The empty check is needed because an invalid QDate also formats as empty text and would
    // match.
    return !day.isEmpty() && (day == postDay.toString(format) || day == checkDay.toString(format));
}

} // namespace flows
