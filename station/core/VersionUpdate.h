#pragma once
// The version and update dialog's rules, free of widgets: the published
// version against the running one, the download address and the package's
// file name, which addresses may be opened, and the download of the package
// itself (in the background, into a temporary file that becomes the package
// only when the whole answer came with a 2xx status).

#include "backend/UnitOrvane_BaseLoadometer.h"

#include <QString>

#include <atomic>
#include <memory>
#include <optional>

namespace Station {

inline const QString VersionFormCaption = QStringLiteral("版本更新");
inline const QString VersionRangeText = QStringLiteral("版本21.03.18.35 以上");
inline const QString VersionStatusText =
    QStringLiteral("更新 软件版本 【点击下载覆盖】等待下载并确认 关闭软件，并解压到当前文件夹，替换并覆盖");
inline const QString VersionPrefix = QStringLiteral("v1.");
inline const QString NewVersionText = QStringLiteral(" 有新版可以更新！ v1.");
inline const QString LatestVersionText = QStringLiteral(" 已经是 最新版！ ");
inline const QString CloseForUpdateText =
    QStringLiteral(" 是否立即关闭软件! 手动选择velkOrvane.zip 右键解压到当前文件夹！提示覆盖 选择确定！");
inline const QString ManualFileName = QStringLiteral("无人地磅软件操作.doc");

// Versions compared field by field (fields split at "."), each as a number
// ("22.09.14.99" is older than "22.09.14.116"); a missing or empty field counts as 0,
// a field that is no number is compared as text after the numbers. Negative
// when a is older than b, 0 when equal, positive when newer.
int CompareVersions(const QString& a, const QString& b);

// A version text that may stand in a file name: one or more of 0-9, A-Z, a-z, ".", "_", "-".
bool IsSafeVersionText(const QString& version);

// An address the station opens or downloads: http or https with a host.
bool IsWebAddress(const QString& address);

// What the dialog shows and works with.
struct VersionOffer {
    QString currentVersion; // "v1." + the running version
    QString newVersion;     // the published version ("Download"'s configValue3), else the running one
    QString downloadUrl;    // base address + application key + new version + ".zip"
    QString packageFile;    // program folder + application key + new version + ".zip"; empty for an unsafe version
    bool newer = false;     // the published version is newer than the running one
    QString message;        // NewVersionText + new version, or LatestVersionText
};

// The base address is the item's configName, or its configValue2 (the outside
// address) when that is set and the back-end's address is not a private one.
VersionOffer MakeVersionOffer(const QString& versionText, const QString& appKey, const TOVBaseConfig& download,
                              const QString& platformUrl, const QString& programDir);

// ---- the package download ----

enum class DownloadStatus {
    Done,       // the package file is there
    NotAllowed, // the address is no http/https address; nothing fetched
    Busy,       // the same file is already being downloaded
    Failed,     // no complete 2xx answer; no file left behind
};

struct DownloadResult {
    DownloadStatus status = DownloadStatus::Failed;
    QString error;
    bool ok() const { return status == DownloadStatus::Done; }
};

// Connect and idle time-outs of the package download; the whole transfer has no bound.
inline constexpr int PackageConnectTimeoutMs = 5000;
inline constexpr int PackageIdleTimeoutMs = 30000;
inline constexpr qint64 PackageMaxBytes = 2LL * 1024 * 1024 * 1024;

// Downloads the address into "<file>.part", which becomes the file only after
// a complete answer with a 2xx status; blocks until then, or until `cancel`
// is set (Failed, no file). Any thread.
DownloadResult DownloadPackage(const QString& url, const QString& file, const std::atomic<bool>* cancel = nullptr);

// A package download on a thread of its own, so that the lanes run on while
// it lasts. The owner polls result(); destroying the object does not stop
// the download, which finishes (or fails) on its own and leaves the package
// or nothing. The station's end (BackgroundTasks::stopAll) cancels it.
class PackageDownload final {
public:
    PackageDownload(const QString& url, const QString& file);
    ~PackageDownload();
    PackageDownload(const PackageDownload&) = delete;
    PackageDownload& operator=(const PackageDownload&) = delete;

    // Nothing while it runs.
    std::optional<DownloadResult> result() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace Station
