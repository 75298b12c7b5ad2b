#pragma once
// Settings of the four monitor cameras in HDCamera.ini in the program's folder
// (section "CAMERA"). The password is kept in the protected form and the file
// is readable by its owner only; a password found in the clear (an older
// file) is still read and the file is rewritten protected.

#include <QString>

#include <array>
#include <memory>

namespace HDFileOperate {

inline const QString FileName = QStringLiteral("HDCamera.ini");
inline const QString Section = QStringLiteral("CAMERA");
inline constexpr int AddressLength = 25;

// The cameras' login password when the file holds none is itself a setting
// of the installation: the key "DefaultPassword" of the same section, kept
// protected like "Password" (an installer may write it in the clear: it is
// read and written back protected). Without the key: the shipped value.
inline const QString DefaultPasswordKey = QStringLiteral("DefaultPassword");
inline const QString ShippedDefaultPassword = QStringLiteral("807294");

struct THDCameraSlot {
    QString IP = QStringLiteral("0.0.0.0"); // at most 25 characters
    int CameraPort = 554;                   // stream port
    int TheadPort = 8091;                   // login port
    int CameraLength = 240;                 // read, never written, not used
};

class THDCamerasData final {
public:
    THDCamerasData();

    // <program>/HDCamera.ini
    static QString FilePath();

    // Reads the file with the defaults; never throws.
    void LoadHDCameraIni();
    // The password used when the file holds none: "DefaultPassword", or the
    // shipped value. Never throws.
    static QString DefaultPassword();
    // Writes every key but the "CameraLength" keys; throws IniFile::Error.
    void SaveHDCameraIni() const;
    // Stores the six values (addresses cut to 25 characters) and saves; after
    // an error it saves once more and returns False.
    bool SetHDCameraConfig(const QString& user, const QString& password, const QString& ip1, const QString& ip2,
                           const QString& ip3, const QString& ip4);

    QString UserName = QStringLiteral("admin");
    QString Password;
    bool IfShowMainCode = true;
    int bIsTcp = 0;
    std::array<THDCameraSlot, 4> Cameras;
};

// The one instance of the station, made and loaded by CreateHDCamerasData.
extern std::unique_ptr<THDCamerasData> HDCamerasData;
void CreateHDCamerasData();
void FreeHDCamerasData();

} // namespace HDFileOperate
