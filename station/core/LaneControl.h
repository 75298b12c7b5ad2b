#pragma once
// The routines of one weighbridge lane, written once for both lanes: plate
// events, admission and look-up retries, light curtains, reset, finish, leave
// and clear, and the lane's share of the scale reading. The main screen keeps
// the station's names for them (AdmitPlateA, rasterTimerTimer, ResetLaneB, …)
// as thin members that forward here.

#include "station/core/Lane.h"
#include "station/core/MainScreenState.h"
#include "station/core/StationPorts.h"

#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace Station {

// What a lane reaches outside itself.
struct LanePorts {
    TalkPort* talk = nullptr;
    LaneBackendPort* backend = nullptr;
    PlateCameraPort* cameras = nullptr;
    TimerPort* timers = nullptr;
    PlateEventPort* plateEvents = nullptr;
};

class LaneControl final {
public:
    LaneControl(MainScreenState& core, int laneNumber, LanePorts ports);

    Lane& lane() { return m_lane; }
    const Lane& lane() const { return m_lane; }
    const LaneDescription& description() const { return *m_lane.description; }
    MainScreenState& core() { return m_core; }
    LaneSettings& settings() { return m_core.settings.lane(description().number); }
    LanePorts& ports() { return m_ports; }

    // The recognition mode (0 to 4) of one of this lane's cameras; 0 for any other camera.
    int recognitionMode(int camera) const;

    // The "type" of the open-entry look-up at admission (11 both ways, 12
    // entry, 13 exit, 14 exit driving in) and at a plate change (1, 2 or 3).
    int admissionCode(int camera) const;
    int plateChangeCode() const;

    // The empty-scale threshold (emptyWeight, 0.2 when no number), the newest
    // reading as a number, and whether the scale counts as empty: a valid
    // reading at most the threshold. A scale not read since the start or the
    // last reload is not empty: its load is unknown.
    double emptyThreshold() const;
    double weight() const;
    bool scaleEmpty() const;
    // What the lane knows of its deck (see DeckKnowledge): the admission, the
    // weighing, the barrier tries and the staff buttons ask it.
    DeckKnowledge deck() const;

    // A plate event of one of this lane's cameras (OnPlateRecognised from the lane decision on).
    // When the camera's status query got no answer the plate is kept as the
    // waiting plate for the look-up retry and not admitted now (the weighed
    // truck still on the scale is told to leave, as for any read of it).
    void OnPlate(int camera, const PlateEventData& event, bool cameraAnswered = true);

    // Admission of a plate (force: no occupancy or weight check, no barrier).
    // One admission per lane at a time: while a look-up runs, another plate
    // is told to queue and stays the waiting plate. A plate that comes while
    // the scale has not been read since a start or a reload waits for the
    // first reading and is then admitted or refused on it. The plate of the
    // truck that still holds the load after its visit ended is that truck: it
    // takes the load on as the lane's truck and is not held behind itself.
    void AdmitPlate(const QString& plate, const QString& picture, bool force, int camera);
    // Enter in the waiting-plate field (edt_inputPlateKeyPress).
    void PlateKeyEnter();
    // One tick of the look-up retry timer (inputLikeTimerTimer).
    void LikeTimerTick();
    // 改车牌 (BtnCarInputClick).
    void ChangePlate();
    // The test weight button (BtnTestAClick).
    void TestWeightClick();

    // All lane state cleared but the waiting plate; starts a new visit.
    void ResetLane();
    // Reset, then admit the waiting plate when another one waits.
    void FinishLane(bool force);
    // Opens the barrier at the other end from the entry camera without
    // waiting for it: `done` gets the camera's acknowledgement (a barrier
    // that stayed shut is logged). False when the command could not go out,
    // and for a plate typed in (no entry camera): the lane cannot tell which
    // end that truck leaves by; `done` is not called then. False too when
    // the camera answered within the call that the barrier stayed shut.
    // True otherwise: opened, or the answer is still to come.
    bool OpenExitGate(std::function<void(bool opened)> done = {});
    // The lane's truck has been weighed and stands on the scale (a weighed
    // lane's exit barrier marks it so too).
    void TruckWeighed();
    // The exit barrier for the lane's truck (OpenExitGate); a barrier that
    // stays shut is announced to the driver and the staff. A weighed truck's
    // barrier is then owed to it (Lane::owedExit), also after the lane is
    // reset: it is asked for again every BarrierRetryMs and at once when its
    // camera comes back on line (OnCameraOnline), without waiting for the
    // camera, until it opens or the truck has gone. The debt of a truck of an
    // earlier visit waits while the lane's truck may stand on the scale, and
    // the lane's truck's exit barrier opening at that camera pays it too.
    // A truck that came in by a plate typed in has no exit barrier of its
    // own: it is told as a barrier that did not open, and nothing is owed.
    // byStaff (下磅): for such a truck the barrier opposite the camera that
    // last read it (cameraThatLastRead) is opened, and owed as any exit
    // barrier. The command does not wait for the camera: all of this follows
    // its acknowledgement (at once when it could not go out), and then `then`
    // gets whether the barrier opened, unless the truck is no longer the
    // lane's by then (logged). While it is out, the truck's barrier is not
    // asked for again (logged; `then` is not called for that second try).
    void OpenExitGateForTruck(bool byStaff = false, std::function<void(bool opened)> then = {});
    // A weighing of an earlier visit that the back-end recorded after that
    // visit ended (清 or a reload while its calls ran) is that truck's: the
    // lane's earlier truck of that visit counts as weighed, and its exit
    // barrier is owed to it as after any weighing, asked for under the
    // debt's rules. False when the lane no longer holds that truck.
    bool WeighedAfterItsVisit(quint64 visit, const QString& plate);
    // The camera of the lane that last read the plate (the lane's last camera
    // first); NoCamera when none did, or both ends did. A read over the load
    // the scale still carries (readOverTheLoad) does not count: it may be of
    // the truck standing on the scale, read at either end.
    int cameraThatLastRead(const QString& plate) const;
    // The admitted truck's entry barrier at that camera did not open: told to
    // the driver and the staff and owed to the truck (Lane::owedEntry) while
    // the lane holds its visit unweighed and the truck has not arrived on the
    // scale, asked for again as the exit barrier is.
    void OweEntryGate(const QString& plate, int camera);
    // An entry barrier that did not open, told to the driver and the staff.
    void TellEntryGateShut(const QString& plate, int camera) { tellEntryGateShut(plate, camera); }
    // Runs after the lane went on with a camera's answer that came after the
    // call that asked (a barrier's acknowledgement, a second look): the
    // screen shows the lane anew.
    void setAfterLateAnswer(std::function<void()> fn) { m_afterLateAnswer = std::move(fn); }
    // Sends the barrier command at the camera without waiting for it: False
    // when it could not go out (off line, or not answering), and nothing
    // more happens; otherwise `answered` runs once with the acknowledgement,
    // on the screen's thread, within this call or later, never after the
    // lane is gone. A failure thrown in it is logged.
    bool postGate(int camera, std::function<void(bool opened)> answered);
    // Whether a barrier command or a second look the lane sent is still
    // waiting for the camera's answer.
    bool awaitsCamera() const { return m_answersOut > 0; }
    // The plate the camera read last is the truck's, as the bill names it or as its camera read it.
    bool lastReadAt(int camera, const QString& plate, const QString& readAs = {}) const {
        const QString at = plateReadAt(camera);
        return !at.isEmpty() && (at.compare(plate, Qt::CaseInsensitive) == 0 ||
                                 (!readAs.isEmpty() && at.compare(readAs, Qt::CaseInsensitive) == 0));
    }
    // The plate the camera read last where it is not the truck's (another truck stands there now), else empty.
    QString otherPlateReadAt(int camera, const QString& plate, const QString& readAs = {}) const {
        return lastReadAt(camera, plate, readAs) ? QString() : plateReadAt(camera);
    }
    // A plate camera came on line (again): the barriers owed at it are asked
    // for without waiting; their acknowledgements settle them.
    void OnCameraOnline(int camera);
    // A new reading of the lane's scale was taken (to be called once per
    // reading taken, never for a tick that read nothing): where the lane's
    // trucks are follows from it (Lane::truck, Lane::earlierTruck), and so do
    // the barriers owed to them: an entry barrier is no longer owed once its
    // truck is on the scale, an exit barrier once its truck has gone. A plate
    // that waited for the scale's first reading is admitted or refused now.
    void OnScaleReading();
    // The curtains of a tick read from the PLC: an entry curtain broken with
    // a load on the scale puts the admitted truck on the scale, the exit
    // curtain passed with the scale empty sends the earlier visit's weighed
    // truck past the exit; passed with a load (the next truck coming on as it
    // leaves) it ends that truck's exit debt, and the staff are told. One
    // passage ends one debt: a debt made after it waits for a new one.
    void OnCurtainsRead();
    // The truck of an earlier visit (weighed, or cleared unweighed while on
    // the scale) holds the load: the lane's truck waits until it is off.
    bool earlierTruckOnScale() const { return m_lane.earlierTruck.onTheScale(); }
    // Sends the driver off the scale (LeaveScaleA); False when nothing was
    // done, or not yet: where an exit barrier must open first, the rest
    // follows its acknowledgement, and `done` gets whether the leave went
    // through (at once, or once the camera answered).
    // A truck that came in by a plate typed in leaves by the end opposite
    // the camera that last read it; with none, the staff are told to open
    // the barrier by hand. The staff's 下磅 before a weighing means no
    // weighing is made in that visit (DeckKnowledge::Doubt::SentOff), unless
    // a plate with a bill entry of its own is typed over a weighing of the
    // visit without an answer: the 下磅 was that weighing's truck's
    // (Lane::loadReadFrom).
    // While the truck of an earlier visit holds the load, or a truck the lane
    // does not know stands on the scale before the admitted one, it opens that
    // truck's exit barrier and leaves the lane's own truck as it is. For the
    // lane's truck that has not come on and was read at another camera since
    // (LaneTruck::readElsewhere), with no load shown, no barrier opens: the
    // truck is sent off and the staff are told to press again once it is on.
    bool LeaveScale(std::function<void(bool sent)> done = {});
    // 下A磅 (BtnDownAClick): the leave, and the button turns red when it went
    // through for the lane's own truck (once its barrier opened). `done` gets
    // whether the leave went through, as LeaveScale's; True when it went
    // through within the call.
    bool DownClick(std::function<void(bool sent)> done = {});
    // 清 (BtnClearAClick). On a lane that holds no visit of its own it also
    // forgets the truck of an earlier visit and its exit barrier. While that
    // truck may still hold the load (the scale has not read empty twice since)
    // the staff are asked "车号:<plate> 是否已驶离地磅?" first: 否 changes nothing.
    void ClearLane();

    // A curtain test button (BtnG1Click …) for curtain 1 to 4 of this lane.
    void CurtainTest(int curtain);
    // The light-curtain timer's steps for this lane: after a weighing (True
    // when the lane was finished) and while an admitted truck waits (ticks:
    // the timer's ticks this step stands for).
    bool CurtainsAfterWeighing();
    void CurtainsWhileWaiting(bool finishedThisTick, int ticks = 1);

    // The pause between two tries of a barrier owed to a truck.
    static constexpr int BarrierRetryMs = 5000;

    // The staff's way out of a load the lane cannot place: 改车牌 with the
    // plate of the truck on the scale, or 下磅 to let it off.
    QString TypeThePlateOnTheScale() const;
    // After a reload or a 改车牌 that did not take: a load left on the scale
    // that waits on the staff is told again.
    void RetellHolds();
    // A weighing of the lane has ended: a 改车牌 refused while it ran did not
    // take, and what waits on the staff is told again (RetellHolds).
    void WeighingEnded();

private:
    // The lane's texts: "%1" stands for its letter.
    QString text(const char* pattern) const;
    // Writes a line to the lane's tagged log of what a routine did when its visit ended during a wait.
    void logVisitEnded(const QString& what) const;
    // The finishing rules after a weighing or a leave; True when the lane was finished.
    bool finishWhenPassed();
    // The waiting plate, trimmed, when it is not empty and differs from the admitted plate.
    bool anotherPlateWaits() const;
    bool anotherPlateWaitsBesides(const QString& plate) const;
    void forgetWaitingPlate();
    // The look-up retry timer started, its count from 0, unless it runs.
    void startLikeRetries();
    // The plate that came before the scale was read, admitted on the first reading.
    void admitPlateAwaitingReading();
    // The earlier truck still holding the load comes back under its own plate.
    bool isTruckHoldingTheLoad(const QString& plate) const;
    // The lane's admitted truck, under the bill's plate or as its camera read it.
    bool admittedTruckIs(const QString& plate) const;
    // The truck of an earlier visit, weighed, has not left the scale: its
    // plate read or typed again is told to leave, once, and starts nothing.
    bool weighedTruckStillOn(const QString& plate) const;
    void tellWeighedTruckToLeave(const QString& plate, int camera);
    // The other lane holds the plate unweighed (admitted, or its look-up
    // runs): this lane refuses it, the other lane's truck is put in doubt,
    // the staff are told how to go on, and the plate waits for the look-up
    // retries. True when refused.
    bool refusedAsTheOtherLanesTruck(const QString& plate, int camera);
    // 改车牌 on an admitted lane whose truck's load is in doubt (or behind a
    // load of no truck): the staff say whether the typed truck is on the scale.
    // A plate typed over an admitted one whose bill entry is not the one of
    // the visit's weighing without an answer: that weighing was another
    // truck's, and no longer holds this visit.
    void forgetOtherTrucksWeighing(const QString& plate, const TVCarWeightInfo& rec);
    void askWhetherTypedTruckIsOnTheScale(const QString& plate, quint64 visit);
    // A free lane's load that no truck of the lane holds, told once it stands
    // (again after a reload); so is a load standing on the free lane while
    // the weighed truck of an earlier visit holds it in doubt.
    void tellLoadOfNoTruck();
    // A truck cleared unweighed that still holds the load, told with how the staff go on.
    void tellClearedTruckOnTheScale();
    // A truck the lane is done with and waits to leave the scale (a weighed
    // truck of the lane's visit, or of an earlier visit on a free lane; the
    // lane's truck sent off or whose weighing stopped): after a reading,
    // told once when its load has stood LaneTruck::LoadedReadingsStillOn readings.
    void noteTruckStillOn(LaneTruck& truck);
    // A weighed truck's load that stands still at another weight than it was
    // weighed at is not its load.
    void doubtLoadOffItsWeight(LaneTruck& truck);
    void takeTheLoadOn(int camera);
    void takeEntry(const TVCarWeightInfo& rec);
    void clearEntry();
    TVCarWeightInfo lookupRecord(const QString& plate) const;
    // Why the plate may not be changed now: the lane is weighed or a weighing runs.
    std::optional<QString> plateChangeRefusal() const;
    // The owed entry barrier, dropped once the lane's visit has ended or its truck arrived or was weighed.
    bool entryGateOwed();
    // One try of an owed barrier for a staff button, whatever the scale
    // says: `answered` gets whether it opened (the record cleared then), at
    // once when it could not go out. False, and nothing sent, while a try of
    // the debt is out already: its answer settles it.
    bool openOwedGate(OwedBarrier& owed, bool entry, const QString& why, std::function<void(bool opened)> answered);
    // One try that does not wait: the acknowledgement settles the debt later.
    void askOwedGate(OwedBarrier& owed, bool entry, const QString& why);
    void owedGateAnswered(bool entry, quint64 debt, bool opened, const QString& why);
    void owedGateOpened(const OwedBarrier& was, bool entry, const QString& why);
    // Makes a debt of the barrier at that camera for the truck.
    void owe(OwedBarrier& owed, const QString& plate, int camera, int entryCamera, quint64 visit);
    // The plate a camera read last (empty: none).
    QString plateReadAt(int camera) const;
    // The camera's last read was of that plate, and came while the scale
    // carried a load that it has carried since (no empty reading between).
    bool readOverTheLoad(int camera, const QString& plate) const;
    // The camera of an owed entry barrier has read another plate since.
    bool anotherTruckAt(const OwedBarrier& owed) const;
    // The entry camera of a truck an exit barrier is owed to has read another
    // plate since it read that truck: the plate read there now (empty: none).
    QString anotherTruckAtEntry(const OwedBarrier& owed) const;
    // The debt given up: written once to the lane's and the error log.
    void giveUp(OwedBarrier& owed, bool entry, const QString& why);
    // An entry barrier that did not open, told to the driver and the staff.
    void tellEntryGateShut(const QString& plate, int camera);
    // A failed try of an owed barrier: an entry barrier owed without a fault
    // told is told now, once.
    void owedTryFailed(OwedBarrier& owed, bool entry);
    // 下A磅 / 下B磅 for the weighed truck of an earlier visit.
    void leaveEarlierTruck(const std::function<void(bool sent)>& finish);
    // OpenExitGate's command: True when it went out, whatever the answer.
    bool sendExitGate(std::function<void(bool opened)> done);
    // LeaveScale's work: `finish` gets whether the leave went through, at
    // most once, within the call or once a barrier answered.
    void leaveScale(const std::function<void(bool sent)>& finish);
    // A truck to let off whose exit barrier no camera tells: the staff are
    // told, naming the plate, to open it by hand.
    void tellExitByHand(const QString& plate);
    // The lane's truck was admitted over a load that no truck of the lane
    // holds (LaneTruck::behindUnknownLoad), and it is still that load.
    bool laneTruckBehindUnknownLoad() const;
    // The lane's entry camera read a plate: another truck before an entry
    // barrier that opened for the admitted truck, which has not come on, puts
    // the next load in doubt.
    void noteAnotherTruckAtEntry(int camera, const QString& plate);
    // A camera of the station read a plate: an owed entry barrier's truck, or
    // an admitted truck not come on yet, read at another camera than its own
    // no longer stands before its barrier (OwedBarrier and LaneTruck::readElsewhere).
    void noteOwedTruckRead(int camera, const QString& plate);
    // The admission's entry barrier answered (at once when it could not be sent).
    void entryGateAnswered(quint64 visit, const QString& plate, const QString& given, int camera, bool opened,
                           bool clearedWaiting);
    // The admission's entry barrier whose answer is out: its visit, and
    // whether the lane was cleared meanwhile with its truck still waiting.
    struct EntryAsk {
        quint64 visit = 0;
        bool clearedWaiting = false;
    };
    std::optional<EntryAsk> m_entryAsked;
    // A plate event that needs no second look, or that its second look
    // confirmed: the lane's waiting plate, admitted.
    void plateConfirmed(int camera, const QString& plate, const QString& picture);
public:
    // The lane's truck is on the scale unweighed, but its load is in doubt
    // (LaneTruck::loadInDoubt): it may be another truck's, and it is not weighed.
    bool laneTruckLoadInDoubt() const {
        const LaneTruck& t = m_lane.truck;
        return t.visit == m_lane.visit && t.place == TruckPlace::OnScale && t.loadInDoubt;
    }

private:
    // 下A磅 / 下B磅 for that load's truck: the lane's exit barrier.
    void leaveUnknownTruck(const std::function<void(bool sent)>& finish);
    void retryOwedGates();
    // Whether a try of an owed barrier may go out by itself now. An entry
    // barrier waits until the deck is known empty. An exit barrier goes out
    // only while the load on the scale is known to be its own truck's and
    // stands still (stable, three equal readings): after
    // an empty reading since that truck held it, the next truck may be on
    // the scale, and a truck that is off it needs no barrier. It then waits
    // for the staff's 下磅, its exit curtain, or its debt to end; the staff
    // are told once. When in doubt the barrier stays shut.
    bool owedGateMayOpen(const OwedBarrier& owed, bool entry) const;
    // 清 on a free lane: the truck of an earlier visit forgotten (why: how the staff said so).
    void forgetEarlierTruck(const QString& why);
    void scheduleGateRetry();
    // Where the lane's trucks are.
    void truckOnScale(const QString& why);
    // The lane's truck sent off with 下磅 before it came on is on the scale
    // now, sent off: told to the staff once (m_sentOffBeforeOnVisit).
    void tellSentOffCameOn();
    void truckOffScale(LaneTruck& truck, const QString& why);
    void truckGone(LaneTruck& truck, const QString& why);
    // A truck after a reading counted for it: off the scale, gone.
    void truckReading(LaneTruck& truck);
    void trucksAfterReading();

    MainScreenState& m_core;
    Lane& m_lane;
    LanePorts m_ports;
    // The plate whose admission look-up is running.
    std::optional<QString> m_lookupPlate;
    // The staff's answer for the plate they typed while the scale carried a
    // load that no truck of the lane held: whether it is that truck.
    std::optional<bool> m_typedTruckOnScale;
    // The waiting plate as the staff typed it with 改车牌 (empty: the waiting
    // plate is the camera's): no camera read it, so its retries open no barrier.
    QString m_typedWaitingPlate;
    // The lane's cameras whose last plate came while the scale carried a
    // load (or had not been read yet), until the scale reads empty: a truck
    // on the scale can be read at either end, so such a read tells nothing
    // of the way it faces.
    QList<int> m_readOverLoad;
    // A 改车牌 was refused while a weighing of the lane ran (WeighingEnded).
    bool m_plateChangeRefusedWhileWeighing = false;
    // Readings of an empty scale taken so far: whether the scale read empty while the staff typed a plate.
    quint64 m_emptyReadingsTaken = 0;
    // The visit whose truck was sent off with 下磅 before it came on (0: none):
    // told to the staff once it does come on.
    quint64 m_sentOffBeforeOnVisit = 0;
    // The visit whose truck was sent off with 下磅 behind its open entry
    // barrier before it came on, no barrier opened (0: none): an empty scale
    // does not tell it gone, it may still drive on.
    quint64 m_sentOffNotOnVisit = 0;
    // A plate that came while the scale had not been read yet.
    struct PlateAwaitingReading {
        QString plate;
        QString picture;
        int camera = NoCamera;
    };
    std::optional<PlateAwaitingReading> m_awaitingReading;
    // The camera of the admission whose look-up runs, and another plate it
    // read meanwhile (empty: none).
    int m_lookupCamera = NoCamera;
    QString m_plateReadDuringLookup;
    // The plate last refused as the other lane's truck, and the other lane's
    // visit then: told once, and that visit's truck put in doubt once.
    QString m_toldOtherLanes;
    quint64 m_toldOtherLanesVisit = 0;
    // The exit barrier command of a truck that is out (OpenExitGateForTruck).
    struct ExitAsk {
        quint64 visit = 0;
        QString plate;
        int exit = NoCamera;
        int entryCamera = NoCamera;
        bool weighed = false;    // the lane was weighed when it was sent
        bool beforeOn = false;   // the lane's truck had not come on the scale when it was sent
        quint64 earlierDebt = 0; // the earlier truck's exit debt at the same barrier
    };
    void exitGateAnswered(const ExitAsk& ask, bool opened, const std::function<void(bool opened)>& then);
    std::set<quint64> m_exitAsked; // the visits whose exit command is out
    // The visit in which 下磅's barrier for a load of no truck is out.
    std::optional<quint64> m_unknownExitAsked;
    std::function<void()> m_afterLateAnswer;
    void lateAnswerHandled() const;
    // Per camera, the plates it has read (a second look answers for the newest only).
    std::map<int, quint64> m_platesRead;
    // The plate read last at one of the lane's cameras whose second look is
    // still out: that camera is the one that read a plate last.
    struct LookOut {
        int camera = NoCamera;
        quint64 read = 0;
    };
    std::optional<LookOut> m_lookOut;
    int m_answersOut = 0; // barrier commands and second looks whose answer is still to come
    bool m_gateRetryPending = false;
    quint64 m_debts = 0; // debts made so far
    bool m_schedulingGateRetry = false;
    // Timers that fire after this object is gone find it expired.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// What the driver is told of a look-up of the plate that found no entry: the
// back-end's words when it answered (a refusal, or no entry), the failure
// rule's text or the network text when it did not.
QString LookupFailureText(const QString& plate, const TVCarWeightInfo& rec);

// The plate as the station keeps it: plates of "闽PT" have every "D" read as
// "0", and a yellow one of nine bytes ending in "1" loses that byte.
QString NormalisePlate(const QString& plate, const QString& colour);

} // namespace Station
