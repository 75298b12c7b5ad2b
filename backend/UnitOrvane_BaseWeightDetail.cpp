/*
 * Queries the detail lines of weighings and reads list items into TOVBaseWeightDetail by walking
 * tables that pair each JSON key with a member. OVGetWeightDetail runs the page query on a record
 * of its own and passes the first row to OVReadWeightDetail. The page query lets exceptions
 * through; the look-up turns them into `msg` and False.
 */
#include "backend/UnitOrvane_BaseWeightDetail.h"

#include "backend/UnitOrvane.h"
#include "foundation/velkLogUnit.h"

namespace UnitOrvane_BaseWeightDetail {
namespace {

using JsonUtil::Json;
using D = TOVBaseWeightDetail;

// The filters of the page query, in the order sent.
constexpr RecordKey<D> PageFilters[] = {
    {"id", &D::id},
    {"arriveNo", &D::arriveNo},
    {"carNo", &D::carNo},
    {"carNoLike", &D::carNoLike},
    {"arriveType", &D::arriveType},
    {"carType", &D::carType},
    {"shipNo", &D::shipNo},
};

} // namespace

bool OVReadWeightDetail(D& detail, const Json& item) {
    if (!item.is_object()) {
        return false;
    }
    for (const RecordKey<D>& k : TOVBaseWeightDetailKeys) {
        // Skipped because a row without this key would wipe the caller's filter.
        if (k.field != &D::carNoLike) {
            detail.*k.field = JsonUtil::text(item, k.key);
        }
    }
    return true;
}

void OVGetWeightDetailPage(D& query, int pageNum, int pageSize, QString& reply) {
    reply.clear();
    Json body = Json::object();
    body["pageNum"] = pageNum <= 0 ? 1 : pageNum;
    body["pageSize"] = pageSize <= 0 ? 50 : pageSize;
    // These resets are why the query is not const.
    query.code = -1;
    query.msg.clear();
    for (const RecordKey<D>& k : PageFilters) {
        const QString t = (query.*k.field).trimmed();
        if (!t.isEmpty()) {
            body[k.key] = t.toStdString();
        }
    }
    UnitOrvane::PostJson(QStringLiteral("api/sys/getBaseWeightDetailPage"), JsonUtil::dump(body), true, reply);
}

bool OVGetWeightDetail(D& detail, QString& reply) {
    reply.clear();
    detail.code = -1;
    detail.msg.clear();
    // Only the id is emptied, so when no line is found the other fields keep their earlier values;
    // callers must test the id.
    detail.id.clear();
    const auto unreadable = [&detail](const QString& reason) {
        detail.msg = reason;
        velkLogUnit::WriteFailLog(QStringLiteral("查询称重明细接口报错") + reason);
        return false;
    };
    try {
        // A fresh record limits the filters to these two fields; leftovers in `detail`, such as
        // shipNo, would narrow the search.
        D query;
        query.arriveNo = detail.arriveNo;
        query.carNo = detail.carNo;
        QString answerText;
        // The large page is meant for `reply`, which hands over all returned lines although only
        // the first is read.
        OVGetWeightDetailPage(query, 1, 9999, answerText);
        JsonUtil::ParseResult answer = JsonUtil::parse(answerText);
        if (!answer.ok) {
            return unreadable(answer.error);
        }
        if (!JsonUtil::codeIsZero(answer.value)) {
            detail.msg = JsonUtil::text(answer.value, "msg");
            return false;
        }
        const Json* list = JsonUtil::member(answer.value, "data.list");
        if (list == nullptr || !list->is_array()) {
            return unreadable(QStringLiteral("返回数据缺少data.list"));
        }
        if (!list->empty()) {
            if (!OVReadWeightDetail(detail, list->front())) {
                return unreadable(QString::fromUtf8(NotARecordText));
            }
            reply = answerText;
        }
        // Reached only after the list was accepted; the failure returns above leave -1.
        detail.code = 0;
        return true;
    } catch (const std::exception& e) {
        detail.msg = QString::fromUtf8(e.what());
        return false;
    }
}

} // namespace UnitOrvane_BaseWeightDetail
