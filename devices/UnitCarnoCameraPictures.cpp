// Plate pictures under image/, Log/ and error/ beside the program.

#include "devices/UnitCarnoCamera.h"

#include "foundation/FileNames.h"
#include "foundation/velkToolUnit.h"
#include "platform/app/AppPaths.h"
#include "platform/clock/Clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>

namespace UnitCarnoCamera {
namespace {

// Plates, camera addresses and texts become parts of file and folder names:
// FileNames::SafeFileNamePart keeps them inside their tree.
std::mutex g_sourcesMutex;
// While these are empty, the velkToolUnit generators are used. Both are read and replaced under
// g_sourcesMutex.
std::function<QString(int)> g_randomDigits;
std::function<QString()> g_guid32;

QString randomDigits(int n) {
    // The lock is held while the source runs, so a source must not call
    // SetPictureNameSourcesForTests: the mutex is not recursive.
    std::lock_guard lock(g_sourcesMutex);
    return g_randomDigits ? g_randomDigits(n) : velkToolUnit::RandomDigits(n);
}

QString guid32() {
    std::lock_guard lock(g_sourcesMutex);
    return g_guid32 ? g_guid32() : velkToolUnit::NewGuid32();
}

// The stamp resolves to one second, so pictures of the same second share it and need the random
// digits, the number or the GUID to differ.
QString stamp(const QDateTime& t) {
    return t.toString(QStringLiteral("yyyyMMddHHmmss"));
}

// Creates program folder + relative; false when it cannot be made.
bool makeFolder(const QString& relative) {
    return QDir().mkpath(AppPaths::inProgramDir(relative));
}

// Writes the bytes as they came; the relative path, or empty on failure.
QString writePicture(const QString& folder, const QString& name, const QByteArray& data) {
    const QString relative = folder + QLatin1Char('/') + name;
    QFile file(AppPaths::inProgramDir(relative));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return {};
    }
    // QFile buffers its writes, so a full byte count alone does not show that the data went out;
    // flush brings a late write error to light here.
    if (file.write(data) != data.size() || !file.flush()) {
        file.close();
        return {};
    }
    return relative;
}

// The first name, else the first free of the ten numbered ones, else the tenth.
QString freeName(const QString& folder, const QString& first, const QString& numberedHead, const QString& tail) {
    auto exists = [&](const QString& name) {
        return QFileInfo::exists(AppPaths::inProgramDir(folder + QLatin1Char('/') + name));
    };
    if (!exists(first)) {
        return first;
    }
    // Declared outside the loop so that the name ending in number 9 survives when all ten are
    // taken. writePicture opens with Truncate, so that older picture is then replaced.
    QString name;
    for (int i = 0; i <= 9; ++i) {
        name = numberedHead + QString::number(i) + tail;
        if (!exists(name)) {
            break;
        }
    }
    return name;
}

// Ids 1, 11, 2, 12, 3 and 13 take the tags 0101 to 0106 in that order. Any other id gets a single
// dash, which still separates the stamp from the plate.
const char* cameraTag(int id) {
    switch (id) {
    case 1:
        return "-0101-";
    case 11:
        return "-0102-";
    case 2:
        return "-0103-";
    case 12:
        return "-0104-";
    case 3:
        return "-0105-";
    case 13:
        return "-0106-";
    default:
        return "-";
    }
}

} // namespace

// Passing empty functions brings the velkToolUnit generators back.
void SetPictureNameSourcesForTests(std::function<QString(int)> randomDigitsSource, std::function<QString()> guid) {
    std::lock_guard lock(g_sourcesMutex);
    g_randomDigits = std::move(randomDigitsSource);
    g_guid32 = std::move(guid);
}

void TCarnoCamera::SavePictureToLog(const QByteArray& data, const QString& cameraIp, const QString& idText,
                                    bool isPlate, const QString& plate, QString& path) {
    // Cleared first, so that every early return leaves the caller an empty path, the only sign of
    // failure.
    path.clear();
    // One reading of the clock serves both folder and file name, so a picture taken around
    // midnight cannot get a folder of one day and a stamp of the next.
    const QDateTime now = Clock::now();
    const QString folder = QStringLiteral("Log/") + FileNames::SafeFileNamePart(cameraIp) + QLatin1Char('/') +
                           now.toString(QStringLiteral("yyyy/MM/dd"));
    if (!makeFolder(folder)) {
        return;
    }
    const QString head = stamp(now) + QLatin1Char('_') + FileNames::SafeFileNamePart(plate);
    const QString plateTail = isPlate ? QStringLiteral("_plate") : QString();
    // For plate ABC at 08:09:10 on 7 May 2024, a plate picture with digits 42 is first tried as
    // 20240507080910_ABC_plate42.jpg. If that exists and idText is 7,
    // 20240507080910_ABC_7_0_plate.jpg follows.
    const QString first =
        head + (isPlate ? QStringLiteral("_plate") : QStringLiteral("_")) + randomDigits(2) + QStringLiteral(".jpg");
    const QString name =
        freeName(folder, first, head + QLatin1Char('_') + FileNames::SafeFileNamePart(idText) + QLatin1Char('_'),
                 plateTail + QStringLiteral(".jpg"));
    path = writePicture(folder, name, data);
}

void TCarnoCamera::SavePictureToImage(const TCarnoCamera& camera, const QByteArray& data, const QString& plate,
                                      QString& path) {
    path.clear();
    const QDateTime now = Clock::now();
    const QString folder = QStringLiteral("image/") + now.toString(QStringLiteral("yyyy-MM/dd"));
    if (!makeFolder(folder)) {
        return;
    }
    // No search for a free name is made here, as the GUID tells the files apart. Camera 11 and
    // plate ABC give 20240507080910-0102-ABC- followed by the GUID.
    const QString name = stamp(now) + QLatin1String(cameraTag(camera.id)) + FileNames::SafeFileNamePart(plate) +
                         QLatin1Char('-') + FileNames::SafeFileNamePart(guid32()) + QStringLiteral(".jpg");
    path = writePicture(folder, name, data);
}

void TCarnoCamera::SavePictureToError(const QByteArray& data, const QString& cameraIp, const QString& idText,
                                      bool isPlate, const QString& text, QString& path) {
    path.clear();
    const QDateTime now = Clock::now();
    const QString folder = QStringLiteral("error/") + now.toString(QStringLiteral("yyyy-MM"));
    if (!makeFolder(folder)) {
        return;
    }
    // The month folder is shared by all cameras, so the address goes into the name;
    // SavePictureToLog has it in the folder instead.
    const QString head = stamp(now) + QLatin1Char('_') + FileNames::SafeFileNamePart(text) + QLatin1Char('_') +
                         FileNames::SafeFileNamePart(cameraIp);
    const QString tail = (isPlate ? QStringLiteral("_plate") : QString()) + QStringLiteral(".jpg");
    // The digits stand before the plate mark here, as in _42_plate.jpg, so the same tail serves
    // the first and the numbered names.
    const QString first = head + QLatin1Char('_') + randomDigits(2) + tail;
    const QString name =
        freeName(folder, first, head + QLatin1Char('_') + FileNames::SafeFileNamePart(idText) + QLatin1Char('_'), tail);
    path = writePicture(folder, name, data);
}

} // namespace UnitCarnoCamera
