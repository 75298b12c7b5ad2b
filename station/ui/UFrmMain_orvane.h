#pragma once
// The station's main screen: both weighbridge lanes, the video panels, the
// on-screen log and the status line. The lane state and the rules live in the
// GUI-free core (station/core); the form binds widgets to it, and the names
// the station's documentation uses stay as thin members that forward to it.

#include "devices/HDCameraControl.h"
#include "devices/UnitCarnoCamera.h"
#include "devices/UnitPLC_XinJe.h"
#include "platform/monitorcam/MonitorCameraSdk.h"
#include "platform/net/TcpClient.h"
#include "station/core/BillTicketPrint.h"
#include "station/core/DeviceIdentity.h"
#include "station/core/MainScreenState.h"
#include "station/core/StationAdapters.h"
#include "station/core/StationControl.h"
#include "station/ui/MainFormPorts.h"

#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class MonitorVideoView;
class PlatePreview;
class SpeechEngine;
class QTimer;
class StabilityLight;
class QTimer;
struct TITNFCMaterial;
struct TITWhDeliver;
struct TOVBaseWeight;
struct TOVBaseWeightDetail;
struct TVCarWeightInfo;
struct VersionDialogInput;
struct VersionDialogPorts;
struct WeightListContext;

namespace flows {
class LaneAFlows;
} // namespace flows

namespace Station {
class WeighingScreenPort;
class LaneControl;
class LaneWeighing;
class SettingsDialogFlow;
} // namespace Station

// What the main screen takes from outside; tests replace the registry and GUID.
struct MainFormDependencies {
    Station::IdentitySources identity = Station::SystemIdentitySources();
    // The monitor-camera layer the control is made with (tests pass a fake).
    std::function<std::unique_ptr<MonitorCam::MonitorCameraSdk>()> monitorCameraSdk = MonitorCam::createLinkSdk;
    // The port of the scale-reading service (tests serve it elsewhere).
    int scaleServicePort = 44444;
    // The further back-ends' clients, handed their servers and logins at each back-end load.
    Station::KestromBackend::FurtherServerSink furtherServers;
};

class TFrmMain_orvane final : public QWidget, public UnitCarnoCamera::PlateMessageTarget {
    Q_OBJECT
public:
    explicit TFrmMain_orvane(MainFormDependencies deps = MainFormDependencies(), QWidget* parent = nullptr);
    ~TFrmMain_orvane() override;

    Station::MainScreenState& core() { return m_core; }
    const Station::MainScreenState& core() const { return m_core; }
    Station::Lane& laneA() { return m_core.input; }
    Station::Lane& laneB() { return m_core.output; }
    // The light-curtain PLC (nullptr after FormDestroy) and the TCP client it borrows.
    TPLC_XinJe* plc() { return m_plc.get(); }
    TcpClient* plcClient() { return &IdTCPClient1; }

    // Fields other screens read through the global instance.
    bool kioskMode() const { return m_core.kioskMode; }
    const Station::FormatSettings& fmtSettings() const { return m_core.fmtSettings; }
    const QString& versionText() const { return m_core.versionText; }
    const QString& appKey() const { return m_core.appKey; }
    const QString& machineCode() const { return m_core.settings.machineCode; }
    const QString& postServerUrl() const { return m_core.settings.postServerUrl; }
    const QString& postServerEnabled() const { return m_core.settings.postServerEnabled; }
    bool voiceReady() const { return m_core.voiceReady; }

    // On-screen log: newest line on top, prefixed "yy-MM-dd HH:mm "; every
    // line also goes to the day file appKey + "_memo", whatever the debug switch.
    void MemoLog(const QString& text);

    // Speaks the text on the form's own engine without waiting; a text still
    // being spoken is cut off first. Without an engine nothing is spoken.
    // Always True.
    bool VoiceSpeak(const QString& text);
    // An announcement: on-screen log, speech, and line 1 of the LED screens of
    // the lane's open plate cameras (lane 0 both lanes, 1 lane A's cameras 1
    // and 11, 2 lane B's cameras 2 and 12; other lanes no LED screen).
    // Returns VoiceSpeak's answer.
    bool AnnounceLane(const QString& text, int lane);
    // The touch boxes, modal: yes/no on one line, yes/no on several lines, OK.
    bool AskYesNo(const QString& text);
    bool AskYesNo3(const QString& text);
    void ShowOkMessage(const QString& text);
    // True without asking when the configuration item operatePWD is "0";
    // otherwise the password keypad, which confirms only a password whose
    // stored form is `expected` (UnitOrvane::ReprintPwd).
    bool AskOperatorPassword(const QString& expected);

    // Reads (0), writes (1) or deletes (2) all settings; 3 to 5 count as 0 to
    // 2. A file error is logged and reported as False; it never ends the program.
    bool LoadSaveSettings(int mode);

    // The answer of the close query: only the exit button lets the station close.
    bool FormCloseQuery() const { return m_core.canClose; }
    void setCanClose(bool on) { m_core.canClose = on; }

    // A second start asked for the window: minimise, show maximised, raise, activate.
    void BringToFront();
    // The window starts maximised.
    void ShowMaximisedOnScreen();

    // Shows a lane's state (plates, phase, weight, stability light, curtain
    // buttons) in its widgets.
    void ShowLaneState(int lane);

    // Applies the video-panel rule to the four panels (also after each device connection).
    void LayoutVideoPanels();

    // Lines kept in the on-screen log; older lines drop off the bottom.
    static constexpr int MemoLineLimit = 3000;

    // Widgets, owned by the form, named as the station's screens name them.
    QFrame* RzPanel_Top = nullptr;
    std::array<QFrame*, 4> videoPanels{}; // RzPanel_TopLeft, RzPanel_TopMidLeft, RzPanel_TopMidRight, RzPanel_TopRight
    std::array<QFrame*, 4> carPanels{};   // carPanel1 … carPanel4
    std::array<PlatePreview*, 4> carPreviews{}; // the plate cameras' live views, filling carPanel1 … carPanel4
    std::array<QFrame*, 4> monitorPanels{};     // monitorPanel1 … monitorPanel4
    // The monitor cameras' live video, filling monitorPanel1 … monitorPanel4.
    std::array<MonitorVideoView*, 4> monitorViews{};
    QFrame* RzPanel_Mid = nullptr;
    QFrame* RzPanel_MidLeft = nullptr;
    QFrame* RzPanel_MidRight = nullptr;

    QLineEdit* edt_carNo_input = nullptr;
    QLineEdit* edt_carNo_output = nullptr;
    QLineEdit* edt_inputPlate = nullptr;
    QLineEdit* edt_outputPlate = nullptr;
    QLabel* lbl_inputPlate = nullptr;
    QLabel* lbl_outputPlate = nullptr;
    QLabel* StaticText_AutoGetWeight = nullptr;
    QLabel* StaticText_AutoGetWeight2 = nullptr;
    StabilityLight* Shape1 = nullptr;
    StabilityLight* Shape2 = nullptr;

    // Lane buttons.
    QPushButton* BtnWeightA = nullptr;
    QPushButton* BtnWeightB = nullptr;
    QPushButton* BtnWeightPasswordA = nullptr;
    QPushButton* BtnWeightPasswordB = nullptr;
    QPushButton* BtnCarInput = nullptr;
    QPushButton* BtnCarOutput = nullptr;
    QPushButton* BtnDownA = nullptr;
    QPushButton* BtnDownB = nullptr;
    QPushButton* BtnClearA = nullptr;
    QPushButton* BtnClearB = nullptr;
    QPushButton* BtnPrintBDA = nullptr;
    QPushButton* BtnPrintBDB = nullptr;
    QPushButton* BtnTestA = nullptr;
    QPushButton* BtnTestB = nullptr;
    QPushButton* BtnImage = nullptr;
    QPushButton* BtnG = nullptr;
    std::array<QPushButton*, 4> curtainButtons{}; // BtnG1 … BtnG4
    QPushButton* BtnLeave = nullptr;
    QPushButton* BtnLeaveRight = nullptr;

    // Status line, log and list bar.
    QLabel* edt_time = nullptr;
    QLabel* edt_MachineCode = nullptr;
    QLabel* edt_msg = nullptr;
    QPushButton* BtnRefresh = nullptr;
    QPushButton* BtnClose = nullptr;
    QPushButton* BtnList = nullptr;
    QPlainTextEdit* edt_memo = nullptr;
    QLabel* msgPanel = nullptr;
    QFrame* RzPanel_List = nullptr;

    // The hidden flows' buttons in the list bar.
    QPushButton* BtnNFC = nullptr;
    QPushButton* BtnBaseClassWeigh = nullptr;
    QPushButton* BtnRepeat = nullptr;
    QPushButton* BtnNFCShip = nullptr;
    QPushButton* BtnNFCCheck = nullptr;
    QPushButton* BtnShipOutside2 = nullptr;

    // A plate camera's message: its latest event is in the camera object.
    void plateMessage(int cameraId) override { OnPlateRecognised(cameraId); }
    // A plate camera came on line: an exit barrier that waits for it opens,
    // its view shows it on line.
    void cameraOnline(int cameraId) override;
    // A plate camera went off line: its view shows it off line.
    void cameraOffline(int cameraId) override;

    // ---- Weighing: pre-check and snapshots, bill weighing, bill tickets (UFrmMain_orvane_weigh.cpp) ----

    // The weighing of both lanes on the lanes' ports, the station's ticket
    // print, the weigh and reprint buttons and the lanes' automatic weighing
    // timers (inputTimer, outputTimer; the reload arms them); called once the
    // lane controls and timers exist. The lanes' talk and timer ports serve
    // the ticket print too.
    void WireWeighing(Station::LaneControl& laneA, Station::LaneControl& laneB, QTimer* weighTimerA,
                      QTimer* weighTimerB);
    // Starts the office for the tickets in the background once the window is shown.
    void StartOfficeWarmUp();
    // The weighing of lane 1 or 2; nullptr until wired.
    Station::LaneWeighing* weighing(int lane);

    bool PrecheckLaneA(const QString& arriveType);
    bool PrecheckLaneB(const QString& arriveType);
    void UploadSnapshotsA(std::function<void(bool)> done);
    void UploadSnapshotsB(std::function<void(bool)> done);
    void BillWeighLaneA(const QString& arriveType, bool check, std::function<void(bool)> done = {});
    void BillWeighLaneB(const QString& arriveType, bool check, std::function<void(bool)> done = {});
    // The ticket of an entry (reprint: with the reprint mark); done receives
    // the result once the ticket is made (after a ticket being made, if any).
    void PrintBillTicket(const TVCarWeightInfo& entry, bool reprint, Station::BillTicketPrint::Reported done = {});

    // Handlers of inputTimer ("aInterval") and outputTimer ("bInterval").
    void inputTimerTimer();
    void outputTimerTimer();
    void BtnWeightAClick();
    void BtnWeightBClick();
    void BtnWeightPasswordAClick();
    void BtnWeightPasswordBClick();
    void BtnPrintBDAClick();
    void BtnPrintBDBClick();

private:
    class WeighingScreen;
    struct WeighingParts;
    WeighingParts& weighingParts();
    std::shared_ptr<WeighingParts> m_weighing; // made here, freed where the type is complete
    // ---- end of weighing ----

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The widgets of one lane panel.
    struct LaneWidgets {
        QLineEdit* carNo = nullptr;
        QLineEdit* plate = nullptr;
        QLabel* phase = nullptr;
        QLabel* weight = nullptr;
        StabilityLight* light = nullptr;
        QPushButton* curtainLeft = nullptr;
        QPushButton* curtainRight = nullptr;
    };

    void buildWidgets();
    void buildLanePanel(QFrame* panel, const Station::LaneDescription& d);
    QFrame* buildBottomBar();

    void FormCreate();
    void FormShow();
    void FormClose();
    void FormDestroy();
    void FormResize();
    void RzPanel_TopResize() { LayoutVideoPanels(); }
    void RzPanel_MidResize();
    void RzPanel_ListResize();
    void edt_msgResize();
    void placeCameraViews(int panel);

    // Resolves and stores the identity; returns where it is kept, for the start-up log.
    QString ResolveDeviceIdentity();
    void StartSpeech();
    void ApplyKioskMode();

    // Device and back-end steps of the start that the device layers fill in.
    void CreatePlc();                     // the light-curtain PLC object
    void StartPlateCameras();             // camera SDK and the six plate cameras; previews go to carPanelN
    void StoreDeviceCode();               // machineCode into the current device record
    void CreateMonitorCameras();          // monitor-camera settings and control
    void ReloadConfiguration();           // lanes cleared, devices connected, back-end loaded, timers started
    void StopMonitorCameras();            // all monitor-camera channels, on close
    void ReleaseDevices();                // PLC, monitor cameras, plate cameras and their SDK
    void OnPlateRecognised(int cameraId); // a plate event of the camera with that id

    Station::MainScreenState m_core;
    MainFormDependencies m_deps;
    TcpClient IdTCPClient1; // the TCP client the PLC object borrows
    std::unique_ptr<TPLC_XinJe> m_plc;
    std::unique_ptr<SpeechEngine> m_voice;
    std::array<LaneWidgets, 2> m_laneWidgets{};
    std::array<int, 4> m_plateHeights{}; // plate view height per video panel; -1 until the rule sets it
    bool m_created = false;

    // ---- Lanes: reload, device connection, scale reading, plate events,
    // admission and retries, light curtains, reset, leave and clear
    // (UFrmMain_orvane_lanes.cpp). The routines live in the core's
    // StationControl and LaneControl; these members keep the station's names.
public:
    Station::StationControl& station() { return *m_station; }
    Station::LaneControl& laneControl(int lane) { return m_station->lane(lane); }
    int scaleServicePort() const { return m_deps.scaleServicePort; }
    const Station::KestromBackend::FurtherServerSink& furtherServers() const { return m_deps.furtherServers; }
    // Both lanes, the status line and the lane buttons as the core holds them.
    void ShowStationState();

    // The station's timers (off until the reload) and the lanes' look-up retry timers (10 s).
    QTimer* weightTimer = nullptr;
    QTimer* rasterTimer = nullptr;
    QTimer* cameraTimer = nullptr;
    QTimer* inputTimer = nullptr;
    QTimer* outputTimer = nullptr;
    QTimer* inputLikeTimer = nullptr;
    QTimer* outputLikeTimer = nullptr;

    void weightTimerTimer();
    void rasterTimerTimer();
    void cameraTimerTimer();
    void inputLikeTimerTimer();
    void outputLikeTimerTimer();

    void AdmitPlateA(const QString& plate, const QString& picture, bool force, int camera);
    void AdmitPlateB(const QString& plate, const QString& picture, bool force, int camera);
    void edt_inputPlateKeyPress(int key);
    void edt_outputPlateKeyPress(int key);
    void BtnCarInputClick();
    void BtnCarOutputClick();

    void ResetLaneA();
    void ResetLaneB();
    void FinishLaneA(bool force);
    void FinishLaneB(bool force);
    bool OpenExitGate(int lane);
    bool LeaveScaleA();
    bool LeaveScaleB();
    void BtnDownAClick();
    void BtnDownBClick();
    void BtnClearAClick();
    void BtnClearBClick();

    void BtnTestAClick();
    void BtnTestBClick();
    void BtnG1Click();
    void BtnG2Click();
    void BtnG3Click();
    void BtnG4Click();
    void BtnGClick();

    void BtnRefreshClick();
    void ConnectDevices(int reason);
    void LoadBackendDevice();
    // While the device record has no number: the back-end load again, at most once a minute.
    bool LoadDeviceRecordAgain();

private:
    void CreateLanes();
    void WireLaneButtons();
    void curtainClick(int curtain);

    std::unique_ptr<MainFormPorts::Set> m_lanePorts;
    std::unique_ptr<Station::StationControl> m_station;

    // ---- Staff: exit, weight list, picture test and the version dialog
    // (UFrmMain_orvane_list.cpp) ----
public:
    // 退出: the operator password, the question while a lane holds an
    // unweighed truck, then the station ends.
    void BtnCloseClick();
    // 过磅单列表: the operator password, then the weight list.
    void BtnListClick();
    // 图: uploads Log/1.jpg and shows the address the back-end gave it.
    void BtnImageClick();
    // The device number's double-click: the version dialog; when the operator
    // agreed there to end the station for the update, it ends after the
    // password and, while a lane holds a truck, the question.
    void edt_MachineCodeDblClick();

    // What the weight list and the version dialog are opened with.
    WeightListContext weightListContext();
    VersionDialogInput versionDialogInput() const;
    VersionDialogPorts versionDialogPorts();

    // A signal asked the station to end (a service manager's stop, Ctrl+C, a
    // lost session): it ends as 退出 does once answered, also from inside an
    // open box.
    void EndStationOnSignal(const QString& signalName);

private:
    void WireStaffButtons();
    void EndStation();
    // ---- end of staff ----

    // ---- Card, transfer and ship flows of lane A (UFrmMain_orvane_flows.cpp). The flows live in
    // flows::LaneAFlows; these members keep the station's names.
public:
    // Lane A's flows; nullptr until the weighing is wired.
    flows::LaneAFlows* laneAFlows();

    // The business types the flows compare and write.
    const QString& arriveTypeInsideWeigh() const { return m_core.arriveTypeInsideWeigh; }
    const QString& arriveTypeCarRepeat() const { return m_core.arriveTypeCarRepeat; }
    const QString& arriveTypeShipIron() const { return m_core.arriveTypeShipIron; }
    const QString& arriveTypeStockTransfer() const { return m_core.arriveTypeStockTransfer; }
    const QString& arriveTypeShipOutside() const { return m_core.arriveTypeShipOutside; }
    const QString& arriveTypeShipSale() const { return m_core.arriveTypeShipSale; }
    const QString& arriveTypeInsideIssue2() const { return m_core.arriveTypeInsideIssue2; }

    // The card weighing of lane A's truck now; a weighing without a card
    // reports through done once its snapshots are up.
    void RecordWeighLaneA(const QString& arriveType, const QString& nfcId, const QString& nfcUuid,
                          const QString& isTare, TITNFCMaterial* card, bool strict, std::function<void(bool)> done);
    static bool IsInternalPlate(const QString& plate);
    void CheckDeliveryNote(const QString& plate, const QString& tMark, bool speak, QString& answer);
    bool InsideWeighArriveLaneA(TOVBaseWeight& weigh, TITNFCMaterial& card, bool strict);
    bool InsideWeighLeaveLaneA(TOVBaseWeight& weigh, TITNFCMaterial& card, bool strict);
    bool CarIronArriveLaneA(TOVBaseWeight& weigh, TITWhDeliver& deliver, bool strict);
    bool ScrapLeaveLaneA(TOVBaseWeight& weigh, TOVBaseWeightDetail& detail, bool strict);

    // 内转刷卡: the vehicle card form for lane A's truck.
    void BtnNFCClick();
    // 班次称皮: the shift tare form for lane A's truck.
    void BtnBaseClassWeighClick();
    bool ShipIronArriveLaneA(TOVBaseWeight& weigh, TITNFCMaterial& card, bool strict);
    bool ShipIronLeaveLaneA(TOVBaseWeight& weigh, TITNFCMaterial& card, bool strict);
    bool ShipSaleArriveLaneA(TOVBaseWeight& weigh, TITNFCMaterial& card, bool strict);
    bool ShipSaleLeaveLaneA(TOVBaseWeight& weigh, TITNFCMaterial& card, bool strict);
    bool InsideIssueArriveLaneA(TOVBaseWeight& weigh, TITNFCMaterial& card, bool strict);
    bool InsideIssueLeaveLaneA(TOVBaseWeight& weigh, TITNFCMaterial& card, bool strict);
    // 船刷卡: the ship card form for lane A's truck.
    void BtnNFCShipClick();
    // 解绑收料: the card check form.
    void BtnNFCCheckClick();
    // 外船过磅: the outside-ship form, or the second weighing of an outside ship.
    void BtnShipOutside2Click();
    // 重车复磅: the re-weighing of lane A's loaded truck.
    void BtnRepeatClick();

private:
    struct FlowParts;
    void WireFlows(Station::LaneWeighing& laneA, Station::WeighingScreenPort& screen, Station::BillTicketPrint* office);
    std::shared_ptr<FlowParts> m_flows; // made here, freed where the type is complete
    // ---- end of flows ----

    // ---- Settings: hot keys and settings dialogs (UFrmMain_orvane_staff.cpp). The rules live in the
    // core's SettingsDialogFlow; the dialogs are TFrmConfig_carCamera, TFrmConfig_orvane and TFrmWeightUrl.
public:
    // The form's key handler, run for every key typed in the form before its
    // controls: Ctrl+Q, W, E and T open the settings dialogs 1, 2, 3 and 4,
    // Ctrl+P reprints the lanes that hold a truck (lane A first). The key is
    // not consumed; errors are logged and go no further.
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift);
    Station::SettingsDialogFlow& settingsDialogs();
    // Runs while settings wait for free lanes; applies them once both are free.
    QTimer* settingsApplyTimer = nullptr;
    static constexpr int SettingsApplyCheckMs = 1000;

private:
    class SettingsDialogScreen;
    struct SettingsDialogParts;
    void WireSettingsDialogs();
    void OpenSettingsDialog(int which);
    void settingsApplyTimerTimer();
    std::shared_ptr<SettingsDialogParts> m_settingsDialogs; // made here, freed where the type is complete
    // ---- end of settings ----
};

// The single main screen of the program.
inline TFrmMain_orvane* FrmMain_orvane = nullptr;
