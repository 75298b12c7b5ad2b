/*
 * Lets staff check a swiped card, unbind it or book its load as received. Swipe shows the card and
 * whether a weighing is recorded for it, and leaves its number in nfcId; Unbind and Receive act on
 * that number after the operator password and a fresh look-up. The weighing divides the work:
 * Unbind takes cards without one, Receive cards that have one. Both release a card through
 * markUsed, and the results reach the screen through message, which the steps replace or extend.
 */
#include "flows/NfcCheckForm.h"

#include "backend/UnitOrvane.h"
#include "flows/NfcCardNumber.h"
#include "foundation/velkLogUnit.h"
#include "station/core/BusyGuard.h"
#include "transfer/UnitInternalTransfer_WhInsideWeigh.h"
#include "transfer/UnitPelta2_NfcMaterial.h"

#include <utility>

namespace flows {

namespace {

const QString FirstPhase = QStringLiteral("一期");
const QString SecondPhase = QStringLiteral("二期");
const QString ShipCard = QStringLiteral("1");
const QString FirstWeighingOnly = QStringLiteral("1");
// Flag of an inside weighing whose receipt is booked; Receive both tests and writes it.
const QString Received = QStringLiteral("3");
const QString WeighedLookUpFailed = QStringLiteral("【查询过磅记录失败】，稍等5秒后重试 ");
const QString CheckLog = QStringLiteral("NfcCheck");

// The texts of the two receipt buttons.
struct ReceiptTexts {
    TOVBaseConfig* place; // default unloading place: configValue2 (id), configValue3 (name)
    // Shown when the receipt has just been booked but the truck still has to weigh empty, so the
    // card stays bound.
    QString booked;
    QString firstShipInYard;
    QString secondCarInYard;
    QString secondShipInYard;
    QString noPhase;
    QString released;
    QString releaseFailed;
};

// Each set of texts is built once, but place points at the configuration itself, so values changed
// later are still seen.
const ReceiptTexts& textsOf(NfcReceipt which) {
    static const ReceiptTexts temporary{
        &UnitOrvane::OVConfig_enableBaseInLoad,
        QStringLiteral("已临时收料成功，【请空车 内转刷卡】"),
        QStringLiteral("过完一期船毛重【请空车再一期船刷卡】无法收料 "),
        QStringLiteral("过完二期车毛重【请空车再二期内转刷卡】无法收料 "),
        QStringLiteral("过完二期船毛重【请空车再二期船刷卡】无法收料 "),
        QStringLiteral("未知系统 无法收料"),
        QStringLiteral("临时收料成功"),
        QStringLiteral("临时收料失败，稍等5秒后重新点击收料 "),
    };
    static const ReceiptTexts inside{
        &UnitOrvane::OVConfig_enableBaseInLoad2,
        QStringLiteral("已内转收料成功，【请空车 内转刷卡】"),
        QStringLiteral("过完一期船毛重【请空车再船刷卡】无法收料 "),
        QStringLiteral("过完二期车毛重【请空车再内转刷卡】无法收料 "),
        QStringLiteral("过完二期船毛重【请空车再船刷卡】无法收料 "),
        QStringLiteral("未知系统 不能收料 "),
        QStringLiteral("内转收料成功"),
        QStringLiteral("内转收料失败，稍等5秒后重新点击收料 "),
    };
    return which == NfcReceipt::Temporary ? temporary : inside;
}

// Position of a button in receiptVisible and receiptBusy, which must both follow this order.
int indexOf(NfcReceipt which) {
    return which == NfcReceipt::Temporary ? 0 : 1;
}

// The weighing recorded for the card's serial number, and whether it is this
// card's. A weighing back-end that gave no answer leaves it unknown.
struct WeighedTest {
    bool weighed = false;
    bool unknown = false;
    TOVBaseWeight weigh;
};

WeighedTest weighedTest(const TITNFCMaterial& card) {
    WeighedTest test;
    // Without a serial number there is nothing to ask for, and the card counts as not weighed
    // rather than unknown.
    if (card.serialNumber.trimmed().isEmpty()) {
        return test;
    }
    test.weigh.nfcUuid = card.serialNumber;
    if (!UnitOrvane_BaseWeight::OVGetByNfcUuid(test.weigh)) {
        test.unknown = true;
        return test;
    }
    // An answer with an empty id means that no weighing is recorded. The card number must agree
    // too, so a weighing found by serial number but made with another number does not count.
    test.weighed = !test.weigh.id.isEmpty() && test.weigh.nfcId == card.NFCId;
    return test;
}

// Marks the card used in the back-end of its phase. A refusal or a lost
// answer goes to the failure log with the card and the back-end's message.
bool markUsed(const TITNFCMaterial& card, const QString& action) {
    QString msg;
    bool ok = false;
    // Any project other than phase one goes to the phase-two back-end, so callers must rule out
    // unknown projects first.
    if (card.project == FirstPhase) {
        // The card is const here, so the call works on a copy, which also receives the message.
        TITNFCMaterial marked = card;
        ok = UnitInternalTransfer_NfcMaterial::ITNFCMaterialSetFlag(marked);
        msg = marked.msg;
    } else {
        TPT2NFCMaterial marked;
        marked.id = card.id;
        marked.NFCId = card.NFCId;
        marked.nfcSequence = card.NFCId;
        marked.serialNumber = card.serialNumber;
        ok = UnitPelta2_NfcMaterial::PT2MarkNfcMaterialUsed(marked);
        msg = marked.msg;
    }
    if (!ok) {
        velkLogUnit::WriteFailLog(action + QStringLiteral(" 标记NFC卡失败 ") + card.project + QStringLiteral(" id:") +
                                  card.id + QStringLiteral(" NFCId:") + card.NFCId + QLatin1Char(' ') + msg);
    }
    return ok;
}

} // namespace

NfcCheckForm::NfcCheckForm(Station::TalkPort& talk, std::function<void()> letMessagesThrough)
    : m_talk(talk), m_letMessagesThrough(std::move(letMessagesThrough)) {}

void NfcCheckForm::letThrough() {
    if (m_letMessagesThrough) {
        m_letMessagesThrough();
    }
}

void NfcCheckForm::FormShow() {
    m_card.NFCId.clear();
    m_card.serialNumber.clear();
    m_card.isTare.clear();
    nfcId.clear();
    nfcIdNew.clear();
    inputEnabled = true;
    for (const NfcReceipt which : {NfcReceipt::Temporary, NfcReceipt::InsideTransfer}) {
        // The configName of the button's configuration is its switch: only "1" shows the button.
        receiptVisible[indexOf(which)] = textsOf(which).place->configName == QLatin1String("1");
    }
}

QString NfcCheckForm::description(const QString& typed, const TITNFCMaterial& card) {
    // The text begins with what stands in the input, not with the card number. Swipe empties the
    // input, so a later Unbind or Receive normally begins with the ship or the goods.
    QString text = typed.trimmed();
    if (card.carType == ShipCard) {
        text += QStringLiteral(" 船号:") + card.shipNo;
    }
    text += QStringLiteral(" 商品:") + card.goodsName + QStringLiteral(" 启运地:") + card.loadName1 +
            QStringLiteral(" 备注:") + card.remark + QStringLiteral(" 【") + card.project + QStringLiteral("】");
    return text;
}

NfcCheckForm::Found NfcCheckForm::lookUp(const QString& number, TITNFCMaterial& card) {
    // Set before the query and kept when it fails, so Unbind and Receive can repeat the look-up
    // without another swipe.
    nfcId = number;
    message.clear();
    // Starts from an empty record, so no field of an earlier card survives into this answer.
    card = TITNFCMaterial{};
    card.NFCId = number;
    if (UnitInternalTransfer_NfcMaterial::ITNFCMaterialGetAll(card)) {
        m_card = card;
        return Found::Card;
    }
    m_card.NFCId.clear();
    m_card.serialNumber.clear();
    m_card.isTare.clear();
    message = card.msg;
    // Only the back-end's own "not bound" answer means the card is free; a
    // failed look-up keeps its message.
    return card.code == 0 ? Found::NotBound : Found::Failed;
}

bool NfcCheckForm::noCardShown() {
    if (!nfcId.trimmed().isEmpty()) {
        return false;
    }
    message = QStringLiteral("先刷卡判断！");
    m_talk.VoiceSpeak(QStringLiteral("请刷卡"));
    return true;
}

bool NfcCheckForm::askPassword() {
    return m_talk.AskOperatorPassword(UnitOrvane::ReprintPwd);
}

void NfcCheckForm::Swipe() {
    const QString typed = nfcIdNew;
    if (typed.trimmed().isEmpty()) {
        return;
    }
    // A swipe now would replace nfcId and message under the running action, so it is logged and
    // dropped.
    if (staffActionRunning()) {
        velkLogUnit::WriteLogTo(QStringLiteral("解绑/收料进行中,刷卡未处理 卡号:") + typed.trimmed() +
                                    QStringLiteral(" 当前卡:") + nfcId,
                                CheckLog);
        nfcIdNew.clear();
        return;
    }
    inputEnabled = false;
    letThrough();
    const QString number = NfcCardNumber(typed);
    // The untrimmed text must have exactly 10 characters, and the value must fit 8 hexadecimal
    // digits. 1234567890 gives 499602D2 and passes; 9999999999 gives 2540BE3FF, nine digits, and
    // is refused with the second text.
    if (typed.length() != 10) {
        message = QStringLiteral("卡号错误, 请重新刷卡");
    } else if (number.length() != 8) {
        message = QStringLiteral("卡号错误, 请重新刷卡2");
    } else {
        message.clear();
        TITNFCMaterial card;
        switch (lookUp(number, card)) {
        case Found::Card: {
            message = description(typed, card);
            const WeighedTest test = weighedTest(card);
            if (test.weighed) {
                message += QStringLiteral("【已过磅】");
            } else if (test.unknown) {
                message += WeighedLookUpFailed;
            }
            break;
        }
        case Found::NotBound:
            message = typed.trimmed() + QStringLiteral("未绑定商品 未使用可重新绑卡 ");
            break;
        // Nothing to add: lookUp has already put the back-end's message on the screen.
        case Found::Failed:
            break;
        }
    }
    nfcIdNew.clear();
    inputEnabled = true;
}

std::optional<NfcCheckForm::ShownCard> NfcCheckForm::lookUpShown(const QString& notBound, const QString& typed) {
    // Taken before pending messages run, so the action stays with the card that was shown when it
    // began.
    const QString number = nfcId;
    letThrough();
    ShownCard shown;
    const Found found = lookUp(number, shown.card);
    if (found == Found::NotBound) {
        message = notBound;
    }
    // An empty result tells the caller to stop; message already holds the reason.
    if (found != Found::Card) {
        return std::nullopt;
    }
    message = description(typed, shown.card);
    const WeighedTest test = weighedTest(shown.card);
    // Swipe only adds a note in this case, but here the action must stop: whether the card was
    // weighed decides what may be done with it.
    if (test.unknown) {
        message += WeighedLookUpFailed;
        return std::nullopt;
    }
    shown.weighed = test.weighed;
    shown.weighing = test.weigh;
    return shown;
}

void NfcCheckForm::Unbind() {
    if (noCardShown() || !askPassword()) {
        return;
    }
    const QString typed = nfcIdNew;
    // Lives until the method returns, so it covers the look-up, the marking and each early return.
    const Station::BusyGuard busy(unbindBusy);
    const std::optional<ShownCard> shown = lookUpShown(QStringLiteral("未绑定商品 无需解绑 "), typed);
    if (!shown) {
        return;
    }
    const TITNFCMaterial& card = shown->card;
    // A weighed card is not unbound here; it is released through Receive.
    if (shown->weighed) {
        message += QStringLiteral("【已过磅】无法解绑 ");
        return;
    }
    // Must come before markUsed, which would treat an unknown project as phase two.
    if (card.project != FirstPhase && card.project != SecondPhase) {
        message += QStringLiteral("【无法解绑-未知系统】，稍等5秒后重新点击解绑 ");
        return;
    }
    const bool first = card.project == FirstPhase;
    if (markUsed(card, QStringLiteral("解绑"))) {
        message += first ? QStringLiteral("【解绑一期成功】") : QStringLiteral("【解绑二期成功】");
    } else {
        message += first ? QStringLiteral("【解绑一期失败】，稍等5秒后重新点击解绑 ")
                         : QStringLiteral("【解绑二期失败】，稍等5秒后重新点击解绑 ");
    }
}

// A phase-one vehicle card first gets its receipt booked in the inside weighing; the other cards
// have no such record to edit. After that, a card whose truck still has only its first weighing is
// kept, and the rest are marked used.
void NfcCheckForm::Receive(NfcReceipt which) {
    if (noCardShown() || !askPassword()) {
        return;
    }
    const ReceiptTexts& texts = textsOf(which);
    const QString typed = nfcIdNew;
    const Station::BusyGuard busy(receiptBusy[indexOf(which)]);
    const std::optional<ShownCard> shown = lookUpShown(QStringLiteral("未绑定商品 不能收料 "), typed);
    if (!shown) {
        return;
    }
    const TITNFCMaterial& card = shown->card;
    if (!shown->weighed) {
        message += QStringLiteral("未过磅 不能收料，请点击解绑");
        return;
    }
    const bool ship = card.carType == ShipCard;
    const bool inYard = shown->weighing.tFlag == FirstWeighingOnly;
    if (card.project == FirstPhase && !ship) {
        TITWhInsideWeigh inside;
        inside.idCard = card.serialNumber;
        if (!UnitInternalTransfer_WhInsideWeigh::ITWhInsideWeighGetByIdCard(inside)) {
            message += QStringLiteral("【已过磅】无法收料【获取内转信息失败】 ");
            return;
        }
        const bool wasReceived = inside.flag == Received;
        // A receipt booked earlier is not written again, so a repeated click leaves its unloading
        // place alone.
        if (!wasReceived) {
            inside.flag = Received;
            // The configured place is only a default: a place already in the record is kept.
            if (inside.loadId2.isEmpty()) {
                inside.loadId2 = texts.place->configValue2;
                inside.loadName2 = texts.place->configValue3;
            }
            // The booking must succeed before the card is released. On failure the method returns
            // with the card still bound, so the receipt can be tried again.
            if (!UnitInternalTransfer_WhInsideWeigh::ITWhInsideWeighEditUnloadPlace(inside)) {
                velkLogUnit::WriteFailLog(QStringLiteral("收料 修改卸载地失败 id:") + inside.id +
                                          QStringLiteral(" NFCId:") + card.NFCId + QLatin1Char(' ') + inside.msg);
                message += QStringLiteral("【已过磅】收料失败，稍等5秒后重新点击收料 ");
                return;
            }
        }
        // The empty truck still has to swipe this card for its second weighing, so the card is not
        // marked used yet.
        if (inYard) {
            message = wasReceived ? QStringLiteral("无需收料【请空车 内转刷卡】") : texts.booked;
            return;
        }
    } else if (card.project == FirstPhase && inYard) {
        message = shown->weighing.carNo + texts.firstShipInYard;
        return;
    } else if (card.project == SecondPhase && inYard) {
        message = shown->weighing.carNo + (ship ? texts.secondShipInYard : texts.secondCarInYard);
        return;
    }
    // The branches above let an unknown project through, in the yard or not, so it is caught here
    // before markUsed.
    if (card.project != FirstPhase && card.project != SecondPhase) {
        message = texts.noPhase;
        return;
    }
    // When only this step fails, the next click on a phase-one vehicle card finds the receipt
    // booked, skips the edit and tries the release again.
    if (!markUsed(card, QStringLiteral("收料"))) {
        message = texts.releaseFailed;
        return;
    }
    // Every card that gets here has left the yard: a truck with only its first weighing stopped above.
    message = texts.released;
}

} // namespace flows
