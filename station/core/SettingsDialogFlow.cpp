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
    case 2:
        if (m_port.runBackendForm()) {
            save();
            apply(false, true);
        }
        break;
    case 3:
        m_port.showTestButtonA();
        break;
    case 4:
        if (m_port.runAddressChooser(UnitOrvane::PlatformUrl, 1)) {
            save();
            apply(false, true);
        }
        break;
    default:
        break;
    }
}

void SettingsDialogFlow::devicesDialog() {
    DevicesDialogFields fields = FillDevicesDialog(m_core.settings, m_core.excelOut);
    if (!m_port.runDevicesDialog(fields, UnitOrvane::ResolveUrl(QStringLiteral("logo.jpg")))) {
        return;
    }
    ReadDevicesDialog(fields, m_core.settings, m_core.excelOut);
    save();
    const StationSettings& s = m_core.settings;
    m_port.storeMonitorCameraAddresses(s.a.midIP, s.a.midIP2, s.b.midIP, s.b.midIP2);
    apply(true, false);
}

void SettingsDialogFlow::save() {
    if (!m_port.writeSettings()) {
        const QString text = QStringLiteral("配置文件保存失败, 更改只在本次运行有效");
        velkLogUnit::WriteErrorLog(text);
        velkLogUnit::WriteLogTo(text, SettingsLog);
    }
}

void SettingsDialogFlow::apply(bool devices, bool backend) {
    if (!lanesFree()) {
        // A truck came while the dialog was open: its lane keeps its devices and its back-end data.
        m_core.devicesApplyPending = m_core.devicesApplyPending || devices;
        m_core.backendLoadPending = m_core.backendLoadPending || backend;
        velkLogUnit::WriteLogTo(QStringLiteral("配置已保存, 地磅上有车, 等待空闲后生效"), SettingsLog);
        m_port.announce(TruckOnScaleText, AnnounceBothLanes);
        m_port.waitForFreeLanes();
        return;
    }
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
    const bool devices = m_core.devicesApplyPending;
    const bool backend = m_core.backendLoadPending;
    m_core.devicesApplyPending = false;
    m_core.backendLoadPending = false;
    velkLogUnit::WriteLogTo(QStringLiteral("地磅空闲, 配置生效"), SettingsLog);
    if (devices) {
        applyDevices();
    }
    if (backend) {
        m_port.loadBackend();
    }
    return !pending();
}

} // namespace Station
