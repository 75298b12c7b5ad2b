#pragma once
// The main screen's hot keys and settings dialogs, free of widgets: which
// Ctrl combination does what (FormKeyDown), and the run of a settings dialog
// (OpenSettingsDialog): refused while a lane holds a truck, always behind the
// operator password, the confirmed settings written and applied. Settings
// confirmed while a lane has meanwhile admitted a truck are written at once,
// but the lanes keep what they talk to and read (back-end client, scale
// service and ports, curtains, cameras) until both are free (or a reload):
// only then do the settings hold, the devices reconnect and the back-end loads.

#include "station/core/BackendSettings.h"
#include "station/core/DevicesDialog.h"
#include "station/core/MainScreenState.h"
#include "station/core/StationPorts.h"

#include <QString>
#include <Qt>

#include <optional>

namespace Station {

enum class HotKey {
    None,
    DevicesDialog,  // Ctrl+Q: settings dialog 1
    BackendForm,    // Ctrl+W: settings dialog 2
    TestWeight,     // Ctrl+E: settings dialog 3, when the item updateWeight is "0"
    AddressChooser, // Ctrl+T: settings dialog 4
    Reprint,        // Ctrl+P
};

// The action of a key pressed with these modifiers (Ctrl held; other modifiers do not matter).
HotKey HotKeyFor(int key, Qt::KeyboardModifiers modifiers, const QString& updateWeightValue);

// The settings dialog of a hot key: 1 to 4, 0 for none.
int SettingsDialogFor(HotKey key);

// The refusal while a truck is on a lane.
inline const QString TruckOnScaleText = QStringLiteral("地磅上有车牌号,不能改配置");
// The notice when confirmed settings wait for the lanes.
inline const QString SettingsWaitText = QStringLiteral("配置已保存,等待地磅空闲后生效");

// What the settings dialogs reach outside the core.
class SettingsDialogPort {
public:
    virtual ~SettingsDialogPort() = default;
    virtual void announce(const QString& text, int lane) = 0;
    // The password keypad, always asked (the item operatePWD does not apply).
    virtual bool askPassword(const QString& expected) = 0;
    // The devices dialog with its controls filled; true when it was
    // confirmed, the fields then hold what it confirmed.
    virtual bool runDevicesDialog(DevicesDialogFields& fields, const QString& logoUrl) = 0;
    // The back-end settings form; its result flag, and the back-end client's
    // settings it chose ("下一步"), if any.
    virtual bool runBackendForm(std::optional<BackendClientSettings>& client) = 0;
    // The address chooser with the current address and its mode; confirmed,
    // and in mode 1 the back-end client's settings with the new address.
    virtual bool runAddressChooser(const QString& currentUrl, int mode,
                                   std::optional<BackendClientSettings>& client) = 0;
    virtual void showTestButtonA() = 0;
    // All settings written (LoadSaveSettings write mode) from the core's
    // settings and the back-end client.
    virtual bool writeSettings() = 0;
    // The four monitor-camera addresses into the monitor-camera settings, with their login.
    virtual void storeMonitorCameraAddresses(const QString& aMid, const QString& aMid2, const QString& bMid,
                                             const QString& bMid2) = 0;
    virtual void connectDevices(int reason) = 0;
    virtual void setTimerInterval(StationTimer timer, int intervalMs) = 0;
    virtual void loadBackend() = 0;
    // Settings wait for free lanes: ApplyPending is to be called until it applies them.
    virtual void waitForFreeLanes() = 0;
};

class SettingsDialogFlow final {
public:
    SettingsDialogFlow(MainScreenState& core, SettingsDialogPort& port) : m_core(core), m_port(port) {}

    // Settings dialog 1 to 4; others do nothing.
    void OpenSettingsDialog(int which);

    // Applies settings that waited for the lanes once both are free; true
    // when nothing waits any more.
    bool ApplyPending();
    bool pending() const { return m_core.devicesApplyPending || m_core.backendLoadPending; }
    // The waiting settings and back-end client hold from now on (the monitor
    // cameras' addresses stored with them); nothing is reconnected or loaded.
    void AdoptPending();

private:
    bool lanesFree() const { return m_core.input.isFree() && m_core.output.isFree(); }
    void devicesDialog();
    // Confirmed settings (devices) or back-end client (backend): written at
    // once, and in effect with the reconnection and timers or the back-end
    // load now, or once the lanes are free.
    void confirmed(std::optional<StationSettings> settings, std::optional<BackendClientSettings> client, bool devices,
                   bool backend);
    void applyWaiting();
    void applyDevices();
    // Writes the settings file with what was confirmed, waiting or not; a
    // failed write is logged (the settings still hold until the station ends).
    void save();

    MainScreenState& m_core;
    SettingsDialogPort& m_port;
    bool m_open = false; // a dialog is up: a hot key that arrives meanwhile opens nothing
    std::optional<StationSettings> m_waitingSettings;
    std::optional<BackendClientSettings> m_waitingClient;
};

} // namespace Station
