#pragma once
// The plate cameras over the camera link (docs/camera-link.md): one link
// client per open camera. A camera opens at once and is connected in the
// background; while it is off line every call fails at once, and so it does
// while a camera that let a request go unanswered has not answered its
// `status` probe (or any request) since.

#include "platform/link/LinkClient.h"
#include "platform/platecam/PlateCameraSdk.h"

#include <QThreadPool>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace PlateCamera {

class CameraLink final : public PlateCameraSdk {
public:
    static constexpr quint16 DefaultPort = 9301;
    // A preview frame larger than this on a side is dropped undecoded. The
    // others are decoded off the link's event thread, so that no plate event
    // waits for a picture.
    static constexpr int MaxPreviewSide = 4096;

    // `diagnostics` receives a line for every connection change and every
    // message of a camera that could not be used; it may run on any thread.
    // Without a probe command in the options, `status` is the probe.
    explicit CameraLink(Link::ClientOptions options = {}, std::function<void(const QString&)> diagnostics = {});
    ~CameraLink() override;

    void init() override;
    void fini() override;
    Handle openPreview(const QString& ip, PreviewTarget* preview, PlateCallback callback, void* user) override;
    void close(Handle handle) override;
    void setStatusCallback(StatusCallback callback) override;
    int getStatus(Handle handle) override;
    int queryStatus(Handle handle) override;
    bool isReachable(Handle handle) override;
    quint64 answers(Handle handle) override;
    bool postStatus(Handle handle, std::function<void(int status)> done) override;
    int openGate(Handle handle) override;
    bool postOpenGate(Handle handle, std::function<void(int result)> done) override;
    int transSerialPort(Handle handle, const QByteArray& bytes) override;
    int trigger(Handle handle, std::span<char> plate, std::span<char> colour, std::span<char> picture,
                int& pictureLength, std::span<char> result) override;
    bool postTrigger(Handle handle, std::function<void(const Capture& capture)> done) override;
    int broadcastGroup(Handle handle, const QByteArray& indexList) override;
    bool postSerialPort(Handle handle, const QByteArray& bytes) override;
    bool postBroadcastGroup(Handle handle, const QByteArray& indexList) override;

    // The event queue of an open camera's link (nothing for another handle).
    std::optional<Link::EventQueueStats> eventQueue(Handle handle) const;

private:
    struct Session;

    std::shared_ptr<Session> session(Handle handle) const;
    int resultOf(Handle handle, const QString& command, const QJsonObject& args, int notDelivered = 0,
                 int unanswered = 0);
    bool postWithResult(Handle handle, const QString& command, const QJsonObject& args);
    void note(const QString& line) const;

    Link::ClientOptions m_options;
    std::function<void(const QString&)> m_diagnostics;
    mutable std::mutex m_mutex;
    std::map<Handle, std::shared_ptr<Session>> m_sessions;
    Handle m_nextHandle = 0;
    StatusCallback m_statusCallback = nullptr;
    // Decodes the preview frames: one at a time per camera, the newest frame
    // waiting in place of any older one.
    QThreadPool m_decoders;
};

} // namespace PlateCamera
