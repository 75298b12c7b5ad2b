#pragma once
// The plate cameras as the station sees them: open with a preview target,
// close, status, barrier relay, serial port (LED screen), triggered capture,
// stored voice clips, and a callback for every recognised plate.
// Texts are in the system code page (GBK).

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <span>

namespace PlateCamera {

// An open camera; 0 = none.
using Handle = std::intptr_t;

// openGate's results when the command was not delivered.
inline constexpr int GateOffline = -1;    // the camera is off line
inline constexpr int GateUnanswered = -2; // it let a request go unanswered and has not answered since

// One plate event as the camera reports it.
struct PlateEvent {
    QByteArray ip;      // the camera's own address
    QByteArray plate;   // GBK
    QByteArray colour;  // GBK
    QByteArray picture; // full picture, JPEG, may be empty
    QByteArray closeUp; // the plate, JPEG, may be empty
};

// Called on a thread of the SDK, one event at a time per camera; `user` is
// the value given to openPreview. close() returns only once no call runs.
using PlateCallback = void (*)(void* user, const PlateEvent& event);

// Called on a thread of the SDK each time an open camera comes on line (true)
// or goes off line (false); `user` and the handle are those of openPreview.
// close() returns only once no call runs.
using StatusCallback = void (*)(void* user, Handle handle, bool online);

// Where a camera's live view is shown.
class PreviewTarget {
public:
    virtual ~PreviewTarget() = default;
    // Called on the thread that opened the camera, never after close().
    virtual void showPreview(const QImage& picture) = 0;
};

class PlateCameraSdk {
public:
    virtual ~PlateCameraSdk() = default;

    virtual void init() = 0;
    virtual void fini() = 0;

    // A handle at once for a usable address, 0 for one that is not; the
    // camera is reached in the background and again whenever it was lost,
    // until close(). `preview` may be null and must outlive the open camera.
    virtual Handle openPreview(const QString& ip, PreviewTarget* preview, PlateCallback callback, void* user) = 0;
    virtual void close(Handle handle) = 0;
    // The status callback of every camera opened from now on (nullptr: none).
    virtual void setStatusCallback(StatusCallback callback) = 0;
    // Non-zero = on line.
    virtual int getStatus(Handle handle) = 0;
    // Whether a request to the camera would go out now, told without asking
    // it: its link is up and it has not let a request go unanswered since.
    // A camera whose link is down, or that is silent, is off line at once.
    // This default asks, as getStatus.
    virtual bool isReachable(Handle handle) { return getStatus(handle) != 0; }
    // How many replies the camera has given since it was opened, so that a
    // caller can tell whether it answered since a moment; 0 when not counted.
    virtual quint64 answers(Handle /*handle*/) { return 0; }
    // queryStatus without waiting: true when the request went out, and
    // `done` gets queryStatus's result later (on the SDK's thread; -1 also
    // when the camera was closed or lost meanwhile); false when it was not
    // sent (off line, not answering, too much waiting), and `done` is never
    // called. This default waits, as queryStatus.
    virtual bool postStatus(Handle handle, std::function<void(int status)> done) {
        const int status = queryStatus(handle);
        if (done) {
            done(status);
        }
        return true;
    }
    // The status with what stands behind an off-line reading: 1 = on line,
    // 0 = the camera answered that it is not, -1 = no answer (no connection,
    // a refusal, or no reply within the time-out).
    virtual int queryStatus(Handle handle) { return getStatus(handle) != 0 ? 1 : 0; }
    // The camera's own result: 1 = the relay switched; 0 for a refusal or no
    // reply within the time-out; GateOffline or GateUnanswered when not
    // delivered. A camera that let a request go unanswered is not waited on
    // again until it answers: meanwhile every call fails at once.
    virtual int openGate(Handle handle) = 0;
    // openGate without waiting: true when the command went out, and `done`
    // gets openGate's result later (on the SDK's thread; 0 also when the
    // camera was closed or lost meanwhile); false when it was not sent (off
    // line, not answering, too much waiting), and `done` is never called.
    // This default waits, as openGate.
    virtual bool postOpenGate(Handle handle, std::function<void(int result)> done) {
        const int result = openGate(handle);
        if (result < 0) {
            return false;
        }
        if (done) {
            done(result);
        }
        return true;
    }
    // 1 = sent.
    virtual int transSerialPort(Handle handle, const QByteArray& bytes) = 0;
    // transSerialPort and broadcastGroup without waiting for the camera's
    // answer, for a caller that must not be held up (the plate callback):
    // true when the request went out; a refusal or no answer is only logged.
    virtual bool postSerialPort(Handle handle, const QByteArray& bytes) = 0;
    virtual bool postBroadcastGroup(Handle handle, const QByteArray& indexList) = 0;
    // 1 = captured: plate and colour (zero-terminated, cut to fit), the
    // picture (cut to fit, its length in pictureLength) and a result text.
    virtual int trigger(Handle handle, std::span<char> plate, std::span<char> colour, std::span<char> picture,
                        int& pictureLength, std::span<char> result) = 0;
    // A triggered capture as trigger gives it into buffers of these sizes:
    // result 1 = captured, the texts and the picture cut to fit them.
    static constexpr int CapturePlateBuffer = 16;
    static constexpr int CaptureColourBuffer = 32;
    static constexpr int CapturePictureBuffer = 1024 * 1024;
    struct Capture {
        int result = 0;
        QByteArray plate;   // GBK, without its zero
        QByteArray colour;  // GBK, without its zero
        QByteArray picture; // JPEG, cut to fit
    };
    // trigger without waiting: true when the request went out, and `done`
    // gets the capture later (on the SDK's thread; result 0 also when the
    // camera was closed or lost meanwhile, or did not answer in time); false
    // when it was not sent (off line, not answering, too much waiting), and
    // `done` is never called. This default waits, as trigger.
    virtual bool postTrigger(Handle handle, std::function<void(const Capture& capture)> done);
    // Plays the clips of the comma-separated list; 1 = played.
    virtual int broadcastGroup(Handle handle, const QByteArray& indexList) = 0;
};

// `text` up to its first zero byte, cut at a GBK character boundary so that
// it fits a buffer of bufferSize bytes with its terminating zero.
QByteArray fitText(const QByteArray& text, int bufferSize);

// Copies fitText(text) with its zero into the buffer (the rest zero-filled).
void copyText(std::span<char> buffer, const QByteArray& text);

} // namespace PlateCamera
