#pragma once
// What every call of the phase-2 back-end ("二期") shares: the record head and
// the key tables its readers and bodies walk. The calls take the same four
// shapes as those of the internal-transfer back-end; all posts go through
// UnitPelta2::PostJson with the token.

#include "transfer/InternalTransferCalls.h"

#include <QString>

// The head every record of this back-end starts with. The four texts after
// `msg` are read by no call; the ship weighings empty the first two before
// they post.
struct TPT2RecordHead {
    int code = -1;     // -1 while a call is under way or after a failure, 0 after success
    QString msg;       // the server's msg on failure, a fixed success text, or the failure's reason
    QString spare1;
    QString listReply; // the outside-ship query: the whole answer, from which the ship list is filled
    QString spare3;
    QString spare4;
};
