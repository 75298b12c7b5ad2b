/*
 * Queries the phase-2 delivery orders: one by id, a filtered page, and the outside-ship list. The
 * list search goes through the shared look-up, which uses the page query and the reader defined
 * here; the first order lands in the caller's record, and the raw answer is kept beside it for the
 * form.
 */
#include "transfer/UnitPelta2_WhDeliver.h"

namespace UnitPelta2_WhDeliver {
namespace {

using namespace UnitPelta2::Calls;
using D = TPT2WhDeliver;

} // namespace

bool PT2ReadWhDeliver(D& deliver, const Json& item) {
    return readRecord<D>(deliver, item, TPT2WhDeliverKeys);
}

void PT2GetWhDeliverPage(D& query, int pageNum, int pageSize, QString& reply) {
    static constexpr RecordKey<D> Filters[] = {
        {"id", &D::id},
        {"deliverNo", &D::deliverNo},
        {"mark", &D::mark},
        {"markStart", &D::markStart},
        {"markEnd", &D::markEnd},
        {"carNumber", &D::carNumber},
        {"flagStart", &D::flagStart},
        {"flagEnd", &D::flagEnd},
    };
    listQuery<D>(query, "api/sys/getWhDeliverPage", Filters, pageNum, pageSize, reply);
}

bool PT2GetWhDeliver(D& deliver) {
    static constexpr QString D::*Required[] = {&D::id};
    static constexpr QString D::*Cleared[] = {&D::deliverNo};
    static constexpr BodyKey<D> Body[] = {{"id", &D::id, Send::Trimmed}};
    const Exchange x =
        action<D>(deliver, {"api/sys/getWhDeliver", Required, Cleared, Body}, [&deliver](const Json& answer) {
            PT2ReadWhDeliver(deliver, dataObject(answer));
            return Found::Yes;
        });
    if (x.sent()) {
        log(x.answerText, QStringLiteral("PT2WhDeliver_deliverId"));
    }
    return x.result;
}

bool PT2FindShipOutsideDelivers(D& deliver) {
    // The key entries are null because this search hangs on ranges rather than on one field such
    // as a card number.
    static constexpr LookupRow<D> Row{
        PT2GetWhDeliverPage, nullptr, nullptr, nullptr, Source::List, PT2ReadWhDeliver, "PT2WhDeliver_shipOutside"};
    D query;
    query.markStart = deliver.markStart;
    query.markEnd = deliver.markEnd;
    // The flag range is fixed here, whatever the caller's record holds; starting at "1" it leaves
    // out the orders with flag "0", which are not opened or stopped.
    query.flagStart = QStringLiteral("1");
    query.flagEnd = QStringLiteral("3");
    query.deliverNo = deliver.deliverNo;
    deliver.listReply.clear(); // a failed query must not leave the last list to be shown again
    const Exchange x = lookup<D>(deliver, query, Row);
    // Success does not need a match: an answer without orders is kept too, while the result is
    // then False.
    if (x.outcome == Outcome::Success) {
        deliver.listReply = x.answerText;
    }
    return x.result;
}

} // namespace UnitPelta2_WhDeliver
