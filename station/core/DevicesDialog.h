#pragma once
// The devices dialog's rules, free of widgets: what each of its controls
// holds, how the main screen fills them from its settings and reads them back,
// and what "确认" checks and normalises before the dialog may close. The
// dialog (station/ui/UFrmConfig_carCamera) binds its widgets to these fields.

#include "station/core/StationSettings.h"

#include <QString>
#include <QStringList>

#include <array>

namespace Station {

// The entries of the dialog's lists, in list order.
const QStringList& ScreenEntries();       // "不显示", "屏幕1" … "屏幕4"
const QStringList& RecognitionEntries();  // "不识别", "双向口", "入口", "出口", "出口向内"
const QStringList& UploadEntries();       // "不上传", "上传", "上传忽略"
const QStringList& RefreshEntries();      // "不刷新", "手工刷新", "自动刷新"
const QStringList& CurtainInputEntries(); // "", "X0" … "X7", "X10" … "X13"
const QStringList& LanePortEntries();     // "", "comm", "comm2", "comm3", "demo"

// A stored list index as the list shows it: the setting read as an integer
// (0 when it is no number); an index outside the list selects the first entry.
int ListIndexFromSetting(const QString& setting, int entries);

// One camera of a lane group: its address and its three lists (indexes).
struct CameraFields {
    QString address;
    int screen = 0;  // ScreenEntries
    int mode = 0;    // recognition (plate cameras) or upload (monitor cameras)
    int refresh = 0; // RefreshEntries
};

// The cameras of a lane group, in the order the dialog checks them.
enum CameraSlot { LeftPlate = 0, RightPlate = 1, LeftMonitor = 2, RightMonitor = 3 };

struct DevicesLaneFields {
    bool enabled = false; // ckb_weight_aEnabled "启用地磅A"
    QString caption;      // cmbb_weight_aCaption "A端口" (editable list: its text)
    std::array<CameraFields, 4> cameras;
    bool rasterEnabled = false; // ckb_raster_aenabled "启用光栅限制A过磅"
    QString leftCurtain;        // edt_raster1 / edt_raster3: the list's text
    QString rightCurtain;       // edt_raster2 / edt_raster4
    QString interval;           // edt_weight_aInterval "A磅间隔"
    QString maxLike;            // edt_weight_aMaxLike "A磅轮询"
};

// Every control of the devices dialog.
struct DevicesDialogFields {
    QString printCompany;               // edt_printCompany "打印抬头"
    bool printExcel = false;            // ckb_printExcel "临时导出Excel"
    QString weightIp;                   // edt_weightIp "地磅IP"
    QString weightIPRate;               // edt_weightIPRate "地磅速率"
    QString inputPrinter;               // edt_inputPrinter "入口打印机"
    QString outputPrinter;              // edt_outputPrinter "出口打印机"
    QString rasterIp;                   // edt_rasterIp "光栅IP"
    QString rasterIPRate;               // edt_rasterIPRate "光栅速率"
    bool postServer = false;            // ckb_postServer "启用散装写卡"
    QString postServerUrl;              // edt_postServerUrl "写卡地址"
    bool outputOpenGate = false;        // ckb_outputOpenGate "出口打印完自动抬杆" (group A)
    bool finishWeightAutoClear = false; // ckb_finishWeightAutoClear "过磅完成自动清空" (group B)
    DevicesLaneFields a;
    DevicesLaneFields b;

    DevicesLaneFields& lane(int number) { return number == 2 ? b : a; }
    const DevicesLaneFields& lane(int number) const { return number == 2 ? b : a; }
};

// The controls filled from the settings (and the temporary export flag).
DevicesDialogFields FillDevicesDialog(const StationSettings& settings, bool excelOut);
// The controls read back into the settings; excelOut is not a setting.
void ReadDevicesDialog(const DevicesDialogFields& fields, StationSettings& settings, bool& excelOut);

// The object name of the control a refused "确认" focuses.
QString CameraScreenControl(int lane, int slot); // cmbb_aLeftScreen, cmbb_bMidScreen2, …
QString CurtainControl(int curtain);             // edt_raster1 … edt_raster4

enum class DevicesCheck {
    Confirmed,
    ScaleNotPrivate,   // the scale-reading service is not on the local network
    CameraNeedsScreen, // a camera with an address has no screen
    ScreenRepeated,    // two plate cameras or two monitor cameras share a screen
    PlcNotPrivate,     // the PLC is not on the local network
    CurtainMissing,    // a lane limited by its curtains lacks one of their inputs
};

struct DevicesCheckResult {
    DevicesCheck status = DevicesCheck::Confirmed;
    QString message; // the message box text when refused
    QString focus;   // the control to focus when refused (may be empty)

    bool ok() const { return status == DevicesCheck::Confirmed; }
};

// "确认": the lower bounds are applied to the fields first (silently, and
// they stay applied when a later check refuses); addresses, screens and
// curtain inputs are checked in the dialog's order; cameras without an
// address have their lists reset, and an empty scale or PLC address unticks
// the boxes that need it.
DevicesCheckResult ConfirmDevicesDialog(DevicesDialogFields& fields);

// "默认": the scale service on this machine and both lanes' scales off.
void DevicesDialogDefaults(DevicesDialogFields& fields);

// The PLC test runs only on an address that has a "." and no "http".
bool PlcTestAddressUsable(const QString& address);

// How the PLC test colours a curtain list: no input chosen, the input off, on.
enum class CurtainTestColour { Black, Blue, Red };
CurtainTestColour CurtainTestColourFor(const QString& input, const QString& state);

} // namespace Station
