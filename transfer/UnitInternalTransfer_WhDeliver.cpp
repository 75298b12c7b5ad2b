#include "transfer/UnitInternalTransfer_WhDeliver.h"

namespace UnitInternalTransfer_WhDeliver {
namespace {

using namespace UnitInternalTransfer::Calls;
using D = TITWhDeliver;

} // namespace

bool ITWhDeliverFromJSON(D& deliver, const Json& item) {
    return readRecord<D>(deliver, item, TITWhDeliverKeys);
}

void ITWhDeliverList(D& query, int pageNumber, int pageSize, QString& reply) {
    static constexpr RecordKey<D> Filters[] = {
        {"id", &D::id},
        {"deliverNo", &D::deliverNo},
        {"mark", &D::mark},
        {"carNumber", &D::carNumber},
        {"flagStart", &D::flagStart},
        {"flagEnd", &D::flagEnd},
    };
    listQuery<D>(query, "api/deliver/list", Filters, pageNumber, pageSize, reply);
}

bool ITWhDeliverGetById(D& deliver) {
    static constexpr LookupRow<D> Row{
        ITWhDeliverList, &D::id, "id", &D::deliverNo, Source::List, ITWhDeliverFromJSON, "ITWhDeliver_deliverId"};
    D query;
    query.id = deliver.id;
    return lookup<D>(deliver, query, Row).result;
}

bool ITWhDeliverGetByDeliverNo(D& deliver) {
    static constexpr LookupRow<D> Row{ITWhDeliverList,     &D::deliverNo,          "deliverNo", &D::id, Source::List,
                                      ITWhDeliverFromJSON, "ITWhDeliver_deliverNo"};
    D query;
    query.deliverNo = deliver.deliverNo;
    return lookup<D>(deliver, query, Row).result;
}

void ITWhDeliverGetByCarNumber(D& deliver, QString& reply) {
    reply.clear();
    static constexpr LookupRow<D> Row{
        ITWhDeliverList,         &D::carNumber,          "carNumber", &D::id, Source::List, ITWhDeliverFromJSON,
        "ITWhDeliver_carNumber", "ITWhDeliver_carNumber"};
    D query;
    query.carNumber = deliver.carNumber;
    query.flagStart = QStringLiteral("0");
    query.flagEnd = QStringLiteral("3");
    const Exchange x = lookup<D>(deliver, query, Row);
    if (x.result) {
        reply = x.answerText;
    }
}

} // namespace UnitInternalTransfer_WhDeliver
