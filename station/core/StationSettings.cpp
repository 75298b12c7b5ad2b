/*
 * Keeps the station's settings in step with a key-value store by walking one table, so that
 * defaults, reading, writing and deleting share the same keys and the same order. Each row carries
 * a function that finds its value in a StationSettings object or in a program-wide variable, and
 * its kind decides how text from the store is checked and converted. On reading, a value passes
 * from the store through applyRead into its field; on writing, storedText turns the field back
 * into text. ApplyDefaults belongs before a read, because a key the store does not find leaves its
 * field as it was.
 */
#include "station/core/StationSettings.h"

#include "backend/UnitOrvane.h"
#include "foundation/NumberFormat.h"
#include "foundation/ProtectedText.h"
#include "foundation/velkLogUnit.h"

#include <QRegularExpression>

namespace Station {
namespace {

// The member is a template argument, so each instantiation is a plain function without captures
// and fits the raw function pointers of SettingBinding.
template <QString StationSettings::*M> QString* stationText(StationSettings& s) {
    return &(s.*M);
}
template <bool StationSettings::*M> bool* stationFlag(StationSettings& s) {
    return &(s.*M);
}
// StationSettings::lane gives b for 2 and a for any other number; the rows use 1 for lane A.
template <int Lane, QString LaneSettings::*M> QString* laneText(StationSettings& s) {
    return &(s.lane(Lane).*M);
}
template <int Lane, bool LaneSettings::*M> bool* laneFlag(StationSettings& s) {
    return &(s.lane(Lane).*M);
}
// Ignores the settings passed in: the value is shared by the whole program, so loading one
// StationSettings object changes it for all of them.
template <QString* G> QString* global(StationSettings&) {
    return G;
}

// A null default and an empty one differ: null clears hasDefault and ApplyDefaults skips the row,
// while "" makes it empty the field. Both texts are copied into QStrings, so name and dflt need to
// live only until the call returns.
SettingKey row(const char* name, SettingKind kind, const char* dflt, int bound, SettingBinding binding) {
    return SettingKey{QString::fromUtf8(name),
                      kind,
                      dflt != nullptr,
                      dflt == nullptr ? QString() : QString::fromUtf8(dflt),
                      bound,
                      binding};
}
SettingKey text(const char* name, const char* dflt, QString* (*field)(StationSettings&)) {
    return row(name, SettingKind::Text, dflt, 0, SettingBinding{field, nullptr, nullptr, nullptr});
}
// The field is a QString holding "1" or "0", unlike that of boolean(), which is a real bool.
SettingKey flagText(const char* name, QString* (*field)(StationSettings&)) {
    return row(name, SettingKind::Flag, "0", 0, SettingBinding{field, nullptr, nullptr, nullptr});
}
// The bound doubles as the default: with 700 the setting starts at "700", and no later read can
// bring it below that. The byte array is a named local so that its characters are still there
// while row copies them.
SettingKey interval(const char* name, int bound, QString* (*field)(StationSettings&)) {
    const QByteArray dflt = QByteArray::number(bound);
    return row(name, SettingKind::Interval, dflt.constData(), bound, SettingBinding{field, nullptr, nullptr, nullptr});
}
SettingKey secret(const char* name, const char* dflt, QString* (*field)(StationSettings&)) {
    return row(name, SettingKind::Secret, dflt, 0, SettingBinding{field, nullptr, nullptr, nullptr});
}
// The default enters the row unchecked; only values from the store pass the MD5 test in
// readDigest.
SettingKey digest(const char* name, const QString& dflt, QString* (*field)(StationSettings&)) {
    const QByteArray d = dflt.toUtf8();
    return row(name, SettingKind::Digest, d.constData(), 0, SettingBinding{field, nullptr, nullptr, nullptr});
}
SettingKey boolean(const char* name, bool dflt, bool* (*field)(StationSettings&)) {
    return row(name, SettingKind::Boolean, dflt ? "1" : "0", 0, SettingBinding{nullptr, field, nullptr, nullptr});
}

// The keys of one lane that sit together in the table.
template <int L> void laneBasics(std::vector<SettingKey>& t, const char* prefix) {
    // Joins prefix and rest, "a" and "Enabled" to "aEnabled". The temporary array lives until the
    // end of the push_back statement, by which time row has copied its text.
    const auto k = [prefix](const char* rest) { return QByteArray(prefix) + rest; };
    t.push_back(boolean(k("Enabled").constData(), false, &laneFlag<L, &LaneSettings::enabled>));
    t.push_back(text(k("Caption").constData(), "", &laneText<L, &LaneSettings::caption>));
    // Kind Text, not Interval: reading applies no lower bound, and a text that is no number is
    // kept as it stands.
    t.push_back(text(k("Interval").constData(), "10000", &laneText<L, &LaneSettings::interval>));
    t.push_back(text(k("MaxLike").constData(), "60", &laneText<L, &LaneSettings::maxLike>));
}

// A setting without a row here is neither defaulted, read, written nor deleted. The order of the
// rows is the order of the store calls.
std::vector<SettingKey> buildTable() {
    std::vector<SettingKey> t;
    t.push_back(text("MachineCode", "", &stationText<&StationSettings::machineCode>));
    t.push_back(text("printCompany", "rera", &stationText<&StationSettings::printCompany>));
    t.push_back(text("inputPrinter", "", &stationText<&StationSettings::inputPrinter>));
    t.push_back(text("outputPrinter", "", &stationText<&StationSettings::outputPrinter>));
    t.push_back(flagText("outputOpenGate", &stationText<&StationSettings::outputOpenGate>));
    t.push_back(text("weightIP", "", &stationText<&StationSettings::weightIP>));
    t.push_back(interval("weightIPRate", 700, &stationText<&StationSettings::weightIPRate>));
    laneBasics<1>(t, "a");
    laneBasics<2>(t, "b");

    using L = LaneSettings;
    t.push_back(text("aLeftIP", "", &laneText<1, &L::leftIP>));
    t.push_back(text("aRightIP", "", &laneText<1, &L::rightIP>));
    t.push_back(text("bLeftIP", "", &laneText<2, &L::leftIP>));
    t.push_back(text("bRightIP", "", &laneText<2, &L::rightIP>));
    t.push_back(text("aMidIP", "", &laneText<1, &L::midIP>));
    t.push_back(text("aMidIP2", "", &laneText<1, &L::midIP2>));
    t.push_back(text("bMidIP", "", &laneText<2, &L::midIP>));
    t.push_back(text("bMidIP2", "", &laneText<2, &L::midIP2>));

    t.push_back(text("aLeftScreen", "0", &laneText<1, &L::leftScreen>));
    t.push_back(text("aRightScreen", "0", &laneText<1, &L::rightScreen>));
    t.push_back(text("aMidScreen", "0", &laneText<1, &L::midScreen>));
    t.push_back(text("aMidScreen2", "0", &laneText<1, &L::midScreen2>));
    t.push_back(text("bLeftScreen", "0", &laneText<2, &L::leftScreen>));
    t.push_back(text("bRightScreen", "0", &laneText<2, &L::rightScreen>));
    t.push_back(text("bMidScreen", "0", &laneText<2, &L::midScreen>));
    t.push_back(text("bMidScreen2", "0", &laneText<2, &L::midScreen2>));

    // The enabled and refresh keys hold mode numbers, so they must stay Text: as Flag, a stored
    // "2" would be read as "0".
    t.push_back(text("aLeftEnabled", "0", &laneText<1, &L::leftEnabled>));
    t.push_back(text("aRightEnabled", "0", &laneText<1, &L::rightEnabled>));
    t.push_back(text("bLeftEnabled", "0", &laneText<2, &L::leftEnabled>));
    t.push_back(text("bRightEnabled", "0", &laneText<2, &L::rightEnabled>));

    t.push_back(text("aMidEnabled", "0", &laneText<1, &L::midEnabled>));
    t.push_back(text("aMidEnabled2", "0", &laneText<1, &L::midEnabled2>));
    t.push_back(text("bMidEnabled", "0", &laneText<2, &L::midEnabled>));
    t.push_back(text("bMidEnabled2", "0", &laneText<2, &L::midEnabled2>));

    t.push_back(text("aLeftRefresh", "0", &laneText<1, &L::leftRefresh>));
    t.push_back(text("aRightRefresh", "0", &laneText<1, &L::rightRefresh>));
    t.push_back(text("aMidRefresh", "0", &laneText<1, &L::midRefresh>));
    t.push_back(text("aMidRefresh2", "0", &laneText<1, &L::midRefresh2>));
    t.push_back(text("bLeftRefresh", "0", &laneText<2, &L::leftRefresh>));
    t.push_back(text("bRightRefresh", "0", &laneText<2, &L::rightRefresh>));
    t.push_back(text("bMidRefresh", "0", &laneText<2, &L::midRefresh>));
    t.push_back(text("bMidRefresh2", "0", &laneText<2, &L::midRefresh2>));

    t.push_back(text("rasterIP", "", &stationText<&StationSettings::rasterIP>));
    t.push_back(interval("rasterIPRate", 800, &stationText<&StationSettings::rasterIPRate>));
    // The curtain captions are numbered across both lanes, 1 and 2 for lane A and 3 and 4 for lane
    // B, so they cannot be built from a lane prefix as in laneBasics.
    t.push_back(boolean("raster_aenabled", false, &laneFlag<1, &L::rasterEnabled>));
    t.push_back(text("raster1_caption", "", &laneText<1, &L::leftCurtainCaption>));
    t.push_back(text("raster2_caption", "", &laneText<1, &L::rightCurtainCaption>));
    t.push_back(boolean("raster_benabled", false, &laneFlag<2, &L::rasterEnabled>));
    t.push_back(text("raster3_caption", "", &laneText<2, &L::leftCurtainCaption>));
    t.push_back(text("raster4_caption", "", &laneText<2, &L::rightCurtainCaption>));

    t.push_back(text("postServerUrl", "", &stationText<&StationSettings::postServerUrl>));
    t.push_back(flagText("postServerEnabled", &stationText<&StationSettings::postServerEnabled>));
    t.push_back(boolean("finishWeightAutoClear", false, &stationFlag<&StationSettings::finishWeightAutoClear>));

    // The back-end client keeps its own initial address and user.
    t.push_back(text("OV_PlatformUrl", nullptr, &global<&UnitOrvane::PlatformUrl>));
    t.push_back(text("OV_LoginUser", nullptr, &global<&UnitOrvane::LoginUser>));
    t.push_back(text("OV_LoginTissueId", "", &global<&UnitOrvane::LoginTissueId>));
    t.push_back(text("OV_LoginTissueName", "", &global<&UnitOrvane::LoginTissueName>));
    // The digest the back-end takes as password is kept protected.
    t.push_back(secret("OV_LoginPwd", "", &global<&UnitOrvane::LoginPwd>));
    // The default operator password in its stored form; an absent key keeps the shipped one.
    t.push_back(digest("OV_DefaultReprintPwd", UnitOrvane::ShippedReprintPwd, &global<&UnitOrvane::DefaultReprintPwd>));

    // The log switch is reached through a getter and a setter instead of a field. Both have to be
    // given, because getBool and setBool fall back to them without a null test.
    t.push_back(row("logDebug", SettingKind::Boolean, "1", 0,
                    SettingBinding{nullptr, nullptr, &velkLogUnit::LogDebugEnabled, &velkLogUnit::SetLogDebugEnabled}));
    return t;
}

// A Boolean row needs either flag or the getter and setter pair; when flag is set, it wins.
bool getBool(const SettingBinding& b, StationSettings& s) {
    return b.flag != nullptr ? *b.flag(s) : b.getFlag();
}
void setBool(const SettingBinding& b, StationSettings& s, bool on) {
    if (b.flag != nullptr) {
        *b.flag(s) = on;
    } else {
        b.setFlag(on);
    }
}
bool isBoolean(const SettingKey& k) {
    return k.kind == SettingKind::Boolean;
}

// Every kind other than Boolean needs a text binding, since the pointer is called untested.
QString currentText(const SettingKey& k, StationSettings& s) {
    if (isBoolean(k)) {
        return getBool(k.binding, s) ? QStringLiteral("1") : QStringLiteral("0");
    }
    return *k.binding.text(s);
}

// The value as it is written: a secret protected (an empty one empty).
QString storedText(const SettingKey& k, StationSettings& s) {
    const QString v = currentText(k, s);
    // An empty secret is written empty, and readSecret ignores an empty value, so "no password"
    // survives a write and a read.
    return k.kind == SettingKind::Secret && !v.isEmpty() ? ProtectedText::protect(v) : v;
}

// Whatever cannot be used leaves the field at its present value, so a damaged entry never replaces
// a password with unreadable text.
void readSecret(const SettingKey& k, StationSettings& s, const QString& value) {
    if (value.isEmpty()) {
        return;
    }
    if (!ProtectedText::isProtected(value)) {
        *k.binding.text(s) = value; // an older file: stored protected at the next write
        // Only a mark: the store changes when LoadSaveSettings is next called in mode 1.
        s.rewriteNeeded = true;
        return;
    }
    if (const auto clear = ProtectedText::unprotect(value)) {
        *k.binding.text(s) = *clear;
        return;
    }
    velkLogUnit::WriteErrorLog(k.name + QStringLiteral(": the protected value cannot be read (changed, or written on "
                                                       "another machine); the setting keeps its default"));
}

void readDigest(const SettingKey& k, StationSettings& s, const QString& value) {
    if (value.isEmpty()) {
        return;
    }
    // The pattern knows lower case only and is matched against the lowered text, so digits "A" to
    // "F" are accepted and end up stored as "a" to "f".
    static const QRegularExpression md5Hex(QStringLiteral("^[0-9a-f]{32}$"));
    const QString lower = value.toLower();
    if (!md5Hex.match(lower).hasMatch()) {
        velkLogUnit::WriteErrorLog(k.name + QStringLiteral(": not an MD5 digest of 32 hexadecimal digits; the setting "
                                                           "keeps its value"));
        return;
    }
    *k.binding.text(s) = lower;
}

// Runs only for keys the store has found. An empty value leaves Text, Secret, Digest and Interval
// unchanged but turns Boolean and Flag off, because it is not "1".
void applyRead(const SettingKey& k, StationSettings& s, const QString& value) {
    switch (k.kind) {
    case SettingKind::Text:
        if (!value.isEmpty()) {
            *k.binding.text(s) = value;
        }
        break;
    case SettingKind::Secret:
        readSecret(k, s, value);
        break;
    case SettingKind::Digest:
        readDigest(k, s, value);
        break;
    case SettingKind::Boolean:
        setBool(k.binding, s, value == QLatin1String("1"));
        break;
    case SettingKind::Flag:
        *k.binding.text(s) = value == QLatin1String("1") ? QStringLiteral("1") : QStringLiteral("0");
        break;
    case SettingKind::Interval:
        if (!value.isEmpty()) {
            bool ok = false;
            // For weightIPRate with bound 700, "900" stays "900", "500" and "-5" become "700", and
            // "abc" or a number too large for int takes the default, also "700". The field
            // receives the normalised number, not the text that was read.
            int ms = value.toInt(&ok);
            if (!ok) {
                ms = k.defaultValue.toInt();
            }
            if (ms < k.lowerBound) {
                ms = k.lowerBound;
            }
            *k.binding.text(s) = QString::number(ms);
        }
        break;
    }
}

} // namespace

// The table is built at the first call and then shared, so references to its rows stay valid until
// the program ends.
const std::vector<SettingKey>& SettingKeys() {
    static const std::vector<SettingKey> table = buildTable();
    return table;
}

// Secrets are set in the clear here, which is the form they have in memory; protection exists only
// in the store.
void ApplyDefaults(StationSettings& settings) {
    for (const SettingKey& k : SettingKeys()) {
        // Skips the back-end address and user, which would otherwise lose the values UnitOrvane
        // starts with.
        if (!k.hasDefault) {
            continue;
        }
        if (isBoolean(k)) {
            setBool(k.binding, settings, k.defaultValue == QLatin1String("1"));
        } else {
            *k.binding.text(settings) = k.defaultValue;
        }
    }
}

bool LoadSaveSettings(StationSettings& settings, int mode, const SettingsStore& store) {
    // Mode 4, for example, becomes 1 and writes. The store therefore sees only 0, 1 or 2.
    if (mode >= 3 && mode <= 5) {
        mode -= 3;
    }
    if (mode < 0 || mode > 2) {
        return false;
    }
    for (const SettingKey& k : SettingKeys()) {
        // Only a write hands over the protected form of a secret. In a read the current text goes
        // in, and the field changes only if the store reports the key as found.
        QString value = mode == 1 ? storedText(k, settings) : currentText(k, settings);
        const bool found = store(SettingsSection, k.name, value, mode);
        if (mode == 0 && found) {
            applyRead(k, settings, value);
        }
    }
    // Cleared after the whole loop: if the store throws midway, the mark stays and a later write
    // is still known to be needed.
    if (mode == 1) {
        settings.rewriteNeeded = false;
    }
    return true;
}

QString FlagText(bool on) {
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// Unlike the Interval kind, this does not raise small values: with a default of 1000, "5" gives 5,
// while "0" and "-5" give 1000.
int TimerInterval(const QString& value, int defaultMs) {
    const int ms = NumberFormat::toInt(value);
    return ms > 0 ? ms : defaultMs;
}

} // namespace Station
