// Admission of a truck to its lane, the look-up retries, the plate typed into
// the waiting-plate field and the operator's plate change.

#include "station/core/LaneControl.h"
#include "station/core/LaneStaffTexts.h"
#include "station/core/LaneWeighing.h"

#include "backend/UnitKestrom.h"
#include "backend/UnitOrvane.h"
#include "devices/UnitCarnoCamera.h"
#include "foundation/NumberFormat.h"
#include "foundation/velkLogUnit.h"
#include "platform/clock/Clock.h"

#include <algorithm>
#include <utility>

namespace Station {
namespace {

// Clears a lane's running look-up when the admission ends, however it ends.
class LookupGuard final {
public:
    LookupGuard(std::optional<QString>& slot, QString& shown, const QString& plate) : m_slot(slot), m_shown(shown) {
        m_slot = plate;
        m_shown = plate;
    }
    ~LookupGuard() {
        m_slot.reset();
        m_shown.clear();
    }
    LookupGuard(const LookupGuard&) = delete;
    LookupGuard& operator=(const LookupGuard&) = delete;

private:
    std::optional<QString>& m_slot;
    QString& m_shown;
};

bool sameText(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

using NumberFormat::toInt;

} // namespace

QString LookupFailureText(const QString& plate, const TVCarWeightInfo& rec) {
    // Without an answer only a failure rule's own text (a code of its own) says more than the network text.
    if (rec.outcome == CallOutcome::NoAnswer && rec.code <= 0) {
        return NetworkFailedText;
    }
    return QStringLiteral("车号:") + plate + rec.msg;
}

int LaneControl::admissionCode(int camera) const {
    const int left = recognitionMode(description().leftCamera);
    const int right = recognitionMode(description().rightCamera);
    int code = 11;
    if (camera == description().leftCamera && left > 1) {
        code = 10 + left;
    } else if (camera == description().rightCamera && right > 1) {
        code = 10 + right;
    }
    if (camera == NoCamera) {
        if (left > 1 && right == 0) {
            code = 10 + left;
        }
        if (right > 1 && left == 0) {
            code = 10 + right;
        }
    }
    return code;
}

int LaneControl::plateChangeCode() const {
    const int entry = m_lane.entryCamera;
    int code = 1;
    if (entry != NoCamera && description().ownsCamera(entry) && recognitionMode(entry) > 1) {
        code = recognitionMode(entry);
    }
    return code == 4 ? 3 : code;
}

TVCarWeightInfo LaneControl::lookupRecord(const QString& plate) const {
    TVCarWeightInfo rec;
    UnitKestrom::VCarWeightInfo_init(rec);
    rec.carNo = plate.trimmed();
    const QString group = UnitOrvane::Loadometer.stockGroupId.trimmed();
    if (!group.isEmpty()) {
        rec.stockGroupId = group;
    }
    return rec;
}

void LaneControl::takeEntry(const TVCarWeightInfo& rec) {
    m_lane.carFlag = rec.carFlag;
    m_lane.entryId = rec.entryId;
    m_lane.billId = rec.billId;
    m_lane.tableCode = rec.tableCode;
    m_lane.phase.clear();
    const int flag = toInt(rec.carFlag);
    if (flag == 2) {
        m_lane.phase = m_core.captionLeave;
    } else if (flag < 2) {
        m_lane.phase = m_core.captionArrive;
    }
    m_lane.admittedPhase = m_lane.phase;
}

void LaneControl::clearEntry() {
    m_lane.carFlag.clear();
    m_lane.entryId.clear();
    m_lane.billId.clear();
    m_lane.tableCode.clear();
    m_lane.phase.clear();
    m_lane.admittedPhase.clear();
}

void LaneControl::AdmitPlate(const QString& plate, const QString& picture, bool force, int camera) {
    const int lane = description().number;
    const QString given = plate.trimmed();
    const QString deviceNo = UnitOrvane::Loadometer.loadometerNo;
    const auto refuse = [&](const QString& message) {
        if (camera != NoCamera) {
            m_ports.cameras->showLedText(camera, message);
        }
        m_ports.talk->VoiceSpeak(message);
        m_ports.talk->MemoLog(message);
    };

    // A weighed truck that has not left the scale is no new visit: its plate,
    // read or typed again, starts no weighing.
    if (weighedTruckStillOn(given)) {
        tellWeighedTruckToLeave(given, camera);
        return;
    }

    // Another admission of this lane waits for the back-end: the plate queues.
    if (m_lookupPlate) {
        if (!sameText(*m_lookupPlate, given)) {
            refuse(deviceNo + text("地磅%1上有车,请稍等排队中"));
        }
        return;
    }

    int code = admissionCode(camera);
    if (!force) {
        const QString admitted = m_lane.admittedPlate.trimmed();
        const bool occupied = !admitted.isEmpty();
        if (!occupied && (!m_lane.scaleRead() || m_lane.onlyFailedReadings)) {
            // Neither empty nor loaded yet: the first reading that does not fail decides.
            if (!m_awaitingReading || !sameText(m_awaitingReading->plate, given)) {
                velkLogUnit::WriteLogFile(QStringLiteral("车号:") + given +
                                              text(" 地磅%1尚未读数,读数后再判断能否入场"),
                                          description().settingsPrefix + QStringLiteral("velkLane"), true);
            }
            m_awaitingReading = PlateAwaitingReading{given, picture, camera};
            return;
        }
        const bool loaded = code != 14 && !scaleEmpty();
        if (loaded || occupied) {
            if (occupied && (sameText(admitted, given) || admittedTruckIs(given))) {
                // Read again before its entry barrier that did not open: the
                // camera's screen showed the plate over what it was told, so
                // it is told again.
                const OwedBarrier& owed = m_lane.owedEntry;
                if (owed.isOwed() && owed.visit == m_lane.visit && owed.camera == camera && !owed.untold) {
                    tellEntryGateShut(owed.plate, camera);
                }
                return;
            }
            // The other lane's truck, come over here: whatever holds this
            // lane, it no longer stands before the barrier it was let on at.
            if (refusedAsTheOtherLanesTruck(given, camera)) {
                return;
            }
            refuse(deviceNo + (occupied ? text("地磅%1上有车,请稍等排队中") : text("地磅%1重量不为0,无法抬杆")));
            return;
        }
    }
    if (code == 14) {
        code = 13;
    }
    // The other lane holds this truck unweighed: a truck stands at one lane only.
    if (refusedAsTheOtherLanesTruck(given, camera)) {
        return;
    }

    const std::optional<bool> typedOnScale = std::exchange(m_typedTruckOnScale, std::nullopt);
    TVCarWeightInfo rec = lookupRecord(given);
    const quint64 visit = m_lane.visit;
    bool found = false;
    m_lookupCamera = camera;
    m_plateReadDuringLookup.clear();
    m_lane.lookingUpReadElsewhere = false;
    {
        LookupGuard guard(m_lookupPlate, m_lane.lookingUp, given);
        found = m_ports.backend->isWeigh(rec, code);
    }
    if (m_lane.visit != visit) {
        logVisitEnded(QStringLiteral("车号:") + given + QStringLiteral(" 查询单据"));
        return;
    }
    const QString readMeanwhile = std::exchange(m_plateReadDuringLookup, QString());
    const bool readElsewhere = std::exchange(m_lane.lookingUpReadElsewhere, false);

    if (!found) {
        const QString message = rec.msg;
        // A look-up records nothing, so asking again is safe: a refusal, an
        // HTTP error status (its failure rule's code) and a refused token
        // (the retry logs in again) are asked for again. No answer at all
        // (code -1) is told and dropped.
        if (rec.outcome == CallOutcome::Refused || rec.code > 0) {
            startLikeRetries();
        }
        if (camera != NoCamera) {
            m_ports.cameras->showLedText(camera, message);
        }
        m_ports.talk->VoiceSpeak(message);
        m_ports.talk->MemoLog(QStringLiteral("车号:") + given + message + QStringLiteral("(") + m_lane.likeCount +
                              QStringLiteral(")"));
        // A plate let on by force that got no answer is asked for by nobody
        // again: the staff type it again.
        // Nor is a typed plate whose look-ups failed without an answer of
        // the back-end's own (an HTTP error status) once its retries are spent.
        const bool typedRetry = !force && camera == NoCamera && sameText(given, m_typedWaitingPlate);
        const bool retriesSpent =
            rec.code > 0 && (force || typedRetry) && toInt(m_lane.likeCount) >= toInt(settings().maxLike);
        if (rec.outcome != CallOutcome::Refused && ((force && rec.code <= 0) || retriesSpent)) {
            const QString line = QStringLiteral("车号:") + given + text(NoAnswerTypeAgainText);
            velkLogUnit::WriteLogFile(line, description().settingsPrefix + QStringLiteral("velkLane"), true);
            m_ports.talk->MemoLog(line);
        }
        // Nor a typed plate whose look-ups the back-end refused until the retries were spent.
        if (rec.outcome == CallOutcome::Refused && (force || typedRetry) &&
            toInt(m_lane.likeCount) >= toInt(settings().maxLike)) {
            const QString line = QStringLiteral("车号:") + given + text(RefusedTypeAgainText);
            velkLogUnit::WriteLogFile(line, description().settingsPrefix + QStringLiteral("velkLane"), true);
            m_ports.talk->MemoLog(line);
        }
        // A plate that queued behind this look-up has not been asked for yet;
        // without retries running it is asked for now, once.
        if (!m_ports.timers->isActive(lane, LaneTimer::Like) && m_lane.isFree() && anotherPlateWaitsBesides(given) &&
            toInt(m_lane.likeCount) < toInt(settings().maxLike)) {
            AdmitPlate(m_lane.waitingPlate.trimmed(), m_lane.waitingPicture.trimmed(), false, m_lane.lastCamera);
        }
        return;
    }

    if (m_ports.timers->isActive(lane, LaneTimer::Like)) {
        m_ports.timers->stop(lane, LaneTimer::Like);
        m_lane.likeCount = QStringLiteral("0");
    }
    // An entry without its own plate is the given plate's.
    QString p = rec.carNo.trimmed();
    if (p.isEmpty()) {
        p = given;
    }
    // The camera read another plate while the look-up ran: the truck in
    // front of the barrier may no longer be this one, so no barrier opens for
    // it on that guess. The truck read last is asked for with the usual checks.
    if (camera != NoCamera && !readMeanwhile.isEmpty()) {
        const QString line = QStringLiteral("车号:") + p + QStringLiteral(" 查询期间摄像头") + QString::number(camera) +
                             QStringLiteral("已识别车号") + readMeanwhile + text(",地磅%1不为其开闸");
        velkLogUnit::WriteLogFile(line, description().settingsPrefix + QStringLiteral("velkLane"), true);
        m_ports.talk->MemoLog(line);
        if (m_lane.isFree() && sameText(m_lane.waitingPlate.trimmed(), readMeanwhile) &&
            m_lane.lastCamera == camera) {
            AdmitPlate(readMeanwhile, m_lane.waitingPicture.trimmed(), false, camera);
        }
        return;
    }
    // The truck was read at another camera while the look-up ran: it has
    // moved away from this barrier, which does not open in front of whoever
    // stands there now. It is let on where it is read again.
    if (camera != NoCamera && readElsewhere) {
        const QString line = QStringLiteral("车号:") + p + text(" 查询期间已在其他摄像头前识别,地磅%1不为其开闸");
        velkLogUnit::WriteLogFile(line, description().settingsPrefix + QStringLiteral("velkLane"), true);
        m_ports.talk->MemoLog(line);
        return;
    }
    // The other lane took the truck while this look-up ran.
    if (refusedAsTheOtherLanesTruck(p, camera) || (!sameText(p, given) && refusedAsTheOtherLanesTruck(given, camera))) {
        return;
    }
    // A truck let on by the weight check finds the scale empty: the truck of
    // an earlier visit is off it (a weighed one's exit barrier stays owed
    // until it has gone).
    if (!force && earlierTruckOnScale() && scaleEmpty()) {
        LaneTruck& earlier = m_lane.earlierTruck;
        if (earlier.weighed()) {
            truckOffScale(earlier, QStringLiteral("地磅为空,下一车辆入场"));
        } else {
            truckGone(earlier, QStringLiteral("地磅为空,下一车辆入场"));
        }
    }
    // The staff said the typed truck stands on the scale, over the load of an
    // earlier truck that may no longer be that truck's: theirs is the answer.
    if (force && typedOnScale == true && earlierTruckOnScale() && !isTruckHoldingTheLoad(p)) {
        LaneTruck& earlier = m_lane.earlierTruck;
        if (earlier.isPlate(p)) {
            earlier.loadInDoubt = false;
        } else {
            truckGone(earlier, QStringLiteral("工作人员确认磅上为车号") + p);
            earlier = LaneTruck{};
        }
    }
    // The staff said it is not on the scale: the earlier truck of that plate
    // does not hold the load, which is another truck's.
    if (force && typedOnScale == false && earlierTruckOnScale() && m_lane.earlierTruck.isPlate(p)) {
        truckGone(m_lane.earlierTruck, QStringLiteral("工作人员确认不在地磅上"));
        m_lane.earlierTruck = LaneTruck{};
    }
    // The plate read or typed is that truck's also where its bill names it otherwise.
    const bool itself = isTruckHoldingTheLoad(p) || isTruckHoldingTheLoad(given);
    // A camera that ignores the weight admits this truck over a load that no
    // truck of the lane holds (one let on by hand, or on before a reload):
    // that load is not this truck's, which is still at the camera.
    // A plate typed over such a load is that truck when the staff said so.
    // A reading that failed is no load: it holds nobody back, unless the
    // last reading that did not fail showed the load already.
    const bool overUnknownLoad = !itself && (m_lane.weightValid || m_lane.lastValidReadingLoaded) &&
                                 deck().doubt == DeckKnowledge::Doubt::LoadOfNoTruck;
    const bool behindUnknown = overUnknownLoad && (!force || typedOnScale == false);
    // The staff saw the typed truck on the scale: theirs is the answer, also
    // while the reading fails.
    const bool typedIsTheLoad =
        !itself && force && typedOnScale == true && deck().doubt == DeckKnowledge::Doubt::LoadOfNoTruck;
    // The truck the staff say stands on the scale, read there at either end:
    // the camera that read it tells nothing of the end it came in by.
    const int entry = typedIsTheLoad && readOverTheLoad(camera, given) ? NoCamera : camera;
    m_lane.admittedPlate = p;
    m_lane.admittedPicture = picture.trimmed();
    m_lane.entryCamera = entry;
    m_toldOtherLanes.clear();
    ++m_lane.visit;
    m_lane.truck = LaneTruck{};
    m_lane.truck.plate = p;
    m_lane.truck.visit = m_lane.visit;
    m_lane.truck.entryCamera = entry;
    m_lane.truck.place = TruckPlace::Waiting;
    m_lane.truck.behindUnknownLoad = behindUnknown;
    if (!sameText(given, p)) {
        m_lane.truck.readAs = given;
    }
    // A truck cleared before the lane saw it come on may still be driving on
    // through the barrier that opened for it: the load that comes is not this
    // truck's on a guess.
    const QString maybeOn = m_lane.mayBeDrivingOn;
    if (!maybeOn.isEmpty() && (sameText(maybeOn, p) || sameText(maybeOn, given))) {
        m_lane.mayBeDrivingOn.clear();
    } else if (!maybeOn.isEmpty() && !itself && !typedIsTheLoad && !behindUnknown) {
        m_lane.truck.loadInDoubt = true;
        const QString line = QStringLiteral("车号:") + p + QStringLiteral(" 暂不过磅: 已清除的车号") + maybeOn +
                             QStringLiteral("入口道闸已开,可能正在上磅") + QString::fromUtf8(AnotherTruckDoubtText) +
                             TypeThePlateOnTheScale();
        velkLogUnit::WriteLogFile(line, description().settingsPrefix + QStringLiteral("velkLane"), true);
        m_ports.talk->MemoLog(line);
    }
    if (itself) {
        takeTheLoadOn(camera);
    } else if (typedIsTheLoad) {
        m_lane.truck.place = TruckPlace::OnScale;
        velkLogUnit::WriteLogFile(QStringLiteral("车号:") + p + text(" 工作人员确认已在地磅%1上,按磅上重量过磅"),
                                  description().settingsPrefix + QStringLiteral("velkLane"), true);
    }
    // Admitted while the truck of an earlier visit holds the load (by force,
    // or by a camera that ignores the weight): this truck is not weighed, and
    // its entry barrier does not open, until that truck is off the scale. The
    // staff are told, and how to end the wait should that truck have gone unseen.
    const bool behindWeighed = earlierTruckOnScale();
    if (behindWeighed) {
        const QString earlier = m_lane.earlierTruck.plate;
        const char* which = m_lane.earlierTruck.weighed() ? BehindWeighedTruckText : BehindUnweighedTruckText;
        m_ports.talk->MemoLog(QStringLiteral("车号:") + p + text(which) + earlier +
                              QStringLiteral("尚未下磅,请等其下磅后再过磅;如") + earlier +
                              text(EarlierTruckDownText) + earlier +
                              QStringLiteral("已离开地磅,请按清清空本车道后再按一次清"));
    }

    // The truck cleared at its open barrier, let on again over that load: the
    // load may be its own, driving on, or another truck's. The staff say whose.
    if (behindUnknown && !maybeOn.isEmpty() && (sameText(maybeOn, p) || sameText(maybeOn, given))) {
        const QString line = QStringLiteral("车号:") + p + text(MaybeItsOwnLoadText) + TypeThePlateOnTheScale();
        velkLogUnit::WriteLogFile(line, description().settingsPrefix + QStringLiteral("velkLane"), true);
        m_ports.talk->MemoLog(line);
    } else if (behindUnknown) {
        m_ports.talk->MemoLog(QStringLiteral("车号:") + p + text(BehindUnknownLoadText) +
                              QString::fromUtf8(TypeItselfIfOnText));
    }
    // Only a barrier that opened is told as open ("请上磅", "【触发成功】"):
    // a forced admission opens none, a truck on the scale already needs none.
    // The command does not wait for the camera: what its answer decides
    // follows the answer.
    const bool gateWaits = camera != NoCamera && !force && (behindWeighed || behindUnknown);
    const bool askGate = camera != NoCamera && !gateWaits && !force && !itself;
    if (camera != NoCamera) {
        using UnitCarnoCamera::LedParamCommand;
        m_ports.cameras->sendLedFrame(camera, Clock::now().toString(QStringLiteral("yyyy-MM-dd")), LedParamCommand, 0);
        m_ports.cameras->sendLedFrame(camera, p, LedParamCommand, 1);
        m_ports.cameras->sendLedFrame(camera, QString(), LedParamCommand, 2);
        m_ports.cameras->writePlateMailbox(camera, lane);
    }

    m_lane.ticks = 0;
    if (sameText(m_lane.waitingPlate.trimmed(), given) && given != p) {
        m_lane.waitingPlate = p;
    }
    takeEntry(rec);
    if (gateWaits) {
        // Owed without a fault to tell: its tries open it once the scale reads
        // empty, and the first one that fails is told.
        owe(m_lane.owedEntry, p, camera, camera, m_lane.visit);
        m_lane.owedEntry.untold = true;
        m_lane.owedEntry.atCamera = given;
        scheduleGateRetry();
        return;
    }
    if (askGate) {
        const quint64 admitted = m_lane.visit;
        m_entryAsked = EntryAsk{admitted, false};
        const auto answered = [this, admitted, p, given, camera](bool opened) {
            bool clearedWaiting = false;
            if (m_entryAsked && m_entryAsked->visit == admitted) {
                clearedWaiting = m_entryAsked->clearedWaiting;
                m_entryAsked.reset();
            }
            entryGateAnswered(admitted, p, given, camera, opened, clearedWaiting);
        };
        if (!postGate(camera, answered)) {
            answered(false);
        }
        return;
    }
    if (!itself && !typedIsTheLoad && !behindWeighed && !behindUnknown) {
        m_ports.talk->MemoLog(QStringLiteral("车号:") + p + text(TypedNotLetOnText));
    }
}

void LaneControl::entryGateAnswered(quint64 visit, const QString& plate, const QString& given, int camera,
                                    bool opened, bool clearedWaiting) {
    if (m_lane.visit != visit || m_lane.truck.visit != visit || m_lane.entryCamera != camera) {
        velkLogUnit::WriteLogFile(QStringLiteral("车号:") + plate + text(" 地磅%1入口道闸应答时车道已换车(") +
                                      (opened ? QStringLiteral("已开闸") : QStringLiteral("未开闸")) +
                                      QStringLiteral(") 摄像头") + QString::number(camera),
                                  description().settingsPrefix + QStringLiteral("velkLane"), true);
        // A truck cleared before it came on, still the last its camera read,
        // stands at the shut barrier: told, but nothing is owed to an ended visit.
        if (!opened && clearedWaiting && sameText(plateReadAt(camera), given)) {
            tellEntryGateShut(plate, camera);
        }
        // Cleared while its answer was out, it was taken as maybe driving on: a barrier that stayed shut let it not.
        if (!opened && clearedWaiting && sameText(m_lane.mayBeDrivingOn, plate)) {
            m_lane.mayBeDrivingOn.clear();
            m_lane.mayBeDrivingOnLoaded = false;
            m_lane.mayBeDrivingOnEmpty = 0;
        }
        return;
    }
    if (!opened && m_lane.truck.place != TruckPlace::Waiting) {
        // No entry barrier is owed to a truck on the scale: it came on meanwhile.
        velkLogUnit::WriteLogFile(QStringLiteral("车号:") + plate + text(" 地磅%1入口道闸应答未开闸,车辆已上磅") +
                                      QStringLiteral(" 摄像头") + QString::number(camera),
                                  description().settingsPrefix + QStringLiteral("velkLane"), true);
        return;
    }
    if (!opened) {
        // A barrier that stayed shut is told instead; "请上磅" follows once it opens.
        OweEntryGate(plate, camera);
        m_lane.owedEntry.atCamera = given;
        return;
    }
    m_ports.cameras->showLedText(camera, plate + QStringLiteral("请上磅"));
    m_lane.truck.entryOpened = true;
    // The truck is at this lane's barrier: the other lane, which may have
    // cleared it as it might drive on there, no longer waits for it.
    Lane& other = m_core.lane(description().number == 2 ? 1 : 2);
    if (sameText(other.mayBeDrivingOn, plate)) {
        other.mayBeDrivingOn.clear();
        other.mayBeDrivingOnLoaded = false;
        other.mayBeDrivingOnEmpty = 0;
    }
    m_ports.talk->MemoLog(QStringLiteral("车号:") + plate + text("请上%1地磅 【触发成功】"));
}

bool LaneControl::admittedTruckIs(const QString& plate) const {
    const LaneTruck& t = m_lane.truck;
    return !m_lane.isFree() && t.visit == m_lane.visit && t.isPlate(plate);
}

bool LaneControl::weighedTruckStillOn(const QString& plate) const {
    const LaneTruck& t = m_lane.earlierTruck;
    return t.place == TruckPlace::Weighed && t.isPlate(plate);
}

void LaneControl::tellWeighedTruckToLeave(const QString& plate, int camera) {
    LaneTruck& t = m_lane.earlierTruck;
    const QString told = QStringLiteral("请拿小票下磅,没有则联系管理员补打");
    if (camera != NoCamera && m_ports.cameras != nullptr) {
        m_ports.cameras->showLedText(camera, told);
    }
    if (sameText(m_lane.waitingPlate.trimmed(), plate)) {
        forgetWaitingPlate();
    }
    if (t.toldWeighedAgain) {
        return;
    }
    t.toldWeighedAgain = true;
    const bool owed = m_lane.owedExit.isOwed() && m_lane.owedExit.visit == t.visit;
    const QString line = QStringLiteral("车号:") + t.plate + text(" 已过磅,仍在地磅%1上,不再过磅") +
                         (owed ? text(WeighedAgainDownText) : QString());
    velkLogUnit::WriteLogFile(line, description().settingsPrefix + QStringLiteral("velkLane"), true);
    m_ports.talk->VoiceSpeak(told);
    m_ports.talk->MemoLog(line);
}

QString LaneControl::TypeThePlateOnTheScale() const {
    return QString::fromUtf8(TypePlateOnScaleText) + text(OrLetItOffText) + ClearIfGoneText;
}

bool LaneControl::refusedAsTheOtherLanesTruck(const QString& plate, int camera) {
    const int otherNumber = description().number == 2 ? 1 : 2;
    Lane& other = m_core.lane(otherNumber);
    const bool sameTruck = other.truck.visit == other.visit;
    const bool admittedThere = !other.isFree() && !other.done &&
                               (sameText(other.admittedPlate.trimmed(), plate) || (sameTruck && other.truck.isPlate(plate)));
    const bool lookedUpThere = sameText(other.lookingUp, plate);
    if (plate.isEmpty() || (!admittedThere && !lookedUpThere)) {
        return false;
    }
    // Read here while the other lane looks it up: it no longer stands where that lane read it.
    if (lookedUpThere && camera != NoCamera) {
        other.lookingUpReadElsewhere = true;
    }
    const QChar otherLetter = LaneDescription::forNumber(otherNumber).letter;
    const QString here = QString(description().letter);
    // The lane that took the truck first keeps it: its barrier is open
    // already, and this one opens none. Neither weighs a load as that truck's
    // on a guess until the staff place it. Told once for the other lane's
    // visit: the look-up retries of the same read ask again, but they bring
    // nothing new, and the staff's answer there stands.
    const bool toldAlready = sameText(m_toldOtherLanes, plate) && m_toldOtherLanesVisit == other.visit;
    if (admittedThere && sameTruck && !toldAlready && !other.truck.loadInDoubt && !other.truck.weighed()) {
        other.truck.loadInDoubt = true;
    }
    const QString told = QStringLiteral("车号:") + plate + QStringLiteral(" 已在地磅") + otherLetter +
                         QStringLiteral("登记,请联系管理员");
    if (camera != NoCamera && m_ports.cameras != nullptr) {
        m_ports.cameras->showLedText(camera, told);
    }
    if (m_lane.isFree()) {
        m_lane.waitingPlate = plate;
        if (camera != NoCamera) {
            m_lane.lastCamera = camera;
        }
        startLikeRetries();
    }
    if (toldAlready) {
        return true; // told already; the retries ask again
    }
    m_toldOtherLanes = plate;
    m_toldOtherLanesVisit = other.visit;
    m_ports.talk->VoiceSpeak(told);
    const QString line = QStringLiteral("车号:") + plate + QStringLiteral(" 已在地磅") + otherLetter +
                         QStringLiteral("登记,地磅") + here + QStringLiteral("不予入场") + BothLanesHoldText +
                         here + QStringLiteral("前,请按地磅") + otherLetter + QStringLiteral("的清,地磅") + here +
                         QStringLiteral("将再次查询入场;如该车在地磅") + otherLetter + QStringLiteral("上,请在地磅") +
                         otherLetter + QStringLiteral("用改车牌输入") + plate;
    velkLogUnit::WriteLogFile(line, description().settingsPrefix + QStringLiteral("velkLane"), true);
    m_ports.talk->MemoLog(line);
    return true;
}

bool LaneControl::isTruckHoldingTheLoad(const QString& plate) const {
    const LaneTruck& t = m_lane.earlierTruck;
    return earlierTruckOnScale() && sameText(t.plate, plate) && deck().isLoadOf(plate);
}

void LaneControl::takeTheLoadOn(int camera) {
    Lane& l = m_lane;
    LaneTruck& t = l.truck;
    const LaneTruck was = l.earlierTruck;
    t.place = TruckPlace::OnScale;
    t.loadedReadings = was.loadedReadings;
    t.emptyReadings = was.emptyReadings;
    // It stands on the scale as it came on: a camera that reads it there is
    // the one it faces, at its exit end. A plate typed in names the camera
    // that read the waiting plate last, which may be the truck behind it.
    const std::optional<PlateEventData> read =
        camera != NoCamera && m_ports.plateEvents != nullptr ? m_ports.plateEvents->lastEvent(camera) : std::nullopt;
    const bool readThere = read && t.isPlate(read->plate.trimmed());
    t.entryCamera = was.entryCamera != NoCamera ? was.entryCamera
                    : readThere                 ? description().exitCameraFor(camera)
                                                : NoCamera;
    l.entryCamera = t.entryCamera;
    if (was.unconfirmedWeighing) {
        l.unconfirmedWeighing = was.unconfirmedWeighing;
    }
    l.earlierTruck = LaneTruck{};
    // Its exit barrier opens after this visit's weighing, or by the staff's 下磅.
    if (l.owedExit.isOwed() && l.owedExit.visit == was.visit) {
        giveUp(l.owedExit, false, QStringLiteral("车辆重新入场"));
    }
    const QString line = QStringLiteral("车号:") + t.plate + text(" 仍在地磅%1上,按其磅上重量过磅");
    velkLogUnit::WriteLogFile(line, description().settingsPrefix + QStringLiteral("velkLane"), true);
    m_ports.talk->MemoLog(line);
}

void LaneControl::admitPlateAwaitingReading() {
    if (!m_awaitingReading || !m_lane.scaleRead() || m_lane.onlyFailedReadings) {
        return;
    }
    const PlateAwaitingReading waited = *m_awaitingReading;
    m_awaitingReading.reset();
    // Only the plate still waiting: a reload, an admission or another plate since has taken its place.
    if (!m_lane.isFree() || !sameText(m_lane.waitingPlate.trimmed(), waited.plate)) {
        return;
    }
    AdmitPlate(waited.plate, waited.picture, false, waited.camera);
}

void LaneControl::PlateKeyEnter() {
    const QString typed = m_lane.waitingPlate;
    if (typed.trimmed().isEmpty()) {
        return;
    }
    if (!m_ports.talk->IsValidPlate(typed.trimmed())) {
        m_ports.talk->ShowOkMessage(QStringLiteral("非法车牌号"));
        return;
    }
    if (UnitOrvane::Loadometer.commPort != QLatin1String("0")) {
        const quint64 visit = m_lane.visit;
        if (!m_ports.talk->AskOperatorPassword(UnitOrvane::ReprintPwd)) {
            return;
        }
        if (m_lane.visit != visit) {
            logVisitEnded(QStringLiteral("输入车牌 ") + typed.trimmed());
            return;
        }
    }
    AdmitPlate(typed, m_lane.waitingPicture, false, m_lane.lastCamera);
}

void LaneControl::LikeTimerTick() {
    const int lane = description().number;
    if (m_lane.admittedPlate.trimmed().isEmpty() && !m_lane.waitingPlate.trimmed().isEmpty() &&
        toInt(m_lane.likeCount) < toInt(settings().maxLike)) {
        if (m_lane.likeBusy) {
            return;
        }
        m_lane.likeBusy = true;
        m_lane.likeCount = QString::number(toInt(m_lane.likeCount) + 1);
        try {
            if (!m_lane.waitingPlate.trimmed().isEmpty()) {
                // A typed plate names no truck the camera saw: the barrier there is the staff's.
                const bool typed = sameText(m_lane.waitingPlate.trimmed(), m_typedWaitingPlate);
                AdmitPlate(m_lane.waitingPlate, m_lane.waitingPicture, false, typed ? NoCamera : m_lane.lastCamera);
            }
        } catch (...) {
            // A failed retry counts as a retry.
        }
        m_lane.likeBusy = false;
        return;
    }
    m_ports.timers->stop(lane, LaneTimer::Like);
    m_lane.likeCount = QStringLiteral("0");
    m_lane.likeBusy = false;
}

std::optional<QString> LaneControl::plateChangeRefusal() const {
    if (m_lane.done || sameText(m_lane.phase, QStringLiteral("已完成"))) {
        return QStringLiteral("过磅已完成,不能修改车牌.建议称重前改");
    }
    if (m_lane.weighing || m_lane.weighBusy || m_lane.buttonBusy) {
        return QStringLiteral("正在过磅,不能改车牌");
    }
    return std::nullopt;
}

void LaneControl::ChangePlate() {
    const int lane = description().number;
    if (const std::optional<QString> refusal = plateChangeRefusal()) {
        m_plateChangeRefusedWhileWeighing = m_lane.weighing;
        m_ports.talk->AnnounceLane(*refusal, lane);
        return;
    }
    const quint64 visit = m_lane.visit;
    if (UnitOrvane::Loadometer.commPort != QLatin1String("0") &&
        !m_ports.talk->AskOperatorPassword(UnitOrvane::ReprintPwd)) {
        return;
    }
    QString old = m_lane.admittedPlate.trimmed();
    if (old.isEmpty()) {
        old = m_lane.waitingPlate.trimmed();
    }
    // Typed on the free lane over a load it cannot place: the plate names the truck on the scale.
    const DeckKnowledge::Doubt openedOver = deck().doubt;
    const bool overUnplacedLoad = m_lane.isFree() && (openedOver == DeckKnowledge::Doubt::LoadOfNoTruck ||
                                                      openedOver == DeckKnowledge::Doubt::HolderInDoubt);
    // Typed on the free lane over a load: the plate is of the truck on the
    // scale, and that truck has gone if the scale read empty meanwhile.
    const bool overLoad = m_lane.isFree() && m_lane.lastValidReadingLoaded;
    const quint64 emptyBefore = m_emptyReadingsTaken;
    const std::optional<QString> typed = m_ports.talk->AskPlate(old);
    const QString plate = typed ? typed->trimmed() : QString();
    if (plate.isEmpty()) {
        return;
    }
    const bool loadLeft = overLoad && m_emptyReadingsTaken != emptyBefore;
    if (m_lane.visit != visit || loadLeft) {
        logVisitEnded(QStringLiteral("改车牌 ") + old + QStringLiteral(" -> ") + plate +
                      (loadLeft ? QStringLiteral("(改车牌时地磅曾读数为空,磅上车辆已离开)") : QString()));
        // The plate did not take: the staff are told so, and what still waits on them is told again.
        if (m_lane.isFree()) {
            const QString line = QStringLiteral("车号:") + plate + text(PlateChangeDroppedText);
            velkLogUnit::WriteLogFile(line, description().settingsPrefix + QStringLiteral("velkLane"), true);
            m_ports.talk->MemoLog(line);
            RetellHolds();
            return;
        }
        // A truck let on meanwhile, while the staff named another as the truck
        // on the scale: the load that stands there, or comes, is not weighed
        // as the new truck's on a guess.
        LaneTruck& t = m_lane.truck;
        if (overUnplacedLoad && t.visit == m_lane.visit &&
            (t.place == TruckPlace::Waiting || t.place == TruckPlace::OnScale) && !t.loadInDoubt && !t.isPlate(plate)) {
            t.loadInDoubt = true;
            const QString line = QStringLiteral("车号:") + t.plate +
                                 QStringLiteral(" 暂不过磅: 改车牌时工作人员输入磅上车辆为车号") + plate +
                                 QString::fromUtf8(AnotherTruckDoubtText) + TypeThePlateOnTheScale();
            velkLogUnit::WriteLogFile(line, description().settingsPrefix + QStringLiteral("velkLane"), true);
            m_ports.talk->MemoLog(line);
        }
        return;
    }
    // The keyboard let the lane's weighing run meanwhile.
    if (const std::optional<QString> refusal = plateChangeRefusal()) {
        m_plateChangeRefusedWhileWeighing = m_lane.weighing;
        m_ports.talk->AnnounceLane(*refusal, lane);
        return;
    }

    // The camera's pictures of a plate it read wrong go to the error tree.
    const int entry = m_lane.entryCamera;
    if (entry != NoCamera && m_ports.plateEvents != nullptr) {
        if (const auto event = m_ports.plateEvents->lastEvent(entry);
            event && !sameText(event->plate.trimmed(), plate)) {
            const QString name = event->plate.trimmed() + QLatin1Char('_') + plate;
            m_ports.plateEvents->savePictureToError(entry, event->closeUp, true, name);
            m_ports.plateEvents->savePictureToError(entry, event->picture, false, name);
        }
    }

    if (!m_lane.admittedPlate.trimmed().isEmpty()) {
        // The weighed truck of the visit before, still on the scale: typed
        // over the admitted truck, it is no new visit either.
        if (weighedTruckStillOn(plate) && !admittedTruckIs(plate)) {
            tellWeighedTruckToLeave(plate, NoCamera);
            return;
        }
        if (!sameText(plate, old) && refusedAsTheOtherLanesTruck(plate, NoCamera)) {
            return;
        }
        m_lane.admittedPlate = plate;
        if (m_lane.truck.visit == m_lane.visit) {
            m_lane.truck.plate = plate;
            m_lane.truck.readAs.clear(); // the staff's plate is the truck's
        }
        if (!old.isEmpty() && sameText(m_lane.waitingPlate.trimmed(), old)) {
            m_lane.waitingPlate = plate;
        }
        m_lane.ticks = 0;
        TVCarWeightInfo rec = lookupRecord(plate);
        const bool found = m_ports.backend->isWeigh(rec, plateChangeCode());
        if (m_lane.visit != visit) {
            logVisitEnded(QStringLiteral("改车牌查询 ") + plate);
            return;
        }
        if (plateChangeRefusal()) {
            // The weighing that ran meanwhile looked the entry up itself.
            velkLogUnit::WriteLogFile(QStringLiteral("改车牌查询 ") + plate +
                                          QStringLiteral(" 查询期间已开始过磅,不再更新单据"),
                                      description().settingsPrefix + QStringLiteral("velkLane"), true);
            return;
        }
        if (!found) {
            clearEntry();
            m_ports.talk->AnnounceLane(LookupFailureText(plate, rec), 0);
            // No answer: nothing asks for the plate again, the staff type it again.
            if (rec.outcome == CallOutcome::NoAnswer) {
                const QString line = QStringLiteral("车号:") + plate + text(NoAnswerTypeAgainText);
                velkLogUnit::WriteLogFile(line, description().settingsPrefix + QStringLiteral("velkLane"), true);
                m_ports.talk->MemoLog(line);
            }
            // The hold it was to end still waits on the staff: told again.
            // So does a visit whose weighing stopped, which the typed plate was to take over.
            const LaneTruck& t = m_lane.truck;
            if (t.visit == m_lane.visit && (t.loadInDoubt || t.behindUnknownLoad || m_lane.weighingStopped)) {
                m_ports.talk->MemoLog(QStringLiteral("车号:") + plate + QStringLiteral(" 暂不过磅,磅上可能已换车;") +
                                      TypeThePlateOnTheScale());
            }
            return;
        }
        takeEntry(rec);
        forgetOtherTrucksWeighing(plate, rec);
        // The truck sent off with 下磅 before it came on, no barrier opened
        // for it: the plate typed over it is another truck's, which that 下磅
        // did not send off. It was let on at no camera of this visit: it
        // leaves as a plate typed in.
        if (m_sentOffNotOnVisit == visit && m_lane.leave && !sameText(plate, old)) {
            velkLogUnit::WriteLogFile(QStringLiteral("车号:") + old + QStringLiteral(" 已下磅,尚未上磅;") + plate +
                                          QStringLiteral("按其单据过磅"),
                                      description().settingsPrefix + QStringLiteral("velkLane"), true);
            m_sentOffNotOnVisit = 0;
            m_lane.leave = false;
            m_lane.downButtonRed = false;
            m_lane.entryCamera = NoCamera;
            if (m_lane.truck.visit == visit) {
                m_lane.truck.entryCamera = NoCamera;
                m_lane.truck.loadedAfterDone = 0;
                m_lane.truck.toldStillOn = false;
            }
        }
        askWhetherTypedTruckIsOnTheScale(plate, visit);
        return;
    }

    // The scale has not been read since a start or a reload: whether the
    // typed truck stands on it already or still before its barrier cannot be
    // told yet, so it is not let on until the scale has been read.
    if (deck().doubt == DeckKnowledge::Doubt::NotRead) {
        const QString line = QStringLiteral("车号:") + plate + text(TypeAgainLaterText);
        velkLogUnit::WriteLogFile(line, description().settingsPrefix + QStringLiteral("velkLane"), true);
        m_ports.talk->ShowOkMessage(line);
        return;
    }

    // The camera that read a plate last, also where that plate still waits for its second look.
    int camera = m_lookOut ? m_lookOut->camera : m_lane.lastCamera;
    if (camera == NoCamera && m_ports.plateEvents != nullptr) {
        for (const int own : {description().leftCamera, description().rightCamera}) {
            if (!m_ports.cameras->isOpen(own)) {
                continue;
            }
            const int named = m_ports.plateEvents->readPlateMailbox(own, lane);
            if (named == 0) {
                continue;
            }
            if (description().ownsCamera(named)) {
                camera = named;
            }
            break;
        }
    }
    if (weighedTruckStillOn(plate)) {
        tellWeighedTruckToLeave(plate, NoCamera);
        return;
    }
    // A plate the lane's cameras read while the keyboard was open: another
    // truck stands before the lane's barrier now.
    const QString readMeanwhile =
        !sameText(m_lane.waitingPlate.trimmed(), old) && !sameText(m_lane.waitingPlate.trimmed(), plate)
            ? m_lane.waitingPlate.trimmed()
            : QString();
    if ((!old.isEmpty() && sameText(m_lane.waitingPlate.trimmed(), old)) || m_lane.waitingPlate.trimmed().isEmpty()) {
        m_lane.waitingPlate = plate;
        m_typedWaitingPlate = plate;
    }
    // The scale carries a load that no truck of the lane holds, or one whose
    // truck is in doubt: the typed truck may be that load, or still before
    // its barrier. The staff say which.
    const DeckKnowledge::Doubt doubt = deck().doubt;
    if ((doubt == DeckKnowledge::Doubt::LoadOfNoTruck || doubt == DeckKnowledge::Doubt::HolderInDoubt) &&
        !isTruckHoldingTheLoad(plate)) {
        const bool onScale =
            m_ports.talk->AskYesNo(QStringLiteral("车号:") + plate + IsOnScaleQuestion);
        velkLogUnit::WriteLogFile(QStringLiteral("车号:") + plate + QStringLiteral(" 是否已在地磅上? 工作人员答: ") +
                                      (onScale ? QStringLiteral("是") : QStringLiteral("否")),
                                  description().settingsPrefix + QStringLiteral("velkLane"), true);
        if (m_lane.visit != visit || !m_lane.isFree()) {
            logVisitEnded(QStringLiteral("改车牌 ") + plate);
            // The plate did not take: what still waits on the staff is told again.
            if (m_lane.isFree()) {
                RetellHolds();
            }
            return;
        }
        m_typedTruckOnScale = onScale;
    }
    AdmitPlate(plate, m_lane.waitingPicture, true, camera);
    m_typedTruckOnScale.reset();
    // Let on by the staff while that other truck waits before the barrier:
    // the truck that drives on next may be either, so its load is not
    // weighed as the typed truck's on a guess.
    LaneTruck& t = m_lane.truck;
    if (!readMeanwhile.isEmpty() && !m_lane.isFree() && m_lane.visit != visit && t.visit == m_lane.visit &&
        t.place == TruckPlace::Waiting && !t.loadInDoubt && !t.isPlate(readMeanwhile)) {
        t.loadInDoubt = true;
        const QString line = QStringLiteral("车号:") + t.plate + QStringLiteral(" 暂不过磅: 尚未上磅,改车牌时摄像头") +
                             QString::number(m_lane.lastCamera) + QStringLiteral("前已是车号") + readMeanwhile +
                             QString::fromUtf8(AnotherTruckDoubtText) + TypeThePlateOnTheScale();
        velkLogUnit::WriteLogFile(line, description().settingsPrefix + QStringLiteral("velkLane"), true);
        m_ports.talk->MemoLog(line);
    }
    // Not let on (the look-up failed): what still waits on the staff is told again.
    if (m_lane.isFree()) {
        RetellHolds();
    }
}

void LaneControl::forgetOtherTrucksWeighing(const QString& plate, const TVCarWeightInfo& rec) {
    Lane& l = m_lane;
    if (!l.unconfirmedWeighing) {
        return;
    }
    const TVCarWeightInfo& sent = *l.unconfirmedWeighing;
    if (sameText(sent.tableCode.trimmed(), rec.tableCode.trimmed()) && sent.billId.trimmed() == rec.billId.trimmed() &&
        sent.entryId.trimmed() == rec.entryId.trimmed()) {
        return; // the same bill entry: the weighing without an answer is this truck's
    }
    // The typed truck has a bill entry of its own: the weighing that got no
    // answer was another truck's, and says nothing about this one.
    velkLogUnit::WriteLogFile(QStringLiteral("车号:") + sent.carNo.trimmed() + QStringLiteral(" 单据:") +
                                  sent.billNo.trimmed() + QLatin1Char('/') + sent.entryId.trimmed() +
                                  QStringLiteral(" 未收到结果的过磅可能已记录;改车牌为") + plate +
                                  QStringLiteral(",按其单据过磅"),
                              description().settingsPrefix + QStringLiteral("velkLane"), true);
    const QString sentPlate = sent.carNo.trimmed();
    l.unconfirmedWeighing.reset();
    l.weighingStopped = false;
    // A 下磅 pressed for that truck sent it off, not this one. The readings
    // so far may still be that truck's, or this one's as it drove on: its
    // load is the one the scale settles on from now. It was let on at no
    // camera of this visit: it leaves as a plate typed in, by the end the
    // staff say (下磅) or open. A 下磅 whose barrier has not answered yet was
    // that truck's as well (its answer sends nobody off once the plate changed).
    if (l.leave || m_exitAsked.count(l.visit) > 0) {
        velkLogUnit::WriteLogFile(QStringLiteral("车号:") + sentPlate + QStringLiteral(" 已下磅;") + plate +
                                      QStringLiteral("按其单据过磅,等地磅重新稳定后称重"),
                                  description().settingsPrefix + QStringLiteral("velkLane"), true);
        l.leave = false;
        l.downButtonRed = false;
        l.loadReadFrom = l.readingsTaken;
        l.entryCamera = NoCamera;
        if (l.truck.visit == l.visit) {
            l.truck.entryCamera = NoCamera;
            // What the lane told of the truck sent off standing there is not of this one.
            l.truck.loadedAfterDone = 0;
            l.truck.toldStillOn = false;
        }
    }
}

void LaneControl::askWhetherTypedTruckIsOnTheScale(const QString& plate, quint64 visit) {
    LaneTruck& t = m_lane.truck;
    const bool inDoubt = t.visit == m_lane.visit && (t.loadInDoubt || t.behindUnknownLoad);
    if (!inDoubt || earlierTruckOnScale()) {
        return;
    }
    // The lane cannot tell whose load the scale carries: the staff, who see
    // the scale, say whether it is the typed truck's.
    const bool onScale = m_ports.talk->AskYesNo(QStringLiteral("车号:") + plate + QStringLiteral(" 是否已在地磅上?"));
    velkLogUnit::WriteLogFile(QStringLiteral("车号:") + plate + QStringLiteral(" 是否已在地磅上? 工作人员答: ") +
                                  (onScale ? QStringLiteral("是") : QStringLiteral("否")),
                              description().settingsPrefix + QStringLiteral("velkLane"), true);
    if (m_lane.visit != visit || t.visit != visit || !sameText(m_lane.admittedPlate.trimmed(), plate)) {
        logVisitEnded(QStringLiteral("改车牌 ") + plate);
        return;
    }
    // The scale has not shown its load yet (it is coming on): it counts as on
    // the scale once the scale carries it, as any truck let on.
    const bool loaded = m_lane.scaleRead() && !scaleEmpty();
    if (onScale && !loaded) {
        t.loadInDoubt = false;
        t.behindUnknownLoad = false;
        m_lane.mayBeDrivingOn.clear();
        velkLogUnit::WriteLogFile(QStringLiteral("车号:") + plate + text(" 工作人员确认已在地磅%1上,地磅读数后按其重量过磅"),
                                  description().settingsPrefix + QStringLiteral("velkLane"), true);
        return;
    }
    if (!onScale && !loaded) {
        // Not on the scale, and the scale is empty: the doubt over the next
        // load stays, and the staff are told how to end it once a truck is on.
        const QString line = QStringLiteral("车号:") + plate + QStringLiteral(" 暂不过磅") +
                             QString::fromUtf8(AnotherTruckDoubtText) + TypeThePlateOnTheScale();
        velkLogUnit::WriteLogFile(line, description().settingsPrefix + QStringLiteral("velkLane"), true);
        m_ports.talk->MemoLog(line);
        return;
    }
    if (onScale) {
        t.loadInDoubt = false;
        t.behindUnknownLoad = false;
        t.place = TruckPlace::OnScale;
        t.loadedReadings = std::max(t.loadedReadings, LaneTruck::LoadedReadingsOnScale);
        t.emptyReadings = 0;
        m_lane.mayBeDrivingOn.clear();
        // Read over that load at its camera: the camera tells nothing of the
        // end it came in by, so no barrier opens for it on a guess.
        if (readOverTheLoad(m_lane.entryCamera, t.readAs.isEmpty() ? plate : t.readAs)) {
            m_lane.entryCamera = NoCamera;
            t.entryCamera = NoCamera;
        }
        if (m_lane.owedEntry.isOwed() && m_lane.owedEntry.visit == t.visit) {
            giveUp(m_lane.owedEntry, true, QStringLiteral("车辆已上磅,工作人员确认"));
        }
        const QString line = QStringLiteral("车号:") + plate + text(" 工作人员确认已在地磅%1上,按磅上重量过磅");
        velkLogUnit::WriteLogFile(line, description().settingsPrefix + QStringLiteral("velkLane"), true);
        m_ports.talk->MemoLog(line);
        return;
    }
    // Not on the scale: the load is another truck's, which this one waits behind.
    t.place = TruckPlace::Waiting;
    t.loadInDoubt = false;
    t.behindUnknownLoad = true;
    t.loadedReadings = 0;
    m_ports.talk->MemoLog(QStringLiteral("车号:") + plate +
                          text(" 暂不过磅: 地磅%1上有重量,但不是已登记车辆的;请等该车下磅后再过磅,或按下%1磅让其下磅"));
}

} // namespace Station
