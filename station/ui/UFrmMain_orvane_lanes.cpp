// The main screen's lane members: each keeps the station's name and forwards
// to the core (StationControl, LaneControl), then shows what changed. No
// exception leaves a handler.

#include "foundation/velkLogUnit.h"
#include "station/core/LaneWeighing.h"
#include "station/ui/MainFormPorts.h"
#include "station/ui/StabilityLight.h"
#include "station/ui/UFrmMain_orvane.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <exception>

namespace {

constexpr int LikeIntervalMs = 10000;

// Runs a handler's body; an error is logged with the handler's name.
template <typename Body> auto guarded(const char* name, Body&& body) -> decltype(body()) {
    try {
        return body();
    } catch (const std::exception& e) {
        velkLogUnit::WriteErrorLog(QString::fromUtf8(name) + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    } catch (...) {
        // Anything thrown that does not derive from std::exception lands here; it has no text to
        // log, so only the handler's name is known.
        velkLogUnit::WriteErrorLog(QString::fromUtf8(name) + QStringLiteral(": unknown error"));
    }
    // Reached only after one of the catches. For a void body the expression becomes void(), which
    // is valid to return, so one template serves both kinds of handler.
    return decltype(body())();
}

} // namespace

// The order matters. The timers come first because WireLaneButtons connects to them and
// WireWeighing is handed two of them. The ports come before the station because the station is
// built from their links. ShowStationState reads m_station, so it must not run before this method
// has made it.
void TFrmMain_orvane::CreateLanes() {
    // The form is the parent and deletes the timers with itself. No timer is started here, and the
    // weight, raster, input and output timers get no interval here either.
    const auto makeTimer = [this](const char* name) {
        auto* t = new QTimer(this);
        t->setObjectName(QString::fromUtf8(name));
        return t;
    };
    weightTimer = makeTimer("weightTimer");
    rasterTimer = makeTimer("rasterTimer");
    cameraTimer = makeTimer("cameraTimer");
    cameraTimer->setInterval(Station::CameraCheckIntervalMs);
    inputTimer = makeTimer("inputTimer");
    outputTimer = makeTimer("outputTimer");
    inputLikeTimer = makeTimer("inputLikeTimer");
    outputLikeTimer = makeTimer("outputLikeTimer");
    // 10000 ms, so while one of these timers runs, its lane's LikeTimerTick is called about every
    // 10 seconds.
    inputLikeTimer->setInterval(LikeIntervalMs);
    outputLikeTimer->setInterval(LikeIntervalMs);

    m_lanePorts = std::make_unique<MainFormPorts::Set>(*this);
    // StationControl works on the same m_core that the form reads directly, for example for the
    // reading counters in weightTimerTimer, so both see one state.
    m_station = std::make_unique<Station::StationControl>(m_core, m_lanePorts->links());
    // A plate event goes on once its camera's status came (beside the screen's thread).
    m_station->setPlateHandled([this] { ShowStationState(); });
    WireLaneButtons();
    WireWeighing(laneControl(1), laneControl(2), inputTimer, outputTimer);

    // The test weights and the curtain report are shown by the back-end's configuration.
    BtnTestA->hide();
    BtnTestB->hide();
    BtnG->hide();
}

// Each connection names the form as its context, so it ends when the form is destroyed and no
// lambda runs on a dead form. inputTimer and outputTimer are not connected here; CreateLanes hands
// them to WireWeighing.
void TFrmMain_orvane::WireLaneButtons() {
    connect(weightTimer, &QTimer::timeout, this, [this] { weightTimerTimer(); });
    connect(rasterTimer, &QTimer::timeout, this, [this] { rasterTimerTimer(); });
    connect(cameraTimer, &QTimer::timeout, this, [this] { cameraTimerTimer(); });
    connect(inputLikeTimer, &QTimer::timeout, this, [this] { inputLikeTimerTimer(); });
    connect(outputLikeTimer, &QTimer::timeout, this, [this] { outputLikeTimerTimer(); });

    // returnPressed carries no key and is sent for both Return and Enter, so a fixed Key_Return is
    // passed to satisfy the handler's key test.
    connect(edt_inputPlate, &QLineEdit::returnPressed, this, [this] { edt_inputPlateKeyPress(Qt::Key_Return); });
    connect(edt_outputPlate, &QLineEdit::returnPressed, this, [this] { edt_outputPlateKeyPress(Qt::Key_Return); });
    connect(BtnCarInput, &QPushButton::clicked, this, [this] { BtnCarInputClick(); });
    connect(BtnCarOutput, &QPushButton::clicked, this, [this] { BtnCarOutputClick(); });
    connect(BtnDownA, &QPushButton::clicked, this, [this] { BtnDownAClick(); });
    connect(BtnDownB, &QPushButton::clicked, this, [this] { BtnDownBClick(); });
    connect(BtnClearA, &QPushButton::clicked, this, [this] { BtnClearAClick(); });
    connect(BtnClearB, &QPushButton::clicked, this, [this] { BtnClearBClick(); });
    connect(BtnTestA, &QPushButton::clicked, this, [this] { BtnTestAClick(); });
    connect(BtnTestB, &QPushButton::clicked, this, [this] { BtnTestBClick(); });
    // The array counts from 0 and the handlers from 1: curtainButtons[0] leads to BtnG1Click and
    // so to curtain 1, curtainButtons[3] to curtain 4.
    connect(curtainButtons[0], &QPushButton::clicked, this, [this] { BtnG1Click(); });
    connect(curtainButtons[1], &QPushButton::clicked, this, [this] { BtnG2Click(); });
    connect(curtainButtons[2], &QPushButton::clicked, this, [this] { BtnG3Click(); });
    connect(curtainButtons[3], &QPushButton::clicked, this, [this] { BtnG4Click(); });
    connect(BtnG, &QPushButton::clicked, this, [this] { BtnGClick(); });
    connect(BtnRefresh, &QPushButton::clicked, this, [this] { BtnRefreshClick(); });
}

// Copies state one way, from the core to the widgets. A visibility set directly on one of these
// buttons lasts only until the next call, so a lasting change must go into the station's screen
// flags. Handlers call this after guarded has returned, so the screen also follows a body that
// failed halfway.
void TFrmMain_orvane::ShowStationState() {
    ShowLaneState(1);
    ShowLaneState(2);
    const Station::StationScreen& s = m_station->screen();
    edt_time->setText(s.clockText);
    edt_MachineCode->setText(s.machineCodeText);
    BtnTestA->setVisible(s.testButtonAVisible);
    BtnTestB->setVisible(s.testButtonBVisible);
    BtnG->setVisible(s.curtainReportVisible);
    BtnWeightPasswordA->setVisible(s.weightPasswordVisible);
}

// ---------------------------------------------------------------------------
// Reload and devices

void TFrmMain_orvane::ReloadConfiguration() {
    guarded("ReloadConfiguration", [this] { m_station->ReloadConfiguration(); });
    ShowStationState();
}

void TFrmMain_orvane::LoadBackendDevice() {
    guarded("LoadBackendDevice", [this] { m_station->LoadBackendDevice(); });
    ShowStationState();
}

bool TFrmMain_orvane::LoadDeviceRecordAgain() {
    // Stays false if the load throws, because the assignment inside the body is then never
    // reached.
    bool loaded = false;
    guarded("LoadDeviceRecordAgain", [this, &loaded] { loaded = m_station->LoadDeviceRecordAgain(true); });
    ShowStationState();
    return loaded;
}

void TFrmMain_orvane::ConnectDevices(int reason) {
    guarded("ConnectDevices", [this, reason] { m_station->ConnectDevices(reason); });
    ShowStationState();
}

void TFrmMain_orvane::BtnRefreshClick() {
    // Hidden for the length of the refresh, so it can't be clicked a second time meanwhile.
    // guarded swallows exceptions, so the show() below is reached after a failure too; otherwise
    // the button would stay hidden.
    BtnRefresh->hide();
    guarded("BtnRefreshClick", [this] { m_station->RefreshClick(); });
    BtnRefresh->show();
    ShowStationState();
}

void TFrmMain_orvane::cameraTimerTimer() {
    guarded("cameraTimerTimer", [this] { m_station->cameraTimerTimer(); });
    ShowStationState();
}

// ---------------------------------------------------------------------------
// Scale, curtains, plate events

void TFrmMain_orvane::weightTimerTimer() {
    guarded("weightTimerTimer", [this] {
        // The counters are copied before the tick so that the loop can tell which lanes it read.
        // If lane 1 goes from 41 to 42 while lane 2 stays at 17, only lane 1 gets OnScaleReading.
        const quint64 before[] = {m_core.lane(1).readingsTaken, m_core.lane(2).readingsTaken};
        m_station->weightTimerTimer();
        // Where each lane's trucks are follows from the readings taken: a tick
        // that read nothing (the service call busy, no scale address) counts none.
        for (int lane : {1, 2}) {
            Station::LaneWeighing* w = weighing(lane);
            // The array counts from 0, the lanes from 1. A lane without a weighing object is
            // skipped. Testing for a difference, not for a larger value, also holds if the
            // unsigned counter wraps to 0.
            if (w != nullptr && m_core.lane(lane).readingsTaken != before[lane - 1]) {
                w->OnScaleReading();
            }
        }
    });
    ShowStationState();
}

void TFrmMain_orvane::rasterTimerTimer() {
    guarded("rasterTimerTimer", [this] { m_station->rasterTimerTimer(); });
    ShowStationState();
}

void TFrmMain_orvane::OnPlateRecognised(int cameraId) {
    // The refresh below shows the state right after this call. Work on the plate that ends later
    // is shown through the callback given to setPlateHandled in CreateLanes.
    guarded("OnPlateRecognised", [this, cameraId] { m_station->OnPlateRecognised(cameraId); });
    ShowStationState();
}

// ---------------------------------------------------------------------------
// Admission and plate entry

void TFrmMain_orvane::AdmitPlateA(const QString& plate, const QString& picture, bool force, int camera) {
    // Capturing by reference is sound because guarded runs the body before it returns, while the
    // arguments still live. It would not be if the call were queued.
    guarded("AdmitPlateA", [&] { laneControl(1).AdmitPlate(plate, picture, force, camera); });
    ShowStationState();
}

void TFrmMain_orvane::AdmitPlateB(const QString& plate, const QString& picture, bool force, int camera) {
    guarded("AdmitPlateB", [&] { laneControl(2).AdmitPlate(plate, picture, force, camera); });
    ShowStationState();
}

void TFrmMain_orvane::edt_inputPlateKeyPress(int key) {
    // Both the main Return key and the keypad's Enter count. Any other key leaves the lane and the
    // screen untouched.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        guarded("edt_inputPlateKeyPress", [this] { laneControl(1).PlateKeyEnter(); });
        ShowStationState();
    }
}

void TFrmMain_orvane::edt_outputPlateKeyPress(int key) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        guarded("edt_outputPlateKeyPress", [this] { laneControl(2).PlateKeyEnter(); });
        ShowStationState();
    }
}

void TFrmMain_orvane::inputLikeTimerTimer() {
    guarded("inputLikeTimerTimer", [this] { laneControl(1).LikeTimerTick(); });
    ShowStationState();
}

void TFrmMain_orvane::outputLikeTimerTimer() {
    guarded("outputLikeTimerTimer", [this] { laneControl(2).LikeTimerTick(); });
    ShowStationState();
}

void TFrmMain_orvane::BtnCarInputClick() {
    // The handler can also be called without a click, so a hidden button must refuse here too.
    // isHidden() is true only when the button itself was hidden, not when merely its window is not
    // shown.
    if (BtnCarInput->isHidden()) {
        return;
    }
    guarded("BtnCarInputClick", [this] { laneControl(1).ChangePlate(); });
    ShowStationState();
}

void TFrmMain_orvane::BtnCarOutputClick() {
    if (BtnCarOutput->isHidden()) {
        return;
    }
    guarded("BtnCarOutputClick", [this] { laneControl(2).ChangePlate(); });
    ShowStationState();
}

// ---------------------------------------------------------------------------
// Reset, finish, leave and clear

void TFrmMain_orvane::ResetLaneA() {
    laneControl(1).ResetLane();
    ShowStationState();
}

void TFrmMain_orvane::ResetLaneB() {
    laneControl(2).ResetLane();
    ShowStationState();
}

void TFrmMain_orvane::FinishLaneA(bool force) {
    guarded("FinishLaneA", [this, force] { laneControl(1).FinishLane(force); });
    // Both lanes give the focus back to this one field, and do so even when finishing failed,
    // since the error was caught above.
    edt_carNo_input->setFocus();
    ShowStationState();
}

void TFrmMain_orvane::FinishLaneB(bool force) {
    guarded("FinishLaneB", [this, force] { laneControl(2).FinishLane(force); });
    edt_carNo_input->setFocus();
    ShowStationState();
}

void TFrmMain_orvane::cameraOnline(int cameraId) {
    guarded("cameraOnline", [this, cameraId] { m_station->OnCameraOnline(cameraId); });
    ShowStationState();
}

void TFrmMain_orvane::cameraOffline(int cameraId) {
    guarded("cameraOffline", [this, cameraId] { m_station->OnCameraOffline(cameraId); });
}

bool TFrmMain_orvane::OpenExitGate(int lane) {
    // True when the command went out; its acknowledgement is logged.
    const bool sent = guarded("OpenExitGate", [this, lane] { return laneControl(lane).OpenExitGate(); });
    ShowStationState();
    return sent;
}

bool TFrmMain_orvane::LeaveScaleA() {
    // As with the exit gate, an exception turns into false.
    const bool sent = guarded("LeaveScaleA", [this] { return laneControl(1).LeaveScale(); });
    ShowStationState();
    return sent;
}

bool TFrmMain_orvane::LeaveScaleB() {
    const bool sent = guarded("LeaveScaleB", [this] { return laneControl(2).LeaveScale(); });
    ShowStationState();
    return sent;
}

void TFrmMain_orvane::BtnDownAClick() {
    // Hidden while DownClick runs, to keep out a second click. It comes back after an error as
    // well, because guarded does not rethrow.
    BtnDownA->hide();
    // DownClick's result only passes through guarded and is dropped; the operator sees the outcome
    // through the refreshed screen.
    guarded("BtnDownAClick", [this] { return laneControl(1).DownClick(); });
    BtnDownA->show();
    edt_carNo_input->setFocus();
    ShowStationState();
}

void TFrmMain_orvane::BtnDownBClick() {
    BtnDownB->hide();
    guarded("BtnDownBClick", [this] { return laneControl(2).DownClick(); });
    BtnDownB->show();
    edt_carNo_input->setFocus();
    ShowStationState();
}

void TFrmMain_orvane::BtnClearAClick() {
    guarded("BtnClearAClick", [this] { laneControl(1).ClearLane(); });
    edt_carNo_input->setFocus();
    ShowStationState();
}

void TFrmMain_orvane::BtnClearBClick() {
    guarded("BtnClearBClick", [this] { laneControl(2).ClearLane(); });
    edt_carNo_input->setFocus();
    ShowStationState();
}

// ---------------------------------------------------------------------------
// Test buttons

void TFrmMain_orvane::BtnTestAClick() {
    guarded("BtnTestAClick", [this] { laneControl(1).TestWeightClick(); });
    ShowStationState();
}

void TFrmMain_orvane::BtnTestBClick() {
    guarded("BtnTestBClick", [this] { laneControl(2).TestWeightClick(); });
    ShowStationState();
}

// Takes a curtain number from 1 to 4; anything else would index outside the button array. The four
// handlers below pass just these values.
void TFrmMain_orvane::curtainClick(int curtain) {
    if (curtainButtons[curtain - 1]->isHidden()) {
        return;
    }
    // Curtains 1 and 2 belong to lane 1, 3 and 4 to lane 2. The number is not recounted per lane:
    // curtain 3 uses button index 2 and reaches lane 2 still as 3.
    laneControl(curtain <= 2 ? 1 : 2).CurtainTest(curtain);
    ShowStationState();
}

void TFrmMain_orvane::BtnG1Click() {
    curtainClick(1);
}
void TFrmMain_orvane::BtnG2Click() {
    curtainClick(2);
}
void TFrmMain_orvane::BtnG3Click() {
    curtainClick(3);
}
void TFrmMain_orvane::BtnG4Click() {
    curtainClick(4);
}

void TFrmMain_orvane::BtnGClick() {
    // A report whose button the station's configuration has hidden can't be started by calling the
    // handler directly.
    if (BtnG->isHidden()) {
        return;
    }
    guarded("BtnGClick", [this] { m_station->CurtainReport(); });
}
