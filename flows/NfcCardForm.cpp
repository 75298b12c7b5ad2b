/*
 * Takes a truck on lane A from the swipe of its card to a recorded weighing. Shown comes first: it
 * opens the lane and settles the caption, and Enter picks the first or second weighing by that
 * caption. Both paths look the card up, test it against the form's kind and end in Weigh; their
 * Step travels back to Enter, which turns it into an Outcome. The state is shared by these steps,
 * and the StillCurrent checks after the waits keep an answer from being used for a truck that has
 * left.
 */
#include "flows/NfcCardForm.h"

#include "backend/UnitOrvane.h"
#include "backend/UnitOrvane_BaseWeight.h"
#include "flows/NfcCardNumber.h"
#include "foundation/NumberFormat.h"
#include "station/core/Prompts.h"
#include "station/core/StationPorts.h"
#include "transfer/UnitInternalTransfer_BaseClassWeigh.h"
#include "transfer/UnitPelta2_NfcMaterial.h"

namespace flows {

namespace {

const QString ShipCard = QStringLiteral("1");

// Card numbers are hexadecimal text, so 00ab12cd and 00AB12CD must count as the same card.
bool sameText(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The binding of a phase-2 card, as the flows read a card.
void copyBinding(const TPT2NFCMaterial& from, TITNFCMaterial& to) {
    // NFCId and serialNumber are not copied: LookUpByPhase has already set both in the target, and
    // Weigh compares them there.
    to.id = from.id;
    to.goodsId = from.goodsId;
    to.goodsName = from.goodsName;
    to.loadId1 = from.loadId1;
    to.loadName1 = from.loadName1;
    to.loadId2 = from.loadId2;
    to.loadName2 = from.loadName2;
    to.flag = from.flag;
    to.isTare = from.isTare;
    to.carType = from.carType;
    to.shipNo = from.shipNo;
    to.carNo = from.carNo;
    to.deliverId = from.deliverId;
    to.consignorId = from.consignorId;
    to.consignorName = from.consignorName;
    to.remark = from.remark;
    // The card weighing routes by the phase: a phase-2 card stays one.
    to.project = from.project;
}

} // namespace

// NfcCardForm keeps only a reference to its kind, so the object is static and outlives the forms
// that use it.
const NfcCardFormKind& NfcCardFormKind::Vehicle() {
    static const NfcCardFormKind kind{
        .caption = QStringLiteral("内部转运NFC刷卡"),
        .typeText = QStringLiteral("内转"),
        .refusedCarType = QStringLiteral("1"),
        .phaseOneType = QStringLiteral("01内转称重"),
        .phaseTwoType = QStringLiteral("44内转发料"),
        .otherTypeSuffix = QStringLiteral(" 【不是 内转刷卡】 请点船刷卡 或称重"),
        .refusedCard = QStringLiteral("该卡为船绑物料，本页面为内转刷卡【非卸船】"),
        .refusedPhaseTwoCardAtEntry = QStringLiteral("该卡为二期船绑物料，本页面为内转刷卡【非二期装船】"),
        .fillsExpectedCard = true,
    };
    return kind;
}

// The empty refusedPhaseTwoCardAtEntry makes FirstWeighing use refusedCard for both phases, and
// with fillsExpectedCard left false ExpectedCardTyped returns nothing for this form.
const NfcCardFormKind& NfcCardFormKind::Ship() {
    static const NfcCardFormKind kind{
        .caption = QStringLiteral("船运NFC刷卡"),
        .typeText = QStringLiteral("卸船"),
        .refusedCarType = QStringLiteral("0"),
        .phaseOneType = QStringLiteral("15船评铁"),
        .phaseTwoType = QStringLiteral("42船销售"),
        .otherTypeSuffix = QStringLiteral(" 不是船刷卡 【请点击内转刷卡 或称重】 "),
        .refusedCard = QStringLiteral("该卡为内转绑物料，本页面为卸船刷卡【非内转】"),
        .refusedPhaseTwoCardAtEntry = QString(),
        .letsMessagesThrough = true,
        .shipTrip = true,
    };
    return kind;
}

NfcCardForm::NfcCardForm(const NfcCardFormKind& kind, CardWeighing& weighing, Station::TalkPort& talk)
    : m_kind(kind), m_lane(weighing, talk, kind.caption) {}

void NfcCardForm::changed() {
    if (m_changed) {
        m_changed();
    }
}

bool NfcCardForm::Shown() {
    m_state.weighDone = false;
    if (!m_lane.Open(m_state.plate)) {
        return false;
    }
    // Raised before the screen update and the query, so that a swipe arriving during the wait is
    // ignored by Enter.
    m_busy = true;
    // The open weighing decides the phase, whatever caption the lane showed.
    TOVBaseWeight open;
    open.carNo = m_state.plate.trimmed();
    changed();
    const bool answered = UnitOrvane_BaseWeight::OVGetInYard(open);
    m_busy = false;
    if (!m_lane.StillCurrent(QStringLiteral("查询在场车辆"))) {
        return false;
    }
    // A failed query leaves the opener's caption as it is. An answer without an id means the plate
    // has no open weighing, so the truck counts as arriving.
    if (answered) {
        if (!open.id.trimmed().isEmpty()) {
            m_state.caption = CaptionLeave;
            m_state.nfcId = open.nfcId;
            m_state.nfcUuid = open.nfcUuid;
            // LookUpByPhase does not fill this flag, so after this the second weighing passes an
            // empty one to RecordWeighLaneA.
            m_state.isTare.clear();
            m_state.arriveType = open.arriveType;
        } else {
            m_state.caption = CaptionArrive;
        }
    }
    // Tests the caption, not the answer: an arriving truck must start without a card from before
    // even when the query failed.
    if (m_state.caption == CaptionArrive) {
        m_state.nfcId.clear();
        m_state.nfcUuid.clear();
        m_state.isTare.clear();
        m_state.arriveType.clear();
    }
    return true;
}

void NfcCardForm::Closed() {
    m_lane.Close();
}

NfcCardForm::Outcome NfcCardForm::Enter(const QString& typed) {
    if (m_busy || typed.trimmed().isEmpty()) {
        return Outcome::Ignored;
    }
    m_busy = true;
    if (m_kind.letsMessagesThrough && m_letThrough) {
        // Still one swipe at a time: an Enter let through here is ignored.
        m_letThrough();
    }
    const QString number = NfcCardNumber(typed);
    TITNFCMaterial card;
    // Any caption other than CaptionLeave is handled as a first weighing.
    const Step step = m_state.caption == CaptionLeave ? SecondWeighing(number, card) : FirstWeighing(number, card);
    m_busy = false;
    switch (step) {
    case Step::Done:
        return Outcome::Weighed;
    case Step::VisitEnded:
        return Outcome::VisitEnded;
    case Step::Stop:
        break;
    }
    return Outcome::Refused;
}

std::optional<QString> NfcCardForm::ExpectedCardTyped(const QString& input) {
    if (!m_kind.fillsExpectedCard || m_busy || m_state.caption != CaptionLeave || m_state.nfcId.isEmpty() ||
        !input.trimmed().isEmpty()) {
        return std::nullopt;
    }
    // The exit then passes without the card: staff only.
    m_busy = true;
    // The form is busy while the password box is open, so a swipe made meanwhile is ignored.
    const bool allowed = m_lane.talk().AskOperatorPassword(UnitOrvane::ReprintPwd);
    m_busy = false;
    if (!allowed || !m_lane.StillCurrent(QStringLiteral("输入操作密码"))) {
        return std::nullopt;
    }
    // The reverse of NfcCardNumber: the stored 000000FF becomes 255, which a swipe would turn into
    // 000000FF again.
    return QString::number(m_state.nfcId.toULongLong(nullptr, 16));
}

// Here the expected card is known from the open weighing, so the swiped number is compared with it
// before any back-end is asked.
NfcCardForm::Step NfcCardForm::SecondWeighing(const QString& number, TITNFCMaterial& card) {
    if (m_state.nfcId.isEmpty()) {
        Refuse(QStringLiteral("该车牌号称皮重 非内转车辆【请点击称重】"));
        return Step::Stop;
    }
    if (!sameText(number, m_state.nfcId)) {
        Refuse(QStringLiteral("不是该车牌号称毛重【绑定的nfcid卡号】 请换卡"));
        return Step::Stop;
    }
    QString phase;
    // The phase comes from the type of the open weighing, not from the card, because it decides
    // which back-end is asked for the card. A type that is neither of the kind's two is shown with
    // the suffix and refused.
    if (m_state.arriveType == m_kind.phaseOneType) {
        phase = PhaseOne;
    } else if (m_state.arriveType == m_kind.phaseTwoType) {
        phase = PhaseTwo;
    } else {
        Refuse(m_state.arriveType + m_kind.otherTypeSuffix);
        return Step::Stop;
    }
    if (const Step found = LookUpByPhase(phase, number, card); found != Step::Done) {
        return found;
    }
    if (card.carType == m_kind.refusedCarType) {
        Refuse(m_kind.refusedCard);
        return Step::Stop;
    }
    return Weigh(card);
}

// No card is expected yet, so LookUpByNumber makes the swiped one the expected card. Weigh's
// comparison then holds unless the number or the serial number is empty.
NfcCardForm::Step NfcCardForm::FirstWeighing(const QString& number, TITNFCMaterial& card) {
    if (const Step found = LookUpByNumber(number, card); found != Step::Done) {
        return found;
    }
    if (card.carType == m_kind.refusedCarType) {
        const bool phaseTwo = card.project == PhaseTwo && !m_kind.refusedPhaseTwoCardAtEntry.isEmpty();
        Refuse(phaseTwo ? m_kind.refusedPhaseTwoCardAtEntry : m_kind.refusedCard);
        return Step::Stop;
    }
    if (m_state.tareRequired) {
        TITBaseClassWeigh shift;
        shift.carNumber = m_state.plate;
        changed();
        const bool answered = UnitInternalTransfer_BaseClassWeigh::ITBaseClassWeighSelectCar(shift);
        if (!m_lane.StillCurrent(QStringLiteral("查询班次皮重"))) {
            return Step::VisitEnded;
        }
        // A failed query and a tare of zero or less are refused alike, but only the failure is
        // logged with the back-end's message.
        if (!answered || NumberFormat::toDouble(shift.tareWeigh) <= 0) {
            if (!answered) {
                m_lane.talk().MemoLog(QStringLiteral("查询班次皮重失败:") + shift.msg);
            }
            Refuse(m_state.plate + QStringLiteral("没有班次皮重，请核对车牌（或修改）再过重车"));
            return Step::Stop;
        }
        // The refusal above only excludes one carType, so the card's own type is still tested
        // here.
        if (m_kind.shipTrip && card.carType == ShipCard) {
            if (const Step warned = WarnWornShiftTare(shift); warned != Step::Done) {
                return warned;
            }
        }
    }
    if (m_kind.shipTrip) {
        // Set before weighing; Weigh replaces it only when it ends in Stop.
        m_state.message = ShipTrip(card);
    }
    return Weigh(card);
}

NfcCardForm::Step NfcCardForm::WarnWornShiftTare(const TITBaseClassWeigh& shift) {
    // The count shown is one above useCount: 1 gives no warning, 2 is announced as three uses and
    // 3 as 【4次】.
    const int used = NumberFormat::toInt(shift.useCount);
    if (used < 2) {
        return Step::Done;
    }
    const QString head = m_state.plate + QStringLiteral("的皮重 ") + shift.tareWeigh;
    const QString warning = used == 2 ? head + QStringLiteral("已使用三次,卸车后返回先过皮！")
                                      : head + QStringLiteral("已使用【") + QString::number(used + 1) +
                                            QStringLiteral("次】,卸车后返回先过皮！");
    changed();
    // The driver confirms the box; the weighing goes on.
    m_lane.talk().ShowOkMessage(warning);
    return m_lane.StillCurrent(QStringLiteral("班次皮重使用提示")) ? Step::Done : Step::VisitEnded;
}

QString NfcCardForm::ShipTrip(const TITNFCMaterial& card) const {
    // Phase two unloads at loadName2; any other project is shown with loadName1 and labelled phase
    // one.
    const bool phaseTwo = card.project == PhaseTwo;
    return QStringLiteral(" 船号:") + card.shipNo + QStringLiteral(" 商品:") + card.goodsName +
           QStringLiteral(" 卸载地:") + (phaseTwo ? card.loadName2 : card.loadName1) + QStringLiteral(" 备注:") +
           card.remark + (phaseTwo ? QStringLiteral(" 【二期】") : QStringLiteral(" 【一期】"));
}

// Unlike Refuse, this also announces the text on both lanes.
void NfcCardForm::LookUpFailed(const QString& text) {
    m_state.message = text;
    m_lane.talk().AnnounceLane(text, Station::AnnounceBothLanes);
}

NfcCardForm::Step NfcCardForm::LookUpByNumber(const QString& number, TITNFCMaterial& card) {
    m_state.cardNumber = number;
    m_state.message.clear();
    card.NFCId = number;
    changed();
    const bool found = UnitInternalTransfer_NfcMaterial::ITNFCMaterialGetAll(card);
    if (!m_lane.StillCurrent(QStringLiteral("查询NFC卡"))) {
        return Step::VisitEnded;
    }
    if (found) {
        m_state.nfcId = card.NFCId;
        m_state.nfcUuid = card.serialNumber;
        m_state.isTare = card.isTare;
        return Step::Done;
    }
    // Forgets the earlier card, so that a failed look-up leaves no expected card behind.
    m_state.nfcId.clear();
    m_state.nfcUuid.clear();
    m_state.isTare.clear();
    LookUpFailed(card.msg);
    return Step::Stop;
}

NfcCardForm::Step NfcCardForm::LookUpByPhase(const QString& phase, const QString& number, TITNFCMaterial& card) {
    m_state.cardNumber = number;
    m_state.message.clear();
    card.NFCId = number;
    // The query carries the serial number of the open weighing as well as the swiped number.
    card.serialNumber = m_state.nfcUuid;
    changed();
    bool found = false;
    QString failure;
    if (phase == PhaseOne) {
        found = UnitInternalTransfer_NfcMaterial::ITNFCMaterialGetByUuid(card);
        failure = card.msg;
    } else {
        TPT2NFCMaterial phaseTwo;
        phaseTwo.nfcSequence = number;
        phaseTwo.NFCId = number;
        phaseTwo.serialNumber = m_state.nfcUuid;
        found = UnitPelta2_NfcMaterial::PT2FindNfcMaterialByCard(phaseTwo);
        if (found) {
            copyBinding(phaseTwo, card);
        }
        // Each branch takes the message from the record it queried; copyBinding does not carry msg
        // over.
        failure = phaseTwo.msg;
    }
    // Comes before the test of found, so a failure for a truck that has left is neither shown nor
    // announced.
    if (!m_lane.StillCurrent(QStringLiteral("查询NFC卡"))) {
        return Step::VisitEnded;
    }
    if (!found) {
        LookUpFailed(failure);
        return Step::Stop;
    }
    return Step::Done;
}

NfcCardForm::Step NfcCardForm::Weigh(TITNFCMaterial& card) {
    // The emptiness tests matter because two empty texts would compare as equal.
    const bool matches = !m_state.nfcId.isEmpty() && !m_state.nfcUuid.isEmpty() &&
                         sameText(m_state.nfcId, card.NFCId) && sameText(m_state.nfcUuid, card.serialNumber);
    if (matches) {
        changed();
        if (m_lane.weighing().RecordWeighLaneA(m_lane.truck(), QString(), m_state.nfcId, m_state.nfcUuid,
                                               m_state.isTare, &card, true)) {
            // Success returns without asking StillCurrent, since the weighing is already recorded;
            // only a failure needs to know whether the truck has left.
            m_state.weighDone = true;
            return Step::Done;
        }
        if (!m_lane.StillCurrent(QStringLiteral("刷卡称重"))) {
            return Step::VisitEnded;
        }
    }
    m_state.message = m_lane.weighing().Message();
    return Step::Stop;
}

} // namespace flows
