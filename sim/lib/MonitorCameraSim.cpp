/*
 * Plays a monitor camera on top of LinkServer: login by nonce and digest, live streams as events,
 * and snapshots. handle() answers requests on the server's thread, while streamLoop() runs on a
 * second thread and pushes a frame for each open play handle at every interval. Both share the
 * login state, the streams and the frame number under m_mutex, which they release before pushing
 * events or encoding pictures. Login and streams belong to the camera as a whole, not to a
 * connection, and events reach every connected client.
 */
#include "sim/lib/MonitorCameraSim.h"

#include "platform/image/ImageCodec.h"
#include "platform/link/LinkFraming.h"
#include "platform/monitorcam/MonitorCameraLink.h"
#include "platform/monitorcam/MonitorCameraSdk.h"

#include <QColor>
#include <QDateTime>
#include <QPainter>
#include <QRandomGenerator>

namespace Sim {
namespace {

// The explicit "ok": false stays in the reply, because the server adds "ok": true only where the
// member is absent.
QJsonObject refused(const QString& why) {
    return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), why}};
}

// Low byte first: 640 is 0x0280 and is stored as 80 02. The caller makes sure that offset + 1 lies
// inside the block.
void putLe16(QByteArray& block, int offset, int value) {
    block[offset] = static_cast<char>(value & 0xFF);
    block[offset + 1] = static_cast<char>((value >> 8) & 0xFF);
}

QSize streamSize(int choice) {
    return choice == 0 ? QSize(640, 360) : QSize(320, 180);
}

} // namespace

MonitorCameraSim::MonitorCameraSim(Options options)
    : m_options(std::move(options)), m_server(m_options.address, m_options.port) {
    m_server.setHandler([this](const QJsonObject& request) { return handle(request); });
}

MonitorCameraSim::~MonitorCameraSim() {
    stop();
}

bool MonitorCameraSim::start() {
    if (!m_server.start()) {
        return false;
    }
    {
        std::lock_guard lock(m_mutex);
        m_quit = false;
    }
    // Assigning to a std::thread that is still joinable would end the program, so a second start()
    // keeps the running streamer.
    if (!m_streamer.joinable()) {
        m_streamer = std::thread([this] { streamLoop(); });
    }
    return true;
}

void MonitorCameraSim::stop() {
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    // The streamer goes first because it pushes its frames through m_server.
    if (m_streamer.joinable()) {
        m_streamer.join();
    }
    m_server.stop();
}

void MonitorCameraSim::dropClients() {
    {
        std::lock_guard lock(m_mutex);
        // The login is cleared along with the connections, so a client that comes back must log in
        // again before it can play.
        m_loggedIn = false;
        m_streams.clear();
    }
    m_server.dropClients();
}

void MonitorCameraSim::setUnanswered(const QString& command) {
    std::lock_guard lock(m_mutex);
    m_unanswered = command;
}

void MonitorCameraSim::setAnswering(bool answering) {
    std::lock_guard lock(m_mutex);
    m_answering = answering;
}

// Describes one video stream and no audio. The video entry holds the four letters, then width,
// height and frame rate as 16-bit values at offsets 4, 6 and 8; bytes not set here stay zero.
QByteArray MonitorCameraSim::headerBlock(QSize size, int fps) {
    QByteArray block(MonitorCam::HeaderBlockSize, '\0');
    putLe16(block, MonitorCam::HeaderVideoCountOffset, 1);
    putLe16(block, MonitorCam::HeaderAudioCountOffset, 0);
    block.replace(MonitorCam::HeaderVideoOffset, 4, "MJPG");
    putLe16(block, MonitorCam::HeaderVideoOffset + 4, size.width());
    putLe16(block, MonitorCam::HeaderVideoOffset + 6, size.height());
    putLe16(block, MonitorCam::HeaderVideoOffset + 8, fps);
    return block;
}

QImage MonitorCameraSim::picture(int n, QSize size) const {
    QImage image(size, QImage::Format_RGB32);
    const int bars = 8;
    QPainter painter(&image);
    for (int i = 0; i < bars; ++i) {
        const QColor colour = QColor::fromHsv((m_options.hue + i * 20) % 360, 160, 60 + i * 24);
        // The extra pixel hides the gaps left by integer division: at a width of 100 the bars
        // start at 0, 12 and 25, and a bar of 12 would leave column 24 uncovered.
        painter.fillRect(i * size.width() / bars, 0, size.width() / bars + 1, size.height(), colour);
    }
    const int band = qMax(size.height() / 12, 2);
    // The white band moves 7 pixels per picture and wraps round, so successive frames differ. At a
    // height of 360 it is 30 high and its top runs over 330 positions: picture 48 puts it at 336 %
    // 330 = 6.
    painter.fillRect(0, (n * 7) % qMax(size.height() - band, 1), size.width(), band, Qt::white);
    painter.end();
    return image;
}

std::optional<QJsonObject> MonitorCameraSim::handle(const QJsonObject& request) {
    const QString cmd = request.value(QStringLiteral("cmd")).toString();
    if (m_options.onRequest) {
        // The callback gets a copy with the digest masked. It runs before the lock is taken and
        // before the test for unanswered commands, so it sees those requests as well.
        QJsonObject shown = request;
        if (shown.contains(QStringLiteral("digest"))) {
            shown.insert(QStringLiteral("digest"), QStringLiteral("***"));
        }
        m_options.onRequest(shown);
    }
    std::unique_lock lock(m_mutex);
    if (!m_answering || (!m_unanswered.isEmpty() && cmd == m_unanswered)) {
        return std::nullopt;
    }
    if (cmd == QLatin1String("hello")) {
        QByteArray nonce(16, Qt::Uninitialized);
        QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(nonce.data()),
                                             reinterpret_cast<quint32*>(nonce.data() + nonce.size()));
        // Nonces are kept as a set, so a second "hello" does not spoil a login that another client
        // has already begun.
        m_nonces.insert(nonce);
        return QJsonObject{{QStringLiteral("nonce"), Link::toBase64(nonce)}};
    }
    if (cmd == QLatin1String("login")) {
        // Counts down the logins to refuse. This comes before the digest check, so the nonce is
        // not used up and the client can try again with it.
        if (m_refuseLogins > 0) {
            --m_refuseLogins;
            return refused(QStringLiteral("camera starting"));
        }
        const QString user = request.value(QStringLiteral("user")).toString();
        const QByteArray digest = request.value(QStringLiteral("digest")).toString().toLatin1();
        // The request does not say which nonce it used, so each open one is tried. The matching
        // nonce is erased, and the same digest will not log in a second time.
        for (auto it = m_nonces.begin(); it != m_nonces.end(); ++it) {
            if (user == m_options.user && MonitorCam::loginDigest(*it, m_options.password) == digest) {
                m_nonces.erase(it);
                m_loggedIn = true;
                ++m_logins;
                // pushEvent() only queues: the server's loop sends the event out in its next pass,
                // when the reply is already in the client's buffer. The lock is not needed for
                // that.
                lock.unlock();
                // Sent after the reply: the camera is ready to stream.
                m_server.pushEvent({{QStringLiteral("event"), QStringLiteral("status")}, {QStringLiteral("code"), 4}});
                return QJsonObject();
            }
        }
        return refused(QStringLiteral("bad user or password"));
    }
    if (!m_loggedIn) {
        return refused(QStringLiteral("not logged in"));
    }
    // A missing handle reads as 0, which "play" refuses and for which "stop" finds nothing to
    // remove.
    const int play = request.value(QStringLiteral("play")).toInt(0);
    if (cmd == QLatin1String("play")) {
        if (play <= 0) {
            return refused(QStringLiteral("no play handle"));
        }
        const int choice = request.value(QStringLiteral("stream")).toInt(0) == 0 ? 0 : 1;
        // An interval of 40 ms gives 25 frames per second. The inner limit prevents a division by
        // zero, and the outer one keeps intervals above 1000 ms from giving 0.
        const int fps = qMax(1, 1000 / qMax(m_options.frameIntervalMs, 1));
        QByteArray header = headerBlock(streamSize(choice), fps);
        if (m_headerLength > 0) {
            // A shortened header is sent once: exchange(0) takes the length and resets it, so the
            // next play gets a full block.
            header.truncate(m_headerLength.exchange(0));
        }
        // Playing a handle that is already open replaces its stream choice and does not add a
        // second stream.
        m_streams[play] = choice;
        ++m_playsStarted;
        lock.unlock();
        m_server.pushEvent({{QStringLiteral("event"), QStringLiteral("header")},
                            {QStringLiteral("play"), play},
                            {QStringLiteral("data"), Link::toBase64(header)}});
        // Wakes the streamer so that the new stream need not wait out the rest of the interval for
        // its first frame.
        m_wake.notify_all();
        return QJsonObject();
    }
    if (cmd == QLatin1String("stop")) {
        m_streams.erase(play);
        return QJsonObject();
    }
    if (cmd == QLatin1String("snapshot")) {
        // The number is copied so that the large picture can be drawn and encoded without the
        // lock, which would hold up the streamer.
        const int n = m_seq;
        lock.unlock();
        const ImageCodec::Encoded jpeg = ImageCodec::encodeJpeg(picture(n, QSize(1280, 720)), 90);
        if (!jpeg.ok()) {
            return refused(jpeg.error);
        }
        return QJsonObject{{QStringLiteral("picture"), Link::toBase64(jpeg.bytes)}};
    }
    if (cmd == QLatin1String("logout")) {
        // Ends the session and its streams but leaves the connection open; a new login on it needs
        // another "hello" unless an unused nonce is left.
        m_loggedIn = false;
        m_streams.clear();
        return QJsonObject();
    }
    return refused(QStringLiteral("unknown command"));
}

void MonitorCameraSim::streamLoop() {
    std::unique_lock lock(m_mutex);
    while (!m_quit) {
        // The wait has no condition, so it can end early; that only brings a frame sooner. At
        // least 10 ms are waited, which keeps an interval of 0 from turning into a busy loop.
        m_wake.wait_for(lock, std::chrono::milliseconds(qMax(m_options.frameIntervalMs, 10)));
        if (m_quit || m_streams.empty() || !m_streaming) {
            continue;
        }
        // Works on a copy while the lock is released, so a handle stopped in the meantime can
        // still get one last frame.
        const std::map<int, int> streams = m_streams;
        const int n = ++m_seq;
        lock.unlock();
        std::map<int, QString> encoded; // one picture per stream size
        // Handles with the same choice share one encoded picture, and all frames of a round carry
        // the same number. The time is in milliseconds since midnight UTC: 90000000 becomes
        // 3600000, one o'clock.
        for (const auto& [play, choice] : streams) {
            if (!encoded.count(choice)) {
                encoded[choice] = Link::toBase64(ImageCodec::encodeJpeg(picture(n, streamSize(choice)), 80).bytes);
            }
            m_server.pushEvent({{QStringLiteral("event"), QStringLiteral("frame")},
                                {QStringLiteral("play"), play},
                                {QStringLiteral("seq"), n},
                                {QStringLiteral("time"), QDateTime::currentMSecsSinceEpoch() % 86400000},
                                {QStringLiteral("picture"), encoded[choice]}});
        }
        // m_quit and the wait at the top of the loop both need the lock held again.
        lock.lock();
    }
}

} // namespace Sim
