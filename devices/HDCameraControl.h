#pragma once
// The four monitor-camera channels: login through the monitor-camera layer,
// the live stream restarted whenever a camera reports itself ready and drawn
// into the channel's display, snapshots into the log tree (for the upload)
// and the image tree (archive), and the control's own day log under Log/.
//
// The layer calls back on a thread of its own; the slots are shared with the
// user-interface thread under one lock, which a login holds so that a ready
// event is never handled before its login id is known. A login is completed
// by the layer in the background: a refused one is logged when the layer
// reports it and leaves the slot without a login.
//
// Posted snapshots are taken one at a time, in the order posted, on a worker
// thread of the control's own (the camera's answer and the picture's file),
// so that the caller never waits for a camera; the worker touches the slots
// under the lock only. A result comes back queued to the thread that made the
// control; one still waiting when the control is freed is dropped with a line
// in the control's log.

#include "devices/HDFileOperate.h"
#include "platform/monitorcam/MonitorCameraSdk.h"

#include <QByteArray>
#include <QString>

#include <QObject>

#include <array>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace HDCameraControl {

inline constexpr int Channels = 4;
inline constexpr int PlayerBufferFrames = 40;

class THDCameraControl final {
public:
    // Initialises the layer. Without settings the global HDCamerasData is used.
    explicit THDCameraControl(std::unique_ptr<MonitorCam::MonitorCameraSdk> sdk,
                              const HDFileOperate::THDCamerasData* settings = nullptr);
    // Releases all players, logs out of all cameras and ends the layer, which
    // waits for a running callback, before anything of the control goes.
    ~THDCameraControl();
    THDCameraControl(const THDCameraControl&) = delete;
    THDCameraControl& operator=(const THDCameraControl&) = delete;

    // which: 0 for all, else 1 to 4. A camera whose address repeats an earlier
    // camera's is not logged in.
    void InitHDCameraChannels(int which);
    void StopHDCameras(int which);
    // Snapshot into Log/<address>/<yyyy-MM>/<guid>.jpg; True when one was taken.
    bool SnapHDCameraToLog(int which);
    // Snapshot into image/<yyyy-MM>/<dd>/<time>-020<n>-<plate>-<guid>.jpg.
    bool SnapHDCameraToImage(int which, const QString& plate);
    // The same for one channel (1 to 4), taken on the worker without waiting.
    // done gets the snapshot's path (as SnapPath), empty when none was taken,
    // on the thread that made the control; within the call when the channel's
    // camera is not on line. A failed archive snapshot is logged.
    void PostSnapHDCameraToLog(int channel, std::function<void(const QString& path)> done);
    void PostSnapHDCameraToImage(int channel, const QString& plate);

    // Appends "date time  msg" to Log/<y>-<M>-<d>.log; safe on any thread, never throws.
    static void WriteHDLog(const QString& msg);
    static QString HDLogPath();

    // The window that shows channel 1 to 4 (nullptr: none).
    void SetDisplay(int channel, MonitorCam::FrameSurface* display);

    int LoginId(int channel) const;
    int PlayHandle(int channel) const;
    QByteArray StreamHeader(int channel) const;
    // Path of the channel's last snapshot, relative to the program's folder; empty when none.
    QString SnapPath(int channel) const;

private:
    struct Slot {
        int loginId = 0;
        int playHandle = 0;
        QByteArray header;
        QString snapPath;
        QString address;
        MonitorCam::ClientInfo info;
        MonitorCam::FrameSurface* display = nullptr;
    };

    const HDFileOperate::THDCamerasData* settings() const;
    void onStatus(int loginId, int event);
    void onLoginFailed(int loginId);
    void onRealData(int playHandle, int dataType, const QByteArray& data, quint32 value1, quint32 value2);
    enum class Shot { Ready, Taken, NotTaken, Failed, NoFolder };
    template <typename FileName> bool snapshot(int which, const QString& folder, FileName fileName);
    // The file of a channel's snapshot, relative to the program folder; empty
    // when the channel has no camera address.
    QString snapshotFile(int channel, const QString& folder, const QString& name) const;
    // The slot's last path cleared and the file's folder made: Ready with the
    // channel's play handle when its camera is on line.
    Shot prepare(int channel, const QString& file, int& handle);
    // Takes the snapshot into the file (on any thread).
    Shot capture(int channel, int handle, const QString& file);
    Shot take(int channel, const QString& file);
    void post(std::function<void()> job);
    void workerLoop();
    static QString logFolder(const QString& address);
    static bool chosen(int which, int channel) { return which == 0 || which == channel; }

    std::unique_ptr<MonitorCam::MonitorCameraSdk> m_sdk;
    const HDFileOperate::THDCamerasData* m_settings;

    mutable std::mutex m_lock; // guards everything below
    std::array<Slot, Channels> m_slots;
    QString m_user;
    QString m_password;

    // Where posted results are delivered; made on the thread that made the control.
    std::unique_ptr<QObject> m_receiver;
    std::mutex m_jobLock; // guards the posted snapshots below
    std::condition_variable m_jobWake;
    std::deque<std::function<void()>> m_jobs;
    bool m_jobsClosed = false;
    std::thread m_worker;
};

// The station's one control, made and freed by the main screen.
extern std::unique_ptr<THDCameraControl> HDCameraCtl;

} // namespace HDCameraControl
