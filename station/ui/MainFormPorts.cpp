/*
 * Connects the lane and station rules to the main form by forwarding port calls to its widgets,
 * timers and cameras. Talk runs the questions as modal dialogs, so a call returns only once the
 * user has answered; before each question it calls the form's ShowStationState. Timers maps lanes
 * and station timer kinds to QTimers of the form, and Devices maps panel numbers, counted from 1,
 * to its views. Set owns these adapters together with the back-end, camera, curtain and scale
 * objects and hands them out as pointers through links().
 */
#include "station/ui/MainFormPorts.h"

#include "devices/HDCameraControl.h"
#include "devices/UnitCarnoCamera.h"
#include "station/core/PlateKeyboard.h"
#include "station/ui/MonitorVideoView.h"
#include "station/ui/PlatePreview.h"
#include "station/ui/UFrmCarKeyboard.h"
#include "station/ui/UFrmCarKeyboardPC.h"
#include "station/ui/UFrmMain_orvane.h"
#include "station/ui/UFrmTareWeighUpdate.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <memory>

namespace MainFormPorts {

// ---------------------------------------------------------------------------
// Talk

void Talk::MemoLog(const QString& text) {
    m_form.MemoLog(text);
}

bool Talk::VoiceSpeak(const QString& text) {
    return m_form.VoiceSpeak(text);
}

bool Talk::AnnounceLane(const QString& text, int lane) {
    return m_form.AnnounceLane(text, lane);
}

bool Talk::AskYesNo(const QString& text) {
    m_form.ShowStationState();
    return m_form.AskYesNo(text);
}

bool Talk::AskYesNo3(const QString& text) {
    m_form.ShowStationState();
    return m_form.AskYesNo3(text);
}

bool Talk::AskOperatorPassword(const QString& expected) {
    m_form.ShowStationState();
    return m_form.AskOperatorPassword(expected);
}

bool Talk::IsValidPlate(const QString& plate) {
    return Station::IsValidPlate(plate);
}

std::optional<QString> Talk::AskPlate(const QString& initial) {
    m_form.ShowStationState();
    // The kiosk screen has the larger keyboard.
    std::unique_ptr<PlateKeyboardDialog> keyboard;
    if (m_form.kioskMode()) {
        keyboard = std::make_unique<TFrmCarKeyboard>(&m_form);
    } else {
        keyboard = std::make_unique<TFrmCarKeyboardPC>(&m_form);
    }
    // Both keyboards share the base class PlateKeyboardDialog, so from here on the choice makes no
    // difference.
    keyboard->edt_carNumber->setText(initial);
    keyboard->exec();
    // The model's flag decides, not the return value of exec(). No value means the entry was not
    // confirmed.
    if (!keyboard->model().confirmed) {
        return std::nullopt;
    }
    return keyboard->edt_carNumber->text().trimmed();
}

std::optional<QString> Talk::AskNumber(const QString& title) {
    m_form.ShowStationState();
    TFrmTareWeighUpdate keypad(&m_form);
    // Has to be set before exec(), because the keypad takes its title from the model when it is
    // shown.
    keypad.model().formTitle = title;
    keypad.exec();
    if (!keypad.model().confirmed) {
        return std::nullopt;
    }
    const QString number = keypad.edt_tareWeigh->text().trimmed();
    // A confirmed but empty field counts as "0", so a missing value tells the caller of a cancel
    // and nothing else.
    return number.isEmpty() ? QStringLiteral("0") : number;
}

// An empty text takes the message away.
void Talk::ShowProgress(const QString& text) {
    QLabel* panel = m_form.msgPanel;
    if (text.isEmpty()) {
        panel->hide();
        return;
    }
    panel->setText(text);
    panel->show();
    panel->raise();
    // Draws at once instead of waiting for the event loop, which the caller may hold up with the
    // work being announced.
    panel->repaint();
}

void Talk::ShowOkMessage(const QString& text) {
    m_form.ShowStationState();
    m_form.ShowOkMessage(text);
}

// ---------------------------------------------------------------------------
// Timers

QTimer* Timers::timer(int lane, Station::LaneTimer) const {
    // Lane 2 has its own timer and any other lane number gets the input one. The timer kind plays
    // no part in the choice.
    return lane == 2 ? m_form.outputLikeTimer : m_form.inputLikeTimer;
}

void Timers::start(int lane, Station::LaneTimer which) {
    // Uses the interval already set on the form's timer; a running one starts counting afresh.
    timer(lane, which)->start();
}

void Timers::stop(int lane, Station::LaneTimer which) {
    timer(lane, which)->stop();
}

bool Timers::isActive(int lane, Station::LaneTimer which) const {
    return timer(lane, which)->isActive();
}

void Timers::singleShot(int ms, std::function<void()> fn) {
    // With the form as context object, Qt drops the call if the form is destroyed before the time
    // is up.
    QTimer::singleShot(ms, &m_form, std::move(fn));
}

QTimer* StationTimerOf(TFrmMain_orvane& form, Station::StationTimer which) {
    switch (which) {
    case Station::StationTimer::Weight:
        return form.weightTimer;
    case Station::StationTimer::Raster:
        return form.rasterTimer;
    case Station::StationTimer::Camera:
        return form.cameraTimer;
    case Station::StationTimer::Input:
        return form.inputTimer;
    case Station::StationTimer::Output:
        return form.outputTimer;
    }
    // Reached only by a value outside the listed kinds; startTimer then does nothing.
    return nullptr;
}

void Timers::startTimer(Station::StationTimer which, int intervalMs) {
    if (QTimer* t = StationTimerOf(m_form, which)) {
        t->setInterval(intervalMs);
        t->start();
    }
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
    // Panels count from 1 and the array from 0, so panel 4 opens into carPreviews[3]. An unknown
    // camera or panel is reported as a failed opening.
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
    // Online takes both a login and a running playback; a channel that is logged in but shows no
    // picture counts as offline.
    return HDCameraControl::HDCameraCtl && HDCameraControl::HDCameraCtl->LoginId(channel) > 0 &&
           HDCameraControl::HDCameraCtl->PlayHandle(channel) > 0;
}

// The view is assigned between stopping the channel and initialising it again. With a panel
// outside 1 to 4 the channel is not even stopped.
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
    // These hooks keep a reference to the form, so the form must outlive the Set. It also needs
    // its PLC client beforehand, as the initialiser list dereferences it. Members are built in the
    // order of their declaration, which puts cameras before the talk that refers to it.
    backend.setBeforeCall([&form] { form.ShowStationState(); });
    curtains.setAfterRead([&form] { form.ShowStationState(); });
    backend.setFurtherServerSink(form.furtherServers());
}

// The links point into this Set and are valid only while it lives at the same address. The
// backend, cameras and timers objects each fill two roles.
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
