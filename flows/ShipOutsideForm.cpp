/*
 * Lets the user of the form pick an outside ship and start a truck's first weighing for it.
 * FormShow settles the caption and loads the deliveries, Touch copies the chosen one into the
 * form's fields, and Weigh builds its request from those fields and passes it to the callback
 * given at construction. The outcome comes back through weighed, during that call or later. Until
 * then busy makes Touch and Weigh do nothing.
 */
#include "flows/ShipOutsideForm.h"

#include "flows/FlowTiles.h"
#include "flows/FormLane.h"
#include "foundation/JsonUtil.h"
#include "foundation/velkLogUnit.h"
#include "station/core/BusyGuard.h"

#include <utility>

namespace flows {

QList<TPT2WhDeliver> ReadShipDeliveries(const QString& listReply) {
    QList<TPT2WhDeliver> deliveries;
    if (listReply.isEmpty()) {
        return deliveries;
    }
    const JsonUtil::ParseResult answer = JsonUtil::parse(listReply);
    const JsonUtil::Json* list = answer.ok ? JsonUtil::member(answer.value, "data.list") : nullptr;
    if (list == nullptr || !list->is_array()) {
        velkLogUnit::WriteErrorLog(QStringLiteral("外船船号 数据缺少data.list ") + JsonUtil::mask(listReply));
        return deliveries;
    }
    for (const JsonUtil::Json& item : *list) {
        // Counts only the deliveries that could be read, so a skipped item does not use up a tile.
        if (deliveries.size() >= MaxTiles) {
            break;
        }
        TPT2WhDeliver deliver;
        if (!UnitPelta2_WhDeliver::PT2ReadWhDeliver(deliver, item)) {
            velkLogUnit::WriteErrorLog(QStringLiteral("ITBaseInLoadGood 外船船号无法读取 ") + JsonUtil::mask(item));
            continue;
        }
        deliveries.append(deliver);
    }
    return deliveries;
}

QString ShipOutsideMarkText(const QString& mark) {
    if (mark == QLatin1String("2")) {
        return QStringLiteral("外部装船");
    }
    if (mark == QLatin1String("3")) {
        return QStringLiteral("外部卸船");
    }
    return {};
}

ShipOutsideForm::ShipOutsideForm(ShipOutsideGross gross) : m_gross(std::move(gross)) {}

void ShipOutsideForm::FormShow() {
    weighDone = false;
    message.clear();
    const Station::BusyGuard working(busy);
    if (caption == CaptionLeave) {
        TOVBaseWeight open;
        open.carNo = plate.trimmed();
        // The caption changes only when the look-up succeeds and finds no open record. If it
        // fails, the leave caption stays, and Weigh then refuses to start a first weighing.
        if (UnitOrvane_BaseWeight::OVGetInYard(open) && open.id.isEmpty()) {
            caption = CaptionArrive;
        }
    }
    loadDeliveries();
    if (deliveries.isEmpty()) {
        message = QStringLiteral("外船船号 获取失败");
    }
}

void ShipOutsideForm::loadDeliveries() {
    deliveries.clear();
    selected = -1;
    TPT2WhDeliver query;
    // The query covers marks 2 to 3, the two that ShipOutsideMarkText has a text for.
    query.markStart = QStringLiteral("2");
    query.markEnd = QStringLiteral("3");
    UnitPelta2_WhDeliver::PT2FindShipOutsideDelivers(query);
    deliveries = ReadShipDeliveries(query.listReply);
    extraHeight = TileFormExtraHeight(int(deliveries.size()));
}

void ShipOutsideForm::Touch(int index) {
    if (busy) {
        return;
    }
    // An index outside the list drops the choice; the emptied deliveryId then makes Weigh ask for
    // a ship.
    if (index < 0 || index >= deliveries.size()) {
        selected = -1;
        for (QString* f : {&deliverId, &deliverNo, &shipNo, &goodsId, &goodsName, &flag, &mark}) {
            f->clear();
        }
        return;
    }
    selected = index;
    const TPT2WhDeliver& d = deliveries[index];
    deliverId = d.id;
    shipNo = d.carNumber;
    goodsId = d.goodsId;
    goodsName = d.goodsName;
    deliverNo = d.deliverNo;
    flag = d.flag;
    mark = d.mark;
    const QString ship = QStringLiteral(" (") + shipNo + QStringLiteral(") ") + ShipOutsideMarkText(mark);
    description = goodsName.isEmpty() ? QStringLiteral(" 商品缺失") + ship : goodsName + ship;
}

void ShipOutsideForm::Weigh() {
    if (busy) {
        return;
    }
    if (caption == CaptionLeave) {
        message = QStringLiteral("外船已首次过磅，请确认后【点击关闭，再次点击外船过磅】");
        return;
    }
    if (deliverId.trimmed().isEmpty() || goodsName.trimmed().isEmpty()) {
        message = QStringLiteral("必须选择船号，才能有商品过磅");
        return;
    }
    TPT2WhDeliver deliver;
    deliver.id = deliverId.trimmed();
    deliver.deliverNo = deliverNo.trimmed();
    deliver.carNumber = shipNo.trimmed();
    deliver.goodsId = goodsId.trimmed();
    deliver.goodsName = goodsName.trimmed();
    deliver.flag = flag.trimmed();
    deliver.mark = mark.trimmed();
    TOVBaseWeight weigh;
    weigh.carNo = plate.trimmed();
    if (!m_gross) {
        weighed(false, weigh, deliver.carNumber);
        return;
    }
    busy = true;
    // True while m_gross is still running. An answer given within the call needs no m_changed, as
    // Weigh has not yet returned to its caller; a later one calls it.
    m_inWeigh = true;
    try {
        // The answer may come after the form is gone. The weak pointer is tested before a member
        // is touched, and the ship number is copied into the callback because deliver is local.
        std::weak_ptr<bool> alive = m_alive;
        m_gross(weigh, deliver, [this, alive, ship = deliver.carNumber](bool recorded, const TOVBaseWeight& outcome) {
            if (alive.expired()) {
                return;
            }
            weighed(recorded, outcome, ship);
            if (!m_inWeigh && m_changed) {
                m_changed();
            }
        });
    } catch (...) {
        // Without this reset an exception would leave busy set, and the form would ignore further
        // touches.
        m_inWeigh = false;
        busy = false;
        throw;
    }
    m_inWeigh = false;
}

void ShipOutsideForm::weighed(bool recorded, const TOVBaseWeight& weigh, const QString& ship) {
    busy = false;
    if (recorded) {
        weighDone = true;
        return;
    }
    // The weighing's own outcome, never what an earlier flow left on the
    // main screen.
    message = weigh.msg;
    velkLogUnit::WriteFailLog(QStringLiteral("外船首次过磅失败 ") + weigh.carNo + QStringLiteral(" 船号:") + ship +
                              QLatin1Char(' ') + weigh.msg);
}

} // namespace flows
