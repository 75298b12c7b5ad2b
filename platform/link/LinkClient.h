#pragma once
// Client side of the camera link: a TCP connection of line-delimited JSON
// running on threads of its own.
//
//  - open() starts the link and returns at once: it connects, and after a
//    loss connects again after a pause, in the background until stop().
//    start() is open() and a bounded wait for the first attempt.
//  - request(): sends {"id":N,"cmd":...} and waits, bounded, for the reply
//    with the same id; callable from any thread, the event handler included.
//    post(): the same without waiting; its completion gets the reply, the
//    time-out or the loss later, on the link's I/O thread.
//  - Unsolicited messages ({"event":...}) go to the event handler, one at a
//    time and in order, on the link's event thread. They wait for it in a
//    bounded queue: of a live picture (a coalesced event) only the newest
//    waits; the others are kept up to a count and a byte cap, beyond which
//    the oldest is dropped and noted.
//  - A message that cannot be used (not a JSON object, a reply id that is no
//    integer in range) is ignored and noted.
//  - With a probe command: a peer that let a request go unanswered is not
//    waited on again until it answers (below, ClientOptions::probeCommand).
//  - stop() returns only when no handler runs any more and none will run.

#include "platform/link/LinkFraming.h"
#include "platform/link/LinkSocket.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace Link {

enum class ReplyStatus {
    Ok,           // the peer answered "ok": true
    Refused,      // the peer answered "ok": false (its reason in error)
    NotConnected, // no connection when the request was made, or it broke
    TimedOut,     // no reply within the time-out
    Stopped,      // the link was stopped while waiting
    Busy,         // not sent: too much waits to go out or for an answer (the peer takes nothing in)
    Unanswered,   // not sent: the peer let a request go unanswered and has not answered since
};

struct Reply {
    ReplyStatus status = ReplyStatus::NotConnected;
    QJsonObject body;
    QString error;

    bool ok() const { return status == ReplyStatus::Ok; }
};

QString toString(ReplyStatus status);

struct ClientOptions {
    int connectTimeoutMs = 1500;
    int requestTimeoutMs = 3000;
    int reconnectDelayMs = 2000;
    qsizetype maxLineBytes = MaxLineBytes;
    // Events waiting for the handler: at most this many, holding at most this
    // many bytes of their lines (one event may always wait, however long).
    int maxQueuedEvents = 32;
    qsizetype maxQueuedBytes = 24 * 1024 * 1024;
    // Live pictures: of each of these events only the newest waits.
    QStringList coalescedEvents = {QStringLiteral("frame")};
    // Requests: bytes written but not yet taken by the peer, and posted
    // requests still waiting for their answer; beyond either a request fails
    // at once as Busy.
    qsizetype maxUnsentBytes = 1024 * 1024;
    int maxPosted = 64;
    // A peer that lets a request (waiting or posted) go unanswered within its
    // time-out counts as silent: until it answers again, request() and post()
    // fail at once as Unanswered and send nothing, and the link sends this
    // command every probeIntervalMs, one at a time, each with the request
    // time-out. Any reply of the peer ends the silence: to the probe, or a
    // late one to any request, ok or refused. A new connection starts not
    // silent. The start and the end are noted once each. Empty: no probing,
    // every request waits its time-out.
    QString probeCommand;
    int probeIntervalMs = 1000;
};

// The event queue as it stands, and counts since the link was started.
struct EventQueueStats {
    int waiting = 0;
    qsizetype waitingBytes = 0;
    int peakWaiting = 0;
    qsizetype peakBytes = 0;
    quint64 received = 0;  // events read off the connection
    quint64 coalesced = 0; // live pictures replaced by a newer one
    quint64 dropped = 0;   // other events dropped beyond the caps
    quint64 ignored = 0;   // messages that could not be used
};

class Client final {
public:
    using EventHandler = std::function<void(const QJsonObject& event)>;
    using ConnectionHandler = std::function<void(bool connected)>;
    using NoteHandler = std::function<void(const QString& line)>;
    using Completion = std::function<void(const Reply& reply)>;

    explicit Client(ClientOptions options = {});
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Both run on the event thread; set them before open(). The connection
    // handler is told of every change, and of the first attempt's failure.
    void setEventHandler(EventHandler handler) { m_eventHandler = std::move(handler); }
    void setConnectionHandler(ConnectionHandler handler) { m_connectionHandler = std::move(handler); }
    // Lines for a log: events dropped, messages ignored (the first of a kind,
    // then every hundredth). Runs on the link's I/O thread; keep it short.
    void setNoteHandler(NoteHandler handler) { m_noteHandler = std::move(handler); }

    // Starts the link in the background and returns at once.
    void open(const Endpoint& peer);
    // open() and a wait of up to the connect time-out for the first attempt;
    // true when it connected. The link keeps trying in the background either way.
    bool start(const Endpoint& peer);
    // Closes the connection, fails waiting and posted requests with Stopped,
    // drops the events not yet delivered and waits for a running handler to
    // return. Never call it from a handler or a completion.
    void stop();

    bool isRunning() const { return m_running.load(); }
    bool isConnected() const { return m_connected.load(); }
    // Connected and not silent: a request made now goes out (unless too much
    // waits to go out). Never waits for the peer.
    bool isAnswering() const;
    // Replies received since the link was made, on any connection.
    quint64 answers() const { return m_answers.load(); }
    const Endpoint& peer() const { return m_peer; }
    // Why the last connection attempt failed or the connection ended.
    QString lastError() const;
    EventQueueStats eventQueue() const;

    // timeoutMs < 0: the request time-out of the options.
    Reply request(const QString& command, const QJsonObject& args = {}, int timeoutMs = -1);
    // Sends without waiting. Ok: the request went out, and `done` (when set)
    // gets its reply, its time-out or the loss of the connection later, on the
    // link's I/O thread (Stopped: on the thread that stops the link); any
    // other status: nothing was sent and `done` is not called.
    ReplyStatus post(const QString& command, const QJsonObject& args = {}, Completion done = {});

private:
    struct Pending {
        bool done = false;
        Reply reply;
    };
    struct Posted {
        Completion done;
        std::chrono::steady_clock::time_point deadline;
    };
    struct Outgoing {
        qint64 id = 0;
        QByteArray line;
    };
    struct Delivery {
        bool isState = false;
        bool connected = false;
        QJsonObject event;
        QString name;
        qsizetype bytes = 0;
    };

    void ioLoop();
    bool serve(int fd);
    void handleLine(const QByteArray& line);
    void setConnected(bool connected, const QString& why, bool report = false);
    // Under the lock: the queue of requests to send, and what the connection took of it.
    void clearOutgoing();
    void consumeSent(qsizetype bytes);
    // Under the lock: a request that timed out leaves the queue unless it is being written.
    void withdraw(qint64 id);
    void failPending(ReplyStatus status);
    void failPosted(ReplyStatus status);
    void expirePosted();
    int msToNextDeadline() const;
    // Under the lock: a request of that connection went unanswered.
    void becomeSilent(quint64 connection);
    // I/O thread: notes the start of a silence, withdraws a probe that timed
    // out and sends the next one when it is due.
    void probe();
    // I/O thread: a reply came; ends a silence.
    void answered();
    ReplyStatus admit(qsizetype bytes) const;
    void deliver(Delivery delivery);
    void eventLoop();
    void pause(int ms);
    void ignore(const QString& what);
    void noteCounted(quint64 count, const QString& what) const;
    void note(const QString& line) const;

    ClientOptions m_options;
    Endpoint m_peer;
    EventHandler m_eventHandler;
    ConnectionHandler m_connectionHandler;
    NoteHandler m_noteHandler;
    Waker m_waker;

    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_connected{false};
    std::atomic<qint64> m_nextId{0};
    std::atomic<quint64> m_answers{0};

    mutable std::mutex m_mutex; // guards everything below
    std::condition_variable m_changed;
    std::map<qint64, Pending*> m_pending;
    std::map<qint64, Posted> m_posted;
    // Requests not yet taken by the connection, oldest first; of the first,
    // m_frontSent bytes are written. The first m_inFlight are being written now.
    std::deque<Outgoing> m_outgoing;
    qsizetype m_frontSent = 0;
    std::size_t m_inFlight = 0;
    qsizetype m_unsent = 0; // bytes of requests handed to the connection and not yet sent
    std::deque<Delivery> m_deliveries;
    EventQueueStats m_stats;
    bool m_eventStop = false;
    bool m_everConnected = false;
    // The probing of a silent peer: the connection's number (the requests of
    // an earlier one count no more), the probe waiting for its reply (0:
    // none) and when the next one is due.
    quint64 m_connection = 0;
    bool m_silent = false;
    qint64 m_probeId = 0;
    std::chrono::steady_clock::time_point m_probeDeadline;
    std::chrono::steady_clock::time_point m_nextProbe;
    bool m_silenceNoted = false; // I/O thread only
    bool m_attempted = false;
    QString m_lastError;

    std::thread m_ioThread;
    std::thread m_eventThread;
};

} // namespace Link
