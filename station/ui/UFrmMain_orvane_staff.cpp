// The main screen's hot keys and settings dialogs: the station's names
// (FormKeyDown, OpenSettingsDialog) over the core's SettingsDialogFlow, the
// dialogs it opens, and the key preview that lets the form see every key
// typed in it before its controls do.

#include "station/ui/UFrmMain_orvane.h"

#include "backend/UnitOrvane.h"
#include "devices/HDFileOperate.h"
#include "foundation/velkLogUnit.h"
#include "station/core/SettingsDialogFlow.h"
#include "station/ui/MainFormPorts.h"
#include "station/ui/UFrmConfig_carCamera.h"
#include "station/ui/UFrmConfig_orvane.h"
#include "station/ui/UFrmPasswordUpdate.h"
#include "station/ui/UFrmWeightUrl.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <exception>

namespace {

// Key preview: a key typed anywhere in the form reaches FormKeyDown first,
// once, and then goes on to the focused control. What the key does runs
// from the event loop, not inside the key's delivery.
class KeyPreview final : public QObject {
public:
    // The filter sits on the application, so it sees the events of all its objects, not just the
    // form's; eventFilter has to narrow them down. Being the form's child, it is deleted with the
    // form, and Qt then drops it as a filter.
    explicit KeyPreview(TFrmMain_orvane& form) : QObject(&form), m_form(form) { qApp->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) {
            return false;
        }
        auto* widget = qobject_cast<QWidget*>(watched);
        // Dialogs are windows of their own, so a key typed in the keypad or a settings dialog does
        // not trigger a hot key. The cast also drops the delivery to the native window object,
        // which is not a widget.
        if (widget == nullptr || widget->window() != &m_form) {
            return false;
        }
        // Delivered first to the focus widget (or the form without one); its parents see it again.
        QWidget* focus = QApplication::focusWidget();
        // Without this test, a key that the focused control ignores would count again for each
        // parent it climbs to, and one press could open a dialog several times.
        if (widget != (focus != nullptr ? focus : &m_form)) {
            return false;
        }
        const auto* keyEvent = static_cast<const QKeyEvent*>(event);
        // Only a fresh press with Ctrl held goes on; a key kept down would otherwise queue the
        // action again and again.
        if (keyEvent->isAutoRepeat() || !keyEvent->modifiers().testFlag(Qt::ControlModifier)) {
            return false;
        }
        // Copied out because the event no longer exists when the queued call runs.
        const int key = keyEvent->key();
        const Qt::KeyboardModifiers modifiers = keyEvent->modifiers();
        // Turns null if the form is destroyed before the queued call runs.
        QPointer<TFrmMain_orvane> form(&m_form);
        QMetaObject::invokeMethod(
            &m_form,
            [form, key, modifiers] {
                if (form) {
                    // FormKeyDown takes a reference to a changeable int, while the captured key is
                    // constant inside the lambda. A change made to k is dropped, as the key has
                    // already gone on to its control.
                    int k = key;
                    form->FormKeyDown(k, modifiers);
                }
            },
            Qt::QueuedConnection);
        // False on every path: the filter only watches, and the control still gets the key.
        return false;
    }

private:
    TFrmMain_orvane& m_form;
};

} // namespace

// What the settings dialogs reach on the screen: the dialogs themselves, the
// keypad, the settings file, the devices and the timers.
class TFrmMain_orvane::SettingsDialogScreen final : public Station::SettingsDialogPort {
public:
    explicit SettingsDialogScreen(TFrmMain_orvane& form) : m_form(form) {}

    void announce(const QString& text, int lane) override { m_form.AnnounceLane(text, lane); }

    bool askPassword(const QString& expected) override {
        TFrmPasswordUpdate keypad(&m_form);
        // The expected value must be in the model before exec(), which blocks until the keypad
        // closes; the verdict is read from the model afterwards.
        keypad.model().checkValue = expected;
        keypad.exec();
        return keypad.model().confirmed;
    }

    bool runDevicesDialog(Station::DevicesDialogFields& fields, const QString& logoUrl) override {
        TFrmConfig_carCamera dialog(&m_form);
        dialog.setFields(fields);
        dialog.logoUrl = logoUrl;
        // Without a PLC object the dialog keeps whatever port it starts with.
        if (m_form.m_plc) {
            dialog.plcPort = m_form.m_plc->port();
        }
        dialog.exec();
        if (dialog.confirmed) {
            // The caller's fields are overwritten only after a confirmation, so a cancelled dialog
            // leaves them as they were.
            fields = dialog.fields();
        }
        return dialog.confirmed;
    }

    bool runBackendForm(std::optional<Station::BackendClientSettings>& client) override {
        TFrmConfig_orvane form(&m_form);
        form.exec();
        // Copied whether or not the form was confirmed, so the caller has to look at the returned
        // bool as well as at client.
        client = form.model().chosenClient;
        return form.result();
    }

    bool runAddressChooser(const QString& currentUrl, int mode,
                           std::optional<Station::BackendClientSettings>& client) override {
        TFrmWeightUrl chooser(&m_form);
        chooser.model().currentUrl = currentUrl;
        chooser.model().mode = mode;
        chooser.exec();
        client = chooser.model().chosenClient;
        return chooser.model().confirmed;
    }

    // Sets the flag as well as the widget: the widget shows the button now, and the flag keeps the
    // next ShowStationState from hiding it again.
    void showTestButtonA() override {
        // Shown until the next back-end load decides again.
        m_form.m_station->screen().testButtonAVisible = true;
        m_form.BtnTestA->setVisible(true);
    }

    bool writeSettings() override { return m_form.LoadSaveSettings(1); }

    void storeMonitorCameraAddresses(const QString& aMid, const QString& aMid2, const QString& bMid,
                                     const QString& bMid2) override {
        HDFileOperate::THDCamerasData* data = HDFileOperate::HDCamerasData.get();
        if (data == nullptr) {
            velkLogUnit::WriteErrorLog(QStringLiteral("OpenSettingsDialog: no monitor-camera settings to store into"));
            return;
        }
        // The stored user name and password are passed back in, so only the four addresses change.
        // A failed save is just logged; the method returns nothing, so the flow carries on.
        if (!data->SetHDCameraConfig(data->UserName, data->Password, aMid, aMid2, bMid, bMid2)) {
            velkLogUnit::WriteErrorLog(
                QStringLiteral("OpenSettingsDialog: the monitor-camera settings were not saved"));
        }
    }

    void connectDevices(int reason) override { m_form.ConnectDevices(reason); }

    void setTimerInterval(Station::StationTimer timer, int intervalMs) override {
        // A timer that can't be found is skipped. Setting the interval of a running timer also
        // restarts its current wait.
        if (QTimer* t = MainFormPorts::StationTimerOf(m_form, timer)) {
            t->setInterval(intervalMs);
        }
    }

    void loadBackend() override { m_form.LoadBackendDevice(); }

    // Starts the polling that settingsApplyTimerTimer ends once the waiting settings have been
    // applied.
    void waitForFreeLanes() override { m_form.settingsApplyTimer->start(); }

private:
    TFrmMain_orvane& m_form;
};

struct TFrmMain_orvane::SettingsDialogParts {
    SettingsDialogParts(TFrmMain_orvane& form) : screen(form), flow(form.m_core, screen) {}

    // Has to stay declared above flow: members are built in declaration order, and flow's
    // constructor is given screen.
    SettingsDialogScreen screen;
    Station::SettingsDialogFlow flow;
};

// Needs m_station, so CreateLanes has to run first. The dialog parts are made before the callback
// that uses them is registered.
void TFrmMain_orvane::WireSettingsDialogs() {
    m_settingsDialogs = std::make_shared<SettingsDialogParts>(*this);
    m_station->setWaitingSettingsAdoption([this] { m_settingsDialogs->flow.AdoptPending(); });
    settingsApplyTimer = new QTimer(this);
    settingsApplyTimer->setObjectName(QStringLiteral("settingsApplyTimer"));
    // Only prepared here; waitForFreeLanes starts it when settings have to wait.
    settingsApplyTimer->setInterval(SettingsApplyCheckMs);
    connect(settingsApplyTimer, &QTimer::timeout, this, [this] { settingsApplyTimerTimer(); });
    // No pointer is kept because the object registers itself and belongs to the form.
    new KeyPreview(*this);
}

Station::SettingsDialogFlow& TFrmMain_orvane::settingsDialogs() {
    return m_settingsDialogs->flow;
}

// Catches its own errors because KeyPreview calls it from the event loop, where no caller could
// handle them. key is only read.
void TFrmMain_orvane::FormKeyDown(int& key, Qt::KeyboardModifiers shift) {
    try {
        const Station::HotKey action = Station::HotKeyFor(key, shift, UnitOrvane::OVConfig_updateWeight.configName);
        if (action == Station::HotKey::Reprint) {
            // The two lanes are tested separately: with trucks on both, one key press reprints for
            // both, and with both free it does nothing.
            if (!m_core.input.isFree()) {
                BtnPrintBDAClick();
            }
            if (!m_core.output.isFree()) {
                BtnPrintBDBClick();
            }
            return;
        }
        // 0 stands for an action without a settings dialog, so unassigned keys end here.
        if (const int which = Station::SettingsDialogFor(action); which != 0) {
            OpenSettingsDialog(which);
        }
    } catch (const std::exception& e) {
        velkLogUnit::WriteErrorLog(QStringLiteral("FormKeyDown: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        velkLogUnit::WriteErrorLog(QStringLiteral("FormKeyDown: unknown error"));
    }
}

// Has no catch of its own; when a hot key leads here, FormKeyDown logs the error.
void TFrmMain_orvane::OpenSettingsDialog(int which) {
    m_settingsDialogs->flow.OpenSettingsDialog(which);
    ShowStationState();
}

void TFrmMain_orvane::settingsApplyTimerTimer() {
    try {
        // False keeps the timer running, so the next tick tries again. An exception skips the
        // stop() as well and therefore also leads to another try.
        if (m_settingsDialogs->flow.ApplyPending()) {
            settingsApplyTimer->stop();
        }
    } catch (const std::exception& e) {
        velkLogUnit::WriteErrorLog(QStringLiteral("settingsApplyTimerTimer: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        velkLogUnit::WriteErrorLog(QStringLiteral("settingsApplyTimerTimer: unknown error"));
    }
}
