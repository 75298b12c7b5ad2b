#pragma once
// The station's local settings: one section of FormLayout.ini, read once when
// the main screen is created and written back after each confirmed settings
// dialog. Every key is described once in a key table (name, kind, default,
// bound, where the value lives); reading, writing and deleting walk the table.

#include <QString>

#include <functional>
#include <vector>

namespace Station {

// The settings of one lane; lane A's keys begin with "a", lane B's with "b".
struct LaneSettings {
    bool enabled = false; // "aEnabled": the lane's scale is in use
    QString caption;      // "aCaption": the lane's port name in the scale service's answer
    QString interval;     // "aInterval": automatic weighing, ms
    QString maxLike;      // "aMaxLike": bill look-up retries
    QString leftIP;       // "aLeftIP": plate camera 1 (lane B: 2)
    QString rightIP;      // "aRightIP": plate camera 11 (lane B: 12)
    QString midIP;        // "aMidIP": monitor channel 1 (lane B: 3)
    QString midIP2;       // "aMidIP2": monitor channel 2 (lane B: 4)
    QString leftScreen;   // video panel "1" to "4" of each camera, any other value none
    QString rightScreen;
    QString midScreen;
    QString midScreen2;
    QString leftEnabled; // recognition mode of the plate cameras, 0 to 4
    QString rightEnabled;
    QString midEnabled; // upload mode of the monitor snapshots, 0 to 2
    QString midEnabled2;
    QString leftRefresh; // reconnect mode of each camera, 0 to 2
    QString rightRefresh;
    QString midRefresh;
    QString midRefresh2;
    bool rasterEnabled = false;  // "raster_aenabled": weighing limited by the lane's light curtains
    QString leftCurtainCaption;  // "raster1_caption" (lane B "raster3_caption"): PLC input of the left curtain
    QString rightCurtainCaption; // "raster2_caption" (lane B "raster4_caption")
};

struct StationSettings {
    QString machineCode; // "MachineCode": device identity of the station
    QString printCompany;
    QString inputPrinter;
    QString outputPrinter;
    QString outputOpenGate; // flag text "1"/"0"
    QString weightIP;
    QString weightIPRate; // interval, at least 700 when read
    QString rasterIP;
    QString rasterIPRate; // interval, at least 800 when read
    QString postServerUrl;
    QString postServerEnabled; // flag text "1"/"0"
    bool finishWeightAutoClear = false;
    LaneSettings a;
    LaneSettings b;

    // Not a setting: the last read found a secret stored in the clear by an
    // older version; writing the settings back stores it protected.
    bool rewriteNeeded = false;

    // The light curtains are read from the PLC: its address is set and a lane uses curtains.
    bool curtainsFromPlc() const { return !rasterIP.isEmpty() && (a.rasterEnabled || b.rasterEnabled); }

    LaneSettings& lane(int number) { return number == 2 ? b : a; }
    const LaneSettings& lane(int number) const { return number == 2 ? b : a; }
};

// The section of the main screen's settings (the store upper-cases it).
inline const QString SettingsSection = QStringLiteral("FrmMain_orvane");

enum class SettingKind {
    Text,     // changes only when the key exists and is not empty
    Boolean,  // "1" is True, anything else (empty included) False; written "1"/"0"
    Flag,     // text "1"/"0": "1" stays "1", anything else becomes "0"
    Interval, // milliseconds; a non-number counts as the default, a value below the bound becomes the bound
    Secret,   // a text stored protected (ProtectedText); a clear value of an older file is read as it stands
    Digest,   // a lower-case hexadecimal MD5 (32 digits); a value of another form is refused and logged
};

// Where one setting lives: a text or Boolean field of the settings, or a
// program-wide value outside them (back-end globals, the log switch).
struct SettingBinding {
    QString* (*text)(StationSettings&) = nullptr;
    bool* (*flag)(StationSettings&) = nullptr;
    bool (*getFlag)() = nullptr;
    void (*setFlag)(bool) = nullptr;
};

struct SettingKey {
    QString name;
    SettingKind kind;
    // The value form creation gives before the first read; unset when the
    // holder keeps its own initial value (the back-end globals).
    bool hasDefault;
    QString defaultValue;
    int lowerBound; // Interval only
    SettingBinding binding;
};

// Every setting, in the order in which they are read and written.
const std::vector<SettingKey>& SettingKeys();

// The settings store: section, key, value (in: current, out: read), mode
// (0 read, 1 write, 2 delete); True when the key was read, written or deleted.
// File errors are thrown.
using SettingsStore = std::function<bool(const QString&, const QString&, QString&, int)>;

// Gives every setting its default.
void ApplyDefaults(StationSettings& settings);

// Mode 0 reads, 1 writes, 2 deletes; 3, 4 and 5 count as 0, 1 and 2. Any
// other mode does nothing and returns False. Errors of the store reach the
// caller.
bool LoadSaveSettings(StationSettings& settings, int mode, const SettingsStore& store);

// The interval of a timer from its setting: the value read as an integer;
// no number, or a value of 0 or below, gives the default.
int TimerInterval(const QString& value, int defaultMs);

// A switch as the settings store it: "1" on, "0" off.
QString FlagText(bool on);

} // namespace Station
