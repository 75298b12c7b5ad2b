#pragma once
// What the card forms of lane A need of the card weighing: the truck the form
// was opened for, the dispatcher that records its weighing, and the message
// line the dispatcher leaves its outcome in.

#include "station/core/TransferTicketPrint.h"
#include "transfer/UnitInternalTransfer_NfcMaterial.h"

#include <QString>

namespace flows {

// Lane A's admitted truck as a form saw it when it opened: its plate and the
// lane visit it belongs to. A weighing is only recorded for the same visit.
struct LaneATruck {
    QString plate;
    quint64 visit = 0;
};

class CardWeighing {
public:
    virtual ~CardWeighing();

    // Lane A's truck now (empty plate: none admitted).
    virtual LaneATruck CurrentTruck() const = 0;
    // True while lane A still holds this truck in the same visit.
    virtual bool IsCurrent(const LaneATruck& truck) const = 0;
    // A card form opened in this lane visit is open (or has closed): while
    // lane A is still in that visit, its automatic bill weighing and its
    // weigh buttons do nothing. Each form's close lifts only its own hold.
    virtual void SetFormOpen(quint64 visit, bool open) = 0;
    // Records one weighing of the truck as a weighing record. card is the card
    // the form read (none from the outside-ship routine). True when a weighing
    // was saved, and after every card exit that passed the card checks.
    virtual bool RecordWeighLaneA(const LaneATruck& truck, const QString& arriveType, const QString& nfcId,
                                  const QString& nfcUuid, const QString& isTare, TITNFCMaterial* card, bool strict) = 0;
    // The message line's text (the outcome of the last flow).
    virtual QString Message() const = 0;
    // A ticket of the forms, one at a time with the station's other tickets;
    // without a station, straight to the default printer.
    virtual bool PrintTicket(Station::FlowTicket ticket, const Station::FlowTicketRecords& records);
};

} // namespace flows
