#pragma once
// The internal-transfer back-end's side of the shared call patterns
// (transfer/FurtherCalls.h): its record head, whose answers carry their
// payload in `result` and whose list queries number their pages
// `pageNumber`. All posts go through UnitInternalTransfer::PostJson with the
// token.

#include "transfer/FurtherCalls.h"

#include <QString>

// The head every record of this back-end starts with.
struct TITRecordHead : FurtherCalls::RecordHead {
    QString printTime;   // the ticket's print time; empty: the server's or the local time
    QString reprintMark; // "补打" on a reprint

    static const FurtherCalls::Backend& backend();
};

// How a reader stores a key's value, and one row of a record's key table.
using ITRead = FurtherCalls::Read;
template <class Rec> using ITKey = FurtherCalls::Key<Rec>;

namespace UnitInternalTransfer::Calls {

using namespace FurtherCalls;

// `result` of an answer: an object, an array, or an object whose `list` is an array.
inline const Json& resultObject(const Json& answer) {
    return payloadObject(TITRecordHead::backend(), answer);
}
inline const Json& resultArray(const Json& answer) {
    return payloadArray(TITRecordHead::backend(), answer);
}
inline const Json& resultList(const Json& answer) {
    return payloadList(TITRecordHead::backend(), answer);
}

} // namespace UnitInternalTransfer::Calls
