/*
 * Logs in to the monitor cameras, shows their live pictures and saves snapshots to files.
 * InitHDCameraChannels only starts the logins: a ready event makes onStatus open the stream, and
 * the stream's header makes onRealData open the player and attach the display. Channel state sits
 * in m_slots under m_lock, which is held through a login but released before streams and players
 * are started or stopped. Snapshots run in the caller's thread or as jobs on one worker thread,
 * whose results return through the event queue of the thread that built the control.
 */
#include "devices/HDCameraControl.h"

#include "foundation/FileNames.h"
#include "foundation/velkLogUnit.h"
#include "foundation/velkToolUnit.h"
#include "platform/app/AppPaths.h"
#include "platform/clock/Clock.h"

#include <QDir>

#include <exception>

namespace HDCameraControl {

std::unique_ptr<THDCameraControl> HDCameraCtl;

namespace {

using namespace MonitorCam;

QString errorText(const std::exception& e) {
    return QString::fromLocal8Bit(e.what());
}

// Reads an unsigned 16-bit number, low byte first: bytes 02 01 give 0x0102, which is 258. Without
// the casts a byte of 0x80 or more could be sign-extended and fill the high bits. The offset is
// not checked here; the caller tests the block's size first.
int le16(const QByteArray& data, int offset) {
    return static_cast<unsigned char>(data[offset]) | (static_cast<unsigned char>(data[offset + 1]) << 8);
}

} // namespace

THDCameraControl::THDCameraControl(std::unique_ptr<MonitorCameraSdk> sdk, const HDFileOperate::THDCamerasData* settings)
    : m_sdk(std::move(sdk)), m_settings(settings), m_receiver(std::make_unique<QObject>()) {
    // Set before init, so that lines reported while the layer starts reach the log too. The
    // handler captures nothing and so does not depend on this object's life.
    m_sdk->setDiagnostics([](const QString& line) { WriteHDLog(line); });
    m_sdk->init();
}

THDCameraControl::~THDCameraControl() {
    // Snapshots not yet begun are dropped; one under way ends first (within
    // its reply time-out), and results not yet delivered are dropped.
    std::deque<std::function<void()>> dropped;
    {
        // Once the flag is set under the lock, post accepts no further job and the worker leaves
        // at its next turn. The queue is swapped out and cleared after the lock is released,
        // because destroying a job can write a log line in PostedSnapshot's destructor.
        std::lock_guard lock(m_jobLock);
        m_jobsClosed = true;
        dropped.swap(m_jobs);
    }
    m_jobWake.notify_all();
    dropped.clear();
    if (m_worker.joinable()) {
        // A running job still uses m_sdk and m_receiver, so the worker must have ended before
        // either of them goes.
        m_worker.join();
    }
    // Destroying the receiver discards the deliveries still queued for it. Their callers'
    // functions are not run; each is logged as dropped instead.
    m_receiver.reset();
    try {
        m_sdk->setStatusCallback({});
        m_sdk->releaseAllPlayers();
        m_sdk->logoutAll();
    } catch (...) {
        // Closing down: nothing left to report to.
    }
    // The layer's callbacks use this object: they are stopped, and a running
    // one has returned, before anything of it goes.
    try {
        m_sdk->fini();
    } catch (...) {
        // As above.
    }
    m_sdk.reset();
}

// The constructor's settings win; otherwise the global object is looked up anew on each call, so a
// replaced one is noticed. The result can be null, and each user here tests for that.
const HDFileOperate::THDCamerasData* THDCameraControl::settings() const {
    return m_settings != nullptr ? m_settings : HDFileOperate::HDCamerasData.get();
}

// Starts a login for each chosen channel and returns before any picture runs. A failure on one
// channel is logged and the next is still tried.
void THDCameraControl::InitHDCameraChannels(int which) {
    const HDFileOperate::THDCamerasData* data = settings();
    if (data == nullptr) {
        return;
    }
    const int statusSet = m_sdk->setStatusCallback([this](int loginId, int event) { onStatus(loginId, event); });
    const int dataCleared = m_sdk->setRealDataCallback({});
    // Streams are opened only from the status callback, so a login without it would never lead to
    // a picture. The general data callback is cleared because each realPlay call brings its own
    // handler.
    if (statusSet != 0 || dataCleared != 0) {
        return;
    }
    QString addresses[Channels];
    for (int i = 0; i < Channels; ++i) {
        addresses[i] = data->Cameras[static_cast<size_t>(i)].IP.trimmed();
    }
    for (int i = 0; i < Channels; ++i) {
        const int channel = i + 1;
        bool repeated = false;
        for (int j = 0; j < i; ++j) {
            // Compared with all lower channels, chosen or not: with addresses A, A, B only
            // channels 1 and 3 can log in, and choosing channel 2 alone starts nothing.
            repeated = repeated || addresses[i] == addresses[j];
        }
        if (addresses[i].isEmpty() || repeated || !chosen(which, channel)) {
            continue;
        }
        const HDFileOperate::THDCameraSlot& camera = data->Cameras[static_cast<size_t>(i)];
        try {
            // Held through the login: a ready event waits for the login id.
            std::lock_guard lock(m_lock);
            m_user = data->UserName;
            m_password = data->Password;
            Slot& slot = m_slots[static_cast<size_t>(i)];
            slot.address = addresses[i];
            slot.info.streamPort = camera.CameraPort;
            slot.info.transport = data->bIsTcp;
            slot.info.streamChoice = data->IfShowMainCode ? 0 : 1;
            slot.loginId = m_sdk->login(addresses[i], camera.TheadPort, data->UserName, data->Password);
            // Zero stands for "no login" in the lookups and tests below, so negative ids are
            // stored as 0. A positive id is not yet a success: the camera may still refuse, which
            // arrives later as StatusLoginFailed.
            if (slot.loginId <= 0) {
                slot.loginId = 0;
                WriteHDLog(QStringLiteral("[E]InitHDCameraChannels：") + QString::number(channel) + QLatin1Char('-') +
                           m_sdk->lastError());
            }
        } catch (const std::exception& e) {
            WriteHDLog(QStringLiteral("[E]InitHDCameraChannels：") + QString::number(channel) + QLatin1Char('-') +
                       errorText(e));
        }
    }
}

// Runs on a ready or a failed login and ignores other events. A ready event may come again for the
// same login; the stream then open is stopped and a new one takes its place. No exception leaves
// this callback.
void THDCameraControl::onStatus(int loginId, int event) {
    if (event == StatusLoginFailed && loginId > 0) {
        onLoginFailed(loginId);
        return;
    }
    if (event != StatusReady || loginId <= 0) {
        return;
    }
    try {
        size_t index = Channels;
        int old = 0;
        QString address;
        QString user;
        QString password;
        ClientInfo info;
        {
            // Everything needed is copied out under the lock, so that the stream calls below run
            // without it; the data callback they lead to takes the same lock.
            std::lock_guard lock(m_lock);
            for (size_t i = 0; i < Channels; ++i) {
                if (m_slots[i].loginId == loginId) {
                    index = i;
                    break;
                }
            }
            if (index == Channels) {
                return;
            }
            old = m_slots[index].playHandle;
            address = m_slots[index].address;
            info = m_slots[index].info;
            user = m_user;
            password = m_password;
        }
        // The former stream of this channel is ended first, since its handle is overwritten below
        // and could not be stopped afterwards.
        if (old > 0) {
            m_sdk->stopRealPlay(old);
        }
        const int handle = m_sdk->realPlay(
            loginId, address, user, password,
            [this](int h, int type, const QByteArray& data, quint32 v1, quint32 v2) {
                onRealData(h, type, data, v1, v2);
            },
            info);
        bool stale = false;
        {
            std::lock_guard lock(m_lock);
            Slot& slot = m_slots[index];
            // The lock was free during realPlay, so StopHDCameras may have cleared the login in
            // between. The new handle then belongs to no slot and is stopped here, as nothing else
            // would know of it.
            stale = slot.loginId != loginId; // logged out meanwhile
            if (!stale) {
                slot.playHandle = handle > 0 ? handle : 0;
            }
        }
        if (handle <= 0) {
            WriteHDLog(QStringLiteral("[E]StatusEventCallBack：") + QString::number(index + 1) + QLatin1Char('-') +
                       m_sdk->lastError());
        } else if (stale) {
            m_sdk->stopRealPlay(handle);
        }
    } catch (const std::exception& e) {
        WriteHDLog(QStringLiteral("[E]StatusEventCallBack：") + errorText(e));
    } catch (...) {
        WriteHDLog(QStringLiteral("[E]StatusEventCallBack：unknown error"));
    }
}

// A login that the camera refused (or left unanswered) ends as one that
// failed at once would have: logged, the slot without a login.
void THDCameraControl::onLoginFailed(int loginId) {
    try {
        const QString why = m_sdk->lastError();
        int channel = 0;
        {
            std::lock_guard lock(m_lock);
            for (size_t i = 0; i < Channels; ++i) {
                if (m_slots[i].loginId == loginId) {
                    // Cleared before the logout below, so that a later StopHDCameras does not log
                    // out the same id again.
                    m_slots[i].loginId = 0;
                    channel = static_cast<int>(i) + 1;
                    break;
                }
            }
        }
        if (channel == 0) {
            return; // logged out meanwhile
        }
        WriteHDLog(QStringLiteral("[E]InitHDCameraChannels：") + QString::number(channel) + QLatin1Char('-') + why);
        m_sdk->logout(loginId);
    } catch (const std::exception& e) {
        WriteHDLog(QStringLiteral("[E]StatusEventCallBack：") + errorText(e));
    } catch (...) {
        WriteHDLog(QStringLiteral("[E]StatusEventCallBack：unknown error"));
    }
}

// Handles the stream of one play handle: data blocks go straight to the player, and a header block
// opens the player for video, for audio or for both, as its counts say. Other block types are
// ignored.
void THDCameraControl::onRealData(int playHandle, int dataType, const QByteArray& data, quint32 value1,
                                  quint32 value2) {
    const QString where = QStringLiteral("[E]RealDataCallBack[lRealHandle：") + QString::number(playHandle);
    try {
        if (dataType == DataStream) {
            m_sdk->inputData(playHandle, data, value1, value2);
            return;
        }
        if (dataType != DataHeader) {
            return;
        }
        // The block must hold the video header, and the audio header when it
        // announces one; a shorter block is not read past its end.
        const int videoCount = data.size() >= HeaderVideoOffset ? le16(data, HeaderVideoCountOffset) : 0;
        const int audioCount = data.size() >= HeaderVideoOffset ? le16(data, HeaderAudioCountOffset) : 0;
        // Without audio the block may end where the audio header would begin; with audio it must
        // be complete. A block too short to hold the counts is treated as having none, and still
        // has to pass this size test.
        const qsizetype needed = audioCount > 0 ? HeaderBlockSize : HeaderAudioOffset;
        if (data.size() < needed) {
            WriteHDLog(where + QStringLiteral(" stream header of %1 bytes, %2 needed").arg(data.size()).arg(needed));
            return;
        }
        const QByteArray videoHeader = data.mid(HeaderVideoOffset, HeaderSize);
        FrameSurface* display = nullptr;
        {
            std::lock_guard lock(m_lock);
            Slot* slot = nullptr;
            for (Slot& s : m_slots) {
                if (s.playHandle == playHandle) {
                    slot = &s;
                }
            }
            // No slot holds this handle, for example after the channel was stopped, so no player
            // is opened for it.
            if (slot == nullptr) {
                return;
            }
            slot->header = videoHeader;
            display = slot->display;
        }
        if (videoCount > 0) {
            m_sdk->openStream(playHandle, videoHeader, 0, PlayerBufferFrames);
        }
        if (audioCount > 0) {
            m_sdk->openStream(playHandle, data.mid(HeaderAudioOffset, HeaderSize), 1, PlayerBufferFrames);
        }
        // The display is read only when a header arrives. With none set the stream is opened but
        // not shown, and a display set later takes effect at the next header.
        if (display != nullptr) {
            m_sdk->playInto(playHandle, display);
        }
    } catch (const std::exception& e) {
        WriteHDLog(where + errorText(e));
    } catch (...) {
        WriteHDLog(where + QStringLiteral("unknown error"));
    }
}

// Closes the player, then the login, of each chosen channel, and forgets its display. The stored
// address and stream header stay.
void THDCameraControl::StopHDCameras(int which) {
    for (int channel = 1; channel <= Channels; ++channel) {
        if (!chosen(which, channel)) {
            continue;
        }
        Slot& slot = m_slots[static_cast<size_t>(channel - 1)];
        int handle = 0;
        int loginId = 0;
        {
            std::lock_guard lock(m_lock);
            handle = slot.playHandle;
            loginId = slot.loginId;
        }
        try {
            // An id is cleared only when the layer reports success with 0, so a channel that
            // failed to close keeps its id and a later call can try again.
            if (handle > 0 && m_sdk->stopPlayer(handle) == 0) {
                std::lock_guard lock(m_lock);
                slot.playHandle = 0;
            }
            if (loginId > 0 && m_sdk->logout(loginId) == 0) {
                std::lock_guard lock(m_lock);
                slot.loginId = 0;
            }
        } catch (const std::exception& e) {
            WriteHDLog(QStringLiteral("[E]StopHDCameras：") + QString::number(channel) + QLatin1Char('-') +
                       errorText(e));
        }
        std::lock_guard lock(m_lock);
        // Done even after a failure above, so the control no longer points at the surface.
        // SetDisplay must be called again before the next start.
        slot.display = nullptr;
    }
}

// Takes the chosen channels one after another in the caller's thread and returns true if at least
// one picture was saved. A camera that is off line or fails is passed over, but an empty address
// or a folder that cannot be made ends the loop. With all channels chosen and channel 2 without an
// address, channel 1 is taken, channel 3 is not tried, and the result is channel 1's.
template <typename FileName> bool THDCameraControl::snapshot(int which, const QString& folder, FileName fileName) {
    if (settings() == nullptr) {
        return false;
    }
    bool result = false;
    for (int channel = 1; channel <= Channels; ++channel) {
        if (!chosen(which, channel)) {
            continue;
        }
        const QString file = snapshotFile(channel, folder, fileName(channel));
        if (file.isEmpty()) {
            std::lock_guard lock(m_lock);
            m_slots[static_cast<size_t>(channel - 1)].snapPath.clear();
            return result; // an empty address ends the whole routine
        }
        const Shot shot = take(channel, file);
        if (shot == Shot::NoFolder) {
            return result;
        }
        result = result || shot == Shot::Taken;
    }
    return result;
}

QString THDCameraControl::logFolder(const QString& address) {
    return QStringLiteral("Log/") + FileNames::SafeFileNamePart(address) + QLatin1Char('/') +
           Clock::now().toString(QStringLiteral("yyyy-MM"));
}

// Gives the path relative to the program folder; an empty folder argument selects the camera's own
// log folder. The result is empty when there are no settings, the channel is out of range or it
// has no address.
QString THDCameraControl::snapshotFile(int channel, const QString& folder, const QString& name) const {
    const HDFileOperate::THDCamerasData* data = settings();
    if (data == nullptr || channel < 1 || channel > Channels) {
        return {};
    }
    const QString address = data->Cameras[static_cast<size_t>(channel - 1)].IP.trimmed();
    if (address.isEmpty()) {
        return {};
    }
    return (folder.isEmpty() ? logFolder(address) : folder) + QLatin1Char('/') + name;
}

// The part of a snapshot done in the calling thread: it forgets the previous picture, makes the
// folder and hands out the play handle. The handle may be used only when the result is Ready.
THDCameraControl::Shot THDCameraControl::prepare(int channel, const QString& file, int& handle) {
    Slot& slot = m_slots[static_cast<size_t>(channel - 1)];
    int loginId = 0;
    {
        std::lock_guard lock(m_lock);
        slot.snapPath.clear();
        handle = slot.playHandle;
        loginId = slot.loginId;
    }
    // Takes the path up to its last slash: "image/2026-12/15/x.jpg" needs "image/2026-12/15". The
    // folder is made before the login is looked at, so NoFolder is reported even for a camera that
    // is off line.
    if (!QDir().mkpath(AppPaths::inProgramDir(file.left(file.lastIndexOf(QLatin1Char('/')))))) {
        return Shot::NoFolder;
    }
    return loginId <= 0 || handle <= 0 ? Shot::NotTaken : Shot::Ready;
}

// Called from the caller's thread or the worker. The layer gets the full path, while the slot
// remembers the relative one, and only after success; after a failure SnapPath stays empty, as
// prepare left it.
THDCameraControl::Shot THDCameraControl::capture(int channel, int handle, const QString& file) {
    try {
        if (m_sdk->capturePicture(handle, AppPaths::inProgramDir(file)) == 0) {
            std::lock_guard lock(m_lock);
            m_slots[static_cast<size_t>(channel - 1)].snapPath = file;
            return Shot::Taken;
        }
    } catch (...) {
        // One channel's failure does not stop the others.
    }
    return Shot::Failed;
}

THDCameraControl::Shot THDCameraControl::take(int channel, const QString& file) {
    int handle = 0;
    const Shot shot = prepare(channel, file, handle);
    return shot == Shot::Ready ? capture(channel, handle, file) : shot;
}

bool THDCameraControl::SnapHDCameraToLog(int which) {
    return snapshot(which, QString(), [](int) { return velkToolUnit::NewGuid32() + QStringLiteral(".jpg"); });
}

namespace {

QString imageFolder(const QDateTime& now) {
    return QStringLiteral("image/") + now.toString(QStringLiteral("yyyy-MM/dd"));
}

// Channel 2 at 08:30:00 on 15 December 2026 gives "20261215083000-0202-", then the plate, a dash
// and a fresh GUID. The GUID keeps two pictures of one plate in the same second apart.
QString imageName(const QDateTime& now, int channel, const QString& plate) {
    return now.toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral("-020") + QString::number(channel) +
           QLatin1Char('-') + FileNames::SafeFileNamePart(plate.trimmed()) + QLatin1Char('-') +
           velkToolUnit::NewGuid32() + QStringLiteral(".jpg");
}

// A posted snapshot's caller, told once; one never told (the control freed
// first) is logged as dropped.
class PostedSnapshot final {
public:
    PostedSnapshot(int channel, std::function<void(const QString& path)> done)
        : m_channel(channel), m_done(std::move(done)) {}
    // A function still held here was never called by deliver.
    ~PostedSnapshot() {
        if (m_done) {
            THDCameraControl::WriteHDLog(
                QStringLiteral("[E]SnapHDCameraToLog：%1-monitor cameras closed, snapshot dropped").arg(m_channel));
        }
    }
    PostedSnapshot(const PostedSnapshot&) = delete;
    PostedSnapshot& operator=(const PostedSnapshot&) = delete;

    void deliver(const QString& path) {
        // Emptied before the call, so that the destructor finds nothing to report even if the
        // function throws. The explicit null is needed because a moved-from std::function has no
        // defined content.
        const std::function<void(const QString&)> done = std::move(m_done);
        m_done = nullptr;
        try {
            done(path);
        } catch (const std::exception& e) {
            THDCameraControl::WriteHDLog(QStringLiteral("[E]SnapHDCameraToLog：%1-").arg(m_channel) + errorText(e));
        } catch (...) {
            THDCameraControl::WriteHDLog(QStringLiteral("[E]SnapHDCameraToLog：%1-unknown error").arg(m_channel));
        }
    }

private:
    int m_channel;
    std::function<void(const QString& path)> m_done;
};

} // namespace

bool THDCameraControl::SnapHDCameraToImage(int which, const QString& plate) {
    // One time serves the folder and all the names, so the pictures of one call stay together even
    // when midnight passes between two channels.
    const QDateTime now = Clock::now();
    const QString folder = imageFolder(now);
    if (!QDir().mkpath(AppPaths::inProgramDir(folder))) {
        return false;
    }
    return snapshot(which, folder, [&](int channel) { return imageName(now, channel, plate); });
}

// Reports the saved path, or an empty one on failure. When nothing can be taken, done runs at
// once, before this function returns; otherwise it runs later from the event loop of the thread
// that built the control. Callers must cope with both, and done must hold a function.
void THDCameraControl::PostSnapHDCameraToLog(int channel, std::function<void(const QString& path)> done) {
    const QString file = snapshotFile(channel, QString(), velkToolUnit::NewGuid32() + QStringLiteral(".jpg"));
    if (file.isEmpty()) {
        if (channel >= 1 && channel <= Channels) {
            std::lock_guard lock(m_lock);
            m_slots[static_cast<size_t>(channel - 1)].snapPath.clear();
        }
        done(QString());
        return;
    }
    int handle = 0;
    if (prepare(channel, file, handle) != Shot::Ready) {
        done(QString()); // no camera on line: nothing to wait for
        return;
    }
    // Shared because std::function needs a copyable job and PostedSnapshot cannot be copied.
    // Whichever owner goes last, job or queued delivery, triggers the "dropped" line if nothing
    // was delivered.
    auto caller = std::make_shared<PostedSnapshot>(channel, std::move(done));
    post([this, channel, handle, file, caller]() mutable {
        const QString path = capture(channel, handle, file) == Shot::Taken ? file : QString();
        // Queued to the receiver, so done never runs on the worker thread. Moving the pointer
        // leaves the delivery as the owner.
        QMetaObject::invokeMethod(
            m_receiver.get(), [caller = std::move(caller), path] { caller->deliver(path); }, Qt::QueuedConnection);
    });
}

// Takes one picture without telling the caller: success shows only in SnapPath and in the file. A
// failed capture is logged, while a missing address, folder or stream ends the call silently.
void THDCameraControl::PostSnapHDCameraToImage(int channel, const QString& plate) {
    const QDateTime now = Clock::now();
    const QString file = snapshotFile(channel, imageFolder(now), imageName(now, channel, plate));
    if (file.isEmpty()) {
        if (channel >= 1 && channel <= Channels) {
            std::lock_guard lock(m_lock);
            m_slots[static_cast<size_t>(channel - 1)].snapPath.clear();
        }
        return;
    }
    int handle = 0;
    if (prepare(channel, file, handle) != Shot::Ready) {
        return;
    }
    post([this, channel, handle, file] {
        if (capture(channel, handle, file) != Shot::Taken) {
            WriteHDLog(QStringLiteral("[E]SnapHDCameraToImage：%1-no snapshot: ").arg(channel) + m_sdk->lastError());
        }
    });
}

void THDCameraControl::post(std::function<void()> job) {
    std::unique_lock lock(m_jobLock);
    if (m_jobsClosed) {
        lock.unlock();
        return; // closing: the job goes, and with it its caller's result
    }
    m_jobs.push_back(std::move(job));
    // The worker is started by the first job and then kept. Being the only one, it takes snapshots
    // in the order they were posted.
    if (!m_worker.joinable()) {
        m_worker = std::thread([this] { workerLoop(); });
    }
    m_jobWake.notify_one();
}

void THDCameraControl::workerLoop() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_jobLock);
            m_jobWake.wait(lock, [this] { return m_jobsClosed || !m_jobs.empty(); });
            // Tested before the queue, so closing does not wait for jobs that have not begun.
            if (m_jobsClosed) {
                return;
            }
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        try {
            // Runs without the job lock, so post does not wait for a slow camera. An exception
            // leaving the thread function would end the program, hence the handlers.
            job();
        } catch (const std::exception& e) {
            WriteHDLog(QStringLiteral("[E]SnapHDCamera：") + errorText(e));
        } catch (...) {
            WriteHDLog(QStringLiteral("[E]SnapHDCamera：unknown error"));
        }
    }
}

// One file a day, with month and day not padded: 5 January 2026 gives "Log/2026-1-5.log".
QString THDCameraControl::HDLogPath() {
    const QDate today = Clock::now().date();
    return AppPaths::inProgramDir(
        QStringLiteral("Log/%1-%2-%3.log").arg(today.year()).arg(today.month()).arg(today.day()));
}

void THDCameraControl::WriteHDLog(const QString& msg) {
    try {
        // The log line's stamp and one blank, then the second blank.
        velkLogUnit::AppendLogLine(HDLogPath(), QLatin1Char(' ') + msg);
    } catch (...) {
        // Runs on the layer's threads: a log that cannot be written is dropped.
    }
}

// The surface is not owned and must live until the channel is stopped or given another one. This
// only stores it; onRealData attaches it, so it should be set before the cameras start.
void THDCameraControl::SetDisplay(int channel, FrameSurface* display) {
    if (channel < 1 || channel > Channels) {
        return;
    }
    std::lock_guard lock(m_lock);
    m_slots[static_cast<size_t>(channel - 1)].display = display;
}

// Returns 0 for a channel without a login and for one out of range alike.
int THDCameraControl::LoginId(int channel) const {
    std::lock_guard lock(m_lock);
    return channel >= 1 && channel <= Channels ? m_slots[static_cast<size_t>(channel - 1)].loginId : 0;
}

int THDCameraControl::PlayHandle(int channel) const {
    std::lock_guard lock(m_lock);
    return channel >= 1 && channel <= Channels ? m_slots[static_cast<size_t>(channel - 1)].playHandle : 0;
}

QByteArray THDCameraControl::StreamHeader(int channel) const {
    std::lock_guard lock(m_lock);
    return channel >= 1 && channel <= Channels ? m_slots[static_cast<size_t>(channel - 1)].header : QByteArray();
}

// The relative path of the last picture saved, empty while a new one is under way or after it
// failed.
QString THDCameraControl::SnapPath(int channel) const {
    std::lock_guard lock(m_lock);
    return channel >= 1 && channel <= Channels ? m_slots[static_cast<size_t>(channel - 1)].snapPath : QString();
}

} // namespace HDCameraControl
