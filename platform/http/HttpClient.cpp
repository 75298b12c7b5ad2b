/*
 * Performs one HTTP request per call with libcurl and blocks the calling thread until it ends.
 * POST, GET and download share perform(), which encodes the address, sets up an easy handle and
 * drives it through a multi handle in short rounds, checking cancel and the time limits in
 * between. The callbacks record body, status line and last activity in one Transfer; perform()
 * then turns those, libcurl's code and the HTTP status into the result. No handle or connection is
 * shared between calls.
 */
#include "platform/http/HttpClient.h"

#include <QSaveFile>

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <mutex>

namespace {

using SteadyClock = std::chrono::steady_clock;

// Calls may come from several threads, so the global set-up is run exactly once, before the first
// handle is created.
void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct MultiDeleter {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// State shared with libcurl's callbacks during one call.
struct Transfer {
    QByteArray body;
    QSaveFile* file = nullptr;
    qint64 received = 0;
    // Zero or less means no limit.
    qint64 maxBytes = 0;
    bool tooLarge = false;
    bool fileFailed = false;
    QByteArray statusLine;
    SteadyClock::time_point lastActivity = SteadyClock::now();
    curl_off_t lastUp = 0;
};

// Returning fewer bytes than were offered makes libcurl abort with a write error; the flag set
// beforehand tells perform() the real cause. With maxBytes 1000 and 900 received, a chunk of 200
// makes 1100 and is refused without being stored, while a chunk of 100 still passes.
size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    t->lastActivity = SteadyClock::now();
    t->received += static_cast<qint64>(n);
    if (t->maxBytes > 0 && t->received > t->maxBytes) {
        t->tooLarge = true;
        return 0; // aborts the transfer
    }
    if (t->file) {
        if (t->file->write(data, static_cast<qint64>(n)) != static_cast<qint64>(n)) {
            t->fileFailed = true;
            return 0;
        }
    } else {
        t->body.append(data, static_cast<qsizetype>(n));
    }
    return n;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    t->lastActivity = SteadyClock::now();
    const QByteArray line(data, static_cast<qsizetype>(n));
    if (line.startsWith("HTTP/")) {
        t->statusLine = line.trimmed(); // the last one wins (after "100 Continue")
    }
    return n;
}

// libcurl calls this even when nothing moves, so only a changed upload count is activity. Without
// it, a long upload would run into the read time-out, since no answer bytes arrive meanwhile.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow) {
    auto* t = static_cast<Transfer*>(user);
    if (ulnow != t->lastUp) {
        t->lastUp = ulnow;
        t->lastActivity = SteadyClock::now();
    }
    return 0;
}

// Headers with a blank name are skipped. Accept and Content-Type are sent only if the caller gives
// them; the comparison ignores case, so "accept" counts too. The caller of this function frees the
// list.
curl_slist* buildHeaders(const HttpHeaders& headers) {
    curl_slist* list = nullptr;
    bool hasAccept = false;
    bool hasContentType = false;
    for (const HttpHeader& h : headers) {
        const QByteArray name = h.name.trimmed();
        if (name.isEmpty()) {
            continue;
        }
        hasAccept = hasAccept || name.compare("Accept", Qt::CaseInsensitive) == 0;
        hasContentType = hasContentType || name.compare("Content-Type", Qt::CaseInsensitive) == 0;
        // "Name;" is libcurl's way of sending a header with an empty value.
        const QByteArray line = h.value.isEmpty() ? name + ';' : name + ": " + h.value;
        list = curl_slist_append(list, line.constData());
    }
    // "Name:" removes a header libcurl would add on its own.
    if (!hasAccept) {
        list = curl_slist_append(list, "Accept:");
    }
    if (!hasContentType) {
        list = curl_slist_append(list, "Content-Type:");
    }
    list = curl_slist_append(list, "Expect:");
    return list;
}

// Joins libcurl's general text for the code with the detail from the error buffer, if there is
// one.
QString curlText(CURLcode code, const char* detail) {
    QString text = QString::fromUtf8(curl_easy_strerror(code));
    if (detail && *detail) {
        text += QStringLiteral(": ") + QString::fromUtf8(detail).trimmed();
    }
    return text;
}

enum class Method { Post, Get };

// With a file, body bytes go there and result.body stays empty; without one they are collected in
// memory.
HttpResult perform(Method method, const HttpRequest& request, QSaveFile* file) {
    initCurlOnce();
    HttpResult result;
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!easy || !multi) {
        result.errorText = QStringLiteral("HTTP client could not be created");
        return result;
    }
    const QByteArray url = HttpClient::encodeUrl(request.url.trimmed());
    if (url.isEmpty()) {
        result.errorText = QStringLiteral("empty address");
        return result;
    }
    // libcurl keeps only the pointer to this list, so it must live until the transfer has ended.
    std::unique_ptr<curl_slist, ListDeleter> headers(buildHeaders(request.headers));
    Transfer t;
    t.file = file;
    t.maxBytes = request.maxAnswerBytes;
    char errorBuffer[CURL_ERROR_SIZE] = {0};

    CURL* c = easy.get();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_PROXY, ""); // never through a proxy from the environment
    // Keeps libcurl from using signals for its time-outs, which would disturb a program with
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(qMax(1, request.connectTimeoutMs)));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    if (method == Method::Post) {
        curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        // The explicit size lets a body contain zero bytes. libcurl does not copy the body, so
        // request.body must stay unchanged during the call.
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.constData());
    } else {
        curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    }

    // A negative total means connect plus read time-out: 5000 and 10000 give 15000 ms. Zero
    // switches the total limit off, as the loop tests total > 0.
    const int total = request.totalTimeoutMs < 0 ? qMax(1, request.connectTimeoutMs) + qMax(1, request.readTimeoutMs)
                                                 : request.totalTimeoutMs;
    const auto started = SteadyClock::now();
    const auto readLimit = std::chrono::milliseconds(qMax(1, request.readTimeoutMs));
    bool connected = false;
    bool readTimedOut = false;
    bool totalTimedOut = false;
    bool cancelled = false;

    // libcurl's own idle checks wake only once a second; the loop below
    // drives the easy handle in short slices so that the read time-out holds
    // to the millisecond.
    curl_multi_add_handle(multi.get(), c);
    int running = 1;
    CURLcode code = CURLE_OK;
    while (true) {
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
        // Tested before cancel and the time limits, so a transfer that has just finished keeps its
        // own outcome.
        if (running == 0) {
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left)) {
                if (msg->msg == CURLMSG_DONE) {
                    code = msg->data.result;
                }
            }
            break;
        }
        if (request.cancel != nullptr && request.cancel->load()) {
            cancelled = true;
            break;
        }
        const auto now = SteadyClock::now();
        // The read limit counts from the moment the connection is first seen; until then libcurl's
        // connect time-out and the total limit apply. Afterwards each received chunk or header and
        // each upload step restarts it.
        if (!connected) {
            curl_off_t connectTime = 0;
            if (curl_easy_getinfo(c, CURLINFO_CONNECT_TIME_T, &connectTime) == CURLE_OK && connectTime > 0) {
                connected = true;
                t.lastActivity = now;
            }
        } else if (now - t.lastActivity > readLimit) {
            readTimedOut = true;
            break;
        }
        if (total > 0 && now - started > std::chrono::milliseconds(total)) {
            totalTimedOut = true;
            break;
        }
        // Returns early on socket activity, otherwise after 20 ms, which bounds how late a cancel
        // or a time-out is noticed while the connection is idle.
        curl_multi_poll(multi.get(), nullptr, 0, 20, nullptr);
    }
    // The easy handle must leave the multi handle before either is cleaned up; its status code can
    // still be read afterwards.
    curl_multi_remove_handle(multi.get(), c);

    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // Stays -1 when no status line arrived; the branches below use this to tell a silent server
    // from one that had begun to answer.
    result.httpCode = status > 0 ? static_cast<int>(status) : -1;
    result.body = std::move(t.body);

    // The loop's and the callbacks' own reasons are examined before libcurl's code: a cancel or
    // time-out leaves code at CURLE_OK, and a refused chunk would show only as a general write
    // error.
    if (cancelled) {
        result.body.clear();
        result.status = HttpStatus::Failed;
        result.errorText = QStringLiteral("Cancelled");
        return result;
    }
    // Body bytes received before the time-out stay in the result, unlike after a cancel or an
    // oversized answer.
    if (readTimedOut || totalTimedOut) {
        result.status = result.httpCode > 0 ? HttpStatus::Failed : HttpStatus::NoAnswer;
        result.errorText = readTimedOut ? QStringLiteral("Read timed out") : QStringLiteral("Request timed out");
        return result;
    }
    if (t.tooLarge) {
        result.body.clear(); // refused: what came so far is nobody's to read
        result.status = HttpStatus::Failed;
        result.errorText = QStringLiteral("Answer larger than %1 bytes").arg(request.maxAnswerBytes);
        return result;
    }
    if (t.fileFailed) {
        result.status = HttpStatus::Failed;
        result.errorText = QStringLiteral("File could not be written: ") + (file ? file->errorString() : QString());
        return result;
    }
    if (code != CURLE_OK) {
        // Connection and network errors count as no answer unless a status had already come; other
        // codes, such as a malformed address, are plain failures.
        switch (code) {
        case CURLE_COULDNT_CONNECT:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
            result.status = result.httpCode > 0 ? HttpStatus::Failed : HttpStatus::NoAnswer;
            break;
        default:
            result.status = HttpStatus::Failed;
            break;
        }
        result.errorText = curlText(code, errorBuffer);
        return result;
    }
    // The body is kept, so the caller can read what the server said about the error. Codes from 1
    // to 399 end as Ok, redirects included, since libcurl is not told to follow them.
    if (result.httpCode >= 400) {
        result.status = HttpStatus::HttpError;
        result.errorText =
            t.statusLine.isEmpty() ? QStringLiteral("HTTP %1").arg(result.httpCode) : QString::fromLatin1(t.statusLine);
        return result;
    }
    if (result.httpCode <= 0) {
        result.status = HttpStatus::NoAnswer;
        result.errorText = QStringLiteral("No answer");
        return result;
    }
    result.status = HttpStatus::Ok;
    return result;
}

// True for the letters, digits and punctuation that may stand in an address. Spaces, quotes,
// control characters and bytes from 0x80 up are not among them.
bool keptInUrl(unsigned char b) {
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9')) {
        return true;
    }
    static const QByteArray kept = QByteArrayLiteral("-._~:/?#[]@!$&'()*+,;=%");
    return kept.contains(static_cast<char>(b));
}

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

} // namespace

HttpResult HttpClient::post(const HttpRequest& request) {
    return perform(Method::Post, request, nullptr);
}

HttpResult HttpClient::get(const HttpRequest& request) {
    return perform(Method::Get, request, nullptr);
}

// QSaveFile writes to a temporary file and replaces filePath only on commit(), so a failed
// download leaves an existing file as it was.
HttpResult HttpClient::download(const HttpRequest& request, const QString& filePath) {
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        HttpResult result;
        result.errorText = QStringLiteral("File could not be created: ") + file.errorString();
        return result;
    }
    HttpResult result = perform(Method::Get, request, &file);
    if (!result.ok()) {
        file.cancelWriting();
        return result;
    }
    // A transfer that succeeded still becomes Failed when the finished file cannot be put in
    // place.
    if (!file.commit()) {
        result.status = HttpStatus::Failed;
        result.errorText = QStringLiteral("File could not be written: ") + file.errorString();
    }
    return result;
}

// Works on the UTF-8 bytes and leaves existing escapes alone, so encoding twice changes nothing
// more. "a b" becomes "a%20b" and "%20" stays, but "%zz" becomes "%25zz", as does a "%" with fewer
// than two characters after it: "100%" gives "100%25".
QByteArray HttpClient::encodeUrl(const QString& url) {
    const QByteArray utf8 = url.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        const bool escape =
            b == '%' ? !(i + 2 < utf8.size() && isHex(utf8[i + 1]) && isHex(utf8[i + 2])) : !keptInUrl(b);
        if (escape) {
            static const char hex[] = "0123456789ABCDEF";
            // The high four bits give the first digit and the low four the second: byte 0xC3
            // becomes "%C3".
            out.append('%');
            out.append(hex[b >> 4]);
            out.append(hex[b & 0x0F]);
        } else {
            out.append(static_cast<char>(b));
        }
    }
    return out;
}
