#include "station/ui/MainFormPorts.h"

#include "backend/UnitOrvane.h"
#include "devices/HDCameraControl.h"
#include "devices/UnitCarnoCamera.h"
#include "foundation/velkLogUnit.h"
#include "foundation/velkToolUnit.h"
#include "platform/speech/SpeechEngine.h"
#include "station/ui/MonitorVideoView.h"
#include "station/ui/PlatePreview.h"
#include "station/ui/UFrmMain_orvane.h"

#include <QApplication>
#include <QFrame>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

namespace MainFormPorts {

// ---------------------------------------------------------------------------
// Talk

void Talk::MemoLog(const QString& text) {
    m_form.MemoLog(text);
}

bool Talk::VoiceSpeak(const QString& text) {
    SpeechEngine* voice = m_form.voice();
    if (m_form.voiceReady() && m_form.core().speechOn && voice != nullptr) {
        try {
            // A new announcement cuts off the one being spoken.
            if (voice->isSpeaking()) {
                voice->purge();
            }
            const SpeechResult r = voice->speakAsync(text);
            if (!r.ok) {
                velkLogUnit::WriteLogTo(QStringLiteral("播放报错 ") + r.error, velkToolUnit::SpeechLogName);
            }
        } catch (...) {
            // Speech is a courtesy; the text is on the screen.
        }
    }
    return true;
}

bool Talk::AnnounceLane(const QString& text, int lane) {
    MemoLog(text);
    const bool spoken = VoiceSpeak(text);
    if (lane == 0 || lane == 1) {
        m_cameras.showLedText(1, text);
        m_cameras.showLedText(11, text);
    }
    if (lane == 0 || lane == 2) {
        m_cameras.showLedText(2, text);
        m_cameras.showLedText(12, text);
    }
    return spoken;
}

bool Talk::AskYesNo(const QString& text) {
    m_form.ShowStationState();
    return QMessageBox::question(&m_form, QStringLiteral("提示"), text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

bool Talk::AskOperatorPassword(const QString& expected) {
    if (UnitOrvane::OVConfig_operatePWD.configName.trimmed() == QLatin1String("0")) {
        return true;
    }
    m_form.ShowStationState();
    bool ok = false;
    const QString typed = QInputDialog::getText(&m_form, QStringLiteral("密码"), QStringLiteral("请输入操作密码"),
                                                QLineEdit::Password, QString(), &ok);
    if (!ok) {
        return false;
    }
    const QString stored = velkToolUnit::Md5LowerHex(velkToolUnit::Md5LowerHex(typed));
    if (stored.compare(expected, Qt::CaseInsensitive) != 0) {
        QMessageBox::warning(&m_form, QStringLiteral("密码"), QStringLiteral("密码错误"));
        return false;
    }
    return true;
}

std::optional<QString> Talk::AskPlate(const QString& initial) {
    m_form.ShowStationState();
    bool ok = false;
    const QString plate = QInputDialog::getText(&m_form, QStringLiteral("车牌键盘"), QStringLiteral("当前车牌"),
                                                QLineEdit::Normal, initial, &ok);
    if (!ok) {
        return std::nullopt;
    }
    return plate.trimmed();
}

std::optional<QString> Talk::AskNumber(const QString& title) {
    m_form.ShowStationState();
    bool ok = false;
    const QString number = QInputDialog::getText(&m_form, title, title, QLineEdit::Normal, QString(), &ok).trimmed();
    if (!ok) {
        return std::nullopt;
    }
    return number.isEmpty() ? QStringLiteral("0") : number;
}

void Talk::ShowProgress(const QString& text) {
    QLabel* panel = m_form.msgPanel;
    if (text.isEmpty()) {
        panel->hide();
        return;
    }
    panel->setText(text);
    panel->show();
    panel->raise();
    panel->repaint();
}

void Talk::ShowOkMessage(const QString& text) {
    m_form.ShowStationState();
    QMessageBox::information(&m_form, QStringLiteral("提示"), text);
}

// ---------------------------------------------------------------------------
// Timers

QTimer* Timers::timer(int lane, Station::LaneTimer) const {
    return lane == 2 ? m_form.outputLikeTimer : m_form.inputLikeTimer;
}

void Timers::start(int lane, Station::LaneTimer which) {
    timer(lane, which)->start();
}

void Timers::stop(int lane, Station::LaneTimer which) {
    timer(lane, which)->stop();
}

bool Timers::isActive(int lane, Station::LaneTimer which) const {
    return timer(lane, which)->isActive();
}

void Timers::singleShot(int ms, std::function<void()> fn) {
    QTimer::singleShot(ms, &m_form, std::move(fn));
}

void Timers::startTimer(Station::StationTimer which, int intervalMs) {
    QTimer* t = nullptr;
    switch (which) {
    case Station::StationTimer::Weight:
        t = m_form.weightTimer;
        break;
    case Station::StationTimer::Raster:
        t = m_form.rasterTimer;
        break;
    case Station::StationTimer::Camera:
        t = m_form.cameraTimer;
        break;
    case Station::StationTimer::Input:
        t = m_form.inputTimer;
        break;
    case Station::StationTimer::Output:
        t = m_form.outputTimer;
        break;
    }
    t->setInterval(intervalMs);
    t->start();
}

// ---------------------------------------------------------------------------
// Devices

void Devices::closePlateCamera(int camera) {
    if (UnitCarnoCamera::TCarnoCamera* c = UnitCarnoCamera::CameraById(camera)) {
        c->CloseCamera();
    }
}

bool Devices::openPlateCamera(int camera, const QString& address, int panel) {
    UnitCarnoCamera::TCarnoCamera* c = UnitCarnoCamera::CameraById(camera);
    if (c == nullptr || panel < 1 || panel > 4) {
        return false;
    }
    return c->OpenCamera(address, m_form.carPreviews[panel - 1]);
}

void Devices::setPlateViewHint(int panel, const QString& hint) {
    if (panel >= 1 && panel <= 4) {
        m_form.carPanels[panel - 1]->setToolTip(hint);
    }
}

void Devices::stopMonitorChannel(int channel) {
    if (HDCameraControl::HDCameraCtl) {
        HDCameraControl::HDCameraCtl->StopHDCameras(channel);
    }
}

bool Devices::monitorChannelOnline(int channel) const {
    return HDCameraControl::HDCameraCtl && HDCameraControl::HDCameraCtl->LoginId(channel) > 0 &&
           HDCameraControl::HDCameraCtl->PlayHandle(channel) > 0;
}

void Devices::restartMonitorChannel(int channel, int panel) {
    if (!HDCameraControl::HDCameraCtl || panel < 1 || panel > 4) {
        return;
    }
    HDCameraControl::THDCameraControl& control = *HDCameraControl::HDCameraCtl;
    control.StopHDCameras(channel);
    m_form.monitorPanels[panel - 1]->update();
    control.SetDisplay(channel, m_form.monitorViews[panel - 1]);
    control.InitHDCameraChannels(channel);
}

void Devices::layoutVideoPanels() {
    m_form.LayoutVideoPanels();
}

// ---------------------------------------------------------------------------

Set::Set(TFrmMain_orvane& form)
    : curtains([&form] { return form.plc(); }, *form.plcClient()), scale(form.scaleServicePort()), talk(form, cameras),
      timers(form), devices(form) {
    backend.setBeforeCall([&form] { form.ShowStationState(); });
}

Station::StationLinks Set::links() {
    Station::StationLinks l;
    l.talk = &talk;
    l.backend = &backend;
    l.cameras = &cameras;
    l.timers = &timers;
    l.plateEvents = &cameras;
    l.scale = &scale;
    l.curtains = &curtains;
    l.devices = &devices;
    l.stationBackend = &backend;
    l.stationTimers = &timers;
    return l;
}

} // namespace MainFormPorts
