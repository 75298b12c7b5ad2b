/*
 * Loads and saves the monitor-camera settings as one ini section, passing passwords through
 * ProtectedText in both directions. Loading settles the default password first and lets the
 * section's own password override it; one found in the clear is written back protected. Load
 * errors are logged and go no further, while SaveHDCameraIni throws and leaves the handling to its
 * callers. The global instance is empty until CreateHDCamerasData runs and again after
 * FreeHDCamerasData.
 */
#include "devices/HDFileOperate.h"

#include "foundation/ProtectedText.h"
#include "foundation/velkLogUnit.h"
#include "platform/app/AppPaths.h"
#include "platform/ini/IniFile.h"

namespace HDFileOperate {

std::unique_ptr<THDCamerasData> HDCamerasData;

namespace {

// Key names of camera 1 to 4: "IP", "IP2", "IP3", "IP4" and so on.
QString slotKey(const char* name, int index) {
    // The index counts from 0 and the first camera has no number: 0 gives "IP", 1 gives "IP2", 3
    // gives "IP4".
    return index == 0 ? QString::fromLatin1(name) : QString::fromLatin1(name) + QString::number(index + 1);
}

// Unreadable is kept apart from Absent because both end in a fallback password, but only
// Unreadable is logged.
enum class Secret { Absent, Protected, InClear, Unreadable };

// A password key: protected (the usual form), in the clear (an older file or
// an installer's hand), or protected on another machine (unreadable).
Secret readSecret(const IniFile& ini, const QString& key, QString& value) {
    // The output value is set only for Protected and InClear; for the other two results the
    // caller's string stays as it was.
    if (!ini.valueExists(Section, key)) {
        return Secret::Absent;
    }
    const QString stored = ini.readString(Section, key);
    if (!ProtectedText::isProtected(stored)) {
        value = stored;
        return Secret::InClear;
    }
    if (const auto clear = ProtectedText::unprotect(stored)) {
        value = *clear;
        return Secret::Protected;
    }
    return Secret::Unreadable;
}

// The default password of an open file; one found in the clear is written
// back protected, that key alone.
QString defaultPasswordOf(IniFile& ini) {
    QString value;
    switch (readSecret(ini, DefaultPasswordKey, value)) {
    case Secret::Protected:
        return value;
    case Secret::InClear:
        // The password is already in hand, so a failed write is only logged and the value is
        // returned either way.
        try {
            ini.setOwnerOnly(true);
            ini.writeString(Section, DefaultPasswordKey, ProtectedText::protect(value));
        } catch (const std::exception& e) {
            velkLogUnit::WriteErrorLog(QStringLiteral("HDCamera.ini：默认监控密码无法加密保存：") +
                                       QString::fromLocal8Bit(e.what()));
        }
        return value;
    case Secret::Unreadable:
        velkLogUnit::WriteErrorLog(QStringLiteral("HDCamera.ini：默认监控密码无法读取，使用出厂默认密码"));
        return ShippedDefaultPassword;
    case Secret::Absent:
        break;
    }
    return ShippedDefaultPassword;
}

} // namespace

THDCamerasData::THDCamerasData() : Password(ShippedDefaultPassword) {}

QString THDCamerasData::DefaultPassword() {
    try {
        // Opens the file afresh on each call, and may write to it when the default password is
        // found in the clear.
        IniFile ini(FilePath());
        return defaultPasswordOf(ini);
    } catch (const std::exception& e) {
        velkLogUnit::WriteErrorLog(QStringLiteral("LoadHDCameraIni：") + QString::fromLocal8Bit(e.what()));
    }
    return ShippedDefaultPassword;
}

QString THDCamerasData::FilePath() {
    return AppPaths::inProgramDir(FileName);
}

void THDCamerasData::LoadHDCameraIni() {
    bool rewrite = false;
    try {
        IniFile ini(FilePath());
        UserName = ini.readString(Section, QStringLiteral("UserName"), QStringLiteral("admin"));
        // Set before the "Password" key is looked at, so that it stays in force when that key is
        // absent or unreadable.
        Password = defaultPasswordOf(ini);
        QString stored;
        switch (readSecret(ini, QStringLiteral("Password"), stored)) {
        case Secret::Protected:
            Password = stored;
            break;
        case Secret::InClear:
            Password = stored; // an older file: read, then written back protected
            rewrite = true;
            break;
        case Secret::Unreadable:
            velkLogUnit::WriteErrorLog(QStringLiteral("HDCamera.ini：监控密码无法读取，使用默认密码"));
            break;
        case Secret::Absent:
            break;
        }
        // Any number but 0 counts as true and a missing key does too; a stored 5 is read as true
        // and saved again as "1".
        IfShowMainCode = ini.readInteger(Section, QStringLiteral("IfShowMainCode"), 1) != 0;
        bIsTcp = ini.readInteger(Section, QStringLiteral("bIsTcp"), 0);
        for (int i = 0; i < 4; ++i) {
            THDCameraSlot& c = Cameras[static_cast<size_t>(i)];
            c.IP = ini.readString(Section, slotKey("IP", i), QStringLiteral("0.0.0.0")).left(AddressLength);
            c.CameraPort = ini.readInteger(Section, slotKey("CameraPort", i), 554);
            c.TheadPort = ini.readInteger(Section, slotKey("TheadPort", i), 8091);
            c.CameraLength = ini.readInteger(Section, slotKey("CameraLength", i), 240);
        }
    } catch (const std::exception& e) {
        // Fields read before the error keep their new values and the rest keep their old ones. The
        // return skips the rewrite, so a half-loaded set never replaces the file.
        velkLogUnit::WriteErrorLog(QStringLiteral("LoadHDCameraIni：") + QString::fromLocal8Bit(e.what()));
        return;
    }
    // Done only after every field is read and the reading IniFile is gone: saving earlier would
    // write defaults over keys not yet loaded.
    if (rewrite) {
        try {
            SaveHDCameraIni();
        } catch (const std::exception& e) {
            velkLogUnit::WriteErrorLog(QStringLiteral("SaveHDCameraIni：") + QString::fromLocal8Bit(e.what()));
        }
    }
}

void THDCamerasData::SaveHDCameraIni() const {
    IniFile ini(FilePath());
    ini.setOwnerOnly(true);
    ini.writeString(Section, QStringLiteral("UserName"), UserName);
    // Stores the password in use, wherever it came from. A default saved here becomes the
    // section's own password, and a later change of "DefaultPassword" no longer affects it while
    // this key stays readable.
    ini.writeString(Section, QStringLiteral("Password"), ProtectedText::protect(Password));
    ini.writeString(Section, QStringLiteral("IfShowMainCode"),
                    IfShowMainCode ? QStringLiteral("1") : QStringLiteral("0"));
    ini.writeString(Section, QStringLiteral("bIsTcp"), QString::number(bIsTcp));
    for (int i = 0; i < 4; ++i) {
        const THDCameraSlot& c = Cameras[static_cast<size_t>(i)];
        ini.writeString(Section, slotKey("IP", i), c.IP);
        ini.writeString(Section, slotKey("CameraPort", i), QString::number(c.CameraPort));
        ini.writeString(Section, slotKey("TheadPort", i), QString::number(c.TheadPort));
    }
}

bool THDCamerasData::SetHDCameraConfig(const QString& user, const QString& password, const QString& ip1,
                                       const QString& ip2, const QString& ip3, const QString& ip4) {
    // The fields change before the save is tried, so the new values stay in use in memory even
    // when False is returned.
    UserName = user;
    Password = password;
    const QString ips[4] = {ip1, ip2, ip3, ip4};
    for (int i = 0; i < 4; ++i) {
        Cameras[static_cast<size_t>(i)].IP = ips[i].left(AddressLength);
    }
    try {
        SaveHDCameraIni();
        return true;
    } catch (const std::exception& e) {
        velkLogUnit::WriteErrorLog(QStringLiteral("SetHDCameraConfig：") + QString::fromLocal8Bit(e.what()));
    }
    try {
        SaveHDCameraIni();
    } catch (const std::exception&) {
        // The second attempt's failure is the one already logged.
    }
    return false;
}

void CreateHDCamerasData() {
    HDCamerasData = std::make_unique<THDCamerasData>();
    // Loading does not throw, so the instance exists afterwards even when the file could not be
    // read, holding the defaults for whatever was not loaded.
    HDCamerasData->LoadHDCameraIni();
}

void FreeHDCamerasData() {
    // Raw pointers taken from the instance are invalid from here on, so their holders must be
    // finished with it first.
    HDCamerasData.reset();
}

} // namespace HDFileOperate
