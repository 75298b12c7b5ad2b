/*
 * Runs one truck's weighing on lane A from the request to ticket and barrier. RecordWeighLaneA
 * opens a Run, precheck tests the lane and asks the backend for the plate's open weighing, and
 * afterLookup hands over to firstWeighing, secondWeighing or ownEntry; finish ends the run and
 * reports the result. m_run admits one weighing at a time and gives stillOn the truck to compare
 * with the lane after calls that may let events run. m_visit outlives the run and remembers a save
 * or update that was not confirmed, so that a retry in the same visit checks the backend before it
 * records anything.
 */
#include "flows/LaneAFlows.h"

#include "backend/UnitOrvane.h"
#include "backend/UnitOrvane_BaseWeightDetail.h"
#include "foundation/JsonUtil.h"
#include "foundation/NumberFormat.h"
#include "foundation/velkLogUnit.h"
#include "foundation/velkToolUnit.h"
#include "station/core/Prompts.h"
#include "transfer/UnitInternalTransfer_WhWeigh.h"

#include <exception>
#include <optional>

namespace flows {

using namespace UnitOrvane_BaseWeight;
using Station::FlowTicket;
using Station::FlowTicketRecords;

namespace {

const QString kSignal = QStringLiteral("1");
const QString kClear = QStringLiteral("0");
const QString kHeadBeyond = QStringLiteral("车头超出光栅，请向后一点");
const QString kTailNotThrough = QStringLiteral("车尾未通过光栅，请向前一点");
const QString kFirstPhase = QStringLiteral("一期");
const QString kSecondPhase = QStringLiteral("二期");
const QString kVehicle = QStringLiteral("0");
const QString kShip = QStringLiteral("1");
// Must read the same as kScrapArrive in InsideWeighFlows.cpp, which CarIronArriveLaneA stores; a
// difference would send a returning scrap truck past scrapGate into the plain exit.
const QString kScrapArrive = QStringLiteral("12车评铁");
const QString kPlainLeave = QStringLiteral("00无");
const QString kGpsPicture = QStringLiteral("/image/pelta_gps.png");
const QString kFlowLog = QStringLiteral("cardWeighLaneA");

bool sameText(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString what(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

// One weighing record of a page answer's data.list.
bool weighingFromItem(const JsonUtil::Json& item, TOVBaseWeight& w) {
    // Returns true only for a record with an id. A list item that is not an object leaves w
    // untouched, and afterLookup relies on that: it tests the id, not the return value.
    if (!item.is_object()) {
        return false;
    }
    const auto t = [&item](const char* key) { return JsonUtil::text(item, key); };
    w.id = t("id");
    w.carNo = t("carNo");
    w.arriveNo = t("arriveNo");
    w.arriveSerial = t("arriveSerial");
    w.arriveType = t("arriveType");
    w.arriveTime = t("arriveTime");
    w.arriveWeighAmount = t("arriveWeighAmount");
    w.arriveWeighTime = t("arriveWeighTime");
    w.arriveImage = t("arriveImage");
    w.leaveImage = t("leaveImage");
    w.leaveNo = t("leaveNo");
    w.leaveSerial = t("leaveSerial");
    w.leaveTime = t("leaveTime");
    w.leaveWeighTime = t("leaveWeighTime");
    w.leaveWeighAmount = t("leaveWeighAmount");
    w.loadometerNo1 = t("loadometerNo1");
    w.loadometerName1 = t("loadometerName1");
    w.loadometerNo2 = t("loadometerNo2");
    w.loadometerName2 = t("loadometerName2");
    w.nfcId = t("nfcId");
    w.nfcUuid = t("nfcUuid");
    w.tFlag = t("tFlag");
    w.externalCode = t("externalCode");
    return !w.id.trimmed().isEmpty();
}

} // namespace

// Matches anywhere in the plate after trimming and raising to upper case, so 闽pt12 counts as
// internal. When such a plate comes without a card, firstWeighing treats it by its own set of
// tMark rules.
bool IsInternalPlate(const QString& plate) {
    return plate.trimmed().toUpper().contains(QStringLiteral("闽PT"));
}

// Takes the first entry of result.list from the raw reply CheckDeliveryNote handed out. A reply
// that does not parse, or a missing or empty list, returns false with deliver unchanged.
bool DeliveryNoteFromAnswer(const QString& answer, TITWhDeliver& deliver) {
    const JsonUtil::ParseResult parsed = JsonUtil::parse(answer);
    if (!parsed.ok) {
        return false;
    }
    const JsonUtil::Json* list = JsonUtil::member(parsed.value, "result.list");
    if (list == nullptr || !list->is_array() || list->empty()) {
        return false;
    }
    return UnitInternalTransfer_WhDeliver::ITWhDeliverFromJSON(deliver, list->front());
}

// What one lane visit recorded whose answer did not say success.
struct LaneAFlows::Visit {
    // visit and plate say whom the two fields below belong to; afterLookup empties the whole
    // record when either differs from the truck being weighed.
    quint64 visit = 0;
    QString plate;
    QString entrySerial; // the serial of a first weighing sent in this visit
    QString exitId;      // the record of a second weighing sent in this visit
};

// State of one weighing attempt, shared by m_run and the snapshot callback, so it lives until the
// last of them lets go. card is borrowed, not owned: only a run with a card id dereferences it,
// and such a run ends before RecordWeighLaneA returns.
struct LaneAFlows::Run {
    LaneATruck truck;
    QString arriveType;
    QString nfcId;
    QString nfcUuid;
    QString isTare;
    TITNFCMaterial* card = nullptr;
    bool strict = true;
    Done done;
    bool ended = false;
    TOVBaseWeight open; // the plate's open weighing
    QString serial;     // of this weighing

    bool withCard() const { return !nfcId.trimmed().isEmpty(); }
};

LaneAFlows::LaneAFlows(Station::LaneWeighing& laneA, FlowPorts ports)
    : m_weighing(laneA), m_ports(ports), m_visit(std::make_unique<Visit>()) {}

// Defined here because Visit is complete only in this file, and unique_ptr needs the complete type
// to delete it.
LaneAFlows::~LaneAFlows() = default;

// ---- CardWeighing ----------------------------------------------------------------------------------------------

LaneATruck LaneAFlows::CurrentTruck() const {
    return {lane().admittedPlate.trimmed(), lane().visit};
}

// Plate and visit must both match, so the same plate under another visit number does not count. An
// empty plate is not current whatever the lane holds.
bool LaneAFlows::IsCurrent(const LaneATruck& truck) const {
    return !truck.plate.isEmpty() && truck.visit == lane().visit && truck.plate == lane().admittedPlate.trimmed();
}

void LaneAFlows::SetFormOpen(quint64 visit, bool open) {
    if (open) {
        m_weighing.holdVisit(visit);
    } else {
        m_weighing.releaseVisit(visit);
    }
}

QString LaneAFlows::Message() const {
    return m_weighing.control().core().messageText;
}

// Synchronous form of the call further down. Without a card, done may run only after this returns,
// while snapshots are still uploading; the caller then gets false although the weighing goes on.
// The result sits in a shared_ptr so that a late callback still writes into live memory.
bool LaneAFlows::RecordWeighLaneA(const LaneATruck& truck, const QString& arriveType, const QString& nfcId,
                                  const QString& nfcUuid, const QString& isTare, TITNFCMaterial* card, bool strict) {
    auto result = std::make_shared<std::optional<bool>>();
    RecordWeighLaneA(truck, arriveType, nfcId, nfcUuid, isTare, card, strict, [result](bool ok) { *result = ok; });
    return result->value_or(false);
}

// ---- the lane's screen and devices -----------------------------------------------------------------------------

void LaneAFlows::memo(const QString& text) {
    if (Station::TalkPort* talk = control().ports().talk) {
        talk->MemoLog(text);
    }
}

void LaneAFlows::speak(const QString& text) {
    if (Station::TalkPort* talk = control().ports().talk) {
        talk->VoiceSpeak(text);
    }
}

void LaneAFlows::announce(const QString& text, int laneNumber) {
    if (Station::TalkPort* talk = control().ports().talk) {
        talk->AnnounceLane(text, laneNumber);
    }
}

// Writes only to the camera the truck entered at, and does nothing while that camera is unknown or
// closed.
void LaneAFlows::led(const QString& text) {
    const int camera = lane().entryCamera;
    Station::PlateCameraPort* cameras = control().ports().cameras;
    if (camera != Station::NoCamera && cameras != nullptr && cameras->isOpen(camera)) {
        cameras->showLedText(camera, text);
    }
}

void LaneAFlows::SetMessage(const QString& text) {
    core().messageText = text.trimmed();
    if (m_ports.screen != nullptr) {
        m_ports.screen->messageChanged();
    }
}

void LaneAFlows::show(const QString& text) {
    SetMessage(text);
    led(text.trimmed());
    speak(text.trimmed());
}

void LaneAFlows::showOutcome(const TOVBaseWeight& weigh) {
    show(weigh.msg);
}

void LaneAFlows::openBarrier() {
    control().OpenExitGateForTruck();
}

// Closes the lane for this truck: precheck refuses a further weighing while done is set. With
// saved null, inputBaseWeight keeps its old value and the calling flow may set it itself.
void LaneAFlows::markDone(const TOVBaseWeight* saved) {
    Station::Lane& l = lane();
    l.done = true;
    l.phase = Station::PhaseDone;
    control().TruckWeighed();
    if (saved != nullptr) {
        core().inputBaseWeight = *saved;
    }
    if (m_ports.screen != nullptr) {
        m_ports.screen->laneChanged(l.description->number);
    }
}

// Marks the lane done before printing, so a failed print does not lead to a second weighing. The
// member pointer picks the arrive or leave time for the ticket. The result has three values: true
// or false for the print, and nullopt when the truck changed meanwhile, in which case the caller
// must leave barrier, screen and voice alone.
std::optional<bool> LaneAFlows::printSaved(TOVBaseWeight& weigh, QString TOVBaseWeight::*when, FlowTicket ticket,
                                           const QString& step) {
    markDone(&weigh);
    weigh.printTime = weigh.*when;
    weigh.reprintMark.clear();
    FlowTicketRecords records;
    records.weigh = &weigh;
    const bool printed = printTicket(ticket, records);
    if (!stillOn(step)) {
        return std::nullopt;
    }
    return printed;
}

void LaneAFlows::printFailed(const TOVBaseWeight& weigh, const QString& text) {
    SetMessage(weigh.msg);
    led(text);
    speak(text);
}

bool LaneAFlows::printTicket(FlowTicket ticket, const FlowTicketRecords& records) {
    if (m_ports.tickets == nullptr) {
        velkLogUnit::WriteErrorLog(Station::FlowTicketName(ticket) + QStringLiteral(": 没有打印"));
        if (records.weigh != nullptr) {
            records.weigh->msg = Station::FlowTicketName(ticket) + QStringLiteral("打印失败");
        }
        return false;
    }
    return m_ports.tickets->print(ticket, records);
}

// For a step in another system that failed while the weighing itself stands. The fail log gets
// what is needed for entry by hand, on each call; msg gets LinkFailedText once, however many steps
// fail.
void LaneAFlows::linkFailed(TOVBaseWeight& weigh, const QString& step, const QString& request) {
    velkLogUnit::WriteFailLog(step + QStringLiteral("失败,请手工录入 车号:") + weigh.carNo.trimmed() +
                              QStringLiteral(" 称重id:") + weigh.id.trimmed() + QStringLiteral(" ") + request);
    memo(step + QStringLiteral("失败 ") + weigh.carNo.trimmed());
    if (!weigh.msg.contains(LinkFailedText)) {
        weigh.msg += LinkFailedText;
    }
}

// Asked after calls during which the scale may have changed hands. On false the lane belongs to
// another truck: the caller must stop touching phase, barrier, screen and voice, and choose its
// return value by what is already recorded.
bool LaneAFlows::stillOn(const QString& where) {
    // A sub-flow called outside a dispatch holds no truck to check.
    if (m_run == nullptr || IsCurrent(m_run->truck)) {
        return true;
    }
    const QString plate = m_run != nullptr ? m_run->truck.plate : QString();
    velkLogUnit::WriteLogTo(where + QStringLiteral(": 地磅A已换车,停止 车号:") + plate, kFlowLog);
    memo(where + QStringLiteral(": 地磅A已换车 ") + plate);
    return false;
}

bool LaneAFlows::billWeighingRuns(const QString& where) {
    if (!m_weighing.weighing()) {
        return false;
    }
    SetMessage(LaneBusyText);
    speak(LaneBusyText);
    velkLogUnit::WriteLogTo(where + QStringLiteral(": 地磅A正在称重,未开始 车号:") + lane().admittedPlate.trimmed(),
                            kFlowLog);
    return true;
}

// True means the weighbridge number is blank. This only logs, so the caller has to tell the
// driver.
bool LaneAFlows::deviceRecordMissing(const QString& where) {
    if (!UnitOrvane::Loadometer.loadometerNo.trimmed().isEmpty()) {
        return false;
    }
    velkLogUnit::WriteLogTo(
        where + QStringLiteral(": 设备档案没有地磅编号,未过磅 车号:") + lane().admittedPlate.trimmed(), kFlowLog);
    return true;
}

// ---- the dispatcher --------------------------------------------------------------------------------------------

void LaneAFlows::RecordWeighLaneA(const LaneATruck& truck, const QString& arriveType, const QString& nfcId,
                                  const QString& nfcUuid, const QString& isTare, TITNFCMaterial* card, bool strict,
                                  Done done) {
    // The checks up to IsCurrent end in done(false) without creating a Run. This one puts nothing
    // on screen or voice, so the messages of the first weighing stay.
    if (m_run != nullptr) {
        // A second swipe while the first one's calls let events run.
        velkLogUnit::WriteLogTo(QStringLiteral("过磅进行中,忽略重复刷卡 车号:") + truck.plate, kFlowLog);
        if (done) {
            done(false);
        }
        return;
    }
    if (billWeighingRuns(QStringLiteral("地磅A称重记录"))) {
        if (done) {
            done(false);
        }
        return;
    }
    if (m_ports.tickets != nullptr && m_ports.tickets->busy()) {
        // The ticket of this weighing could not come out until the one being
        // made has: nothing is weighed now, the driver swipes again.
        SetMessage(Station::OtherTicketPrintingText);
        speak(Station::OtherTicketPrintingText);
        if (done) {
            done(false);
        }
        return;
    }
    if (!IsCurrent(truck)) {
        show(TruckChangedText);
        velkLogUnit::WriteLogTo(QStringLiteral("称重的车辆已不在地磅A 车号:") + truck.plate, kFlowLog);
        if (done) {
            done(false);
        }
        return;
    }
    auto run = std::make_shared<Run>();
    run->truck = truck;
    run->arriveType = arriveType;
    run->nfcId = nfcId;
    run->nfcUuid = nfcUuid;
    run->isTare = isTare;
    run->card = card;
    run->strict = strict;
    run->done = std::move(done);
    // From this line stillOn has a truck to compare and a second request is turned away, until
    // finish clears it. Each way out must therefore go through finish.
    m_run = run;
    try {
        if (!precheck(*run)) {
            finish(run, false);
            return;
        }
        if (run->withCard()) {
            afterLookup(run);
            return;
        }
        // Weighings without a card take and upload the lane's snapshots first.
        std::weak_ptr<bool> alive = m_alive;
        // The answer may come after this call has returned. alive is tested before any member is
        // used, because this object may be gone by then, and run is captured by value so that it
        // outlives m_run. The surrounding try no longer covers a late answer, which is why
        // afterLookup has its own.
        m_weighing.UploadSnapshots([this, alive, run](bool ok) {
            if (alive.expired() || run->ended) {
                return;
            }
            if (!ok) {
                announce(SnapshotFailedText, Station::AnnounceLaneA);
                finish(run, false);
                return;
            }
            if (!stillOn(QStringLiteral("上传图片"))) {
                finish(run, false);
                return;
            }
            afterLookup(run);
        });
    } catch (const std::exception& e) {
        velkLogUnit::WriteErrorLog(QStringLiteral("RecordWeighLaneA: ") + what(e));
        finish(run, false);
    } catch (...) {
        velkLogUnit::WriteErrorLog(QStringLiteral("RecordWeighLaneA: unknown error"));
        finish(run, false);
    }
}

// Runs done at most once, though several paths may try to end the same run. m_run is cleared
// before done is called, so the callback can start the next weighing at once.
void LaneAFlows::finish(const std::shared_ptr<Run>& run, bool ok) {
    if (run->ended) {
        return;
    }
    run->ended = true;
    if (m_run == run) {
        m_run.reset();
    }
    if (run->done) {
        run->done(ok);
    }
}

// Goes from the lane's own state to the backend look-up and stops at the first refusal. On true,
// weightTaken holds the reading to record and run.open the plate's weighing in the yard, with a
// blank id if there is none.
bool LaneAFlows::precheck(Run& run) {
    Station::Lane& l = lane();
    SetMessage(QString());
    const TOVBaseLoadometer& device = UnitOrvane::Loadometer;
    if (l.done) {
        openBarrier();
        announce(AlreadyWeighedText + device.loadometerNo + QStringLiteral("地磅"), Station::AnnounceLaneA);
        return false;
    }
    // Every weighing record carries this station's weighbridge number.
    if (deviceRecordMissing(QStringLiteral("地磅A称重记录"))) {
        show(Station::BackendMissingText);
        return false;
    }
    // The load is not this truck's on what the lane knows: the truck weighed
    // before it is not off the scale yet, its load is in doubt, or the staff
    // sent it off unweighed.
    if (const std::optional<QString> refusal = m_weighing.LoadRefusal()) {
        show(*refusal);
        return false;
    }
    if (m_weighing.CurtainsUnreadable()) {
        show(Station::CurtainsUnreadableText);
        return false;
    }
    if (control().settings().rasterEnabled) {
        // One curtain signalling and the other clear means the truck overhangs on one side. Left
        // at "1" and right at "0" for a truck that came in on the left is its tail, so it is told
        // to move forward; for one that came in on the right the same states mean its head, and it
        // is told to back up.
        const bool first = l.leftCurtainState == kSignal && l.rightCurtainState == kClear;
        const bool second = l.rightCurtainState == kSignal && l.leftCurtainState == kClear;
        // Seen from the exit barrier: a truck that came in at the lane's left
        // camera leaves at its right one, and the curtains change places.
        const bool enteredLeft = l.entryCamera == l.description->leftCamera;
        QString text;
        if (first) {
            text = enteredLeft ? kTailNotThrough : kHeadBeyond;
        } else if (second) {
            text = enteredLeft ? kHeadBeyond : kTailNotThrough;
        }
        if (!text.isEmpty()) {
            show(text);
            return false;
        }
    }
    const QString reading = l.weightValue.trimmed();
    if (NumberFormat::toDouble(reading) < core().minWeight) {
        show(reading + QStringLiteral("当前重量低于最小值") + QString::number(core().minWeight));
        return false;
    }
    // The three samples must agree as text, not as numbers: 12.5 and 12.50 count as unsteady.
    if (!sameText(l.weightValue, l.weightValue2) || !sameText(l.weightValue, l.weightValue3)) {
        show(reading + QStringLiteral("地磅重量未稳定,请稍等5秒后重复操作"));
        return false;
    }
    // Frozen here because the live reading can move while snapshots upload and the backend
    // answers. Both weighings record weightTaken, not weightValue.
    l.weightTaken = reading;
    velkLogUnit::WriteLogTo(QStringLiteral("称重当前重量: ") + reading + QStringLiteral(" 车牌号: ") + run.truck.plate +
                                QStringLiteral(" 地磅编号: ") + device.loadometerNo,
                            QStringLiteral("velkCommLog"));
    run.open = TOVBaseWeight();
    run.open.carNo = run.truck.plate;
    const bool answered = OVGetInYard(run.open);
    if (!stillOn(QStringLiteral("查询在场车辆"))) {
        return false;
    }
    // No answer must not pass for "not in the yard": afterLookup takes a blank open id as a first
    // weighing and could open a second entry for a truck already inside.
    if (!answered) {
        SetMessage(Station::NetworkFailedText);
        speak(Station::NetworkFailedText);
        return false;
    }
    return true;
}

// Settles what earlier attempts of this visit may have left in the backend before anything new is
// sent, then picks first or second weighing by whether the plate has an open record. It ends the
// run on each path, exceptions included, so the snapshot callback can call it directly.
void LaneAFlows::afterLookup(const std::shared_ptr<Run>& run) {
    bool ok = false;
    try {
        Visit& v = *m_visit;
        if (v.visit != run->truck.visit || v.plate != run->truck.plate) {
            v = Visit();
            v.visit = run->truck.visit;
            v.plate = run->truck.plate;
        }
        const QString openId = run->open.id.trimmed();
        // An earlier update went unconfirmed. If the same id is still open, the update may be sent
        // again; otherwise it may have taken effect. With exitId 7, an open id of 7 goes on to
        // secondWeighing, while a blank or different id stops here.
        if (!v.exitId.isEmpty() && openId != v.exitId) {
            // The second weighing sent in this visit may have been recorded:
            // no new entry for this visit.
            show(UpdateUnknownText);
            velkLogUnit::WriteFailLog(QStringLiteral("出场过磅结果未知,请核对 车号:") + run->truck.plate +
                                      QStringLiteral(" 称重id:") + v.exitId);
            finish(run, false);
            return;
        }
        // An earlier save went unconfirmed. An open record is taken as that entry only if its
        // arriveSerial matches; with nothing open, the page query searches by plate and serial. A
        // hit goes to ownEntry, which prints instead of weighing; without one the run goes on
        // below.
        if (!v.entrySerial.isEmpty()) {
            TOVBaseWeight found;
            if (!openId.isEmpty()) {
                if (run->open.arriveSerial.trimmed() == v.entrySerial) {
                    found = run->open;
                }
            } else {
                TOVBaseWeight query;
                query.carNo = run->truck.plate;
                query.arriveSerial = v.entrySerial;
                QString reply;
                OVGetBaseWeightPage(query, 1, 50, reply);
                if (!stillOn(QStringLiteral("查询本次进场记录"))) {
                    finish(run, false);
                    return;
                }
                const JsonUtil::ParseResult parsed = JsonUtil::parse(reply);
                if (!parsed.ok || !JsonUtil::codeNumberIsZero(parsed.value)) {
                    SetMessage(Station::NetworkFailedText);
                    speak(Station::NetworkFailedText);
                    finish(run, false);
                    return;
                }
                const JsonUtil::Json* list = JsonUtil::member(parsed.value, "data.list");
                if (list != nullptr && list->is_array() && !list->empty()) {
                    weighingFromItem(list->front(), found);
                }
            }
            if (!found.id.trimmed().isEmpty()) {
                ok = ownEntry(*run, found);
                finish(run, ok);
                return;
            }
        }
        // A repeated first weighing sends the serial of the unconfirmed save again, so one look-up
        // by serial covers both attempts.
        run->serial = v.entrySerial.isEmpty() ? velkToolUnit::NewGuidNoBraces() : v.entrySerial;
        ok = openId.isEmpty() ? firstWeighing(*run) : secondWeighing(*run);
    } catch (const std::exception& e) {
        velkLogUnit::WriteErrorLog(QStringLiteral("RecordWeighLaneA: ") + what(e));
        ok = false;
    } catch (...) {
        velkLogUnit::WriteErrorLog(QStringLiteral("RecordWeighLaneA: unknown error"));
        ok = false;
    }
    finish(run, ok);
}

// Notes the serial before sending, so that a failure or an exception leaves it in m_visit for
// afterLookup to search by. Only a confirmed save clears it. A flow that saves a first weighing
// should go through here rather than call OVSaveBaseWeight itself, or a retry has nothing to
// search for and could enter the truck twice.
bool LaneAFlows::saveEntry(TOVBaseWeight& weigh) {
    Visit& v = *m_visit;
    v.entrySerial = weigh.arriveSerial.trimmed();
    const bool ok = OVSaveBaseWeight(weigh);
    if (ok) {
        v.entrySerial.clear();
    }
    return ok;
}

// The exit counterpart of saveEntry, keyed by the record's id: noted before the call, and compared
// with the open id on the next attempt.
bool LaneAFlows::updateExit(TOVBaseWeight& weigh) {
    Visit& v = *m_visit;
    v.exitId = weigh.id.trimmed();
    const bool ok = OVUpdateBaseWeight(weigh);
    // An update that failed may still have been recorded: only a look-up that
    // finds the weighing open again lets this visit weigh it out.
    if (ok) {
        v.exitId.clear();
    }
    return ok;
}

bool LaneAFlows::ownEntry(Run&, TOVBaseWeight& found) {
    // The entry this visit sent was recorded although its answer said
    // otherwise: the lane is done with it, and it is not weighed out now.
    m_visit->entrySerial.clear();
    lane().phase = core().captionArrive;
    // tFlag "2" is an entry whose leave side was filled in the same pass, so it takes the leave
    // time and, for a vehicle transfer, the full ticket instead of the gross one.
    const bool complete = found.tFlag.trimmed() == QLatin1String("2");
    const QString type = found.arriveType.trimmed();
    found.printTime = complete ? found.leaveWeighTime : found.arriveWeighTime;
    found.reprintMark.clear();
    markDone(&found);
    FlowTicket ticket = FlowTicket::Arrive;
    // The objects the first attempt filled are gone, so the ticket's data is rebuilt from the
    // saved weighing alone; what that does not hold, such as the goods, stays blank.
    TITWhInsideWeigh inside;
    inside.idCard = found.nfcUuid;
    inside.carNo = found.carNo;
    inside.InWeighNo = found.externalCode;
    inside.InGrossWeigh = found.arriveWeighAmount;
    inside.InTareWeigh = found.leaveWeighAmount;
    TITWhWeigh yard;
    yard.carNumber = found.carNo;
    yard.deliverNo = found.externalCode;
    yard.arriveWeigh = found.arriveWeighAmount;
    FlowTicketRecords records;
    records.weigh = &found;
    if (sameText(type, core().arriveTypeInsideWeigh)) {
        ticket = complete ? FlowTicket::Transfer : FlowTicket::TransferGross;
        records.inside = &inside;
    } else if (sameText(type, kScrapArrive)) {
        ticket = FlowTicket::CarGross;
        records.yard = &yard;
    }
    QString missing;
    // The external code is written only after the save, so an entry with a type but no code may
    // also lack its record in the other system. The log names the type so that the staff can check
    // there.
    if (found.externalCode.trimmed().isEmpty() && !type.isEmpty()) {
        missing = QStringLiteral(" 未确认的关联: 其他系统的记录与关联码(") + type + QStringLiteral(")");
    }
    velkLogUnit::WriteFailLog(QStringLiteral("进场过磅未收到结果,后台已有本次进场记录,请核对并补录 车号:") +
                              found.carNo.trimmed() + QStringLiteral(" 序号:") + found.arriveSerial.trimmed() +
                              QStringLiteral(" 称重id:") + found.id.trimmed() + missing);
    const QString name = Station::FlowTicketName(ticket);
    const bool printed = printTicket(ticket, records);
    if (!stillOn(QStringLiteral("打印本次进场记录"))) {
        return true;
    }
    if (printed) {
        show(name + QStringLiteral("已打印,请拿小票后下磅"));
        openBarrier();
    } else {
        printFailed(found, name + QStringLiteral("打印失败,请联系管理员"));
    }
    return true;
}

bool LaneAFlows::firstWeighing(Run& run) {
    Station::Lane& l = lane();
    const TOVBaseLoadometer& device = UnitOrvane::Loadometer;
    l.phase = core().captionArrive;
    if (m_ports.screen != nullptr) {
        m_ports.screen->laneChanged(l.description->number);
    }
    TOVBaseWeight weigh;
    weigh.carNo = run.truck.plate;
    weigh.arriveSerial = run.serial;
    weigh.arriveType = run.arriveType.trimmed();
    weigh.arriveWeighAmount = l.weightTaken.trimmed();
    weigh.loadometerNo1 = device.loadometerNo;
    weigh.loadometerName1 = device.loadometerName;
    weigh.nfcId = run.nfcId.trimmed();
    weigh.nfcUuid = run.nfcUuid.trimmed();
    weigh.isTare = run.isTare.trimmed();
    weigh.arriveImage = imageList(l);

    if (run.withCard()) {
        const QString project = run.card != nullptr ? run.card->project.trimmed() : QString();
        const QString kind = run.card != nullptr ? run.card->carType.trimmed() : QString();
        // A null card ends here too, as it gives an empty project; the dereferences below rely on
        // that.
        if (project.isEmpty()) {
            show(UnknownProjectText);
            return false;
        }
        bool ok = false;
        if (project == kFirstPhase && kind == kVehicle) {
            ok = InsideWeighArriveLaneA(weigh, *run.card, run.strict);
        } else if (project == kFirstPhase && kind == kShip) {
            ok = ShipIronArriveLaneA(weigh, *run.card, run.strict);
        } else if (project == kSecondPhase && kind == kVehicle) {
            ok = InsideIssueArriveLaneA(weigh, *run.card, run.strict);
        } else if (project == kSecondPhase && kind == kShip) {
            ok = ShipSaleArriveLaneA(weigh, *run.card, run.strict);
        } else {
            show(UnknownProjectText);
            return false;
        }
        // The flow may have saved the weighing before the truck changed, so ok is passed on while
        // barrier and messages are left to the new truck.
        if (!stillOn(QStringLiteral("进场刷卡过磅"))) {
            return ok;
        }
        if (ok) {
            openBarrier();
        }
        showOutcome(weigh);
        return ok;
    }

    const QString plate = run.truck.plate;
    const QString tMark = device.tMark.trimmed();
    // For an internal plate without a card the weighbridge's tMark decides: 1 and 3 ask for the
    // card, 2 and 4 go to InsideIssueLaneA, and any other value gets the plain first weighing.
    if (IsInternalPlate(plate)) {
        if (tMark == QLatin1String("1")) {
            announce(plate + QStringLiteral(" 内部车牌,无法过磅-回收废钢,请刷卡"), Station::AnnounceBothLanes);
            return false;
        }
        if (tMark == QLatin1String("3")) {
            announce(plate + QStringLiteral(" 内部车牌,无法过磅-销售与收料,请刷卡"), Station::AnnounceBothLanes);
            return false;
        }
        if (tMark == QLatin1String("2") || tMark == QLatin1String("4")) {
            InsideIssueLaneA(run.arriveType, weigh, run.strict);
            showOutcome(weigh);
            return false;
        }
        return plainFirstWeighing(run, weigh);
    }
    // Under marks 1, 2 and 4 an outside truck is matched with a delivery note. A non-empty answer
    // means a note with flag "1", and the truck enters as scrap. Without one, mark 1 weighs
    // nothing, mark 2 asks the staff whether the plate needs correcting, and mark 4 weighs
    // plainly.
    if (tMark == QLatin1String("1") || tMark == QLatin1String("2") || tMark == QLatin1String("4")) {
        QString answer;
        CheckDeliveryNote(plate, tMark, false, answer);
        if (!stillOn(QStringLiteral("查询送货单"))) {
            return false;
        }
        if (!answer.isEmpty()) {
            TITWhDeliver deliver;
            DeliveryNoteFromAnswer(answer, deliver);
            const bool ok = CarIronArriveLaneA(weigh, deliver, run.strict);
            if (!stillOn(QStringLiteral("车评铁进场"))) {
                return ok;
            }
            if (ok) {
                openBarrier();
            }
            showOutcome(weigh);
            return ok;
        }
        if (tMark == QLatin1String("1")) {
            return false;
        }
        if (tMark == QLatin1String("2")) {
            Station::TalkPort* talk = control().ports().talk;
            // Yes means the plate is to be corrected first, so nothing is weighed. Without a talk
            // port nobody can answer, which counts as no and lets the weighing go on.
            const bool correct =
                talk != nullptr && talk->AskYesNo3(QStringLiteral("找不到送货单，核对车号") + plate +
                                                   QStringLiteral("，是否确定修改【车号与送货单一致】？"));
            if (!stillOn(QStringLiteral("送货单核对"))) {
                return false;
            }
            if (correct) {
                return false;
            }
        }
    }
    return plainFirstWeighing(run, weigh);
}

// Returns false only when the save failed. After it the result is true even if the print fails or
// the truck has left, since the entry is recorded; the barrier opens only after a printed ticket.
bool LaneAFlows::plainFirstWeighing(Run&, TOVBaseWeight& weigh) {
    if (!saveEntry(weigh)) {
        if (stillOn(QStringLiteral("进场过磅"))) {
            show(QStringLiteral("进场过磅失败！请重试"));
        }
        return false;
    }
    if (!stillOn(QStringLiteral("进场过磅"))) {
        return true;
    }
    const auto printed =
        printSaved(weigh, &TOVBaseWeight::arriveWeighTime, FlowTicket::Arrive, QStringLiteral("进场过磅单"));
    if (!printed) {
        return true;
    }
    if (*printed) {
        show(QStringLiteral("进场过磅单已打印,请拿小票后下磅"));
        openBarrier();
    } else {
        printFailed(weigh, QStringLiteral("进场过磅单打印失败,请联系管理员"));
    }
    return true;
}

// Closes the plate's open weighing. The branches are tried in this order: a card now, a card at
// entry, the detail lines found for the weighing, the entry's own type, and last the plain exit.
// weigh starts empty and takes from run.open just the fields listed, so a flow that needs another
// one, such as externalCode, has to be given it before the call.
bool LaneAFlows::secondWeighing(Run& run) {
    Station::Lane& l = lane();
    const TOVBaseLoadometer& device = UnitOrvane::Loadometer;
    const TOVBaseWeight& open = run.open;
    l.phase = core().captionLeave;
    if (m_ports.screen != nullptr) {
        m_ports.screen->laneChanged(l.description->number);
    }
    TOVBaseWeight weigh;
    weigh.id = open.id;
    weigh.carNo = open.carNo.trimmed().isEmpty() ? run.truck.plate : open.carNo;
    weigh.arriveNo = open.arriveNo;
    weigh.arriveWeighAmount = open.arriveWeighAmount;
    weigh.arriveWeighTime = open.arriveWeighTime;
    weigh.arriveType = open.arriveType;
    weigh.arriveImage = open.arriveImage;
    weigh.nfcId = run.nfcId.trimmed();
    weigh.nfcUuid = run.nfcUuid.trimmed();
    weigh.leaveSerial = run.serial;
    weigh.leaveWeighAmount = l.weightTaken.trimmed();
    weigh.loadometerNo2 = device.loadometerNo;
    weigh.loadometerName2 = device.loadometerName;
    weigh.leaveImage = imageList(l);

    if (run.withCard()) {
        // The open entry was made without a card, so a card cannot close it. The barrier opens to
        // let the truck off the scale, but the weighing stays open.
        if (open.nfcId.trimmed().isEmpty()) {
            SetMessage(QStringLiteral("外厂车辆的出场过磅未完成，无法进行内转称重！"));
            openBarrier();
            led(QStringLiteral("外厂车辆的出场过磅未完成，无法进行内转称重，请下磅！"));
            speak(QStringLiteral("外厂车辆的出场过磅未完成，无法进行内转称重，请下磅！"));
            return false;
        }
        if (!sameText(run.nfcId.trimmed(), open.nfcId.trimmed())) {
            SetMessage(QStringLiteral("内转车辆的出场过磅未完成，无法进行内转称重(更换车牌号)！"));
            openBarrier();
            led(QStringLiteral("内转车辆的出场过磅未完成，无法进行内转称重(更换车牌号)，请下磅！"));
            speak(QStringLiteral("内转车辆的出场过磅未完成，无法进行内转称重(更换车牌号)，请下磅！"));
            return false;
        }
        const QString project = run.card != nullptr ? run.card->project.trimmed() : QString();
        const QString kind = run.card != nullptr ? run.card->carType.trimmed() : QString();
        if (project.isEmpty()) {
            show(UnknownProjectText);
            return false;
        }
        bool ok = false;
        if (project == kFirstPhase && kind == kVehicle) {
            ok = InsideWeighLeaveLaneA(weigh, *run.card, run.strict);
        } else if (project == kFirstPhase && kind == kShip) {
            ok = ShipIronLeaveLaneA(weigh, *run.card, run.strict);
        } else if (project == kSecondPhase) {
            weigh.externalCode = open.externalCode.trimmed();
            ok = kind == kShip ? ShipSaleLeaveLaneA(weigh, *run.card, run.strict)
                               : InsideIssueLeaveLaneA(weigh, *run.card, run.strict);
        } else {
            show(UnknownProjectText);
            return false;
        }
        if (!stillOn(QStringLiteral("出场刷卡过磅"))) {
            return ok;
        }
        if (ok) {
            openBarrier();
        } else {
            SetMessage(weigh.msg);
        }
        led(weigh.msg.trimmed());
        speak(weigh.msg.trimmed());
        return ok;
    }

    // The entry was made by card and none was swiped now. The type only chooses the wording; the
    // weighing is refused whatever it is.
    if (!open.nfcId.trimmed().isEmpty()) {
        const QString type = open.arriveType.trimmed();
        QString line;
        QString spoken;
        if (sameText(type, core().arriveTypeInsideWeigh)) {
            line = QStringLiteral("内转车辆的出场过磅未完成，无法进行其他称重！内转刷卡");
            spoken = QStringLiteral("内转车辆的出场过磅未完成，无法进行其他称重，请点击下磅！");
        } else if (sameText(type, core().arriveTypeShipIron)) {
            line = QStringLiteral("一期船刷卡的出场过磅未完成，无法进行其他称重！船刷卡");
            spoken = QStringLiteral("一期船刷卡的出场过磅未完成，无法进行其他称重，请点击下磅！");
        } else if (sameText(type, core().arriveTypeShipSale)) {
            line = QStringLiteral("二期船刷卡的出场过磅未完成，无法进行其他称重！船刷卡");
            spoken = QStringLiteral("二期船刷卡的出场过磅未完成，无法进行其他称重，请点击下磅！");
        } else if (sameText(type, core().arriveTypeInsideIssue2)) {
            line = QStringLiteral("二期内转发料的出场过磅未完成，无法进行其他称重！内转刷卡");
            spoken = QStringLiteral("二期内转发料的出场过磅未完成，无法进行其他称重，请点击下磅！");
        }
        if (!line.isEmpty()) {
            SetMessage(line);
            led(spoken);
            speak(spoken);
        }
        return false;
    }

    // Asks for the detail lines tied to this weighing. An error stops here; a blank id with code 0
    // means there are none, and the entry's type decides further down.
    TOVBaseWeightDetail detail;
    detail.arriveNo = weigh.arriveNo;
    detail.carNo = weigh.carNo;
    QString detailAnswer;
    UnitOrvane_BaseWeightDetail::OVGetWeightDetail(detail, detailAnswer);
    if (!stillOn(QStringLiteral("查询称重明细"))) {
        return false;
    }
    if (detail.code != 0) {
        show(detail.msg);
        return false;
    }
    if (!detail.id.trimmed().isEmpty()) {
        const QString type = detail.arriveType.trimmed();
        // Both spellings 其他 and 其它 are listed because the match is on the whole text; a type in an
        // unlisted spelling would find no flow.
        static const QStringList receipts = {
            QStringLiteral("二期成品收料"), QStringLiteral("二期成品退料"), QStringLiteral("二期成品退货"),
            QStringLiteral("二期原料收料"), QStringLiteral("二期原料退料"), QStringLiteral("二期原料退货"),
            QStringLiteral("二期其他收料"), QStringLiteral("二期其它收料"), QStringLiteral("二期其他退料"),
            QStringLiteral("二期其他退货"), QStringLiteral("二期其它退料"), QStringLiteral("二期其它退货")};
        bool ok = false;
        const bool scrap = sameText(type, QStringLiteral("评铁")) || sameText(type, QStringLiteral("车评铁")) ||
                           sameText(type, QStringLiteral("不锈钢"));
        if (scrap && detail.carType.trimmed() == kVehicle) {
            ok = ScrapLeaveLaneA(weigh, detail, run.strict);
        } else if (receipts.contains(type, Qt::CaseInsensitive)) {
            ok = ReceiptLeaveLaneA(weigh, detail, run.strict);
        } else if (sameText(type, QStringLiteral("销售提货"))) {
            ok = SalePickupLeaveLaneA(weigh, detail, run.strict, detailAnswer);
        } else if (sameText(type, QStringLiteral("仓库调拨"))) {
            ok = StockTransferLeaveLaneA(weigh, detail, run.strict, detailAnswer);
        } else {
            // Scrap lines of a ship and unknown lines have no flow here.
            SetMessage(type + QStringLiteral("还没有对应的处理流程,请联系现场人员"));
            led(type + QStringLiteral("还没有对应的处理流程,请联系现场人员"));
            speak(QStringLiteral("还没有对应的处理流程,请联系现场人员"));
            return false;
        }
        if (!stillOn(QStringLiteral("出场过磅"))) {
            return ok;
        }
        if (ok) {
            openBarrier();
        }
        showOutcome(weigh);
        return ok;
    }
    const QString type = open.arriveType;
    if (type == core().arriveTypeShipOutside) {
        weigh.externalCode = open.externalCode.trimmed();
        const bool ok = ShipOutsideLeaveLaneA(weigh, run.strict);
        if (!stillOn(QStringLiteral("外船出场"))) {
            return ok;
        }
        if (ok) {
            openBarrier();
        }
        showOutcome(weigh);
        return ok;
    }
    if (type == kScrapArrive) {
        return scrapGate(run, weigh, open);
    }
    return plainSecondWeighing(run, weigh);
}

bool LaneAFlows::plainSecondWeighing(Run&, TOVBaseWeight& weigh) {
    weigh.arriveType = kPlainLeave;
    // The plain exit is open only when the setting reads as a whole number of zero or less: "0"
    // passes, "1" is refused, and so is blank or other text.
    const QString item = UnitOrvane::OVConfig_arriveType.configName.trimmed();
    bool isNumber = false;
    const qint64 value = item.toLongLong(&isNumber);
    if (!isNumber || value > 0) {
        announce(QStringLiteral("未与其他系统关联,无法二次称重"), Station::AnnounceBothLanes);
        return false;
    }
    if (!updateExit(weigh)) {
        if (stillOn(QStringLiteral("出场过磅"))) {
            show(QStringLiteral("出场过磅失败！请重试"));
        }
        return false;
    }
    if (!stillOn(QStringLiteral("出场过磅"))) {
        return true;
    }
    const auto printed =
        printSaved(weigh, &TOVBaseWeight::leaveWeighTime, FlowTicket::Leave, QStringLiteral("出场过磅单"));
    if (!printed) {
        return true;
    }
    if (*printed) {
        SetMessage(QStringLiteral("出场过磅单已打印,请拿小票后下磅"));
        openBarrier();
        led(QStringLiteral("出场过磅单已打印,请拿小票后下磅"));
        speak(QStringLiteral("出场过磅单已打印,请拿小票后下磅"));
    } else {
        printFailed(weigh, QStringLiteral("出场过磅单打印失败,请联系管理员"));
    }
    return true;
}

// ---- delivery notes and the scrap gate -------------------------------------------------------------------------

void LaneAFlows::CheckDeliveryNote(const QString& plate, const QString& tMark, bool speakIt, QString& answer) {
    // Cleared first so that each early return, and an exception too, leaves the blank answer that
    // means no usable note. Only a note with flag "1" fills it, with the raw reply that
    // DeliveryNoteFromAnswer parses later.
    answer.clear();
    try {
        const QString type = tMark.trimmed();
        // Marks 1 and 2 get announcements about a missing, unprinted or already weighed note; mark
        // 4 runs the same look-up without them.
        const bool remind = type == QLatin1String("1") || type == QLatin1String("2");
        if (plate.trimmed().isEmpty() || !(remind || type == QLatin1String("4"))) {
            return;
        }
        TITWhDeliver deliver;
        deliver.carNumber = plate;
        QString reply;
        UnitInternalTransfer_WhDeliver::ITWhDeliverGetByCarNumber(deliver, reply);
        if (deliver.code != 0) {
            return;
        }
        if (deliver.id.trimmed().isEmpty()) {
            if (remind) {
                announce(QStringLiteral("核对车号,送货单找不到该车") + plate.trimmed(), Station::AnnounceBothLanes);
            }
            return;
        }
        const QString notePlate = deliver.carNumber.trimmed();
        const QString flag = deliver.flag.trimmed();
        if (remind) {
            if (flag == QLatin1String("0")) {
                announce(QStringLiteral("送货单未打印 该车") + notePlate, Station::AnnounceBothLanes);
            } else if (flag == QLatin1String("2") || flag == QLatin1String("3") || flag == QLatin1String("4")) {
                announce(QStringLiteral("送货单已过毛重") + deliver.grossWeight + QStringLiteral(" 该车") + notePlate,
                         Station::AnnounceBothLanes);
            }
        }
        if (flag == QLatin1String("1")) {
            SetMessage(notePlate + QStringLiteral("的送货单号") + deliver.deliverNo);
            if (speakIt) {
                speak(QStringLiteral("核对车号,如果正确请点击称重"));
            }
            answer = reply;
        }
    } catch (...) {
        answer.clear();
    }
}

bool LaneAFlows::consignorOnShift(const QString& supplierId, const QString& supplierName, const QString& day,
                                  QString& consignorId, QString& consignorName) {
    TITBaseConsignorRowClass row;
    row.supplierId = supplierId;
    row.supplierName = supplierName;
    row.duringDay = day;
    // The two outputs are written only when the call succeeds, so on false the caller's consignor
    // stays as it was.
    if (!UnitInternalTransfer_WhWeigh::ITWhWeighConsignorRowClass(row)) {
        return false;
    }
    consignorId = row.consignorId;
    consignorName = row.consignorName;
    return true;
}

// Shared by the entry and by scrapGate's late posting. Parties and goods come from the note, plate
// and gross from the weighing; at the exit that gross is the one copied from the open record, not
// the weight now on the scale.
TITWhWeigh LaneAFlows::yardArrival(const TITWhDeliver& deliver, const TOVBaseWeight& weigh) const {
    TITWhWeigh yard;
    yard.gpsPicture = kGpsPicture;
    yard.deliverId = deliver.id;
    yard.deliverNo = deliver.deliverNo;
    yard.supplierId = deliver.supplierId;
    yard.supplierName = deliver.supplierName;
    yard.consignorId = deliver.consignorId;
    yard.consignorName = deliver.consignorName;
    yard.goodsId = deliver.goodsId;
    yard.goodsName = deliver.goodsName;
    yard.goodsName2 = deliver.goodsName2;
    yard.carNumber = weigh.carNo;
    yard.arriveWeigh = weigh.arriveWeighAmount;
    return yard;
}

// Decides whether a truck that entered as scrap may leave when no detail lines were found. It
// needs the note's number, from the entry or by plate, then looks the note up afresh and weighs
// out only at flag "3". No number, no note or another flag ends in the announcement at the bottom.
bool LaneAFlows::scrapGate(Run& run, TOVBaseWeight& weigh, const TOVBaseWeight& open) {
    QString ext = open.externalCode.trimmed();
    if (ext.isEmpty()) {
        TITWhDeliver deliver;
        deliver.carNumber = run.truck.plate;
        QString reply;
        UnitInternalTransfer_WhDeliver::ITWhDeliverGetByCarNumber(deliver, reply);
        if (!stillOn(QStringLiteral("车评铁出场查询送货单"))) {
            return false;
        }
        if (deliver.code == 0 && !deliver.deliverNo.trimmed().isEmpty()) {
            ext = deliver.deliverNo.trimmed();
            if (deliver.flag.trimmed() == QLatin1String("1")) {
                // The arrival the first weighing could not post.
                if (deliver.goodsId.trimmed().isEmpty()) {
                    deliver.goodsId = QStringLiteral("1");
                    deliver.goodsName = QStringLiteral("废钢");
                    deliver.goodsName2 = QStringLiteral("废钢");
                }
                bool haveConsignor = !deliver.consignorId.trimmed().isEmpty();
                if (!haveConsignor) {
                    // Asks for the day of the first weighing, not today, so a truck leaving on a
                    // later day still gets the consignor of its arrival day.
                    haveConsignor =
                        consignorOnShift(deliver.supplierId, deliver.supplierName, open.arriveWeighTime.left(10),
                                         deliver.consignorId, deliver.consignorName);
                    if (!stillOn(QStringLiteral("车评铁出场货主排班"))) {
                        return false;
                    }
                }
                // Without a consignor the posting is skipped, and a failed posting is only logged;
                // either way the note's flag below decides.
                if (haveConsignor) {
                    TITWhWeigh yard = yardArrival(deliver, weigh);
                    if (!UnitInternalTransfer_WhWeigh::ITWhWeighArrive(yard)) {
                        linkFailed(weigh, QStringLiteral("车评铁补写毛重"),
                                   QStringLiteral("送货单:") + deliver.deliverNo + QStringLiteral(" 毛重:") +
                                       weigh.arriveWeighAmount);
                    }
                    if (!stillOn(QStringLiteral("车评铁补写毛重"))) {
                        return false;
                    }
                }
            }
        }
    }
    if (!ext.isEmpty()) {
        TITWhDeliver deliver;
        deliver.deliverNo = ext;
        const bool found = UnitInternalTransfer_WhDeliver::ITWhDeliverGetByDeliverNo(deliver);
        if (!stillOn(QStringLiteral("车评铁出场查询送货单号"))) {
            return false;
        }
        if (found && !deliver.id.trimmed().isEmpty()) {
            TITWhWeigh yard;
            yard.deliverId = deliver.id;
            yard.deliverNo = deliver.deliverNo;
            QString reply;
            UnitInternalTransfer_WhWeigh::ITWhWeighGetByDeliverId(yard, reply);
            if (!stillOn(QStringLiteral("车评铁出场查询磅单"))) {
                return false;
            }
            if (deliver.flag.trimmed() == QLatin1String("3")) {
                // No detail line was found, so one is built from note and slip in the form
                // ScrapLeaveLaneA reads. Goods named 废钢 leave as 评铁 and need a grading record
                // there; any other goods leave as 不锈钢.
                TOVBaseWeightDetail detail;
                detail.arriveNo = weigh.arriveNo;
                detail.carNo = weigh.carNo;
                detail.deliverGuid = deliver.id;
                detail.orderNo = deliver.deliverNo;
                detail.goodsNo = yard.goodsName;
                detail.goodsName = yard.goodsName2;
                detail.arriveType = sameText(yard.goodsName, QStringLiteral("废钢")) ? QStringLiteral("评铁")
                                                                                     : QStringLiteral("不锈钢");
                const bool ok = ScrapLeaveLaneA(weigh, detail, run.strict);
                if (!stillOn(QStringLiteral("车评铁出场"))) {
                    return ok;
                }
                if (ok) {
                    openBarrier();
                }
                showOutcome(weigh);
                return ok;
            }
        }
    }
    announce(QStringLiteral("未评铁收料,无法离场称重"), Station::AnnounceBothLanes);
    return false;
}

} // namespace flows
