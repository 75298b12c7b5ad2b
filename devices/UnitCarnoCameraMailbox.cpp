// The plate status file bin/CarnoCamera.ini: per lane the last admitted plate
// and the camera that admitted it.

#include "devices/UnitCarnoCamera.h"

#include "platform/app/AppPaths.h"
#include "platform/clock/Clock.h"
#include "platform/ini/IniFile.h"
#include "platform/text/Gbk.h"

#include <QDir>

namespace UnitCarnoCamera {
namespace {

// "CAMERA" for lane 1 (and below), "CAMERA2" for lane 2, none above.
QString sectionOf(int lane) {
    if (lane <= 1) {
        return QStringLiteral("CAMERA");
    }
    // Lanes above 2 have no section. The empty name returned for them is what writeMailbox and
    // ReadPlateMailbox test to refuse the lane.
    if (lane == 2) {
        return QStringLiteral("CAMERA2");
    }
    return {};
}

QString nowText() {
    return Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

bool TCarnoCamera::OpenCameraIni() {
    const QString dir = AppPaths::inProgramDir(QStringLiteral("bin"));
    // mkpath also succeeds when the folder is already there, so only a folder that cannot be made
    // ends here, with m_ini left as it was.
    if (!QDir().mkpath(dir)) {
        return false;
    }
    m_ini = std::make_unique<IniFile>(dir + QStringLiteral("/CarnoCamera.ini"));
    return true;
}

void TCarnoCamera::FreeCameraIni() {
    m_ini.reset();
}

bool TCarnoCamera::WritePlateMailbox(int lane) {
    // The event texts are held as GBK bytes and are decoded for the file; ReadPlateMailbox encodes
    // them back. MsgHint carries the camera id, and a reader refuses 0 there.
    return writeMailbox(lane, {{QStringLiteral("MsgHint"), QString::number(id)},
                               {QStringLiteral("CarNumber"), Gbk::decode(eventPlate).trimmed()},
                               {QStringLiteral("CarColor"), Gbk::decode(eventColour).trimmed()},
                               {QStringLiteral("CarStatus"), QStringLiteral("0")},
                               {QStringLiteral("UpdateTime"), nowText()}});
}

bool TCarnoCamera::ResetPlateMailbox(int lane) {
    return writeMailbox(lane, {{QStringLiteral("CarStatus"), QStringLiteral("0")},
                               {QStringLiteral("UpdateTime"), nowText()}});
}

// Writes the keys into the lane's section; only an open camera writes.
bool TCarnoCamera::writeMailbox(int lane, std::initializer_list<std::pair<QString, QString>> values) {
    const QString section = sectionOf(lane);
    // OpenCameraIni comes last so that a closed camera or an unknown lane creates neither the
    // folder nor the ini object.
    if (!isOpen() || section.isEmpty() || !OpenCameraIni()) {
        return false;
    }
    bool ok = true;
    // Exceptions stop here so that FreeCameraIni runs on every path; keys written before the throw
    // are not taken back.
    try {
        for (const auto& [key, value] : values) {
            m_ini->writeString(section, key, value);
        }
    } catch (...) {
        ok = false;
    }
    FreeCameraIni();
    return ok;
}

bool TCarnoCamera::ReadPlateMailbox(int lane) {
    const QString section = sectionOf(lane);
    if (!OpenCameraIni()) {
        return false;
    }
    bool ok = false;
    try {
        if (!section.isEmpty()) {
            bool hintOk = false;
            bool statusOk = false;
            // The defaults make a missing key refuse the record: MsgHint falls back to 0 and
            // CarStatus to 1, and the test below rejects both.
            const int hint = m_ini->readString(section, QStringLiteral("MsgHint"), QStringLiteral("0")).toInt(&hintOk);
            const QString plate = m_ini->readString(section, QStringLiteral("CarNumber"));
            const QString colour = m_ini->readString(section, QStringLiteral("CarColor"));
            const int status =
                m_ini->readString(section, QStringLiteral("CarStatus"), QStringLiteral("1")).toInt(&statusOk);
            m_ini->readString(section, QStringLiteral("UpdateTime"));
            // MsgHint "11" with CarStatus "0" is accepted, while "abc" in either key fails its
            // conversion. The trigger fields change only inside this branch, so a refused read
            // keeps their earlier values.
            if (hintOk && hint != 0 && statusOk && status != 1) {
                msgHint = hint;
                triggerPlate = PlateCamera::fitText(Gbk::encode(plate), PlateSize);
                triggerColour = PlateCamera::fitText(Gbk::encode(colour), ColourSize);
                ok = true;
            }
        }
    } catch (...) {
        ok = false;
    }
    FreeCameraIni();
    return ok;
}

} // namespace UnitCarnoCamera
