/*
 * Builds and runs the main window of a two-lane weighing station. The constructor makes the
 * widgets first and then runs FormCreate, whose steps set defaults, load settings, settle the
 * device identity and start speech and cameras; later steps use what earlier ones put into m_core.
 * ShowLaneState copies a lane from m_core to its widgets, while typing in a plate field goes the
 * other way. Several panels have no layout and are placed by hand when their resize events reach
 * eventFilter. A close must pass FormCloseQuery, and the destructor releases the devices.
 */
#include "station/ui/UFrmMain_orvane.h"

#include "backend/UnitKestrom_tickets.h"
#include "backend/UnitOrvane.h"
#include "foundation/UMyUtils.h"
#include "foundation/velkLogUnit.h"
#include "foundation/velkToolUnit.h"
#include "platform/app/AppPaths.h"
#include "platform/clock/Clock.h"
#include "platform/registry/Registry.h"
#include "platform/speech/SpeechEngine.h"
#include "station/core/MainScreenLayout.h"
#include "station/core/Prompts.h"
#include "station/ui/MonitorVideoView.h"
#include "station/ui/PlatePreview.h"
#include "station/ui/StabilityLight.h"
#include "station/ui/StationFont.h"
#include "station/ui/UFrmChoiseMessage.h"
#include "station/ui/UFrmChoiseMessage3.h"
#include "station/ui/UFrmOKMessage.h"
#include "station/ui/UFrmPasswordUpdate.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include <exception>

namespace {

// The parent owns the new frame and deletes it, so the form keeps plain pointers and frees nothing
// itself. The same holds for the two helpers below.
QFrame* panel(QWidget* parent, const QString& name) {
    auto* p = new QFrame(parent);
    p->setObjectName(name);
    p->setFrameShape(QFrame::StyledPanel);
    return p;
}

QPushButton* button(QWidget* parent, const QString& name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    // A mouse click does not take the focus, so the keyboard stays with the field the operator was
    // typing in.
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

QLabel* label(QWidget* parent, const QString& name, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

// Works on a copy of the button's own palette, so the other colours stay as they were.
void setTextColor(QPushButton* b, const QColor& color) {
    QPalette p = b->palette();
    p.setColor(QPalette::ButtonText, color);
    b->setPalette(p);
}

} // namespace

TFrmMain_orvane::TFrmMain_orvane(MainFormDependencies deps, QWidget* parent)
    : QWidget(parent), m_deps(std::move(deps)) {
    setObjectName(Station::MainFormName);
    setWindowTitle(Station::MainWindowCaption);
    setFont(stationFont(20));
    // -1 means that no plate height has been set; placeCameraViews then uses its default split.
    // Filled before the widgets exist, so no placement can read an unset value.
    m_plateHeights.fill(-1);
    buildWidgets();
    CreateLanes();
    WireStaffButtons();
    WireSettingsDialogs();
    // Set before FormCreate, so code reached from the start steps can already find the form
    // through the global pointer.
    FrmMain_orvane = this;
    FormCreate();
    // Set last, so it marks a form whose start steps have run to the end.
    m_created = true;
}

TFrmMain_orvane::~TFrmMain_orvane() {
    FormDestroy();
    // Clears the pointer only if it still names this form; a form created later may have taken it
    // over.
    if (FrmMain_orvane == this) {
        FrmMain_orvane = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Widgets

void TFrmMain_orvane::buildWidgets() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(2);

    // Video area: four panels side by side, each a plate view above a monitor view.
    RzPanel_Top = panel(this, QStringLiteral("RzPanel_Top"));
    // This panel has no layout. Its resize events go to eventFilter, which has the four video
    // panels placed again.
    RzPanel_Top->installEventFilter(this);
    const QStringList videoNames{QStringLiteral("RzPanel_TopLeft"), QStringLiteral("RzPanel_TopMidLeft"),
                                 QStringLiteral("RzPanel_TopMidRight"), QStringLiteral("RzPanel_TopRight")};
    for (int i = 0; i < 4; ++i) {
        videoPanels[i] = panel(RzPanel_Top, videoNames[i]);
        videoPanels[i]->installEventFilter(this);
        carPanels[i] = panel(videoPanels[i], QStringLiteral("carPanel%1").arg(i + 1));
        carPreviews[i] = new PlatePreview(carPanels[i]);
        monitorPanels[i] = panel(videoPanels[i], QStringLiteral("monitorPanel%1").arg(i + 1));
        monitorViews[i] = new MonitorVideoView(monitorPanels[i]);
        for (QFrame* view : {carPanels[i], monitorPanels[i]}) {
            // A child widget does not paint its palette's Window colour by itself; without this
            // the dark background set below would not show.
            view->setAutoFillBackground(true);
            QPalette p = view->palette();
            p.setColor(QPalette::Window, QColor(24, 24, 24));
            view->setPalette(p);
        }
    }
    root->addWidget(RzPanel_Top);

    // Lanes.
    RzPanel_Mid = panel(this, QStringLiteral("RzPanel_Mid"));
    RzPanel_Mid->installEventFilter(this);
    RzPanel_MidLeft = panel(RzPanel_Mid, QStringLiteral("RzPanel_MidLeft"));
    RzPanel_MidRight = panel(RzPanel_Mid, QStringLiteral("RzPanel_MidRight"));
    buildLanePanel(RzPanel_MidLeft, Station::LaneDescription::A());
    buildLanePanel(RzPanel_MidRight, Station::LaneDescription::B());
    // RzPanel_Mid has no layout to report its children's needs, so the taller lane panel sets the
    // minimum. With hints of 150 and 140 it is 150.
    RzPanel_Mid->setMinimumHeight(
        std::max(RzPanel_MidLeft->sizeHint().height(), RzPanel_MidRight->sizeHint().height()));
    root->addWidget(RzPanel_Mid);

    // On-screen log.
    edt_memo = new QPlainTextEdit(this);
    edt_memo->setObjectName(QStringLiteral("edt_memo"));
    edt_memo->setReadOnly(true);
    // Nobody edits the log, and an undo history would keep every line ever
    // shown, and every line trimmed, for as long as the station runs.
    edt_memo->setUndoRedoEnabled(false);
    edt_memo->setFont(stationFont(18));
    edt_memo->setFocusPolicy(Qt::NoFocus);
    // The stretch of 1 gives the log the height that the other parts leave over.
    root->addWidget(edt_memo, 1);

    root->addWidget(buildBottomBar());

    // Progress panel, shown over the form while the back-end is loaded.
    msgPanel = label(this, QStringLiteral("msgPanel"), QString());
    // Not part of the layout: resizeEvent places it. Being created after its siblings, it is
    // stacked above them when shown.
    msgPanel->setAlignment(Qt::AlignCenter);
    msgPanel->setFont(stationFont(28, true));
    msgPanel->setAutoFillBackground(true);
    msgPanel->setFrameShape(QFrame::Box);
    msgPanel->hide();
}

// Builds either lane from its description, so both get the same grid and differ in names, captions
// and a few buttons. The end of the method stores the widgets twice: in m_laneWidgets for access
// by lane number, and in the form's named members.
void TFrmMain_orvane::buildLanePanel(QFrame* lanePanel, const Station::LaneDescription& d) {
    const bool a = d.number == 1;
    const QString L(d.letter);
    const QString prefix = d.fieldPrefix;

    auto* grid = new QGridLayout(lanePanel);
    grid->setContentsMargins(8, 6, 8, 6);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);

    auto* carNo = new QLineEdit(lanePanel);
    carNo->setObjectName(QStringLiteral("edt_carNo_") + prefix);
    carNo->setReadOnly(true);
    carNo->setFont(stationFont(30, true));
    auto* plate = new QLineEdit(lanePanel);
    plate->setObjectName(QStringLiteral("edt_") + prefix + QStringLiteral("Plate"));
    plate->setFont(stationFont(30, true));
    auto* phase = label(lanePanel, QStringLiteral("lbl_") + prefix + QStringLiteral("Plate"), QString());
    phase->setFont(stationFont(28, true));
    phase->setStyleSheet(QStringLiteral("color: rgb(200, 0, 0);"));
    auto* weight =
        label(lanePanel, a ? QStringLiteral("StaticText_AutoGetWeight") : QStringLiteral("StaticText_AutoGetWeight2"),
              QString());
    weight->setFont(stationFont(44, true));
    weight->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    weight->setMinimumWidth(260);
    weight->setStyleSheet(QStringLiteral("color: rgb(0, 0, 160);"));
    auto* light = new StabilityLight(lanePanel);
    light->setObjectName(a ? QStringLiteral("Shape1") : QStringLiteral("Shape2"));

    grid->addWidget(new QLabel(QStringLiteral("地") + L + QStringLiteral("当前车牌"), lanePanel), 0, 0);
    grid->addWidget(carNo, 0, 1);
    grid->addWidget(phase, 0, 2, 1, 2);
    grid->addWidget(new QLabel(L + QStringLiteral("车牌"), lanePanel), 1, 0);
    grid->addWidget(plate, 1, 1);
    grid->addWidget(weight, 1, 2);
    grid->addWidget(light, 1, 3, Qt::AlignCenter);
    grid->setColumnStretch(1, 1);

    auto* buttons = new QHBoxLayout();
    auto* weigh = button(lanePanel, QStringLiteral("BtnWeight") + L, L + QStringLiteral("称重"));
    auto* weighPassword = button(lanePanel, QStringLiteral("BtnWeightPassword") + L, QStringLiteral("密码"));
    auto* changePlate =
        button(lanePanel, a ? QStringLiteral("BtnCarInput") : QStringLiteral("BtnCarOutput"), QStringLiteral("改车牌"));
    auto* down = button(lanePanel, QStringLiteral("BtnDown") + L, QStringLiteral("下") + L + QStringLiteral("磅"));
    auto* clear = button(lanePanel, QStringLiteral("BtnClear") + L, QStringLiteral("清"));
    auto* reprint = button(lanePanel, QStringLiteral("BtnPrintBD") + L, QStringLiteral("补打"));
    auto* test = button(lanePanel, QStringLiteral("BtnTest") + L, QStringLiteral("地") + L);
    auto* curtainLeft =
        button(lanePanel, QStringLiteral("BtnG%1").arg(d.leftCurtain), L + QStringLiteral("光%1").arg(d.leftCurtain));
    auto* curtainRight =
        button(lanePanel, QStringLiteral("BtnG%1").arg(d.rightCurtain), L + QStringLiteral("光%1").arg(d.rightCurtain));
    for (QPushButton* b : {weigh, weighPassword, changePlate, down, clear, reprint, test, curtainLeft, curtainRight}) {
        buttons->addWidget(b);
    }
    setTextColor(down, Qt::blue);
    // Curtain numbers start at 1 and the array at 0, so curtain 2 goes to slot 1. The two lanes
    // together must fill the whole array with distinct numbers, because FormCreate uses each slot
    // without a null test.
    curtainButtons[d.leftCurtain - 1] = curtainLeft;
    curtainButtons[d.rightCurtain - 1] = curtainRight;
    if (a) {
        // These two buttons exist once on the form and sit in lane A's row.
        BtnImage = button(lanePanel, QStringLiteral("BtnImage"), QStringLiteral("图"));
        BtnG = button(lanePanel, QStringLiteral("BtnG"), QStringLiteral("光"));
        buttons->addWidget(BtnImage);
        buttons->addWidget(BtnG);
        // Leave buttons of the design: hidden, and nothing shows them.
        BtnLeave = button(lanePanel, QStringLiteral("BtnLeave"), QStringLiteral("下地磅"));
        BtnLeaveRight = button(lanePanel, QStringLiteral("BtnLeaveRight"), QStringLiteral("右下"));
        BtnLeave->hide();
        BtnLeaveRight->hide();
    } else {
        // Lane B's password weighing is hidden in the design.
        weighPassword->hide();
    }
    buttons->addStretch(1);
    grid->addLayout(buttons, 2, 0, 1, 4);

    // Lane 1 goes to slot 0 and lane 2 to slot 1; ShowLaneState finds the widgets by the same
    // rule.
    m_laneWidgets[d.number - 1] = LaneWidgets{carNo, plate, phase, weight, light, curtainLeft, curtainRight};

    // The waiting plate can be typed; the core holds what the field shows.
    Station::Lane& lane = m_core.lane(d.number);
    // textEdited fires for typing and not for setText, so a refresh by ShowLaneState is not
    // written back to the core. The lambda keeps a reference, so the lane must stay at the same
    // place inside m_core while the field can be edited.
    connect(plate, &QLineEdit::textEdited, this, [&lane](const QString& text) { lane.waitingPlate = text; });

    if (a) {
        edt_carNo_input = carNo;
        edt_inputPlate = plate;
        lbl_inputPlate = phase;
        StaticText_AutoGetWeight = weight;
        Shape1 = light;
        BtnWeightA = weigh;
        BtnWeightPasswordA = weighPassword;
        BtnCarInput = changePlate;
        BtnDownA = down;
        BtnClearA = clear;
        BtnPrintBDA = reprint;
        BtnTestA = test;
    } else {
        edt_carNo_output = carNo;
        edt_outputPlate = plate;
        lbl_outputPlate = phase;
        StaticText_AutoGetWeight2 = weight;
        Shape2 = light;
        BtnWeightB = weigh;
        BtnWeightPasswordB = weighPassword;
        BtnCarOutput = changePlate;
        BtnDownB = down;
        BtnClearB = clear;
        BtnPrintBDB = reprint;
        BtnTestB = test;
    }
}

QFrame* TFrmMain_orvane::buildBottomBar() {
    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("StatusBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);

    RzPanel_List = panel(bar, QStringLiteral("RzPanel_List"));
    RzPanel_List->installEventFilter(this);
    BtnRefresh = button(RzPanel_List, QStringLiteral("BtnRefresh"), QStringLiteral("刷新"));
    BtnList = button(RzPanel_List, QStringLiteral("BtnList"), QStringLiteral("过磅单列表"));
    BtnNFC = button(RzPanel_List, QStringLiteral("BtnNFC"), QStringLiteral("内转刷卡"));
    BtnBaseClassWeigh = button(RzPanel_List, QStringLiteral("BtnBaseClassWeigh"), QStringLiteral("班次称皮"));
    BtnRepeat = button(RzPanel_List, QStringLiteral("BtnRepeat"), QStringLiteral("重车复磅"));
    BtnNFCShip = button(RzPanel_List, QStringLiteral("BtnNFCShip"), QStringLiteral("船刷卡"));
    BtnNFCCheck = button(RzPanel_List, QStringLiteral("BtnNFCCheck"), QStringLiteral("解绑收料"));
    BtnShipOutside2 = button(RzPanel_List, QStringLiteral("BtnShipOutside2"), QStringLiteral("外船过磅"));
    // The buttons are placed by hand from left to right with gaps of 8. With widths of 100 and
    // 150, BtnRefresh starts at 10 and BtnList at 10 + 100 + 8 = 118.
    int x = 10;
    for (QPushButton* b :
         {BtnRefresh, BtnList, BtnNFC, BtnBaseClassWeigh, BtnRepeat, BtnNFCShip, BtnNFCCheck, BtnShipOutside2}) {
        b->resize(b->sizeHint().width() + 16, b->sizeHint().height() + 6);
        b->move(x, 10);
        // The panel ends 10 beyond BtnList, in the same example at 118 + 150 + 10 = 278. The
        // buttons after it lie past the panel's edge and are clipped; FormCreate also hides them.
        // Changing the order of the list therefore changes the panel's width.
        if (b == BtnList) {
            RzPanel_List->setFixedWidth(x + b->width() + 10);
        }
        x += b->width() + 8;
    }
    // 10 above and 10 below the button, matching the y of 10 used in the loop.
    const int barHeight = BtnRefresh->height() + 20;
    RzPanel_List->setFixedHeight(barHeight);
    row->addWidget(RzPanel_List);

    edt_time = label(bar, QStringLiteral("edt_time"), QString());
    edt_time->setFrameShape(QFrame::StyledPanel);
    edt_time->setMinimumWidth(200);
    edt_MachineCode = label(bar, QStringLiteral("edt_MachineCode"), QString());
    edt_MachineCode->setFrameShape(QFrame::StyledPanel);
    edt_MachineCode->setMinimumWidth(320);
    edt_msg = label(bar, QStringLiteral("edt_msg"), QString());
    edt_msg->setFrameShape(QFrame::StyledPanel);
    // BtnClose is a child lying on top of this label. The right margin of 144 keeps the text clear
    // of the button, which is 120 wide.
    edt_msg->setContentsMargins(4, 0, 144, 0);
    // The label has no layout for its button, so eventFilter moves BtnClose when the label changes
    // size.
    edt_msg->installEventFilter(this);
    BtnClose = button(edt_msg, QStringLiteral("BtnClose"), QStringLiteral("退出"));
    BtnClose->resize(120, BtnRefresh->height());
    for (QLabel* l : {edt_time, edt_MachineCode, edt_msg}) {
        l->setFixedHeight(barHeight);
    }
    row->addWidget(edt_time);
    row->addWidget(edt_MachineCode);
    row->addWidget(edt_msg, 1);
    return bar;
}

// ---------------------------------------------------------------------------
// Life cycle

void TFrmMain_orvane::FormCreate() {
    // 1. Program constants (the core starts with them), debug log on, close refused.
    velkLogUnit::SetLogDebugEnabled(true);
    m_core.kioskMode = false;
    m_core.speechOn = true;
    m_core.canClose = false;
    m_core.fmtSettings = Station::FormatSettings();

    // 2. The light-curtain PLC.
    CreatePlc();

    // 3. Plate cameras.
    StartPlateCameras();

    // 4. Defaults of every setting and of the curtains.
    Station::ApplyDefaults(m_core.settings);
    // State and latch are reset together because ShowLaneState works out a button's colour from
    // the pair.
    for (Station::Lane* lane : {&m_core.input, &m_core.output}) {
        lane->leftCurtainState = lane->rightCurtainState = QStringLiteral("0");
        lane->leftCurtainLatch = lane->rightCurtainLatch = QStringLiteral("0");
    }
    for (QPushButton* b : curtainButtons) {
        b->setVisible(true);
        setTextColor(b, Qt::black);
    }

    // 5. Settings from FormLayout.ini; the operator password starts as the default one.
    LoadSaveSettings(0);
    UnitOrvane::ReprintPwd = UnitOrvane::DefaultReprintPwd;

    // 6. Device identity.
    const QString identityKept = ResolveDeviceIdentity();

    // 7. Device record and a login on the first back-end call.
    StoreDeviceCode();
    UnitOrvane::TokenExpire = QDateTime();

    // 8. Texts and thresholds.
    edt_MachineCode->setText(QStringLiteral("设备编号:"));
    m_core.stockId.clear();
    m_core.stockName.clear();
    m_core.minWeight = 0.8;
    m_core.emptyWeight = QStringLiteral("0");
    Shape1->show();
    Shape2->show();

    // 9. Kiosk: no border and no close command.
    ApplyKioskMode();

    // 10. Start texts.
    velkLogUnit::WriteDebugLog(m_core.appKey + QStringLiteral(" 开始启动"));
    MemoLog(m_core.appKey + QStringLiteral(" 开始启动") + m_core.versionText);
    // The text comes from step 6 but is logged only here, so the start line is recorded before it.
    velkLogUnit::WriteDebugLog(identityKept);
    MemoLog(identityKept);

    // 11. Speech.
    StartSpeech();

    // 12. Pictures and logo.
    m_core.useDefaultImages = false;
    m_core.logoFile = AppPaths::inProgramDir(QStringLiteral("Excel/")) + m_core.logoName;
    m_core.logoUrl.clear();

    // 13. Monitor cameras.
    CreateMonitorCameras();

    // 14. The hidden flows' buttons; nothing shows them again.
    for (QPushButton* b : {BtnNFC, BtnBaseClassWeigh, BtnNFCShip, BtnNFCCheck, BtnShipOutside2, BtnRepeat}) {
        // RzPanel_ListResize skips hidden buttons, so from here on it leaves these where they are.
        b->hide();
    }
}

QString TFrmMain_orvane::ResolveDeviceIdentity() {
    const Station::IdentityResult r =
        Station::ResolveDeviceIdentity(m_core.settings.machineCode, m_core.appKey, m_deps.identity);
    // Must be stored before the write below, because LoadSaveSettings(1) saves what
    // m_core.settings holds at that moment.
    m_core.settings.machineCode = r.machineCode;
    bool written = false;
    // Also when a secret was read in the clear from an older file: it is stored protected from now on.
    if (r.settingsNeedWrite() || m_core.settings.rewriteNeeded) {
        written = LoadSaveSettings(1);
    }
    // The second argument tells whether the identity is on file: true when it needed no write or
    // when the write succeeded. If only a secret had to be rewritten and that failed, it is still
    // true, since the identity itself was already stored.
    return Station::IdentityKeptText(r, !r.settingsNeedWrite() || written, UMyUtils::FormLayoutPath(),
                                     Registry::path());
}

void TFrmMain_orvane::StartSpeech() {
    // Keeps VoiceSpeak silent until the engine below exists.
    m_core.voiceReady = false;
    // This first sentence also serves as a test: if it cannot be spoken, no engine is created and
    // the station goes on without speech.
    if (velkToolUnit::SpeakText(QStringLiteral("正在启动过磅服务请稍等"))) {
        // The form's own engine speaks the announcements without waiting.
        Speech::Creation c = Speech::createEngine();
        m_voice = std::move(c.engine);
        if (!m_voice) {
            velkLogUnit::WriteErrorLog(QStringLiteral("speech engine: ") + c.error);
        }
    }
    // True only if the engine was really created; the message below reports the same result.
    m_core.voiceReady = m_voice != nullptr;
    MemoLog(m_core.voiceReady ? QStringLiteral("成功启动 语音播报提醒") : QStringLiteral("启动失败 语音播报提醒"));
}

void TFrmMain_orvane::ApplyKioskMode() {
    if (!m_core.kioskMode) {
        return;
    }
    // setWindowFlags hides a window that is already visible. Called from FormCreate, before the
    // first show, it needs no extra show() afterwards.
    setWindowFlags((windowFlags() | Qt::FramelessWindowHint) & ~Qt::WindowCloseButtonHint);
}

void TFrmMain_orvane::FormShow() {
    // FormShow runs inside a Qt event handler, and Qt does not support exceptions passing through
    // its event loop, so they end here in the log.
    try {
        // This field is read-only, so a stray key press after the show alters no plate.
        edt_carNo_input->setFocus();
        ReloadConfiguration();
    } catch (const std::exception& e) {
        velkLogUnit::WriteErrorLog(QStringLiteral("FormShow: ") + QString::fromStdString(e.what()));
    } catch (...) {
        velkLogUnit::WriteErrorLog(QStringLiteral("FormShow: unknown error"));
    }
}

void TFrmMain_orvane::FormClose() {
    try {
        // Closing only stops the monitor cameras. The objects themselves live until FormDestroy,
        // because a closed window still exists.
        StopMonitorCameras();
    } catch (...) {
        velkLogUnit::WriteErrorLog(QStringLiteral("FormClose: stopping the monitor cameras failed"));
    }
}

void TFrmMain_orvane::FormDestroy() {
    // Called from the destructor, where an escaping exception would end the program.
    try {
        ReleaseDevices();
    } catch (...) {
        velkLogUnit::WriteErrorLog(QStringLiteral("FormDestroy: releasing the devices failed"));
    }
    // Outside the try block, so the speech engine is released even when releasing the devices
    // failed.
    m_voice.reset();
}

void TFrmMain_orvane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Restoring a minimised window is not a new show.
    if (!event->spontaneous()) {
        FormShow();
    }
}

void TFrmMain_orvane::closeEvent(QCloseEvent* event) {
    // The cameras must not be stopped for a refused close, so the question comes first and
    // FormClose runs only once the close is certain.
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

void TFrmMain_orvane::ShowMaximisedOnScreen() {
    // Without a window manager nothing maximises the window: give it the screen.
    if (QScreen* s = screen()) {
        setGeometry(s->availableGeometry());
    }
    showMaximized();
}

void TFrmMain_orvane::BringToFront() {
    // Minimising and then maximising forces a change of window state even if the form is already
    // maximised behind another window. The last two calls then ask for the top place and the
    // keyboard.
    showMinimized();
    ShowMaximisedOnScreen();
    raise();
    activateWindow();
}

// ---------------------------------------------------------------------------
// Settings and the on-screen log

bool TFrmMain_orvane::LoadSaveSettings(int mode) {
    try {
        // The file is read once for the whole pass.
        UMyUtils::FormIniStore store;
        // Mode 0 is the load made by FormCreate and mode 1 the save made by ResolveDeviceIdentity.
        // One callback serves both: value is passed by reference, so a read can fill it in.
        const bool ok = Station::LoadSaveSettings(
            m_core.settings, mode, [&store](const QString& section, const QString& key, QString& value, int keyMode) {
                return store.value(section, key, value, keyMode);
            });
        // The loading ticket reads the bulk-loading notice settings from the ticket unit.
        UnitKestrom::PostServerEnabled = m_core.settings.postServerEnabled;
        // Copied after a load and a save alike, whatever ok says. Only an exception skips this
        // step, and the ticket unit then keeps its former values.
        UnitKestrom::PostServerUrl = m_core.settings.postServerUrl;
        return ok;
    } catch (const std::exception& e) {
        // The error names the file, never a value.
        const QString what = QString::fromStdString(e.what());
        velkLogUnit::WriteErrorLog(QStringLiteral("LoadSaveSettings(%1): ").arg(mode) + what);
        MemoLog(QStringLiteral("配置文件读写失败: ") + what);
        // ResolveDeviceIdentity takes this false as "not written" when it builds its message.
        return false;
    }
}

void TFrmMain_orvane::MemoLog(const QString& text) {
    QTextCursor cursor(edt_memo->document());
    cursor.movePosition(QTextCursor::Start);
    const QString line = Clock::now().toString(QStringLiteral("yy-MM-dd HH:mm ")) + text;
    // The first line gets no line break, which would leave an empty line at the bottom. Logging A
    // and then B gives "B", a line break and "A".
    if (edt_memo->document()->isEmpty()) {
        cursor.insertText(line);
    } else {
        cursor.insertText(line + QLatin1Char('\n'));
    }
    // Newest lines are on top, so the oldest drop off the bottom (the
    // document's own block limit would drop them from the top, the newest).
    QTextDocument* doc = edt_memo->document();
    if (doc->blockCount() > MemoLineLimit) {
        // Blocks count from 0. With a limit of 3 and a fourth line just added, block 2 is the last
        // one kept; the selection runs from its end to the end of the document, so the line break
        // goes too and no empty line remains.
        QTextCursor tail(doc->findBlockByNumber(MemoLineLimit - 1));
        tail.movePosition(QTextCursor::EndOfBlock);
        tail.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        tail.removeSelectedText();
    }
    // The log file gets the text without the screen's time prefix, and trimming the screen does
    // not touch it.
    velkLogUnit::WriteLogFile(text, m_core.appKey + QStringLiteral("_memo"), true);
}

bool TFrmMain_orvane::VoiceSpeak(const QString& text) {
    if (m_core.voiceReady && m_core.speechOn && m_voice) {
        try {
            // A new announcement cuts off the one still being spoken instead of queueing behind
            // it, so the operator hears the latest state.
            if (m_voice->isSpeaking()) {
                m_voice->purge();
            }
            const SpeechResult r = m_voice->speakAsync(text);
            if (!r.ok) {
                velkLogUnit::WriteErrorLog(QStringLiteral("VoiceSpeak: ") + r.error);
            }
        } catch (const std::exception& e) {
            velkLogUnit::WriteErrorLog(QStringLiteral("VoiceSpeak: ") + QString::fromLocal8Bit(e.what()));
        } catch (...) {
            velkLogUnit::WriteErrorLog(QStringLiteral("VoiceSpeak: unknown error"));
        }
    }
    // Speech errors end in the log. The result is true for a muted or missing voice as well, so it
    // does not tell whether anything was heard.
    return true;
}

bool TFrmMain_orvane::AnnounceLane(const QString& text, int lane) {
    MemoLog(text);
    const bool spoken = VoiceSpeak(text);
    // Sent without waiting for the cameras: one that is off line drops the
    // text at once and logs the first text of its outage.
    for (int id : Station::AnnounceCameraIds(lane)) {
        UnitCarnoCamera::TCarnoCamera* camera = UnitCarnoCamera::CameraById(id);
        // An id without a camera, or a camera that is not open, is skipped, and the lane's other
        // displays still get the text.
        if (camera && camera->isOpen()) {
            camera->ShowLedTextAsync(text);
        }
    }
    return spoken;
}

bool TFrmMain_orvane::AskYesNo(const QString& text) {
    TFrmChoiseMessage box(this);
    box.model().messageText = text;
    // exec() runs its own event loop, so timers and device events are still handled while the box
    // is open. Callers must expect m_core to have changed when the answer comes back.
    box.exec();
    return box.model().confirmed;
}

bool TFrmMain_orvane::AskYesNo3(const QString& text) {
    TFrmChoiseMessage3 box(this);
    box.model().messageText = text;
    box.exec();
    return box.model().confirmed;
}

void TFrmMain_orvane::ShowOkMessage(const QString& text) {
    TFrmOKMessage box(this);
    box.model().messageText = text;
    box.exec();
}

bool TFrmMain_orvane::AskOperatorPassword(const QString& expected) {
    // With the prompt switched off by configuration the answer is true at once. A true result
    // therefore means "may go on", not that a password was typed.
    if (Station::OperatorPasswordPromptOff(UnitOrvane::OVConfig_operatePWD.configName)) {
        return true;
    }
    TFrmPasswordUpdate keypad(this);
    keypad.model().checkValue = expected;
    keypad.exec();
    return keypad.model().confirmed;
}

void TFrmMain_orvane::ShowLaneState(int number) {
    const Station::Lane& lane = m_core.lane(number);
    // A number other than 2 shows on lane A's widgets, the same choice as for the down button
    // below.
    const LaneWidgets& w = m_laneWidgets[number == 2 ? 1 : 0];
    w.carNo->setText(lane.admittedPlate);
    // setText moves the cursor to the end and drops the selection. While the operator types, the
    // core already holds the same text, so skipping equal text leaves the cursor alone.
    if (w.plate->text() != lane.waitingPlate) {
        w.plate->setText(lane.waitingPlate);
    }
    w.phase->setText(lane.phase);
    w.weight->setText(lane.weightDisplay);
    w.light->setStable(lane.stableLight);
    const auto colour = [](const QString& state, const QString& latch) {
        switch (Station::CurtainColour(state, latch)) {
        case Station::CurtainLight::Signal:
            return QColor(Qt::red);
        case Station::CurtainLight::Seen:
            return QColor(Qt::blue);
        case Station::CurtainLight::None:
            break;
        }
        // Reached for None, and also for a value added to CurtainLight without a case of its own.
        return QColor(Qt::black);
    };
    setTextColor(w.curtainLeft, colour(lane.leftCurtainState, lane.leftCurtainLatch));
    setTextColor(w.curtainRight, colour(lane.rightCurtainState, lane.rightCurtainLatch));
    setTextColor(number == 2 ? BtnDownB : BtnDownA, lane.downButtonRed ? QColor(Qt::red) : QColor(Qt::blue));
}

// ---------------------------------------------------------------------------
// Layout

void TFrmMain_orvane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Only fixes the height of the top area. The layout then resizes the panels, and their own
    // resize events lead through eventFilter to the placing of their children.
    FormResize();
    // A resize may arrive before buildWidgets has created the panel.
    if (msgPanel != nullptr) {
        // Centred across the form: at 1600 x 900 it starts at x 400 and y 300 and is 800 wide and
        // 120 high.
        msgPanel->setGeometry(width() / 4, height() / 3, width() / 2, 120);
    }
}

bool TFrmMain_orvane::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) {
        if (watched == RzPanel_Top) {
            RzPanel_TopResize();
        } else if (watched == RzPanel_Mid) {
            RzPanel_MidResize();
        } else if (watched == RzPanel_List) {
            RzPanel_ListResize();
        } else if (watched == edt_msg) {
            edt_msgResize();
        } else {
            // What is left are the four video panels; the index of the match also selects the
            // plate and monitor views inside it.
            for (int i = 0; i < 4; ++i) {
                if (watched == videoPanels[i]) {
                    placeCameraViews(i);
                }
            }
        }
    }
    // The event is passed on, so the watched panel still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void TFrmMain_orvane::FormResize() {
    RzPanel_Top->setFixedHeight(Station::TopAreaHeight(height()));
}

void TFrmMain_orvane::RzPanel_MidResize() {
    const int w = RzPanel_Mid->width();
    const int h = RzPanel_Mid->height();
    // Limited to the available width, so lane B's width cannot go negative. If lane A asks for
    // 1100 of 1000, it gets 1000 and lane B gets 0.
    const int left = std::min(Station::LaneAPanelWidth(w), w);
    RzPanel_MidLeft->setGeometry(0, 0, left, h);
    RzPanel_MidRight->setGeometry(left, 0, std::max(w - left, 0), h);
}

void TFrmMain_orvane::RzPanel_ListResize() {
    const int top = Station::ListButtonTop(RzPanel_List->height(), BtnRefresh->height());
    for (QPushButton* b :
         {BtnRefresh, BtnList, BtnNFC, BtnBaseClassWeigh, BtnRepeat, BtnNFCShip, BtnNFCCheck, BtnShipOutside2}) {
        // isHidden() is true for a button that was hidden itself. isVisible() would also be false
        // while the window is not yet shown, and no button would be moved then.
        if (!b->isHidden()) {
            b->move(b->x(), top);
        }
    }
}

void TFrmMain_orvane::edt_msgResize() {
    // Centred vertically: a button 40 high in a label 60 high gets y 10.
    BtnClose->move(Station::CloseButtonLeft(edt_msg->width()), (edt_msg->height() - BtnClose->height()) / 2);
}

void TFrmMain_orvane::LayoutVideoPanels() {
    const auto sizes =
        Station::LayoutVideoPanels(Station::PlateViews(m_core.settings), Station::MonitorViews(m_core.settings),
                                   RzPanel_Top->width(), RzPanel_Top->height());
    int x = 0;
    for (int i = 0; i < 4; ++i) {
        // With keepHeights set, the earlier plate height stays in force, or the -1 that selects
        // the default split.
        if (!sizes[i].keepHeights) {
            m_plateHeights[i] = sizes[i].plateHeight;
        }
        // x is the sum of the widths so far, so the panels stand edge to edge: widths 400, 300 and
        // 500 start at 0, 400 and 700.
        videoPanels[i]->setGeometry(x, 0, sizes[i].width, RzPanel_Top->height());
        x += sizes[i].width;
        // Called directly because setGeometry sends no resize event when the size is unchanged,
        // and a new plate height alone would then not take effect.
        placeCameraViews(i);
    }
    for (int i = 0; i < 4; ++i) {
        carPanels[i]->update();
        monitorPanels[i]->update();
    }
}

void TFrmMain_orvane::placeCameraViews(int i) {
    const int w = videoPanels[i]->width();
    const int h = videoPanels[i]->height();
    // Until a camera is placed, the design's split: 0.4 for the plate view.
    const int plate = std::clamp(m_plateHeights[i] < 0 ? h * 4 / 10 : m_plateHeights[i], 0, h);
    // The two views share the full panel height. At 500 with no height set they get 200 and 300; a
    // stored height of 600 is cut to 500 and leaves the monitor 0.
    carPanels[i]->setGeometry(0, 0, w, plate);
    monitorPanels[i]->setGeometry(0, plate, w, h - plate);
}

// ---------------------------------------------------------------------------
// Steps that the device and back-end layers fill in. Each does nothing until
// its layer is wired here.

void TFrmMain_orvane::CreatePlc() {
    m_plc = std::make_unique<TPLC_XinJe>();
}
void TFrmMain_orvane::StartPlateCameras() {
    // Has to run before the loop, which uses the six camera pointers without a null test.
    UnitCarnoCamera::InitCarnoCameras();
    for (UnitCarnoCamera::TCarnoCamera* camera :
         {UnitCarnoCamera::CarnoCamera1, UnitCarnoCamera::CarnoCamera2, UnitCarnoCamera::CarnoCamera3,
          UnitCarnoCamera::CarnoCamera11, UnitCarnoCamera::CarnoCamera12, UnitCarnoCamera::CarnoCamera13}) {
        // A plain pointer to this form. ReleaseDevices frees the cameras from the destructor,
        // while the form still exists.
        camera->targetWindow = this;
    }
}
// Must follow ResolveDeviceIdentity, which may replace the machine code; earlier, the back-end
// record could carry the old one.
void TFrmMain_orvane::StoreDeviceCode() { UnitOrvane::Loadometer.code = m_core.machineCode(); }
void TFrmMain_orvane::CreateMonitorCameras() {
    // Errors are ignored: the station starts without the monitor cameras.
    try {
        HDFileOperate::CreateHDCamerasData();
        // The camera data is created first, before the control object. If either step throws, the
        // assignment does not happen, which is why StopMonitorCameras tests the pointer.
        HDCameraControl::HDCameraCtl = std::make_unique<HDCameraControl::THDCameraControl>(m_deps.monitorCameraSdk());
    } catch (const std::exception& e) {
        velkLogUnit::WriteErrorLog(QStringLiteral("FormCreate: monitor cameras not created: ") +
                                   QString::fromLocal8Bit(e.what()));
    } catch (...) {
        velkLogUnit::WriteErrorLog(QStringLiteral("FormCreate: monitor cameras not created"));
    }
}
void TFrmMain_orvane::StopMonitorCameras() {
    // Empty when the monitor cameras could not be created at start; closing the form then has
    // nothing to stop.
    if (HDCameraControl::HDCameraCtl) {
        HDCameraControl::HDCameraCtl->StopHDCameras(0);
    }
}
void TFrmMain_orvane::ReleaseDevices() {
    // reset() on an empty pointer does nothing, so this also works after a start without monitor
    // cameras.
    m_plc.reset();
    HDCameraControl::HDCameraCtl.reset();
    UnitCarnoCamera::FreeCarnoCameras();
}
