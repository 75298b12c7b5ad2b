#pragma once
// The rules of the card check form: the staff swipe an NFC card to see what
// it is bound to and whether it has been weighed, release (unbind) a card,
// and book the receipt of internal-transfer goods at their unloading place
// ("临时收料" / "内转收料") before releasing the card. Free of widgets: the
// dialog shows the fields below and calls the actions.

#include "backend/UnitOrvane_BaseWeight.h"
#include "station/core/StationPorts.h"
#include "transfer/UnitInternalTransfer_NfcMaterial.h"

#include <QString>

#include <functional>
#include <optional>

namespace flows {

// The two receipt buttons; they differ in their configuration item (the
// default unloading place and whether the button shows) and their texts.
enum class NfcReceipt { Temporary, InsideTransfer };

inline const QString NfcCheckCaption = QStringLiteral("NFC刷卡检测 ");

class NfcCheckForm final {
public:
    // talk speaks and asks the operator password before a staff action.
    // letMessagesThrough runs where the form lets pending window messages
    // through once (the dialog shows the fields first).
    explicit NfcCheckForm(Station::TalkPort& talk, std::function<void()> letMessagesThrough = {});

    // What the dialog shows and the reader types.
    QString nfcIdNew; // the input "NFC卡号"
    bool inputEnabled = true;
    QString nfcId;   // the card number found ("刷卡ID ")
    QString message; // the message line
    // "解绑" is disabled and hidden while it works, a receipt button disabled.
    bool unbindBusy = false;
    bool receiptBusy[2] = {false, false};
    bool receiptVisible[2] = {false, false};

    // On showing: clears the card, shows a receipt button only when its
    // configuration item is "1".
    void FormShow();
    // Enter in the input. A card swiped while a staff action waits for its
    // back-end is not taken: the action's outcome belongs to the card it
    // found, and stays shown with that card's number.
    void Swipe();
    // "解绑".
    void Unbind();
    // "临时收料" / "内转收料".
    void Receive(NfcReceipt which);

    // The card found by the last look-up (NFCId, serialNumber, isTare).
    const TITNFCMaterial& card() const { return m_card; }

private:
    enum class Found { Card, NotBound, Failed };
    // The shown card as a staff action found it again.
    struct ShownCard {
        TITNFCMaterial card;
        bool weighed = false;
        TOVBaseWeight weighing; // the weighing recorded for the card's serial number
    };

    Found lookUp(const QString& number, TITNFCMaterial& card);
    // Looks the shown card up and describes it in the message line after
    // typed, the input's text when the action began. Nothing when it is not
    // bound (notBound is the line), its look-up failed or the weighing
    // back-end gave no answer (the line says so).
    std::optional<ShownCard> lookUpShown(const QString& notBound, const QString& typed);
    static QString description(const QString& typed, const TITNFCMaterial& card);
    // "解绑" or a receipt is under way.
    bool staffActionRunning() const { return unbindBusy || receiptBusy[0] || receiptBusy[1]; }
    bool askPassword();
    bool noCardShown();
    void letThrough();

    Station::TalkPort& m_talk;
    std::function<void()> m_letMessagesThrough;
    TITNFCMaterial m_card;
};

} // namespace flows
