/*
 * Asks the back-end for a vehicle's shift tare and the current shift, and stores a new tare or a
 * changed use count. Each function describes its request as a row of path, required fields, fields
 * to clear and body keys, and hands it to action. The two queries add a reader that fills the same
 * record from `result`. ITBaseClassWeighUpdate needs the id, which ITBaseClassWeighSelectCar fills
 * in when it finds a tare.
 */
#include "transfer/UnitInternalTransfer_BaseClassWeigh.h"

#include "foundation/NumberFormat.h"

namespace UnitInternalTransfer_BaseClassWeigh {
namespace {

using namespace UnitInternalTransfer::Calls;
using S = TITBaseClassWeigh;

// The fields a tare query empties, so that nothing of the previous vehicle stays. carNumber is
// left out because it is the query's own input.
constexpr QString S::*ShiftFields[] = {&S::id,        &S::startTime,      &S::endTime,
                                       &S::className, &S::startDateClass, &S::endDateClass,
                                       &S::tareWeigh, &S::createTime,     &S::useCount};

const QString ShiftLog = QStringLiteral("BaseClassWeigh");

// An answer the shift calls cannot read (a `result` that is no record) is
// logged with its reason.
void logFailure(const Exchange& x) {
    // Refused answers are not logged here; ITBaseClassWeighSelectCar logs those itself, with the
    // answer's text.
    if (x.outcome == Outcome::Failed) {
        log(x.error, ShiftLog);
    }
}

QString trimmedText(const Json& item, const char* key) {
    return JsonUtil::text(item, key).trimmed();
}

} // namespace

bool ITBaseClassWeighSelectCar(S& shift) {
    static constexpr QString S::*Required[] = {&S::carNumber};
    static constexpr BodyKey<S> Body[] = {{"carNumber", &S::carNumber, Send::Stored}};
    const Exchange x =
        action<S>(shift, {"api/class/weigh/select_car", Required, ShiftFields, Body}, [&shift](const Json& answer) {
            const Json* result = JsonUtil::member(answer, "result");
            const bool none = isEmptyValue(result);
            if (!none) {
                // A `result` that is no object must fail here, before tareWeigh becomes "0";
                // otherwise the failed call would leave a record that reads as "no shift tare".
                recordItem(*result); // before anything is filled
            }
            shift.tareWeigh = QStringLiteral("0");
            if (none) {
                // No tare is a valid answer, not an error: the call succeeds, and the caller tells
                // it by tareWeigh "0" and the emptied id.
                return Found::Yes; // no shift tare
            }
            const double tare = NumberFormat::toDouble(trimmedText(*result, "tareWeigh"));
            // A tare of zero or less counts as none: the other fields stay empty and tareWeigh
            // stays "0", even if the answer carries an id.
            if (tare > 0) {
                shift.id = trimmedText(*result, "id");
                // Brings the number to one form with at most four decimals and no trailing zeros:
                // "12.50" becomes "12.5".
                shift.tareWeigh = NumberFormat::format(tare, QStringLiteral("0.####"));
                shift.useCount = trimmedText(*result, "useCount");
                shift.createTime = trimmedText(*result, "createTime");
                shift.className = trimmedText(*result, "className");
                shift.startTime = trimmedText(*result, "startTime");
                shift.endTime = trimmedText(*result, "endTime");
            }
            return Found::Yes;
        });
    if (x.outcome == Outcome::Refused) {
        log(x.answerText, ShiftLog);
    }
    logFailure(x);
    return x.result;
}

bool ITBaseClassWeighClassTime(S& shift) {
    // Unlike the tare query this one also empties carNumber, since it sends no body and describes
    // the shift alone. A caller that still needs the vehicle must keep its number elsewhere.
    static constexpr QString S::*Cleared[] = {
        &S::id,           &S::startTime, &S::endTime,   &S::className,  &S::startDateClass,
        &S::endDateClass, &S::carNumber, &S::tareWeigh, &S::createTime, &S::useCount};
    const Exchange x = action<S>(shift, {"api/base/class/class_time", {}, Cleared, {}}, [&shift](const Json& answer) {
        const Json* result = JsonUtil::member(answer, "result");
        if (isEmptyValue(result)) {
            // Here an empty `result` is a refusal, since without a shift there is nothing to
            // return.
            return Found::Refused;
        }
        recordItem(*result);
        // The answer's keys are startDateTime and endDateTime, while the tare query reads
        // startTime and endTime into the same two fields. className is not read here and stays
        // empty.
        shift.startTime = trimmedText(*result, "startDateTime");
        shift.endTime = trimmedText(*result, "endDateTime");
        shift.startDateClass = trimmedText(*result, "startDateClass");
        shift.endDateClass = trimmedText(*result, "endDateClass");
        return Found::Yes;
    });
    logFailure(x);
    return x.result;
}

bool ITBaseClassWeighAdd(S& shift) {
    static constexpr QString S::*Required[] = {&S::carNumber, &S::tareWeigh};
    static constexpr BodyKey<S> Body[] = {{"carNumber", &S::carNumber, Send::Stored},
                                          {"tareWeigh", &S::tareWeigh, Send::Stored}};
    return action<S>(shift, {"api/class/weigh/add", Required, {}, Body}).result;
}

bool ITBaseClassWeighUpdate(S& shift) {
    static constexpr QString S::*Required[] = {&S::id, &S::useCount};
    // useCount goes out as the record holds it; nothing is added here, so the caller must raise it
    // first, say from "3" to "4".
    static constexpr BodyKey<S> Body[] = {{"id", &S::id, Send::Stored}, {"useCount", &S::useCount, Send::Stored}};
    return action<S>(shift, {"api/class/weigh/update", Required, {}, Body}).result;
}

} // namespace UnitInternalTransfer_BaseClassWeigh
