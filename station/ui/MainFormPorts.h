#pragma once
// The main screen's side of the lane ports: the talk to drivers and staff,
// the timers, and the video side of the device connection. The talk goes
// through the screen's own announcement, speech, boxes, keypads and plate
// keyboards.

#include "station/core/StationAdapters.h"
#include "station/core/StationControl.h"
#include "station/core/StationPorts.h"

class TFrmMain_orvane;
class QTimer;

namespace MainFormPorts {

class Talk final : public Station::TalkPort {
public:
    Talk(TFrmMain_orvane& form, Station::PlateCameraPort& cameras) : m_form(form), m_cameras(cameras) {}

    void MemoLog(const QString& text) override;
    bool VoiceSpeak(const QString& text) override;
    bool AnnounceLane(const QString& text, int lane) override;
    bool AskYesNo(const QString& text) override;
    bool AskYesNo3(const QString& text) override;
    bool AskOperatorPassword(const QString& expected) override;
    std::optional<QString> AskPlate(const QString& initial) override;
    std::optional<QString> AskNumber(const QString& title) override;
    void ShowProgress(const QString& text) override;
    void ShowOkMessage(const QString& text) override;
    bool IsValidPlate(const QString& plate) override;

private:
    TFrmMain_orvane& m_form;
    Station::PlateCameraPort& m_cameras;
};

// The lanes' look-up retry timers and the station's five timers, as QTimers of the form.
// The form's timer of a station-wide kind.
QTimer* StationTimerOf(TFrmMain_orvane& form, Station::StationTimer which);

class Timers final : public Station::TimerPort, public Station::StationTimerPort {
public:
    explicit Timers(TFrmMain_orvane& form) : m_form(form) {}

    void start(int lane, Station::LaneTimer timer) override;
    void stop(int lane, Station::LaneTimer timer) override;
    bool isActive(int lane, Station::LaneTimer timer) const override;
    void singleShot(int ms, std::function<void()> fn) override;
    void startTimer(Station::StationTimer timer, int intervalMs) override;

private:
    QTimer* timer(int lane, Station::LaneTimer timer) const;

    TFrmMain_orvane& m_form;
};

// Plate cameras opened into the plate views, monitor channels into the monitor views.
class Devices final : public Station::DeviceLinkPort {
public:
    explicit Devices(TFrmMain_orvane& form) : m_form(form) {}

    void closePlateCamera(int camera) override;
    bool openPlateCamera(int camera, const QString& address, int panel) override;
    void setPlateViewHint(int panel, const QString& hint) override;
    void stopMonitorChannel(int channel) override;
    bool monitorChannelOnline(int channel) const override;
    void restartMonitorChannel(int channel, int panel) override;
    void layoutVideoPanels() override;

private:
    TFrmMain_orvane& m_form;
};

// Every port of the main screen, made together.
struct Set {
    explicit Set(TFrmMain_orvane& form);

    Station::KestromBackend backend;
    Station::CarnoCameras cameras;
    Station::PlcCurtains curtains;
    Station::CommScale scale;
    Talk talk;
    Timers timers;
    Devices devices;

    Station::StationLinks links();
};

} // namespace MainFormPorts
