/*
 * Runs the shift tare form over lane A. Opening it takes the lane's truck and asks the back-end
 * for the current shift and for the plate's existing shift tare; confirming saves the record
 * prepared at opening and prints its slip. Confirm does nothing until Shown has found a shift. The
 * truck may leave during a back-end call or a print, so the lane is checked again after each, and
 * m_busy keeps Confirm out while a request runs.
 */
#include "flows/BaseClassWeighForm.h"

#include "backend/UnitOrvane.h"
#include "foundation/NumberFormat.h"
#include "station/core/Prompts.h"
#include "station/core/StationPorts.h"

namespace flows {

namespace {

const QString FormName = QStringLiteral("班次皮重");

} // namespace

BaseClassWeighForm::BaseClassWeighForm(CardWeighing& weighing, Station::TalkPort& talk)
    : m_lane(weighing, talk, FormName) {}

void BaseClassWeighForm::changed() {
    if (m_changed) {
        m_changed();
    }
}

bool BaseClassWeighForm::Shown() {
    m_state.weighDone = false;
    if (!m_lane.Open(m_state.plate)) {
        return false;
    }
    // Set before the first redraw, so that a click handled during the waits cannot save a
    // half-filled record.
    m_busy = true;
    changed();
    const bool shiftFound = UnitInternalTransfer_BaseClassWeigh::ITBaseClassWeighClassTime(m_record);
    if (!m_lane.StillCurrent(QStringLiteral("查询班次"))) {
        m_busy = false;
        return false;
    }
    if (shiftFound) {
        m_state.shift = m_record.startDateClass + QStringLiteral(" - ") + m_record.endDateClass;
    } else {
        m_lane.talk().AnnounceLane(QStringLiteral("查询班次失败"), Station::AnnounceBothLanes);
        m_state.message = QStringLiteral("查询班次失败,关闭后重新点击");
    }
    // Filled in after the shift query, which was handed the whole record for its answer; Confirm
    // later sends these values as they stand.
    m_record.carNumber = m_state.plate;
    m_record.tareWeigh = m_state.newTare;
    m_record.loadometerNo = UnitOrvane::Loadometer.loadometerNo;
    m_record.loadometerName = UnitOrvane::Loadometer.loadometerName;

    m_existing.carNumber = m_state.plate;
    changed();
    const bool answered = UnitInternalTransfer_BaseClassWeigh::ITBaseClassWeighSelectCar(m_existing);
    m_busy = false;
    if (!m_lane.StillCurrent(QStringLiteral("查询班次皮重"))) {
        return false;
    }
    if (answered && NumberFormat::toDouble(m_existing.tareWeigh) > 0) {
        m_record.className = m_existing.className;
        // A tare of 15.2 with useCount "3" shows as "15.2 已使用 3次", with "0" as "15.2 未使用".
        m_state.existingTare =
            m_existing.useCount == QStringLiteral("0")
                ? m_existing.tareWeigh + QStringLiteral(" 未使用")
                : m_existing.tareWeigh + QStringLiteral(" 已使用 ") + m_existing.useCount + QStringLiteral("次");
    }
    return true;
}

void BaseClassWeighForm::Closed() {
    m_lane.Close();
}

BaseClassWeighForm::Outcome BaseClassWeighForm::Confirm() {
    if (m_busy || m_state.shift.isEmpty()) {
        return Outcome::Ignored;
    }
    if (m_state.caption == QStringLiteral("离场过磅")) {
        m_state.message = QStringLiteral("确定车牌号！该车需要nfc刷卡 过磅自动写入班次皮重");
        return Outcome::Refused;
    }
    m_busy = true;
    changed();
    const bool saved = UnitInternalTransfer_BaseClassWeigh::ITBaseClassWeighAdd(m_record);
    if (!m_lane.StillCurrent(QStringLiteral("保存班次皮重"))) {
        // The tare is stored although the truck has gone, so the log says that only the slip is
        // missing.
        if (saved) {
            m_lane.talk().MemoLog(FormName + QStringLiteral(": ") + m_record.carNumber + QStringLiteral("的班次皮重") +
                                  m_record.tareWeigh + QStringLiteral("已保存,小票未打印"));
        }
        m_busy = false;
        return Outcome::VisitEnded;
    }
    if (!saved) {
        m_state.message = m_record.msg;
        m_busy = false;
        return Outcome::Refused;
    }
    // The tare stands whether or not its slip comes out; the ticket logs its own failure.
    Station::FlowTicketRecords records;
    records.shift = &m_record;
    m_lane.weighing().PrintTicket(Station::FlowTicket::ShiftTare, records);
    m_busy = false;
    // A truck that leaves during the print does not undo the save; weighDone just stays false.
    if (!m_lane.StillCurrent(QStringLiteral("打印班次皮重"))) {
        return Outcome::VisitEnded;
    }
    m_state.weighDone = true;
    return Outcome::Saved;
}

} // namespace flows
