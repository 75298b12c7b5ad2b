/*
 * Simulates the camera layer with two maps: login hands out an id, realPlay needs a live id and
 * returns a handle, and later calls update the entry under that handle. Plays stay in their map
 * after being stopped, so a test can still inspect them. There is no lock, so calls from several
 * threads must be ordered by the test.
 */
#include "tests/fakes/FakeMonitorCameraSdk.h"

#include "platform/image/ImageCodec.h"

#include <QFile>

// The callback is kept whatever statusResult holds, so fireStatus still reaches it.
int FakeMonitorCameraSdk::setStatusCallback(MonitorCam::StatusCallback callback) {
    status = std::move(callback);
    return statusResult;
}

// This callback is dropped; fireData reaches only the one given to realPlay.
int FakeMonitorCameraSdk::setRealDataCallback(MonitorCam::RealDataCallback) {
    return 0;
}

int FakeMonitorCameraSdk::login(const QString& address, int loginPort, const QString& user, const QString& password) {
    if (refusedAddresses.contains(address)) {
        error = QStringLiteral("not connected to ") + address;
        return 0;
    }
    // Counting up before use makes the first id 101, so a success is never 0, the failure value. A
    // refused login uses up no id.
    const int id = ++m_nextLogin;
    logins[id] = {address, loginPort, user, password};
    return id;
}

int FakeMonitorCameraSdk::realPlay(int loginId, const QString&, const QString&, const QString&,
                                   MonitorCam::RealDataCallback callback, const MonitorCam::ClientInfo& info) {
    if (logins.count(loginId) == 0) {
        error = QStringLiteral("not logged in");
        return 0;
    }
    const int handle = ++m_nextPlay;
    Play play;
    play.loginId = loginId;
    play.info = info;
    play.callback = std::move(callback);
    plays[handle] = play;
    return handle;
}

// Only sets a flag, so fireData can still deliver data that arrives after the stop. An unknown
// handle is ignored.
void FakeMonitorCameraSdk::stopRealPlay(int playHandle) {
    if (plays.count(playHandle) != 0) {
        plays[playHandle].stopped = true;
    }
}

// Each attempt is logged, but only a live id gives 0; logging out the same id twice gives 0, then
// -1. Plays of that login remain.
int FakeMonitorCameraSdk::logout(int loginId) {
    logouts.append(loginId);
    return logins.erase(loginId) == 1 ? 0 : -1;
}

void FakeMonitorCameraSdk::openStream(int playHandle, const QByteArray&, int kind, int) {
    // Indexing creates an empty entry with loginId 0 when the handle is unknown; inputData and
    // playInto do the same.
    plays[playHandle].openedKinds.append(kind);
}

void FakeMonitorCameraSdk::inputData(int playHandle, const QByteArray&, quint32, quint32) {
    ++plays[playHandle].inputs;
}

void FakeMonitorCameraSdk::playInto(int playHandle, MonitorCam::FrameSurface* surface) {
    plays[playHandle].surface = surface;
}

int FakeMonitorCameraSdk::stopPlayer(int playHandle) {
    if (plays.count(playHandle) == 0) {
        return -1;
    }
    plays[playHandle].playerStopped = true;
    return 0;
}

int FakeMonitorCameraSdk::capturePicture(int playHandle, const QString& fileName) {
    if (failCapture || plays.count(playHandle) == 0) {
        return -1;
    }
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    QFile f(fileName);
    // An empty encoding counts as failure too, since writing it returns 0. The name enters
    // captures only after bytes were written.
    if (!f.open(QIODevice::WriteOnly) || f.write(ImageCodec::encodeJpeg(picture, 90).bytes) <= 0) {
        return -1;
    }
    captures.append(fileName);
    return 0;
}

void FakeMonitorCameraSdk::fireStatus(int loginId, int event) {
    if (status) {
        status(loginId, event);
    }
}

void FakeMonitorCameraSdk::fireData(int playHandle, int dataType, const QByteArray& data) {
    const auto it = plays.find(playHandle);
    if (it != plays.end() && it->second.callback) {
        it->second.callback(playHandle, dataType, data, 1, 2);
    }
}

QByteArray FakeMonitorCameraSdk::headerBlock(int videoCount, int audioCount, int size) {
    // The block is built at full size and cut last, so a small size yields a truncated header.
    // Each count occupies one byte, so 256 would read as 0.
    QByteArray block(MonitorCam::HeaderBlockSize, '\0');
    block[MonitorCam::HeaderVideoCountOffset] = static_cast<char>(videoCount);
    block[MonitorCam::HeaderAudioCountOffset] = static_cast<char>(audioCount);
    block.replace(MonitorCam::HeaderVideoOffset, 4, "MJPG");
    return block.left(size);
}
