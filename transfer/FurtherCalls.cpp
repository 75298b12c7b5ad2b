/*
 * Carries out the untemplated half of the transfer calls: it builds JSON bodies, posts them
 * through the Backend's function pointer and turns the answers into an Exchange and a record head.
 * The templates in the header resolve member pointers and reset the head first, then hand over to
 * lookupCore or actionCore. Inside those two, unusable answers travel as exceptions and end as
 * Outcome::Failed, while a non-zero code ends as Refused. `code` stays at what the template left
 * until success sets it to 0. Logging of an action call is left to its caller, using the texts
 * kept in the Exchange.
 */
#include "transfer/FurtherCalls.h"

#include "foundation/NumberFormat.h"
#include "foundation/velkLogUnit.h"

namespace FurtherCalls {
namespace {

QString textOf(const char* text) {
    return QString::fromUtf8(text);
}

// Only action calls choose between the two readings of the code; lookupCore uses the text reading
// throughout.
bool codeIsZero(const Json& answer, CodeAs codeAs) {
    return codeAs == CodeAs::Text ? JsonUtil::codeIsZero(answer) : JsonUtil::codeNumberIsZero(answer);
}

} // namespace

// Text comes back untrimmed, while Weight and Count trim before they convert.
QString readValue(const Json& item, const char* key, Read read) {
    const QString text = JsonUtil::text(item, key);
    switch (read) {
    case Read::Weight:
        return NumberFormat::formatText(text.trimmed(), QStringLiteral("0.####"));
    case Read::Count: {
        bool ok = false;
        const qint64 n = text.trimmed().toLongLong(&ok);
        // Rewriting the parsed number normalises it: " 0012 " becomes "12". A value beyond 64 bits
        // fails to parse and gives "0".
        return ok ? QString::number(n) : QStringLiteral("0");
    }
    case Read::Text:
    // readRecord skips None before it gets here; the case keeps the switch complete.
    case Read::None:
        break;
    }
    return text;
}

Json parseAnswer(const QString& answerText) {
    JsonUtil::ParseResult r = JsonUtil::parse(answerText);
    if (!r.ok) {
        throw CallError(r.error.toStdString());
    }
    // `value` is a member of a local, which C++ does not move on its own; without std::move the
    // whole tree would be copied.
    return std::move(r.value);
}

// The reference points into `answer`, so `answer` must outlive it. The same holds for payloadArray
// and payloadList.
const Json& payloadObject(const Backend& backend, const Json& answer) {
    const Json* payload = JsonUtil::member(answer, backend.payload);
    if (payload == nullptr || !payload->is_object()) {
        throw CallError(std::string("返回数据缺少") + backend.payload);
    }
    return *payload;
}

const Json& payloadArray(const Backend& backend, const Json& answer) {
    const Json* payload = JsonUtil::member(answer, backend.payload);
    if (payload == nullptr || !payload->is_array()) {
        throw CallError(std::string("返回数据") + backend.payload + "不是数组");
    }
    return *payload;
}

const Json& payloadList(const Backend& backend, const Json& answer) {
    // A dotted path lets one member call step through both levels: payload "data" gives
    // "data.list", which also names the gap in the error text.
    const std::string path = std::string(backend.payload) + ".list";
    const Json* list = JsonUtil::member(answer, path);
    if (list == nullptr || !list->is_array()) {
        throw CallError("返回数据缺少" + path);
    }
    return *list;
}

const Json& recordItem(const Json& item) {
    if (!item.is_object()) {
        throw CallError(NotARecordText);
    }
    return item;
}

// Numbers and booleans count as values, so 0 and false are not empty.
bool isEmptyValue(const Json* value) {
    if (value == nullptr || value->is_null()) {
        return true;
    }
    if (value->is_object() || value->is_array() || value->is_string()) {
        // empty() on a JSON string is false even for "", because the library counts it as one
        // element. The text itself has to be tested as well.
        return value->empty() || (value->is_string() && value->get_ref<const std::string&>().empty());
    }
    return false;
}

void log(const QString& text, const QString& logName) {
    velkLogUnit::WriteLogTo(JsonUtil::mask(text), logName);
}

// Assigning through body[key] means a later row with the same key replaces the earlier one.
void addKey(Json& body, const char* key, const QString& text, Send send, const char* fixed, int number) {
    const QString trimmed = text.trimmed();
    switch (send) {
    case Send::Stored:
        body[key] = text.toStdString();
        break;
    case Send::Trimmed:
        body[key] = trimmed.toStdString();
        break;
    case Send::StoredWhenSet:
        if (!trimmed.isEmpty()) {
            // Trimming decides only whether the key goes out; " A " is sent with its blanks.
            body[key] = text.toStdString();
        }
        break;
    case Send::TrimmedWhenSet:
        if (!trimmed.isEmpty()) {
            body[key] = trimmed.toStdString();
        }
        break;
    case Send::DateTime:
        // "2024-05-01 08:30:15.250" goes out as "2024-05-01 08:30:15". Shorter text is not padded,
        // and an empty one is still sent as "".
        body[key] = trimmed.left(19).toStdString();
        break;
    case Send::FixedText:
        // A JSON string cannot be built from a null pointer, hence the fallback.
        body[key] = fixed != nullptr ? fixed : "";
        break;
    case Send::FixedNumber:
        body[key] = number;
        break;
    case Send::WhenPositive:
        // The number is only a test; the value goes out as text. "12.5" is sent as "12.5", while
        // "0" and "-1" are left out.
        if (NumberFormat::toDouble(trimmed) > 0) {
            body[key] = trimmed.toStdString();
        }
        break;
    case Send::EmptyArray:
        body[key] = Json::array();
        break;
    }
}

QString postList(const Backend& backend, RecordHead& query, const char* path, Json filters, int pageNumber,
                 int pageSize, QString& reply) {
    // Nothing here sets `code` back to 0, since the reply is not read; that is up to the caller.
    query.code = -1;
    query.msg.clear();
    Json body = Json::object();
    body[backend.pageNumberKey] = pageNumber < 1 ? 1 : pageNumber;
    body["pageSize"] = pageSize < 1 ? 100 : pageSize;
    for (auto it = filters.begin(); it != filters.end(); ++it) {
        // Filters come after the paging keys, so a filter of the same name would override them.
        body[it.key()] = it.value();
    }
    const QString bodyText = JsonUtil::dump(body);
    backend.post(textOf(path), bodyText, true, reply);
    return bodyText;
}

// Relies on lookup having reset the head: neither the missing-key path nor a refusal writes
// `code`.
Exchange lookupCore(const Backend& backend, RecordHead& head, const char* missingKey,
                    const std::function<void(QString& reply)>& list, Source source, const char* answerLog,
                    const char* errorLog, const std::function<bool(const Json& item)>& read, const char* unreadable) {
    Exchange x;
    if (missingKey != nullptr) {
        head.msg = QStringLiteral("查询条件") + textOf(missingKey) + QStringLiteral("不能为空");
        // The first log name that is set wins: answerLog, then errorLog, then the back-end's
        // transportLog.
        log(head.msg, textOf(answerLog != nullptr ? answerLog : errorLog != nullptr ? errorLog : backend.transportLog));
        return x;
    }
    try {
        // The list call works on lookup's separate query copy, so the reset in postList does not
        // touch the record being filled.
        list(x.answerText);
        if (answerLog != nullptr) {
            log(x.answerText, textOf(answerLog));
        }
        // Must stay a named local: `items` below refers into it.
        const Json answer = parseAnswer(x.answerText);
        if (!JsonUtil::codeIsZero(answer)) {
            x.outcome = Outcome::Refused;
            head.msg = JsonUtil::text(answer, "msg");
            return x;
        }
        const Json& items = source == Source::List ? payloadList(backend, answer) : payloadArray(backend, answer);
        // An empty list is still a success, with `code` 0 and result False. findCard depends on
        // this pair to report an unknown card.
        if (!items.empty()) {
            if (!read(items.front())) {
                throw CallError(unreadable != nullptr ? unreadable : NotARecordText);
            }
            x.result = true;
        }
        head.code = 0;
        x.outcome = Outcome::Success;
    } catch (const std::exception& e) {
        x.outcome = Outcome::Failed;
        x.result = false;
        x.error = QString::fromUtf8(e.what());
        head.msg = x.error;
        if (errorLog != nullptr) {
            log(x.error, textOf(errorLog));
        }
    }
    return x;
}

// Only `code` and `msg` are governed by `mode`; the Exchange is filled in either way.
Exchange actionCore(const Backend& backend, RecordHead& head, Head mode, const char* path, const Json& body,
                    CodeAs codeAs, const SuccessStep& onSuccess) {
    Exchange x;
    // Dumped before the try block, so the body is there for logging even when the post or the
    // parsing fails.
    x.bodyText = JsonUtil::dump(body);
    const bool writesHead = mode != Head::Untouched;
    try {
        backend.post(textOf(path), x.bodyText, true, x.answerText);
        const Json answer = parseAnswer(x.answerText);
        Found found = codeIsZero(answer, codeAs) ? Found::Yes : Found::Refused;
        if (found == Found::Yes && onSuccess) {
            // Runs only on code 0 and may still turn the outcome: Refused takes the path below
            // with the answer's msg, No ends as Success with result False.
            found = onSuccess(answer);
        }
        if (found == Found::Refused) {
            x.outcome = Outcome::Refused;
            if (writesHead) {
                head.msg = JsonUtil::text(answer, "msg");
            }
            return x;
        }
        x.outcome = Outcome::Success;
        x.result = found == Found::Yes;
        if (writesHead) {
            // `msg` is left alone here so that a text set by the success step survives, as the one
            // in markCardUsed does.
            head.code = 0;
        }
    } catch (const std::exception& e) {
        x.outcome = Outcome::Failed;
        x.result = false;
        x.error = QString::fromUtf8(e.what());
        if (writesHead) {
            head.msg = x.error;
        }
    }
    return x;
}

void logWeighing(const Exchange& x, const QString& logName, const QString& errorLog, bool refusalToFailLog) {
    switch (x.outcome) {
    case Outcome::Success:
        log(x.bodyText, logName);
        log(x.answerText, logName);
        break;
    case Outcome::Refused:
        if (refusalToFailLog) {
            // This path bypasses log(), so the masking has to be done here.
            velkLogUnit::WriteFailLog(JsonUtil::mask(x.answerText));
        } else {
            log(x.answerText, logName);
        }
        break;
    case Outcome::Failed:
        log(x.error, errorLog);
        break;
    // No request went out, so there is neither body nor answer to write.
    case Outcome::NotSent:
        break;
    }
}

} // namespace FurtherCalls
