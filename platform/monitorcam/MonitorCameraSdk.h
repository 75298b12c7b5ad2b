#pragma once
// The monitor cameras' network layer and player, as the station uses them:
// log in to a camera, start and stop its live stream, hand the stream to a
// player that draws the frames into a display, capture a picture into a file.
//
// Threads: the status and real-data callbacks run on a thread of the layer,
// one at a time and in order; every other member is called from the
// user-interface thread (and from within those callbacks). Results: logins
// and plays give an id above 0, or 0 with the reason in lastError(); the
// other calls return 0 for success as the station expects.
//
// A login is made in the background: login() gives its id at once for a
// usable address, the layer connects and logs in (and does so again after
// every loss), and the status callback tells how it went.

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>

namespace MonitorCam {

// Status event of a login: the camera is ready to stream (after the login and
// after every reconnection); the station (re)starts the live stream on it.
inline constexpr int StatusReady = 4;
// Status event: the connection to the camera was lost.
inline constexpr int StatusLost = 2;
// Status event of the layer: the camera refused the login or did not answer
// it; lastError() within the callback tells why. The layer does not try again
// on that connection.
inline constexpr int StatusLoginFailed = -1;

// Data types of the real-data callback.
inline constexpr int DataStream = 0; // one coded frame
inline constexpr int DataHeader = 2; // the stream header block

// Stream header block: 16-bit counts (little-endian) at 32 and 34, then the
// video header and the audio header of 536 bytes each.
inline constexpr int HeaderVideoCountOffset = 32;
inline constexpr int HeaderAudioCountOffset = 34;
inline constexpr int HeaderVideoOffset = 36;
inline constexpr int HeaderAudioOffset = 572;
inline constexpr int HeaderSize = 536;
inline constexpr int HeaderBlockSize = HeaderAudioOffset + HeaderSize; // 1108

// What a live stream is asked for.
struct ClientInfo {
    int streamPort = 554;
    int transport = 0;    // transport flag of the settings, passed through
    int streamChoice = 0; // 0 main stream, 1 sub-stream
};

// A window that shows the live video. presentFrame is called from the layer's
// thread; an implementation hands the picture on to its own thread at once
// and never calls back into the layer.
class FrameSurface {
public:
    virtual ~FrameSurface() = default;
    virtual void presentFrame(const QImage& frame) = 0;
};

using StatusCallback = std::function<void(int loginId, int event)>;
// play handle, data type, data, the two stream values (frame number, time).
using RealDataCallback =
    std::function<void(int playHandle, int dataType, const QByteArray& data, quint32 value1, quint32 value2)>;

class MonitorCameraSdk {
public:
    virtual ~MonitorCameraSdk() = default;

    virtual void init() = 0;
    // Ends the layer: no callback starts any more, every login ends (a
    // callback waiting for a camera is released at once), and it returns once
    // a running callback has returned. Never call it from a callback.
    virtual void fini() = 0;
    // Where the layer reports what it dropped or could not use (log lines);
    // called on the layer's threads. Set it before the first login.
    virtual void setDiagnostics(std::function<void(const QString& line)> sink) = 0;
    // 0 = set. An empty function clears it.
    virtual int setStatusCallback(StatusCallback callback) = 0;
    // The default real-data callback of plays started without one; 0 = set or cleared.
    virtual int setRealDataCallback(RealDataCallback callback) = 0;

    // Login id above 0 at once (the login itself follows in the background),
    // or 0 for an address or port that cannot be used.
    virtual int login(const QString& address, int loginPort, const QString& user, const QString& password) = 0;
    // Play handle above 0, or 0. The stream's data goes to callback.
    virtual int realPlay(int loginId, const QString& address, const QString& user, const QString& password,
                         RealDataCallback callback, const ClientInfo& info) = 0;
    virtual void stopRealPlay(int playHandle) = 0;
    // 0 = logged out (its plays end with it).
    virtual int logout(int loginId) = 0;
    virtual void logoutAll() = 0;

    // Player: kind 0 video, 1 audio; bufferFrames is the player's queue length.
    virtual void openStream(int playHandle, const QByteArray& header, int kind, int bufferFrames) = 0;
    virtual void inputData(int playHandle, const QByteArray& data, quint32 value1, quint32 value2) = 0;
    // Draws the decoded frames into the surface (nullptr: stop drawing).
    virtual void playInto(int playHandle, FrameSurface* surface) = 0;
    // 0 = stopped.
    virtual int stopPlayer(int playHandle) = 0;
    virtual void releaseAllPlayers() = 0;
    // Writes a picture of the camera's current view to the file; 0 = written.
    virtual int capturePicture(int playHandle, const QString& fileName) = 0;

    // Why the last call failed, on this thread.
    virtual QString lastError() const = 0;
};

// The layer on the monitor-camera link (docs/monitor-link.md).
std::unique_ptr<MonitorCameraSdk> createLinkSdk();

} // namespace MonitorCam
