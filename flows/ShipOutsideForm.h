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
#include <memory>
#include <utility>

namespace flows {

inline const QString ShipOutsideCaption = QStringLiteral("外部船 打过磅单");

// The end of lane A's outside-ship first weighing: whether it was recorded,
// and the weighing with its outcome (on failure the reason) in msg.
using ShipOutsideDone = std::function<void(bool recorded, const TOVBaseWeight& weigh)>;
// Lane A's outside-ship first weighing of weigh.carNo for the delivery; done
// is called once, also after the call has returned while the lane's pictures
// are uploaded first.
using ShipOutsideGross =
    std::function<void(const TOVBaseWeight& weigh, const TPT2WhDeliver& deliver, ShipOutsideDone done)>;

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
    // "外船首次过磅". The weighing may end after it returns: busy until then.
    void Weigh();
    // Called when a weighing ends after Weigh has returned.
    void setChanged(std::function<void()> changed) { m_changed = std::move(changed); }

private:
    void loadDeliveries();
    void weighed(bool recorded, const TOVBaseWeight& weigh, const QString& ship);

    ShipOutsideGross m_gross;
    std::function<void()> m_changed;
    bool m_inWeigh = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace flows
