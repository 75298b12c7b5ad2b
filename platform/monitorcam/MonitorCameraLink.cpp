#include "platform/monitorcam/MonitorCameraLink.h"

#include "platform/image/ImageCodec.h"
#include "platform/link/LinkFraming.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonValue>
#include <QMessageAuthenticationCode>
#include <QSaveFile>

namespace MonitorCam {
namespace {

const QString CmdHello = QStringLiteral("hello");
const QString CmdLogin = QStringLiteral("login");
const QString CmdLogout = QStringLiteral("logout");
const QString CmdPlay = QStringLiteral("play");
const QString CmdStop = QStringLiteral("stop");
const QString CmdSnapshot = QStringLiteral("snapshot");

// Requests whose answer the station does not wait long for.
constexpr int ShortRequestMs = 1000;

QString replyError(const Link::Reply& reply) {
    return reply.error.isEmpty() ? Link::toString(reply.status) : reply.error;
}

} // namespace

std::unique_ptr<MonitorCameraSdk> createLinkSdk() {
    return std::make_unique<LinkSdk>();
}

QByteArray loginDigest(const QByteArray& nonce, const QString& password) {
    return QMessageAuthenticationCode::hash(nonce, password.toUtf8(), QCryptographicHash::Sha256).toHex();
}

LinkSdk::LinkSdk(LinkSdkOptions options) : m_options(options) {}

LinkSdk::~LinkSdk() {
    {
        std::lock_guard lock(m_queueMutex);
        m_quit = true;
        m_queue.clear();
    }
    m_queueChanged.notify_all();
    if (m_dispatcher.joinable()) {
        m_dispatcher.join();
    }
    logoutAll();
}

void LinkSdk::init() {
    std::lock_guard lock(m_queueMutex);
    if (!m_dispatcher.joinable() && !m_quit) {
        m_dispatcher = std::thread([this] { dispatchLoop(); });
    }
}

int LinkSdk::setStatusCallback(StatusCallback callback) {
    std::lock_guard lock(m_mutex);
    m_statusCallback = std::move(callback);
    return 0;
}

int LinkSdk::setRealDataCallback(RealDataCallback callback) {
    std::lock_guard lock(m_mutex);
    m_defaultDataCallback = std::move(callback);
    return 0;
}

void LinkSdk::setError(const QString& error) {
    std::lock_guard lock(m_mutex);
    m_lastError = error;
}

QString LinkSdk::lastError() const {
    std::lock_guard lock(m_mutex);
    return m_lastError;
}

std::shared_ptr<LinkSdk::Session> LinkSdk::session(int loginId) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_sessions.find(loginId);
    return it == m_sessions.end() ? nullptr : it->second;
}

bool LinkSdk::authenticate(Link::Client& link, const QString& user, const QString& password, QString& error) {
    const Link::Reply hello = link.request(CmdHello, {}, m_options.requestTimeoutMs);
    const auto nonce = hello.ok() ? Link::fromBase64(hello.body.value(QStringLiteral("nonce"))) : std::nullopt;
    if (!nonce || nonce->isEmpty()) {
        error = QStringLiteral("no login challenge: ") + (hello.ok() ? QStringLiteral("bad nonce") : replyError(hello));
        return false;
    }
    const QByteArray digest = loginDigest(*nonce, password);
    const Link::Reply reply = link.request(
        CmdLogin, {{QStringLiteral("user"), user}, {QStringLiteral("digest"), QString::fromLatin1(digest)}},
        m_options.requestTimeoutMs);
    if (!reply.ok()) {
        error = QStringLiteral("login refused: ") + replyError(reply);
        return false;
    }
    return true;
}

int LinkSdk::login(const QString& address, int loginPort, const QString& user, const QString& password) {
    const QString host = address.trimmed();
    if (host.isEmpty() || loginPort <= 0 || loginPort > 65535) {
        setError(QStringLiteral("no camera address or port"));
        return 0;
    }
    auto s = std::make_shared<Session>();
    s->user = user;
    s->password = password;
    Link::ClientOptions linkOptions;
    linkOptions.connectTimeoutMs = m_options.connectTimeoutMs;
    linkOptions.requestTimeoutMs = m_options.requestTimeoutMs;
    linkOptions.reconnectDelayMs = m_options.reconnectDelayMs;
    s->link = std::make_unique<Link::Client>(linkOptions);
    {
        std::lock_guard lock(m_mutex);
        s->id = ++m_nextLogin;
        m_sessions[s->id] = s;
    }
    const int id = s->id;
    s->link->setEventHandler([this, id](const QJsonObject& event) { onEvent(id, event); });
    s->link->setConnectionHandler([this, id](bool connected) { onConnection(id, connected); });
    Link::Endpoint peer;
    peer.host = host;
    peer.port = static_cast<quint16>(loginPort);
    QString error;
    if (!s->link->start(peer)) {
        error = QStringLiteral("not connected to %1: %2").arg(peer.toString(), s->link->lastError());
    } else if (authenticate(*s->link, user, password, error)) {
        std::lock_guard lock(m_mutex);
        s->loggedIn = true;
        return id;
    }
    endSession(s);
    setError(error);
    return 0;
}

void LinkSdk::endSession(const std::shared_ptr<Session>& s) {
    {
        std::lock_guard lock(m_mutex);
        m_sessions.erase(s->id);
        for (auto it = m_plays.begin(); it != m_plays.end();) {
            it = it->second.sessionId == s->id ? m_plays.erase(it) : std::next(it);
        }
    }
    s->link->stop(); // waits for its handlers, which never wait for us
}

int LinkSdk::logout(int loginId) {
    const auto s = session(loginId);
    if (!s) {
        setError(QStringLiteral("not logged in"));
        return -1;
    }
    s->link->request(CmdLogout, {}, ShortRequestMs);
    endSession(s);
    return 0;
}

void LinkSdk::logoutAll() {
    std::vector<int> ids;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [id, s] : m_sessions) {
            ids.push_back(id);
        }
    }
    for (int id : ids) {
        logout(id);
    }
}

int LinkSdk::realPlay(int loginId, const QString&, const QString&, const QString&, RealDataCallback callback,
                      const ClientInfo& info) {
    const auto s = session(loginId);
    if (!s) {
        setError(QStringLiteral("not logged in"));
        return 0;
    }
    int handle = 0;
    {
        // Registered before the request, so that the header that follows the
        // reply finds its play.
        std::lock_guard lock(m_mutex);
        handle = ++m_nextPlay;
        Play play;
        play.sessionId = loginId;
        play.callback = callback ? std::move(callback) : m_defaultDataCallback;
        m_plays[handle] = std::move(play);
    }
    const Link::Reply reply = s->link->request(CmdPlay,
                                               {{QStringLiteral("play"), handle},
                                                {QStringLiteral("stream"), info.streamChoice},
                                                {QStringLiteral("transport"), info.transport},
                                                {QStringLiteral("port"), info.streamPort}},
                                               m_options.requestTimeoutMs);
    if (!reply.ok()) {
        std::lock_guard lock(m_mutex);
        m_plays.erase(handle);
        m_lastError = QStringLiteral("live stream refused: ") + replyError(reply);
        return 0;
    }
    return handle;
}

void LinkSdk::stopRealPlay(int playHandle) {
    std::shared_ptr<Session> s;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_plays.find(playHandle);
        if (it == m_plays.end()) {
            return;
        }
        const auto found = m_sessions.find(it->second.sessionId);
        if (found != m_sessions.end()) {
            s = found->second;
        }
        m_plays.erase(it);
    }
    if (s) {
        s->link->request(CmdStop, {{QStringLiteral("play"), playHandle}}, ShortRequestMs);
    }
}

void LinkSdk::openStream(int playHandle, const QByteArray& header, int kind, int) {
    std::lock_guard lock(m_mutex);
    const auto it = m_plays.find(playHandle);
    if (it == m_plays.end() || kind != 0) {
        return; // the station shows no audio
    }
    it->second.videoOpen = header.startsWith("MJPG");
    if (!it->second.videoOpen) {
        m_lastError = QStringLiteral("unknown video coding");
    }
}

void LinkSdk::inputData(int playHandle, const QByteArray& data, quint32, quint32) {
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_plays.find(playHandle);
        if (it == m_plays.end() || !it->second.videoOpen || it->second.surface == nullptr) {
            return;
        }
    }
    const ImageCodec::Decoded frame = ImageCodec::decodeJpeg(data);
    if (!frame.ok()) {
        setError(QStringLiteral("bad frame: ") + frame.error);
        return;
    }
    // The surface is used under the lock, so that playInto(nullptr) and
    // stopPlayer() are final once they return.
    std::lock_guard lock(m_mutex);
    const auto it = m_plays.find(playHandle);
    if (it != m_plays.end() && it->second.videoOpen && it->second.surface != nullptr) {
        it->second.surface->presentFrame(frame.image);
    }
}

void LinkSdk::playInto(int playHandle, FrameSurface* surface) {
    std::lock_guard lock(m_mutex);
    const auto it = m_plays.find(playHandle);
    if (it != m_plays.end()) {
        it->second.surface = surface;
    }
}

int LinkSdk::stopPlayer(int playHandle) {
    std::lock_guard lock(m_mutex);
    const auto it = m_plays.find(playHandle);
    if (it == m_plays.end()) {
        m_lastError = QStringLiteral("no such player");
        return -1;
    }
    it->second.videoOpen = false;
    it->second.surface = nullptr;
    return 0;
}

void LinkSdk::releaseAllPlayers() {
    std::lock_guard lock(m_mutex);
    for (auto& [handle, play] : m_plays) {
        play.videoOpen = false;
        play.surface = nullptr;
    }
}

int LinkSdk::capturePicture(int playHandle, const QString& fileName) {
    std::shared_ptr<Session> s;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_plays.find(playHandle);
        if (it != m_plays.end()) {
            const auto found = m_sessions.find(it->second.sessionId);
            if (found != m_sessions.end()) {
                s = found->second;
            }
        }
    }
    if (!s) {
        setError(QStringLiteral("no such play"));
        return -1;
    }
    const Link::Reply reply =
        s->link->request(CmdSnapshot, {{QStringLiteral("play"), playHandle}}, m_options.requestTimeoutMs);
    const auto picture = reply.ok() ? Link::fromBase64(reply.body.value(QStringLiteral("picture"))) : std::nullopt;
    if (!picture || ImageCodec::formatOf(*picture) != ImageCodec::Format::Jpeg) {
        setError(QStringLiteral("no picture: ") + (reply.ok() ? QStringLiteral("not a JPEG") : replyError(reply)));
        return -1;
    }
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(*picture) != picture->size() || !file.commit()) {
        setError(QStringLiteral("cannot write ") + fileName);
        return -1;
    }
    return 0;
}

void LinkSdk::onEvent(int sessionId, const QJsonObject& event) {
    const QString name = event.value(QStringLiteral("event")).toString();
    if (name == QLatin1String("status")) {
        Item item;
        item.status = true;
        item.id = sessionId;
        item.code = event.value(QStringLiteral("code")).toInt(-1);
        post(std::move(item));
        return;
    }
    const bool header = name == QLatin1String("header");
    if (!header && name != QLatin1String("frame")) {
        return;
    }
    const int handle = event.value(QStringLiteral("play")).toInt(0);
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_plays.find(handle);
        if (it == m_plays.end() || it->second.sessionId != sessionId) {
            return; // a play that ended, or another connection's
        }
    }
    const auto data = Link::fromBase64(event.value(header ? QStringLiteral("data") : QStringLiteral("picture")));
    if (!data) {
        setError(QStringLiteral("bad stream data"));
        return;
    }
    Item item;
    item.frame = !header;
    item.id = handle;
    item.code = header ? DataHeader : DataStream;
    item.data = *data;
    item.value1 = static_cast<quint32>(event.value(QStringLiteral("seq")).toDouble(0));
    item.value2 = static_cast<quint32>(event.value(QStringLiteral("time")).toDouble(0));
    post(std::move(item));
}

void LinkSdk::onConnection(int sessionId, bool connected) {
    const auto s = session(sessionId);
    if (!s) {
        return;
    }
    bool relogin = false;
    bool lost = false;
    QString user;
    QString password;
    {
        std::lock_guard lock(m_mutex);
        if (connected) {
            relogin = ++s->connections > 1 && s->loggedIn;
            user = s->user;
            password = s->password;
        } else {
            lost = s->loggedIn;
        }
    }
    if (lost) {
        Item item;
        item.status = true;
        item.id = sessionId;
        item.code = StatusLost;
        post(std::move(item));
    }
    // After a reconnection the camera knows nothing of us: log in again; it
    // then reports itself ready and the station restarts the stream.
    QString error;
    if (relogin && !authenticate(*s->link, user, password, error)) {
        setError(error);
    }
}

void LinkSdk::post(Item item) {
    {
        std::lock_guard lock(m_queueMutex);
        if (m_quit) {
            return;
        }
        if (item.frame) {
            int frames = 0;
            for (const Item& queued : m_queue) {
                frames += queued.frame ? 1 : 0;
            }
            if (frames >= m_options.maxQueuedFrames) {
                for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
                    if (it->frame) {
                        m_queue.erase(it); // the oldest frame makes room
                        break;
                    }
                }
            }
        }
        m_queue.push_back(std::move(item));
    }
    m_queueChanged.notify_all();
}

void LinkSdk::dispatchLoop() {
    std::unique_lock lock(m_queueMutex);
    while (true) {
        m_queueChanged.wait(lock, [this] { return m_quit || !m_queue.empty(); });
        if (m_quit) {
            return;
        }
        Item item = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        try {
            if (item.status) {
                StatusCallback callback;
                {
                    std::lock_guard guard(m_mutex);
                    callback = m_statusCallback;
                }
                if (callback) {
                    callback(item.id, item.code);
                }
            } else {
                RealDataCallback callback;
                {
                    std::lock_guard guard(m_mutex);
                    const auto it = m_plays.find(item.id);
                    if (it != m_plays.end()) {
                        callback = it->second.callback;
                    }
                }
                if (callback) {
                    callback(item.id, item.code, item.data, item.value1, item.value2);
                }
            }
        } catch (...) {
            // The station's callbacks log their own errors; the layer goes on.
        }
        lock.lock();
    }
}

} // namespace MonitorCam
