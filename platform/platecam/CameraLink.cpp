#include "platform/platecam/CameraLink.h"

#include "platform/text/Gbk.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QObject>
#include <QPointer>

#include <algorithm>
#include <utility>

namespace PlateCamera {

namespace {

// The preview of an open camera, shared by its session and the decoding of
// its frames, which may outlive the session: a decoding that ends after the
// camera was closed finds no context and hands nothing over.
struct PreviewFeed {
    PreviewTarget* target = nullptr;
    std::mutex mutex; // guards everything below
    // Lives on the opener's thread: previews are handed over through it, and
    // those still queued for it die with it. Null once the camera is closed.
    QObject* context = nullptr;
    QByteArray waiting;    // the newest frame not yet decoded
    bool decoding = false; // a decoding runs (or is about to) for this camera
    QImage decoded;        // the newest decoded frame not yet handed over
    bool handOverPosted = false;
};

// Takes the feed's waiting frames, newest only, until none waits; on a
// thread of the link's decoders.
void decodeFrames(const std::shared_ptr<PreviewFeed>& feed) {
    for (;;) {
        QByteArray bytes;
        {
            std::lock_guard lock(feed->mutex);
            if (feed->waiting.isEmpty() || !feed->context) {
                feed->waiting.clear();
                feed->decoding = false;
                return;
            }
            bytes = std::exchange(feed->waiting, QByteArray());
        }
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        QImage image = reader.read();
        if (image.isNull()) {
            continue;
        }
        std::lock_guard lock(feed->mutex);
        if (!feed->context) {
            continue; // closed meanwhile: ends at the top
        }
        feed->decoded = std::move(image);
        if (feed->handOverPosted) {
            continue; // the one waiting takes the newest frame
        }
        feed->handOverPosted = true;
        QMetaObject::invokeMethod(
            feed->context,
            [feed] {
                QImage frame;
                {
                    std::lock_guard lock(feed->mutex);
                    frame = std::exchange(feed->decoded, QImage());
                    feed->handOverPosted = false;
                    if (!feed->context) {
                        return;
                    }
                }
                if (!frame.isNull()) {
                    feed->target->showPreview(frame);
                }
            },
            Qt::QueuedConnection);
    }
}

} // namespace

struct CameraLink::Session {
    QString address;
    Link::Client client;
    PlateCallback callback = nullptr;
    void* user = nullptr;
    std::unique_ptr<QObject> context; // the feed's, owned here
    std::shared_ptr<PreviewFeed> feed = std::make_shared<PreviewFeed>();
    bool oversizeFrameNoted = false; // on the link's thread only

    explicit Session(Link::ClientOptions options) : client(options) {}
    ~Session() { closePreview(); }

    // No preview is handed over from now on, not even one being decoded.
    void closePreview() {
        {
            std::lock_guard lock(feed->mutex);
            feed->context = nullptr;
            feed->waiting.clear();
            feed->decoded = QImage();
        }
        context.reset(); // previews still queued for it are dropped
    }
};

namespace {

QByteArray gbkText(const QJsonObject& o, const QString& key) {
    return Gbk::encode(o.value(key).toString());
}

bool delivered(Link::ReplyStatus status) {
    return status != Link::ReplyStatus::NotConnected && status != Link::ReplyStatus::Stopped &&
           status != Link::ReplyStatus::Busy && status != Link::ReplyStatus::Unanswered;
}

QString failure(const Link::Reply& reply) {
    return Link::toString(reply.status) + (reply.error.isEmpty() ? QString() : QStringLiteral(" ") + reply.error);
}

} // namespace

CameraLink::CameraLink(Link::ClientOptions options, std::function<void(const QString&)> diagnostics)
    : m_options(options), m_diagnostics(std::move(diagnostics)) {
    if (m_options.probeCommand.isEmpty()) {
        m_options.probeCommand = QStringLiteral("status");
    }
}

CameraLink::~CameraLink() {
    fini();
    // A decoding still running ends with its frame (nothing of it is handed over).
    m_decoders.waitForDone();
}

void CameraLink::init() {}

void CameraLink::fini() {
    std::map<Handle, std::shared_ptr<Session>> sessions;
    {
        std::lock_guard lock(m_mutex);
        sessions.swap(m_sessions);
    }
    for (auto& [handle, s] : sessions) {
        s->client.stop();
    }
}

void CameraLink::note(const QString& line) const {
    if (m_diagnostics) {
        m_diagnostics(line);
    }
}

Handle CameraLink::openPreview(const QString& ip, PreviewTarget* preview, PlateCallback callback, void* user) {
    Link::Endpoint peer;
    if (!Link::Endpoint::parse(ip, DefaultPort, peer)) {
        note(QStringLiteral("摄像头地址无效: ") + ip);
        return 0;
    }
    auto s = std::make_shared<Session>(m_options);
    s->address = ip.trimmed();
    s->callback = callback;
    s->user = user;
    s->context = std::make_unique<QObject>();
    s->feed->target = preview;
    s->feed->context = s->context.get();
    Session* raw = s.get();
    Handle handle = 0;
    StatusCallback status = nullptr;
    {
        // Known before the link starts, so that its first status names it.
        std::lock_guard lock(m_mutex);
        handle = ++m_nextHandle;
        status = m_statusCallback;
    }
    s->client.setConnectionHandler([this, raw, handle, status](bool up) {
        note(raw->address + (up ? QStringLiteral(" 已连接") : QStringLiteral(" 未连接: ") + raw->client.lastError()));
        if (status) {
            status(raw->user, handle, up);
        }
    });
    s->client.setNoteHandler([this](const QString& line) { note(line); });
    s->client.setEventHandler([this, raw](const QJsonObject& e) {
        const QString name = e.value(QStringLiteral("event")).toString();
        auto picture = [&](const QString& key) {
            if (!e.contains(key)) {
                return QByteArray();
            }
            auto bytes = Link::fromBase64(e.value(key));
            if (!bytes) {
                note(raw->address + QStringLiteral(" 图片数据无效: ") + key);
                return QByteArray();
            }
            return *bytes;
        };
        if (name == QStringLiteral("plate")) {
            if (!e.value(QStringLiteral("plate")).isString()) {
                note(raw->address + QStringLiteral(" 车牌消息无车牌, 已丢弃"));
                return;
            }
            PlateEvent event;
            event.ip = e.value(QStringLiteral("ip")).isString() ? gbkText(e, QStringLiteral("ip"))
                                                                : raw->client.peer().host.toLatin1();
            event.plate = gbkText(e, QStringLiteral("plate"));
            event.colour = gbkText(e, QStringLiteral("colour"));
            event.picture = picture(QStringLiteral("picture"));
            event.closeUp = picture(QStringLiteral("closeUp"));
            if (raw->callback) {
                raw->callback(raw->user, event);
            }
            return;
        }
        if (name == QStringLiteral("frame") && raw->feed->target) {
            QByteArray bytes = picture(QStringLiteral("picture"));
            if (bytes.isEmpty()) {
                return;
            }
            {
                QBuffer buffer(&bytes);
                buffer.open(QIODevice::ReadOnly);
                QImageReader reader(&buffer);
                // Only the header is read here: a picture larger than any
                // preview is not decoded at all (a few kilobytes can take
                // seconds to decode).
                const QSize declared = reader.size();
                if (declared.width() > MaxPreviewSide || declared.height() > MaxPreviewSide) {
                    if (!raw->oversizeFrameNoted) {
                        raw->oversizeFrameNoted = true;
                        note(raw->address + QStringLiteral(" 预览画面过大, 已丢弃 (%1x%2, 此后不再记录)")
                                                .arg(declared.width())
                                                .arg(declared.height()));
                    }
                    return;
                }
            }
            // Decoded off this thread, so that the plate events behind it
            // never wait for it: a frame that comes while an older one is
            // decoded takes the place of any other waiting.
            const std::shared_ptr<PreviewFeed>& feed = raw->feed;
            {
                std::lock_guard lock(feed->mutex);
                if (!feed->context) {
                    return;
                }
                feed->waiting = std::move(bytes);
                if (feed->decoding) {
                    return;
                }
                feed->decoding = true;
            }
            m_decoders.start([feed] { decodeFrames(feed); });
        }
    });
    {
        std::lock_guard lock(m_mutex);
        m_sessions[handle] = s;
    }
    // Connected in the background, as a camera that is switched on later
    // comes on line by itself; the caller is never held up.
    s->client.open(peer);
    return handle;
}

void CameraLink::setStatusCallback(StatusCallback callback) {
    std::lock_guard lock(m_mutex);
    m_statusCallback = callback;
}

void CameraLink::close(Handle handle) {
    std::shared_ptr<Session> s;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_sessions.find(handle);
        if (it == m_sessions.end()) {
            return;
        }
        s = std::move(it->second);
        m_sessions.erase(it);
    }
    s->client.stop();
    s->closePreview();
}

std::shared_ptr<CameraLink::Session> CameraLink::session(Handle handle) const {
    std::lock_guard lock(m_mutex);
    auto it = m_sessions.find(handle);
    return it == m_sessions.end() ? nullptr : it->second;
}

int CameraLink::resultOf(Handle handle, const QString& command, const QJsonObject& args, int notDelivered,
                         int unanswered) {
    auto s = session(handle);
    if (!s) {
        return notDelivered;
    }
    const Link::Reply reply = s->client.request(command, args);
    if (!reply.ok()) {
        note(s->address + QLatin1Char(' ') + command + QStringLiteral(": ") + failure(reply));
        if (reply.status == Link::ReplyStatus::Unanswered) {
            return unanswered;
        }
        return delivered(reply.status) ? 0 : notDelivered;
    }
    return reply.body.value(QStringLiteral("result")).toInt(0);
}

bool CameraLink::postWithResult(Handle handle, const QString& command, const QJsonObject& args) {
    auto s = session(handle);
    if (!s) {
        return false;
    }
    // The completion runs on the link's thread while the session lives.
    const QString address = s->address;
    auto done = [this, address, command](const Link::Reply& reply) {
        if (reply.status == Link::ReplyStatus::Stopped || reply.status == Link::ReplyStatus::TimedOut ||
            reply.status == Link::ReplyStatus::NotConnected) {
            // Closed; or an outage, which the link notes once (the silence,
            // the lost connection) rather than once for each request in it.
            return;
        }
        if (!reply.ok()) {
            note(address + QLatin1Char(' ') + command + QStringLiteral(": ") + failure(reply));
        } else if (reply.body.value(QStringLiteral("result")).toInt(0) != 1) {
            note(address + QLatin1Char(' ') + command + QStringLiteral(": result ") +
                 QString::number(reply.body.value(QStringLiteral("result")).toInt(0)));
        }
    };
    const Link::ReplyStatus status = s->client.post(command, args, done);
    if (status != Link::ReplyStatus::Ok) {
        note(address + QLatin1Char(' ') + command + QStringLiteral(": ") + Link::toString(status));
        return false;
    }
    return true;
}

std::optional<Link::EventQueueStats> CameraLink::eventQueue(Handle handle) const {
    auto s = session(handle);
    if (!s) {
        return std::nullopt;
    }
    return s->client.eventQueue();
}

int CameraLink::getStatus(Handle handle) {
    return queryStatus(handle) == 1 ? 1 : 0;
}

int CameraLink::queryStatus(Handle handle) {
    auto s = session(handle);
    if (!s || !s->client.isConnected()) {
        return -1;
    }
    const Link::Reply reply = s->client.request(QStringLiteral("status"));
    if (!reply.ok()) {
        note(s->address + QStringLiteral(" status: ") + failure(reply));
        return -1;
    }
    return reply.body.value(QStringLiteral("online")).toBool(false) ? 1 : 0;
}

bool CameraLink::isReachable(Handle handle) {
    auto s = session(handle);
    return s && s->client.isAnswering();
}

quint64 CameraLink::answers(Handle handle) {
    auto s = session(handle);
    return s ? s->client.answers() : 0;
}

bool CameraLink::postStatus(Handle handle, std::function<void(int status)> done) {
    auto s = session(handle);
    if (!s) {
        return false;
    }
    const QString address = s->address;
    // On the link's thread; on the closing thread when the camera is closed meanwhile.
    auto completion = [this, address, done = std::move(done)](const Link::Reply& reply) {
        int status = -1;
        if (reply.ok()) {
            status = reply.body.value(QStringLiteral("online")).toBool(false) ? 1 : 0;
        } else if (reply.status != Link::ReplyStatus::Stopped) {
            note(address + QStringLiteral(" status: ") + failure(reply));
        }
        if (done) {
            done(status);
        }
    };
    const Link::ReplyStatus status = s->client.post(QStringLiteral("status"), {}, std::move(completion));
    if (status != Link::ReplyStatus::Ok) {
        note(address + QStringLiteral(" status: ") + Link::toString(status));
        return false;
    }
    return true;
}

int CameraLink::openGate(Handle handle) {
    return resultOf(handle, QStringLiteral("openGate"), {}, GateOffline, GateUnanswered);
}

bool CameraLink::postOpenGate(Handle handle, std::function<void(int result)> done) {
    auto s = session(handle);
    if (!s) {
        return false;
    }
    const QString address = s->address;
    const QString command = QStringLiteral("openGate");
    // On the link's thread; on the closing thread when the camera is closed meanwhile.
    auto completion = [this, address, command, done = std::move(done)](const Link::Reply& reply) {
        int result = 0;
        if (!reply.ok()) {
            if (reply.status != Link::ReplyStatus::Stopped) {
                note(address + QLatin1Char(' ') + command + QStringLiteral(": ") + failure(reply));
            }
        } else {
            result = reply.body.value(QStringLiteral("result")).toInt(0);
        }
        if (done) {
            done(result);
        }
    };
    const Link::ReplyStatus status = s->client.post(command, {}, std::move(completion));
    if (status != Link::ReplyStatus::Ok) {
        note(address + QLatin1Char(' ') + command + QStringLiteral(": ") + Link::toString(status));
        return false;
    }
    return true;
}

int CameraLink::transSerialPort(Handle handle, const QByteArray& bytes) {
    return resultOf(handle, QStringLiteral("serial"), {{QStringLiteral("data"), Link::toBase64(bytes)}});
}

int CameraLink::broadcastGroup(Handle handle, const QByteArray& indexList) {
    return resultOf(handle, QStringLiteral("broadcast"), {{QStringLiteral("list"), QString::fromLatin1(indexList)}});
}

bool CameraLink::postSerialPort(Handle handle, const QByteArray& bytes) {
    return postWithResult(handle, QStringLiteral("serial"), {{QStringLiteral("data"), Link::toBase64(bytes)}});
}

bool CameraLink::postBroadcastGroup(Handle handle, const QByteArray& indexList) {
    return postWithResult(handle, QStringLiteral("broadcast"),
                          {{QStringLiteral("list"), QString::fromLatin1(indexList)}});
}

int CameraLink::trigger(Handle handle, std::span<char> plate, std::span<char> colour, std::span<char> picture,
                        int& pictureLength, std::span<char> result) {
    pictureLength = 0;
    auto s = session(handle);
    if (!s) {
        return 0;
    }
    const Link::Reply reply = s->client.request(QStringLiteral("trigger"));
    if (!reply.ok()) {
        note(s->address + QStringLiteral(" trigger: ") + failure(reply));
        return 0;
    }
    const int rc = reply.body.value(QStringLiteral("result")).toInt(0);
    copyText(plate, gbkText(reply.body, QStringLiteral("plate")));
    copyText(colour, gbkText(reply.body, QStringLiteral("colour")));
    copyText(result, gbkText(reply.body, QStringLiteral("text")));
    const QByteArray bytes = Link::fromBase64(reply.body.value(QStringLiteral("picture"))).value_or(QByteArray());
    const qsizetype n = std::min<qsizetype>(bytes.size(), static_cast<qsizetype>(picture.size()));
    std::copy_n(bytes.constData(), n, picture.data());
    pictureLength = static_cast<int>(n);
    return rc;
}

bool CameraLink::postTrigger(Handle handle, std::function<void(const Capture& capture)> done) {
    auto s = session(handle);
    if (!s) {
        return false;
    }
    const QString address = s->address;
    // On the link's thread; on the closing thread when the camera is closed meanwhile.
    auto completion = [this, address, done = std::move(done)](const Link::Reply& reply) {
        Capture capture;
        if (!reply.ok()) {
            if (reply.status != Link::ReplyStatus::Stopped) {
                note(address + QStringLiteral(" trigger: ") + failure(reply));
            }
        } else {
            capture.result = reply.body.value(QStringLiteral("result")).toInt(0);
            capture.plate = fitText(gbkText(reply.body, QStringLiteral("plate")), CapturePlateBuffer);
            capture.colour = fitText(gbkText(reply.body, QStringLiteral("colour")), CaptureColourBuffer);
            const QByteArray bytes =
                Link::fromBase64(reply.body.value(QStringLiteral("picture"))).value_or(QByteArray());
            capture.picture = bytes.left(CapturePictureBuffer);
        }
        if (done) {
            done(capture);
        }
    };
    const Link::ReplyStatus status = s->client.post(QStringLiteral("trigger"), {}, std::move(completion));
    if (status != Link::ReplyStatus::Ok) {
        note(address + QStringLiteral(" trigger: ") + Link::toString(status));
        return false;
    }
    return true;
}

} // namespace PlateCamera
