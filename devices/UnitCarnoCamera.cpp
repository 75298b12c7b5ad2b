#include "devices/UnitCarnoCamera.h"

#include "devices/ICESDK.h"
#include "devices/UnitCRC16.h"
#include "foundation/velkLogUnit.h"
#include "foundation/velkToolUnit.h"
#include "platform/clock/Clock.h"
#include "platform/ini/IniFile.h"
#include "platform/platecam/CameraLink.h"
#include "platform/text/Gbk.h"

#include <QMetaObject>

#include <algorithm>
#include <array>
#include <exception>
#include <mutex>
#include <set>
#include <vector>

namespace UnitCarnoCamera {
namespace {

const QString CameraLogName = QStringLiteral("velkCamera");

std::mutex g_mutex; // guards the two below
std::set<TCarnoCamera*> g_live;
std::shared_ptr<PlateCamera::PlateCameraSdk> g_sdk;

std::array<std::unique_ptr<TCarnoCamera>, 6> g_cameras;

// The camera an SDK callback names, while it lives; it cannot go away during
// the callback: it closes its link, which waits for the call, before it is freed.
TCarnoCamera* liveCamera(void* user) {
    std::lock_guard lock(g_mutex);
    auto it = g_live.find(static_cast<TCarnoCamera*>(user));
    return it == g_live.end() ? nullptr : *it;
}

void plateCallback(void* user, const PlateCamera::PlateEvent& event) {
    TCarnoCamera* camera = liveCamera(user);
    if (camera == nullptr) {
        return;
    }
    try {
        camera->onPlate(event);
    } catch (const std::exception& e) {
        velkLogUnit::WriteErrorLog(QStringLiteral("车牌回调报错: ") + QString::fromLocal8Bit(e.what()));
    } catch (...) {
        velkLogUnit::WriteErrorLog(QStringLiteral("车牌回调报错"));
    }
}

void statusCallback(void* user, PlateCamera::Handle handle, bool online) {
    TCarnoCamera* camera = liveCamera(user);
    if (camera == nullptr) {
        return;
    }
    try {
        camera->onStatus(handle, online);
    } catch (...) {
        velkLogUnit::WriteErrorLog(QStringLiteral("摄像头状态回调报错"));
    }
}

QByteArray cutPicture(const QByteArray& data) {
    return data.size() > PictureSize ? data.left(PictureSize) : data;
}

} // namespace

std::shared_ptr<PlateCamera::PlateCameraSdk> Sdk() {
    std::lock_guard lock(g_mutex);
    return g_sdk;
}

TCarnoCamera* CameraById(int id) {
    for (const auto& c : g_cameras) {
        if (c && c->id == id) {
            return c.get();
        }
    }
    return nullptr;
}

void InitCarnoCameras(std::shared_ptr<PlateCamera::PlateCameraSdk> sdk) {
    FreeCarnoCameras();
    if (!sdk) {
        sdk = std::make_shared<PlateCamera::CameraLink>(
            Link::ClientOptions{}, [](const QString& line) { velkLogUnit::WriteLogTo(line, CameraLogName); });
    }
    sdk->init();
    sdk->setStatusCallback(&statusCallback);
    {
        std::lock_guard lock(g_mutex);
        g_sdk = sdk;
    }
    const std::array<int, 6> ids = {1, 2, 3, 11, 12, 13};
    TCarnoCamera** globals[6] = {&CarnoCamera1,  &CarnoCamera2,  &CarnoCamera3,
                                 &CarnoCamera11, &CarnoCamera12, &CarnoCamera13};
    const qint64 stamp = velkToolUnit::UnixMillisUtc8().toLongLong();
    for (size_t i = 0; i < ids.size(); ++i) {
        g_cameras[i] = std::make_unique<TCarnoCamera>(nullptr);
        g_cameras[i]->id = ids[i];
        // Two milliseconds apart, so that the six stamps differ.
        g_cameras[i]->idText = QString::number(stamp + 2 * static_cast<qint64>(i));
        *globals[i] = g_cameras[i].get();
    }
}

void FreeCarnoCameras() {
    // Close every link first: each close waits until its callback has returned.
    for (const auto& c : g_cameras) {
        if (c) {
            c->CloseCamera();
        }
    }
    CarnoCamera1 = CarnoCamera2 = CarnoCamera3 = CarnoCamera11 = CarnoCamera12 = CarnoCamera13 = nullptr;
    for (auto& c : g_cameras) {
        c.reset(); // drops the plate messages still queued for it
    }
    std::shared_ptr<PlateCamera::PlateCameraSdk> sdk;
    {
        std::lock_guard lock(g_mutex);
        sdk.swap(g_sdk);
    }
    if (sdk) {
        sdk->fini();
    }
}

void VoicePhraseIndex(const QString& phrase, QString& index) {
    for (int i = 0; i < ICESDK::VoicePhraseCount; ++i) {
        if (ICESDK::VoicePhrases[i].compare(phrase, Qt::CaseInsensitive) == 0) {
            index = QString::number(i);
            return;
        }
    }
    index = QStringLiteral(" ");
}

void TextToVoiceIndexList(const QString& text, QString& list) {
    const QByteArray bytes = Gbk::encode(text);
    QStringList entries;
    for (qsizetype i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        const qsizetype width = (b >= 160 && i + 1 < bytes.size()) ? 2 : 1;
        QString index;
        VoicePhraseIndex(Gbk::decode(bytes.mid(i, width)), index);
        entries.append(index);
        i += width;
    }
    list = entries.join(QLatin1Char(','));
}

// ---- TCarnoCamera ---------------------------------------------------------

TCarnoCamera::TCarnoCamera(QObject* /*owner*/) : m_sdk(Sdk()) {
    std::lock_guard lock(g_mutex);
    g_live.insert(this);
}

TCarnoCamera::~TCarnoCamera() {
    CloseCamera();
    std::lock_guard lock(g_mutex);
    g_live.erase(this);
}

bool TCarnoCamera::OpenCamera(const QString& cameraIp, PlateCamera::PreviewTarget* videoWindow) {
    try {
        if (isOpen()) {
            CloseCamera();
        }
        if (id == 0 || !m_sdk) {
            return false;
        }
        const PlateCamera::Handle h = m_sdk->openPreview(cameraIp.trimmed(), videoWindow, &plateCallback, this);
        if (h == 0) {
            return false;
        }
        handle = h;
        ip = cameraIp.trimmed();
        return true;
    } catch (...) {
        return false;
    }
}

void TCarnoCamera::CloseCamera() {
    const PlateCamera::Handle h = handle.exchange(0);
    if (h != 0 && m_sdk) {
        m_sdk->close(h);
    }
    online = false;
}

bool TCarnoCamera::IsCameraOnline() {
    const PlateCamera::Handle h = handle.load();
    if (h == 0) {
        return false;
    }
    online = m_sdk->getStatus(h) != 0;
    return online;
}

CameraStatus TCarnoCamera::QueryCameraStatus() {
    const PlateCamera::Handle h = handle.load();
    if (h == 0) {
        online = false;
        return CameraStatus::Offline;
    }
    const int status = m_sdk->queryStatus(h);
    online = status == 1;
    return status == 1 ? CameraStatus::Online : status == 0 ? CameraStatus::Offline : CameraStatus::NoAnswer;
}

bool TCarnoCamera::gateResult(int cameraId, const QString& cameraIp, int rc, bool errorLog) {
    const auto fail = [errorLog](const QString& line) {
        if (errorLog) {
            velkLogUnit::WriteErrorLog(line);
        } else {
            velkLogUnit::WriteLogTo(line, CameraLogName);
        }
    };
    if (rc < 0) {
        // Not delivered, so no barrier opens.
        const QString why =
            rc == PlateCamera::GateUnanswered ? QStringLiteral("摄像头无应答") : QStringLiteral("摄像头离线");
        fail(QStringLiteral("摄像头%1(%2) 开闸失败: %3").arg(QString::number(cameraId), cameraIp, why));
        return false;
    }
    const QString line =
        QStringLiteral("摄像头%1(%2) 开闸, 结果 %3").arg(QString::number(cameraId), cameraIp, QString::number(rc));
    velkLogUnit::WriteLogTo(line, CameraLogName);
    if (rc != 1) {
        // Refused, a relay that did not switch, or no answer in time: not done.
        fail(line + QStringLiteral(", 道闸未打开"));
        return false;
    }
    return true;
}

bool TCarnoCamera::OpenCameraGate() {
    const PlateCamera::Handle h = handle.load();
    if (h == 0) {
        return false;
    }
    return gateResult(id, ip, m_sdk->openGate(h), true);
}

bool TCarnoCamera::OpenCameraGateAsync(std::function<void(bool opened)> done) {
    const PlateCamera::Handle h = handle.load();
    if (h == 0) {
        return false;
    }
    const int cameraId = id;
    const QString cameraIp = ip;
    // On the SDK's thread, while the camera's link lives: this object outlives
    // it, and the call queued with it as its context is dropped once it is freed.
    auto settle = [this, cameraId, cameraIp, done = std::move(done)](int rc) {
        QMetaObject::invokeMethod(
            this,
            [cameraId, cameraIp, done, rc] {
                const bool opened = gateResult(cameraId, cameraIp, rc, false);
                if (done) {
                    done(opened);
                }
            },
            Qt::QueuedConnection);
    };
    if (!m_sdk->postOpenGate(h, std::move(settle))) {
        // Off line, not answering, or too much waits for it: the SDK's log says which.
        velkLogUnit::WriteLogTo(QStringLiteral("摄像头%1(%2) 开闸失败: 指令未发出").arg(QString::number(cameraId), cameraIp),
                                CameraLogName);
        return false;
    }
    return true;
}

bool TCarnoCamera::IsLinkUp() const {
    const PlateCamera::Handle h = handle.load();
    return h != 0 && m_sdk && m_sdk->isReachable(h);
}

bool TCarnoCamera::QueryCameraStatusAsync(std::function<void(CameraStatus status)> done) {
    const PlateCamera::Handle h = handle.load();
    if (h == 0 || !m_sdk) {
        return false;
    }
    // On the SDK's thread, while the camera's link lives: the call queued with
    // this object as its context is dropped once it is freed.
    auto settle = [this, h, done = std::move(done)](int rc) {
        QMetaObject::invokeMethod(
            this,
            [this, h, done, rc] {
                if (h == handle.load()) {
                    online = rc == 1;
                }
                if (done) {
                    done(rc == 1 ? CameraStatus::Online : rc == 0 ? CameraStatus::Offline : CameraStatus::NoAnswer);
                }
            },
            Qt::QueuedConnection);
    };
    return m_sdk->postStatus(h, std::move(settle));
}

bool TCarnoCamera::SendSerialText(const QByteArray& data) {
    const PlateCamera::Handle h = handle.load();
    return h != 0 && m_sdk->transSerialPort(h, data) == 1;
}

bool TCarnoCamera::BroadcastVoice(const QString& indexList) {
    const PlateCamera::Handle h = handle.load();
    return h != 0 && m_sdk->broadcastGroup(h, indexList.toLatin1()) == 1;
}

void TCarnoCamera::CameraPhraseIndex(const QString& phrase, QString& index) const {
    VoicePhraseIndex(phrase, index);
}

void TCarnoCamera::CameraTextToIndexList(const QString& text, QString& list) const {
    TextToVoiceIndexList(text, list);
}

bool TCarnoCamera::TriggerCapture() {
    const PlateCamera::Handle h = handle.load();
    if (h == 0) {
        return false;
    }
    try {
        std::array<char, 16> plate{};
        std::array<char, 32> colour{};
        std::vector<char> pictureBuffer(PictureSize);
        std::array<char, 128> result{};
        int pictureLength = 0;
        const int rc = m_sdk->trigger(h, plate, colour, pictureBuffer, pictureLength, result);
        if (rc != 1) {
            triggerPlate = QByteArray(PlateSize, '\0');
            triggerColour = QByteArray(ColourSize, '\0');
            return false;
        }
        // The buffers hold at most 16 and 32 bytes; the trigger fields one more for the zero.
        triggerPlate = PlateCamera::fitText(QByteArray(plate.data(), plate.size()), PlateSize);
        triggerColour = PlateCamera::fitText(QByteArray(colour.data(), colour.size()), ColourSize);
        return Gbk::decode(triggerPlate).compare(QStringLiteral("无牌车"), Qt::CaseInsensitive) != 0;
    } catch (...) {
        return false;
    }
}

bool TCarnoCamera::TriggerCaptureAsync(std::function<void(bool captured)> done) {
    const PlateCamera::Handle h = handle.load();
    if (h == 0 || !m_sdk) {
        return false;
    }
    // On the SDK's thread, while the camera's link lives: the call queued with
    // this object as its context is dropped once it is freed.
    auto settle = [this, done = std::move(done)](const PlateCamera::PlateCameraSdk::Capture& capture) {
        QMetaObject::invokeMethod(
            this,
            [this, done, rc = capture.result, plate = capture.plate, colour = capture.colour] {
                bool captured = false;
                if (rc != 1) {
                    triggerPlate = QByteArray(PlateSize, '\0');
                    triggerColour = QByteArray(ColourSize, '\0');
                } else {
                    triggerPlate = PlateCamera::fitText(plate, PlateSize);
                    triggerColour = PlateCamera::fitText(colour, ColourSize);
                    captured = Gbk::decode(triggerPlate).compare(QStringLiteral("无牌车"), Qt::CaseInsensitive) != 0;
                }
                if (done) {
                    done(captured);
                }
            },
            Qt::QueuedConnection);
    };
    try {
        return m_sdk->postTrigger(h, std::move(settle));
    } catch (...) {
        return false;
    }
}

void TCarnoCamera::onPlate(const PlateCamera::PlateEvent& raw) {
    PlateCamera::PlateEvent event;
    event.ip = PlateCamera::fitText(raw.ip, IpSize);
    event.plate = PlateCamera::fitText(raw.plate, PlateSize);
    event.colour = PlateCamera::fitText(raw.colour, ColourSize);
    event.picture = cutPicture(raw.picture);
    event.closeUp = cutPicture(raw.closeUp);

    const QString plate = Gbk::decode(event.plate);
    QString voice;
    TextToVoiceIndexList(plate, voice);
    QString serial = plate;
    if (id == 1 || id == 2) {
        QString index;
        VoicePhraseIndex(QStringLiteral("已进场"), index);
        voice += QLatin1Char(',') + index;
        serial += QStringLiteral(" 已入场");
    } else if (id == 11 || id == 12) {
        QString index;
        VoicePhraseIndex(QStringLiteral("已出场"), index);
        voice += QLatin1Char(',') + index;
        serial += QStringLiteral(" 已出场");
    }
    // Sent without waiting for the camera's answers (results are not used):
    // the events behind this one, and this plate's way to the screen, are
    // never held up by a camera that does not answer.
    const PlateCamera::Handle h = handle.load();
    if (h != 0 && m_sdk) {
        if (!m_sdk->postBroadcastGroup(h, voice.toLatin1())) {
            velkLogUnit::WriteLogTo(QStringLiteral("摄像头%1 车牌语音未发出").arg(id), CameraLogName);
        }
        if (!m_sdk->postSerialPort(h, Gbk::encode(serial))) {
            velkLogUnit::WriteLogTo(QStringLiteral("摄像头%1 车牌屏显未发出").arg(id), CameraLogName);
        }
    }

    handOver(std::move(event));
}

namespace {

// Runs a call into the message target; an error it raises is logged under `what`.
template <typename Call> void toTarget(const QString& what, Call&& call) {
    try {
        call();
    } catch (const std::exception& e) {
        velkLogUnit::WriteErrorLog(what + QStringLiteral(": ") + QString::fromLocal8Bit(e.what()));
    } catch (...) {
        velkLogUnit::WriteErrorLog(what);
    }
}

qsizetype eventBytes(const PlateCamera::PlateEvent& e) {
    return e.ip.size() + e.plate.size() + e.colour.size() + e.picture.size() + e.closeUp.size();
}

} // namespace

void TCarnoCamera::onStatus(PlateCamera::Handle h, bool isOnline) {
    if (!isOnline) {
        // A copy of the handle goes along: a report of a link closed meanwhile is dropped.
        QMetaObject::invokeMethod(
            this, [this, h] { reportOffline(h); }, Qt::QueuedConnection);
        return;
    }
    // A camera that comes on line (at start, later, or again after a loss)
    // shows today's date on the first line of its screen, without waiting.
    if (m_sdk) {
        const QByteArray frame = BuildLedFrame(Clock::now().toString(QStringLiteral("yyyy-MM-dd")), LedParamCommand, 0);
        if (!m_sdk->postSerialPort(h, frame)) {
            velkLogUnit::WriteLogTo(QStringLiteral("摄像头%1 上线, 屏显日期未发出").arg(id), CameraLogName);
        }
    }
    // The call has this object as its context, so nothing reaches a freed camera.
    QMetaObject::invokeMethod(
        this, [this] { reportOnline(); }, Qt::QueuedConnection);
}

void TCarnoCamera::reportOnline() {
    if (targetWindow) {
        toTarget(QStringLiteral("摄像头上线处理报错"), [this] { targetWindow->cameraOnline(id); });
    }
}

void TCarnoCamera::reportOffline(PlateCamera::Handle h) {
    if (h != handle.load()) {
        return;
    }
    online = false;
    if (targetWindow) {
        toTarget(QStringLiteral("摄像头离线处理报错"), [this] { targetWindow->cameraOffline(id); });
    }
}

void TCarnoCamera::handOver(PlateCamera::PlateEvent event) {
    quint64 dropped = 0;
    int waiting = 0;
    bool post = false;
    {
        std::lock_guard lock(m_waitingMutex);
        WaitingEvents& w = m_waitingStats;
        w.bytes += eventBytes(event);
        m_waiting.push_back(std::move(event));
        ++w.waiting;
        // While the screen is held up (a back-end call), a flooding camera
        // must not pile up pictures: beyond a cap the oldest goes.
        while ((w.waiting > MaxWaitingEvents || w.bytes > MaxWaitingBytes) && w.waiting > 1) {
            w.bytes -= eventBytes(m_waiting.front());
            m_waiting.pop_front();
            --w.waiting;
            ++w.dropped;
            if (w.dropped == 1 || w.dropped % 100 == 0) {
                dropped = w.dropped;
            }
        }
        w.peakWaiting = std::max(w.peakWaiting, w.waiting);
        w.peakBytes = std::max(w.peakBytes, w.bytes);
        waiting = w.waiting;
        if (m_posted < w.waiting) {
            ++m_posted;
            post = true;
        }
    }
    if (dropped != 0) {
        velkLogUnit::WriteLogTo(QStringLiteral("摄像头%1 车牌事件等候过多, 最早的已丢弃 (共丢弃%2个, %3个等候)")
                                    .arg(QString::number(id), QString::number(dropped), QString::number(waiting)),
                                CameraLogName);
    }
    // The copy waits here; the call that takes it has this object as its
    // context, so nothing reaches a freed camera.
    if (post) {
        QMetaObject::invokeMethod(
            this, [this] { takeWaiting(); }, Qt::QueuedConnection);
    }
}

void TCarnoCamera::takeWaiting() {
    PlateCamera::PlateEvent event;
    {
        std::lock_guard lock(m_waitingMutex);
        --m_posted;
        if (m_waiting.empty()) {
            return;
        }
        event = std::move(m_waiting.front());
        m_waiting.pop_front();
        --m_waitingStats.waiting;
        m_waitingStats.bytes -= eventBytes(event);
    }
    receive(event);
}

TCarnoCamera::WaitingEvents TCarnoCamera::waitingEvents() const {
    std::lock_guard lock(m_waitingMutex);
    return m_waitingStats;
}

void TCarnoCamera::receive(const PlateCamera::PlateEvent& event) {
    eventIp = event.ip;
    eventPlate = event.plate;
    eventColour = event.colour;
    picture = event.picture;
    closeUp = event.closeUp;
    if (targetWindow) {
        toTarget(QStringLiteral("车牌消息处理报错"), [this] { targetWindow->plateMessage(id); });
    }
}

// ---- LED screen frames ----------------------------------------------------

QByteArray BuildLedFrame(const QString& text, int command, int param) {
    static const QByteArray head = QByteArray::fromHex("0064FFFF");
    static const QByteArray block = QByteArray::fromHex("1501003C15010300FF00000000000000");
    QByteArray frame = head;
    if (command == LedTextCommand) {
        // The length byte counts the line byte and the text.
        const QByteArray bytes = Gbk::cutAtCharBoundary(Gbk::encode(text), 255 - 1);
        const int line = (param == 0 || param == 1 || param == 2) ? param : 1;
        frame.append(char(LedTextCommand));
        frame.append(static_cast<char>(bytes.size() + 1));
        frame.append(static_cast<char>(line));
        frame.append(bytes);
    } else if (command == LedParamCommand) {
        // The length byte counts the parameter block (19 bytes) and the text.
        const QByteArray bytes = Gbk::cutAtCharBoundary(Gbk::encode(text), 255 - 19);
        frame.append(char(LedParamCommand));
        frame.append(static_cast<char>(bytes.size() + 19));
        frame.append(static_cast<char>(param & 0xFF));
        frame.append(block);
        frame.append(static_cast<char>(bytes.size()));
        frame.append('\0');
        frame.append(bytes);
    } else {
        return {};
    }
    frame.append(UnitCRC16::Crc16Bytes(frame));
    return frame;
}

bool TCarnoCamera::SendLedFrame(const QString& text, int command, int param) {
    if (!isOpen()) {
        return false;
    }
    const QByteArray frame = BuildLedFrame(text, command, param);
    return !frame.isEmpty() && SendSerialText(frame);
}

bool TCarnoCamera::ShowLedText(const QString& text) {
    return SendLedFrame(text, LedTextCommand, 1);
}

bool TCarnoCamera::SendLedFrameAsync(const QString& text, int command, int param) {
    const PlateCamera::Handle h = handle.load();
    if (h == 0 || !m_sdk) {
        return false;
    }
    const QByteArray frame = BuildLedFrame(text, command, param);
    if (frame.isEmpty()) {
        return false;
    }
    // Asked without waiting whether it takes anything: a link that is down or
    // a silent camera is not even posted to.
    if (m_sdk->isReachable(h) && m_sdk->postSerialPort(h, frame)) {
        const quint64 answers = m_sdk->answers(h);
        if (m_textDropNoted && (answers == 0 || answers != m_answersAtDrop)) {
            m_textDropNoted = false;
        }
        return true;
    }
    if (!m_textDropNoted) {
        m_textDropNoted = true;
        m_answersAtDrop = m_sdk->answers(h);
        const QString line =
            QStringLiteral("摄像头%1(%2) 离线或无应答, 屏显文字未发出: %3 (恢复前的屏显文字均不发出, 不再记录)")
                .arg(QString::number(id), ip, text);
        velkLogUnit::WriteLogTo(line, CameraLogName);
        velkLogUnit::WriteErrorLog(line);
    }
    return false;
}

bool TCarnoCamera::ShowLedTextAsync(const QString& text) {
    return SendLedFrameAsync(text, LedTextCommand, 1);
}

} // namespace UnitCarnoCamera
