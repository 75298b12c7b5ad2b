#pragma once
// What every call of the two further back-ends (internal transfer and phase
// 2) shares: the record head, the key tables the readers and bodies walk, and
// the four shapes a call takes (reader of one JSON object, list query,
// get-by look-up, action call). Each call of their units is a row or a short
// function on these. A record's head names its back-end (Rec::backend()):
// where the payload of an answer stands, how a page is numbered, and the POST
// every call goes through, with the token.

#include "backend/RecordKeys.h"
#include "foundation/JsonUtil.h"

#include <QString>

#include <functional>
#include <span>
#include <stdexcept>

namespace FurtherCalls {

// What tells the two back-ends' calls apart.
struct Backend {
    void (*post)(const QString& url, const QString& json, bool withToken, QString& reply);
    const char* payload;       // the envelope's payload: "result" or "data"
    const char* pageNumberKey; // the page number of a list query: "pageNumber" or "pageNum"
    const char* transportLog;  // where a look-up refused without a log of its own is written
};

// The start of every record's head.
struct RecordHead {
    int code = -1; // -1 while a call is under way or after a failure, 0 after success
    QString msg;   // the server's msg on failure, a fixed success text, or the failure's reason
};

// How a reader stores a key's value.
enum class Read {
    Text,   // as text; an absent key gives ""
    Weight, // read as a number (0 when empty or none) and written "0.####"
    Count,  // read as an integer and written as one; "0" when it is none ("3.0" is none)
    None,   // a field that no reader fills
};

// Declares one text field of a record from its key list X(name, read).
#define WS_CALL_FIELD(name, read) QString name;

template <class Rec> struct Key {
    const char* key;
    QString Rec::*field;
    Read read;
};

using Json = JsonUtil::Json;

// An answer that lacks what a call reads from it (a missing payload or list),
// or that is not JSON. The calls catch it and fail with its text.
class CallError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// ---- readers ----------------------------------------------------------

QString readValue(const Json& item, const char* key, Read read);

// False for an item that is no JSON object (nothing changes); else every key
// of the table is read into its field.
template <class Rec> bool readRecord(Rec& rec, const Json& item, std::span<const Key<Rec>> keys) {
    if (!item.is_object()) {
        return false;
    }
    for (const Key<Rec>& k : keys) {
        if (k.read != Read::None) {
            rec.*k.field = readValue(item, k.key, k.read);
        }
    }
    return true;
}

// ---- answers ------------------------------------------------------------

Json parseAnswer(const QString& answerText); // throws CallError when it is no JSON
// The payload, which must be an object / an array; `list` in the payload,
// which must be an array. Each throws CallError naming what is missing.
const Json& payloadObject(const Backend& backend, const Json& answer);
const Json& payloadArray(const Backend& backend, const Json& answer);
const Json& payloadList(const Backend& backend, const Json& answer);
// A record a call reads from an answer (a list element, a payload), which
// must be a JSON object; throws CallError (NotARecordText) otherwise.
const Json& recordItem(const Json& item);
// True for a missing or null value and for an empty object, array or text.
bool isEmptyValue(const Json* value);

// Writes a text (masked) to a call's log, following the debug switch.
void log(const QString& text, const QString& logName);

// ---- bodies -------------------------------------------------------------

enum class Send {
    Stored,         // the field as it stands
    Trimmed,        // the trimmed field
    StoredWhenSet,  // as it stands, left out when its trimmed text is empty
    TrimmedWhenSet, // trimmed, left out when empty
    DateTime,       // trimmed and cut to 19 characters ("yyyy-MM-dd HH:mm:ss")
    FixedText,      // the row's text
    FixedNumber,    // the row's number, as a JSON number
    WhenPositive,   // trimmed, left out unless it reads as a number above 0
    EmptyArray,     // an empty JSON array
};

template <class Rec> struct BodyKey {
    const char* key;
    QString Rec::*field = nullptr;
    Send send = Send::Stored;
    const char* text = nullptr;
    int number = 0;
};

template <class Rec> constexpr BodyKey<Rec> fixedText(const char* key, const char* text) {
    return BodyKey<Rec>{key, nullptr, Send::FixedText, text, 0};
}
template <class Rec> constexpr BodyKey<Rec> fixedNumber(const char* key, int number) {
    return BodyKey<Rec>{key, nullptr, Send::FixedNumber, nullptr, number};
}
template <class Rec> constexpr BodyKey<Rec> emptyArray(const char* key) {
    return BodyKey<Rec>{key, nullptr, Send::EmptyArray, nullptr, 0};
}

void addKey(Json& body, const char* key, const QString& text, Send send, const char* fixed, int number);

template <class Rec> Json bodyOf(const Rec& rec, std::span<const BodyKey<Rec>> keys) {
    Json body = Json::object();
    for (const BodyKey<Rec>& k : keys) {
        addKey(body, k.key, k.field != nullptr ? rec.*k.field : QString(), k.send, k.text, k.number);
    }
    return body;
}

// ---- one exchange -----------------------------------------------------

enum class Outcome {
    NotSent, // a required field or the look-up key was empty
    Success, // the answer's code was 0 and what the call reads was there
    Refused, // the answer's code was not 0 (or the call refused what it found)
    Failed,  // the answer lacked what the call reads, or was no JSON
};

struct Exchange {
    Outcome outcome = Outcome::NotSent;
    bool result = false; // the call's Boolean
    QString bodyText;
    QString answerText; // the reply of the post, as received
    QString error;      // Failed: the reason
    bool sent() const { return outcome != Outcome::NotSent; }
};

// ---- list query ---------------------------------------------------------

// Posts {page number, pageSize (numbers; below 1: 1 and 100), then each
// filter's trimmed text when not empty}; the query's `code` becomes -1 and
// `msg` empty; reply is the answer unread. Returns the body sent.
QString postList(const Backend& backend, RecordHead& query, const char* path, Json filters, int pageNumber,
                 int pageSize, QString& reply);

template <class Rec>
QString listQuery(Rec& query, const char* path, std::span<const RecordKey<Rec>> filters, int pageNumber, int pageSize,
                  QString& reply) {
    Json f = Json::object();
    for (const RecordKey<Rec>& k : filters) {
        addKey(f, k.key, query.*k.field, Send::TrimmedWhenSet, nullptr, 0);
    }
    return postList(Rec::backend(), query, path, std::move(f), pageNumber, pageSize, reply);
}

// ---- get-by look-up -----------------------------------------------------

enum class Source {
    List,  // the first element of `list` in the payload
    Array, // the first element of the payload, an array
};

template <class Rec> struct LookupRow {
    void (*list)(Rec& query, int pageNumber, int pageSize, QString& reply);
    QString Rec::*key;     // the look-up key: without it no request goes (nullptr: the look-up needs none)
    const char* keyName;   // its name in the message
    QString Rec::*emptied; // emptied first; its filling shows a find (nullptr: none)
    Source source;
    bool (*reader)(Rec& rec, const Json& item);
    const char* answerLog = nullptr;      // where the answer text goes (nullptr: nowhere)
    const char* errorLog = nullptr;       // where a failure's reason goes (nullptr: dropped)
    const char* unreadable = nullptr;     // the reason when the reader refuses the element
    QString Rec::*alsoRequired = nullptr; // a second key that must be set (nullptr: none)
    const char* alsoRequiredName = nullptr;
};

// Sets `code` -1 and empties `msg` and the row's field; with missingKey (the
// name of an empty key) it then fails without a request, `msg` saying which
// key. Else the list query of `query` runs with page 1 and size 100: on code
// "0" the first element (if any) is read into rec (then result is True) and
// `code` becomes 0; else `msg` is the answer's msg. A failure puts its reason
// into `msg`.
Exchange lookupCore(const Backend& backend, RecordHead& head, const char* missingKey,
                    const std::function<void(QString& reply)>& list, Source source, const char* answerLog,
                    const char* errorLog, const std::function<bool(const Json& item)>& read, const char* unreadable);

template <class Rec> Exchange lookup(Rec& rec, Rec query, const LookupRow<Rec>& row) {
    rec.code = -1;
    rec.msg.clear();
    if (row.emptied != nullptr) {
        (rec.*row.emptied).clear();
    }
    const auto unset = [&rec](QString Rec::*field) { return field != nullptr && (rec.*field).trimmed().isEmpty(); };
    const char* missingKey = unset(row.key) ? row.keyName : unset(row.alsoRequired) ? row.alsoRequiredName : nullptr;
    return lookupCore(
        Rec::backend(), rec, missingKey, [&](QString& reply) { row.list(query, 1, 100, reply); }, row.source,
        row.answerLog, row.errorLog, [&](const Json& item) { return row.reader(rec, item); }, row.unreadable);
}

// ---- action call --------------------------------------------------------

enum class CodeAs { Text, Number };

// What a call does with the record's head.
enum class Head {
    Managed,   // `code` -1 and `msg` empty first; `code` 0 on success, the answer's msg on refusal
    NoReset,   // the same without the reset first
    Untouched, // the call never writes `code` or `msg`
};

// What a call's success step found.
enum class Found { Yes, No, Refused };

template <class Rec> struct ActionRow {
    const char* path;
    std::span<QString Rec::*const> required; // trimmed, non-empty; else no request and False
    std::span<QString Rec::*const> cleared;  // emptied before the request
    std::span<const BodyKey<Rec>> body;
    CodeAs codeAs = CodeAs::Text;
    Head head = Head::Managed;
};

using SuccessStep = std::function<Found(const Json& answer)>;

Exchange actionCore(const Backend& backend, RecordHead& head, Head mode, const char* path, const Json& body,
                    CodeAs codeAs, const SuccessStep& onSuccess);

// Checks the required fields, resets the head and empties the row's fields,
// posts the row's body and reads the answer's code as the row says. On code 0
// onSuccess (when given) copies what the call reads and tells whether it found
// what it looked for; a CallError it throws fails the call with its reason.
template <class Rec> Exchange action(Rec& rec, const ActionRow<Rec>& row, const SuccessStep& onSuccess = {}) {
    for (QString Rec::*f : row.required) {
        if ((rec.*f).trimmed().isEmpty()) {
            return Exchange{};
        }
    }
    if (row.head == Head::Managed) {
        rec.code = -1;
        rec.msg.clear();
    }
    for (QString Rec::*f : row.cleared) {
        (rec.*f).clear();
    }
    return actionCore(Rec::backend(), rec, row.head, row.path, bodyOf<Rec>(rec, row.body), row.codeAs, onSuccess);
}

// ---- what the calls of both back-ends share ------------------------------

// The log of a weighing: the body and the answer to logName on success, the
// answer on a refusal (to the failure log with refusalToFailLog, else to
// logName), the reason of a failure to errorLog.
void logWeighing(const Exchange& x, const QString& logName, const QString& errorLog, bool refusalToFailLog);

// The look-up of an NFC card: a found card without a project gets
// defaultProject; an unknown card gives False, `code` 0 and `msg`
// "uuid不存在".
template <class Rec> bool findCard(Rec& card, Rec query, const LookupRow<Rec>& row, const QString& defaultProject) {
    const Exchange x = lookup<Rec>(card, std::move(query), row);
    if (x.result && card.project.isEmpty()) {
        card.project = defaultProject;
    }
    if (x.outcome == Outcome::Success && !x.result) {
        card.msg = QStringLiteral("uuid不存在");
    }
    return x.result;
}

// Marks card.id used at path ({"id" as stored, "flag" "1"}); `code` is not
// reset first. Success: `msg` "修改成功", the answer to successLog; a
// failure's reason goes to errorLog. Without an id no request goes.
template <class Rec>
bool markCardUsed(Rec& card, const char* path, const QString& successLog, const QString& errorLog) {
    static constexpr QString Rec::*Required[] = {&Rec::id};
    static constexpr BodyKey<Rec> Body[] = {{"id", &Rec::id, Send::Stored}, fixedText<Rec>("flag", "1")};
    const Exchange x = action<Rec>(card, {path, Required, {}, Body, CodeAs::Text, Head::NoReset}, [&card](const Json&) {
        card.msg = QStringLiteral("修改成功");
        return Found::Yes;
    });
    if (x.outcome == Outcome::Success) {
        log(x.answerText, successLog);
    }
    if (x.outcome == Outcome::Failed) {
        log(x.error, errorLog);
    }
    return x.result;
}

} // namespace FurtherCalls
