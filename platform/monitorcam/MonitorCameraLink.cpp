/*
 * Runs camera logins and live plays over one link per login: requests are made on the calling
 * thread, while events from the link are queued and handed to the callbacks by one dispatch
 * thread. login() registers a session and returns; the link's connection handler then does the
 * challenge login. Stream events must belong to a registered play before post() queues them, and
 * openStream() and inputData() turn such data into pictures on a surface. m_mutex guards sessions
 * and plays, m_queueMutex the queue; requests and callbacks run with neither held. Callbacks need
 * init() first, and fini() is final, as m_quit is never reset.
 */
#include "platform/monitorcam/MonitorCameraLink.h"

#include "platform/image/ImageCodec.h"
#include "platform/link/LinkFraming.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonValue>
#include <QMessageAuthenticationCode>
#include <QSaveFile>

#include <algorithm>
#include <chrono>
#include <limits>
#include <optional>
#include <vector>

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

// lastError() is the reason of the last failed call on the calling thread.
thread_local QString t_lastError;

} // namespace

std::unique_ptr<MonitorCameraSdk> createLinkSdk() {
    return std::make_unique<LinkSdk>();
}

QByteArray loginDigest(const QByteArray& nonce, const QString& password) {
    // The nonce is the message and the password the key; swapped, the digest would not match the
    // camera's. The 32 bytes of SHA-256 become 64 hexadecimal characters.
    return QMessageAuthenticationCode::hash(nonce, password.toUtf8(), QCryptographicHash::Sha256).toHex();
}

LinkSdk::LinkSdk(LinkSdkOptions options) : m_options(options) {}

LinkSdk::~LinkSdk() {
    // A std::thread that is still joinable when destroyed ends the program, so the dispatcher must
    // be joined before the members go.
    fini();
}

void LinkSdk::init() {
    std::lock_guard lock(m_queueMutex);
    // A second call starts no second thread, and after fini() none is started again. Items posted
    // before this call wait in the queue and are delivered once the thread runs.
    if (!m_dispatcher.joinable() && !m_quit) {
        m_dispatcher = std::thread([this] { dispatchLoop(); });
    }
}

void LinkSdk::fini() {
    {
        std::lock_guard lock(m_queueMutex);
        // Set before the links are stopped, so that post() refuses whatever their handlers still
        // report.
        m_quit = true;
        m_queue.clear();
    }
    m_queueChanged.notify_all();
    // Every link ends, which fails the request a running callback waits for.
    std::vector<std::shared_ptr<Session>> sessions;
    {
        // Copied out, because endSession() takes m_mutex itself and erases from the map walked
        // here.
        std::lock_guard lock(m_mutex);
        for (const auto& [id, s] : m_sessions) {
            sessions.push_back(s);
        }
    }
    for (const auto& s : sessions) {
        endSession(s);
    }
    // A callback may call fini() on the dispatch thread, which cannot join itself; the join is
    // then left to a later call from another thread.
    if (m_dispatcher.joinable() && m_dispatcher.get_id() != std::this_thread::get_id()) {
        m_dispatcher.join();
    }
}

void LinkSdk::setDiagnostics(std::function<void(const QString& line)> sink) {
    std::lock_guard lock(m_mutex);
    m_diagnostics = std::move(sink);
}

void LinkSdk::note(const QString& line) const {
    std::function<void(const QString&)> sink;
    {
        // The sink is copied and called without the lock, so it may call this class again or take
        // its time without holding up other threads.
        std::lock_guard lock(m_mutex);
        sink = m_diagnostics;
    }
    if (sink) {
        sink(line);
    }
}

int LinkSdk::setStatusCallback(StatusCallback callback) {
    std::lock_guard lock(m_mutex);
    // dispatchLoop() reads the callback when it delivers, so a change also applies to status
    // events already waiting.
    m_statusCallback = std::move(callback);
    return 0;
}

int LinkSdk::setRealDataCallback(RealDataCallback callback) {
    std::lock_guard lock(m_mutex);
    // Copied into a play when realPlay() registers it, so a change affects later plays only.
    m_defaultDataCallback = std::move(callback);
    return 0;
}

void LinkSdk::setError(const QString& error) {
    // Success does not clear the text, so it means something only right after a failed call on the
    // same thread.
    t_lastError = error;
}

QString LinkSdk::lastError() const {
    return t_lastError;
}

std::shared_ptr<LinkSdk::Session> LinkSdk::session(int loginId) const {
    // The caller gets a share of the session, which keeps it and its link alive while a logout on
    // another thread takes it out of the map.
    std::lock_guard lock(m_mutex);
    const auto it = m_sessions.find(loginId);
    return it == m_sessions.end() ? nullptr : it->second;
}

// Takes two round trips: hello fetches the nonce, login sends the digest made from it. Each may
// wait requestTimeoutMs, so with the default 3000 ms a silent camera can hold the calling thread
// for about 6 s; it must not be called under m_mutex.
bool LinkSdk::authenticate(Link::Client& link, const QString& user, const QString& password, QString& error) {
    const Link::Reply hello = link.request(CmdHello, {}, m_options.requestTimeoutMs);
    const auto nonce = hello.ok() ? Link::fromBase64(hello.body.value(QStringLiteral("nonce"))) : std::nullopt;
    // The digest has to differ from login to login, so a nonce that is missing, not Base64 or
    // empty ends the attempt.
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

// Returns 0 for unusable arguments, otherwise an id from 1 upwards. The id says only that the
// session is registered; whether the camera takes the login shows later, through a status callback
// with StatusLoginFailed if it is refused.
int LinkSdk::login(const QString& address, int loginPort, const QString& user, const QString& password) {
    const QString host = address.trimmed();
    if (host.isEmpty() || loginPort <= 0 || loginPort > 65535) {
        setError(QStringLiteral("no camera address or port"));
        return 0;
    }
    auto s = std::make_shared<Session>();
    s->user = user;
    s->password = password;
    s->address = host + QLatin1Char(':') + QString::number(loginPort);
    Link::ClientOptions linkOptions;
    linkOptions.connectTimeoutMs = m_options.connectTimeoutMs;
    linkOptions.requestTimeoutMs = m_options.requestTimeoutMs;
    linkOptions.reconnectDelayMs = m_options.reconnectDelayMs;
    // A camera that lets a request go unanswered is silent until it answers
    // the greeting again: a snapshot asked meanwhile fails at once instead of
    // waiting its time-out on the caller's thread, once for every picture.
    linkOptions.probeCommand = CmdHello;
    s->link = std::make_unique<Link::Client>(linkOptions);
    {
        // In the map before the link opens: onConnection() looks the session up by its id and
        // would otherwise return without logging in.
        std::lock_guard lock(m_mutex);
        s->id = ++m_nextLogin;
        m_sessions[s->id] = s;
    }
    const int id = s->id;
    // The handlers keep the id and not the session: a shared_ptr held by a link that the session
    // itself owns would keep both alive for good.
    s->link->setEventHandler([this, id](const QJsonObject& event) { onEvent(id, event); });
    s->link->setConnectionHandler([this, id](bool connected) { onConnection(id, connected); });
    s->link->setNoteHandler([this](const QString& line) { note(line); });
    Link::Endpoint peer;
    peer.host = host;
    peer.port = static_cast<quint16>(loginPort);
    // Connected and logged in in the background: a camera switched on later
    // comes on line by itself, and the caller is never held up.
    s->link->open(peer);
    return id;
}

void LinkSdk::endSession(const std::shared_ptr<Session>& s) {
    bool mine = false;
    {
        std::lock_guard lock(m_mutex);
        // erase() returns 1 for just one of several callers, and that one stops the link.
        mine = m_sessions.erase(s->id) == 1;
        // The plays go with their login, so stream events still waiting in the queue find no
        // callback.
        for (auto it = m_plays.begin(); it != m_plays.end();) {
            it = it->second.sessionId == s->id ? m_plays.erase(it) : std::next(it);
        }
        // Set under the mutex that the retry in logInAgain() waits with, so the change cannot slip
        // in between its check and its sleep.
        s->ending = true;
    }
    s->retryWake.notify_all(); // a login waiting to be asked again gives up
    // One caller stops the link (a logout of the user-interface thread and one
    // of a callback may meet); it waits for its handlers, which never wait for us.
    if (mine) {
        // Called without m_mutex, because the handlers it waits for take that mutex.
        s->link->stop();
    }
}

int LinkSdk::logout(int loginId) {
    const auto s = session(loginId);
    if (!s) {
        setError(QStringLiteral("not logged in"));
        return -1;
    }
    // The reply is not looked at: the session ends here whether or not the camera answers within
    // the short wait.
    s->link->request(CmdLogout, {}, ShortRequestMs);
    endSession(s);
    return 0;
}

void LinkSdk::logoutAll() {
    std::vector<int> ids;
    {
        // The ids are copied because logout() changes the map. One that another thread has logged
        // out meanwhile just fails there.
        std::lock_guard lock(m_mutex);
        for (const auto& [id, s] : m_sessions) {
            ids.push_back(id);
        }
    }
    for (int id : ids) {
        logout(id);
    }
}

// The address, user and password are not used, since the stream runs over the connection of the
// login. Returns the play handle, from 1 upwards, or 0 with the reason in lastError(). Waits for
// the camera's reply.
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
        {
            // The early registration is taken back, so that a refused handle matches no later
            // event.
            std::lock_guard lock(m_mutex);
            m_plays.erase(handle);
        }
        setError(QStringLiteral("live stream refused: ") + replyError(reply));
        return 0;
    }
    return handle;
}

// The play is removed before the camera is asked to stop, so frames that still arrive are
// discarded in onEvent() or dispatchLoop(). A callback already under way is not waited for.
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
    bool known = true;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_plays.find(playHandle);
        if (it == m_plays.end() || kind != 0) {
            return; // the station shows no audio
        }
        // Assigned and not merely switched on: a later header of another coding turns drawing off
        // until one that begins with MJPG comes.
        it->second.videoOpen = header.startsWith("MJPG");
        known = it->second.videoOpen;
    }
    if (!known) {
        setError(QStringLiteral("unknown video coding"));
    }
}

// Looks the play up twice. The first look spares the decoding when nothing would be drawn;
// decoding then runs without the lock, so that it does not hold up other threads; the second is
// needed because the play, its surface or its header may have changed meanwhile.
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
        // m_mutex is held here and is not recursive, so presentFrame() must not call back into
        // methods that lock it.
        it->second.surface->presentFrame(frame.image);
    }
}

void LinkSdk::playInto(int playHandle, FrameSurface* surface) {
    std::lock_guard lock(m_mutex);
    const auto it = m_plays.find(playHandle);
    if (it != m_plays.end()) {
        // The surface is borrowed: its owner must take it away with nullptr, stopPlayer() or the
        // end of the play before destroying it.
        it->second.surface = surface;
    }
}

// Ends the drawing only; the play and its data callback live on until stopRealPlay() or the
// logout. To draw again it needs both a new header through openStream() and a new surface.
int LinkSdk::stopPlayer(int playHandle) {
    std::lock_guard lock(m_mutex);
    const auto it = m_plays.find(playHandle);
    if (it == m_plays.end()) {
        setError(QStringLiteral("no such player"));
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

// The picture comes fresh from the camera, not from the last frame drawn, so this works for a play
// without a surface. The calling thread waits for the reply.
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
    // Reached for an unknown handle and for a play whose login has gone.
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
    // QSaveFile writes to a temporary file and puts it in place at commit(), so a failed write
    // leaves an existing file of that name as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(*picture) != picture->size() || !file.commit()) {
        setError(QStringLiteral("cannot write ") + fileName);
        return -1;
    }
    return 0;
}

// Checks an event of the link and queues it; the callbacks themselves run later in dispatchLoop().
// Names other than status, header and frame are ignored.
void LinkSdk::onEvent(int sessionId, const QJsonObject& event) {
    const QString name = event.value(QStringLiteral("event")).toString();
    if (name == QLatin1String("status")) {
        // A code of -1, 1.5 or "3" is refused here, as is one above 2147483647, so the cast to int
        // below keeps the value.
        const auto code = Link::toInteger(event.value(QStringLiteral("code")), 0, std::numeric_limits<int>::max());
        if (!code) {
            note(QStringLiteral("[E]monitor camera %1: status without a usable code dropped").arg(sessionId));
            return;
        }
        Item item;
        item.status = true;
        item.id = sessionId;
        item.code = static_cast<int>(*code);
        post(std::move(item));
        return;
    }
    const bool header = name == QLatin1String("header");
    if (!header && name != QLatin1String("frame")) {
        return;
    }
    // A missing or unusable handle becomes 0, which matches no play, as handles start at 1.
    const int handle = event.value(QStringLiteral("play")).toInt(0);
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_plays.find(handle);
        if (it == m_plays.end() || it->second.sessionId != sessionId) {
            return; // a play that ended, or another connection's
        }
    }
    // The stream values are 32-bit; absent means 0, anything else out of range is a bad message.
    auto streamValue = [&](const QString& key) -> std::optional<quint32> {
        const QJsonValue v = event.value(key);
        if (v.isUndefined()) {
            return 0;
        }
        // 4294967295 passes, 4294967296 does not; a plain cast would have turned the latter into
        // 0.
        const auto n = Link::toInteger(v, 0, std::numeric_limits<quint32>::max());
        return n ? std::optional<quint32>(static_cast<quint32>(*n)) : std::nullopt;
    };
    const auto seq = streamValue(QStringLiteral("seq"));
    const auto time = streamValue(QStringLiteral("time"));
    if (!seq || !time) {
        setError(QStringLiteral("bad stream values"));
        note(QStringLiteral("[E]monitor camera play %1: frame with seq or time out of range dropped").arg(handle));
        return;
    }
    const auto data = Link::fromBase64(event.value(header ? QStringLiteral("data") : QStringLiteral("picture")));
    if (!data) {
        setError(QStringLiteral("bad stream data"));
        note(QStringLiteral("[E]monitor camera play %1: stream data that is not Base64 dropped").arg(handle));
        return;
    }
    Item item;
    // Only frames are marked, and post() makes room by removing marked items. A lost header would
    // cost more than a lost frame: until openStream() has seen one, inputData() draws nothing.
    item.frame = !header;
    item.id = handle;
    item.code = header ? DataHeader : DataStream;
    item.data = *data;
    item.value1 = *seq;
    item.value2 = *time;
    post(std::move(item));
}

// Called for a new connection and for a lost one. On a new connection it stays in the login, and
// in its retries, until that is settled.
void LinkSdk::onConnection(int sessionId, bool connected) {
    const auto s = session(sessionId);
    if (!s) {
        return;
    }
    QString user;
    QString password;
    bool lost = false;
    bool outageBegins = false;
    bool loggedInBefore = false;
    {
        std::lock_guard lock(m_mutex);
        // A loss is reported only if a login stood. When a connection is made, refused the login
        // and lost again, loggedIn is already false and no second StatusLost goes out.
        lost = !connected && s->loggedIn;
        s->loggedIn = false;
        if (lost && !s->outage) {
            s->outage = true;
            // Lets logInAgain() note the first refusal of this new outage.
            s->outageRefusal = false;
            outageBegins = true;
        }
        loggedInBefore = s->everLoggedIn;
        user = s->user;
        password = s->password;
    }
    if (lost) {
        Item item;
        item.status = true;
        item.id = sessionId;
        item.code = StatusLost;
        post(std::move(item));
    }
    if (outageBegins) {
        note(QStringLiteral("[E]monitor camera %1: connection lost (%2), connecting again every %3 ms")
                 .arg(s->address, s->link->lastError())
                 .arg(m_options.reconnectDelayMs));
    }
    if (!connected) {
        return; // the link connects again by itself
    }
    // Every connection logs in afresh: the camera then reports itself ready
    // and the station (re)starts the stream.
    if (loggedInBefore) {
        logInAgain(s, user, password);
        return;
    }
    QString error;
    // Until a login has once succeeded, a refusal goes to the status callback and is not repeated
    // on this connection; later refusals take the retry path above.
    const bool ok = authenticate(*s->link, user, password, error);
    if (ok) {
        std::lock_guard lock(m_mutex);
        s->loggedIn = true;
        s->everLoggedIn = true;
        return;
    }
    if (!s->link->isRunning()) {
        return; // logged out meanwhile
    }
    Item item;
    item.status = true;
    item.id = sessionId;
    item.code = StatusLoginFailed;
    // The text travels with the item, because setError() here would reach this thread only;
    // dispatchLoop() sets it on the thread that runs the callback.
    item.error = error;
    post(std::move(item));
}

// A camera that accepts connections before it takes logins (as while it
// starts again) is asked again after the pause, on this thread: nothing of
// the session waits for it, and a logout wakes it.
void LinkSdk::logInAgain(const std::shared_ptr<Session>& s, const QString& user, const QString& password) {
    while (true) {
        QString error;
        if (authenticate(*s->link, user, password, error)) {
            bool back = false;
            {
                std::lock_guard lock(m_mutex);
                s->loggedIn = true;
                // Read before it is cleared, so the note below appears only if an outage was under
                // way.
                back = s->outage;
                s->outage = false;
            }
            if (back) {
                note(QStringLiteral("monitor camera %1: logged in again").arg(s->address));
            }
            return;
        }
        bool first = false;
        {
            std::lock_guard lock(m_mutex);
            // A login that failed because of a logout is no refusal by the camera and is not
            // noted.
            if (s->ending || !s->link->isRunning()) {
                return;
            }
            s->outage = true;
            first = !s->outageRefusal;
            // Refusals are noted once per outage: ten minutes of them at the default pause of 2000
            // ms give one line instead of up to 300.
            s->outageRefusal = true;
        }
        if (first) {
            note(QStringLiteral("[E]monitor camera %1: %2, trying again every %3 ms")
                     .arg(s->address, error)
                     .arg(m_options.reconnectDelayMs));
        }
        {
            std::unique_lock lock(m_mutex);
            // The wait releases m_mutex while it sleeps, and its condition keeps a stray wake from
            // cutting the pause short.
            s->retryWake.wait_for(lock, std::chrono::milliseconds(m_options.reconnectDelayMs),
                                  [&] { return s->ending; });
            if (s->ending) {
                return;
            }
        }
        if (!s->link->isConnected()) {
            return; // the link connects again and logs in on the new connection
        }
    }
}

void LinkSdk::post(Item item) {
    quint64 dropped = 0;
    // Kept aside, because the item has been moved into the queue by the time the note is written.
    const int login = item.id;
    {
        std::lock_guard lock(m_queueMutex);
        if (m_quit) {
            return;
        }
        if (item.status) {
            // A camera that keeps reporting while a callback waits (a play it
            // never answers) must not pile up events: a newer status replaces
            // a waiting one of the same code, and a login keeps only a few.
            int ofLogin = 0;
            for (auto it = m_queue.begin(); it != m_queue.end();) {
                if (it->status && it->id == item.id && it->code == item.code) {
                    // The newer status joins at the end instead of taking the old place: with
                    // codes 1, 2 waiting, another 1 leaves 2, 1, so the last one delivered is the
                    // latest state.
                    it = m_queue.erase(it);
                    ++m_stats.statusCoalesced;
                    continue;
                }
                ofLogin += it->status && it->id == item.id ? 1 : 0;
                ++it;
            }
            // Counted after the replacement above and for this login alone, so a busy camera
            // cannot push out the status of another. With the default cap of 8, a ninth code
            // removes the first.
            if (ofLogin >= m_options.maxQueuedStatus) {
                for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
                    if (it->status && it->id == item.id) {
                        m_queue.erase(it); // the oldest status of this login makes room
                        dropped = ++m_stats.statusDropped;
                        break;
                    }
                }
            }
        }
        if (item.frame) {
            int frames = 0;
            for (const Item& queued : m_queue) {
                frames += queued.frame ? 1 : 0;
            }
            // The frame cap is shared by all plays: with 8 waiting, the ninth removes the oldest,
            // whichever play it belongs to. Headers are not counted.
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
        countQueue();
    }
    m_queueChanged.notify_all();
    // Written after the lock is released, and thinned out: 250 drops give three lines, at 1, 100
    // and 200.
    if (dropped == 1 || (dropped != 0 && dropped % 100 == 0)) {
        note(QStringLiteral("[E]monitor camera %1: status events pile up, the oldest dropped (%2 so far)")
                 .arg(login)
                 .arg(dropped));
    }
}

// Under the queue's lock.
void LinkSdk::countQueue() {
    // Counts the queue afresh, so the removals in post() need no bookkeeping of their own. The
    // peak is taken after replacing and dropping, and it only rises.
    m_stats.waiting = static_cast<int>(m_queue.size());
    m_stats.statusWaiting =
        static_cast<int>(std::count_if(m_queue.begin(), m_queue.end(), [](const Item& i) { return i.status; }));
    m_stats.peakStatusWaiting = std::max(m_stats.peakStatusWaiting, m_stats.statusWaiting);
}

DispatchStats LinkSdk::dispatchQueue() const {
    std::lock_guard lock(m_queueMutex);
    return m_stats;
}

void LinkSdk::dispatchLoop() {
    std::unique_lock lock(m_queueMutex);
    while (true) {
        // The condition is checked before sleeping, so items posted earlier are not missed.
        m_queueChanged.wait(lock, [this] { return m_quit || !m_queue.empty(); });
        // Quitting comes before any waiting item, so nothing more is delivered after fini() has
        // set m_quit.
        if (m_quit) {
            return;
        }
        Item item = std::move(m_queue.front());
        m_queue.pop_front();
        countQueue();
        // Released while the callback runs, so that post() can go on queueing and the callback may
        // call this class, even fini().
        lock.unlock();
        try {
            if (item.status) {
                StatusCallback callback;
                {
                    std::lock_guard guard(m_mutex);
                    callback = m_statusCallback;
                }
                if (callback) {
                    if (item.code == StatusLoginFailed) {
                        setError(item.error); // for the callback, on this thread
                    }
                    callback(item.id, item.code);
                }
            } else {
                RealDataCallback callback;
                {
                    std::lock_guard guard(m_mutex);
                    // Looked up at delivery and not when queued: data of a play that has ended
                    // meanwhile finds no callback and is discarded. The copy lets the callback run
                    // without m_mutex, so it may stop its own play.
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
        // Taken again after an exception too, as the wait at the top needs the lock held.
        lock.lock();
    }
}

} // namespace MonitorCam
