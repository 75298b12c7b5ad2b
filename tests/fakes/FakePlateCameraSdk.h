#pragma once
// A plate-camera SDK for unit tests: records every call, answers with the
// results a test sets, and fires plate events on the calling thread (a test
// that stands in for the SDK's thread calls it from a thread of its own).

#include "platform/platecam/PlateCameraSdk.h"

#include <QList>
#include <QString>

#include <map>
#include <mutex>

namespace Fakes {

class FakePlateCameraSdk final : public PlateCamera::PlateCameraSdk {
public:
    struct Call {
        QString name; // "open", "close", "status", "gate", "serial", "broadcast", "trigger"
        PlateCamera::Handle handle = 0;
        QByteArray data; // serial bytes, voice list or the address opened
    };
    struct Camera {
        QString ip;
        PlateCamera::PreviewTarget* preview = nullptr;
        PlateCamera::PlateCallback callback = nullptr;
        void* user = nullptr;
    };

    // Results the fake answers with.
    bool openSucceeds = true;
    int status = 1;
    int gateResult = 1;
    int serialResult = 1;
    int broadcastResult = 1;
    bool postSucceeds = true; // serial text and voice sent without waiting
    int triggerResult = 1;
    QByteArray triggerPlate;
    QByteArray triggerColour;
    QByteArray triggerPicture;

    void init() override;
    void fini() override;
    PlateCamera::Handle openPreview(const QString& ip, PlateCamera::PreviewTarget* preview,
                                    PlateCamera::PlateCallback callback, void* user) override;
    void close(PlateCamera::Handle handle) override;
    void setStatusCallback(PlateCamera::StatusCallback callback) override;
    int getStatus(PlateCamera::Handle handle) override;
    int openGate(PlateCamera::Handle handle) override;
    int transSerialPort(PlateCamera::Handle handle, const QByteArray& bytes) override;
    int trigger(PlateCamera::Handle handle, std::span<char> plate, std::span<char> colour, std::span<char> picture,
                int& pictureLength, std::span<char> result) override;
    int broadcastGroup(PlateCamera::Handle handle, const QByteArray& indexList) override;
    bool postSerialPort(PlateCamera::Handle handle, const QByteArray& bytes) override;
    bool postBroadcastGroup(PlateCamera::Handle handle, const QByteArray& indexList) override;

    // Calls the plate callback of the camera opened on `ip`, on this thread;
    // false when no camera is open there.
    bool firePlate(const QString& ip, const PlateCamera::PlateEvent& event);
    // Calls the status callback for the camera opened on `ip`, on this thread.
    bool fireStatus(const QString& ip, bool online);

    QList<Call> calls() const;
    QList<Call> calls(const QString& name) const;
    void clearCalls();
    bool isOpen(const QString& ip) const;
    int initCount() const;
    int finiCount() const;

private:
    void record(const QString& name, PlateCamera::Handle handle, const QByteArray& data = {});

    mutable std::mutex m_mutex;
    std::map<PlateCamera::Handle, Camera> m_open;
    PlateCamera::Handle m_next = 0;
    PlateCamera::StatusCallback m_status = nullptr;
    QList<Call> m_calls;
    int m_init = 0;
    int m_fini = 0;
};

} // namespace Fakes
