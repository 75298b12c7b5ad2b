/*
 * Compares the running version with the one offered by the back end, builds the address and file
 * name of the new package, and fetches that package in the background. MakeVersionOffer supplies
 * what DownloadPackage needs, and PackageDownload runs DownloadPackage as a task whose result is
 * polled through result(). Downloads in progress are recorded in one process-wide set guarded by a
 * mutex, so a target file has at most one download at a time.
 */
#include "station/core/VersionUpdate.h"

#include "foundation/velkToolUnit.h"
#include "platform/app/BackgroundTasks.h"
#include "platform/http/HttpClient.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <mutex>

namespace Station {

namespace {

// One field of a version: its number, or nothing when it is no number.
std::optional<qulonglong> fieldNumber(const QString& field) {
    // So "1..3" compares equal to "1.0.3".
    if (field.trimmed().isEmpty()) {
        return 0; // an empty field counts as a missing one
    }
    bool ok = false;
    // Fails for letters and for numbers beyond 64 bits; compareFields then treats the field as
    // text.
    const qulonglong n = field.trimmed().toULongLong(&ok);
    return ok ? std::optional<qulonglong>(n) : std::nullopt;
}

int compareFields(const QString& a, const QString& b) {
    const std::optional<qulonglong> x = fieldNumber(a);
    const std::optional<qulonglong> y = fieldNumber(b);
    if (x && y) {
        return *x < *y ? -1 : (*x > *y ? 1 : 0);
    }
    if (x || y) {
        return x ? -1 : 1; // a number before a field that is none
    }
    // The sign alone counts here; CompareVersions reduces it to -1 or 1.
    return a.trimmed().compare(b.trimmed());
}

// Files being downloaded now, so that a second press does not fetch the same package twice.
std::mutex g_running;
// Keyed by target file, not by address, and touched only under g_running.
QSet<QString> g_files;

} // namespace

// Fields are compared as numbers from the left, so "1.9" comes before "1.10". The shorter version
// is filled up with "0", which makes "1.2" equal to "1.2.0", and "1.2" comes before "1.a".
int CompareVersions(const QString& a, const QString& b) {
    const QStringList x = a.trimmed().split(QLatin1Char('.'));
    const QStringList y = b.trimmed().split(QLatin1Char('.'));
    for (qsizetype i = 0; i < std::max(x.size(), y.size()); ++i) {
        const int c =
            compareFields(i < x.size() ? x[i] : QStringLiteral("0"), i < y.size() ? y[i] : QStringLiteral("0"));
        if (c != 0) {
            return c < 0 ? -1 : 1;
        }
    }
    return 0;
}

// An empty text fails, as do slashes and blanks; MakeVersionOffer relies on this before it puts
// the version into a file name.
bool IsSafeVersionText(const QString& version) {
    static const QRegularExpression safe(QStringLiteral("^[0-9A-Za-z._-]+$"));
    return safe.match(version).hasMatch();
}

bool IsWebAddress(const QString& address) {
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

VersionOffer MakeVersionOffer(const QString& versionText, const QString& appKey, const TOVBaseConfig& download,
                              const QString& platformUrl, const QString& programDir) {
    VersionOffer offer;
    offer.currentVersion = VersionPrefix + versionText;
    // Without an offered version the running one stands in, which compares equal and so leaves
    // newer false.
    offer.newVersion = download.configValue3.isEmpty() ? versionText : download.configValue3;
    const bool outside = !velkToolUnit::IsPrivateNetworkUrl(platformUrl) && !download.configValue2.isEmpty();
    // The parts are joined without separators, so the configured address must bring its own
    // closing slash.
    offer.downloadUrl =
        (outside ? download.configValue2 : download.configName) + appKey + offer.newVersion + QStringLiteral(".zip");
    // Otherwise packageFile stays unset; a slash in the version would make the path point into
    // another folder.
    if (IsSafeVersionText(offer.newVersion)) {
        offer.packageFile = QDir(programDir).filePath(appKey + offer.newVersion + QStringLiteral(".zip"));
    }
    offer.newer = !offer.newVersion.isEmpty() && CompareVersions(versionText, offer.newVersion) < 0;
    offer.message = offer.newer ? NewVersionText + offer.newVersion : LatestVersionText;
    return offer;
}

DownloadResult DownloadPackage(const QString& url, const QString& file, const std::atomic<bool>* cancel) {
    const QString address = url.trimmed();
    // Both early returns come before this call has entered the file in g_files, so they have
    // nothing to take out again.
    if (!IsWebAddress(address)) {
        return {DownloadStatus::NotAllowed, QStringLiteral("not an http or https address: ") + address};
    }
    {
        std::lock_guard<std::mutex> guard(g_running);
        if (g_files.contains(file)) {
            return {DownloadStatus::Busy, QStringLiteral("already being downloaded: ") + file};
        }
        g_files.insert(file);
    }
    DownloadResult result;
    // The data gathers under a second name, so the final name appears only after a complete answer
    // with a 2xx status.
    const QString part = file + QStringLiteral(".part");
    try {
        HttpRequest request;
        request.url = address;
        request.connectTimeoutMs = PackageConnectTimeoutMs;
        request.readTimeoutMs = PackageIdleTimeoutMs;
        request.totalTimeoutMs = 0;
        request.maxAnswerBytes = PackageMaxBytes;
        request.cancel = cancel;
        // Clears what an interrupted earlier run may have left.
        QFile::remove(part);
        const HttpResult answer = HttpClient::download(request, part);
        if (!answer.ok()) {
            result.error = answer.errorText;
        } else if (answer.httpCode < 200 || answer.httpCode > 299) {
            result.error = QStringLiteral("HTTP status %1").arg(answer.httpCode);
        } else if (!QFile::rename(part, file)) {
            result.error = QStringLiteral("cannot rename %1 to %2").arg(part, file);
        } else {
            result.status = DownloadStatus::Done;
        }
    } catch (const std::exception& e) {
        result.error = QString::fromLocal8Bit(e.what());
    } catch (...) {
        result.error = QStringLiteral("unknown error");
    }
    // After a successful rename the part no longer exists, so only failures have one to delete.
    if (!result.ok()) {
        QFile::remove(part);
    }
    // The entry is released last: a new download of the same file could otherwise start and lose
    // its part to the removal above. The catch blocks make sure this point is reached; a forgotten
    // entry would answer Busy until the program ends.
    std::lock_guard<std::mutex> guard(g_running);
    g_files.remove(file);
    return result;
}

// Shared by the object and its task; result stays empty until the task has finished.
struct PackageDownload::State {
    mutable std::mutex lock;
    std::optional<DownloadResult> result;
};

PackageDownload::PackageDownload(const QString& url, const QString& file) : m_state(std::make_shared<State>()) {
    // The task keeps the state alive; it needs nothing else of this object.
    // The station's end cancels it, and the package is left unfinished.
    BackgroundTasks::run([state = m_state, url, file](const std::atomic<bool>& stop) {
        // Runs without the lock, so result() never waits for the network.
        DownloadResult r = DownloadPackage(url, file, &stop);
        std::lock_guard<std::mutex> guard(state->lock);
        state->result = std::move(r);
    });
}

// Neither stops nor waits for the task, which goes on with its own share of the state.
PackageDownload::~PackageDownload() = default;

// Gives a copy taken under the lock; an empty one means the download is not finished.
std::optional<DownloadResult> PackageDownload::result() const {
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->result;
}

} // namespace Station
