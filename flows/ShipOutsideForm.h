#pragma once
// The rules of the outside-ship form ("外部船 打过磅单"): the driver of the
// truck on lane A that carries goods of an outside ship chooses the ship's
// delivery from large tiles and starts the truck's first (gross) weighing.
// The deliveries come from the phase-2 back-end; the weighing itself is lane
// A's outside-ship gross weighing, handed in by the opener. Free of widgets:
// the dialog shows the fields below and calls the actions.

#include "backend/UnitOrvane_BaseWeight.h"
#include "transfer/UnitPelta2_WhDeliver.h"

#include <QList>
#include <QString>

#include <functional>

namespace flows {

inline const QString ShipOutsideCaption = QStringLiteral("外部船 打过磅单");

// Lane A's outside-ship first weighing of weigh.carNo for the delivery; True
// when it was recorded. Its outcome, on failure the reason, is weigh.msg.
using ShipOutsideGross = std::function<bool(TOVBaseWeight& weigh, TPT2WhDeliver& deliver)>;

// The deliveries of the outside-ship query's answer ("data" "list", at most
// 128); an element that cannot be read is logged and skipped.
QList<TPT2WhDeliver> ReadShipDeliveries(const QString& listReply);

// "外部装船" for mark "2", "外部卸船" for "3", else empty.
QString ShipOutsideMarkText(const QString& mark);

class ShipOutsideForm final {
public:
    explicit ShipOutsideForm(ShipOutsideGross gross);

    // Set by the opener.
    QString plate;
    QString caption; // "进场过磅" or "出场过磅"

    // What the dialog shows.
    QString message;     // the message line
    QString description; // the chosen delivery
    bool busy = false;   // showing or the weighing at work: "外船首次过磅" disabled, touches ignored
    int extraHeight = 140;
    QList<TPT2WhDeliver> deliveries; // the tiles; carNumber (the ship number) is each tile's name
    int selected = -1;
    // The chosen delivery (the hidden fields).
    QString deliverId, deliverNo, shipNo, goodsId, goodsName, flag, mark;

    // The form's result: the weighing was recorded (the dialog then closes).
    bool weighDone = false;

    // On showing: the open weighing at the exit phase, the deliveries.
    void FormShow();
    // A touch on tile index, or outside any tile (-1).
    void Touch(int index);
    // "外船首次过磅".
    void Weigh();

private:
    void loadDeliveries();

    ShipOutsideGross m_gross;
};

} // namespace flows
