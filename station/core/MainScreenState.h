#pragma once
// What the main screen holds for the life of the program apart from its
// widgets and devices: program constants, the settings, both lanes and the
// timer guards. GUI-free, so that the lane routines can be driven in tests.

#include "backend/UnitOrvane_BaseWeight.h"
#include "station/core/Lane.h"
#include "station/core/StationSettings.h"

#include <QString>

namespace Station {

inline const QString ApplicationTitle = QStringLiteral("【自助称重系统V1.0.2】");
inline const QString SingleInstanceName = QStringLiteral("自助称重系统");
inline const QString MainWindowCaption = QStringLiteral("无人称重系统");
inline const QString MainFormName = QStringLiteral("FrmMain_orvane");

// Registry value of the device identity, under the application key.
inline const QString DeviceIdValueName = QStringLiteral("deviceId");

// Date and time formats that other screens and flows take from the main screen.
struct FormatSettings {
    QChar dateSeparator = QLatin1Char('-');
    QChar timeSeparator = QLatin1Char(':');
    QString shortDateFormat = QStringLiteral("yyyy-MM-dd");
    QString longDateFormat = QStringLiteral("yyyy-MM-dd");
    QString shortTimeFormat = QStringLiteral("HH:mm:ss");
    QString longTimeFormat = QStringLiteral("HH:mm:ss");
};

// The values are those that form creation sets.
struct MainScreenState {
    QString versionText = QStringLiteral("22.09.14.116");
    QString appKey = QStringLiteral("qpegGamhfgf");
    bool kioskMode = false;
    bool speechOn = true;
    bool voiceReady = false;
    bool canClose = false;
    FormatSettings fmtSettings;

    double minWeight = 0.8;                    // tonnes; never changed
    QString emptyWeight = QStringLiteral("0"); // tonnes; from the device record

    QString captionArrive = QStringLiteral("进场过磅");
    QString captionLeave = QStringLiteral("出场过磅");
    QString tableCodePurchase = QStringLiteral("pur_arrival_entry");
    QString tableCodeSale = QStringLiteral("sal_order_entry");
    QString tableCodeCarLog = QStringLiteral("base_car_log");

    QString arriveTypeInsideWeigh = QStringLiteral("01内转称重");
    QString arriveTypeCarRepeat = QStringLiteral("02重车复磅");
    QString arriveTypeInsideIssue = QStringLiteral("03内转发料");
    QString arriveTypeShipIron = QStringLiteral("15船评铁");
    QString arriveTypeShipOutside = QStringLiteral("40外船过磅");
    QString arriveTypeShipSale = QStringLiteral("42船销售");
    QString arriveTypeInsideIssue2 = QStringLiteral("44内转发料");
    QString arriveTypeSalePickup = QStringLiteral("30销售提货");
    QString arriveTypeStockTransfer = QStringLiteral("32仓库调拨");

    QString steelHxgKeyword = QStringLiteral("型钢");
    QString steelHxgName = QStringLiteral("热轧H型钢");
    QString steelGzgKeyword = QStringLiteral("工字钢");
    QString steelGzgName = QStringLiteral("热轧工字钢");

    QString weightUnit = QStringLiteral("吨");
    QString weightDivisor = QStringLiteral("1000"); // kilograms per tonne

    QString stockId;
    QString stockName;

    bool useDefaultImages = false;
    QString defaultImages = QStringLiteral("/image/pelta_gps.png,/image/pelta_gps.png");
    QString logoName = QStringLiteral("torvoLogo.png");
    QString logoFile; // program folder + "/Excel/" + logoName
    QString logoUrl;
    bool excelOut = false; // not stored

    // Settings confirmed while a lane held a truck: written at once, applied
    // once both lanes are free or by the next reload.
    bool devicesApplyPending = false; // reconnection and timer intervals
    bool backendLoadPending = false;  // the back-end load

    StationSettings settings;

    Lane input{LaneDescription::A()};
    Lane output{LaneDescription::B()};

    // The message line (edt_msg): the outcome of the last card, transfer or
    // ship flow of lane A. The screen shows it as soon as it changes.
    QString messageText;
    // The last weighing record lane A saved (inputBaseWeight); emptied by the reload.
    TOVBaseWeight inputBaseWeight;

    // Timer guards and the scale service's failure count.
    bool weightBusy = false;
    bool rasterBusy = false;
    // Light-curtain ticks that fell while a tick still ran (a PLC read that
    // waits on its tries): the lanes count them when that tick ends, so that
    // a wait measured in ticks does not stretch with a slow PLC.
    int rasterTicksMissed = 0;
    bool cameraBusy = false;
    int weightFailCount = 0;

    // The device identity of this station ("MachineCode").
    QString& machineCode() { return settings.machineCode; }

    Lane& lane(int number) { return number == 2 ? output : input; }
    const Lane& lane(int number) const { return number == 2 ? output : input; }
};

} // namespace Station
