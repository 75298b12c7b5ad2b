/*
 * Moves weighing records between the caller's TOVBaseWeight and the back-end: a record becomes a
 * JSON body for UnitOrvane::PostJson, and the answer is read back into the same record. Tables of
 * member pointers name the fields a call empties, sends and reads, and small helpers walk them.
 * The save and the update check their required texts, empty what the server supplies, post, and
 * read `data` on code 0. Both look-ups strip the record down to its filters and share
 * firstWeighingOf, which runs the page query. Emptying comes before the request, so a failed call
 * leaves those fields empty.
 */
#include "backend/UnitOrvane_BaseWeight.h"

#include "backend/RecordKeys.h"
#include "backend/UnitOrvane.h"
#include "foundation/velkLogUnit.h"

#include <span>
#include <stdexcept>

namespace UnitOrvane_BaseWeight {
namespace {

using JsonUtil::Json;
using W = TOVBaseWeight;
using Field = QString W::*;
using Key = RecordKey<W>;

// clang-format off
#define WS_WK(name) Key{#name, &W::name}

// Emptied by OVClearBaseWeight (then `code` is -1).
constexpr Field ClearedByClear[] = {
    &W::id, &W::carNo, &W::arriveNo, &W::arriveSerial, &W::arriveType, &W::arriveTime, &W::arriveWeighAmount,
    &W::arriveWeighTime, &W::nfcId, &W::nfcUuid, &W::isTare, &W::leaveWeighAmount, &W::leaveWeighTime, &W::leaveTime,
    &W::leaveNo, &W::leaveSerial, &W::realQuantity, &W::logicQuantity, &W::tFlag, &W::tMark, &W::note, &W::spare3,
    &W::printTime, &W::reprintMark, &W::loadometerNo1, &W::loadometerName1, &W::loadometerNo2, &W::loadometerName2,
    &W::arriveImage, &W::leaveImage, &W::externalFlag, &W::externalCode, &W::externalTime, &W::sort, &W::msg};

// The first weighing: what it empties, sends and reads back.
constexpr Field ClearedBySave[] = {
    &W::id, &W::arriveNo, &W::arriveTime, &W::arriveWeighTime, &W::leaveNo, &W::leaveWeighTime, &W::leaveTime,
    &W::tMark, &W::msg};
// The first weight travels as "arriveweighAmount" with a small w, so its key is written out; WS_WK
// would send "arriveWeighAmount", the spelling read from the answers.
constexpr Key SaveSent[] = {
    WS_WK(carNo), WS_WK(arriveSerial), WS_WK(arriveType), {"arriveweighAmount", &W::arriveWeighAmount},
    WS_WK(arriveImage), WS_WK(loadometerNo1), WS_WK(loadometerName1)};
// Separate from SaveSent so that OVSaveBaseWeight can put nfcId and nfcUuid, which go only when
// set, between the two groups.
constexpr Key SaveSentAfter[] = {
    WS_WK(note), WS_WK(tFlag)};
// Sent only with tFlag "2". None of these fields is in ClearedBySave, so the caller's second
// weighing survives until it is sent.
constexpr Key SaveSentBothWeighings[] = {
    WS_WK(leaveSerial), {"leaveWeighAmount", &W::leaveWeighAmount}, WS_WK(leaveImage), WS_WK(loadometerNo2),
    WS_WK(loadometerName2)};
// realQuantity, logicQuantity and tFlag are read here but not emptied beforehand: after a failed
// save they still hold the caller's values, after a successful one the server's.
constexpr Key SaveRead[] = {
    WS_WK(id), WS_WK(arriveNo), WS_WK(arriveTime), WS_WK(arriveWeighTime), WS_WK(leaveNo), WS_WK(leaveWeighTime),
    WS_WK(leaveTime), WS_WK(realQuantity), WS_WK(logicQuantity), WS_WK(tFlag), WS_WK(tMark)};

// The second weighing.
constexpr Field ClearedByUpdate[] = {
    &W::arriveSerial, &W::arriveTime, &W::arriveWeighTime, &W::loadometerNo1, &W::loadometerName1, &W::leaveNo,
    &W::leaveWeighTime, &W::leaveTime, &W::tFlag, &W::tMark};
// arriveNo, arriveWeighAmount and the two quantities are missing from ClearedByUpdate, so they
// outlast a failed update. The quantities must, because they are also part of the request.
constexpr Key UpdateRead[] = {
    WS_WK(arriveNo), WS_WK(arriveSerial), WS_WK(arriveTime), WS_WK(arriveWeighTime), WS_WK(arriveWeighAmount),
    WS_WK(loadometerNo1), WS_WK(loadometerName1), WS_WK(leaveNo), WS_WK(leaveWeighTime), WS_WK(leaveTime),
    WS_WK(realQuantity), WS_WK(logicQuantity), WS_WK(tFlag), WS_WK(tMark)};

// The filters of the page query, in the order sent.
constexpr Key PageFilters[] = {
    WS_WK(id), WS_WK(carNo), WS_WK(carNoLike), WS_WK(arriveType), WS_WK(arriveNo), WS_WK(arriveSerial),
    WS_WK(arriveTime), WS_WK(arriveWeighTime), WS_WK(leaveNo), WS_WK(leaveSerial), WS_WK(leaveWeighTime),
    WS_WK(leaveTime), WS_WK(loadometerNo1), WS_WK(loadometerNo2), WS_WK(nfcId), WS_WK(nfcUuid), WS_WK(tFlag),
    WS_WK(tMark), WS_WK(sort), WS_WK(note), WS_WK(externalCode)};

// The open weighing of a plate: what the look-up empties (carNo, carNoLike,
// isTare, leaveSerial, reprintMark and sort stay and filter) and what the
// first row fills.
constexpr Field ClearedByInYard[] = {
    &W::id, &W::spare1, &W::spare2, &W::arriveNo, &W::arriveSerial, &W::arriveType, &W::arriveTime,
    &W::arriveWeighAmount, &W::arriveWeighTime, &W::nfcId, &W::nfcUuid, &W::leaveWeighAmount, &W::leaveWeighTime,
    &W::leaveTime, &W::leaveNo, &W::realQuantity, &W::logicQuantity, &W::tMark, &W::note, &W::spare3, &W::printTime,
    &W::loadometerNo1, &W::loadometerName1, &W::loadometerNo2, &W::loadometerName2, &W::arriveImage, &W::leaveImage,
    &W::externalFlag, &W::externalCode, &W::externalTime};
// carNo is left out, so the plate that was asked for stays as the caller wrote it. leaveSerial and
// tFlag serve as filters first and are then overwritten by the row.
constexpr Key InYardRead[] = {
    WS_WK(id), WS_WK(arriveType), WS_WK(arriveNo), WS_WK(arriveSerial), WS_WK(arriveTime), WS_WK(arriveWeighTime),
    WS_WK(arriveWeighAmount), WS_WK(arriveImage), WS_WK(leaveImage), WS_WK(leaveNo), WS_WK(leaveSerial),
    WS_WK(leaveTime), WS_WK(leaveWeighTime), WS_WK(leaveWeighAmount), WS_WK(realQuantity), WS_WK(logicQuantity),
    WS_WK(loadometerNo1), WS_WK(loadometerName1), WS_WK(loadometerNo2), WS_WK(loadometerName2), WS_WK(nfcId),
    WS_WK(nfcUuid), WS_WK(note), WS_WK(tFlag), WS_WK(tMark), WS_WK(externalFlag), WS_WK(externalCode),
    WS_WK(externalTime)};

// The first weighing of a card uid: everything is emptied but the filters
// (carNoLike, nfcUuid, leaveSerial, sort), isTare, reprintMark, the name
// lists and the trailing fields; the row fills the open-weighing keys and
// carNo, but not nfcUuid.
constexpr Field ClearedByNfcUuid[] = {
    &W::id, &W::carNo, &W::spare1, &W::spare2, &W::arriveNo, &W::arriveSerial, &W::arriveType, &W::arriveTime,
    &W::arriveWeighAmount, &W::arriveWeighTime, &W::nfcId, &W::leaveWeighAmount, &W::leaveWeighTime, &W::leaveTime,
    &W::leaveNo, &W::realQuantity, &W::logicQuantity, &W::tFlag, &W::tMark, &W::note, &W::spare3, &W::printTime,
    &W::loadometerNo1, &W::loadometerName1, &W::loadometerNo2, &W::loadometerName2, &W::arriveImage, &W::leaveImage,
    &W::externalFlag, &W::externalCode, &W::externalTime};
// carNo is read here, unlike in InYardRead, because this look-up starts from the card and the
// plate is part of its result.
constexpr Key NfcUuidRead[] = {
    WS_WK(id), WS_WK(carNo), WS_WK(arriveType), WS_WK(arriveNo), WS_WK(arriveSerial), WS_WK(arriveTime),
    WS_WK(arriveWeighTime), WS_WK(arriveWeighAmount), WS_WK(arriveImage), WS_WK(leaveImage), WS_WK(leaveNo),
    WS_WK(leaveSerial), WS_WK(leaveTime), WS_WK(leaveWeighTime), WS_WK(leaveWeighAmount), WS_WK(realQuantity),
    WS_WK(logicQuantity), WS_WK(loadometerNo1), WS_WK(loadometerName1), WS_WK(loadometerNo2), WS_WK(loadometerName2),
    WS_WK(nfcId), WS_WK(note), WS_WK(tFlag), WS_WK(tMark), WS_WK(externalFlag), WS_WK(externalCode),
    WS_WK(externalTime)};

#undef WS_WK
// clang-format on

void clear(W& weigh, std::span<const Field> fields) {
    for (Field f : fields) {
        (weigh.*f).clear();
    }
}

// Sends each listed key even when its field is empty, as ""; optional keys go through sendWhenSet
// instead.
void send(Json& body, const W& weigh, std::span<const Key> keys) {
    for (const Key& k : keys) {
        body[k.key] = (weigh.*k.field).toStdString();
    }
}

// Sends the trimmed (or stored) text only when its trimmed text is not empty.
void sendWhenSet(Json& body, const char* key, const QString& text, bool trimmed) {
    // The trimmed text decides whether the key is sent, and the flag decides which form goes: " A1
    // " is sent as "A1" with true and unchanged with false, while "  " is left out either way.
    const QString t = text.trimmed();
    if (!t.isEmpty()) {
        body[key] = (trimmed ? t : text).toStdString();
    }
}

// Overwrites each listed field whatever the item holds; an absent key gives "", so an earlier
// value does not survive a row that lacks it.
void read(W& weigh, const Json& item, std::span<const Key> keys) {
    for (const Key& k : keys) {
        weigh.*k.field = JsonUtil::text(item, k.key);
    }
}

// The answer of a call: PostJson always hands back JSON, so a text that is not
// fails like an answer without its data.
Json parsed(const QString& answerText) {
    JsonUtil::ParseResult r = JsonUtil::parse(answerText);
    if (!r.ok) {
        throw std::runtime_error(r.error.toStdString());
    }
    // The value is a member of a local, which a plain return would copy; the move avoids copying
    // the whole answer.
    return std::move(r.value);
}

// The result points into `answer`, which must outlive it; callers keep the parsed answer in a
// local for that reason.
const Json& dataObject(const Json& answer) {
    const Json* data = JsonUtil::member(answer, "data");
    if (data == nullptr || !data->is_object()) {
        throw std::runtime_error("返回数据缺少data");
    }
    return *data;
}

// The rows of a page answer: data.list, which must be an array.
const Json& dataList(const Json& answer) {
    const Json* list = JsonUtil::member(answer, "data.list");
    if (list == nullptr || !list->is_array()) {
        throw std::runtime_error("返回数据缺少data.list");
    }
    return *list;
}

QString what(const std::exception& e) {
    // The messages thrown above contain Chinese text, hence the decoding as UTF-8.
    return QString::fromUtf8(e.what());
}

// The open-weighing and card-uid look-ups: the page query of the prepared
// record; True on answer code 0, the first row (if any) read through `keys`.
// A first row that is no JSON object fails the look-up: read as a row of
// empty fields it would tell a truck in the yard that it has no weighing.
bool firstWeighingOf(W& weigh, std::span<const Key> keys, const QString& failText, const QString& errorText) {
    try {
        QString reply;
        // Only the first of up to 50 rows is used, and nothing here reorders them, so the
        // back-end's order decides which weighing is taken.
        OVGetBaseWeightPage(weigh, 1, 50, reply);
        const Json answer = parsed(reply);
        // A refusal goes to the fail log only; `msg` is written just in the catch below, and
        // neither look-up empties it, so it may still hold an older text.
        if (!JsonUtil::codeNumberIsZero(answer)) {
            velkLogUnit::WriteFailLog(failText + JsonUtil::mask(answer));
            return false;
        }
        const Json& list = dataList(answer);
        // With no rows the answer still counts as a success: the fields stay as the look-up
        // emptied them, and the empty id tells the caller that nothing was found.
        if (!list.empty()) {
            if (!list.front().is_object()) {
                throw std::runtime_error(NotARecordText);
            }
            read(weigh, list.front(), keys);
        }
        return true;
    } catch (const std::exception& e) {
        weigh.msg = what(e);
        velkLogUnit::WriteFailLog(errorText + weigh.msg);
        return false;
    }
}

} // namespace

void OVClearBaseWeight(W& weigh) {
    // Clears by table instead of assigning a fresh record, so that the fields missing from the
    // table keep their values.
    clear(weigh, ClearedByClear);
    weigh.code = -1;
}

bool OVSaveBaseWeight(W& weigh) {
    // Checked before anything is emptied, so a rejected record comes back unchanged, including its
    // old `code`.
    if (weigh.carNo.trimmed().isEmpty() || weigh.arriveSerial.trimmed().isEmpty()) {
        return false;
    }
    clear(weigh, ClearedBySave);
    // Set before the request so that each later failure leaves -1; only the success path changes
    // it to 0.
    weigh.code = -1;

    Json body = Json::object();
    send(body, weigh, SaveSent);
    // The card number and uid go as stored, surrounding spaces included; a blank one is left out.
    sendWhenSet(body, "nfcId", weigh.nfcId, false);
    sendWhenSet(body, "nfcUuid", weigh.nfcUuid, false);
    send(body, weigh, SaveSentAfter);
    // An exact comparison with the caller's tFlag, which is why ClearedBySave must not contain it.
    if (weigh.tFlag == QLatin1String("2")) {
        send(body, weigh, SaveSentBothWeighings);
    }
    const QString request = JsonUtil::dump(body);
    const QString log = QStringLiteral("baseWeight_save");
    try {
        QString reply;
        UnitOrvane::PostJson(QStringLiteral("api/sys/saveBaseWeight"), request, true, reply);
        // Logged before parsing, so that an answer that is no JSON still leaves a trace.
        velkLogUnit::WriteLogTo(QStringLiteral("首次称重接口结果") + JsonUtil::mask(reply), log);
        const Json answer = parsed(reply);
        if (!JsonUtil::codeNumberIsZero(answer)) {
            velkLogUnit::WriteFailLog(QStringLiteral("首次称重接口失败") + JsonUtil::mask(answer));
            velkLogUnit::WriteLogTo(QStringLiteral("首次称重接口结果") + JsonUtil::mask(request), log);
            return false;
        }
        // dataObject throws before read touches a field, so an answer without `data` leaves the
        // record as it was sent.
        read(weigh, dataObject(answer), SaveRead);
        weigh.code = 0;
        return true;
    } catch (const std::exception& e) {
        // The reason goes to the logs only; `msg` was emptied above and stays empty.
        const QString text = QStringLiteral("首次称重接口报错") + what(e);
        velkLogUnit::WriteLogTo(text, QStringLiteral("baseWeight"));
        velkLogUnit::WriteErrorLog(text);
        return false;
    }
}

bool OVUpdateBaseWeight(W& weigh) {
    if (weigh.id.trimmed().isEmpty() || weigh.leaveSerial.trimmed().isEmpty()) {
        return false;
    }
    // No field sent below may be added to ClearedByUpdate, or the request would carry an empty
    // text or lose the key.
    clear(weigh, ClearedByUpdate);

    Json body = Json::object();
    body["id"] = weigh.id.toStdString();
    body["leaveSerial"] = weigh.leaveSerial.toStdString();
    body["arriveType"] = weigh.arriveType.toStdString();
    // Small w here, whereas OVSaveBaseWeight sends the same field as "leaveWeighAmount"; the two
    // requests use different keys.
    body["leaveweighAmount"] = weigh.leaveWeighAmount.toStdString();
    body["loadometerNo2"] = weigh.loadometerNo2.toStdString();
    body["loadometerName2"] = weigh.loadometerName2.toStdString();
    // A blank quantity is left out altogether, unlike the fields above, which go even when empty.
    sendWhenSet(body, "realQuantity", weigh.realQuantity, true);
    sendWhenSet(body, "logicQuantity", weigh.logicQuantity, true);
    body["leaveImage"] = weigh.leaveImage.toStdString();
    sendWhenSet(body, "externalCode", weigh.externalCode, false);
    sendWhenSet(body, "note", weigh.note, true);
    const QString request = JsonUtil::dump(body);
    const QString log = QStringLiteral("baseWeight_update");
    try {
        QString reply;
        UnitOrvane::PostJson(QStringLiteral("api/sys/updateBaseWeight"), request, true, reply);
        velkLogUnit::WriteLogTo(QStringLiteral("二次称重接口结果") + JsonUtil::mask(reply), log);
        const Json answer = parsed(reply);
        if (!JsonUtil::codeNumberIsZero(answer)) {
            velkLogUnit::WriteFailLog(QStringLiteral("二次称重接口失败") + JsonUtil::mask(answer));
            velkLogUnit::WriteLogTo(QStringLiteral("二次称重接口参数") + JsonUtil::mask(request), log);
            return false;
        }
        // id, leaveSerial and leaveWeighAmount are not read back, so the caller's values remain.
        read(weigh, dataObject(answer), UpdateRead);
        return true;
    } catch (const std::exception& e) {
        const QString text = QStringLiteral("二次称重接口报错") + what(e);
        velkLogUnit::WriteLogTo(text, QStringLiteral("baseWeight"));
        velkLogUnit::WriteErrorLog(text);
        return false;
    }
}

bool OVUpdateExternalCode(W& weigh) {
    if (weigh.id.trimmed().isEmpty() || weigh.externalCode.trimmed().isEmpty()) {
        return false;
    }
    try {
        // The guard tests trimmed texts, but both values go as stored. The record itself is never
        // changed here, so the result is the return value alone.
        const Json body =
            Json::object({{"id", weigh.id.toStdString()}, {"externalCode", weigh.externalCode.toStdString()}});
        QString reply;
        UnitOrvane::PostJson(QStringLiteral("api/sys/updateExternalCode"), JsonUtil::dump(body), true, reply);
        const Json answer = parsed(reply);
        if (JsonUtil::codeNumberIsZero(answer)) {
            return true;
        }
        velkLogUnit::WriteFailLog(QStringLiteral("上传接口失败") + JsonUtil::mask(answer));
        return false;
    } catch (const std::exception& e) {
        velkLogUnit::WriteErrorLog(QStringLiteral("上传接口报错") + what(e));
        return false;
    }
}

void OVGetBaseWeightPage(W& query, int pageNum, int pageSize, QString& reply) {
    // Emptied first, so that an earlier answer is not mistaken for this one if the post throws.
    reply.clear();
    Json body = Json::object();
    // Zero or negative paging falls back to defaults: pageNum 0 with pageSize -5 asks for page 1
    // with 50 rows.
    body["pageNum"] = pageNum <= 0 ? 1 : pageNum;
    body["pageSize"] = pageSize <= 0 ? 50 : pageSize;
    for (const Key& k : PageFilters) {
        sendWhenSet(body, k.key, query.*k.field, true);
    }
    // Nothing is caught here: an exception passes to the caller, and firstWeighingOf turns it into
    // False with `msg`.
    UnitOrvane::PostJson(QStringLiteral("api/sys/getBaseWeightPage"), JsonUtil::dump(body), true, reply);
    velkLogUnit::WriteLogTo(QStringLiteral("称重查询接口") + JsonUtil::mask(reply), QStringLiteral("baseWeight_list"));
}

bool OVGetInYard(W& weigh) {
    if (weigh.carNo.trimmed().isEmpty()) {
        return false;
    }
    clear(weigh, ClearedByInYard);
    // Set after the clearing and sent as a filter, so only open weighings are asked for. A found
    // row replaces it with its own tFlag; without a row it stays "1".
    weigh.tFlag = QStringLiteral("1");
    return firstWeighingOf(weigh, InYardRead, QStringLiteral("查询在场车辆接口失败"),
                           QStringLiteral("查询在场车辆接口报错"));
}

bool OVGetByNfcUuid(W& weigh) {
    if (weigh.nfcUuid.trimmed().isEmpty()) {
        return false;
    }
    // This empties tFlag too, so weighings of the card are not filtered by open or completed
    // state.
    clear(weigh, ClearedByNfcUuid);
    return firstWeighingOf(weigh, NfcUuidRead, QStringLiteral("查询nfcUuid接口失败"),
                           QStringLiteral("查询nfcUuid接口报错"));
}

} // namespace UnitOrvane_BaseWeight
