/*
 * Reads rating records with their detail lines and finds the one of a delivery. The lookup runs
 * the list query with a fresh record that carries deliverId alone, then has ITWhAccessFromJSON
 * fill the caller's record.
 */
#include "transfer/UnitInternalTransfer_WhAccess.h"

#include "foundation/velkLogUnit.h"

namespace UnitInternalTransfer_WhAccess {
namespace {

using namespace UnitInternalTransfer::Calls;
using A = TITWhAccess;

} // namespace

bool ITWhAccessFromJSON(A& access, const Json& item) {
    const Json* lines = JsonUtil::member(item, "detailList");
    // Checked before anything is changed: without a detail array the record keeps its old details
    // and fields, and the lookup row supplies the message for this case.
    if (lines == nullptr || !lines->is_array()) {
        return false;
    }
    access.details.clear();
    access.details.reserve(std::min<size_t>(lines->size(), A::MaxDetails));
    for (const Json& line : *lines) {
        // Tested before a line is read, so a list of exactly MaxDetails lines passes without a log
        // entry, and a longer one is logged once and cut.
        if (access.detailCount() == A::MaxDetails) {
            velkLogUnit::WriteErrorLog(QStringLiteral("评级单 %1 有 %2 条评级明细, 只保留前 %3 条")
                                           .arg(JsonUtil::text(item, "id"))
                                           .arg(lines->size())
                                           .arg(A::MaxDetails));
            break;
        }
        TITWhAccessDetail detail;
        readRecord<TITWhAccessDetail>(detail, line, TITWhAccessDetailKeys);
        access.details.push_back(std::move(detail));
    }
    return readRecord<A>(access, item, TITWhAccessKeys);
}

void ITWhAccessList(A& query, int pageNumber, int pageSize, QString& reply) {
    static constexpr RecordKey<A> Filters[] = {{"id", &A::id}, {"deliverId", &A::deliverId}};
    listQuery<A>(query, "api/access/list", Filters, pageNumber, pageSize, reply);
}

void ITWhAccessGetByDeliverId(A& access, QString& reply) {
    reply.clear();
    static constexpr LookupRow<A> Row{ITWhAccessList, &A::deliverId, "deliverId",
                                      &A::id,         Source::List,  ITWhAccessFromJSON,
                                      nullptr,        nullptr,       "评级单缺少评级明细detailList"};
    A query;
    query.deliverId = access.deliverId;
    const Exchange x = lookup<A>(access, query, Row);
    // On any other outcome reply stays empty.
    if (x.result) {
        reply = x.answerText;
    }
}

} // namespace UnitInternalTransfer_WhAccess
