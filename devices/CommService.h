#pragma once
// The call to the local scale-reading service: one form POST with an empty
// body to "http://<scale address>:44444/getdata". The answer holds one member
// per scale port ({"value": kilograms, "stable": "true"}); a service error
// carries "code" and "message". User-interface thread; bounded by 1.5-second
// connect and read time-outs.

#include "foundation/JsonPost.h"

#include <QString>

// The transport profile of the scale-reading service.
const JsonPost::Profile& CommServiceProfile();

// response is always set: to the service's answer re-serialised as JSON, or
// to the client-made error object {"code": -1, "_COMMON_CODE_", "message"}.
void PostCommService(const QString& url, QString& response);
