#pragma once
// The station's weighbridge device record and the back-end's configuration
// items: their records, the load and save of the device record and the load of
// the configuration items. The current device and the named items live in
// UnitOrvane (UnitOrvane.h).

#include "backend/CallOutcome.h"
#include "foundation/JsonUtil.h"

#include <QString>

#include <array>

// The weighbridge device record; field names are the back-end's JSON keys.
struct TOVBaseLoadometer {
    QString code; // the station's device identity ("code" on load, "deviceId" on save)
    QString id;
    QString loadometerNo;
    QString loadometerName;
    QString loadometerPhone;
    QString loginUser;
    QString loginPassword;
    QString reprintPassword; // operator password in stored form
    QString tFlag;
    QString tMark;        // weighbridge type (index)
    QString commPort;     // "0" = changing a plate and reprinting need no password
    QString commRate;     // carried
    QString commParity;   // empty-scale weight in tonnes
    QString commStopBits; // remind the driver to leave the scale
    QString commByteSize; // carried
    QString commFlag;     // carried
    QString commReadByte; // further weighbridge numbers joined by ","
    QString loadometerNoCopy;
    std::array<QString, 8> readByteItems;
    QString stockGroupId;
    QString stockGroupName;
    int resultCode = -1;
    QString resultText;
};

// One configuration item of the back-end; configName is the value the station
// reads.
struct TOVBaseConfig {
    QString id;
    QString configNo; // the item's key, fixed by the station
    QString configName;
    QString configValue2;
    QString configValue3;
    QString note;
    QString tFlag;
    QString tMark;
    QString createTime;
    int resultCode = -1; // filled by nothing
    QString resultText;  // filled by nothing
};

namespace UnitOrvane_BaseLoadometer {

// Clears the device fields; keeps code, loginUser, loginPassword, the stock
// group and the result fields.
void OVClearLoadometer(TOVBaseLoadometer& rec);
// Loads the device record of rec.code ("api/sys/base/getBaseLoadometerDeliver").
// With a stale token the login goes first; when it fails the record is not
// asked for (UnitOrvane::PostJsonLoggedIn). outcome: what the call came to.
bool OVGetLoadometerDeliver(TOVBaseLoadometer& rec, CallOutcome& outcome);
bool OVGetLoadometerDeliver(TOVBaseLoadometer& rec);
// Fills readByteItems from the first eight parts of commReadByte.
void OVSplitCommReadByte(TOVBaseLoadometer& rec);
// Saves the device record ("api/sys/base/saveBaseLoadometerDevice").
bool OVSaveLoadometerDevice(TOVBaseLoadometer& rec);

// Clears every text field but configNo.
void OVClearConfig(TOVBaseConfig& item);
// Takes the item's fields (not configNo) from one list element; always true.
bool OVReadConfig(TOVBaseConfig& item, const JsonUtil::Json& element);
// Loads the configuration items that the back-end fills
// ("api/sys/base/getBaseConfigPage"). outcome: what the call came to.
bool OVGetBaseConfigPage(CallOutcome& outcome);
bool OVGetBaseConfigPage();

// The delimited-list split of commReadByte: "," separates, so do blanks, and
// double quotes group a part.
QStringList SplitDelimited(const QString& text, QChar delimiter = QLatin1Char(','));

} // namespace UnitOrvane_BaseLoadometer
