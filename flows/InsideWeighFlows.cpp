// The internal-transfer vehicle flows of lane A: a vehicle card's entry and
// exit, a scrap truck's gross weighing with its delivery note and its tare
// weighing once the yard graded it; and the shift tare and card prior-use
// rules the card entries share.

#include "flows/LaneAFlows.h"

#include "backend/UnitOrvane.h"
#include "flows/CardEntry.h"
#include "foundation/JsonUtil.h"
#include "foundation/NumberFormat.h"
#include "foundation/velkLogUnit.h"
#include "platform/clock/Clock.h"
#include "transfer/UnitInternalTransfer_BaseClassWeigh.h"
#include "transfer/UnitInternalTransfer_NfcMaterial.h"
#include "transfer/UnitInternalTransfer_WhAccess.h"
#include "transfer/UnitInternalTransfer_WhInsideWeigh.h"
#include "transfer/UnitInternalTransfer_WhWeigh.h"

#include <exception>

namespace flows {

using namespace UnitOrvane_BaseWeight;
using Station::FlowTicket;
using Station::FlowTicketRecords;

namespace {

// Stored as arriveType when a scrap truck enters. LaneAFlows.cpp holds its own constant with the
// same text and compares the stored type against it, in secondWeighing even case by case, so the
// two must change together.
const QString kScrapArrive = QStringLiteral("12车评铁");
const QString kScrapIronLeave = QStringLiteral("10车废钢评铁");
const QString kStainlessLeave = QStringLiteral("11车废不锈钢");
// The line types ScrapLeaveLaneA tells apart. secondWeighing spells the same three texts as
// literals to choose this flow, and scrapGate writes two of them, so a changed text here needs the
// same change there.
const QString kGraded = QStringLiteral("评铁");
const QString kCarGraded = QStringLiteral("车评铁");
const QString kStainless = QStringLiteral("不锈钢");

bool sameText(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The leave side of a card entry: mode 2 copies the first weighing's side
// with the shift's tare, mode 1 leaves it open.
void applyEntryMode(TOVBaseWeight& weigh, bool withShiftTare, const QString& tare) {
    // tFlag "2" marks a weighing whose leave side is already filled; ownEntry in LaneAFlows.cpp
    // reads it to pick the leave time and the full transfer ticket. Copying serial, image and
    // weighbridge lets one pass supply both sides of the record.
    if (withShiftTare) {
        weigh.tFlag = QStringLiteral("2");
        weigh.leaveSerial = weigh.arriveSerial;
        weigh.leaveWeighAmount = tare;
        weigh.leaveImage = weigh.arriveImage;
        weigh.loadometerNo2 = weigh.loadometerNo1;
        weigh.loadometerName2 = weigh.loadometerName1;
    } else {
        weigh.tFlag = QStringLiteral("1");
        weigh.leaveWeighAmount = QStringLiteral("0");
    }
}

// The text that goes with a failed transfer step; linkFailed writes it to the fail log for entry
// by hand. It shows the record as it stands at the call, so callers fill the weights and the flag
// before building it.
QString insideRequest(const TITWhInsideWeigh& inside) {
    return QStringLiteral("卡:") + inside.idCard + QStringLiteral(" 车号:") + inside.carNo + QStringLiteral(" 毛重:") +
           inside.InGrossWeigh + QStringLiteral(" 皮重:") + inside.InTareWeigh + QStringLiteral(" 物料:") +
           inside.goodsId + QStringLiteral("/") + inside.goodsName + QStringLiteral(" 料场:") + inside.loadId +
           QStringLiteral("/") + inside.loadName + QStringLiteral(" flag:") + inside.flag;
}

} // namespace

// ---- shared rules ----------------------------------------------------------------------------------------------

LaneAFlows::EntryMode LaneAFlows::ShiftTareMode(TOVBaseWeight& weigh) {
    TITBaseClassWeigh shift;
    return ShiftTareOf(weigh, shift, false);
}

// Looks up the card's uuid in a separate record, so weigh keeps its own fields and gains only a
// msg on refusal. The card is refused when a record came back with an id and its nfcId equals this
// swipe's; no record, or one under another nfcId, lets the entry go on. An unanswered look-up also
// refuses, because it cannot rule out an earlier weighing.
bool LaneAFlows::CardUnused(TOVBaseWeight& weigh, const QString& lookupFailedText) {
    TOVBaseWeight last;
    last.nfcUuid = weigh.nfcUuid;
    const bool answered = OVGetByNfcUuid(last);
    if (!stillOn(QStringLiteral("查询nfc卡号的过磅信息"))) {
        weigh.msg = TruckChangedText;
        return false;
    }
    if (!answered) {
        weigh.msg = lookupFailedText;
        return false;
    }
    if (!last.id.trimmed().isEmpty() && last.nfcId == weigh.nfcId) {
        weigh.msg = QStringLiteral("nfc当前绑卡，已经称过毛重，无法重复过磅，先收料再绑卡");
        return false;
    }
    return true;
}

// ---- internal-transfer vehicle card ----------------------------------------------------------------------------

bool LaneAFlows::InsideWeighArriveLaneA(TOVBaseWeight& weigh, TITNFCMaterial& card, bool) {
    // Set before the save because later steps go by the stored type: ownEntry picks the transfer
    // tickets by it, and secondWeighing words its refusal by it when this truck returns without a
    // card.
    weigh.arriveType = core().arriveTypeInsideWeigh;
    EntryMode mode = EntryMode::GrossOnly;
    // An isTare of "0" asks for the shift's tare, so that one pass can complete the transfer; any
    // other value, blank included, records the gross only. A refused mode ends here, before
    // anything is saved.
    if (weigh.isTare.trimmed() == QLatin1String("0")) {
        mode = ShiftTareMode(weigh);
        if (mode == EntryMode::Refused) {
            return false;
        }
    } else {
        applyEntryMode(weigh, false, QString());
    }
    const bool withShiftTare = mode == EntryMode::WithShiftTare;
    if (!CardUnused(weigh, QStringLiteral("查询nfc卡号的过磅信息失败，先重新刷卡"))) {
        return false;
    }
    // Once this save succeeds the weighing exists and is not undone: what fails afterwards is
    // collected in links, and each later return goes through ReportLinks.
    if (!saveEntry(weigh)) {
        weigh.msg = QStringLiteral("内转毛重过磅失败！请重试");
        return false;
    }
    TITWhInsideWeigh inside;
    inside.idCard = weigh.nfcUuid;
    inside.carNo = weigh.carNo;
    inside.InGrossWeigh = weigh.arriveWeighAmount;
    inside.goodsId = card.goodsId;
    inside.goodsName = card.goodsName;
    inside.loadId = card.loadId1;
    inside.loadName = card.loadName1;
    inside.remark = card.remark;
    // With the shift tare the transfer goes out as flag "2" and mark2 "1", gross only as "1" and
    // "0". At the exit InsideWeighLeaveLaneA accepts the card only when the looked-up flag reads
    // "3".
    inside.flag = withShiftTare ? QStringLiteral("2") : QStringLiteral("1");
    inside.mark2 = withShiftTare ? QStringLiteral("1") : QStringLiteral("0");
    FailedLinks links;
    if (!stillOn(QStringLiteral("内转毛重过磅"))) {
        links.add(QStringLiteral("内转称重写入(车辆已离开地磅)"), insideRequest(inside));
        return ReportLinks(weigh, links);
    }
    // The lane is done as soon as the entry is saved, whether or not the post below works;
    // precheck then answers a repeated swipe by opening the barrier instead of weighing again.
    markDone(nullptr);

    const bool posted = UnitInternalTransfer_WhInsideWeigh::ITWhInsideWeighArrive(inside);
    // InWeighNo becomes the externalCode that ties the saved weighing to the transfer. The two
    // failures are reported apart, since in the second one the transfer was posted and only the
    // link is absent.
    weigh.externalCode = posted ? inside.InWeighNo : QString();
    if (!posted) {
        links.add(QStringLiteral("内转称重写入"), insideRequest(inside));
    } else if (!OVUpdateExternalCode(weigh)) {
        links.add(QStringLiteral("称重关联内转单号"), QStringLiteral("externalCode:") + weigh.externalCode);
    }
    if (!stillOn(QStringLiteral("内转称重写入"))) {
        return ReportLinks(weigh, links);
    }

    weigh.printTime = weigh.arriveWeighTime;
    weigh.reprintMark.clear();
    FlowTicketRecords records;
    records.weigh = &weigh;
    records.inside = &inside;
    if (withShiftTare) {
        core().inputBaseWeight = weigh;
        if (printTicket(FlowTicket::Transfer, records)) {
            weigh.msg = QStringLiteral("内转过磅成功且已打印,请拿小票后下磅");
            weigh.code = 0;
        }
    } else {
        weigh.msg = printTicket(FlowTicket::TransferGross, records)
                        ? QStringLiteral("内转毛重成功且已打印,请拿小票后下磅")
                        : QStringLiteral("内转毛重成功但打印失败,请联系管理员补打");
    }
    return ReportLinks(weigh, links);
}

// Weighs the empty truck out against the transfer its card opened. What can refuse comes first:
// the transfer must be found with flag "3", and a card still at flag "0" must be marked. After
// updateExit succeeds each path returns true, because the exit is recorded; a tare that could not
// be written to the transfer is only logged and noted in the message.
bool LaneAFlows::InsideWeighLeaveLaneA(TOVBaseWeight& weigh, TITNFCMaterial& card, bool) {
    weigh.code = -1;
    weigh.msg.clear();
    TITWhInsideWeigh inside;
    inside.idCard = weigh.nfcUuid;
    const bool found = UnitInternalTransfer_WhInsideWeigh::ITWhInsideWeighGetByIdCard(inside);
    if (!stillOn(QStringLiteral("查询内转称重"))) {
        weigh.msg = TruckChangedText;
        return false;
    }
    if (!found || inside.id.trimmed().isEmpty() || inside.flag.trimmed() != QLatin1String("3")) {
        weigh.msg = QStringLiteral("内转毛重单先收料【可先临时收料】，才能空车刷nfc卡");
        return false;
    }
    if (card.flag.trimmed() == QLatin1String("0")) {
        const bool marked = UnitInternalTransfer_NfcMaterial::ITNFCMaterialSetFlag(card);
        if (!stillOn(QStringLiteral("更新nfc的使用状态"))) {
            weigh.msg = TruckChangedText;
            return false;
        }
        if (!marked) {
            weigh.msg = QStringLiteral("更新nfc的使用状态失败, 请重新点击下(可联系现场人员)");
            return false;
        }
    }
    if (!updateExit(weigh)) {
        weigh.msg = QStringLiteral("出场过磅失败！请重试");
        return false;
    }
    // Set before the truck check so that the request logged for manual entry already holds the
    // tare.
    inside.InTareWeigh = weigh.leaveWeighAmount;
    inside.mark = QStringLiteral("1");
    if (!stillOn(QStringLiteral("内转出场过磅"))) {
        linkFailed(weigh, QStringLiteral("内转称重回写皮重(车辆已离开地磅)"), insideRequest(inside));
        return true;
    }
    markDone(&weigh);
    const bool left = UnitInternalTransfer_WhInsideWeigh::ITWhInsideWeighLeave(inside);
    if (!stillOn(QStringLiteral("内转称重回写皮重"))) {
        if (!left) {
            linkFailed(weigh, QStringLiteral("内转称重回写皮重"), insideRequest(inside));
        }
        return true;
    }
    weigh.printTime = weigh.leaveWeighTime;
    weigh.reprintMark.clear();
    FlowTicketRecords records;
    records.weigh = &weigh;
    records.inside = &inside;
    if (printTicket(FlowTicket::Transfer, records)) {
        weigh.msg = QStringLiteral("出场过磅成功且已打印,请拿小票后下磅");
        weigh.code = 0;
    }
    // Comes after the print because linkFailed appends to msg; run earlier, its note would be
    // overwritten by the success text.
    if (!left) {
        linkFailed(weigh, QStringLiteral("内转称重回写皮重"), insideRequest(inside));
    }
    return true;
}

// ---- scrap trucks with a delivery note -------------------------------------------------------------------------

bool LaneAFlows::CarIronArriveLaneA(TOVBaseWeight& weigh, TITWhDeliver& deliver, bool) {
    TITWhDeliver note;
    note.id = deliver.id;
    note.deliverNo = deliver.deliverNo;
    note.supplierId = deliver.supplierId;
    note.supplierName = deliver.supplierName;
    note.consignorId = deliver.consignorId;
    note.consignorName = deliver.consignorName;
    note.goodsId = deliver.goodsId;
    note.goodsName = deliver.goodsName;
    note.goodsName2 = deliver.goodsName2;
    // A note without a goods id goes to the yard under id "1" and the name 废钢; scrapGate falls
    // back to the same pair when it posts a missed arrival.
    if (note.goodsId.trimmed().isEmpty()) {
        note.goodsId = QStringLiteral("1");
        note.goodsName = QStringLiteral("废钢");
    }
    weigh.tFlag = QStringLiteral("1");
    weigh.arriveType = kScrapArrive;
    // Without a consignor on the note, the one on shift for the supplier that day is taken. The
    // backend's printTime is used when it gives one, else the local clock, and left(10) keeps the
    // yyyy-MM-dd part. With nobody on shift the truck is refused before anything is saved.
    if (note.consignorId.trimmed().isEmpty()) {
        QString time;
        if (Station::LaneBackendPort* backend = control().ports().backend) {
            time = backend->printTime().trimmed();
        }
        if (time.isEmpty()) {
            time = Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        }
        const bool onShift =
            consignorOnShift(note.supplierId, note.supplierName, time.left(10), note.consignorId, note.consignorName);
        if (!stillOn(QStringLiteral("车评铁货主排班"))) {
            weigh.msg = TruckChangedText;
            return false;
        }
        if (!onShift) {
            weigh.msg = QStringLiteral("车评铁没有货主排班[") + note.supplierName + QStringLiteral("]");
            return false;
        }
    }
    if (!saveEntry(weigh)) {
        weigh.msg = QStringLiteral("车毛重过磅失败！请重试");
        return false;
    }
    TITWhWeigh yard = yardArrival(note, weigh);
    const QString request =
        QStringLiteral("送货单:") + note.deliverNo + QStringLiteral(" 毛重:") + weigh.arriveWeighAmount;
    FailedLinks links;
    if (!stillOn(QStringLiteral("车毛重过磅"))) {
        links.add(QStringLiteral("车评铁写毛重(车辆已离开地磅)"), request);
        return ReportLinks(weigh, links);
    }
    markDone(nullptr);
    if (!UnitInternalTransfer_WhWeigh::ITWhWeighArrive(yard)) {
        links.add(QStringLiteral("车评铁写毛重"), request);
    } else {
        // scrapGate reads this number at the exit to find the note again. If the link is not
        // stored, it looks the note up by plate, and posts the arrival itself when the note still
        // stands at flag "1".
        weigh.externalCode = note.deliverNo;
        if (!OVUpdateExternalCode(weigh)) {
            links.add(QStringLiteral("称重关联送货单号"), QStringLiteral("externalCode:") + weigh.externalCode);
        }
    }
    if (!stillOn(QStringLiteral("车评铁写毛重"))) {
        return ReportLinks(weigh, links);
    }
    core().inputBaseWeight = weigh;
    weigh.printTime = weigh.arriveWeighTime;
    weigh.reprintMark.clear();
    FlowTicketRecords records;
    records.weigh = &weigh;
    records.yard = &yard;
    weigh.msg = printTicket(FlowTicket::CarGross, records) ? QStringLiteral("车毛重成功且已打印,请拿小票后下磅")
                                                           : QStringLiteral("车毛重成功但打印失败,请联系管理员补打");
    return ReportLinks(weigh, links);
}

// Weighs a scrap truck out in a fixed order: yard slip look-up, tare exchange, grading look-up for
// 评铁, updateExit, ticket. The tare can come from either side, as a slip that already has one
// overrides this weighing's. detail comes from the backend in secondWeighing and is built by hand
// in scrapGate; deliverGuid, orderNo and arriveType are what is read from it, so both sources must
// fill them.
bool LaneAFlows::ScrapLeaveLaneA(TOVBaseWeight& weigh, TOVBaseWeightDetail& detail, bool) {
    weigh.code = -1;
    weigh.msg.clear();
    const QString type = detail.arriveType.trimmed();
    bool result = false;
    try {
        TITWhWeigh yard;
        yard.deliverId = detail.deliverGuid;
        QString reply;
        UnitInternalTransfer_WhWeigh::ITWhWeighGetByDeliverId(yard, reply);
        if (!stillOn(QStringLiteral("查询废钢磅单"))) {
            weigh.msg = TruckChangedText;
            return false;
        }
        if (yard.code != 0) {
            weigh.msg = yard.msg;
            return false;
        }
        if (yard.id.trimmed().isEmpty()) {
            weigh.msg = QStringLiteral("PDA未写毛重,无法称皮重");
            return false;
        }
        const bool scrapType = sameText(type, kGraded) || sameText(type, kCarGraded) || sameText(type, kStainless);
        // Blank or unreadable text counts as zero, which here means the yard has recorded no tare.
        double yardTare = 0;
        if (!NumberFormat::tryParse(yard.leaveWeigh.trimmed(), yardTare)) {
            yardTare = 0;
        }
        if (yardTare == 0 && scrapType) {
            // Net is gross minus tare: 30.5 in and 12.25 out give 18.25. The slip is written
            // before updateExit, so after a later refusal the next attempt can find a tare on the
            // slip and then uses that one instead of the new reading.
            yard.leaveWeigh = weigh.leaveWeighAmount;
            yard.netWeigh = NumberFormat::format(NumberFormat::toDouble(weigh.arriveWeighAmount.trimmed()) -
                                                     NumberFormat::toDouble(weigh.leaveWeighAmount.trimmed()),
                                                 QStringLiteral("0.####"));
            const bool left = UnitInternalTransfer_WhWeigh::ITWhWeighLeave(yard);
            if (!stillOn(QStringLiteral("废钢磅单回写皮重"))) {
                weigh.msg = TruckChangedText;
                return false;
            }
            if (!left) {
                weigh.msg = yard.msg;
                return false;
            }
        } else if (yardTare != 0) {
            // The tare the yard recorded wins.
            weigh.leaveWeighAmount = yard.leaveWeigh;
        }

        const bool iron = sameText(type, kGraded);
        if (!iron && !sameText(type, kStainless)) {
            return false;
        }
        TITWhAccess access;
        if (iron) {
            weigh.arriveType = kScrapIronLeave;
            access.deliverId = detail.deliverGuid;
            QString accessReply;
            UnitInternalTransfer_WhAccess::ITWhAccessGetByDeliverId(access, accessReply);
            if (!stillOn(QStringLiteral("查询评铁"))) {
                weigh.msg = TruckChangedText;
                return false;
            }
            if (access.code != 0) {
                weigh.msg = access.msg;
                return false;
            }
            if (access.id.trimmed().isEmpty()) {
                weigh.msg = QStringLiteral("PDA未评铁,无法称皮重");
                return false;
            }
        } else {
            weigh.arriveType = kStainlessLeave;
        }
        weigh.externalCode = detail.orderNo;
        const bool updated = updateExit(weigh);
        if (!updated) {
            access.details.clear();
            weigh.msg =
                iron ? QStringLiteral("车废钢评铁过磅失败！请重试") : QStringLiteral("车废不锈钢过磅失败！请重试");
            return false;
        }
        // From here the exit is recorded, so an exception while printing is logged below and the
        // method still returns true.
        result = true;
        if (!stillOn(QStringLiteral("废钢出场过磅"))) {
            return true;
        }
        markDone(&weigh);
        if (yard.weighPerson2.trimmed().isEmpty()) {
            yard.weighPerson2 = weigh.loadometerNo2;
        }
        weigh.printTime = weigh.leaveWeighTime;
        weigh.reprintMark.clear();
        FlowTicketRecords records;
        records.weigh = &weigh;
        records.yard = &yard;
        records.access = &access;
        const bool printed = printTicket(iron ? FlowTicket::IronSlip : FlowTicket::StainlessSlip, records);
        access.details.clear();
        if (printed) {
            weigh.msg = iron ? QStringLiteral("车废钢评铁过磅成功且已打印,请拿小票后下磅")
                             : QStringLiteral("车废不锈钢过磅成功且已打印,请拿小票后下磅");
            weigh.code = 0;
        } else {
            weigh.msg = yard.msg;
        }
    } catch (const std::exception& e) {
        velkLogUnit::WriteLogTo(QString::fromUtf8(e.what()), QStringLiteral("ITWhWeigh_CarPt"));
    } catch (...) {
        velkLogUnit::WriteLogTo(QStringLiteral("unknown error"), QStringLiteral("ITWhWeigh_CarPt"));
    }
    return result;
}

} // namespace flows
