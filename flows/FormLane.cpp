/*
 * Ties a form to the truck that stood on lane A when it opened. Open remembers the truck and sets
 * the hold, StillCurrent compares the lane with that truck after each wait, and Close, also run by
 * the destructor, lifts the hold.
 */
#include "flows/FormLane.h"

#include "station/core/StationPorts.h"

namespace flows {

FormLane::FormLane(CardWeighing& weighing, Station::TalkPort& talk, QString formName)
    : m_weighing(weighing), m_talk(talk), m_formName(std::move(formName)) {}

FormLane::~FormLane() {
    Close();
}

bool FormLane::Open(QString& plate) {
    m_truck = m_weighing.CurrentTruck();
    if (plate.trimmed().isEmpty()) {
        plate = m_truck.plate;
    }
    // Opening again keeps the first hold, so Close lifts exactly the visit that was held. The hold
    // is also set when Open then returns false, and stays until Close.
    if (!m_open) {
        m_open = true;
        m_heldVisit = m_truck.visit;
        m_weighing.SetFormOpen(m_heldVisit, true);
    }
    if (m_truck.plate.trimmed().isEmpty() || m_truck.plate.trimmed() != plate.trimmed()) {
        // The lane moved on between the opener's checks and the form.
        m_truck.plate = plate;
        LogGone(QStringLiteral("打开"));
        return false;
    }
    return true;
}

bool FormLane::StillCurrent(const QString& after) {
    if (m_weighing.IsCurrent(m_truck)) {
        return true;
    }
    LogGone(after);
    return false;
}

void FormLane::LogGone(const QString& when) {
    m_talk.MemoLog(m_formName + QStringLiteral(": ") + when + QStringLiteral("时车辆") + m_truck.plate +
                   QStringLiteral("已不在地磅A,未完成"));
}

void FormLane::Close() {
    // The flag makes a second Close, such as the destructor's, do nothing.
    if (m_open) {
        m_open = false;
        m_weighing.SetFormOpen(m_heldVisit, false);
    }
}

} // namespace flows
