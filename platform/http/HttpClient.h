#pragma once
// Synchronous HTTP client on libcurl for the station's peers (back-ends, the
// scale-reading service, downloads). Every call is bounded by its time-outs,
// sends exactly the headers it is given, and tells "no answer" (refused,
// time-out) apart from an HTTP error status. Safe to use from any thread; each
// call owns its own connection.

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>

struct HttpHeader {
    QByteArray name;
    QByteArray value; // may be empty: the header is then sent as "Name:"
};
using HttpHeaders = QList<HttpHeader>;

enum class HttpStatus {
    Ok,        // the peer answered with a status below 400
    HttpError, // the peer answered with a status of 400 or above
    NoAnswer,  // no answer came: refused, unreachable, connect or read time-out
    Failed,    // anything else: bad address, answer cut off or too large, file not written
};

struct HttpRequest {
    QString url; // percent-encoded by the client (HttpClient::encodeUrl)
    // Sent in this order, and nothing else but Host and Content-Length: the
    // library's own Accept, Content-Type and Expect headers are suppressed
    // unless listed here.
    HttpHeaders headers;
    QByteArray body;
    int connectTimeoutMs = 5000;
    // Longest wait for the next byte once connected.
    int readTimeoutMs = 5000;
    // Bound of the whole call: -1 = connect plus read time-out, 0 = none
    // (downloads of large files).
    int totalTimeoutMs = -1;
    // Largest body taken; a larger answer is cut off, fails the call with
    // Failed and leaves the result's body empty.
    qint64 maxAnswerBytes = 64LL * 1024 * 1024;
    // When set while the call runs, the call gives up within a few
    // milliseconds and fails with Failed ("Cancelled").
    const std::atomic<bool>* cancel = nullptr;
};

struct HttpResult {
    HttpStatus status = HttpStatus::Failed;
    int httpCode = -1; // the answer's status; -1 when no answer came
    QByteArray body;   // the answer's body (also on an HTTP error)
    QString errorText; // empty on Ok; the status line ("HTTP/1.1 404 Not Found") on HttpError
    bool ok() const { return status == HttpStatus::Ok; }
};

class HttpClient final {
public:
    static inline const QByteArray FormContentType = QByteArrayLiteral("application/x-www-form-urlencoded");

    // POST as HTTP/1.0 (what every peer of the station is spoken to with).
    static HttpResult post(const HttpRequest& request);
    // GET as HTTP/1.1.
    static HttpResult get(const HttpRequest& request);
    // GET into a temporary file beside filePath that replaces filePath only
    // when the whole answer arrived with a status below 400. The result's body
    // stays empty.
    static HttpResult download(const HttpRequest& request, const QString& filePath);

    // Percent-encodes what may not stand in an address (blanks, control
    // characters, non-ASCII as UTF-8), keeping reserved characters and
    // existing "%XX" sequences.
    static QByteArray encodeUrl(const QString& url);
};
