#pragma once
// Lane A as a form over it holds it: the truck is taken when the form opens,
// the lane knows a form is open until it closes, and every step after a wait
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

    // Takes lane A's truck and tells the lane a form is open. plate is the
    // opener's plate (an empty one becomes the lane's). False, logged, when
    // the lane holds no truck or another one.
    bool Open(QString& plate);
    // After a wait: the lane still holds the truck; otherwise logged.
    bool StillCurrent(const QString& after);
    // The form closes; the lane's own weighing runs again.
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
};

} // namespace flows
