#pragma once
// The state of one weighbridge lane, defined once for both lanes. Lane A
// ("input" fields, plate cameras 1 and 11) and lane B ("output" fields,
// cameras 2 and 12) differ only in their LaneDescription.

#include "backend/UnitKestrom.h"

#include <QChar>
#include <QString>

#include <optional>

namespace Station {

// Camera ids as the plate-camera objects number them; 0 is "no camera".
inline constexpr int NoCamera = 0;

struct LaneDescription {
    int number;              // 1 lane A, 2 lane B: announce lane, plate-mailbox lane, exit-barrier lane
    QChar letter;            // 'A' or 'B', as the lane's texts name it
    QString fieldPrefix;     // "input" or "output"
    QString settingsPrefix;  // "a" or "b", the first letter of the lane's settings keys
    int leftCamera;          // 1 or 2
    int rightCamera;         // 11 or 12
    int leftCurtain;         // 1 or 3
    int rightCurtain;        // 2 or 4
    int leftMonitorChannel;  // 1 or 3
    int rightMonitorChannel; // 2 or 4
    // Clearing a weighed lane admits a different waiting plate at once (lane
    // B); otherwise the plate keeps waiting (lane A).
    bool clearAdmitsWaitingAfterWeighing = false;

    static const LaneDescription& A();
    static const LaneDescription& B();
    static const LaneDescription& forNumber(int number) { return number == 2 ? B() : A(); }

    bool ownsCamera(int camera) const { return camera == leftCamera || camera == rightCamera; }
    // The barrier at the other end from the entry camera; NoCamera without one.
    int exitCameraFor(int entryCamera) const;
    // The curtain at the other end from the entry camera; 0 without one.
    int exitCurtainFor(int entryCamera) const;
};

// A barrier the station owes a truck: its command was not acknowledged by the
// camera. Kept apart from the visit's state, so that the lane's reset and
// clearing leave it alone; it is settled by where its truck is (LaneTruck).
struct OwedBarrier {
    QString plate;              // the truck it is owed to
    int camera = NoCamera;      // the camera whose relay opens it; NoCamera: nothing owed
    int entryCamera = NoCamera; // the camera the truck came in through
    quint64 visit = 0;          // the lane's visit when it became owed
    quint64 debt = 0;           // tells this debt from an earlier one at a late acknowledgement
    bool asking = false;        // a try went out and its acknowledgement has not come back yet
    bool waiting = false;       // its tries wait for the scale (logged once until it is asked again)
    // Owed without a fault told (it waited behind another truck's load): the
    // first try that fails is told as a barrier that did not open.
    bool untold = false;
    // An entry barrier owed at an admission: the plate its camera read for
    // the truck. Once the camera reads another plate, another truck stands
    // in front of the barrier, and it is not opened for that one.
    QString atCamera;
    // Another camera of the station read its truck since: it no longer stands
    // in front of this barrier, which does not open until this one reads it again.
    bool readElsewhere = false;

    bool isOwed() const { return camera != NoCamera; }
    void clear() { *this = OwedBarrier{}; }
};

// Where a truck of the lane is, as the lane reads it from its scale and its
// curtains, never from what it sent to a camera. Two facts about a weighed
// truck are kept apart:
// - off the scale: the scale has read empty twice in a row since its
//   weighing. From then on the load on the scale is not that truck's, so the
//   truck admitted after it may be weighed and let on.
// - gone: past the exit. The exit curtain was passed with the scale empty, or
//   the scale read empty ten times since its weighing (a load pauses that
//   count, it does not start it again). Only then is its exit barrier no
//   longer owed.
enum class TruckPlace {
    Waiting,  // admitted, its entry barrier opened or owed, not yet on the scale
    OnScale,  // a load on the scale for two readings in a row, or its entry curtain broken with a load
    Weighed,  // its weighing recorded, its load still on the scale
    OffScale, // weighed, off the scale, not yet counted gone: its exit barrier may still be owed
    Gone,     // past the exit
};

// A truck of one lane visit and where it is.
//
// A truck the lane last saw on the scale, weighed or not, holds the load as
// its own until the scale has read empty twice in a row: should its visit end
// first (清, a reload, the finish at once after the weighing), it stays in the
// lane's care as the lane's earlier truck, and the next truck waits behind
// it. One empty reading while it holds the load puts that in doubt: what the
// scale carries after it may be the next truck.
struct LaneTruck {
    QString plate;
    quint64 visit = 0;
    int entryCamera = NoCamera;
    TruckPlace place = TruckPlace::Gone;
    int loadedReadings = 0;    // readings in a row with a load on the scale
    int emptyReadings = 0;     // readings in a row of an empty scale
    int emptySinceWeighed = 0; // readings of an empty scale since its weighing, in a row or not
    // The load may be another truck's: the scale read empty since it held the
    // load, or another plate was read before its open entry barrier while it
    // had not come on.
    bool loadInDoubt = false;
    // Admitted while the scale carried a load that no truck of the lane held:
    // that load is another truck's, and this truck counts the scale's
    // readings only from its first empty reading on.
    bool behindUnknownLoad = false;
    // The plate its camera read for it, where the bill names it otherwise
    // (the lane keeps the bill's plate): a later read of that plate is this truck.
    QString readAs;
    // The weight it was weighed at, in tonnes: a load that stands still at
    // another weight is not its load.
    std::optional<double> weighedAt;
    // Its entry barrier opened for it: until the lane sees it come on it may
    // be driving on, also after its visit was cleared.
    bool entryOpened = false;
    // Admitted and not come on yet, it was read at another camera of the
    // station since: it no longer stands before its entry barrier (until
    // its entry camera reads it again).
    bool readElsewhere = false;
    // Read or typed again while it stands weighed on the scale: told once.
    bool toldWeighedAgain = false;
    // Readings with a load in a row since the lane was done with it
    // (weighed, sent off, its weighing stopped), and whether the staff were
    // told that it still stands there.
    int loadedAfterDone = 0;
    bool toldStillOn = false;
    // A weighing of its visit that got no answer (Lane::unconfirmedWeighing),
    // kept while it holds the load after that visit ended: let on again from
    // the scale, it is weighed only as that weighing allows.
    std::optional<TVCarWeightInfo> unconfirmedWeighing;

    // Readings of an empty scale since its weighing after which a weighed truck has gone.
    static constexpr int EmptyReadingsGone = 10;
    // Readings of an empty scale in a row after which a weighed truck is off the scale.
    static constexpr int EmptyReadingsOffScale = 2;
    // Readings with a load in a row after which an admitted truck stands on the scale.
    static constexpr int LoadedReadingsOnScale = 2;
    // Readings with a load in a row after which a truck the lane is done with
    // is told as still on the scale: some two minutes at the scale's usual
    // 700 ms, far longer than a driver takes to take the ticket and drive
    // off. By then the load may as well be the next truck's, driven on in its
    // place at a like weight, which the lane's sensors cannot tell apart.
    static constexpr int LoadedReadingsStillOn = 180;
    // How far, in tonnes, the readings of one truck standing still on the
    // scale may lie from the weight it was weighed at: people climbing in or
    // out of the cab, wind and the scale's own division move them by a few
    // hundred kilograms at most, while two loaded trucks that the lane could
    // take for one another differ by tonnes. A stable load further off is
    // another truck's.
    static constexpr double StandingLoadSpread = 0.5;

    // Its load on the scale: on it unweighed, or weighed and not off it yet.
    bool onTheScale() const { return place == TruckPlace::OnScale || place == TruckPlace::Weighed; }
    bool weighed() const { return place == TruckPlace::Weighed || place == TruckPlace::OffScale; }
    bool there() const { return place != TruckPlace::Gone; }
    // The plate is this truck's, as the bill or as its camera named it.
    bool isPlate(const QString& p) const {
        return !p.isEmpty() && (plate.compare(p, Qt::CaseInsensitive) == 0 ||
                                (!readAs.isEmpty() && readAs.compare(p, Qt::CaseInsensitive) == 0));
    }
};

// What the lane knows of its deck, from its readings, its curtains and the
// staff's answers: an empty scale, the load of a named truck, or a load it
// cannot tell (the scale not read since a start or a reload, the load of a
// truck in doubt, a load no truck of the lane holds). Where it
// cannot tell, the lane does what is safe either way: no barrier opens and no
// weighing is made on a guess.
struct DeckKnowledge {
    enum class State { Empty, TruckLoad, Unknown };
    // HolderInDoubt: the load may no longer be its truck's (LaneTruck::loadInDoubt).
    // SentOff: the staff sent the lane's truck off unweighed (下磅, Lane::leave):
    // whatever the scale carries in that visit is weighed as nobody's.
    enum class Doubt { None, NotRead, HolderInDoubt, LoadOfNoTruck, SentOff };

    State state = State::Unknown;
    Doubt doubt = Doubt::NotRead;
    QString plate;     // the truck whose load it is (TruckLoad), or the one last holding it (Unknown)
    quint64 visit = 0; // that truck's visit

    bool isEmpty() const { return state == State::Empty; }
    bool isLoadOf(const QString& p) const {
        return state == State::TruckLoad && plate.compare(p, Qt::CaseInsensitive) == 0;
    }
    // The lane log's words for it.
    QString text() const;
};

// Every field of a lane. The comments give lane A's and lane B's names as the
// station's screens and logs know them.
struct Lane {
    explicit Lane(const LaneDescription& d) : description(&d) {}

    const LaneDescription* description;

    // Admitted truck; an empty plate means the lane is free.
    QString admittedPlate;      // edt_carNo_input / edt_carNo_output
    QString admittedPicture;    // Edt_carNo_inputImage / Edt_carNo_outputImage
    int entryCamera = NoCamera; // inputCamera / outputCamera

    // The last recognised or typed plate: the waiting plate.
    QString waitingPlate;      // edt_inputPlate / edt_outputPlate
    QString waitingPicture;    // Edt_inputPlateImage / Edt_outputPlateImage
    QString parkedPlate;       // Edt_inputPlateLast / edt_outputPlateLast
    int lastCamera = NoCamera; // inputLastCamera / outputLastCamera

    // Phase: the arrive or leave caption, "已完成" or empty.
    QString phase; // lbl_inputPlate / lbl_outputPlate
    // The bill entry found for the plate.
    QString tableCode; // lbl_inputPlateTableCode / lbl_outputPlateTableCode
    QString billId;    // lbl_inputPlateBillId / …
    QString entryId;   // lbl_inputPlateEntryId / …
    QString carFlag;   // lbl_inputPlateFlag / …

    // The phase the admission (or the plate change) looked up: a weighing of
    // this visit records that phase only.
    QString admittedPhase;
    // A look-up showed the bill moved on without a weighing recorded by this
    // lane (an answer lost on the way): this visit records nothing more, and
    // the light-curtain timer frees the lane as for a truck sent off.
    bool weighingStopped = false;
    // The entry as sent with the last weighing call of this visit that did not
    // report the weighing recorded: the back-end may hold it all the same.
    std::optional<TVCarWeightInfo> unconfirmedWeighing;

    bool done = false;  // inputDone / outputDone: weighing completed
    bool leave = false; // inputLeave / outputLeave: sent off the scale without a weighing
    // A plate typed over a visit whose truck the staff sent off, with a bill
    // entry of its own: the readings taken until then (this many) may be of
    // the truck sent off, so this truck's load is weighed only once the scale
    // has settled on readings taken after them.
    std::optional<quint64> loadReadFrom;

    // Scale readings in tonnes, newest first.
    QString weightValue;      // Edt_weightValue / Edt_weightValue11
    QString weightValue2;     // Edt_weightValue2 / Edt_weightValue12
    QString weightValue3;     // Edt_weightValue3 / Edt_weightValue13
    QString weightDisplay;    // StaticText_AutoGetWeight / StaticText_AutoGetWeight2
    bool stableLight = false; // Shape1 / Shape2: lime when True, yellow otherwise
    // False while the newest reading stands for a failed reading (shown as
    // 0.001): the scale then never counts as empty.
    bool weightValid = true;
    // The last reading that did not fail showed a load (none since the
    // start or the last reload: false). Failed readings in between leave
    // that load where it was.
    bool lastValidReadingLoaded = false;
    // Every reading since the last reload (the start's included) failed: the
    // load is as unknown as before the first reading.
    bool onlyFailedReadings = false;
    // Readings taken so far (each tick that read the scale, or took the test
    // weight, adds one; a tick that read nothing adds none).
    quint64 readingsTaken = 0;
    QString weightTaken;                         // Edt_arriveWeigh / Edt_leaveWeigh
    QString testWeight = QStringLiteral("0.00"); // inputTestWeight / outputTestWeight, kg; "0.00" none

    // Monitor snapshots and their uploaded addresses.
    QString imageLeft;     // Edt_aImageLeft / Edt_bImageLeft
    QString imageRight;    // Edt_aImageRight / Edt_bImageRight
    QString imageLeftUrl;  // Edt_aImageLeftUrl / Edt_bImageLeftUrl
    QString imageRightUrl; // Edt_aImageRightUrl / Edt_bImageRightUrl

    // The last successful bill weighing, kept for reprints; a fresh record (code -1) when none.
    TVCarWeightInfo weighInfo; // inputWeighInfo / outputWeighInfo

    int ticks = 0;                           // inputTicks / outputTicks: light-curtain timer ticks
    QString likeCount = QStringLiteral("0"); // inputLikeCount / outputLikeCount: look-up retries done

    // Light curtains: state of this tick ("1" signal) and latch ("1" once seen).
    QString leftCurtainState = QStringLiteral("0");  // raster1State / raster3State
    QString rightCurtainState = QStringLiteral("0"); // raster2State / raster4State
    QString leftCurtainLatch = QStringLiteral("0");  // raster1Latch / raster3Latch
    QString rightCurtainLatch = QStringLiteral("0"); // raster2Latch / raster4Latch
    // The lane's curtains are read from the PLC, but its last read failed: the
    // states "0" stand for nothing seen, not for clear curtains.
    bool curtainsUnknown = false;
    // The states came from a PLC read whose answered try was sent once this
    // many scale readings were taken (the tries before it, and their pauses,
    // do not age them); nothing when no PLC read delivered them. States taken
    // before the readings a weighing settles on may show the curtains as they
    // were before the truck moved into one.
    std::optional<quint64> curtainsReadFrom;
    // The scale readings taken when a PLC read last brought states other
    // than the read before it: readings up to then may show a truck where it
    // stood before it moved.
    std::optional<quint64> curtainsChangedAt;
    // The earlier truck's exit-curtain latch ended a debt: it ends no other
    // until the curtain shows a signal again (a new passage).
    bool exitPassageSpent = false;

    // The plate whose admission look-up runs (empty: none), for the other
    // lane to see that this one is about to take the truck.
    QString lookingUp;
    // That plate was read meanwhile at another camera of the station (either
    // lane's): its truck no longer stands before the barrier it is looked up for.
    bool lookingUpReadElsewhere = false;
    // A truck whose entry barrier opened and whose visit was cleared before
    // the lane saw it come on: it may still be driving on, so the next load
    // is nobody's until the staff say whose it is. Ends once the scale has
    // carried a load since.
    QString mayBeDrivingOn;
    bool mayBeDrivingOnLoaded = false; // the scale has carried a load since
    int mayBeDrivingOnEmpty = 0;       // empty readings in a row after that load
    // A load on the free lane that no truck of the lane holds: readings in a
    // row, and whether the staff were told of it.
    int loadOfNoTruckReadings = 0;
    bool loadOfNoTruckTold = false;
    bool loadOfNoTruckToldUnread = false; // told while the readings failed: told again once they show it

    // Re-entry guards.
    bool weighBusy = false;  // inputWeighBusy / outputWeighBusy
    bool likeBusy = false;   // inputLikeBusy / outputLikeBusy
    bool buttonBusy = false; // inputButtonBusy / outputButtonBusy
    bool weighing = false;   // a weighing of this lane runs (look-up, snapshots, bill step, ticket)

    // BtnDownA / BtnDownB: red once the driver was sent off, blue again after the reset.
    bool downButtonRed = false;

    // Each admission and each reset starts a new visit; code that continues
    // after a wait (a back-end call, a box, a delay) checks that the visit it
    // began in is still the lane's visit.
    quint64 visit = 0;

    // The admitted truck's entry barrier (owed while the lane holds that
    // visit unweighed and the truck has not arrived on the scale) and the
    // weighed truck's exit barrier (owed until it opens or the truck has
    // gone, or its exit curtain was passed with a load on the scale; off the
    // scale is not enough).
    OwedBarrier owedEntry;
    OwedBarrier owedExit;

    // The truck of the lane's visit, and the weighed truck of an earlier
    // visit that has not gone after the lane was cleared or finished at once
    // (过磅完成自动清空): until it is off the scale the scale's load is that
    // truck's, and until it has gone its exit barrier may be owed.
    LaneTruck truck;
    LaneTruck earlierTruck;

    bool isFree() const { return admittedPlate.trimmed().isEmpty(); }
    // The scale has been read since the start or the last reload (which clears
    // the readings): until then its load is unknown, not empty.
    bool scaleRead() const { return !weightValue.trimmed().isEmpty(); }
};

// How a curtain's button shows it: a signal in this tick, a signal seen since
// the lane was reset, or neither.
enum class CurtainLight { None, Seen, Signal };
inline CurtainLight CurtainColour(const QString& state, const QString& latch) {
    if (state == QLatin1String("1")) {
        return CurtainLight::Signal;
    }
    return latch == QLatin1String("1") ? CurtainLight::Seen : CurtainLight::None;
}

} // namespace Station
