/*
 * Builds the settings dialog in code and moves its values between the controls and one
 * DevicesDialogFields record. The constructor creates the station-wide controls, then a group for
 * each of the two lanes, whose widget pointers m_lanes keeps. fields() reads all of them into the
 * record and setFields() writes it back; confirming and restoring defaults both read, let a
 * Station function change the record, and write it back. The raster test runs apart from this: it
 * connects a PLC, reads it asynchronously and colours the curtain lists when the answer comes.
 */
#include "station/ui/UFrmConfig_carCamera.h"

#include "foundation/velkLogUnit.h"
#include "foundation/velkToolUnit.h"
#include "platform/widgets/KeyPress.h"
#include "station/ui/StationFont.h"
#include "station/ui/UFrmLocalPrinter.h"
#include "station/ui/UFrmUrlTest.h"
#include "station/ui/UMyUtilsGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int FontPx = 16;
// Pixels between the right edge of the initial content and the test buttons; resizeEvent() places
// them with it.
constexpr int ExtraGap = 16;

// One camera row of a lane group: its label, its address field and the
// object names of its lists, after the lane letter.
struct CameraDesign {
    const char* label;   // after the lane letter
    const char* address; // after "edt_weight_" and the lane letter
    const char* lists;   // after "cmbb_" and the lane letter: Screen, Enabled, Refresh follow
    // Ends the list names, after Screen, Enabled or Refresh. It keeps the two "Mid" rows apart:
    // cmbb_aMidScreen and cmbb_aMidScreen2.
    const char* listSuffix;
    // Picks the entries of the third list: UploadEntries() when true, RecognitionEntries() when
    // false.
    bool monitor;
};

// The position is the slot: row n describes cameras[n] of a lane. fields() and setFields() copy by
// the same slot, so a changed order would put stored addresses under other labels. The loops over
// the slots run to 4 and must change together with this table.
const CameraDesign CameraDesigns[] = {
    {"左摄像头", "leftIp", "Left", "", false},
    {"右摄像头", "rightIp", "Right", "", false},
    {"左监控头", "midIp", "Mid", "", true},
    {"右监控头", "midIp2", "Mid", "2", true},
};

QLineEdit* edit(QWidget* parent, const QString& name, int minWidth = 160) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setMinimumWidth(minWidth);
    return e;
}

QComboBox* list(QWidget* parent, const QString& name, const QStringList& entries, bool editable = false) {
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->addItems(entries);
    c->setEditable(editable);
    c->setMinimumContentsLength(4);
    // The list is as wide as its longest entry, with room for at least the four characters set
    // above.
    c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return c;
}

QCheckBox* check(QWidget* parent, const QString& name, const QString& caption) {
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(name);
    return c;
}

QPushButton* button(QWidget* parent, const QString& name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    // Push buttons in a QDialog are auto-default, so without this Enter in a field could click one
    // of them.
    b->setAutoDefault(false);
    b->setMinimumSize(110, 40);
    return b;
}

// The numeric fields take digits and control keys only; the minus key never.
void numericField(QLineEdit* field) {
    UMyUtils::InstallNumberKeyFilter(field, 2);
    // The key arrives by reference; replacing a minus with character 0 is how this handler takes
    // it away after the number filter is installed.
    KeyPress::installHandler(field, [](QChar& key) {
        if (key == QLatin1Char('-')) {
            key = QChar(0);
        }
    });
}

// An index outside the list falls back to the first entry: with three entries, both -1 and 3
// select 0.
void setListIndex(QComboBox* c, int index) {
    c->setCurrentIndex(index >= 0 && index < c->count() ? index : 0);
}

// A curtain list shows the text of its input; an unknown input none.
void setCurtain(QComboBox* c, const QString& text) {
    // findText() gives -1 for a text that is no entry, and that selects entry 0. The first entry
    // of CurtainInputEntries() therefore has to remain the one that means no input.
    const int index = c->findText(text, Qt::MatchExactly);
    c->setCurrentIndex(index < 0 ? 0 : index);
}

// Sets both palette roles, because it depends on the widget style which of them draws the text of
// a closed list.
void setTextColour(QComboBox* c, const QColor& colour) {
    QPalette p = c->palette();
    p.setColor(QPalette::ButtonText, colour);
    p.setColor(QPalette::Text, colour);
    c->setPalette(p);
}

} // namespace

TFrmConfig_carCamera::TFrmConfig_carCamera(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmConfig_carCamera"));
    setWindowTitle(QStringLiteral("系统设置"));
    setFont(stationFont(FontPx));

    // Holds what the dialog shows at first. It is no part of a layout of the dialog itself;
    // resizeEvent() gives it its geometry.
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("RzPanel_Main"));
    auto* root = new QVBoxLayout(m_content);
    root->setContentsMargins(12, 10, 12, 6);
    root->setSpacing(8);

    // Station-wide devices.
    auto* common = new QGroupBox(QStringLiteral("打印与服务"), m_content);
    common->setObjectName(QStringLiteral("RzGroupBox_Common"));
    auto* grid = new QGridLayout(common);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    edt_printCompany = edit(common, QStringLiteral("edt_printCompany"), 260);
    ckb_printExcel = check(common, QStringLiteral("ckb_printExcel"), QStringLiteral("临时导出Excel"));
    edt_inputPrinter = edit(common, QStringLiteral("edt_inputPrinter"), 220);
    edt_outputPrinter = edit(common, QStringLiteral("edt_outputPrinter"), 220);
    BtnOutputPrinter = new QPushButton(QStringLiteral("..."), common);
    BtnOutputPrinter->setObjectName(QStringLiteral("BtnOutputPrinter"));
    BtnOutputPrinter->setAutoDefault(false);
    BtnOutputPrinter->setFixedWidth(BtnOutputPrinter->minimumSizeHint().width());
    edt_weightIp = edit(common, QStringLiteral("edt_weightIp"), 180);
    edt_weightIPRate = edit(common, QStringLiteral("edt_weightIPRate"), 90);
    edt_rasterIp = edit(common, QStringLiteral("edt_rasterIp"), 180);
    edt_rasterIPRate = edit(common, QStringLiteral("edt_rasterIPRate"), 90);
    ckb_postServer = check(common, QStringLiteral("ckb_postServer"), QStringLiteral("启用散装写卡"));
    edt_postServerUrl = edit(common, QStringLiteral("edt_postServerUrl"), 260);

    const auto label = [common](const QString& text) { return new QLabel(text, common); };
    grid->addWidget(label(QStringLiteral("打印抬头")), 0, 0);
    grid->addWidget(edt_printCompany, 0, 1, 1, 3);
    grid->addWidget(ckb_printExcel, 0, 4, 1, 2);
    grid->addWidget(label(QStringLiteral("入口打印机")), 0, 6);
    grid->addWidget(edt_inputPrinter, 0, 7, 1, 2);
    grid->addWidget(label(QStringLiteral("地磅IP")), 1, 0);
    grid->addWidget(edt_weightIp, 1, 1);
    grid->addWidget(label(QStringLiteral("地磅速率")), 1, 2);
    grid->addWidget(edt_weightIPRate, 1, 3);
    grid->addWidget(label(QStringLiteral("光栅IP")), 1, 4);
    grid->addWidget(edt_rasterIp, 1, 5);
    grid->addWidget(label(QStringLiteral("出口打印机")), 1, 6);
    grid->addWidget(edt_outputPrinter, 1, 7);
    grid->addWidget(BtnOutputPrinter, 1, 8);
    grid->addWidget(ckb_postServer, 2, 0, 1, 2);
    grid->addWidget(label(QStringLiteral("写卡地址")), 2, 2);
    grid->addWidget(edt_postServerUrl, 2, 3, 1, 3);
    grid->addWidget(label(QStringLiteral("光栅速率")), 2, 6);
    grid->addWidget(edt_rasterIPRate, 2, 7);
    grid->setColumnStretch(5, 1);
    grid->setColumnStretch(7, 1);
    root->addWidget(common);

    // The two lanes side by side.
    auto* lanes = new QHBoxLayout();
    lanes->setSpacing(10);
    // buildLaneGroup() also creates ckb_outputOpenGate and ckb_finishWeightAutoClear and fills
    // m_lanes, so it has to run before the size is measured and before the numeric fields are set
    // up below.
    for (int number : {1, 2}) {
        lanes->addWidget(buildLaneGroup(m_content, number), 1);
    }
    root->addLayout(lanes);

    // Buttons and the status bar.
    auto* buttons = new QHBoxLayout();
    BtnDefault = button(m_content, QStringLiteral("BtnDefault"), QStringLiteral("默认"));
    BtnVoice = button(m_content, QStringLiteral("BtnVoice"), QStringLiteral("预听语音"));
    BtnRaster = button(m_content, QStringLiteral("BtnRaster"), QStringLiteral("光栅"));
    BtnSave = button(m_content, QStringLiteral("BtnSave"), QStringLiteral("确认"));
    BtnClose = button(m_content, QStringLiteral("BtnClose"), QStringLiteral("取消"));
    for (QPushButton* b : {BtnDefault, BtnVoice, BtnRaster}) {
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    for (QPushButton* b : {BtnSave, BtnClose}) {
        buttons->addWidget(b);
    }
    root->addLayout(buttons);
    // Hidden and read-only: the raster test writes its connection failure or the bits it read
    // here, and FormShow() empties it.
    edt_test = edit(m_content, QStringLiteral("edt_test"));
    edt_test->setReadOnly(true);
    edt_test->hide();
    StatusBar1 = new QLabel(QStringLiteral("打印抬头为空，以Excel模板中的抬头为准"), m_content);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFrameShape(QFrame::StyledPanel);
    root->addWidget(StatusBar1);

    // The address tests lie beyond the initial width.
    m_extra = new QWidget(this);
    m_extra->setObjectName(QStringLiteral("RzPanel_Tests"));
    auto* extra = new QVBoxLayout(m_extra);
    extra->setContentsMargins(0, 0, 0, 0);
    BtnLogoTest = button(m_extra, QStringLiteral("BtnLogoTest"), QStringLiteral("服务器连接测试"));
    BtnWebTest = button(m_extra, QStringLiteral("BtnWebTest"), QStringLiteral("外网连接测试"));
    extra->addWidget(BtnLogoTest);
    extra->addWidget(BtnWebTest);
    extra->addStretch(1);

    // Measured only now, when all widgets of the content are in place. The width is kept because
    // resizeEvent() needs it from its first call on. With a content 1200 wide the dialog opens at
    // 1200 and the test buttons start at 1216, outside the window.
    const QSize content = m_content->sizeHint();
    m_initialWidth = content.width();
    m_extra->resize(m_extra->sizeHint().width(), content.height());
    // Only the height has a lower bound from the content; the content's own width is held by
    // resizeEvent().
    setMinimumHeight(content.height());
    resize(content);

    // Rates, intervals and polling values. The lane pointers are valid here because both groups
    // have been built.
    for (QLineEdit* field : {edt_weightIPRate, edt_rasterIPRate, m_lanes[0].interval, m_lanes[0].maxLike,
                             m_lanes[1].interval, m_lanes[1].maxLike}) {
        numericField(field);
    }
    // The filter turns a double-click on either printer field into the printer choice. The entry
    // printer has no button of its own for it, unlike the exit printer.
    for (QLineEdit* field : {edt_inputPrinter, edt_outputPrinter}) {
        field->installEventFilter(this);
    }

    connect(BtnSave, &QPushButton::clicked, this, [this] { BtnSaveClick(); });
    connect(BtnClose, &QPushButton::clicked, this, [this] { reject(); });
    connect(BtnDefault, &QPushButton::clicked, this, [this] { BtnDefaultClick(); });
    connect(BtnVoice, &QPushButton::clicked, this, [this] { BtnVoiceClick(); });
    connect(BtnRaster, &QPushButton::clicked, this, [this] { BtnRasterClick(); });
    connect(BtnLogoTest, &QPushButton::clicked, this, [this] { BtnLogoTestClick(); });
    connect(BtnWebTest, &QPushButton::clicked, this, [this] { BtnWebTestClick(); });
    connect(BtnOutputPrinter, &QPushButton::clicked, this, [this] { PickPrinter(edt_outputPrinter); });
    // Ctrl+S takes the same way as the confirm button, with the same checks.
    auto* save = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
    connect(save, &QShortcut::activated, this, [this] { BtnSaveClick(); });
}

TFrmConfig_carCamera::~TFrmConfig_carCamera() {
    // The raster test connects and none of the handlers disconnects again, so the connection is
    // ended here at the latest.
    m_plc.DisconnectPlc();
}

// Number 1 builds lane A into m_lanes[0] with curtains 1 and 2, number 2 builds lane B into
// m_lanes[1] with curtains 3 and 4. The object names are put together from the lane letter and
// must keep their form, since focusControl() finds a control by its name.
QGroupBox* TFrmConfig_carCamera::buildLaneGroup(QWidget* parent, int number) {
    const bool a = number == 1;
    const QString L = a ? QStringLiteral("A") : QStringLiteral("B");
    const QString l = a ? QStringLiteral("a") : QStringLiteral("b");
    LaneControls& c = m_lanes[number - 1];

    c.group = new QGroupBox(QStringLiteral("地磅") + L, parent);
    c.group->setObjectName(QStringLiteral("RzGroupBox_") + L);
    auto* grid = new QGridLayout(c.group);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);

    c.enabled =
        check(c.group, QStringLiteral("ckb_weight_") + l + QStringLiteral("Enabled"), QStringLiteral("启用地磅") + L);
    // Editable, so a port outside LanePortEntries() can be typed; fields() therefore takes the
    // text and not the index.
    c.caption =
        list(c.group, QStringLiteral("cmbb_weight_") + l + QStringLiteral("Caption"), Station::LanePortEntries(), true);
    grid->addWidget(c.enabled, 0, 0, 1, 2);
    grid->addWidget(new QLabel(L + QStringLiteral("端口"), c.group), 0, 2, Qt::AlignRight);
    grid->addWidget(c.caption, 0, 3, 1, 2);

    // Column 0 belongs to the camera labels, so the four headings stand in columns 1 to 4.
    int col = 1;
    for (const char* head : {"地址", "屏幕", "识别/上传", "刷新"}) {
        auto* h = new QLabel(QString::fromUtf8(head), c.group);
        h->setStyleSheet(QStringLiteral("color: rgb(80, 80, 80);"));
        grid->addWidget(h, 1, col++);
    }
    for (int slot = 0; slot < 4; ++slot) {
        const CameraDesign& d = CameraDesigns[slot];
        CameraControls& cam = c.cameras[slot];
        // For lane A and slot 3 the names come out as edt_weight_amidIp2, cmbb_aMidScreen2,
        // cmbb_aMidEnabled2 and cmbb_aMidRefresh2.
        const QString lists = QStringLiteral("cmbb_") + l + QString::fromUtf8(d.lists);
        const QString suffix = QString::fromUtf8(d.listSuffix);
        cam.address = edit(c.group, QStringLiteral("edt_weight_") + l + QString::fromUtf8(d.address), 150);
        cam.screen = list(c.group, lists + QStringLiteral("Screen") + suffix, Station::ScreenEntries());
        cam.mode = list(c.group, lists + QStringLiteral("Enabled") + suffix,
                        d.monitor ? Station::UploadEntries() : Station::RecognitionEntries());
        cam.refresh = list(c.group, lists + QStringLiteral("Refresh") + suffix, Station::RefreshEntries());
        // Rows 0 and 1 hold the lane's switch and the headings, so slots 0 to 3 take rows 2 to 5
        // and the curtains follow in row 6.
        const int row = 2 + slot;
        grid->addWidget(new QLabel(L + QString::fromUtf8(d.label), c.group), row, 0);
        grid->addWidget(cam.address, row, 1);
        grid->addWidget(cam.screen, row, 2);
        grid->addWidget(cam.mode, row, 3);
        grid->addWidget(cam.refresh, row, 4);
    }

    // Curtains are numbered through both lanes, the left one odd and the right one even;
    // curtainList() relies on this.
    const int left = a ? 1 : 3;
    c.rasterEnabled = check(c.group, QStringLiteral("ckb_raster_") + l + QStringLiteral("enabled"),
                            QStringLiteral("启用光栅限制") + L + QStringLiteral("过磅"));
    c.leftCurtain = list(c.group, Station::CurtainControl(left), Station::CurtainInputEntries());
    c.rightCurtain = list(c.group, Station::CurtainControl(left + 1), Station::CurtainInputEntries());
    grid->addWidget(c.rasterEnabled, 6, 0, 1, 2);
    auto* curtains = new QHBoxLayout();
    curtains->addWidget(new QLabel(QStringLiteral("左光栅%1").arg(left), c.group));
    curtains->addWidget(c.leftCurtain);
    curtains->addSpacing(8);
    curtains->addWidget(new QLabel(QStringLiteral("右光栅%1").arg(left + 1), c.group));
    curtains->addWidget(c.rightCurtain);
    curtains->addStretch(1);
    grid->addLayout(curtains, 6, 2, 1, 3);

    c.interval = edit(c.group, QStringLiteral("edt_weight_") + l + QStringLiteral("Interval"), 90);
    c.maxLike = edit(c.group, QStringLiteral("edt_weight_") + l + QStringLiteral("MaxLike"), 90);
    grid->addWidget(new QLabel(L + QStringLiteral("磅间隔"), c.group), 7, 0);
    grid->addWidget(c.interval, 7, 1);
    grid->addWidget(new QLabel(L + QStringLiteral("磅轮询"), c.group), 7, 2, Qt::AlignRight);
    grid->addWidget(c.maxLike, 7, 3);

    // These two boxes are settings of the whole station and only placed in a lane's group. Each
    // exists once, so fields() and setFields() handle them outside the lane loop.
    if (a) {
        ckb_outputOpenGate = check(c.group, QStringLiteral("ckb_outputOpenGate"), QStringLiteral("出口打印完自动抬杆"));
        grid->addWidget(ckb_outputOpenGate, 8, 0, 1, 3);
    } else {
        ckb_finishWeightAutoClear =
            check(c.group, QStringLiteral("ckb_finishWeightAutoClear"), QStringLiteral("过磅完成自动清空"));
        grid->addWidget(ckb_finishWeightAutoClear, 8, 0, 1, 3);
    }
    grid->setColumnStretch(1, 1);
    return c.group;
}

// Takes 1 to 4: 1 and 2 are left and right of lane A, 3 and 4 left and right of lane B. Curtain 3,
// for instance, gives m_lanes[1] and, being odd, its left list.
QComboBox* TFrmConfig_carCamera::curtainList(int curtain) const {
    const LaneControls& c = m_lanes[curtain <= 2 ? 0 : 1];
    return curtain % 2 == 1 ? c.leftCurtain : c.rightCurtain;
}

// A snapshot of the controls, with texts exactly as typed, untrimmed. A new setting needs a line
// here and one in setFields(), or confirming would lose it.
Station::DevicesDialogFields TFrmConfig_carCamera::fields() const {
    Station::DevicesDialogFields f;
    f.printCompany = edt_printCompany->text();
    f.printExcel = ckb_printExcel->isChecked();
    f.weightIp = edt_weightIp->text();
    f.weightIPRate = edt_weightIPRate->text();
    f.inputPrinter = edt_inputPrinter->text();
    f.outputPrinter = edt_outputPrinter->text();
    f.rasterIp = edt_rasterIp->text();
    f.rasterIPRate = edt_rasterIPRate->text();
    f.postServer = ckb_postServer->isChecked();
    f.postServerUrl = edt_postServerUrl->text();
    f.outputOpenGate = ckb_outputOpenGate->isChecked();
    f.finishWeightAutoClear = ckb_finishWeightAutoClear->isChecked();
    for (int number : {1, 2}) {
        const LaneControls& c = m_lanes[number - 1];
        Station::DevicesLaneFields& lf = f.lane(number);
        lf.enabled = c.enabled->isChecked();
        lf.caption = c.caption->currentText();
        for (int slot = 0; slot < 4; ++slot) {
            const CameraControls& cam = c.cameras[slot];
            // A list without a selection reports -1; it is stored as 0, the same entry that
            // setListIndex() falls back to.
            lf.cameras[slot] =
                Station::CameraFields{cam.address->text(), std::max(cam.screen->currentIndex(), 0),
                                      std::max(cam.mode->currentIndex(), 0), std::max(cam.refresh->currentIndex(), 0)};
        }
        lf.rasterEnabled = c.rasterEnabled->isChecked();
        lf.leftCurtain = c.leftCurtain->currentText();
        lf.rightCurtain = c.rightCurtain->currentText();
        lf.interval = c.interval->text();
        lf.maxLike = c.maxLike->text();
    }
    return f;
}

// The counterpart of fields(). Values the lists don't know are replaced by their first entry, so
// reading the controls afterwards can differ from what was passed in.
void TFrmConfig_carCamera::setFields(const Station::DevicesDialogFields& f) {
    edt_printCompany->setText(f.printCompany);
    ckb_printExcel->setChecked(f.printExcel);
    edt_weightIp->setText(f.weightIp);
    edt_weightIPRate->setText(f.weightIPRate);
    edt_inputPrinter->setText(f.inputPrinter);
    edt_outputPrinter->setText(f.outputPrinter);
    edt_rasterIp->setText(f.rasterIp);
    edt_rasterIPRate->setText(f.rasterIPRate);
    ckb_postServer->setChecked(f.postServer);
    edt_postServerUrl->setText(f.postServerUrl);
    ckb_outputOpenGate->setChecked(f.outputOpenGate);
    ckb_finishWeightAutoClear->setChecked(f.finishWeightAutoClear);
    for (int number : {1, 2}) {
        const LaneControls& c = m_lanes[number - 1];
        const Station::DevicesLaneFields& lf = f.lane(number);
        c.enabled->setChecked(lf.enabled);
        // An editable list accepts any text here, whether or not it is among its entries.
        c.caption->setCurrentText(lf.caption);
        for (int slot = 0; slot < 4; ++slot) {
            const CameraControls& cam = c.cameras[slot];
            const Station::CameraFields& cf = lf.cameras[slot];
            cam.address->setText(cf.address);
            setListIndex(cam.screen, cf.screen);
            setListIndex(cam.mode, cf.mode);
            setListIndex(cam.refresh, cf.refresh);
        }
        c.rasterEnabled->setChecked(lf.rasterEnabled);
        setCurtain(c.leftCurtain, lf.leftCurtain);
        setCurtain(c.rightCurtain, lf.rightCurtain);
        c.interval->setText(lf.interval);
        c.maxLike->setText(lf.maxLike);
    }
}

void TFrmConfig_carCamera::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as restoring a minimised window.
    // Resetting on those would clear a test result while the dialog is in use.
    if (!event->spontaneous()) {
        FormShow();
    }
}

// The content keeps its initial width and follows only the height; extra width goes to the test
// buttons at its right.
void TFrmConfig_carCamera::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    m_content->setGeometry(0, 0, m_initialWidth, height());
    m_extra->move(m_initialWidth + ExtraGap, 12);
}

bool TFrmConfig_carCamera::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick && (watched == edt_inputPrinter || watched == edt_outputPrinter)) {
        // The comparison above has established that watched is one of the two line edits, so the
        // cast holds. Returning true ends the event here, and the field doesn't select a word as
        // well.
        PickPrinter(static_cast<QLineEdit*>(watched));
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// A dialog shown again must not carry over the confirmation or the test text of its previous
// showing.
void TFrmConfig_carCamera::FormShow() {
    confirmed = false;
    edt_test->clear();
}

void TFrmConfig_carCamera::focusControl(const QString& name) {
    if (name.isEmpty()) {
        return;
    }
    // A name that matches no child leaves the focus where it is.
    if (auto* w = findChild<QWidget*>(name)) {
        w->setFocus();
    }
}

void TFrmConfig_carCamera::BtnSaveClick() {
    Station::DevicesDialogFields f = fields();
    // Takes the record by reference and may correct it, which is why it is written back before the
    // result is looked at.
    const Station::DevicesCheckResult r = Station::ConfirmDevicesDialog(f);
    // Raised bounds, reset lists and unticked boxes stay, also when a check refuses.
    setFields(f);
    if (!r.ok()) {
        // The focus is set before the message box opens, so that the user is back in the field
        // concerned once the box is closed.
        focusControl(r.focus);
        UMyUtils::ShowPromptBox(this, r.message, QMessageBox::Warning);
        return;
    }
    // Set before accept(), which ends a running exec(), so the flag already holds when the caller
    // continues. Cancelling leaves it false.
    confirmed = true;
    accept();
}

void TFrmConfig_carCamera::BtnDefaultClick() {
    // Starts from the current values, so whatever DevicesDialogDefaults() doesn't set stays as
    // entered. Only the controls change; confirmed is untouched.
    Station::DevicesDialogFields f = fields();
    Station::DevicesDialogDefaults(f);
    setFields(f);
}

void TFrmConfig_carCamera::BtnVoiceClick() {
    if (!velkToolUnit::SpeakText(QStringLiteral("正在测试文字转语音，请稍等"))) {
        UMyUtils::ShowPromptBox(this, QStringLiteral("文字转语音 播放失败"), QMessageBox::Warning);
    }
}

void TFrmConfig_carCamera::BtnRasterClick() {
    const QString address = edt_rasterIp->text().trimmed();
    // The check on reading() keeps a second click from reconnecting m_plc and clearing the display
    // while an answer is still due.
    if (!Station::PlcTestAddressUsable(address) || m_plc.reading()) {
        return; // an address that is not tested, or a test still running
    }
    edt_test->clear();
    for (int curtain = 1; curtain <= 4; ++curtain) {
        setTextColour(curtainList(curtain), Qt::black); // a failed test shows no state of an earlier one
    }
    // The port has to be in place before ConnectPlc(), which is given only the address.
    m_plc.setPort(plcPort);
    if (!m_plc.ConnectPlc(&m_plcClient, address, 0)) {
        edt_test->setText(QStringLiteral("连上不网口PLC地址: ") + address);
        velkLogUnit::WriteErrorLog(QStringLiteral("光栅测试: ") + m_plc.status() + QLatin1Char(' ') + address);
        return;
    }
    // Read off the screen's thread; the states are shown when they arrive.
    m_plc.ReadPlcAreaAsync(QStringLiteral("X"), 12, [this, address](bool read) { showPlcTest(address, read); });
}

// Receives the outcome of the read started by BtnRasterClick(). After a failed read the lists stay
// black, as they were set before connecting.
void TFrmConfig_carCamera::showPlcTest(const QString& address, bool read) {
    if (!read) {
        velkLogUnit::WriteErrorLog(QStringLiteral("光栅测试: 读取失败 ") + address);
        return;
    }
    edt_test->setText(m_plc.bits());
    for (int curtain = 1; curtain <= 4; ++curtain) {
        QComboBox* c = curtainList(curtain);
        // The inputs are taken from the lists when the states arrive, so a selection changed
        // during the read is judged by its new input.
        const QString input = c->currentText().trimmed();
        // A curtain without an input isn't looked up; its state is passed on as an empty string
        // and CurtainTestColourFor() decides the colour.
        const QString state = input.isEmpty() ? QString() : m_plc.GetPlcInput(input);
        switch (Station::CurtainTestColourFor(input, state)) {
        case Station::CurtainTestColour::Black:
            setTextColour(c, Qt::black);
            break;
        case Station::CurtainTestColour::Blue:
            setTextColour(c, Qt::blue);
            break;
        case Station::CurtainTestColour::Red:
            setTextColour(c, Qt::red);
            break;
        }
    }
}

void TFrmConfig_carCamera::openUrlTest(const QString& caption, const QString& url) {
    TFrmUrlTest window(this);
    window.formCaption = caption;
    window.url = url;
    // exec() returns only when the window is closed, so caption and address must be set before it
    // and the local object lives long enough.
    window.exec();
}

void TFrmConfig_carCamera::BtnLogoTestClick() {
    // An address of blanks alone counts as not configured.
    if (logoUrl.trimmed().isEmpty()) {
        UMyUtils::ShowPromptBox(this, QStringLiteral("未配置后台信息与logo.jpg图片"), QMessageBox::Warning);
        return;
    }
    openUrlTest(QStringLiteral("测试打开 - logo图片"), logoUrl.trimmed());
}

void TFrmConfig_carCamera::BtnWebTestClick() {
    openUrlTest(QStringLiteral("测试打开 - 外网网站"), WebTestUrl);
}

void TFrmConfig_carCamera::PickPrinter(QLineEdit* field) {
    TFrmLocalPrinter picker(this);
    // The picker starts from the name already in the field.
    picker.model().printerName = field->text().trimmed();
    picker.exec();
    // The model's flag decides, not the result of exec(); without it the field keeps its old text.
    if (picker.model().confirmed) {
        field->setText(picker.model().printerName.trimmed());
    }
}
