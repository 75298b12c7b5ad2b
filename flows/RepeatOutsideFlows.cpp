// Lane A's re-weighing of a loaded truck that left through a warehouse
// transfer on another weighbridge, the outside-ship weighings in and out, and
// the refusal of an internal plate without a card on the issue weighbridges.

#include "flows/LaneAFlows.h"

#include "backend/UnitOrvane.h"
#include "backend/UnitOrvane_BaseWeightDetail.h"
#include "flows/DetailLines.h"
#include "flows/RepeatWeighRules.h"
#include "flows/ShipOutsideRules.h"
#include "foundation/NumberFormat.h"
#include "foundation/velkLogUnit.h"
#include "foundation/velkToolUnit.h"
#include "platform/clock/Clock.h"
#include "station/core/Prompts.h"
#include "transfer/UnitPelta2_ReceiptSale.h"
#include "transfer/UnitPelta2_WhDeliverDetail.h"

#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace flows {

using namespace UnitOrvane_BaseWeight;
using Station::FlowTicket;
using Station::FlowTicketRecords;

namespace {

const QString kTransfer = QStringLiteral("32仓库调拨");
const QString kRepeatLog = QStringLiteral("BaseWeight_carRepeat");
const QString kFlowLog = QStringLiteral("cardWeighLaneA");
const QString kRepeatFailed = QStringLiteral("重车复磅失败,请稍等6秒后重试或请联系现场人员");
const QString kShipWeighed = QStringLiteral("外船已首次过磅，请确认后【点击关闭，再次点击外船过磅】");
const QString kShipGrossFailed = QStringLiteral("外船过磅 称毛重失败？");
// Values of a delivery line's deliverMark. They decide where the leaving weight goes on the
// outside-ship ticket line: "2" makes it the tare, "3" the gross.
const QString kLoading = QStringLiteral("2");
const QString kUnloading = QStringLiteral("3");

} // namespace

// The comma appears when both sides have a picture: "a.jpg" and "b.jpg" give "a.jpg,b.jpg", a
// blank left gives "b.jpg", two blanks give an empty text.
QString LaneAFlows::imageList(const Station::Lane& l) {
    const QString left = l.imageLeftUrl.trimmed();
    const QString right = l.imageRightUrl.trimmed();
    if (!left.isEmpty() && !right.isEmpty()) {
        return left + QLatin1Char(',') + right;
    }
    return left.isEmpty() ? right : left;
}

// What the re-weighing found before its snapshots.
struct LaneAFlows::Repeat {
    LaneATruck truck;
    QString arriveType;
    // In plain mode this carries the device's own weighbridge as the second one and no id;
    // otherwise it is the transfer FindRepeatSourceLaneA filled in.
    TOVBaseWeight source;
    ShippedLines lines;
    // Stays at zero in plain mode, so the saved leaving weight and the report's gross and tare are
    // then 0.
    RepeatSourceWeights weights;
    QString weight; // the weight taken, checked and saved
    double current = 0;
    QString note;   // the password override's note
    QString remark; // and its remark for the phase-2 back-end
    // Lane A held for the truck's visit until the re-weighing ends.
    std::shared_ptr<void> hold;
};

// ---- the re-weighing -------------------------------------------------------------------------------------------

bool LaneAFlows::FindRepeatSourceLaneA(TOVBaseWeight& query) {
    // Expects the plate in query.carNo and returns true when a transfer left on another station
    // and has no re-weighing yet. Two page queries settle this, first for the transfer, then for
    // re-weighings pointing to it. A refusal may come after query was filled, so a caller has to
    // go by the return value.
    const QString plate = query.carNo.trimmed();
    if (plate.isEmpty()) {
        return false;
    }
    QString printTime;
    if (Station::LaneBackendPort* backend = control().ports().backend) {
        printTime = backend->printTime();
    }
    TOVBaseWeight page;
    page.carNo = plate;
    page.arriveType = kTransfer;
    page.tFlag = QStringLiteral("2");
    page.leaveWeighTime = RepeatSourceDate(printTime, Clock::now());
    page.sort = QStringLiteral("1");
    QString reply;
    OVGetBaseWeightPage(page, 1, 50, reply);
    velkLogUnit::WriteLogTo(reply, kRepeatLog);
    // The truck may have changed during the query, and its reply must not be announced to the next
    // one.
    if (!stillOn(QStringLiteral("查询仓库调拨"))) {
        return false;
    }
    const RepeatAnswer found = ReadRepeatSource(reply, plate, query);
    if (found.outcome != RepeatLookUp::Found) {
        if (!found.error.isEmpty()) {
            velkLogUnit::WriteLogTo(found.error, kRepeatLog);
        }
        announce(found.msg, Station::AnnounceBothLanes);
        return false;
    }
    const QString description = RepeatSourceDescription(plate, query);
    if (SameStation(UnitOrvane::Loadometer, query)) {
        announce(description + QStringLiteral(" (同地磅 不能复磅)"), Station::AnnounceBothLanes);
        return false;
    }
    TOVBaseWeight again;
    again.carNo = plate;
    again.arriveType = core().arriveTypeCarRepeat;
    again.tFlag = QStringLiteral("2");
    // repeatAfterSnapshots stores the transfer's id in the externalCode of the new record, so a
    // search by that id finds a re-weighing of this same transfer. Changing one side alone would
    // let a transfer be re-weighed twice.
    again.externalCode = query.id;
    OVGetBaseWeightPage(again, 1, 50, reply);
    velkLogUnit::WriteLogTo(reply, kRepeatLog);
    if (!stillOn(QStringLiteral("查询重车复磅"))) {
        return false;
    }
    const RepeatAnswer earlier = ReadEarlierRepeat(reply, plate);
    // None is the one outcome that lets the re-weighing go on. Failed stops it too, because an
    // unreadable reply doesn't show that the transfer is still free.
    if (earlier.outcome == RepeatLookUp::None) {
        return true;
    }
    if (!earlier.error.isEmpty()) {
        velkLogUnit::WriteLogTo(earlier.error, kRepeatLog);
    }
    if (earlier.outcome == RepeatLookUp::Found) {
        query.id.clear();
    }
    announce(earlier.msg, Station::AnnounceBothLanes);
    return false;
}

// Runs in two halves: this one checks the lane, finds the transfer and tests the weight;
// repeatAfterSnapshots saves and prints once the pictures are uploaded. The return value is false
// on every path, also when the re-weighing has been started, so it says nothing about success; the
// operator learns the outcome by announcement.
bool LaneAFlows::RepeatWeighLaneA(const QString& arriveType, const QString&, bool) {
    Station::Lane& l = lane();
    if (l.done || m_repeatRunning || billWeighingRuns(QStringLiteral("重车复磅"))) {
        return false;
    }
    if (deviceRecordMissing(QStringLiteral("重车复磅"))) {
        announce(Station::BackendMissingText, Station::AnnounceBothLanes);
        return false;
    }
    if (!m_weighing.PrecheckLane(arriveType)) {
        return false;
    }
    // A truck in the leaving phase still has an open weighing, and a re-weighing would add a
    // record of its own beside it.
    if (l.phase == core().captionLeave) {
        announce(QStringLiteral("该车牌存在未离场的,无法重复入场【重车复磅】！"), Station::AnnounceBothLanes);
        return false;
    }
    auto repeat = std::make_shared<Repeat>();
    repeat->truck = CurrentTruck();
    repeat->arriveType = arriveType.trimmed();
    repeat->weight = l.weightTaken.trimmed();
    repeat->current = NumberFormat::toDouble(repeat->weight);
    // The lane's own weighing waits for the look-ups, the password box and
    // the pictures: the weight checked is the weight saved.
    repeat->hold = m_weighing.HoldThisVisit();
    const RepeatSettings settings = RepeatSettings::FromConfig();
    const TOVBaseLoadometer& device = UnitOrvane::Loadometer;
    // The look-ups below let events run: one re-weighing at a time, the
    // truck held by its visit.
    struct Holding {
        bool& running;
        bool handedOver = false;
        // Clears the flag on an early return or an exception. Once handedOver is set this is left
        // to the snapshot callback, because the re-weighing outlives this method.
        ~Holding() {
            if (!handedOver) {
                running = false;
            }
        }
    } holding{m_repeatRunning};
    m_repeatRunning = true;
    const auto gone = [this, &repeat] { return !IsCurrent(repeat->truck); };

    // No transfer is looked up and no tolerance tested. The report names source's second
    // weighbridge as its first, so this device is entered there; the empty id later means there is
    // nothing to link.
    if (settings.mode == RepeatMode::Plain) {
        repeat->source.loadometerNo2 = device.loadometerNo;
        repeat->source.loadometerName2 = device.loadometerName;
    } else {
        repeat->source.carNo = repeat->truck.plate;
        if (!FindRepeatSourceLaneA(repeat->source) || gone()) {
            return false;
        }
        TOVBaseWeightDetail detail;
        // The goods lines belong to the transfer's arrival number. Their sums go into the report
        // and play no part in the tolerance check.
        detail.arriveNo = repeat->source.arriveNo;
        detail.carNo = repeat->truck.plate;
        QString reply;
        UnitOrvane_BaseWeightDetail::OVGetWeightDetail(detail, reply);
        if (gone()) {
            return false;
        }
        if (detail.code != 0) {
            announce(detail.msg, Station::AnnounceBothLanes);
            return false;
        }
        repeat->lines = SumShippedLines(DetailLines(reply), detail.richardWeight, ShippedWeightRates(),
                                        {core().steelHxgName, core().steelHxgKeyword},
                                        {core().steelGzgName, core().steelGzgKeyword});
        repeat->weights = SourceWeights(repeat->source);
        // Compares the transfer's gross with the weight frozen at the start. With 48.5 t and the
        // default limits of -20 and 20 kg, 48.51 passes and 48.53 does not.
        const RepeatTolerance tolerance = CheckRepeatTolerance(settings, repeat->weights.gross, repeat->current);
        if (tolerance.verdict != RepeatVerdict::Within) {
            announce(tolerance.msg, Station::AnnounceBothLanes);
            if (tolerance.verdict == RepeatVerdict::Refused) {
                return false;
            }
            Station::TalkPort* talk = control().ports().talk;
            // A missing talk port counts as a refused password. The truck is checked again because
            // it may have left while the box was open.
            const bool given = talk != nullptr && talk->AskOperatorPassword(UnitOrvane::ReprintPwd);
            if (!given || gone()) {
                return false;
            }
            repeat->note = QStringLiteral("密码");
            repeat->remark = QStringLiteral("密码补打,") + core().messageText;
        }
    }
    // From here the callback owns m_repeatRunning. Otherwise the guard would clear it on return
    // while the pictures are still under way, and a second re-weighing could start.
    holding.handedOver = true;
    std::weak_ptr<bool> alive = m_alive;
    m_weighing.UploadSnapshots([this, alive, repeat](bool ok) {
        const std::shared_ptr<void> hold = std::exchange(repeat->hold, nullptr); // lifted when this step ends
        if (alive.expired()) {
            return;
        }
        // Lowered first so that the two exits below leave the lane free, then raised again for the
        // save and the print.
        m_repeatRunning = false;
        if (!ok) {
            announce(SnapshotFailedText, Station::AnnounceLaneA);
            return;
        }
        if (!IsCurrent(repeat->truck)) {
            velkLogUnit::WriteLogTo(QStringLiteral("重车复磅: 地磅A已换车,停止 车号:") + repeat->truck.plate,
                                    kRepeatLog);
            return;
        }
        m_repeatRunning = true;
        // Exceptions end in the log, so the flag is lowered afterwards in these cases too; left
        // raised, it would block further re-weighings.
        try {
            repeatAfterSnapshots(repeat);
        } catch (const std::exception& e) {
            velkLogUnit::WriteLogTo(QStringLiteral("重车复磅: ") + QString::fromUtf8(e.what()), kRepeatLog);
        } catch (...) {
            velkLogUnit::WriteLogTo(QStringLiteral("重车复磅: unknown error"), kRepeatLog);
        }
        m_repeatRunning = false;
    });
    return false;
}

// Saves first, then links and reports, then marks, prints and opens the barrier. A failed save
// ends the step, as there is nothing to link yet. A failed link or report does not, since the
// record already stands; it is noted through linkFailed.
void LaneAFlows::repeatAfterSnapshots(const std::shared_ptr<Repeat>& repeat) {
    Station::Lane& l = lane();
    const TOVBaseLoadometer& device = UnitOrvane::Loadometer;
    TOVBaseWeight weigh;
    weigh.carNo = repeat->truck.plate;
    weigh.arriveSerial = velkToolUnit::NewGuidNoBraces();
    weigh.arriveType = repeat->arriveType;
    // One record takes both weights: arrival is the weight taken now, leaving is the transfer's
    // tare. A transfer of 48.5 and 15.2 t re-weighed at 48.49 is saved as 48.49 and 15.2.
    weigh.arriveWeighAmount = repeat->weight;
    weigh.loadometerNo1 = device.loadometerNo;
    weigh.loadometerName1 = device.loadometerName;
    weigh.isTare = QStringLiteral("0");
    weigh.arriveImage = imageList(l);
    // The look-ups in FindRepeatSourceLaneA filter by this flag, so it is part of what lets this
    // record be found as an earlier re-weighing.
    weigh.tFlag = QStringLiteral("2");
    weigh.leaveSerial = weigh.arriveSerial;
    weigh.leaveWeighAmount = NumberFormat::format(repeat->weights.tare, QStringLiteral("0.######"));
    weigh.leaveImage = weigh.arriveImage;
    weigh.loadometerNo2 = weigh.loadometerNo1;
    weigh.loadometerName2 = weigh.loadometerName1;
    weigh.note = repeat->note;
    weigh.externalCode = repeat->source.id;
    if (!OVSaveBaseWeight(weigh)) {
        if (IsCurrent(repeat->truck)) {
            announce(kRepeatFailed, Station::AnnounceBothLanes);
        }
        return;
    }
    // A plain re-weighing has no source weighing to link.
    const bool linked = weigh.externalCode.trimmed().isEmpty() || OVUpdateExternalCode(weigh);
    const QString body =
        RepeatReportBody(repeat->source, weigh, repeat->lines, repeat->weights, repeat->current, repeat->remark);
    const bool reported = UnitPelta2_ReceiptSale::PT2SaveReceiptSale(body);
    if (!linked) {
        linkFailed(weigh, QStringLiteral("称重关联仓库调拨"), QStringLiteral("externalCode:") + weigh.externalCode);
    }
    if (!reported) {
        linkFailed(weigh, QStringLiteral("2期重车复磅记录"), body);
    }
    // The record is saved, but the lane now holds another truck; marking it done or printing would
    // hit the wrong visit.
    if (!IsCurrent(repeat->truck)) {
        velkLogUnit::WriteLogTo(QStringLiteral("重车复磅已保存,地磅A已换车 车号:") + weigh.carNo, kRepeatLog);
        return;
    }
    markDone(&weigh);
    const QString links = weigh.msg; // the failed links' note, if any
    // Set aside because the print result takes over msg; the note is added behind it in the final
    // announcement.
    weigh.msg.clear();
    weigh.printTime = weigh.arriveWeighTime;
    weigh.reprintMark.clear();
    FlowTicketRecords records;
    records.weigh = &weigh;
    const bool printed = printTicket(FlowTicket::Recheck, records);
    // Without this check the barrier could open for the next truck.
    if (!IsCurrent(repeat->truck)) {
        return;
    }
    if (printed) {
        openBarrier();
        weigh.msg = QStringLiteral("重车复磅成功且已打印,请拿小票后下磅");
    } else {
        printFailed(weigh, QStringLiteral("重车复磅"), QStringLiteral("现场人员"));
    }
    announce(weigh.msg + links, Station::AnnounceBothLanes);
}

// ---- outside ships ---------------------------------------------------------------------------------------------

bool LaneAFlows::ShipOutsideLaneA(const QString&, bool) {
    // Serves both directions, and the in-yard look-up decides which. Without an open record the
    // truck is arriving and the form opens; with one it is leaving and RecordWeighLaneA weighs it
    // out.
    Station::Lane& l = lane();
    if (l.done || billWeighingRuns(QStringLiteral("外船过磅"))) {
        return false;
    }
    if (deviceRecordMissing(QStringLiteral("外船过磅"))) {
        announce(Station::BackendMissingText, Station::AnnounceBothLanes);
        return false;
    }
    if (!m_weighing.PrecheckLane(QString())) {
        return false;
    }
    const LaneATruck truck = CurrentTruck();
    // The lane's own weighing waits for the look-up, the form and the weighing
    // it starts.
    const std::shared_ptr<void> hold = m_weighing.HoldThisVisit();
    TOVBaseWeight open;
    open.carNo = truck.plate;
    const bool answered = OVGetInYard(open);
    if (!IsCurrent(truck)) {
        return false;
    }
    // A failed look-up must not pass for "not in the yard", or a truck already inside could be
    // taken for an arrival.
    if (!answered) {
        announce(Station::NetworkFailedText, Station::AnnounceBothLanes);
        return false;
    }
    if (open.id.trimmed().isEmpty()) {
        l.phase = core().captionArrive;
        if (m_ports.screen != nullptr) {
            m_ports.screen->laneChanged(l.description->number);
        }
        bool done = true;
        try {
            done = openShipOutsideForm ? openShipOutsideForm(truck.plate, l.phase) : false;
        } catch (...) {
            done = true;
        }
        return done;
    }
    l.phase = core().captionLeave;
    if (m_ports.screen != nullptr) {
        m_ports.screen->laneChanged(l.description->number);
    }
    // shipOutsideGross stamps this type on the arrival. A truck that came in for something else is
    // sent to the ordinary weighing instead.
    if (open.arriveType.trimmed() != core().arriveTypeShipOutside) {
        announce(QStringLiteral("进场过磅非外船过磅,出场按钮无效,请点击称重"), Station::AnnounceBothLanes);
        return false;
    }
    try {
        // Held until the dispatch, which takes the pictures first, has ended.
        RecordWeighLaneA(truck, QString(), QString(), QString(), QString(), nullptr, true, [hold](bool) {});
    } catch (...) {
    }
    return true;
}

// Takes the first weighing of an outside-ship truck and answers through done: false on each early
// exit, otherwise what shipOutsideGross returned. Request and delivery are copied into shared
// pointers, because the pictures may arrive after the caller's objects are gone.
void LaneAFlows::ShipOutsideGrossLaneA(const TOVBaseWeight& request, const TPT2WhDeliver& chosen,
                                       ShipOutsideDone done) {
    auto weigh = std::make_shared<TOVBaseWeight>(request);
    auto deliver = std::make_shared<TPT2WhDeliver>(chosen);
    const auto refused = [&weigh, &done](const QString& msg) {
        // A null text keeps the msg the request came with; an empty but non-null one would clear
        // it.
        if (!msg.isNull()) {
            weigh->msg = msg;
        }
        if (done) {
            done(false, *weigh);
        }
    };
    Station::Lane& l = lane();
    if (l.done) {
        refused(QString());
        return;
    }
    const QString plate = weigh->carNo.trimmed();
    const QString refusal = ShipOutsideGrossRefusal(plate, deliver.get());
    if (!refusal.isEmpty()) {
        announce(refusal, Station::AnnounceBothLanes);
        refused(refusal);
        return;
    }
    if (billWeighingRuns(QStringLiteral("外船首次过磅"))) {
        refused(LaneBusyText);
        return;
    }
    if (deviceRecordMissing(QStringLiteral("外船首次过磅"))) {
        announce(Station::BackendMissingText, Station::AnnounceBothLanes);
        refused(Station::BackendMissingText);
        return;
    }
    if (!m_weighing.PrecheckLane(QString())) {
        refused(QStringLiteral("地磅检查未通过,无法外船过磅"));
        return;
    }
    const LaneATruck truck = CurrentTruck();
    // Held through the look-up, the pictures and the weighing itself.
    std::shared_ptr<void> hold = m_weighing.HoldThisVisit();
    TOVBaseWeight open;
    open.carNo = plate;
    const bool answered = OVGetInYard(open);
    if (!IsCurrent(truck)) {
        refused(TruckChangedText);
        return;
    }
    // Stops in two cases: no answer, or an open record, which means the truck was already weighed
    // in. Going on could record a second gross for it.
    if (!answered || !open.id.trimmed().isEmpty()) {
        const QString text = answered ? kShipWeighed : Station::NetworkFailedText;
        SetMessage(text);
        speak(text);
        refused(text);
        return;
    }
    l.phase = core().captionArrive;
    if (m_ports.screen != nullptr) {
        m_ports.screen->laneChanged(l.description->number);
    }
    // The weighing goes on once the pictures are in, at once when they are already.
    std::weak_ptr<bool> alive = m_alive;
    m_weighing.UploadSnapshots([this, alive, truck, weigh, deliver, hold, done](bool ok) mutable {
        const std::shared_ptr<void> held = std::exchange(hold, nullptr); // lifted when this step ends
        bool recorded = false;
        // Tested before a member of this object is used. done is called all the same, so the
        // caller also hears of this outcome.
        if (alive.expired()) {
            weigh->msg = TruckChangedText;
        } else if (!ok) {
            weigh->msg = SnapshotFailedText;
        } else if (!IsCurrent(truck)) {
            velkLogUnit::WriteLogTo(QStringLiteral("外船首次过磅: 上传图片时地磅A已换车,停止 车号:") + truck.plate,
                                    kFlowLog);
            weigh->msg = TruckChangedText;
        } else {
            try {
                recorded = shipOutsideGross(*weigh, *deliver, truck);
            } catch (const std::exception& e) {
                velkLogUnit::WriteErrorLog(QStringLiteral("ShipOutsideGrossLaneA: ") + QString::fromUtf8(e.what()));
            } catch (...) {
                velkLogUnit::WriteErrorLog(QStringLiteral("ShipOutsideGrossLaneA: unknown error"));
            }
        }
        if (done) {
            done(recorded, *weigh);
        }
    });
}

bool LaneAFlows::shipOutsideGross(TOVBaseWeight& weigh, TPT2WhDeliver& deliver, const LaneATruck& truck) {
    Station::Lane& l = lane();
    const QString plate = weigh.carNo.trimmed();
    const TOVBaseLoadometer& device = UnitOrvane::Loadometer;
    weigh.carNo = plate;
    weigh.arriveSerial = velkToolUnit::NewGuidNoBraces();
    weigh.arriveType = core().arriveTypeShipOutside;
    weigh.arriveWeighAmount = l.weightTaken.trimmed();
    weigh.loadometerNo1 = device.loadometerNo;
    weigh.loadometerName1 = device.loadometerName;
    weigh.nfcId.clear();
    weigh.nfcUuid.clear();
    weigh.arriveImage = imageList(l);
    weigh.tFlag = QStringLiteral("1");

    TPT2WhWeigh arrival;
    arrival.deliverId = deliver.id.trimmed();
    arrival.carNumber = plate;
    arrival.arriveWeigh = weigh.arriveWeighAmount;
    // Holds the weighbridge number, not a person's name, as weighPerson2 does on leaving.
    arrival.weighPerson = weigh.loadometerNo1;
    arrival.mark = QStringLiteral("0");
    // Taken before the post, whose answer may come after midnight.
    const QDate postDay = Clock::now().date();
    const bool arrived = UnitPelta2_WhDeliverDetail::PT2ArriveWeighShipOutside(arrival);
    if (!IsCurrent(truck)) {
        weigh.msg = TruckChangedText;
        return false;
    }
    if (!arrived) {
        // The arrival may have been recorded although its answer was lost.
        SetMessage(kShipGrossFailed);
        weigh.msg = kShipGrossFailed;
        TPT2WhDeliveryDetails line;
        line.carNo = plate;
        line.deliverId = arrival.deliverId;
        // Looks whether the post went through after all. The line is first found by plate and
        // delivery, then read in full, so the order matters. The general failure text is already
        // set in case this look-up fails too.
        if (!UnitPelta2_WhDeliverDetail::PT2FindGrossDetailByCarNo(line) ||
            !UnitPelta2_WhDeliverDetail::PT2GetWhDeliverDetail(line) || !IsCurrent(truck)) {
            return false;
        }
        // The line is taken over when it fits the weight just sent and the days of the post and
        // its answer. A post sent at 23:59 on the 9th and answered on the 10th brings in both
        // dates.
        if (!IsRecordedArrival(line, weigh.arriveWeighAmount, postDay, Clock::now().date())) {
            weigh.msg = kShipGrossFailed + QStringLiteral(" 2期系统已有一条毛重记录");
            SetMessage(weigh.msg);
            return false;
        }
        arrival.id = line.id;
    }
    weigh.externalCode = arrival.id;
    if (!OVSaveBaseWeight(weigh)) {
        weigh.msg = QStringLiteral("外船过磅-毛重过磅失败！请重试");
        return false;
    }
    const bool linked = OVUpdateExternalCode(weigh);
    // The weighing is saved, so the answer is true, but nothing is marked or printed on a lane
    // that holds another truck. A failed link is noted here because this return skips the later
    // place.
    if (!IsCurrent(truck)) {
        if (!linked) {
            linkFailed(weigh, QStringLiteral("称重关联外船磅单"), QStringLiteral("externalCode:") + weigh.externalCode);
        }
        return true;
    }
    markDone(&weigh);
    TPT2WhDeliveryDetails line;
    line.deliverId = deliver.id;
    line.deliverNo = deliver.deliverNo;
    line.deliverMark = deliver.mark;
    line.carNumber = deliver.carNumber;
    line.goodsId = deliver.goodsId;
    line.goodsName = deliver.goodsName;
    FlowTicketRecords records;
    records.shipLine2 = &line;
    printSaved(weigh, weigh.arriveWeighTime, FlowTicket::OutsideShipGross, records, QStringLiteral("外船毛重"));
    if (!linked) {
        linkFailed(weigh, QStringLiteral("称重关联外船磅单"), QStringLiteral("externalCode:") + weigh.externalCode);
    }
    return true;
}

// Weighs the truck out: finds the delivery line by the externalCode of the gross weighing, posts
// the leaving weight to the phase-2 back-end unless one is stored there, then saves the exit. This
// order lets a failed exit be repeated, as the next attempt can pick up the stored weight instead
// of posting again.
bool LaneAFlows::ShipOutsideLeaveLaneA(TOVBaseWeight& weigh, bool) {
    weigh.code = -1;
    weigh.msg.clear();
    if (weigh.externalCode.trimmed().isEmpty()) {
        weigh.msg = QStringLiteral("外船过磅 称毛重单，无法离场（请联系管理员）");
        return false;
    }
    TPT2WhDeliveryDetails line;
    line.id = weigh.externalCode.trimmed();
    const bool found = UnitPelta2_WhDeliverDetail::PT2GetWhDeliverDetail(line);
    if (!stillOn(QStringLiteral("查询外船磅单"))) {
        weigh.msg = TruckChangedText;
        return false;
    }
    if (!found) {
        weigh.msg = QStringLiteral("外船过磅 称毛重单 查询失败，请稍等5秒后重新点击");
        return false;
    }
    const QString stored = ShipOutsideStoredWeight(line);
    if (!stored.isEmpty()) {
        // The stored weight replaces the one just taken, so both records keep the same figure. If
        // 15.2 is stored and the truck now weighs 15.22, the exit is saved with 15.2.
        weigh.leaveWeighAmount = stored;
    } else {
        TPT2WhDeliveryDetails tare;
        tare.id = line.id;
        tare.deliverId = line.deliverId;
        tare.carNo = line.carNo;
        tare.tareWeight = weigh.leaveWeighAmount;
        tare.placeId = UnitOrvane::OVConfig_enableBaseInLoad.configValue2;
        tare.placeName = UnitOrvane::OVConfig_enableBaseInLoad.configValue3;
        tare.weighPerson2 = UnitOrvane::Loadometer.loadometerNo;
        const bool posted = UnitPelta2_WhDeliverDetail::PT2LeaveWeighShipOutside(tare);
        if (!stillOn(QStringLiteral("外船回写皮重"))) {
            weigh.msg = TruckChangedText;
            return false;
        }
        if (!posted) {
            weigh.msg = tare.msg;
            return false;
        }
        // The post carries the leaving weight as tareWeight whatever the mark, but the ticket line
        // needs it on the proper side. With mark "3" and a leaving weight of 48.5, grossWeight
        // becomes 48.5 and the tare stays as read. Another mark leaves both as read.
        if (line.deliverMark == kLoading) {
            line.tareWeight = weigh.leaveWeighAmount;
        } else if (line.deliverMark == kUnloading) {
            line.grossWeight = weigh.leaveWeighAmount;
        }
        line.placeId = tare.placeId;
        line.placeName = tare.placeName;
        line.weighPerson2 = tare.weighPerson2;
    }
    if (!updateExit(weigh)) {
        weigh.msg = QStringLiteral("外船过磅 离场失败！请重试");
        return false;
    }
    // The exit is already saved, hence true; marking and printing are left out when another truck
    // is on the lane.
    if (!stillOn(QStringLiteral("外船离场过磅"))) {
        return true;
    }
    markDone(&weigh);
    FlowTicketRecords records;
    records.shipLine2 = &line;
    printSaved(weigh, weigh.leaveWeighTime, FlowTicket::OutsideShip, records, QStringLiteral("外船过磅 离场"));
    return true;
}

// ---- internal plates without a card ----------------------------------------------------------------------------

bool LaneAFlows::InsideIssueLaneA(const QString&, TOVBaseWeight& weigh, bool) {
    // Refuses in every case; what varies is the text. With tMark "2" or "4" msg asks for the card,
    // with another mark it stays as the caller had it.
    const QString plate = lane().admittedPlate.trimmed();
    const QString tMark = UnitOrvane::Loadometer.tMark.trimmed();
    if (tMark == QLatin1String("2")) {
        weigh.msg = plate + QStringLiteral(" 内部车牌,无法过磅-回收废钢,请刷卡");
    } else if (tMark == QLatin1String("4")) {
        weigh.msg = plate + QStringLiteral(" 内部车牌,无法过磅-销售与收料,请刷卡");
    }
    return false;
}

} // namespace flows
