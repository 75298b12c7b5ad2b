#pragma once
// Lane A as a form over it holds it: the truck is taken when the form opens,
// the lane's visit of that moment is held until the form closes (a truck
// admitted after that visit weighs as usual), and every step after a wait
// first checks that the lane still holds the same truck in the same visit.

#include "flows/CardWeighing.h"

#include <QString>

namespace Station {
class TalkPort;
}

namespace flows {

// Lane A's phase captions that the openers pass and the forms show.
inline const QString CaptionArrive = QStringLiteral("进场过磅");
inline const QString CaptionLeave = QStringLiteral("出场过磅");

class FormLane {
public:
    // formName names the form in the log lines.
    FormLane(CardWeighing& weighing, Station::TalkPort& talk, QString formName);
    ~FormLane();
    FormLane(const FormLane&) = delete;
    FormLane& operator=(const FormLane&) = delete;

    // Takes lane A's truck and holds the lane's visit. plate is the opener's
    // plate (an empty one becomes the lane's). False, logged, when the lane
    // holds no truck or another one.
    bool Open(QString& plate);
    // After a wait: the lane still holds the truck; otherwise logged.
    bool StillCurrent(const QString& after);
    // The form closes; its hold of the visit is lifted.
    void Close();

    const LaneATruck& truck() const { return m_truck; }
    CardWeighing& weighing() { return m_weighing; }
    Station::TalkPort& talk() { return m_talk; }

private:
    void LogGone(const QString& when);

    CardWeighing& m_weighing;
    Station::TalkPort& m_talk;
    QString m_formName;
    LaneATruck m_truck;
    bool m_open = false;
    quint64 m_heldVisit = 0;
};

} // namespace flows
