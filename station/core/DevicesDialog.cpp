/*
 * Holds the devices dialog's rules without touching a widget. FillDevicesDialog turns the settings
 * into fields, ConfirmDevicesDialog checks and normalises those fields, and ReadDevicesDialog
 * writes them back as text. The settings stay unchanged until that last step, which checks nothing
 * itself, so the fields are to be confirmed first. Camera settings go through the CameraRows table
 * in both directions, and each camera's list choices are stored as positions in the entry lists
 * defined here.
 */
#include "station/core/DevicesDialog.h"

#include "foundation/NumberFormat.h"
#include "foundation/velkToolUnit.h"

namespace Station {
namespace {

// Where one camera of a lane group keeps its settings.
struct CameraRow {
    // Pointers to members, not to data: one row serves both lanes, applied to a lane's settings as
    // ls.*row.address.
    QString LaneSettings::*address;
    QString LaneSettings::*screen;
    QString LaneSettings::*mode;
    QString LaneSettings::*refresh;
    bool monitor;           // upload list instead of the recognition list
    const char* screenName; // the screen list's control, after the lane letter
};

// The rows must stay in CameraSlot order, since filling, reading back and CameraScreenControl all
// index them by slot.
const CameraRow CameraRows[] = {
    {&LaneSettings::leftIP, &LaneSettings::leftScreen, &LaneSettings::leftEnabled, &LaneSettings::leftRefresh, false,
     "LeftScreen"},
    {&LaneSettings::rightIP, &LaneSettings::rightScreen, &LaneSettings::rightEnabled, &LaneSettings::rightRefresh,
     false, "RightScreen"},
    {&LaneSettings::midIP, &LaneSettings::midScreen, &LaneSettings::midEnabled, &LaneSettings::midRefresh, true,
     "MidScreen"},
    {&LaneSettings::midIP2, &LaneSettings::midScreen2, &LaneSettings::midEnabled2, &LaneSettings::midRefresh2, true,
     "MidScreen2"},
};

// What a camera without a screen is told, in the order the cameras are checked.
const char* const NeedsScreenMessages[2][4] = {
    {"必选显示屏幕1+3", "必选显示屏幕2+4", "必选显示屏幕", "必选显示屏幕"},
    {"必选显示屏幕3+1", "必选显示屏幕2+4", "必选显示屏幕", "必选显示屏幕(不重复)"},
};

// One duplicate-screen rule: the first camera against the others.
struct ScreenRule {
    int lane;
    int slot;
    std::array<std::pair<int, int>, 3> others; // lane, slot; lane 0 ends the list
    const char* message;
};

// Each pair of same-kind cameras stands once, under the camera listed first: three plate rules
// cover the six pairs of four plate cameras, and three more do the same for the monitors. A plate
// camera and a monitor camera may share a screen.
const ScreenRule ScreenRules[] = {
    {1, LeftPlate, {{{1, RightPlate}, {2, LeftPlate}, {2, RightPlate}}}, "地磅A 左车牌 屏幕重复！请核对"},
    {1, RightPlate, {{{2, LeftPlate}, {2, RightPlate}, {0, 0}}}, "地磅A 右车牌 屏幕重复！请核对"},
    {2, LeftPlate, {{{2, RightPlate}, {0, 0}, {0, 0}}}, "地磅B 左车牌 屏幕重复！请核对"},
    {1, LeftMonitor, {{{1, RightMonitor}, {2, LeftMonitor}, {2, RightMonitor}}}, "地磅A 左监控 屏幕重复！请核对"},
    {1, RightMonitor, {{{2, LeftMonitor}, {2, RightMonitor}, {0, 0}}}, "地磅A 右监控 屏幕重复！请核对"},
    {2, LeftMonitor, {{{2, RightMonitor}, {0, 0}, {0, 0}}}, "地磅B 左监控 屏幕重复！请核对"},
};

// A lower bound of "确认": a field below it (trimmed, a non-number as 0) becomes the bound.
void raiseTo(QString& field, int bound) {
    // The fallback bound - 1 puts text that is no number just under the bound, so it is raised
    // too. With bound 300, "abc" and "299" become "300", while "450" keeps its text.
    if (NumberFormat::toInt(field, bound - 1) < bound) {
        field = QString::number(bound);
    }
}

QString curtainFromSetting(const QString& setting) {
    // Only an exact entry is shown: a stored "X8" is not in the list and comes up as the blank
    // entry.
    return CurtainInputEntries().contains(setting) ? setting : QString();
}

// The messages are plain char literals holding UTF-8 text, hence fromUtf8. Without a focus
// argument the result names no control.
DevicesCheckResult refuse(DevicesCheck status, const char* message, QString focus = {}) {
    return DevicesCheckResult{status, QString::fromUtf8(message), std::move(focus)};
}

QString laneLetter(int lane) {
    return lane == 2 ? QStringLiteral("b") : QStringLiteral("a");
}

} // namespace

// The settings store the position, not the text, so inserting or reordering entries changes what
// stored settings mean. Position 0 must stay the "no screen" entry, because ConfirmDevicesDialog
// tests for 0.
const QStringList& ScreenEntries() {
    static const QStringList entries{QStringLiteral("不显示"), QStringLiteral("屏幕1"), QStringLiteral("屏幕2"),
                                     QStringLiteral("屏幕3"), QStringLiteral("屏幕4")};
    return entries;
}

const QStringList& RecognitionEntries() {
    static const QStringList entries{QStringLiteral("不识别"), QStringLiteral("双向口"), QStringLiteral("入口"),
                                     QStringLiteral("出口"), QStringLiteral("出口向内")};
    return entries;
}

const QStringList& UploadEntries() {
    static const QStringList entries{QStringLiteral("不上传"), QStringLiteral("上传"), QStringLiteral("上传忽略")};
    return entries;
}

const QStringList& RefreshEntries() {
    static const QStringList entries{QStringLiteral("不刷新"), QStringLiteral("手工刷新"), QStringLiteral("自动刷新")};
    return entries;
}

const QStringList& CurtainInputEntries() {
    // Curtain inputs are stored by their text, not by position. The names jump from X7 to X10, so
    // the two differ: X10 stands at index 9.
    static const QStringList entries{QString(),
                                     QStringLiteral("X0"),
                                     QStringLiteral("X1"),
                                     QStringLiteral("X2"),
                                     QStringLiteral("X3"),
                                     QStringLiteral("X4"),
                                     QStringLiteral("X5"),
                                     QStringLiteral("X6"),
                                     QStringLiteral("X7"),
                                     QStringLiteral("X10"),
                                     QStringLiteral("X11"),
                                     QStringLiteral("X12"),
                                     QStringLiteral("X13")};
    return entries;
}

const QStringList& LanePortEntries() {
    static const QStringList entries{QString(), QStringLiteral("comm"), QStringLiteral("comm2"),
                                     QStringLiteral("comm3"), QStringLiteral("demo")};
    return entries;
}

int ListIndexFromSetting(const QString& setting, int entries) {
    // The fallback -1 fails the range test like any other bad index. With 5 entries "4" gives 4,
    // while "5", "-2" and "abc" give 0.
    const int index = NumberFormat::toInt(setting, -1);
    return index >= 0 && index < entries ? index : 0;
}

DevicesDialogFields FillDevicesDialog(const StationSettings& s, bool excelOut) {
    DevicesDialogFields f;
    f.printCompany = s.printCompany;
    f.printExcel = excelOut;
    f.weightIp = s.weightIP;
    f.weightIPRate = s.weightIPRate;
    f.inputPrinter = s.inputPrinter;
    f.outputPrinter = s.outputPrinter;
    f.rasterIp = s.rasterIP;
    f.rasterIPRate = s.rasterIPRate;
    // Only the exact text "1" ticks the box; an empty or other value leaves it unticked.
    f.postServer = s.postServerEnabled == QLatin1String("1");
    f.postServerUrl = s.postServerUrl;
    f.outputOpenGate = s.outputOpenGate == QLatin1String("1");
    f.finishWeightAutoClear = s.finishWeightAutoClear;
    for (int number : {1, 2}) {
        const LaneSettings& ls = s.lane(number);
        DevicesLaneFields& lf = f.lane(number);
        lf.enabled = ls.enabled;
        lf.caption = ls.caption;
        for (int slot = 0; slot < 4; ++slot) {
            const CameraRow& row = CameraRows[slot];
            CameraFields& c = lf.cameras[slot];
            c.address = ls.*row.address;
            c.screen = ListIndexFromSetting(ls.*row.screen, ScreenEntries().size());
            // The two kinds of camera have lists of different length: a stored mode "4" is valid
            // for a plate camera (5 entries) but falls back to 0 for a monitor camera (3 entries).
            const int modes = (row.monitor ? UploadEntries() : RecognitionEntries()).size();
            c.mode = ListIndexFromSetting(ls.*row.mode, modes);
            c.refresh = ListIndexFromSetting(ls.*row.refresh, RefreshEntries().size());
        }
        lf.rasterEnabled = ls.rasterEnabled;
        lf.leftCurtain = curtainFromSetting(ls.leftCurtainCaption);
        lf.rightCurtain = curtainFromSetting(ls.rightCurtainCaption);
        lf.interval = ls.interval;
        lf.maxLike = ls.maxLike;
    }
    return f;
}

void ReadDevicesDialog(const DevicesDialogFields& f, StationSettings& s, bool& excelOut) {
    s.printCompany = f.printCompany.trimmed();
    excelOut = f.printExcel;
    s.weightIP = f.weightIp;
    s.weightIPRate = f.weightIPRate;
    s.inputPrinter = f.inputPrinter;
    s.outputPrinter = f.outputPrinter;
    s.rasterIP = f.rasterIp.trimmed();
    // Stored as the digits of the parsed number, whereas weightIPRate is copied as typed.
    s.rasterIPRate = QString::number(NumberFormat::toInt(f.rasterIPRate));
    s.postServerEnabled = FlagText(f.postServer);
    s.postServerUrl = f.postServerUrl.trimmed();
    s.outputOpenGate = FlagText(f.outputOpenGate);
    s.finishWeightAutoClear = f.finishWeightAutoClear;
    for (int number : {1, 2}) {
        LaneSettings& ls = s.lane(number);
        const DevicesLaneFields& lf = f.lane(number);
        ls.enabled = lf.enabled;
        ls.caption = lf.caption;
        // Writes through the same member pointers that filled the fields, so each list index
        // returns to the setting it came from.
        for (int slot = 0; slot < 4; ++slot) {
            const CameraRow& row = CameraRows[slot];
            const CameraFields& c = lf.cameras[slot];
            ls.*row.address = c.address;
            ls.*row.screen = QString::number(c.screen);
            ls.*row.mode = QString::number(c.mode);
            ls.*row.refresh = QString::number(c.refresh);
        }
        ls.rasterEnabled = lf.rasterEnabled;
        ls.leftCurtainCaption = lf.leftCurtain.trimmed();
        ls.rightCurtainCaption = lf.rightCurtain.trimmed();
        ls.interval = lf.interval;
        ls.maxLike = lf.maxLike;
    }
}

QString CameraScreenControl(int lane, int slot) {
    // Lane 2 with slot 3 gives "cmbb_bMidScreen2". The slot must be 0 to 3, as it indexes
    // CameraRows directly.
    return QStringLiteral("cmbb_") + laneLetter(lane) + QString::fromUtf8(CameraRows[slot].screenName);
}

QString CurtainControl(int curtain) {
    return QStringLiteral("edt_raster%1").arg(curtain);
}

// The steps run in order and the first refusal returns at once, with the earlier steps' changes
// left in the fields and the later steps not run. A refused scale address, for instance, leaves
// the camera lists as they were.
DevicesCheckResult ConfirmDevicesDialog(DevicesDialogFields& f) {
    // 1. Lower bounds.
    raiseTo(f.weightIPRate, 300);
    raiseTo(f.rasterIPRate, 800);
    for (DevicesLaneFields* lf : {&f.a, &f.b}) {
        raiseTo(lf->interval, 5000);
        raiseTo(lf->maxLike, 30);
    }

    // 2. The scale-reading service.
    if (f.weightIp.trimmed().isEmpty()) {
        // An empty address is no refusal: both lanes are switched off and the checks go on.
        f.a.enabled = false;
        f.b.enabled = false;
    } else if (!velkToolUnit::IsPrivateNetworkUrl(f.weightIp)) {
        return refuse(DevicesCheck::ScaleNotPrivate, "过磅服务 必须是局域网ip eg: 127.0.0.1",
                      QStringLiteral("edt_weightIp"));
    }

    // 3. Every camera with an address shows on a screen; one without has its lists reset.
    for (int lane : {1, 2}) {
        for (int slot = 0; slot < 4; ++slot) {
            CameraFields& c = f.lane(lane).cameras[slot];
            if (c.address.trimmed().isEmpty()) {
                // Reset before the duplicate check below, so that a screen left over from a
                // removed camera cannot clash with one in use.
                c.screen = 0;
                c.mode = 0;
                c.refresh = 0;
            } else if (c.screen == 0) {
                return refuse(DevicesCheck::CameraNeedsScreen, NeedsScreenMessages[lane - 1][slot],
                              CameraScreenControl(lane, slot));
            }
        }
    }

    // 4. No two plate cameras, nor two monitor cameras, on one screen.
    for (const ScreenRule& rule : ScreenRules) {
        const int screen = f.lane(rule.lane).cameras[rule.slot].screen;
        // 0 is "not shown", which several cameras may share.
        if (screen == 0) {
            continue;
        }
        for (const auto& [lane, slot] : rule.others) {
            // The test for lane 0 has to come first: f.lane(0) returns lane A, so an unused {0, 0}
            // place would otherwise be compared as lane A's left plate camera.
            if (lane != 0 && f.lane(lane).cameras[slot].screen == screen) {
                return refuse(DevicesCheck::ScreenRepeated, rule.message, CameraScreenControl(rule.lane, rule.slot));
            }
        }
    }

    // 5. The PLC.
    if (f.rasterIp.trimmed().isEmpty()) {
        // Unticked before the curtain check, which then skips both lanes: without a PLC address no
        // curtain input is demanded.
        f.a.rasterEnabled = false;
        f.b.rasterEnabled = false;
    } else if (!velkToolUnit::IsPrivateNetworkUrl(f.rasterIp)) {
        return refuse(DevicesCheck::PlcNotPrivate, "光栅服务 必须是局域网ip eg: 192.168.0.1",
                      QStringLiteral("edt_rasterIp"));
    }

    // 6. A lane limited by its curtains names both inputs.
    for (int lane : {1, 2}) {
        const DevicesLaneFields& lf = f.lane(lane);
        if (!lf.rasterEnabled) {
            continue;
        }
        // Curtains are numbered across the station: lane 1 has 1 and 2, lane 2 has 3 and 4. The
        // left one is checked first, so it is the one named when both are empty.
        const int left = lane == 2 ? 3 : 1;
        const std::pair<const QString*, int> curtains[] = {{&lf.leftCurtain, left}, {&lf.rightCurtain, left + 1}};
        for (const auto& [input, number] : curtains) {
            if (input->trimmed().isEmpty()) {
                return DevicesCheckResult{DevicesCheck::CurtainMissing, QStringLiteral("光栅%1不能为空！").arg(number),
                                          CurtainControl(number)};
            }
        }
    }
    return {};
}

// Changes these three fields only; cameras, printers and the PLC keep what the dialog shows.
void DevicesDialogDefaults(DevicesDialogFields& f) {
    f.weightIp = QStringLiteral("127.0.0.1");
    f.a.enabled = false;
    f.b.enabled = false;
}

bool PlcTestAddressUsable(const QString& address) {
    const QString a = address.trimmed();
    return !a.isEmpty() && !a.contains(QStringLiteral("http")) && a.contains(QLatin1Char('.'));
}

CurtainTestColour CurtainTestColourFor(const QString& input, const QString& state) {
    // Tested before the state, so a list without an input is black even if the state says "1".
    if (input.trimmed().isEmpty()) {
        return CurtainTestColour::Black;
    }
    if (state == QLatin1String("1")) {
        return CurtainTestColour::Red;
    }
    // Any state other than "1", an empty one included, counts as off.
    return CurtainTestColour::Blue;
}

} // namespace Station
