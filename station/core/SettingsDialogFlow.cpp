/*
 * Maps hot keys to settings dialogs, saves what a dialog confirmed, and puts it into effect at
 * once or when both lanes are free. OpenSettingsDialog hands the result to confirmed(), which
 * parks it in the waiting members, raises the pending flags in the core, writes the file and then
 * either applies or waits. ApplyPending is the later entry for the waiting case and runs the same
 * applyWaiting(). The pending flags say which work is due, while the waiting members hold the
 * values for it.
 */
#include "station/core/SettingsDialogFlow.h"

#include "backend/UnitOrvane.h"
#include "foundation/velkLogUnit.h"
#include "station/core/BusyGuard.h"
#include "station/core/Prompts.h"
#include "station/core/StationControl.h"

namespace Station {
namespace {

const QString SettingsLog = QStringLiteral("velkSettings");

} // namespace

HotKey HotKeyFor(int key, Qt::KeyboardModifiers modifiers, const QString& updateWeightValue) {
    if (!modifiers.testFlag(Qt::ControlModifier)) {
        return HotKey::None;
    }
    switch (key) {
    case Qt::Key_Q:
        return HotKey::DevicesDialog;
    case Qt::Key_W:
        return HotKey::BackendForm;
    case Qt::Key_E:
        return updateWeightValue == QLatin1String("0") ? HotKey::TestWeight : HotKey::None;
    case Qt::Key_T:
        return HotKey::AddressChooser;
    case Qt::Key_P:
        return HotKey::Reprint;
    default:
        return HotKey::None;
    }
}

int SettingsDialogFor(HotKey key) {
    switch (key) {
    case HotKey::DevicesDialog:
        return 1;
    case HotKey::BackendForm:
        return 2;
    case HotKey::TestWeight:
        return 3;
    case HotKey::AddressChooser:
        return 4;
    case HotKey::None:
    case HotKey::Reprint:
        break;
    }
    return 0;
}

void SettingsDialogFlow::OpenSettingsDialog(int which) {
    if (which < 1 || which > 4 || m_open) {
        return;
    }
    const BusyGuard open(m_open);
    // Checked before the password is asked, and again in confirmed(), because a truck can arrive
    // while the prompt or the dialog is up.
    if (!lanesFree()) {
        m_port.announce(TruckOnScaleText, AnnounceBothLanes);
        return;
    }
    if (!m_port.askPassword(UnitOrvane::ReprintPwd)) {
        return;
    }
    switch (which) {
    case 1:
        devicesDialog();
        break;
    case 2: {
        std::optional<BackendClientSettings> client;
        if (m_port.runBackendForm(client)) {
            confirmed(std::nullopt, std::move(client), false, true);
        }
        break;
    }
    case 3:
        m_port.showTestButtonA();
        break;
    case 4: {
        std::optional<BackendClientSettings> client;
        if (m_port.runAddressChooser(UnitOrvane::PlatformUrl, 1, client)) {
            confirmed(std::nullopt, std::move(client), false, true);
        }
        break;
    }
    default:
        break;
    }
}

void SettingsDialogFlow::devicesDialog() {
    // The dialog shows, and builds on, what was last confirmed, waiting or not.
    StationSettings settings = m_waitingSettings ? *m_waitingSettings : m_core.settings;
    DevicesDialogFields fields = FillDevicesDialog(settings, m_core.excelOut);
    if (!m_port.runDevicesDialog(fields, UnitOrvane::ResolveUrl(QStringLiteral("logo.jpg")))) {
        return;
    }
    ReadDevicesDialog(fields, settings, m_core.excelOut);
    confirmed(std::move(settings), std::nullopt, true, false);
}

void SettingsDialogFlow::confirmed(std::optional<StationSettings> settings, std::optional<BackendClientSettings> client,
                                   bool devices, bool backend) {
    // Only the part that was given replaces a waiting one, so device settings confirmed earlier
    // keep waiting when a back-end client is confirmed after them.
    if (settings) {
        m_waitingSettings = std::move(settings);
    }
    if (client) {
        m_waitingClient = std::move(client);
    }
    m_core.devicesApplyPending = m_core.devicesApplyPending || devices;
    m_core.backendLoadPending = m_core.backendLoadPending || backend;
    save();
    if (lanesFree()) {
        applyWaiting();
        return;
    }
    // A truck came while the dialog was open: its lane keeps its devices and its back-end.
    velkLogUnit::WriteLogTo(QStringLiteral("配置已保存, 地磅上有车, 等待空闲后生效"), SettingsLog);
    m_port.announce(SettingsWaitText, AnnounceBothLanes);
    m_port.waitForFreeLanes();
}

// writeSettings() takes no values and reads the core's settings and the current client, so the
// waiting ones are swapped in for the write and the live ones put back afterwards, whether or not
// it succeeded.
void SettingsDialogFlow::save() {
    // The file takes what was confirmed; the lanes go on with what holds.
    const StationSettings live = m_core.settings;
    const BackendClientSettings liveClient = BackendClientSettings::current();
    if (m_waitingSettings) {
        m_core.settings = *m_waitingSettings;
    }
    if (m_waitingClient) {
        m_waitingClient->restore();
    }
    const bool written = m_port.writeSettings();
    m_core.settings = live;
    liveClient.restore();
    if (!written) {
        const QString text = QStringLiteral("配置文件保存失败, 更改只在本次运行有效");
        velkLogUnit::WriteErrorLog(text);
        velkLogUnit::WriteLogTo(text, SettingsLog);
    }
}

void SettingsDialogFlow::AdoptPending() {
    if (m_waitingSettings) {
        m_core.settings = std::move(*m_waitingSettings);
        // A moved-from optional still counts as filled, so it must be reset, or the next devices
        // dialog would start from moved-out settings.
        m_waitingSettings.reset();
        const StationSettings& s = m_core.settings;
        m_port.storeMonitorCameraAddresses(s.a.midIP, s.a.midIP2, s.b.midIP, s.b.midIP2);
    }
    if (m_waitingClient) {
        m_waitingClient->restore();
        m_waitingClient.reset();
        velkLogUnit::WriteLogTo(QStringLiteral("后台设置生效: ") + UnitOrvane::PlatformUrl + QLatin1Char(' ') +
                                    UnitOrvane::LoginUser,
                                SettingsLog);
    }
}

void SettingsDialogFlow::applyWaiting() {
    const bool devices = m_core.devicesApplyPending;
    const bool backend = m_core.backendLoadPending;
    // The flags are cleared before the work starts, so a request raised during it stays pending;
    // the copies above decide what runs now.
    m_core.devicesApplyPending = false;
    m_core.backendLoadPending = false;
    // The new values must be in place first, since applyDevices() reads its timer intervals from
    // the core's settings.
    AdoptPending();
    if (devices) {
        applyDevices();
    }
    if (backend) {
        m_port.loadBackend();
    }
}

void SettingsDialogFlow::applyDevices() {
    m_port.connectDevices(0);
    const StationSettings& s = m_core.settings;
    m_port.setTimerInterval(StationTimer::Weight, TimerInterval(s.weightIPRate, DefaultWeightIntervalMs));
    m_port.setTimerInterval(StationTimer::Raster, TimerInterval(s.rasterIPRate, DefaultRasterIntervalMs));
    // The input timer takes its interval from side a and the output timer from side b; both share
    // one default.
    m_port.setTimerInterval(StationTimer::Input, TimerInterval(s.a.interval, DefaultWeighIntervalMs));
    m_port.setTimerInterval(StationTimer::Output, TimerInterval(s.b.interval, DefaultWeighIntervalMs));
}

bool SettingsDialogFlow::ApplyPending() {
    if (!pending()) {
        return true;
    }
    if (!lanesFree()) {
        return false;
    }
    velkLogUnit::WriteLogTo(QStringLiteral("地磅空闲, 配置生效"), SettingsLog);
    applyWaiting();
    // Read anew instead of returning true, as new work may have been flagged while the waiting
    // settings were applied.
    return !pending();
}

} // namespace Station
