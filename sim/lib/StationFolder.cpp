/*
 * Turns a StationSetup into a program folder the station can run from. installStation() puts the
 * program and its ticket templates there, and writeStationSettings() adds two INI files: the main
 * settings, taken from the list stationSettings() builds, and the monitor cameras' logins. Both
 * return false and fill in the error text at the first step that fails, leaving in place what was
 * already written. Both can be applied again to an existing folder: program and settings are
 * replaced, while templates already there are kept.
 */
#include "sim/lib/StationFolder.h"

#include "foundation/ProtectedText.h"
#include "platform/ini/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Sim {

namespace {

// The section and keys as the station's settings store writes them: upper case.
const QString SettingsSection = QStringLiteral("FRMMAIN_ORVANE");
// Section of HDCamera.ini; its keys are written as spelled here, without the upper-casing the main
// settings get.
const QString CameraSection = QStringLiteral("CAMERA");

// The first slot has no number and the others count from 2: index 0 gives "IP", index 1 "IP2" and
// index 3 "IP4".
QString slotKey(const char* name, int index) {
    return index == 0 ? QString::fromLatin1(name) : QString::fromLatin1(name) + QString::number(index + 1);
}

} // namespace

// Builds the list without touching the disk. The keys are in mixed case here;
// writeStationSettings() upper-cases them.
std::vector<std::pair<QString, QString>> stationSettings(const StationSetup& s) {
    const QString one = QStringLiteral("1");
    // The PLC's host alone decides about the curtains: when it is empty, both lanes' flags below
    // become "0".
    const bool curtains = !s.plcHost.isEmpty();
    const QString interval = QString::number(s.laneIntervalMs);
    // Array positions carry meaning here: scalePorts is lane A then B, plateCameras is A left, A
    // right, B left, B right, and monitorCameras has two for lane A followed by two for lane B.
    // Whoever fills the setup has to keep that order.
    std::vector<std::pair<QString, QString>> k = {
        {QStringLiteral("MachineCode"), s.machineCode},
        {QStringLiteral("printCompany"), s.printCompany},
        // Empty printers: the CUPS default, the site's PDF queue.
        {QStringLiteral("inputPrinter"), QString()},
        {QStringLiteral("outputPrinter"), QString()},
        {QStringLiteral("outputOpenGate"), QStringLiteral("0")},
        {QStringLiteral("weightIP"), s.scaleHost},
        {QStringLiteral("weightIPRate"), QStringLiteral("700")},
        {QStringLiteral("aEnabled"), one},
        {QStringLiteral("aCaption"), s.scalePorts[0]},
        {QStringLiteral("aInterval"), interval},
        {QStringLiteral("aMaxLike"), QStringLiteral("60")},
        {QStringLiteral("bEnabled"), one},
        {QStringLiteral("bCaption"), s.scalePorts[1]},
        {QStringLiteral("bInterval"), interval},
        {QStringLiteral("bMaxLike"), QStringLiteral("60")},
        {QStringLiteral("aLeftIP"), s.plateCameras[0]},
        {QStringLiteral("aRightIP"), s.plateCameras[1]},
        {QStringLiteral("bLeftIP"), s.plateCameras[2]},
        {QStringLiteral("bRightIP"), s.plateCameras[3]},
        {QStringLiteral("aMidIP"), s.monitorCameras[0].address},
        {QStringLiteral("aMidIP2"), s.monitorCameras[1].address},
        {QStringLiteral("bMidIP"), s.monitorCameras[2].address},
        {QStringLiteral("bMidIP2"), s.monitorCameras[3].address},
    };
    // Each lane's left camera and channel in the lane's first panel, the right ones in its second.
    const char* screens[] = {"aLeftScreen", "aRightScreen", "bLeftScreen", "bRightScreen",
                             "aMidScreen",  "aMidScreen2",  "bMidScreen",  "bMidScreen2"};
    // The first four names are plate cameras and the last four monitor cameras, and both groups
    // are numbered 1 to 4: bLeftScreen (i = 2) gets 3, aMidScreen (i = 4) gets 1 again and
    // bMidScreen2 (i = 7) gets 4.
    for (int i = 0; i < 8; ++i) {
        k.emplace_back(QString::fromLatin1(screens[i]), QString::number(i % 4 + 1));
    }
    // Plate cameras recognise both ways ("双向口").
    for (const char* key : {"aLeftEnabled", "aRightEnabled", "bLeftEnabled", "bRightEnabled"}) {
        k.emplace_back(QString::fromLatin1(key), one);
    }
    // Snapshots are uploaded; a failed upload stops the weighing.
    for (const char* key : {"aMidEnabled", "aMidEnabled2", "bMidEnabled", "bMidEnabled2"}) {
        k.emplace_back(QString::fromLatin1(key), one);
    }
    // Cameras are reconnected by the device check when they are off line.
    for (const char* key : {"aLeftRefresh", "aRightRefresh", "aMidRefresh", "aMidRefresh2", "bLeftRefresh",
                            "bRightRefresh", "bMidRefresh", "bMidRefresh2"}) {
        k.emplace_back(QString::fromLatin1(key), QStringLiteral("2"));
    }
    // One flag serves both lanes, since a single PLC reads all four curtain inputs.
    const QString curtainFlag = curtains ? one : QStringLiteral("0");
    k.insert(k.end(), {
                          {QStringLiteral("rasterIP"), s.plcHost},
                          {QStringLiteral("rasterIPRate"), QStringLiteral("800")},
                          {QStringLiteral("raster_aenabled"), curtainFlag},
                          {QStringLiteral("raster1_caption"), s.curtainInputs[0]},
                          {QStringLiteral("raster2_caption"), s.curtainInputs[1]},
                          {QStringLiteral("raster_benabled"), curtainFlag},
                          {QStringLiteral("raster3_caption"), s.curtainInputs[2]},
                          {QStringLiteral("raster4_caption"), s.curtainInputs[3]},
                          {QStringLiteral("postServerUrl"), QString()},
                          {QStringLiteral("postServerEnabled"), QStringLiteral("0")},
                          {QStringLiteral("finishWeightAutoClear"), QStringLiteral("0")},
                          {QStringLiteral("OV_PlatformUrl"), s.platformUrl},
                          {QStringLiteral("OV_LoginUser"), s.loginUser},
                          {QStringLiteral("OV_LoginTissueId"), s.loginTissueId},
                          {QStringLiteral("OV_LoginTissueName"), s.loginTissueName},
                          {QStringLiteral("OV_LoginPwd"), s.loginPwd},
                          {QStringLiteral("logDebug"), one},
                      });
    return k;
}

// Writes bin/FormLayout.ini and HDCamera.ini under the folder. Only the "bin" path is created
// here, which also makes the folder itself if it is missing.
bool writeStationSettings(const QString& folder, const StationSetup& setup, QString* error) {
    if (!QDir().mkpath(folder + QStringLiteral("/bin"))) {
        *error = QStringLiteral("cannot create ") + folder + QStringLiteral("/bin");
        return false;
    }
    // IniFile reports failures by exception; they are turned into the false-and-text form that the
    // callers expect.
    try {
        IniFile settings(folder + QStringLiteral("/bin/FormLayout.ini"));
        settings.setOwnerOnly(true); // it holds the back-end login
        // A reused folder may hold this section from an earlier run; clearing it first keeps old
        // keys from mixing with the new ones.
        settings.eraseSection(SettingsSection);
        for (const auto& [key, value] : stationSettings(setup)) {
            settings.writeString(SettingsSection, key.toUpper(), value);
        }

        IniFile cameras(folder + QStringLiteral("/HDCamera.ini"));
        cameras.setOwnerOnly(true);
        cameras.eraseSection(CameraSection);
        cameras.writeString(CameraSection, QStringLiteral("UserName"), setup.monitorUser);
        // The password goes in as protect() returns it, while the user name is written as it is.
        cameras.writeString(CameraSection, QStringLiteral("Password"), ProtectedText::protect(setup.monitorPassword));
        cameras.writeString(CameraSection, QStringLiteral("IfShowMainCode"), QStringLiteral("1"));
        cameras.writeString(CameraSection, QStringLiteral("bIsTcp"), QStringLiteral("0"));
        for (int i = 0; i < 4; ++i) {
            const StationSetup::MonitorCamera& c = setup.monitorCameras[static_cast<size_t>(i)];
            cameras.writeString(CameraSection, slotKey("IP", i),
                                c.address.isEmpty() ? QStringLiteral("0.0.0.0") : c.address);
            cameras.writeString(CameraSection, slotKey("CameraPort", i), QStringLiteral("554"));
            // Of the two ports only this one comes from the setup, as the simulated monitors may
            // listen on ephemeral ports; the one above is the same for each slot.
            cameras.writeString(CameraSection, slotKey("TheadPort", i), QString::number(c.loginPort));
        }
    } catch (const IniFile::Error& e) {
        *error = QString::fromLocal8Bit(e.what());
        return false;
    }
    return true;
}

bool installStation(const QString& folder, const QString& program, const QString& templatesDir, QString* error) {
    // Checked before anything is changed, so a wrong path leaves a program copied earlier in
    // place.
    if (!QFileInfo(program).isExecutable()) {
        *error = QStringLiteral("no station program at ") + program + QStringLiteral(" (build it first)");
        return false;
    }
    const QString target = folder + QStringLiteral("/weighstation");
    // QFile::copy() refuses to overwrite, so an older copy has to go first. The result is not
    // checked: if the file could not be removed, the copy fails and reports it.
    QFile::remove(target);
    if (!QDir().mkpath(folder) || !QFile::copy(program, target)) {
        *error = QStringLiteral("cannot copy the station program into ") + folder;
        return false;
    }
    // Sets mode 0755 whatever the source file had, so the copy can be started and later replaced
    // by its owner.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                      QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    const QString excel = folder + QStringLiteral("/Excel");
    QDir().mkpath(excel);
    const QFileInfoList templates = QDir(templatesDir).entryInfoList({QStringLiteral("*.xlsx")}, QDir::Files);
    // An empty source is an error even when Excel/ already holds templates from an earlier run.
    if (templates.isEmpty()) {
        *error = QStringLiteral("no ticket templates in ") + templatesDir;
        return false;
    }
    for (const QFileInfo& t : templates) {
        const QString to = excel + QLatin1Char('/') + t.fileName();
        // A template already in the folder is left alone, so changes made to it survive another
        // install; only missing ones are copied.
        if (!QFileInfo::exists(to) && !QFile::copy(t.absoluteFilePath(), to)) {
            *error = QStringLiteral("cannot copy ") + t.fileName() + QStringLiteral(" into ") + excel;
            return false;
        }
    }
    return true;
}

} // namespace Sim
