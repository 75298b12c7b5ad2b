/*
 * Binds and weighs lane A's internal-transfer trucks by card. FormShow takes the truck, settles
 * from the caption and the open weighing whether this is the first or second weighing, and loads
 * the tiles. At the first weighing Swipe looks a card up by its number, while Bind ties an unbound
 * card to the place and goods last chosen through Touch. At the second, Swipe accepts just the
 * card recorded with the open weighing. Both paths end in weigh(), which needs the expected card
 * (m_nfcId, m_nfcUuid) and the looked-up m_card to agree. Waits on the back-end are followed by
 * gone(), because the truck may have left the lane meanwhile.
 */
#include "flows/NfcMaterialForm.h"

#include "backend/UnitOrvane.h"
#include "backend/UnitOrvane_BaseWeight.h"
#include "flows/FlowTiles.h"
#include "flows/NfcCardNumber.h"
#include "foundation/JsonUtil.h"
#include "foundation/NumberFormat.h"
#include "foundation/velkLogUnit.h"
#include "platform/text/Gbk.h"
#include "station/core/BusyGuard.h"
#include "station/core/Prompts.h"
#include "station/core/StationPorts.h"
#include "transfer/UnitInternalTransfer_BaseClassWeigh.h"
#include "transfer/UnitPelta2_NfcMaterial.h"

namespace flows {

namespace {

// These two serve as the phase argument of lookUpByPhase; SecondPhase is also compared with a
// card's project, so its text must match what the back-end sends.
const QString FirstPhase = QStringLiteral("一期");
const QString SecondPhase = QStringLiteral("二期");
// The carType that marks a card as bound to a ship; Swipe and Bind refuse to weigh such a card
// here.
const QString ShipCard = QStringLiteral("1");

// Card numbers are hexadecimal text, so "0a" and "0A" must count as the same card.
bool same(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A bound ship card cannot be bound or weighed here.
QString shipCardRefusal(const TITNFCMaterial& card, const QString& secondPhaseText) {
    // Any project other than the second phase, an empty one included, gets the first-phase text.
    // The second-phase text is a parameter because Swipe and Bind word it differently.
    return card.project == SecondPhase ? secondPhaseText
                                       : QStringLiteral("该卡为一期船绑物料，本页面为内转刷卡【非卸船】");
}

} // namespace

QString LoadPlaceDisplayName(const QString& loadName) {
    QString name = loadName;
    name.remove(QStringLiteral("Ostrel"), Qt::CaseInsensitive);
    // "OstrelA" would leave "A", 1 byte, so the full name is kept; a single Chinese character
    // takes 2 bytes in GBK and is enough.
    return Gbk::byteLength(name) < 2 ? loadName : name;
}

// An empty reply gives an empty list without a log entry, since there is nothing to parse; a reply
// without a "result" array is logged and gives an empty list too.
QList<TITBaseInLoadGood> ReadLoadPlaces(const QString& reply, bool allCounts) {
    QList<TITBaseInLoadGood> places;
    if (reply.isEmpty()) {
        return places;
    }
    const JsonUtil::ParseResult answer = JsonUtil::parse(reply);
    const JsonUtil::Json* result = answer.ok ? JsonUtil::member(answer.value, "result") : nullptr;
    if (result == nullptr || !result->is_array()) {
        velkLogUnit::WriteErrorLog(QStringLiteral("内转卸载地 数据缺少result ") + JsonUtil::mask(reply));
        return places;
    }
    for (const JsonUtil::Json& item : *result) {
        // The limit counts accepted places, so entries skipped below do not use up room for tiles.
        if (places.size() >= MaxTiles) {
            break;
        }
        TITBaseInLoadGood place;
        if (!UnitInternalTransfer_NfcMaterial::ITBaseInLoadGoodFromJSON(place, item)) {
            velkLogUnit::WriteErrorLog(QStringLiteral("内转卸载地 数据无法读取 ") + JsonUtil::mask(item));
            // One unreadable entry costs just its own tile; the rest of the answer is still used.
            continue;
        }
        if (!allCounts && place.loadGoodCount != QLatin1String("1")) {
            continue;
        }
        places.append(place);
    }
    return places;
}

NfcMaterialForm::NfcMaterialForm(CardWeighing& weighing, Station::TalkPort& talk)
    : m_lane(weighing, talk, NfcMaterialCaption) {}

// Sticky: once visitEnded is set the lane is not asked again, so a later step cannot revive a
// visit that has ended. Callers must return without touching the form's state when this is true.
bool NfcMaterialForm::gone(const QString& after) {
    if (!visitEnded && !m_lane.StillCurrent(after)) {
        visitEnded = true;
    }
    return visitEnded;
}

// The caption is the form's only record of the phase, so changing it in FormShow changes how Swipe
// and Bind behave.
bool NfcMaterialForm::secondWeighing() const {
    return caption == CaptionLeave;
}

void NfcMaterialForm::FormShow() {
    weighDone = false;
    visitEnded = !m_lane.Open(plate);
    if (visitEnded) {
        return;
    }
    // Held until FormShow returns, so touches, swipes and bindings that arrive during its back-end
    // calls are turned away.
    const Station::BusyGuard working(busy);
    if (secondWeighing()) {
        TOVBaseWeight open;
        open.carNo = plate.trimmed();
        const bool answered = UnitOrvane_BaseWeight::OVGetInYard(open);
        if (gone(QStringLiteral("查询在场车辆"))) {
            return;
        }
        if (answered) {
            // The back-end answered but has no open weighing for this plate, so the truck is not
            // in the yard and the visit goes on as a first weighing.
            if (open.id.isEmpty()) {
                caption = CaptionArrive;
            } else {
                m_nfcId = open.nfcId;
                m_nfcUuid = open.nfcUuid;
                m_isTare.clear();
                m_arriveType = open.arriveType;
            }
        }
    }
    // Tested after the exit branch on purpose: a caption just switched to arrival must also start
    // without an expected card.
    if (caption == CaptionArrive) {
        m_nfcId.clear();
        m_nfcUuid.clear();
        m_isTare.clear();
        m_arriveType.clear();
    }
    message.clear();
    nfcIdNew.clear();
    loadTiles();
    if (gone(QStringLiteral("查询内转卸载地"))) {
        return;
    }
    // A failed query and an answer without usable places both end as an empty list, so they share
    // this message.
    if (tiles.isEmpty()) {
        message = QStringLiteral("内转卸载地 获取失败");
    }
}

void NfcMaterialForm::FormClose() {
    m_lane.Close();
}

void NfcMaterialForm::loadTiles() {
    tiles.clear();
    // The index refers to the list just emptied and would point at the wrong tile after reloading.
    selected = -1;
    QString reply;
    UnitInternalTransfer_NfcMaterial::ITBaseInLoadGoodCount(reply);
    const bool allCounts = UnitOrvane::OVConfig_enableNFCMaterialCar.configValue2 == QLatin1String("1");
    for (const TITBaseInLoadGood& place : ReadLoadPlaces(reply, allCounts)) {
        MaterialTile tile;
        tile.place = place;
        tile.displayName = LoadPlaceDisplayName(place.loadName);
        tiles.append(tile);
    }
    extraHeight = TileFormExtraHeight(int(tiles.size()));
}

void NfcMaterialForm::Touch(int index) {
    if (busy) {
        return;
    }
    // A touch beside the tiles drops the whole choice, after which Bind refuses until a tile is
    // touched again.
    if (index < 0 || index >= tiles.size()) {
        selected = -1;
        loadId.clear();
        loadName.clear();
        goodsId.clear();
        goodsName.clear();
        return;
    }
    selected = index;
    MaterialTile& tile = tiles[index];
    loadId = tile.place.loadId;
    loadName = tile.place.loadName;
    // Cleared before the look-up, so a failure cannot leave the previous tile's goods paired with
    // the new place; Bind refuses while goodsId is empty.
    goodsId.clear();
    goodsName.clear();
    // The goods are kept on the tile, so later touches need no call. A failed look-up leaves
    // hasGoods false, and the next touch asks again.
    if (!tile.hasGoods) {
        const Station::BusyGuard working(busy);
        TITBaseInLoadGood goods;
        goods.loadId = tile.place.loadId;
        QString reply;
        UnitInternalTransfer_NfcMaterial::ITBaseInLoadGoodByLoadId(goods, reply);
        if (gone(QStringLiteral("查询卸载地商品"))) {
            return;
        }
        if (reply.isEmpty()) {
            message = QStringLiteral("卸载地") + tile.place.loadName + QStringLiteral("获取绑定商品失败!");
        } else {
            tile.hasGoods = true;
            tile.goodsId = goods.goodsId;
            tile.goodsName = goods.goodsName;
        }
    }
    if (tile.hasGoods) {
        goodsId = tile.goodsId;
        goodsName = tile.goodsName;
    }
    chosen = goodsName.isEmpty() ? QStringLiteral(" 商品缺失 (") + tile.displayName + QStringLiteral(" )")
                                 : goodsName + QStringLiteral(" (") + tile.displayName + QStringLiteral(" )");
}

// Looks a card up by number alone and, when found, makes it the expected card, which is what lets
// weigh() accept it. Otherwise the expected card is cleared, so a card from an earlier swipe
// cannot be weighed in its place. nfcId keeps the number in every case, because Bind works from
// it.
NfcMaterialForm::LookUp NfcMaterialForm::lookUpByNumber(const QString& number) {
    nfcId = number;
    message.clear();
    UnitInternalTransfer_NfcMaterial::ITNFCMaterialClear(m_card);
    m_card.NFCId = number;
    const bool found = UnitInternalTransfer_NfcMaterial::ITNFCMaterialGetAll(m_card);
    if (gone(QStringLiteral("查询NFC卡"))) {
        return LookUp::Gone;
    }
    if (found) {
        m_nfcId = m_card.NFCId;
        m_nfcUuid = m_card.serialNumber;
        m_isTare = m_card.isTare;
        return LookUp::Found;
    }
    m_nfcId.clear();
    m_nfcUuid.clear();
    m_isTare.clear();
    // The back-end answered that the card is bound to nothing; any other
    // failure leaves the binding unknown.
    return m_card.code == 0 ? LookUp::NotBound : LookUp::Failed;
}

// The second weighing's look-up: it sends the serial number stored with the open weighing along
// with the card number, and leaves the expected card as it is. The second phase has its own
// back-end and record type, whose fields are copied into m_card so that the later steps handle one
// type.
bool NfcMaterialForm::lookUpByPhase(const QString& number, const QString& phase) {
    nfcId = number;
    message.clear();
    UnitInternalTransfer_NfcMaterial::ITNFCMaterialClear(m_card);
    m_card.NFCId = number;
    m_card.serialNumber = m_nfcUuid;
    bool found = false;
    if (phase == FirstPhase) {
        found = UnitInternalTransfer_NfcMaterial::ITNFCMaterialGetByUuid(m_card);
    } else {
        TPT2NFCMaterial second;
        second.NFCId = number;
        second.serialNumber = m_nfcUuid;
        found = UnitPelta2_NfcMaterial::PT2FindNfcMaterialByCard(second);
        // Copied even when nothing was found, because fail() below shows m_card.msg.
        m_card.msg = second.msg;
        if (found) {
            m_card.id = second.id;
            m_card.goodsId = second.goodsId;
            m_card.goodsName = second.goodsName;
            m_card.loadId1 = second.loadId1;
            m_card.loadName1 = second.loadName1;
            m_card.loadId2 = second.loadId2;
            m_card.loadName2 = second.loadName2;
            m_card.flag = second.flag;
            m_card.isTare = second.isTare;
            m_card.carType = second.carType;
            m_card.shipNo = second.shipNo;
            m_card.carNo = second.carNo;
            m_card.deliverId = second.deliverId;
            m_card.consignorId = second.consignorId;
            m_card.consignorName = second.consignorName;
            m_card.remark = second.remark;
            m_card.project = second.project;
        }
    }
    if (gone(QStringLiteral("查询NFC卡"))) {
        return false;
    }
    if (!found) {
        fail(m_card.msg);
    }
    return found;
}

void NfcMaterialForm::fail(const QString& text) {
    message = text;
    m_lane.talk().AnnounceLane(text, Station::AnnounceBothLanes);
}

// True means the caller must stop, either because no shift tare above zero is known or because the
// lane moved on; only the first sets a message. An unanswered query is logged and refused like a
// missing tare. A tare of "0" is refused, "7200" passes.
bool NfcMaterialForm::shiftTareRefused() {
    if (!tareWeighed) {
        return false;
    }
    TITBaseClassWeigh shift;
    shift.carNumber = plate.trimmed();
    const bool answered = UnitInternalTransfer_BaseClassWeigh::ITBaseClassWeighSelectCar(shift);
    if (gone(QStringLiteral("查询班次皮重"))) {
        return true;
    }
    if (!answered) {
        m_lane.talk().MemoLog(QStringLiteral("查询班次皮重失败:") + shift.msg);
    }
    if (answered && NumberFormat::toDouble(shift.tareWeigh.trimmed()) > 0) {
        return false;
    }
    message = plate.trimmed() + QStringLiteral("没有班次皮重，请核对车牌（或修改）再过重车");
    return true;
}

void NfcMaterialForm::weigh() {
    // Both the number and the serial number must match, since the pair identifies one binding of
    // the card, not just the card.
    if (!m_nfcId.isEmpty() && !m_nfcUuid.isEmpty() && same(m_nfcId, m_card.NFCId) &&
        same(m_nfcUuid, m_card.serialNumber)) {
        if (m_lane.weighing().RecordWeighLaneA(m_lane.truck(), QString(), m_nfcId, m_nfcUuid, m_isTare, &m_card,
                                               true)) {
            weighDone = true;
            return;
        }
        // The recording may have failed because the truck left during the wait; the form then
        // closes without showing a message.
        if (gone(QStringLiteral("刷卡称重"))) {
            return;
        }
    }
    message = m_lane.weighing().Message();
}

void NfcMaterialForm::readyForNextSwipe() {
    nfcIdNew.clear();
}

QString NfcMaterialForm::ExpectedCardReaderText() const {
    bool ok = false;
    // The stored number is hexadecimal while the reader types decimal: "000000FF" becomes "255".
    // An empty or non-hexadecimal number fails the conversion and gives an empty text.
    const qulonglong value = m_nfcId.toULongLong(&ok, 16);
    return secondWeighing() && ok ? QString::number(value) : QString();
}

void NfcMaterialForm::Swipe() {
    if (nfcIdNew.trimmed().isEmpty() || busy || m_swiping) {
        return;
    }
    // The input stays enabled during a swipe, so this flag is what keeps a second Enter from
    // starting another one.
    const Station::BusyGuard swiping(m_swiping);
    const QString number = NfcCardNumber(nfcIdNew);
    if (secondWeighing()) {
        // Stays empty in each refusing branch below, which is how a wrong card or arrival type
        // skips the look-up and the weighing.
        QString phase;
        if (m_nfcId.isEmpty()) {
            message = QStringLiteral("该车牌号称皮重 非内转车辆【请点击 右边称重按钮】");
        } else if (!same(number, m_nfcId)) {
            message = QStringLiteral("不是该车牌号称毛重【绑定的nfcid卡号】 请换卡");
        } else if (m_arriveType == QStringLiteral("01内转称重")) {
            phase = FirstPhase;
        } else if (m_arriveType == QStringLiteral("44内转发料")) {
            phase = SecondPhase;
        } else {
            message = m_arriveType + QStringLiteral(" 【不是 内转刷卡】 请点船刷卡 或称重");
        }
        if (!phase.isEmpty() && lookUpByPhase(number, phase)) {
            if (m_card.carType == ShipCard) {
                message = QStringLiteral("该卡为船绑物料，本页面为内转刷卡【非卸船】");
            } else {
                weigh();
            }
        }
    } else {
        const LookUp found = lookUpByNumber(number);
        if (found == LookUp::Gone) {
            // The form closes.
        } else if (found != LookUp::Found) {
            // The back-end's text is shown and spoken; the request to choose a load place is
            // appended afterwards and therefore only shown.
            fail(m_card.msg);
            message += QStringLiteral(" 请选择启运地！");
        } else if (m_card.carType == ShipCard) {
            message = shipCardRefusal(m_card, QStringLiteral("该卡为二期船绑物料，本页面为内转刷卡【非二期装船】"));
        } else if (!shiftTareRefused()) {
            weigh();
        }
    }
    readyForNextSwipe();
}

void NfcMaterialForm::Bind() {
    if (busy) {
        return;
    }
    if (secondWeighing()) {
        message = QStringLiteral("必须先过空车，才需要绑卡!");
        return;
    }
    const QString number = nfcId.trimmed();
    if (number.isEmpty()) {
        message = QStringLiteral("必须先刷卡才能绑定物料!");
        return;
    }
    if (number.size() != 8) {
        message = QStringLiteral("卡号错误请重新刷卡!");
        return;
    }
    if (loadId.trimmed().isEmpty() || goodsId.trimmed().isEmpty()) {
        message = QStringLiteral("必须选择启运地，才能绑定物料!");
        return;
    }
    const Station::BusyGuard working(busy);
    // Looked up afresh, because the card may have been bound since it was swiped.
    const LookUp found = lookUpByNumber(number);
    if (found == LookUp::Gone) {
        return;
    }
    // The binding is unknown here, so the card must not be bound; only a clear "not bound" answer
    // leads to ITNFCMaterialAddCar.
    if (found == LookUp::Failed) {
        fail(m_card.msg);
    } else if (found == LookUp::Found) {
        const QString bound = QStringLiteral("该卡已绑定 ") + m_card.goodsName;
        if (m_card.carType == ShipCard) {
            message = shipCardRefusal(m_card, QStringLiteral("该卡为二期船绑物料，本页面为内转刷卡【非装船】"));
        } else if (m_card.goodsId == goodsId && m_card.loadId1 == loadId) {
            if (!shiftTareRefused()) {
                TOVBaseWeight recorded;
                recorded.nfcUuid = m_card.serialNumber;
                // The serial number is tested first, so a blank one is never queried. The record
                // counts only if it has an id and names this same card.
                const bool weighed = !m_card.serialNumber.trimmed().isEmpty() &&
                                     UnitOrvane_BaseWeight::OVGetByNfcUuid(recorded) && !recorded.id.isEmpty() &&
                                     recorded.nfcId == m_card.NFCId;
                if (gone(QStringLiteral("查询NFC卡过磅记录"))) {
                    return;
                }
                message = bound + (weighed ? QStringLiteral("且已过磅,请先收料后重新刷卡！")
                                           : QStringLiteral(",请重新刷卡过磅！"));
            }
        } else {
            message = bound + QStringLiteral(",请重新刷卡过磅！");
        }
    } else if (!shiftTareRefused()) {
        TITNFCMaterial card;
        card.NFCId = number;
        card.loadId1 = loadId;
        card.loadName1 = loadName;
        card.goodsId = goodsId;
        card.goodsName = goodsName;
        const bool bound = UnitInternalTransfer_NfcMaterial::ITNFCMaterialAddCar(card);
        if (gone(QStringLiteral("绑定内转物料"))) {
            return;
        }
        if (!bound) {
            velkLogUnit::WriteFailLog(QStringLiteral("内转绑定物料失败 ") + number + QLatin1Char(' ') + card.msg);
            // The binding is read back because weigh() needs the serial number in m_card and the
            // expected card, and lookUpByNumber fills both.
            message = QStringLiteral("内转绑定物料失败，请5秒后再点击");
        } else if (const LookUp again = lookUpByNumber(number); again == LookUp::Gone) {
            return;
        } else if (again != LookUp::Found) {
            message = QStringLiteral("查询内转物料失败，请5秒后再点击");
        } else {
            weigh();
        }
    }
}

} // namespace flows
