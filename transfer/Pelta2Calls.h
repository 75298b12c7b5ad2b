#pragma once
// The phase-2 back-end's ("二期") side of the shared call patterns
// (transfer/FurtherCalls.h): its record head, whose answers carry their
// payload in `data` and whose list queries number their pages `pageNum`. All
// posts go through UnitPelta2::PostJson with the token.

#include "transfer/FurtherCalls.h"

#include <QString>

// The head every record of this back-end starts with. The four texts after
// `msg` are read by no call; the ship weighings empty the first two before
// they post.
struct TPT2RecordHead : FurtherCalls::RecordHead {
    QString spare1;
    QString listReply; // the outside-ship query: the whole answer, from which the ship list is filled
    QString spare3;
    QString spare4;

    static const FurtherCalls::Backend& backend();
};

namespace UnitPelta2::Calls {

using namespace FurtherCalls;

// `data` of an answer: an object, or an object whose `list` is an array.
inline const Json& dataObject(const Json& answer) {
    return payloadObject(TPT2RecordHead::backend(), answer);
}
inline const Json& dataList(const Json& answer) {
    return payloadList(TPT2RecordHead::backend(), answer);
}

} // namespace UnitPelta2::Calls
