/*
 * Keeps a log of calls and a map of open cameras, and lets a test fire plate and status events at
 * them. One mutex guards the log, the map, the counters and the status callback. The public result
 * fields are outside it, so a test should set them before other threads use the fake. Events are
 * looked up under the lock but delivered after it is released.
 */
#include "tests/fakes/FakePlateCameraSdk.h"

#include <algorithm>

namespace Fakes {

// Takes the lock itself, and std::mutex is not recursive, so a caller already holding it would
// deadlock. Methods that need the lock as well take it after this returns.
void FakePlateCameraSdk::record(const QString& name, PlateCamera::Handle handle, const QByteArray& data) {
    std::lock_guard lock(m_mutex);
    m_calls.append({name, handle, data});
}

void FakePlateCameraSdk::init() {
    std::lock_guard lock(m_mutex);
    ++m_init;
}

void FakePlateCameraSdk::fini() {
    std::lock_guard lock(m_mutex);
    ++m_fini;
    // Forgets the open cameras without logging a close for them. m_next is kept, so handles from
    // before are not given out again, and the status callback stays set.
    m_open.clear();
}

PlateCamera::Handle FakePlateCameraSdk::openPreview(const QString& ip, PlateCamera::PreviewTarget* preview,
                                                    PlateCamera::PlateCallback callback, void* user) {
    // Logged before the outcome is known, so refused opens appear too, with handle 0. The log
    // keeps the address as passed, while the map holds it trimmed; lookups by address must
    // therefore use the trimmed form.
    record(QStringLiteral("open"), 0, ip.toUtf8());
    if (!openSucceeds) {
        return 0;
    }
    std::lock_guard lock(m_mutex);
    const PlateCamera::Handle h = ++m_next;
    m_open[h] = {ip.trimmed(), preview, callback, user};
    return h;
}

void FakePlateCameraSdk::close(PlateCamera::Handle handle) {
    record(QStringLiteral("close"), handle);
    std::lock_guard lock(m_mutex);
    // Erasing an unknown handle does nothing, but the call has been logged all the same.
    m_open.erase(handle);
}

int FakePlateCameraSdk::getStatus(PlateCamera::Handle handle) {
    record(QStringLiteral("status"), handle);
    return status;
}

int FakePlateCameraSdk::openGate(PlateCamera::Handle handle) {
    record(QStringLiteral("gate"), handle);
    return gateResult;
}

int FakePlateCameraSdk::transSerialPort(PlateCamera::Handle handle, const QByteArray& bytes) {
    record(QStringLiteral("serial"), handle, bytes);
    return serialResult;
}

int FakePlateCameraSdk::broadcastGroup(PlateCamera::Handle handle, const QByteArray& indexList) {
    record(QStringLiteral("broadcast"), handle, indexList);
    return broadcastResult;
}

// Posted requests are recorded under the same names: the camera sees the same.
bool FakePlateCameraSdk::postSerialPort(PlateCamera::Handle handle, const QByteArray& bytes) {
    record(QStringLiteral("serial"), handle, bytes);
    return postSucceeds;
}

bool FakePlateCameraSdk::postBroadcastGroup(PlateCamera::Handle handle, const QByteArray& indexList) {
    record(QStringLiteral("broadcast"), handle, indexList);
    return postSucceeds;
}

// The outputs are filled whatever triggerResult says, so a test can pair a failure code with
// leftover text.
int FakePlateCameraSdk::trigger(PlateCamera::Handle handle, std::span<char> plate, std::span<char> colour,
                                std::span<char> picture, int& pictureLength, std::span<char> result) {
    record(QStringLiteral("trigger"), handle);
    PlateCamera::copyText(plate, triggerPlate);
    PlateCamera::copyText(colour, triggerColour);
    PlateCamera::copyText(result, {});
    // The picture is cut to the caller's buffer: 5000 bytes into room for 4096 copies 4096, and
    // pictureLength reports 4096, not the full size.
    const qsizetype n = std::min<qsizetype>(triggerPicture.size(), static_cast<qsizetype>(picture.size()));
    std::copy_n(triggerPicture.constData(), n, picture.data());
    pictureLength = static_cast<int>(n);
    return triggerResult;
}

void FakePlateCameraSdk::setStatusCallback(PlateCamera::StatusCallback callback) {
    std::lock_guard lock(m_mutex);
    m_status = callback;
}

bool FakePlateCameraSdk::fireStatus(const QString& ip, bool online) {
    PlateCamera::StatusCallback status = nullptr;
    PlateCamera::Handle handle = 0;
    void* user = nullptr;
    {
        std::lock_guard lock(m_mutex);
        // The map is ordered by handle, so if one address was opened twice, the camera with the
        // lowest handle is found.
        auto it = std::find_if(m_open.begin(), m_open.end(), [&](const auto& kv) { return kv.second.ip == ip; });
        if (it == m_open.end()) {
            return false;
        }
        status = m_status;
        handle = it->first;
        user = it->second.user;
    }
    // Called without the lock, so the callback may call back into the fake, for example to close
    // the camera. True means a camera was open, even if no callback was set.
    if (status) {
        status(user, handle, online);
    }
    return true;
}

bool FakePlateCameraSdk::firePlate(const QString& ip, const PlateCamera::PlateEvent& event) {
    Camera camera;
    {
        std::lock_guard lock(m_mutex);
        auto it = std::find_if(m_open.begin(), m_open.end(), [&](const auto& kv) { return kv.second.ip == ip; });
        if (it == m_open.end()) {
            return false;
        }
        // A full copy keeps the callback and user pointer usable if the entry is erased meanwhile.
        // close does not wait for a running callback, so the user object must outlive it.
        camera = it->second;
    }
    if (camera.callback) {
        camera.callback(camera.user, event);
    }
    return true;
}

QList<FakePlateCameraSdk::Call> FakePlateCameraSdk::calls() const {
    std::lock_guard lock(m_mutex);
    // Returns a copy made under the lock, so later calls do not alter what the test holds.
    return m_calls;
}

QList<FakePlateCameraSdk::Call> FakePlateCameraSdk::calls(const QString& name) const {
    std::lock_guard lock(m_mutex);
    QList<Call> matching;
    for (const Call& c : m_calls) {
        if (c.name == name) {
            matching.append(c);
        }
    }
    return matching;
}

void FakePlateCameraSdk::clearCalls() {
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

bool FakePlateCameraSdk::isOpen(const QString& ip) const {
    std::lock_guard lock(m_mutex);
    return std::any_of(m_open.begin(), m_open.end(), [&](const auto& kv) { return kv.second.ip == ip; });
}

int FakePlateCameraSdk::initCount() const {
    std::lock_guard lock(m_mutex);
    return m_init;
}

int FakePlateCameraSdk::finiCount() const {
    std::lock_guard lock(m_mutex);
    return m_fini;
}

} // namespace Fakes
