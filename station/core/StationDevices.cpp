// The device connection (ConnectDevices) and the five-minute device check.

#include "station/core/StationControl.h"

#include "devices/UnitCarnoCamera.h"
#include "foundation/NumberFormat.h"
#include "foundation/velkLogUnit.h"
#include "platform/clock/Clock.h"
#include "station/core/BusyGuard.h"
#include "station/core/MainScreenLayout.h"

#include <functional>

namespace Station {
namespace {

struct DeviceRow {
    int id;   // plate camera id or monitor channel
    int lane; // 1 or 2
    QString LaneSettings::*address;
    QString LaneSettings::*screen;
    QString LaneSettings::*refresh;
    const char* side;
};

// Plate cameras in the order in which they are handled.
const DeviceRow PlateCameraRows[] = {
    {1, 1, &LaneSettings::leftIP, &LaneSettings::leftScreen, &LaneSettings::leftRefresh, "左边"},
    {11, 1, &LaneSettings::rightIP, &LaneSettings::rightScreen, &LaneSettings::rightRefresh, "右边"},
    {2, 2, &LaneSettings::leftIP, &LaneSettings::leftScreen, &LaneSettings::leftRefresh, "左边"},
    {12, 2, &LaneSettings::rightIP, &LaneSettings::rightScreen, &LaneSettings::rightRefresh, "右边"},
};

const DeviceRow MonitorChannelRows[] = {
    {1, 1, &LaneSettings::midIP, &LaneSettings::midScreen, &LaneSettings::midRefresh, "左边"},
    {2, 1, &LaneSettings::midIP2, &LaneSettings::midScreen2, &LaneSettings::midRefresh2, "右边"},
    {3, 2, &LaneSettings::midIP, &LaneSettings::midScreen, &LaneSettings::midRefresh, "左边"},
    {4, 2, &LaneSettings::midIP2, &LaneSettings::midScreen2, &LaneSettings::midRefresh2, "右边"},
};

int refreshMode(const QString& value) {
    return NumberFormat::toInt(value);
}

// Whether a device is connected again: always at start or after the
// settings, on the refresh button when its mode allows it, and by the device
// check only when it is off line and set to refresh itself.
bool reconnects(int reason, int mode, const std::function<bool()>& online) {
    switch (reason) {
    case 0:
        return true;
    case 1:
        return mode >= 1;
    case 2:
        return mode >= 2 && !online();
    default:
        return false;
    }
}

} // namespace

void StationControl::connectPlateCameras(int reason) {
    for (const DeviceRow& row : PlateCameraRows) {
        const LaneSettings& ls = m_core.settings.lane(row.lane);
        const QString address = (ls.*row.address).trimmed();
        if (!IsUsableCameraAddress(address)) {
            m_links.devices->closePlateCamera(row.id);
            continue;
        }
        const int panel = ScreenPanel(ls.*row.screen);
        if (panel != 0 &&
            reconnects(reason, refreshMode(ls.*row.refresh), [&] { return m_links.cameras->isOnline(row.id); })) {
            m_links.devices->closePlateCamera(row.id);
            const bool opened = m_links.devices->openPlateCamera(row.id, address, panel);
            // An opened camera is reached in the background: it shows on line,
            // and its connection is logged, once it reports itself on line.
            m_links.devices->setPlateViewHint(panel, QStringLiteral("离线"));
            if (opened) {
                // A camera known off line stays so without a new line; one that
                // was on line is logged again when it is back.
                const auto known = m_plateCameraLogged.find(row.id);
                if (known != m_plateCameraLogged.end() && known->second) {
                    m_plateCameraLogged.erase(known);
                }
            } else {
                const QString lane = row.lane == 2 ? QStringLiteral("B") : QStringLiteral("A");
                velkLogUnit::WriteLogTo(QStringLiteral("连接") + QString::fromUtf8(row.side) +
                                            QStringLiteral("摄像头失败！地磅") + lane,
                                        QStringLiteral("avelkCamera"));
                m_plateCameraLogged[row.id] = false;
            }
        }
        try {
            if (m_links.cameras->isOnline(row.id)) {
                m_links.cameras->sendLedFrame(row.id, Clock::now().toString(QStringLiteral("yyyy-MM-dd")),
                                              UnitCarnoCamera::LedParamCommand, 0);
            }
        } catch (...) {
            // The date line is a courtesy.
        }
    }
}

void StationControl::showPlateCameraState(int cameraId, bool online) {
    for (const DeviceRow& row : PlateCameraRows) {
        if (row.id != cameraId) {
            continue;
        }
        const LaneSettings& ls = m_core.settings.lane(row.lane);
        const int panel = ScreenPanel(ls.*row.screen);
        if (panel != 0) {
            m_links.devices->setPlateViewHint(panel, online ? QStringLiteral("在线") : QStringLiteral("离线"));
        }
        const auto known = m_plateCameraLogged.find(cameraId);
        if (known != m_plateCameraLogged.end() && known->second == online) {
            return;
        }
        m_plateCameraLogged[cameraId] = online;
        const QString side = QString::fromUtf8(row.side);
        const QString lane = row.lane == 2 ? QStringLiteral("B") : QStringLiteral("A");
        velkLogUnit::WriteLogTo(online
                                    ? QStringLiteral("连接") + side + QStringLiteral("摄像头成功(离场重连) 地磅") + lane
                                    : side + QStringLiteral("摄像头离线！地磅") + lane,
                                QStringLiteral("avelkCamera"));
        return;
    }
}

void StationControl::connectMonitorChannels(int reason) {
    for (const DeviceRow& row : MonitorChannelRows) {
        const LaneSettings& ls = m_core.settings.lane(row.lane);
        if (!IsUsableCameraAddress(ls.*row.address)) {
            m_links.devices->stopMonitorChannel(row.id);
            continue;
        }
        const int panel = ScreenPanel(ls.*row.screen);
        if (panel == 0) {
            continue;
        }
        if (reconnects(reason, refreshMode(ls.*row.refresh),
                       [&] { return m_links.devices->monitorChannelOnline(row.id); })) {
            m_links.devices->restartMonitorChannel(row.id, panel);
        }
    }
}

void StationControl::ConnectDevices(int reason) {
    connectPlateCameras(reason);
    connectMonitorChannels(reason);
    m_links.devices->layoutVideoPanels();

    const QString plc = m_core.settings.rasterIP.trimmed();
    if (!plc.isEmpty() && !plc.contains(QStringLiteral("http")) && plc.contains(QLatin1Char('.'))) {
        try {
            if (reason == 0 || !m_links.curtains->connected()) {
                m_links.curtains->connect(plc);
            }
        } catch (...) {
            // A PLC that cannot be reached leaves the curtains unread.
        }
    }

    try {
        checkScaleProgram(QStringLiteral("velkComm服务 正常运行中"), QStringLiteral("velkComm服务 未开启，关联启动"));
    } catch (...) {
        // The service may still come up by itself.
    }
}

void StationControl::cameraTimerTimer() {
    if (m_core.cameraBusy || !m_core.input.isFree() || !m_core.output.isFree()) {
        return;
    }
    const BusyGuard busy(m_core.cameraBusy);
    ConnectDevices(2);
    // A station that started without its back-end gets its device record once the back-end answers.
    LoadDeviceRecordAgain(false);
}

} // namespace Station
