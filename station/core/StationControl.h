#pragma once
// The station's routines that span both lanes: the reload with the back-end
// load, the device connection and its check, the scale reading, the light
// curtains and the plate events. It holds the two lanes' LaneControls; the
// main screen keeps the station's names (ReloadConfiguration, weightTimerTimer,
// rasterTimerTimer, OnPlateRecognised, …) as thin members that forward here.

#include "station/core/LaneControl.h"
#include "station/core/MainScreenState.h"
#include "station/core/StationPorts.h"

#include <QDateTime>
#include <QString>

#include <deque>
#include <functional>
#include <map>
#include <memory>

namespace Station {

// Everything the station reaches outside itself.
struct StationLinks {
    TalkPort* talk = nullptr;
    LaneBackendPort* backend = nullptr;
    PlateCameraPort* cameras = nullptr;
    TimerPort* timers = nullptr;
    PlateEventPort* plateEvents = nullptr;
    ScaleServicePort* scale = nullptr;
    CurtainPort* curtains = nullptr;
    DeviceLinkPort* devices = nullptr;
    StationBackendPort* stationBackend = nullptr;
    StationTimerPort* stationTimers = nullptr;
};

// What the status line and the lane buttons show beyond the lanes' own state.
struct StationScreen {
    QString clockText;                                     // edt_time
    QString machineCodeText = QStringLiteral("设备编号:"); // edt_MachineCode
    bool testButtonAVisible = false;                       // BtnTestA, by the item "updateWeight"
    bool testButtonBVisible = false;                       // BtnTestB, likewise
    bool curtainReportVisible = false;                     // BtnG, likewise
    bool weightPasswordVisible = true;                     // BtnWeightPasswordA, by the device record's tMark
};

// Intervals the reload gives the station's timers when a setting is no number.
inline constexpr int DefaultWeightIntervalMs = 700;
inline constexpr int DefaultRasterIntervalMs = 800;
inline constexpr int CameraCheckIntervalMs = 300000;
inline constexpr int DefaultWeighIntervalMs = 10000;
// A lane's weigh timer asks the back-end for a missing device record at most this often.
inline constexpr int DeviceRecordRetryMs = 60000;

class StationControl final {
public:
    StationControl(MainScreenState& core, StationLinks links);
    StationControl(const StationControl&) = delete;
    StationControl& operator=(const StationControl&) = delete;

    MainScreenState& core() { return m_core; }
    StationLinks& links() { return m_links; }
    LaneControl& lane(int number) { return number == 2 ? m_b : m_a; }
    StationScreen& screen() { return m_screen; }
    const StationScreen& screen() const { return m_screen; }

    // Both lanes cleared, settings that waited for free lanes put into effect,
    // devices connected, back-end loaded, timers started.
    void ReloadConfiguration();
    // What puts the waiting settings into effect (the settings dialogs hold them).
    void setWaitingSettingsAdoption(std::function<void()> adopt) { m_adoptWaitingSettings = std::move(adopt); }
    // Device record, configuration items, further back-ends, warehouse and
    // logo. The first call without an answer (a failed login included) ends
    // the back-end's part: one load waits out at most one call's time-outs.
    void LoadBackendDevice();
    // 刷新 (BtnRefreshClick) without the button's own hiding and showing.
    void RefreshClick();
    // While the device record has no number: the back-end load again (the one
    // of 刷新, which leaves the lanes as they are); with oncePerMinute not
    // within DeviceRecordRetryMs of the last load. The screen is told once
    // when the record comes; a failed try goes to the log only. True when the
    // record has its number.
    bool LoadDeviceRecordAgain(bool oncePerMinute);

    // Reason 0 start or settings, 1 refresh button, 2 device check.
    void ConnectDevices(int reason);
    void cameraTimerTimer();

    void weightTimerTimer();

    void rasterTimerTimer();
    // The curtain report (BtnGClick).
    void CurtainReport();

    // A plate camera's message (WM_USER+5 in the station's description). The
    // camera's status is asked without waiting: the event goes on when it
    // comes, at once only when the query could not go out.
    void OnPlateRecognised(int cameraId);
    // Runs each time a plate event has gone on to the lanes (or was dropped),
    // and each time a lane went on with a camera's later answer (a barrier's
    // acknowledgement, a second look), so that the screen shows what it changed.
    void setPlateHandled(std::function<void()> fn) { m_plateHandled = std::move(fn); }
    // A plate camera came on line (again): an exit barrier that waits for it
    // opens; its view shows it on line.
    void OnCameraOnline(int cameraId);
    // A plate camera went off line (or its first connection failed): its view shows it off line.
    void OnCameraOffline(int cameraId);

private:
    // The rest of a plate event once its camera's status is known.
    void plateWithStatus(int cameraId, const PlateEventData& event, CameraStatus status);
    void connectPlateCameras(int reason);
    // A plate camera's view hint follows its link; a change is logged once.
    void showPlateCameraState(int cameraId, bool online);
    void connectMonitorChannels(int reason);
    void checkScaleProgram(const QString& logRunning, const QString& logStarted);
    void loadFurtherBackends();
    // The logo's address from the configuration items; with fetch, the
    // picture when its file is missing.
    void downloadLogo(bool fetch);
    // One lane's new reading: the history shifts once, then the newest is set.
    void setReading(Lane& lane, const QString& tonnes, bool stable, bool valid);
    void readScaleService(bool testA, bool testB);
    // A failed request: every lane in use without a test weight reads the failure value.
    void readingFailed(bool testA, bool testB, const QString& message, const QString& commonCode);
    // One failed reading counted, logged and, from the tenth on, the local service checked.
    void countFailure(const QString& message, const QString& commonCode);
    // A curtain tick as it began: each lane's visit and the scale readings it had taken.
    struct CurtainTickStart {
        quint64 visitA = 0;
        quint64 visitB = 0;
        quint64 readingsA = 0;
        quint64 readingsB = 0;
    };
    // The states and latches of this tick, for the lanes whose visit is still the one the tick began with.
    void takeCurtains(bool fromPlc, bool read, const CurtainTickStart& start, bool sameA, bool sameB);
    // The rest of a curtain tick once the inputs are known.
    void finishCurtainTick(bool fromPlc, bool read, const CurtainTickStart& start);
    // The readings a lane had taken when the PLC took the curtain states it
    // delivered: those taken before the try that answered was sent (the
    // tick's start when that is not known), however long the tries before it took.
    quint64 readingsBeforeTheCurtains(int lane, quint64 atStart) const;

    MainScreenState& m_core;
    StationLinks m_links;
    LaneControl m_a;
    LaneControl m_b;
    StationScreen m_screen;
    std::function<void()> m_adoptWaitingSettings;
    std::function<void()> m_plateHandled;
    // The link state last logged per plate camera (none: not known since it was opened).
    std::map<int, bool> m_plateCameraLogged;
    // When the last back-end load began, on the station's clock (none yet).
    QDateTime m_lastBackendLoad;
    bool m_deviceLoadBusy = false;
    // When each lane's last readings were taken (the steady clock), oldest
    // first: a curtain read is placed among them by the try that answered it.
    struct ReadingTaken {
        quint64 reading = 0; // Lane::readingsTaken with it
        qint64 at = 0; // Clock::steadyMs()
    };
    static constexpr std::size_t ReadingTimesKept = 16;
    std::deque<ReadingTaken> m_readingTimes[2];
    // Gone with the station: what comes back from a camera later finds it expired.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    // A curtain read that ends after the station is gone finds this expired.
    std::shared_ptr<int> m_life = std::make_shared<int>(0);
};

} // namespace Station
