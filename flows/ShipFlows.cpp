// The ship card flows of lane A: trucks that carry a ship's goods, weighed
// loaded and empty (or once with the shift's tare) and linked with the
// ship's delivery: phase-1 cards in the internal-transfer back-end, phase-2
// cards in the phase-2 back-end.

#include "flows/LaneAFlows.h"

#include "backend/UnitOrvane.h"
#include "flows/CardEntry.h"
#include "foundation/NumberFormat.h"
#include "platform/clock/Clock.h"
#include "transfer/UnitInternalTransfer_NfcMaterial.h"
#include "transfer/UnitInternalTransfer_WhDeliveryDetails.h"
#include "transfer/UnitPelta2_WhDeliver.h"
#include "transfer/UnitPelta2_WhDeliverDetail.h"

namespace flows {

using namespace UnitOrvane_BaseWeight;
using Station::FlowTicket;
using Station::FlowTicketRecords;

namespace {

const QString kLookupFailed = QStringLiteral("nfcId获取过磅信息失败,请稍等5秒后重试");
const QString kPhaseTwoDeliverFailed = QStringLiteral("二期送货单查询失败,请稍等5秒后！重新刷卡");
const QString kPhaseTwoLineMissing = QStringLiteral("二期船刷卡 称毛重单找不到，无法离场（请联系管理员）");
const QString kPhaseTwoLineLookupFailed = QStringLiteral("二期船刷卡 称毛重单，查询失败请稍等5秒后！重新刷卡");
const QString kPhaseOneLineLookupFailed = QStringLiteral("船评铁毛重单查询失败,请稍等5秒后！重新刷卡");
const QString kLeftTheLane = QStringLiteral("(车辆已离开地磅)");

// A delivery is closed from flag 4 on.
bool closed(const QString& flag) {
    return FlagNumber(flag) >= 4;
}

// The day as yyyy-MM-dd. The back-end's print time is preferred; without a back-end, or with an
// empty answer, the station's clock steps in. The first ten characters of yyyy-MM-dd HH:mm:ss are
// the day.
QString printDay(Station::LaneBackendPort* backend) {
    QString time = backend != nullptr ? backend->printTime().trimmed() : QString();
    if (time.isEmpty()) {
        time = Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    return time.left(10);
}

// The text that goes into FailedLinks with a failed step, holding the line's values as they stand
// at the call. Fill in the weights and the place before calling it, or the report lacks them.
QString lineRequest(const TITWhDeliveryDetails& line) {
    return QStringLiteral("卡:") + line.idCard + QStringLiteral(" 车号:") + line.carNo + QStringLiteral(" 送货单:") +
           line.deliverId + QStringLiteral(" 毛重:") + line.grossWeight + QStringLiteral(" 皮重:") + line.tareWeight +
           QStringLiteral(" 卸载地:") + line.placeId + QStringLiteral("/") + line.placeName;
}

// Brings a weight text to one form so that two of them can be compared as strings: " 12.50" and
// "12.5" both become "12.5". Differences beyond the fourth decimal disappear.
QString weight(const QString& text) {
    return NumberFormat::format(NumberFormat::toDouble(text.trimmed()), QStringLiteral("0.####"));
}

} // namespace

// Asked after a back-end call while the station's own record of this weighing is not yet written.
// True means the flow must give up with false, and the message is already set. Once that record is
// written the flows ask stillOn directly and end through ReportLinks, because the weighing then
// counts even if the truck has gone.
bool LaneAFlows::TruckLeft(TOVBaseWeight& weigh, const QString& where) {
    if (stillOn(where)) {
        return false;
    }
    weigh.msg = TruckChangedText;
    return true;
}

// Passes on the steps that failed after or around the weighing and returns true whatever the list
// holds: the flows get here only after saveEntry or updateExit has succeeded, so a failed link
// never turns a recorded weighing into a refusal.
bool LaneAFlows::ReportLinks(TOVBaseWeight& weigh, const FailedLinks& links) {
    for (const auto& [step, request] : links.steps) {
        linkFailed(weigh, step, request);
    }
    return true;
}

// Saves the entry and links it with the phase-2 line id. It has three results: false when the
// entry could not be saved, true when it was saved but the truck left, and no value when the
// caller should go on to the card and the ticket. markDone is reached only in the last case.
std::optional<bool> LaneAFlows::SavePhaseTwoGross(TOVBaseWeight& weigh, FailedLinks& links, const QString& id,
                                                  const QString& saveFailed, const QString& savedStep,
                                                  const QString& linkStep) {
    weigh.externalCode = id;
    if (!saveEntry(weigh)) {
        weigh.msg = saveFailed;
        return false;
    }
    if (!stillOn(savedStep)) {
        return ReportLinks(weigh, links);
    }
    // The entry is already saved here, so a failed link is noted and the flow goes on.
    if (!OVUpdateExternalCode(weigh)) {
        links.add(linkStep, QStringLiteral("externalCode:") + weigh.externalCode);
    }
    if (!stillOn(linkStep)) {
        return ReportLinks(weigh, links);
    }
    markDone(&weigh);
    return std::nullopt;
}

// The result tells whether the truck is still there, not whether the card was marked. A failed
// mark leaves its text in weigh.msg and a step in links, and the caller still prints; a ticket
// that prints then replaces that text.
bool LaneAFlows::MarkPhaseTwoCardStep(TOVBaseWeight& weigh, const TITNFCMaterial& card, FailedLinks& links,
                                      const QString& request) {
    if (!MarkPhaseTwoCardUsed(card)) {
        weigh.msg = CardMarkFailedText;
        links.add(QStringLiteral("二期更新nfc的使用状态"), request);
    }
    return stillOn(QStringLiteral("二期更新nfc的使用状态"));
}

// Decides whether one weighing is enough. The plate's shift tare is used when it is above zero and
// below the gross; equalCounts also admits a gross equal to it. With gross and tare both 18.2 the
// result is WithShiftTare if equalCounts is true and GrossOnly if not. Refused comes with
// weigh.msg set, so the caller can return at once.
LaneAFlows::EntryMode LaneAFlows::ShiftTareOf(TOVBaseWeight& weigh, TITBaseClassWeigh& shift, bool equalCounts) {
    // Starts from an empty record, so nothing of an earlier plate survives. Callers go on reading
    // shift afterwards, for its id, creation time and use count.
    shift = TITBaseClassWeigh();
    shift.carNumber = weigh.carNo.trimmed();
    const bool found = UnitInternalTransfer_BaseClassWeigh::ITBaseClassWeighSelectCar(shift);
    if (!stillOn(QStringLiteral("班次皮重查询"))) {
        weigh.msg = TruckChangedText;
        return EntryMode::Refused;
    }
    if (found) {
        const double tare = NumberFormat::toDouble(shift.tareWeigh.trimmed());
        const double gross = NumberFormat::toDouble(weigh.arriveWeighAmount.trimmed());
        if (tare > 0 && (gross > tare || (equalCounts && gross == tare))) {
            SetWithShiftTare(weigh, shift.tareWeigh);
            return EntryMode::WithShiftTare;
        }
    } else if (shift.code == -1) {
        // Code -1 marks a look-up that failed, unlike a plate that simply has no shift tare. The
        // truck is asked to try again rather than being weighed as gross only on a missing answer.
        weigh.msg = QStringLiteral("nfc获取皮重失败,请稍等后重试");
        return EntryMode::Refused;
    }
    SetGrossOnly(weigh);
    return EntryMode::GrossOnly;
}

// ---- phase-1 ship card -----------------------------------------------------------------------------------------

bool LaneAFlows::ShipIronArriveLaneA(TOVBaseWeight& weigh, TITNFCMaterial& card, bool) {
    // The checks that can refuse the truck come before saveEntry. From there on the entry stands:
    // a failed post, link or card mark is collected in links, and the flow ends with true.
    TITBaseClassWeigh shift;
    EntryMode mode = EntryMode::GrossOnly;
    // Only "0" lets the shift tare in; with another value the plate is not even looked up. Passing
    // false makes a gross equal to the tare count as gross only, unlike on the phase-2 card.
    if (weigh.isTare.trimmed() == QLatin1String("0")) {
        mode = ShiftTareOf(weigh, shift, false);
        if (mode == EntryMode::Refused) {
            return false;
        }
    } else {
        SetGrossOnly(weigh);
    }
    weigh.arriveType = core().arriveTypeShipIron;
    const bool withShiftTare = mode == EntryMode::WithShiftTare;
    if (!CardUnused(weigh, kLookupFailed)) {
        return false;
    }
    TITWhDeliver deliver;
    deliver.id = card.deliverId;
    const bool found = UnitInternalTransfer_WhDeliver::ITWhDeliverGetById(deliver);
    if (TruckLeft(weigh, QStringLiteral("船评铁查询送货单"))) {
        return false;
    }
    if (!found) {
        weigh.msg = QStringLiteral("送货单查询失败！重新刷卡");
        return false;
    }
    if (closed(deliver.flag)) {
        weigh.msg = deliver.carNumber + QStringLiteral("已完成 不能再过磅");
        return false;
    }
    TITWhDeliveryDetails line;
    line.deliverNo = deliver.deliverNo;
    line.consignorId = deliver.consignorId;
    line.consignorName = deliver.consignorName;
    // A delivery with its own consignor keeps it. Otherwise the one on shift for the supplier on
    // the print day is taken, and without a shift the truck is refused while nothing has been
    // saved.
    if (line.consignorId.trimmed().isEmpty()) {
        const bool onShift =
            consignorOnShift(deliver.supplierId, deliver.supplierName, printDay(control().ports().backend),
                             line.consignorId, line.consignorName);
        if (TruckLeft(weigh, QStringLiteral("卸船货主排班"))) {
            return false;
        }
        if (!onShift) {
            weigh.msg = QStringLiteral("卸船没有货主排班");
            return false;
        }
    }
    if (!saveEntry(weigh)) {
        weigh.msg = QStringLiteral("船毛重过磅失败！请重试");
        return false;
    }
    line.idCard = weigh.nfcUuid;
    line.deliverId = card.deliverId;
    line.shipNo = card.shipNo;
    line.carNo = weigh.carNo;
    line.grossWeight = weigh.arriveWeighAmount;
    line.goodsId = card.goodsId;
    line.goodsName = card.goodsName;
    line.remark = card.remark;
    // With a shift tare the trip needs no second weighing, so the unloading place of the card goes
    // into the line now. A gross-only line is posted without a place and can get one later.
    if (withShiftTare) {
        line.placeId = card.loadId1;
        line.placeName = card.loadName1;
        line.mark = QStringLiteral("1");
    }
    FailedLinks links;
    // The entry is saved but the truck has gone: the line is not posted, and its values are
    // reported with the failed step instead.
    if (!stillOn(QStringLiteral("船毛重过磅"))) {
        links.add(QStringLiteral("船评铁毛重写入") + kLeftTheLane, lineRequest(line));
        return ReportLinks(weigh, links);
    }
    markDone(nullptr);

    const bool posted = UnitInternalTransfer_WhDeliveryDetails::ITWhDeliveryDetailsInShipWeight(line);
    // A post can succeed without bringing an id back. The line is then looked up by card into a
    // separate record, so that a look-up without a result cannot wipe the values already in line,
    // which the ticket still needs.
    if (posted && line.id.trimmed().isEmpty()) {
        TITWhDeliveryDetails again;
        again.idCard = line.idCard;
        QString reply;
        UnitInternalTransfer_WhDeliveryDetails::ITWhDeliveryDetailsGetByIdCard(again, reply);
        if (!again.id.trimmed().isEmpty()) {
            line.id = again.id;
        }
    }
    weigh.externalCode = line.id;
    // Post, id and link depend on each other in this order, so only the first one that fails is
    // reported. The external code is written to the back-end only when there is an id to write.
    if (!posted) {
        links.add(QStringLiteral("船评铁毛重写入"), lineRequest(line));
    } else if (line.id.trimmed().isEmpty()) {
        links.add(QStringLiteral("船评铁毛重单号查询"), lineRequest(line));
    } else if (!OVUpdateExternalCode(weigh)) {
        links.add(QStringLiteral("称重关联船评铁单号"), QStringLiteral("externalCode:") + weigh.externalCode);
    }
    if (!stillOn(QStringLiteral("船评铁毛重写入"))) {
        return ReportLinks(weigh, links);
    }

    weigh.printTime = weigh.arriveWeighTime;
    weigh.reprintMark.clear();
    FlowTicketRecords records;
    records.weigh = &weigh;
    records.shipLine = &line;
    // A one-weighing trip uses up the card here. After a gross-only entry the card is needed again
    // at the exit, and ShipIronLeaveLaneA marks it there.
    if (withShiftTare) {
        if (card.flag.trimmed() == QLatin1String("0")) {
            const bool marked = UnitInternalTransfer_NfcMaterial::ITNFCMaterialSetFlag(card);
            if (!marked) {
                weigh.msg = CardMarkFailedText;
                links.add(QStringLiteral("更新nfc的使用状态"), QStringLiteral("卡id:") + card.id);
            }
            if (!stillOn(QStringLiteral("更新nfc的使用状态"))) {
                return ReportLinks(weigh, links);
            }
        }
        // Copied only now, so that the shared record already holds the external code and the print
        // fields set above.
        core().inputBaseWeight = weigh;
        if (printTicket(FlowTicket::Ship, records)) {
            // From a use count of 2 on, the text asks the driver to come back empty for a new tare
            // after unloading; a count of 0 or 1 gives the plain text. Without a printed ticket
            // neither the text nor code 0 is set.
            weigh.msg = UseCount(shift) >= 2 ? QStringLiteral("船过磅成功且已打印,请收货后空车过皮重(已3次)")
                                             : QStringLiteral("船过磅成功且已打印,请拿小票后下磅");
            weigh.code = 0;
        }
    } else {
        weigh.msg = printTicket(FlowTicket::ShipGross, records)
                        ? QStringLiteral("船毛重成功且已打印,请拿小票后下磅")
                        : QStringLiteral("船毛重成功但打印失败,请联系管理员补打");
    }
    return ReportLinks(weigh, links);
}

// The empty weighing of a phase-1 card. The gross line is found by card or posted afresh, then
// linked, completed and the card marked, and only after that is the exit written and the tare
// posted. Until updateExit succeeds a failure returns false with the exit still unwritten, so the
// driver can swipe again.
bool LaneAFlows::ShipIronLeaveLaneA(TOVBaseWeight& weigh, TITNFCMaterial& card, bool) {
    // The code stays -1 until the ticket has printed, even when the exit itself is recorded and
    // the function returns true.
    weigh.code = -1;
    weigh.msg.clear();
    TITWhDeliver deliver;
    deliver.id = card.deliverId;
    const bool found = UnitInternalTransfer_WhDeliver::ITWhDeliverGetById(deliver);
    if (TruckLeft(weigh, QStringLiteral("船评铁出场查询送货单"))) {
        return false;
    }
    if (!found) {
        weigh.msg = QStringLiteral("查询送货单失败，请稍等5秒钟重新刷卡");
        return false;
    }
    TITWhDeliveryDetails line;
    line.idCard = weigh.nfcUuid;
    QString reply;
    UnitInternalTransfer_WhDeliveryDetails::ITWhDeliveryDetailsGetByIdCard(line, reply);
    if (TruckLeft(weigh, QStringLiteral("船评铁出场查询毛重单"))) {
        return false;
    }
    if (line.code != 0) {
        // No answer is not "no line": a replacement would be a second gross
        // line of this trip while the entry's stays open. The look-up's own
        // reason is in its log; the driver gets the station's text.
        weigh.msg = kPhaseOneLineLookupFailed;
        return false;
    }
    // The look-up has answered by now, so an empty reply or a missing id really means that this
    // card has no line.
    const bool haveLine = !reply.isEmpty() && !line.id.trimmed().isEmpty();
    // Without any place the exit is refused before anything is written.
    const bool cardPlace = !card.loadId1.trimmed().isEmpty();
    // One place is enough. A card without loadId1 passes if the found line has a placeId, and a
    // card with loadId1 passes even without a line. Without a line only the card can supply it,
    // which the replacement below relies on.
    if (!cardPlace && (!haveLine || line.placeId.trimmed().isEmpty())) {
        weigh.msg = QStringLiteral("船毛重单先收料(补充卸载地)，才能空车刷nfc卡");
        return false;
    }
    FailedLinks links;
    if (!haveLine) {
        // Rebuilds the missing gross line from the entry weighing, the card and the delivery, so
        // that the tare has a line to go to. Its gross is the arrival weight, not the weight now
        // on the scale.
        TITWhDeliveryDetails gross;
        gross.idCard = weigh.nfcUuid;
        gross.carNo = weigh.carNo;
        gross.grossWeight = weigh.arriveWeighAmount;
        gross.deliverId = card.deliverId;
        gross.shipNo = card.shipNo;
        gross.consignorId = deliver.consignorId;
        gross.consignorName = deliver.consignorName;
        gross.goodsId = card.goodsId;
        gross.goodsName = card.goodsName;
        gross.remark = card.remark;
        const bool posted = UnitInternalTransfer_WhDeliveryDetails::ITWhDeliveryDetailsInShipWeight(gross);
        if (TruckLeft(weigh, QStringLiteral("船评铁补写毛重"))) {
            return false;
        }
        if (!posted) {
            weigh.msg = QStringLiteral("查询船评铁毛重失败(写入), 请重新点击下(可联系现场人员)");
            return false;
        }
        // Read back by card to get the line as the back-end holds it. If that brings no id, the
        // posted record itself is used, so the weights and goods are present either way.
        line = TITWhDeliveryDetails();
        line.idCard = weigh.nfcUuid;
        reply.clear();
        UnitInternalTransfer_WhDeliveryDetails::ITWhDeliveryDetailsGetByIdCard(line, reply);
        if (TruckLeft(weigh, QStringLiteral("船评铁出场查询毛重单"))) {
            return false;
        }
        if (line.id.trimmed().isEmpty()) {
            line = gross;
        }
        line.carNo = weigh.carNo;
        line.placeId = card.loadId1;
        line.placeName = card.loadName1;
    }
    // Without an id there is nothing to link, yet the flow goes on. A failed link is only noted
    // and reported at the end.
    if (!line.id.trimmed().isEmpty()) {
        weigh.externalCode = line.id;
        if (!OVUpdateExternalCode(weigh)) {
            links.add(QStringLiteral("称重关联船评铁单号"), QStringLiteral("externalCode:") + weigh.externalCode);
        }
        if (TruckLeft(weigh, QStringLiteral("称重关联船评铁单号"))) {
            return false;
        }
    }
    if (line.carNo.trimmed().isEmpty()) {
        line.carNo = weigh.carNo; // the tare is posted by plate
    }
    // Delivery, consignor and goods are overwritten with what the card and the delivery say now.
    // The place is different: one already on the line is kept, and the card's place only fills a
    // gap.
    line.deliverId = card.deliverId;
    line.shipNo = card.shipNo;
    line.deliverNo = deliver.deliverNo;
    line.consignorId = deliver.consignorId;
    line.consignorName = deliver.consignorName;
    line.goodsId = card.goodsId;
    line.goodsName = card.goodsName;
    if (line.placeId.trimmed().isEmpty()) {
        line.placeId = card.loadId1;
        line.placeName = card.loadName1;
    }
    // The card is marked before the exit is written, so a failure can still refuse the truck here.
    // At the entry the same failure is merely reported, because the entry is already saved.
    if (card.flag.trimmed() == QLatin1String("0")) {
        const bool marked = UnitInternalTransfer_NfcMaterial::ITNFCMaterialSetFlag(card);
        if (TruckLeft(weigh, QStringLiteral("更新nfc的使用状态"))) {
            return false;
        }
        if (!marked) {
            weigh.msg = CardMarkFailedText;
            return false;
        }
    }
    if (!updateExit(weigh)) {
        weigh.msg = QStringLiteral("船过磅失败！请重试");
        return false;
    }
    // A line without a start date takes the time of the arrival weighing.
    if (line.planStartDate.trimmed().isEmpty()) {
        line.planStartDate = weigh.arriveWeighTime;
    }
    // Filled in before the truck is checked again, so that a report of an unposted tare carries
    // both weights.
    line.tareWeight = weigh.leaveWeighAmount;
    line.mark = QStringLiteral("1");
    if (!stillOn(QStringLiteral("船评铁出场过磅"))) {
        links.add(QStringLiteral("船评铁回写皮重") + kLeftTheLane, lineRequest(line));
        return ReportLinks(weigh, links);
    }
    markDone(&weigh);
    // The exit is already recorded, so a failed tare post is reported as a link and does not send
    // the driver back.
    if (!UnitInternalTransfer_WhDeliveryDetails::ITWhDeliveryDetailsOutShipWeight(line)) {
        links.add(QStringLiteral("船评铁回写皮重"), lineRequest(line));
    }
    if (!stillOn(QStringLiteral("船评铁回写皮重"))) {
        return ReportLinks(weigh, links);
    }
    weigh.printTime = weigh.leaveWeighTime;
    weigh.reprintMark.clear();
    FlowTicketRecords records;
    records.weigh = &weigh;
    records.shipLine = &line;
    if (printTicket(FlowTicket::Ship, records)) {
        weigh.msg = QStringLiteral("船过磅成功且已打印,请拿小票后下磅");
        weigh.code = 0;
    }
    return ReportLinks(weigh, links);
}

// ---- phase-2 ship card -----------------------------------------------------------------------------------------

bool LaneAFlows::ShipSaleArriveLaneA(TOVBaseWeight& weigh, TITNFCMaterial& card, bool) {
    // Here the order is the reverse of the phase-1 card: the line is posted to the phase-2
    // back-end first and the station's entry is saved afterwards, because the entry needs the
    // line's id as its external code. If the flow stops in between, the line exists without an
    // entry, and the next swipe finds it by card.
    if (card.project.trimmed() != QStringLiteral("二期")) {
        weigh.msg = QStringLiteral("只有二期船绑卡，才走内部转船销售流程！");
        return false;
    }
    TITBaseClassWeigh shift;
    // Passing true makes a gross equal to the shift tare count as a weighing with tare.
    EntryMode mode = ShiftTareOf(weigh, shift, true);
    if (mode == EntryMode::Refused) {
        return false;
    }
    weigh.arriveType = core().arriveTypeShipSale;
    if (!CardUnused(weigh, kLookupFailed)) {
        return false;
    }
    TPT2WhDeliver deliver;
    deliver.id = card.deliverId;
    const bool found = UnitPelta2_WhDeliver::PT2GetWhDeliver(deliver);
    if (TruckLeft(weigh, QStringLiteral("二期船查询送货单"))) {
        return false;
    }
    if (!found) {
        weigh.msg = kPhaseTwoDeliverFailed;
        return false;
    }
    if (closed(deliver.flag)) {
        weigh.msg = deliver.carNumber + QStringLiteral("已完成 不能再进场过磅");
        return false;
    }

    // A repeated swipe after a weighing that did not finish: the weights the
    // phase-2 back-end holds win.
    TPT2WhDeliveryDetails line;
    TPT2WhDeliveryDetails earlier;
    earlier.idCard = weigh.nfcUuid;
    const bool hasLine = UnitPelta2_WhDeliverDetail::PT2FindGrossDetailByIdCard(earlier);
    if (TruckLeft(weigh, QStringLiteral("二期船查询毛重单"))) {
        return false;
    }
    FailedLinks links;
    if (hasLine) {
        line.id = earlier.id;
        const bool fetched = UnitPelta2_WhDeliverDetail::PT2GetWhDeliverDetail(line);
        if (TruckLeft(weigh, QStringLiteral("二期船读取毛重单"))) {
            return false;
        }
        if (!fetched) {
            weigh.msg = QStringLiteral("nfcId获取二期船过磅单失败,请稍等5秒后！重新刷卡");
            return false;
        }
        const QString flag = line.flag.trimmed();
        // A found line overrides what ShiftTareOf chose. Flag 1 brings back only the gross: if
        // this swipe picked a shift tare and the line holds 48.2, the arrival weight becomes 48.2
        // and the trip needs a second weighing after all. Flag 5 brings back both weights. Another
        // flag leaves this swipe's weights and mode as they are.
        if (flag == QLatin1String("1")) {
            SetGrossOnly(weigh);
            mode = EntryMode::GrossOnly;
            weigh.arriveWeighAmount = line.grossWeight;
        } else if (flag == QLatin1String("5")) {
            weigh.arriveWeighAmount = line.grossWeight;
            SetWithShiftTare(weigh, line.tareWeight);
            mode = EntryMode::WithShiftTare;
        }
    } else if (earlier.code == -1) {
        // Code -1 is a failed look-up. Going on would post a second line if the card already has
        // one.
        weigh.msg = QStringLiteral("nfcId获取过磅信息失败,请稍等5秒后！重新刷卡");
        return false;
    }
    // Settled only here, since a line found above may have changed the mode.
    const bool withShiftTare = mode == EntryMode::WithShiftTare;
    if (!hasLine) {
        line.idCard = weigh.nfcUuid;
        line.deliverId = deliver.id.trimmed();
        line.deliverNo = deliver.deliverNo.trimmed();
        line.carNumber = deliver.carNumber.trimmed();
        line.supplierId = deliver.supplierId.trimmed();
        line.supplierName = deliver.supplierName.trimmed();
        line.goodsId = deliver.goodsId.trimmed();
        line.goodsName = deliver.goodsName.trimmed();
        line.departureId = deliver.departureId.trimmed();
        line.departureName = deliver.departureName.trimmed();
        line.remark = card.remark;
        line.carNo = weigh.carNo;
        line.grossWeight = weigh.arriveWeighAmount;
        line.weighPerson = weigh.loadometerNo1;
        if (withShiftTare) {
            line.tareWeight = weigh.leaveWeighAmount;
            // Nineteen characters are the length of yyyy-MM-dd HH:mm:ss, so a longer creation time
            // loses its tail.
            line.planEndDate = shift.createTime.left(19);
            line.weighPerson2 = weigh.loadometerNo2;
            line.placeId = card.loadId2;
            line.placeName = card.loadName2;
            line.mark = QStringLiteral("1");
        } else {
            line.tareWeight = QStringLiteral("0");
        }
        // Taken before the post, whose answer may come after midnight.
        const QDate postDay = Clock::now().date();
        const bool posted = UnitPelta2_WhDeliverDetail::PT2ArriveWeighShipInside(line);
        if (TruckLeft(weigh, QStringLiteral("二期船写入毛重"))) {
            return false;
        }
        if (!posted) {
            // The post's answer may have been lost: the plate's open line
            // dated at the post with the same gross is this weighing's.
            const QString failed = QStringLiteral("二期船刷卡 称毛重失败？");
            weigh.msg = failed;
            TPT2WhDeliveryDetails open;
            open.deliverId = line.deliverId;
            open.carNo = line.carNo;
            // First the plate's open line on this delivery is searched, which gives an id, then
            // the whole line is read, as the comparison needs its gross and its start date.
            bool ok = UnitPelta2_WhDeliverDetail::PT2FindGrossDetailByCarNo(open);
            if (TruckLeft(weigh, QStringLiteral("二期船查询本车毛重单"))) {
                return false;
            }
            TPT2WhDeliveryDetails same;
            if (ok) {
                same.id = open.id;
                ok = UnitPelta2_WhDeliverDetail::PT2GetWhDeliverDetail(same);
                if (TruckLeft(weigh, QStringLiteral("二期船读取本车毛重单"))) {
                    return false;
                }
            }
            if (!ok) {
                weigh.msg = failed;
                return false;
            }
            // The open line is adopted only for a gross-only trip with the same gross and a
            // fitting date. 48.20 and 48.2 match, 48.22 does not. DatedAtPost gets both the day of
            // the post and today, which may differ around midnight. A trip with a shift tare is
            // turned away even if the gross matches.
            if (withShiftTare || weight(same.grossWeight) != weight(line.grossWeight) ||
                !DatedAtPost(same.planStartDate, postDay, Clock::now().date())) {
                weigh.msg = QStringLiteral("二期船刷卡 称毛重失败？二期系统已有一条毛重记录");
                return false;
            }
            // Only the id is taken over; the other values stay as built for this weighing.
            line.id = same.id;
        } else if (withShiftTare && !CountShiftTareUse(shift)) {
            // The use is counted only after a post that succeeded. A line found by card skips this
            // whole block, so a repeated swipe does not count the same trip twice.
            links.add(QStringLiteral("班次皮重使用次数"),
                      QStringLiteral("班次皮重id:") + shift.id + QStringLiteral(" useCount:") + shift.useCount);
        }
        if (TruckLeft(weigh, QStringLiteral("班次皮重使用次数"))) {
            return false;
        }
    }
    // Whichever way the id was obtained, by card, by the post or from the plate's open line, the
    // entry is not saved without one.
    if (line.id.trimmed().isEmpty()) {
        weigh.msg = QStringLiteral("二期船刷卡 称毛重失败!");
        return false;
    }
    // A value means the flow is over, with or without a saved entry; no value means the card and
    // the ticket are still to come.
    if (const auto done = SavePhaseTwoGross(weigh, links, line.id, QStringLiteral("二期船毛重过磅失败！请重试"),
                                            QStringLiteral("二期船毛重过磅"), QStringLiteral("称重关联二期船单号"))) {
        return *done;
    }
    weigh.printTime = weigh.arriveWeighTime;
    weigh.reprintMark.clear();
    FlowTicketRecords records;
    records.weigh = &weigh;
    records.shipLine2 = &line;
    if (withShiftTare) {
        // A card whose flag is not "0" goes straight to the ticket. A false result here means the
        // truck has left, so nothing is printed for it, but the entry still counts.
        if (card.flag.trimmed() == QLatin1String("0") &&
            !MarkPhaseTwoCardStep(weigh, card, links, QStringLiteral("卡id:") + card.id)) {
            return ReportLinks(weigh, links);
        }
        if (printTicket(FlowTicket::InsideShip, records)) {
            weigh.msg = UseCount(shift) >= 2 ? QStringLiteral("二期船过磅成功且已打印,请收货后空车过皮重(已3次)")
                                             : QStringLiteral("二期船过磅成功且已打印,请拿小票后下磅");
            weigh.code = 0;
        }
    } else {
        weigh.msg = printTicket(FlowTicket::InsideShipGross, records)
                        ? QStringLiteral("二期船毛重成功且已打印,请拿小票后下磅")
                        : QStringLiteral("二期船毛重成功但打印失败,请联系管理员补打");
    }
    return ReportLinks(weigh, links);
}

// The empty weighing of a phase-2 card. The phase-2 back-end gets the tare before the station
// writes the exit, so a refused tare leaves the exit unwritten. If the tare went through and a
// later step failed, a new swipe that reads flag 5 keeps that tare and does not post again.
bool LaneAFlows::ShipSaleLeaveLaneA(TOVBaseWeight& weigh, TITNFCMaterial& card, bool) {
    weigh.code = -1;
    weigh.msg.clear();
    TPT2WhDeliver deliver;
    deliver.id = card.deliverId;
    const bool found = UnitPelta2_WhDeliver::PT2GetWhDeliver(deliver);
    if (TruckLeft(weigh, QStringLiteral("二期船出场查询送货单"))) {
        return false;
    }
    if (!found) {
        weigh.msg = kPhaseTwoDeliverFailed;
        return false;
    }
    if (closed(deliver.flag)) {
        weigh.msg = deliver.carNumber + QStringLiteral("已完成 不能再 离场过磅");
        return false;
    }
    TPT2WhDeliveryDetails line;
    // The id saved at the entry comes first. Only without it is the line searched by card, and
    // only when that search answers that there is none is a replacement posted.
    line.id = weigh.externalCode.trimmed();
    if (line.id.isEmpty()) {
        TPT2WhDeliveryDetails earlier;
        earlier.idCard = weigh.nfcUuid;
        const bool hasLine = UnitPelta2_WhDeliverDetail::PT2FindGrossDetailByIdCard(earlier);
        if (TruckLeft(weigh, QStringLiteral("二期船出场查询毛重单"))) {
            return false;
        }
        if (hasLine) {
            line.id = earlier.id;
            weigh.externalCode = earlier.id;
        } else if (earlier.code == -1) {
            // No answer is not "no line": a replacement would be a second one.
            weigh.msg = kPhaseTwoLineLookupFailed;
            return false;
        } else {
            // The replacement takes its gross from the entry weighing. The post must fill in
            // gross.id, as that is the only source of the id on this path.
            TPT2WhDeliveryDetails gross;
            gross.idCard = weigh.nfcUuid;
            gross.carNo = weigh.carNo;
            gross.grossWeight = weigh.arriveWeighAmount;
            gross.deliverId = deliver.id;
            gross.carNumber = deliver.carNumber;
            gross.supplierId = deliver.supplierId;
            gross.supplierName = deliver.supplierName;
            gross.consignorId = deliver.consignorId;
            gross.consignorName = deliver.consignorName;
            gross.goodsId = deliver.goodsId;
            gross.goodsName = deliver.goodsName;
            gross.remark = card.remark;
            const bool posted = UnitPelta2_WhDeliverDetail::PT2ArriveWeighShipInside(gross);
            if (TruckLeft(weigh, QStringLiteral("二期船补写毛重"))) {
                return false;
            }
            if (!posted) {
                weigh.msg = kPhaseTwoLineMissing;
                return false;
            }
            line.id = gross.id;
            weigh.externalCode = gross.id;
        }
    }
    // An empty id ends the flow before the line is read; the added exclamation mark tells this
    // case from a replacement that could not be posted.
    if (line.id.trimmed().isEmpty()) {
        weigh.msg = kPhaseTwoLineMissing + QStringLiteral("!");
        return false;
    }
    // Read in full even if it was just posted, because its flag decides below whether a tare is
    // still due and its place whether the card has to supply one.
    const bool fetched = UnitPelta2_WhDeliverDetail::PT2GetWhDeliverDetail(line);
    if (TruckLeft(weigh, QStringLiteral("二期船出场读取毛重单"))) {
        return false;
    }
    if (!fetched) {
        weigh.msg = kPhaseTwoLineLookupFailed;
        return false;
    }
    if (line.placeId.trimmed().isEmpty()) {
        line.placeId = card.loadId2;
        line.placeName = card.loadName2;
    }
    line.carNo = weigh.carNo;
    FailedLinks links;
    // With 15.3 on the line and 15.5 on the scale the exit is written with 15.3. Neither the tare
    // post nor the shift tare is repeated on this path.
    if (line.flag.trimmed() == QLatin1String("5")) {
        // The tare the phase-2 back-end already holds wins.
        weigh.leaveWeighAmount = line.tareWeight;
    } else {
        line.tareWeight = weigh.leaveWeighAmount;
        const bool left = UnitPelta2_WhDeliverDetail::PT2LeaveWeighShipInside(line);
        if (TruckLeft(weigh, QStringLiteral("二期船回写皮重"))) {
            return false;
        }
        if (!left) {
            weigh.msg = QStringLiteral("二期船 毛重单 离场失败！请稍等5秒后！重新刷卡");
            return false;
        }
        // The tare becomes the truck's shift tare: its next trip is weighed once.
        if (!RecordShiftTare(weigh.carNo, weigh.leaveWeighAmount)) {
            // The phase-2 line already has its tare, so a shift tare that could not be stored does
            // not stop the exit. The plate and the tare are noted for the report.
            links.add(QStringLiteral("写班次皮重"),
                      QStringLiteral("车号:") + weigh.carNo + QStringLiteral(" 皮重:") + weigh.leaveWeighAmount);
        }
        if (TruckLeft(weigh, QStringLiteral("写班次皮重"))) {
            return false;
        }
    }
    // From here on the weighing counts: later failures go into links and the flow returns true.
    if (!updateExit(weigh)) {
        weigh.msg = QStringLiteral("二期船 离场过磅失败！请重试");
        return false;
    }
    if (!stillOn(QStringLiteral("二期船出场过磅"))) {
        return ReportLinks(weigh, links);
    }
    markDone(&weigh);
    // Unlike the phase-1 exit, the card is marked after the exit is written, so a failed mark is
    // reported and cannot refuse the truck.
    if (card.flag.trimmed() == QLatin1String("0") &&
        !MarkPhaseTwoCardStep(weigh, card, links, QStringLiteral("卡id:") + card.id)) {
        return ReportLinks(weigh, links);
    }
    weigh.printTime = weigh.leaveWeighTime;
    weigh.reprintMark.clear();
    FlowTicketRecords records;
    records.weigh = &weigh;
    records.shipLine2 = &line;
    if (printTicket(FlowTicket::InsideShip, records)) {
        weigh.msg = QStringLiteral("二期船 离场过磅成功且已打印,请拿小票后下磅");
        weigh.code = 0;
    }
    return ReportLinks(weigh, links);
}

} // namespace flows
