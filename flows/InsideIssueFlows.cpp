// The phase-2 vehicle card flows of lane A ("44内转发料"): vehicles that move
// goods inside the plant, weighed loaded and empty (or once with the shift's
// tare) and linked with the phase-2 back-end's inside weighing and, when the
// card has one, its receipt.

#include "flows/LaneAFlows.h"

#include "backend/UnitOrvane.h"
#include "flows/CardEntry.h"
#include "foundation/NumberFormat.h"
#include "platform/clock/Clock.h"
#include "transfer/UnitPelta2_ReceiptSale.h"
#include "transfer/UnitPelta2_WhInsideWeigh.h"

#include <functional>

namespace flows {

using namespace UnitOrvane_BaseWeight;
using Station::FlowTicket;
using Station::FlowTicketRecords;

namespace {

const QString kLookupFailed = QStringLiteral("nfcId获取过磅信息失败,请稍等5秒后重试");
const QString kWeighingMissing = QStringLiteral("二期内转刷卡 称毛重单找不到，无法离场（请联系管理员）");
const QString kWeighingLookupFailed = QStringLiteral("二期内转刷卡 称毛重单，查询失败请稍等5秒后！重新刷卡");

// The card's receipt takes the weighing's plate and weights; False (with the
// driver's text) when the receipt could not be looked up or written.
bool updateReceipt(TOVBaseWeight& weigh, const std::function<bool(const QString&)>& gone) {
    TPT2ReceiptSale sale;
    sale.idCard = weigh.nfcUuid;
    const bool found = UnitPelta2_ReceiptSale::PT2FindReceiptSaleByIdCard(sale);
    if (gone(QStringLiteral("二期查询发料记录"))) {
        return false;
    }
    if (!found) {
        if (sale.code == -1) {
            weigh.msg = QStringLiteral("二期内转刷卡 称毛重失败？二期系统查询发料记录失败 请重新刷卡");
            return false;
        }
        return true;
    }
    sale.carNo = weigh.carNo;
    sale.grossWeight = weigh.arriveWeighAmount;
    sale.tareWeight = weigh.leaveWeighAmount;
    const bool updated = UnitPelta2_ReceiptSale::PT2UpdateReceiptSale(sale);
    if (gone(QStringLiteral("二期修改发料记录"))) {
        return false;
    }
    if (!updated) {
        weigh.msg = QStringLiteral("二期内转刷卡 称毛重失败？二期系统修改发料记录失败 请重新刷卡");
        return false;
    }
    return true;
}

// Only a station set to mark phase-2 cards marks them, and only unused ones.
bool marksCard(const TITNFCMaterial& card) {
    return card.flag.trimmed() == QLatin1String("0") &&
           UnitOrvane::OVConfig_pelta2_nfcFlag.configName == QLatin1String("1");
}

// Request text kept with a failed card mark at the exit, with enough in it to find the inside
// weighing by hand.
QString insideRequest(const TPT2WhInsideWeigh& inside) {
    return QStringLiteral("卡:") + inside.idCard + QStringLiteral(" 车号:") + inside.carNo +
           QStringLiteral(" 内转id:") + inside.id + QStringLiteral(" 毛重:") + inside.inGrossWeigh +
           QStringLiteral(" 皮重:") + inside.inTareWeigh;
}

// Brings a weight to one form with at most four decimals, so that "42.50" and "42.5" compare as
// equal texts.
QString weight(const QString& text) {
    return NumberFormat::format(NumberFormat::toDouble(text.trimmed()), QStringLiteral("0.####"));
}

} // namespace

// Records the loaded weighing. The order is: choose the mode, find or post the phase-2 inside
// weighing, update the receipt, save the station's own weighing, then mark the card and print. A
// swipe that fails after the post can be repeated, because the next one finds the posted inside
// weighing by its card and does not post again. Failures that need not stop the weighing are
// collected in links and reported at the end.
bool LaneAFlows::InsideIssueArriveLaneA(TOVBaseWeight& weigh, TITNFCMaterial& card, bool) {
    if (card.project.trimmed() != QStringLiteral("二期")) {
        weigh.msg = QStringLiteral("只有二期车绑卡，才走内部转车 发料流程！");
        return false;
    }
    TITBaseClassWeigh shift;
    EntryMode mode = ShiftTareOf(weigh, shift, false);
    if (mode == EntryMode::Refused) {
        return false;
    }
    weigh.arriveType = core().arriveTypeInsideIssue2;
    if (!CardUnused(weigh, kLookupFailed)) {
        return false;
    }

    // A repeated swipe: the inside weighing the phase-2 back-end holds wins.
    TPT2WhInsideWeigh inside;
    // Looked up by card before anything is posted, since a second post for the same card would
    // leave two inside weighings.
    inside.idCard = weigh.nfcUuid;
    const bool hasWeighing = UnitPelta2_WhInsideWeigh::PT2FindWhInsideWeighByIdCard(inside);
    if (TruckLeft(weigh, QStringLiteral("二期内转查询称重"))) {
        return false;
    }
    FailedLinks links;
    if (hasWeighing) {
        const QString flag = inside.flag.trimmed();
        if (flag == QLatin1String("1")) {
            // The stored weighing overrides both the scale and the mode chosen above. With a
            // stored gross of 42.5 and flag "1", a swipe that now reads 42.6 goes on with 42.5 and
            // an open leave side, even if a shift tare had been found.
            SetGrossOnly(weigh);
            mode = EntryMode::GrossOnly;
            weigh.arriveWeighAmount = inside.inGrossWeigh;
        } else if (flag == QLatin1String("2")) {
            weigh.arriveWeighAmount = inside.inGrossWeigh;
            // Flag "2" means the stored weighing has its tare too, so the entry is completed with
            // that tare instead of the one from the shift lookup.
            SetWithShiftTare(weigh, inside.inTareWeigh);
            mode = EntryMode::WithShiftTare;
        }
    } else if (inside.code == -1) {
        // Code -1 is a query without an answer, not "no weighing", so posting now could create a
        // duplicate.
        weigh.msg = QStringLiteral("nfcId获取过磅信息失败,请稍等5秒后！重新刷卡");
        return false;
    }
    const bool withShiftTare = mode == EntryMode::WithShiftTare;
    if (!hasWeighing) {
        // Starts from an empty record, so that nothing the failed lookup left in it is posted.
        inside = TPT2WhInsideWeigh();
        inside.idCard = weigh.nfcUuid;
        inside.goodsId = card.goodsId;
        inside.goodsName = card.goodsName;
        inside.loadId = card.loadId1.trimmed();
        inside.loadName = card.loadName1.trimmed();
        inside.loadId2 = card.loadId2;
        inside.loadName2 = card.loadName2;
        inside.remark = card.remark;
        inside.carNo = weigh.carNo;
        inside.inGrossWeigh = weigh.arriveWeighAmount;
        inside.weighPerson = weigh.loadometerNo1;
        if (withShiftTare) {
            inside.inTareWeigh = weigh.leaveWeighAmount;
            inside.weighPerson2 = weigh.loadometerNo2;
            // Keeps the first 19 characters, the length of "yyyy-MM-dd HH:mm:ss", and drops
            // whatever follows. The tare's time is when the shift tare was created, not the time
            // of this weighing.
            inside.inTareWeighTime = shift.createTime.left(19);
            inside.mark2 = QStringLiteral("1");
        } else {
            inside.inTareWeigh = QStringLiteral("0");
        }
        // Taken before the post, whose answer may come after midnight.
        const QDate postDay = Clock::now().date();
        const bool posted = UnitPelta2_WhInsideWeigh::PT2InsideArrive(inside);
        if (TruckLeft(weigh, QStringLiteral("二期内转写入毛重"))) {
            return false;
        }
        if (!posted) {
            // The post's answer may have been lost: the card's weighing dated
            // at the post with the same gross is this one.
            const QString failed = QStringLiteral("二期车内转刷卡 称毛重失败？");
            TPT2WhInsideWeigh found;
            found.idCard = weigh.nfcUuid;
            bool ok = UnitPelta2_WhInsideWeigh::PT2FindWhInsideWeighByIdCard(found);
            if (TruckLeft(weigh, QStringLiteral("二期内转查询称重"))) {
                return false;
            }
            TPT2WhInsideWeigh same;
            if (ok) {
                // The lookup by card supplies only the id here; the weight and time to compare are
                // read from the record fetched by that id.
                same.id = found.id;
                ok = UnitPelta2_WhInsideWeigh::PT2GetWhInsideWeigh(same);
                if (TruckLeft(weigh, QStringLiteral("二期内转读取称重"))) {
                    return false;
                }
            }
            if (!ok) {
                weigh.msg = failed;
                return false;
            }
            // An entry with a shift tare is refused here even if gross and day match; only a
            // gross-only post can be recognised as its own. A post of "42.50" matches a stored
            // "42.5" dated on the day of the post or of this check, while the same gross from an
            // earlier day is refused as an older record.
            if (withShiftTare || weight(same.inGrossWeigh) != weight(inside.inGrossWeigh) ||
                !DatedAtPost(same.inGrossWeighTime, postDay, Clock::now().date())) {
                weigh.msg = QStringLiteral("二期内转刷卡 称毛重失败？二期系统已有一条毛重记录");
                return false;
            }
            // From here the recognised record is treated as if the post had been answered, and its
            // id links the station's weighing.
            inside.id = same.id;
            inside.inWeighNo = same.inWeighNo;
        } else if (withShiftTare && !CountShiftTareUse(shift)) {
            // The inside weighing is already posted, so a use that could not be counted is noted
            // for the log and does not stop the entry. The count is raised only after a post of
            // this swipe, so a repeated swipe that finds its weighing does not count the tare
            // twice.
            links.add(QStringLiteral("班次皮重使用次数"),
                      QStringLiteral("班次皮重id:") + shift.id + QStringLiteral(" useCount:") + shift.useCount);
        }
        if (TruckLeft(weigh, QStringLiteral("班次皮重使用次数"))) {
            return false;
        }
    }
    // Covers both a found and a posted weighing: without an id the station's record could not be
    // linked to it.
    if (inside.id.trimmed().isEmpty()) {
        weigh.msg = QStringLiteral("二期车刷卡 称毛重失败!");
        return false;
    }
    if (!updateReceipt(weigh, [&](const QString& where) { return TruckLeft(weigh, where); })) {
        return false;
    }
    // A returned value ends the flow with that result; an empty one means the gross is saved and
    // the flow goes on to the ticket.
    if (const auto done = SavePhaseTwoGross(weigh, links, inside.id, QStringLiteral("二期车毛重过磅失败！请重试"),
                                            QStringLiteral("二期车毛重过磅"), QStringLiteral("称重关联二期内转单号"))) {
        return *done;
    }
    weigh.printTime = weigh.arriveWeighTime;
    weigh.reprintMark.clear();
    FlowTicketRecords records;
    records.weigh = &weigh;
    records.inside2 = &inside;
    if (withShiftTare) {
        // With a shift tare there is no second weighing, so the card is used up now and the full
        // issue ticket is printed. A gross-only entry leaves the card unmarked, because the exit
        // still needs it.
        if (marksCard(card) && !MarkPhaseTwoCardStep(weigh, card, links, QStringLiteral("卡id:") + card.id)) {
            return ReportLinks(weigh, links);
        }
        if (printTicket(FlowTicket::Issue, records)) {
            weigh.msg = QStringLiteral("二期车过磅成功且已打印,请拿小票后下磅");
            weigh.code = 0;
        }
    } else {
        weigh.msg = printTicket(FlowTicket::IssueGross, records)
                        ? QStringLiteral("二期车毛重成功且已打印,请拿小票后下磅")
                        : QStringLiteral("二期车毛重成功但打印失败,请联系管理员补打");
    }
    return ReportLinks(weigh, links);
}

// Records the empty weighing. It finds the inside weighing, writes the tare to it unless it
// already has one, updates the receipt, and only then saves the exit on the station's record. Up
// to that save a failure returns false and the swipe can be repeated; after it the exit stands,
// and the remaining steps can only add to links or miss the ticket.
bool LaneAFlows::InsideIssueLeaveLaneA(TOVBaseWeight& weigh, TITNFCMaterial& card, bool) {
    // Starts as failed; this method sets the code to 0 only after the ticket has printed.
    weigh.code = -1;
    weigh.msg.clear();
    TPT2WhInsideWeigh inside;
    // externalCode holds the id of the linked inside weighing. When it is empty, the card's
    // weighing is looked up, and only a clear "none" leads to posting the gross now.
    inside.id = weigh.externalCode.trimmed();
    if (inside.id.isEmpty()) {
        TPT2WhInsideWeigh earlier;
        earlier.idCard = weigh.nfcUuid;
        const bool found = UnitPelta2_WhInsideWeigh::PT2FindWhInsideWeighByIdCard(earlier);
        if (TruckLeft(weigh, QStringLiteral("二期内转出场查询称重"))) {
            return false;
        }
        if (found) {
            inside.id = earlier.id;
            weigh.externalCode = earlier.id;
        } else if (earlier.code == -1) {
            // No answer is not "no weighing": a replacement would be a second one.
            weigh.msg = kWeighingLookupFailed;
            return false;
        } else {
            // Makes up for the missing gross from the station's arrival weight and scale and the
            // card's goods and places, so that the tare below has a record to go to.
            TPT2WhInsideWeigh gross;
            gross.idCard = weigh.nfcUuid;
            gross.goodsId = card.goodsId;
            gross.goodsName = card.goodsName;
            gross.loadId = card.loadId1;
            gross.loadName = card.loadName1;
            gross.loadId2 = card.loadId2;
            gross.loadName2 = card.loadName2;
            gross.remark = card.remark;
            gross.carNo = weigh.carNo;
            gross.inGrossWeigh = weigh.arriveWeighAmount;
            gross.weighPerson = weigh.loadometerNo1;
            const bool posted = UnitPelta2_WhInsideWeigh::PT2InsideArrive(gross);
            if (TruckLeft(weigh, QStringLiteral("二期内转补写毛重"))) {
                return false;
            }
            if (!posted) {
                weigh.msg = kWeighingMissing;
                return false;
            }
            inside.id = gross.id;
            // Kept on the weighing as well, so that the exit saved below carries the link.
            weigh.externalCode = gross.id;
        }
    }
    if (inside.id.trimmed().isEmpty()) {
        weigh.msg = kWeighingMissing + QStringLiteral("!");
        return false;
    }
    const bool fetched = UnitPelta2_WhInsideWeigh::PT2GetWhInsideWeigh(inside);
    if (TruckLeft(weigh, QStringLiteral("二期内转出场读取称重"))) {
        return false;
    }
    if (!fetched) {
        weigh.msg = kWeighingLookupFailed;
        return false;
    }
    // A second place already stored with the inside weighing is kept; the card's is used only
    // where there is none.
    if (inside.loadId2.trimmed().isEmpty()) {
        inside.loadId2 = card.loadId2;
        inside.loadName2 = card.loadName2;
    }
    inside.carNo = weigh.carNo;
    FailedLinks links;
    if (inside.flag.trimmed() == QLatin1String("2")) {
        // The tare the phase-2 back-end already holds wins.
        weigh.leaveWeighAmount = inside.inTareWeigh;
    } else {
        inside.inTareWeigh = weigh.leaveWeighAmount;
        inside.weighPerson2 = weigh.loadometerNo2;
        const bool left = UnitPelta2_WhInsideWeigh::PT2InsideLeave(inside);
        if (TruckLeft(weigh, QStringLiteral("二期内转回写皮重"))) {
            return false;
        }
        if (!left) {
            weigh.msg = QStringLiteral("二期内转刷卡 毛重单 离场失败！请稍等5秒后！重新刷卡");
            return false;
        }
        // Stores this empty weight as the plate's tare, which later entries in the shift may use.
        // The phase-2 exit is already written, so a failure is only noted.
        if (!RecordShiftTare(weigh.carNo, weigh.leaveWeighAmount)) {
            links.add(QStringLiteral("写班次皮重"),
                      QStringLiteral("车号:") + weigh.carNo + QStringLiteral(" 皮重:") + weigh.leaveWeighAmount);
        }
        if (TruckLeft(weigh, QStringLiteral("写班次皮重"))) {
            return false;
        }
    }
    if (!updateReceipt(weigh, [&](const QString& where) { return TruckLeft(weigh, where); })) {
        return false;
    }
    if (!updateExit(weigh)) {
        weigh.msg = QStringLiteral("二期内转刷卡 离场过磅失败！请重试");
        return false;
    }
    // The exit is saved, so a truck that has left ends the flow through ReportLinks, which still
    // receives the failed steps, and not with a plain false.
    if (!stillOn(QStringLiteral("二期内转出场过磅"))) {
        return ReportLinks(weigh, links);
    }
    markDone(&weigh);
    if (marksCard(card) &&
        !MarkPhaseTwoCardStep(weigh, card, links,
                              QStringLiteral("卡id:") + card.id + QStringLiteral(" ") + insideRequest(inside))) {
        // A card that could not be marked ends the flow before the ticket is printed; the saved
        // exit stays.
        return ReportLinks(weigh, links);
    }
    // The ticket carries the time of the empty weighing, where the entry's ticket carries that of
    // the loaded one.
    weigh.printTime = weigh.leaveWeighTime;
    weigh.reprintMark.clear();
    FlowTicketRecords records;
    records.weigh = &weigh;
    records.inside2 = &inside;
    if (printTicket(FlowTicket::Issue, records)) {
        weigh.msg = QStringLiteral("二期内转刷卡 离场过磅成功且已打印,请拿小票后下磅");
        weigh.code = 0;
    }
    return ReportLinks(weigh, links);
}

} // namespace flows
