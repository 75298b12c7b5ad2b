/*
 * Fetches the body behind a web address into memory with one GET request that is limited in time
 * and size. A blank or "null" address leaves stream as it was; otherwise it is emptied before the
 * request and filled only on success.
 */
#include "foundation/velkToolUnit_image.h"

#include "platform/http/HttpClient.h"

namespace velkToolUnit_image {

namespace {
// Pictures and small files only: a larger answer is refused.
constexpr qint64 MaxDownloadBytes = 64LL * 1024 * 1024;
} // namespace

bool DownloadUrlToStream(const QString& url, QByteArray& stream, const std::atomic<bool>* cancel) {
    const QString address = url.trimmed();
    if (address.isEmpty() || address.compare(QStringLiteral("null"), Qt::CaseInsensitive) == 0) {
        return false;
    }
    stream.clear();
    try {
        HttpRequest request;
        request.url = address; // the client percent-encodes it
        request.connectTimeoutMs = DownloadConnectTimeoutMs;
        request.readTimeoutMs = DownloadTimeoutMs;
        // The total limit equals the read limit, so an answer that trickles in cannot stretch the
        // call beyond it.
        request.totalTimeoutMs = DownloadTimeoutMs;
        request.maxAnswerBytes = MaxDownloadBytes;
        request.cancel = cancel;
        const HttpResult result = HttpClient::get(request);
        if (!result.ok()) {
            return false;
        }
        stream = result.body;
        return true;
    } catch (...) {
        stream.clear();
        return false;
    }
}

} // namespace velkToolUnit_image
