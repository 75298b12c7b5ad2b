#pragma once
// The rules of the card forms of lane A, free of widgets: the driver swipes an
// NFC card, the form turns the reader's text into the card number, looks the
// card up in the back-end of its phase, checks it against the truck's open
// weighing and hands the weighing to the card weighing. The dialogs in
// station/ui bind their widgets to this state.

#include "flows/CardWeighing.h"
#include "flows/FormLane.h"
#include "transfer/UnitInternalTransfer_BaseClassWeigh.h"
#include "transfer/UnitInternalTransfer_NfcMaterial.h"

#include <QString>

#include <functional>
#include <optional>

namespace Station {
class TalkPort;
}

namespace flows {

inline const QString PhaseOne = QStringLiteral("一期");
inline const QString PhaseTwo = QStringLiteral("二期");

// What tells the card forms apart: the cards they refuse, the business types
// of their open weighings, their refusal texts and how a swipe is handled.
struct NfcCardFormKind {
    QString caption;                    // the window caption
    QString typeText;                   // the small text beside the input
    QString refusedCarType;             // carType of the cards of the other form
    QString phaseOneType;               // the open weighing's type of a phase-1 card
    QString phaseTwoType;               // the open weighing's type of a phase-2 card
    QString otherTypeSuffix;            // after an open weighing's type of another business
    QString refusedCard;                // a card of the other form
    QString refusedPhaseTwoCardAtEntry; // at the first weighing a phase-2 card of the other form; empty: refusedCard
    // A swipe lets pending window messages through once instead of disabling the input.
    bool letsMessagesThrough = false;
    // At the first weighing: a ship card's worn shift tare is warned of, the ship's trip shown.
    bool shipTrip = false;
    // A double-click on the small text fills in the expected card, after the operator password.
    bool fillsExpectedCard = false;

    // The vehicle card form: internal-transfer trucks, ship cards refused.
    static const NfcCardFormKind& Vehicle();
    // The ship card form: trucks unloading a ship, vehicle cards refused.
    static const NfcCardFormKind& Ship();
};

// What the form shows and keeps between swipes.
struct NfcCardFormState {
    QString plate;            // edt_carNo, set by the opener
    QString caption;          // lbl_inputPlate, set by the opener, corrected on showing
    QString cardNumber;       // edt_nfcId: the card number of the last swipe
    QString message;          // edt_msgNfc
    bool tareRequired = true; // ckb_tareWeigh "已称皮"

    QString nfcId;      // expected card number
    QString nfcUuid;    // expected card serial number
    QString isTare;     // the card's tare flag
    QString arriveType; // business type of the plate's open weighing
    bool weighDone = false;
};

class NfcCardForm {
public:
    // What one Enter of the reader came to.
    enum class Outcome {
        Ignored,    // empty text, or a swipe while another one is handled
        Refused,    // the message line says why; the form stays open for another swipe
        Weighed,    // weighDone: the form closes
        VisitEnded, // lane A no longer holds the truck the form was opened for: the form closes
    };

    NfcCardForm(const NfcCardFormKind& kind, CardWeighing& weighing, Station::TalkPort& talk);
    NfcCardForm(const NfcCardForm&) = delete;
    NfcCardForm& operator=(const NfcCardForm&) = delete;

    NfcCardFormState& state() { return m_state; }
    const NfcCardFormState& state() const { return m_state; }
    const NfcCardFormKind& kind() const { return m_kind; }
    // Called before each wait, so that the screen shows what is being asked.
    void setChanged(std::function<void()> changed) { m_changed = std::move(changed); }
    // Lets pending window messages through, for a kind that does so on a swipe.
    void setLetThrough(std::function<void()> letThrough) { m_letThrough = std::move(letThrough); }

    // On showing: takes lane A's truck, tells the lane a form is open and
    // looks up the plate's open weighing. False when the truck had already
    // left (the form closes).
    bool Shown();
    // The form closes; the lane's own weighing runs again.
    void Closed();
    // Enter of the reader with the text typed into the input.
    Outcome Enter(const QString& typed);
    // A swipe or the look-up on showing is being handled.
    bool busy() const { return m_busy; }
    // The double-click on the small text, with the input's text: at the
    // second weighing, with the expected card known and the input empty, the
    // number the reader types for that card, once the operator password is
    // given. Nothing otherwise, and nothing when the truck left meanwhile.
    std::optional<QString> ExpectedCardTyped(const QString& input);

private:
    enum class Step { Done, Stop, VisitEnded };

    Step SecondWeighing(const QString& number, TITNFCMaterial& card);
    Step FirstWeighing(const QString& number, TITNFCMaterial& card);
    Step LookUpByNumber(const QString& number, TITNFCMaterial& card);
    Step LookUpByPhase(const QString& phase, const QString& number, TITNFCMaterial& card);
    Step Weigh(TITNFCMaterial& card);
    Step WarnWornShiftTare(const TITBaseClassWeigh& shift);
    QString ShipTrip(const TITNFCMaterial& card) const;
    void Refuse(const QString& text) { m_state.message = text; }
    void LookUpFailed(const QString& text);
    void changed();

    const NfcCardFormKind& m_kind;
    FormLane m_lane;
    NfcCardFormState m_state;
    std::function<void()> m_changed;
    std::function<void()> m_letThrough;
    bool m_busy = false;
};

} // namespace flows
