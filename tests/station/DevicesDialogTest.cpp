// The devices dialog's rules without a window: the settings moved into the
// controls and back, and what "确认" checks and normalises.

#include "station/core/DevicesDialog.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Station;

namespace {

// Settings with every kind of value the dialog moves.
StationSettings storedSettings() {
    // Builds the starting point for both mapping tests. Each test works on its own copy, so a case
    // may change values freely without affecting the next one.
    StationSettings s;
    // The defaults go in first so that the assignments below win. Fields not named here keep their
    // default, and the tests rely on that: the flags case expects lane B's box unticked although
    // nothing here sets it.
    ApplyDefaults(s);
    s.printCompany = QStringLiteral("水泥厂");
    s.inputPrinter = QStringLiteral("TicketPdf");
    // The blanks around the name are deliberate: a printer has to come back exactly as stored, so
    // a trim on the way through the controls would show up here.
    s.outputPrinter = QStringLiteral(" Office ");
    s.weightIP = QStringLiteral("127.0.0.1");
    s.weightIPRate = QStringLiteral("700");
    s.rasterIP = QStringLiteral("192.168.0.9");
    s.rasterIPRate = QStringLiteral("900");
    s.postServerUrl = QStringLiteral("http://192.168.0.5:9000/card");
    // On/off settings of this kind are stored as the texts "1" and "0", while
    // finishWeightAutoClear below is a real bool. The dialog shows both kinds as ticked boxes, so
    // the mapping has to convert one and pass the other through.
    s.postServerEnabled = QStringLiteral("1");
    s.outputOpenGate = QStringLiteral("0");
    s.finishWeightAutoClear = true;
    s.a.enabled = true;
    s.a.caption = QStringLiteral("comm");
    s.a.leftIP = QStringLiteral("192.168.0.21");
    s.a.leftScreen = QStringLiteral("1");
    // Despite its name this is no yes/no flag but a list index kept as text: "2" reaches the
    // dialog as mode 2 of the left plate camera.
    s.a.leftEnabled = QStringLiteral("2");
    s.a.leftRefresh = QStringLiteral("1");
    // The mid fields belong to the left monitor camera. Those of the right monitor carry a 2 at
    // the end, as in midEnabled2.
    s.a.midIP = QStringLiteral("192.168.0.31");
    s.a.midScreen = QStringLiteral("3");
    s.a.midEnabled = QStringLiteral("2");
    s.a.midRefresh = QStringLiteral("2");
    s.a.rasterEnabled = true;
    // X0 and X11 are inputs the dialog knows, so they survive the round trip. X8, used in a case
    // below, is not and comes back empty.
    s.a.leftCurtainCaption = QStringLiteral("X0");
    s.a.rightCurtainCaption = QStringLiteral("X11");
    s.a.interval = QStringLiteral("10000");
    s.a.maxLike = QStringLiteral("60");
    s.b.caption = QStringLiteral("mine"); // typed into the editable list
    s.b.leftIP = QStringLiteral("192.168.0.22");
    s.b.leftScreen = QStringLiteral("2");
    s.b.interval = QStringLiteral("12000");
    s.b.maxLike = QStringLiteral("40");
    return s;
}

} // namespace

// Each case runs the same path: take the stored settings, alter them, fill the dialog fields,
// check what is shown, edit the fields, read them back and check the result. ConfirmDevicesDialog
// is not called here, so what changes on the way is the work of the mapping alone, for example "
// 0950 " becoming "950".
TEST(DevicesDialogMapping, SettingsMakeTheRoundTripThroughTheControls) {
    // What the controls show and what comes back; every other setting comes back unchanged.
    struct Case {
        const char* what;
        // The four steps run in the order they are declared: stored changes the settings before
        // the dialog is filled, shown checks the filled fields, typed edits them as a user would,
        // and read checks the settings and the export flag that come out.
        std::function<void(StationSettings&)> stored;
        std::function<void(const DevicesDialogFields&)> shown;
        std::function<void(DevicesDialogFields&)> typed;
        std::function<void(const StationSettings&, bool excelOut)> read;
    };
    // A generic lambda that takes any arguments and does nothing, so one object fits all four
    // function types. An empty std::function in its place would throw when the loop calls it.
    const auto none = [](auto&&...) {};
    const Case cases[] = {
        {"indexes and texts as stored", none,
         [](const DevicesDialogFields& f) {
             // The texts "1" and "2" from the settings arrive as the numbers 1 and 2, ready to
             // select a list entry.
             EXPECT_EQ(f.a.cameras[LeftPlate].screen, 1);
             EXPECT_EQ(f.a.cameras[LeftPlate].mode, 2);
             EXPECT_EQ(f.a.cameras[LeftMonitor].mode, 2);
             EXPECT_EQ(f.a.cameras[LeftMonitor].refresh, 2);
             EXPECT_EQ(f.a.caption, "comm");
             EXPECT_EQ(f.b.caption, "mine");
             EXPECT_EQ(f.outputPrinter, " Office ");
             EXPECT_EQ(f.a.rightCurtain, "X11");
         },
         none,
         [](const StationSettings& s, bool) {
             EXPECT_EQ(s.a.leftScreen, "1");
             EXPECT_EQ(s.a.leftEnabled, "2");
             EXPECT_EQ(s.a.midRefresh, "2");
             EXPECT_EQ(s.b.caption, "mine");
             EXPECT_EQ(s.outputPrinter, " Office "); // printers as typed
         }},
        {"an index outside its list selects the first entry",
         [](StationSettings& s) {
             // Four ways to miss a list: past its end, negative, one past the last entry (three
             // entries have the indexes 0 to 2, so "3" is the first bad one), and text that is no
             // number.
             s.a.leftScreen = QStringLiteral("7");
             s.a.rightEnabled = QStringLiteral("-1");
             s.a.midEnabled2 = QStringLiteral("3"); // upload lists have three entries
             s.b.leftRefresh = QStringLiteral("abc");
         },
         [](const DevicesDialogFields& f) {
             EXPECT_EQ(f.a.cameras[LeftPlate].screen, 0);
             EXPECT_EQ(f.a.cameras[RightPlate].mode, 0);
             EXPECT_EQ(f.a.cameras[RightMonitor].mode, 0);
             EXPECT_EQ(f.b.cameras[LeftPlate].refresh, 0);
         },
         none,
         [](const StationSettings& s, bool) {
             // The bad index is not kept behind the scenes: reading the dialog back stores the "0"
             // that was shown, so the old value is replaced once the settings are taken over.
             EXPECT_EQ(s.a.leftScreen, "0");
             EXPECT_EQ(s.a.rightEnabled, "0");
             EXPECT_EQ(s.a.midEnabled2, "0");
             EXPECT_EQ(s.b.leftRefresh, "0");
         }},
        {"an unknown curtain input shows none and comes back empty",
         [](StationSettings& s) { s.a.leftCurtainCaption = QStringLiteral("X8"); },
         [](const DevicesDialogFields& f) { EXPECT_EQ(f.a.leftCurtain, ""); }, none,
         [](const StationSettings& s, bool) {
             // The unknown input is dropped, not preserved, while the other input of the same lane
             // keeps its value. Each curtain list is matched on its own.
             EXPECT_EQ(s.a.leftCurtainCaption, "");
             EXPECT_EQ(s.a.rightCurtainCaption, "X11");
         }},
        {"flags tick their boxes and come back as 1 or 0",
         [](StationSettings& s) { s.outputOpenGate = QStringLiteral("1"); },
         [](const DevicesDialogFields& f) {
             EXPECT_TRUE(f.outputOpenGate);
             EXPECT_TRUE(f.postServer);
             EXPECT_TRUE(f.finishWeightAutoClear);
             EXPECT_TRUE(f.a.enabled);
             EXPECT_FALSE(f.b.enabled);
             EXPECT_TRUE(f.a.rasterEnabled);
         },
         [](DevicesDialogFields& f) {
             // Boxes are switched in both directions, so the checks below cover a flag turned off,
             // a flag turned on and, with outputOpenGate, one left as it was.
             f.postServer = false;
             f.b.enabled = true;
             f.finishWeightAutoClear = false;
         },
         [](const StationSettings& s, bool) {
             EXPECT_EQ(s.outputOpenGate, "1");
             EXPECT_EQ(s.postServerEnabled, "0");
             EXPECT_TRUE(s.b.enabled);
             EXPECT_FALSE(s.finishWeightAutoClear);
         }},
        {"title, PLC and card-writer addresses come back trimmed, the rest as typed", none, none,
         [](DevicesDialogFields& f) {
             f.printCompany = QStringLiteral("  二号厂 ");
             f.rasterIp = QStringLiteral(" 192.168.0.10 ");
             f.postServerUrl = QStringLiteral(" http://192.168.0.6/card ");
             f.weightIp = QStringLiteral(" 127.0.0.1 ");
             f.a.cameras[LeftPlate].address = QStringLiteral(" 192.168.0.23 ");
             // The curtain input is trimmed as well, although the case's title does not list it.
             f.a.leftCurtain = QStringLiteral(" X1 ");
             f.b.interval = QStringLiteral(" 15000");
         },
         [](const StationSettings& s, bool) {
             EXPECT_EQ(s.printCompany, "二号厂");
             EXPECT_EQ(s.rasterIP, "192.168.0.10");
             EXPECT_EQ(s.postServerUrl, "http://192.168.0.6/card");
             // The scale address keeps its blanks here, unlike the PLC address two lines up. Code
             // that uses the settings read back cannot count on every address being trimmed.
             EXPECT_EQ(s.weightIP, " 127.0.0.1 ");
             EXPECT_EQ(s.a.leftIP, " 192.168.0.23 ");
             EXPECT_EQ(s.a.leftCurtainCaption, "X1");
             EXPECT_EQ(s.b.interval, " 15000");
         }},
        {"the curtain interval comes back as a number", none, none,
         [](DevicesDialogFields& f) { f.rasterIPRate = QStringLiteral(" 0950 "); },
         [](const StationSettings& s, bool) { EXPECT_EQ(s.rasterIPRate, "950"); }},
        {"a curtain interval that is no number comes back as 0", none, none,
         [](DevicesDialogFields& f) { f.rasterIPRate = QStringLiteral("fast"); },
         [](const StationSettings& s, bool) { EXPECT_EQ(s.rasterIPRate, "0"); }},
        {"the temporary export is the flag, not a setting", none,
         [](const DevicesDialogFields& f) { EXPECT_FALSE(f.printExcel); },
         [](DevicesDialogFields& f) { f.printExcel = true; },
         [](const StationSettings&, bool excelOut) { EXPECT_TRUE(excelOut); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh settings for each case, so an edit made by one row cannot reach the next.
        StationSettings s = storedSettings();
        c.stored(s);
        // The second argument is the temporary Excel export. It travels beside the settings and
        // shows up as f.printExcel, which is why one case expects that box unticked here.
        DevicesDialogFields f = FillDevicesDialog(s, false);
        c.shown(f);
        c.typed(f);
        // ReadDevicesDialog writes into settings that already exist, so it gets a copy of the
        // stored ones. Values without a control, such as the machine code, are carried by that
        // copy and not by the dialog fields.
        StationSettings back = s;
        // Starts as false, so the export case can see true only if ReadDevicesDialog wrote it from
        // the ticked box.
        bool excelOut = false;
        ReadDevicesDialog(f, back, excelOut);
        c.read(back, excelOut);
        // Nothing the dialog does not show is touched.
        EXPECT_EQ(back.machineCode, s.machineCode);
        EXPECT_EQ(back.a.rightIP, s.a.rightIP);
    }
}

// Opening the dialog and taking it over without an edit must not change the settings. The stored
// values are already in the form the mapping produces, for example a curtain interval of "900"
// without blanks or leading zeros, so the conversions leave them as they are.
TEST(DevicesDialogMapping, UntouchedControlsGiveTheSameSettingsBack) {
    const StationSettings s = storedSettings();
    StationSettings back = s;
    bool excelOut = true;
    ReadDevicesDialog(FillDevicesDialog(s, true), back, excelOut);
    EXPECT_TRUE(excelOut);
    EXPECT_EQ(back.outputPrinter, s.outputPrinter);
    EXPECT_EQ(back.rasterIPRate, s.rasterIPRate);
    EXPECT_EQ(back.a.midEnabled, s.a.midEnabled);
    EXPECT_EQ(back.b.leftScreen, s.b.leftScreen);
    EXPECT_EQ(back.a.leftCurtainCaption, s.a.leftCurtainCaption);
    EXPECT_EQ(back.postServerEnabled, s.postServerEnabled);
    EXPECT_EQ(back.finishWeightAutoClear, s.finishWeightAutoClear);
}

namespace {

// A dialog that passes every check: no cameras, scale and PLC on this machine.
DevicesDialogFields acceptable() {
    // The tests below change one thing in this dialog and expect one effect, so all the rest must
    // pass. The cameras and curtain boxes stay as the type initialises them, and the numbers are
    // at or above their lower bounds: 700 against 300, 800 against 800, 10000 against 5000 and 60
    // against 30.
    DevicesDialogFields f;
    f.weightIp = QStringLiteral("127.0.0.1");
    f.weightIPRate = QStringLiteral("700");
    f.rasterIp = QStringLiteral("127.0.0.1");
    f.rasterIPRate = QStringLiteral("800");
    // The loop goes over pointers because a list of the lanes themselves would hold copies, and
    // the values would never reach f.
    for (DevicesLaneFields* l : {&f.a, &f.b}) {
        // Both lanes start ticked so that a test can see ConfirmDevicesDialog or the defaults
        // button untick them.
        l->enabled = true;
        l->interval = QStringLiteral("10000");
        l->maxLike = QStringLiteral("60");
    }
    return f;
}

// Puts a camera on a lane, 1 for A and 2 for B. The address is built from lane and slot so that
// two cameras never share one by accident: lane 2 with slot index 1 gives 192.168.0.21. Screen 0
// means not displayed, which the confirm check refuses for a camera that has an address.
void camera(DevicesDialogFields& f, int lane, int slot, int screen) {
    f.lane(lane).cameras[slot].address = QStringLiteral("192.168.0.%1").arg(lane * 10 + slot);
    f.lane(lane).cameras[slot].screen = screen;
}

} // namespace

// ConfirmDevicesDialog corrects the fields it is given in place and still reports success, with no
// message for the raised value. Empty text and text that is no number end at the lower bound too.
TEST(DevicesDialogConfirm, LowerBoundsAreRaisedSilently) {
    struct Case {
        // A row sets exactly one of the two member pointers: field for a value of the whole
        // dialog, laneField for one of a lane. The lane number counts only with laneField, hence
        // the 0 in the other rows.
        QString DevicesDialogFields::*field;
        QString DevicesLaneFields::*laneField;
        int lane;
        const char* typed;
        const char* saved;
    };
    // The bounds are inclusive: "300" stays "300", while "200" is raised to it. Values above a
    // bound, such as "1200" or "31", are kept.
    const Case cases[] = {
        {&DevicesDialogFields::weightIPRate, nullptr, 0, "200", "300"},
        {&DevicesDialogFields::weightIPRate, nullptr, 0, "300", "300"},
        {&DevicesDialogFields::weightIPRate, nullptr, 0, "", "300"},
        {&DevicesDialogFields::rasterIPRate, nullptr, 0, "500", "800"},
        {&DevicesDialogFields::rasterIPRate, nullptr, 0, "1200", "1200"},
        {nullptr, &DevicesLaneFields::interval, 1, "3000", "5000"},
        {nullptr, &DevicesLaneFields::interval, 2, "abc", "5000"},
        {nullptr, &DevicesLaneFields::maxLike, 1, "10", "30"},
        {nullptr, &DevicesLaneFields::maxLike, 2, "31", "31"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.typed << " -> " << c.saved);
        DevicesDialogFields f = acceptable();
        // This must be a reference into f. The text is typed through it, and after the call it
        // shows what ConfirmDevicesDialog wrote back; a copy would still hold the typed text.
        QString& field = c.field != nullptr ? f.*c.field : f.lane(c.lane).*c.laneField;
        field = QString::fromUtf8(c.typed);
        const DevicesCheckResult r = ConfirmDevicesDialog(f);
        EXPECT_TRUE(r.ok()) << r.message.toStdString();
        EXPECT_EQ(field, QString::fromUtf8(c.saved));
    }
    // Raised bounds stay raised when a later check refuses.
    DevicesDialogFields f = acceptable();
    // Two things are out of order at once. The rate of 100 becomes 300 before the public PLC
    // address is refused, so a caller must expect changed fields even when the result is not ok.
    f.weightIPRate = QStringLiteral("100");
    f.rasterIp = QStringLiteral("8.8.8.8");
    EXPECT_FALSE(ConfirmDevicesDialog(f).ok());
    EXPECT_EQ(f.weightIPRate, "300");
}

// A refusal carries three things: a status, the text for the user, and the name of the control to
// focus. The texts and names are compared literally, so renaming a control or rewording a message
// means changing this table too.
TEST(DevicesDialogConfirm, RefusalsNameTheFaultAndFocusTheControl) {
    struct Case {
        const char* what;
        std::function<void(DevicesDialogFields&)> typed;
        DevicesCheck status;
        const char* message;
        const char* focus;
    };
    const Case cases[] = {
        {"public scale service", [](DevicesDialogFields& f) { f.weightIp = QStringLiteral("http://8.8.8.8:44444"); },
         DevicesCheck::ScaleNotPrivate, "过磅服务 必须是局域网ip eg: 127.0.0.1", "edt_weightIp"},
        {"A left plate camera without screen", [](DevicesDialogFields& f) { camera(f, 1, LeftPlate, 0); },
         DevicesCheck::CameraNeedsScreen, "必选显示屏幕1+3", "cmbb_aLeftScreen"},
        {"A right plate camera without screen", [](DevicesDialogFields& f) { camera(f, 1, RightPlate, 0); },
         DevicesCheck::CameraNeedsScreen, "必选显示屏幕2+4", "cmbb_aRightScreen"},
        {"A left monitor without screen", [](DevicesDialogFields& f) { camera(f, 1, LeftMonitor, 0); },
         DevicesCheck::CameraNeedsScreen, "必选显示屏幕", "cmbb_aMidScreen"},
        {"A right monitor without screen", [](DevicesDialogFields& f) { camera(f, 1, RightMonitor, 0); },
         DevicesCheck::CameraNeedsScreen, "必选显示屏幕", "cmbb_aMidScreen2"},
        {"B left plate camera without screen", [](DevicesDialogFields& f) { camera(f, 2, LeftPlate, 0); },
         DevicesCheck::CameraNeedsScreen, "必选显示屏幕3+1", "cmbb_bLeftScreen"},
        {"B right plate camera without screen", [](DevicesDialogFields& f) { camera(f, 2, RightPlate, 0); },
         DevicesCheck::CameraNeedsScreen, "必选显示屏幕2+4", "cmbb_bRightScreen"},
        {"B left monitor without screen", [](DevicesDialogFields& f) { camera(f, 2, LeftMonitor, 0); },
         DevicesCheck::CameraNeedsScreen, "必选显示屏幕", "cmbb_bMidScreen"},
        {"B right monitor without screen", [](DevicesDialogFields& f) { camera(f, 2, RightMonitor, 0); },
         DevicesCheck::CameraNeedsScreen, "必选显示屏幕(不重复)", "cmbb_bMidScreen2"},
        {"A left and A right plate on one screen",
         [](DevicesDialogFields& f) {
             // Both cameras have an address and a screen, so they pass the check for a missing
             // screen and only the repetition is left to refuse. The message and focus name the
             // first of the pair, here the left plate of lane A.
             camera(f, 1, LeftPlate, 2);
             camera(f, 1, RightPlate, 2);
         },
         DevicesCheck::ScreenRepeated, "地磅A 左车牌 屏幕重复！请核对", "cmbb_aLeftScreen"},
        {"A left and B right plate on one screen",
         [](DevicesDialogFields& f) {
             // Repetition is checked across the lanes as well: lane A's left plate camera collides
             // with lane B's right one, and again lane A's control gets the focus.
             camera(f, 1, LeftPlate, 1);
             camera(f, 2, RightPlate, 1);
         },
         DevicesCheck::ScreenRepeated, "地磅A 左车牌 屏幕重复！请核对", "cmbb_aLeftScreen"},
        {"A right and B left plate on one screen",
         [](DevicesDialogFields& f) {
             camera(f, 1, RightPlate, 3);
             camera(f, 2, LeftPlate, 3);
         },
         DevicesCheck::ScreenRepeated, "地磅A 右车牌 屏幕重复！请核对", "cmbb_aRightScreen"},
        {"B left and B right plate on one screen",
         [](DevicesDialogFields& f) {
             camera(f, 2, LeftPlate, 4);
             camera(f, 2, RightPlate, 4);
         },
         DevicesCheck::ScreenRepeated, "地磅B 左车牌 屏幕重复！请核对", "cmbb_bLeftScreen"},
        {"A left and B left monitor on one screen",
         [](DevicesDialogFields& f) {
             // Monitor cameras are compared with one another in the same way, and the camera on
             // lane A is named before the one on lane B.
             camera(f, 1, LeftMonitor, 1);
             camera(f, 2, LeftMonitor, 1);
         },
         DevicesCheck::ScreenRepeated, "地磅A 左监控 屏幕重复！请核对", "cmbb_aMidScreen"},
        {"A right and B right monitor on one screen",
         [](DevicesDialogFields& f) {
             camera(f, 1, RightMonitor, 2);
             camera(f, 2, RightMonitor, 2);
         },
         DevicesCheck::ScreenRepeated, "地磅A 右监控 屏幕重复！请核对", "cmbb_aMidScreen2"},
        {"B left and B right monitor on one screen",
         [](DevicesDialogFields& f) {
             camera(f, 2, LeftMonitor, 4);
             camera(f, 2, RightMonitor, 4);
         },
         DevicesCheck::ScreenRepeated, "地磅B 左监控 屏幕重复！请核对", "cmbb_bMidScreen"},
        {"public PLC", [](DevicesDialogFields& f) { f.rasterIp = QStringLiteral("8.8.8.8"); },
         DevicesCheck::PlcNotPrivate, "光栅服务 必须是局域网ip eg: 192.168.0.1", "edt_rasterIp"},
        {"lane A curtains on, left input empty",
         [](DevicesDialogFields& f) {
             // Only the right input is filled, so the refusal must point at the left one. The
             // inputs are numbered across the lanes: 1 and 2 belong to lane A, 3 and 4 to lane B.
             f.a.rasterEnabled = true;
             f.a.rightCurtain = QStringLiteral("X1");
         },
         DevicesCheck::CurtainMissing, "光栅1不能为空！", "edt_raster1"},
        {"lane A curtains on, right input empty",
         [](DevicesDialogFields& f) {
             f.a.rasterEnabled = true;
             f.a.leftCurtain = QStringLiteral("X0");
         },
         DevicesCheck::CurtainMissing, "光栅2不能为空！", "edt_raster2"},
        {"lane B curtains on, left input empty",
         [](DevicesDialogFields& f) {
             f.b.rasterEnabled = true;
             f.b.rightCurtain = QStringLiteral("X3");
         },
         DevicesCheck::CurtainMissing, "光栅3不能为空！", "edt_raster3"},
        {"lane B curtains on, right input blank",
         [](DevicesDialogFields& f) {
             f.b.rasterEnabled = true;
             f.b.leftCurtain = QStringLiteral("X2");
             // A single blank counts as no input. The left input is filled so that the check gets
             // as far as the right one.
             f.b.rightCurtain = QStringLiteral(" ");
         },
         DevicesCheck::CurtainMissing, "光栅4不能为空！", "edt_raster4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts from a dialog that passes, so the one edit is the only reason to refuse
        // and the order of the checks cannot hide it.
        DevicesDialogFields f = acceptable();
        c.typed(f);
        const DevicesCheckResult r = ConfirmDevicesDialog(f);
        EXPECT_EQ(r.status, c.status);
        // The table holds UTF-8 bytes, so they are decoded before the comparison with the QString.
        EXPECT_EQ(r.message, QString::fromUtf8(c.message));
        EXPECT_EQ(r.focus, QString::fromUtf8(c.focus));
    }
}

TEST(DevicesDialogConfirm, WhatIsAcceptedAndHowItIsNormalised) {
    {
        SCOPED_TRACE("a plate camera and a monitor camera may share a screen");
        DevicesDialogFields f = acceptable();
        // Screens must differ among plate cameras and among monitor cameras, but the two groups
        // are not compared with each other. Screen 1 is therefore used twice on lane 1 and screen
        // 4 twice on lane 2 without a refusal.
        camera(f, 1, LeftPlate, 1);
        camera(f, 1, LeftMonitor, 1);
        camera(f, 2, RightPlate, 4);
        camera(f, 2, RightMonitor, 4);
        EXPECT_TRUE(ConfirmDevicesDialog(f).ok());
    }
    {
        SCOPED_TRACE("an empty scale address unticks both lanes and is accepted");
        DevicesDialogFields f = acceptable();
        // Blanks alone count as empty. Such an address is not held to the rule for a private
        // address; the lanes, ticked by acceptable(), are switched off instead.
        f.weightIp = QStringLiteral("  ");
        EXPECT_TRUE(ConfirmDevicesDialog(f).ok());
        EXPECT_FALSE(f.a.enabled);
        EXPECT_FALSE(f.b.enabled);
    }
    {
        SCOPED_TRACE("an empty PLC address unticks both curtain boxes, so no input is asked for");
        DevicesDialogFields f = acceptable();
        f.rasterIp.clear();
        // Both boxes are ticked with no inputs chosen, which is refused while a PLC address is
        // present. Acceptance here shows that the boxes are unticked before the inputs are
        // checked.
        f.a.rasterEnabled = true;
        f.b.rasterEnabled = true;
        EXPECT_TRUE(ConfirmDevicesDialog(f).ok());
        EXPECT_FALSE(f.a.rasterEnabled);
        EXPECT_FALSE(f.b.rasterEnabled);
        EXPECT_TRUE(f.a.enabled); // the scale boxes stay
    }
    {
        SCOPED_TRACE("a camera whose address was cleared has its lists reset");
        DevicesDialogFields f = acceptable();
        // All three lists start on an entry other than 0, so each zero below comes from the reset.
        // The second camera has a blank for its address, which counts as cleared too.
        f.a.cameras[LeftPlate] = CameraFields{QString(), 3, 4, 2};
        f.b.cameras[RightMonitor] = CameraFields{QStringLiteral(" "), 2, 1, 1};
        EXPECT_TRUE(ConfirmDevicesDialog(f).ok());
        // The braces copy the two cameras, so the loop has to come after ConfirmDevicesDialog to
        // see the reset values.
        for (const CameraFields& c : {f.a.cameras[LeftPlate], f.b.cameras[RightMonitor]}) {
            EXPECT_EQ(c.screen, 0);  // "不显示"
            EXPECT_EQ(c.mode, 0);    // "不识别" / "不上传"
            EXPECT_EQ(c.refresh, 0); // "不刷新"
        }
    }
    {
        SCOPED_TRACE("both curtain inputs chosen");
        DevicesDialogFields f = acceptable();
        f.a.rasterEnabled = true;
        f.a.leftCurtain = QStringLiteral("X0");
        f.a.rightCurtain = QStringLiteral("X1");
        EXPECT_TRUE(ConfirmDevicesDialog(f).ok());
    }
}

TEST(DevicesDialogButtons, DefaultsAndThePlcTest) {
    DevicesDialogFields f = acceptable();
    // An address other than the default, so that the change made by the defaults button can be
    // seen.
    f.weightIp = QStringLiteral("192.168.0.3");
    DevicesDialogDefaults(f);
    EXPECT_EQ(f.weightIp, "127.0.0.1");
    EXPECT_FALSE(f.a.enabled);
    EXPECT_FALSE(f.b.enabled);
    EXPECT_EQ(f.weightIPRate, "700"); // nothing else changes

    // Blanks around the address are tolerated, but it must be a bare IP: a scheme in front, a
    // plain name and an empty text are all turned down.
    EXPECT_TRUE(PlcTestAddressUsable(QStringLiteral(" 192.168.0.9 ")));
    EXPECT_FALSE(PlcTestAddressUsable(QStringLiteral("http://192.168.0.9")));
    EXPECT_FALSE(PlcTestAddressUsable(QStringLiteral("plc")));
    EXPECT_FALSE(PlcTestAddressUsable(QString()));

    // The first argument is the chosen input and the second the value read for it. Without an
    // input the colour is black; for X1 a "0" gives blue and a "1" gives red.
    EXPECT_EQ(CurtainTestColourFor(QString(), QString()), CurtainTestColour::Black);
    EXPECT_EQ(CurtainTestColourFor(QStringLiteral("X1"), QStringLiteral("0")), CurtainTestColour::Blue);
    EXPECT_EQ(CurtainTestColourFor(QStringLiteral("X1"), QStringLiteral("1")), CurtainTestColour::Red);
}
