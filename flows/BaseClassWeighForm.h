#pragma once
// The rules of the shift tare form, free of widgets: the empty weight of the
// truck on lane A becomes its tare for the current shift in the
// internal-transfer back-end, and the shift tare slip is printed. The dialog
// in station/ui binds its widgets to this state.

#include "flows/CardWeighing.h"
#include "flows/FormLane.h"
#include "transfer/UnitInternalTransfer_BaseClassWeigh.h"

#include <QString>

#include <functional>

namespace Station {
class TalkPort;
}

namespace flows {

// What the form shows.
struct BaseClassWeighFormState {
    QString plate;        // set by the opener
    QString caption;      // the lane's phase, set by the opener
    QString newTare;      // "新皮重 ", set by the opener to the weight in tonnes
    QString shift;        // " 班 次 ": empty while no current shift is known
    QString existingTare; // the plate's shift tare and its uses
    QString message;
    bool weighDone = false; // the tare was saved and its slip printed
};

class BaseClassWeighForm {
public:
    enum class Outcome {
        Ignored,    // no current shift, or a save is under way
        Refused,    // the message line says why; the form stays open
        Saved,      // weighDone: the form closes
        VisitEnded, // lane A no longer holds the truck the form was opened for: the form closes
    };

    BaseClassWeighForm(CardWeighing& weighing, Station::TalkPort& talk);
    BaseClassWeighForm(const BaseClassWeighForm&) = delete;
    BaseClassWeighForm& operator=(const BaseClassWeighForm&) = delete;

    BaseClassWeighFormState& state() { return m_state; }
    const BaseClassWeighFormState& state() const { return m_state; }
    // The shift tare to be saved: the tare shown when the form opened.
    const TITBaseClassWeigh& record() const { return m_record; }
    // Called before each wait, so that the screen shows what is being asked.
    void setChanged(std::function<void()> changed) { m_changed = std::move(changed); }

    // On showing: takes lane A's truck, tells the lane a form is open, asks
    // the current shift and the plate's shift tare. False when the truck had
    // already left (the form closes).
    bool Shown();
    void Closed();
    // "确认".
    Outcome Confirm();
    bool busy() const { return m_busy; }

private:
    void changed();

    FormLane m_lane;
    BaseClassWeighFormState m_state;
    TITBaseClassWeigh m_record;
    TITBaseClassWeigh m_existing;
    std::function<void()> m_changed;
    bool m_busy = false;
};

} // namespace flows
