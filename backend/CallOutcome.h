#pragma once
// What a call to the weighing back-end came to, as the layer that made the
// call knows it from the post. Only a call without an answer leaves open
// whether the back-end did what was asked.

enum class CallOutcome {
    // No answer about the request: a time-out, a failed connection, an HTTP
    // error status (500, 404, 401 …), an answer that could not be read or
    // that has no code of its own (missing, null, no number, -1, or no JSON
    // object), a request that was never sent, or a refusal of the login
    // itself (the answer code that makes the token stale). The back-end may
    // or may not have done what was asked.
    NoAnswer,
    // The back-end answered code 0: it did what was asked.
    Answered,
    // The back-end answered with another code: it did nothing.
    Refused,
};
