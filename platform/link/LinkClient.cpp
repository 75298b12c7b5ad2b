/*
 * Keeps one TCP connection to a peer and exchanges JSON lines over it, matching replies to
 * requests by id. request() and post() queue their lines under m_mutex and wake the I/O thread,
 * which connects, sends, receives, expires posted requests and reconnects after a loss. Events and
 * connection changes pass through m_deliveries to a second thread, so a slow handler does not hold
 * up the socket. With a probe command set, a time-out marks the peer silent, and new requests are
 * refused until a reply arrives. open() starts both threads and stop() joins them.
 */
#include "platform/link/LinkClient.h"

#include <QJsonValue>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace Link {
namespace {

using SteadyClock = std::chrono::steady_clock;

// At most this much of the request queue is handed to the connection at once.
constexpr qsizetype kSendChunkBytes = 256 * 1024;

// Only a JSON true in "ok" counts as success. A missing "ok" or one of another type is a refusal,
// with "refused" as the text when "error" holds no string.
Reply replyOf(const QJsonObject& message) {
    Reply reply;
    reply.body = message;
    if (message.value(QStringLiteral("ok")).toBool(false)) {
        reply.status = ReplyStatus::Ok;
    } else {
        reply.status = ReplyStatus::Refused;
        reply.error = message.value(QStringLiteral("error")).toString(QStringLiteral("refused"));
    }
    return reply;
}

QString silenceStarts(const Endpoint& peer) {
    return peer.toString() + QStringLiteral(": no reply within the time-out, requests fail at once until it answers");
}

} // namespace

QString toString(ReplyStatus status) {
    switch (status) {
    case ReplyStatus::Ok:
        return QStringLiteral("ok");
    case ReplyStatus::Refused:
        return QStringLiteral("refused");
    case ReplyStatus::NotConnected:
        return QStringLiteral("not connected");
    case ReplyStatus::TimedOut:
        return QStringLiteral("timed out");
    case ReplyStatus::Stopped:
        return QStringLiteral("stopped");
    case ReplyStatus::Busy:
        return QStringLiteral("busy");
    case ReplyStatus::Unanswered:
        return QStringLiteral("not answering");
    }
    return {};
}

Client::Client(ClientOptions options) : m_options(std::move(options)) {}

// The threads use this object, and destroying a std::thread that is still joinable would end the
// program.
Client::~Client() {
    stop();
}

void Client::open(const Endpoint& peer) {
    // Joins the threads of an earlier run, since assigning to a joinable std::thread ends the
    // program. The resets below can then no longer meet an old thread.
    stop();
    m_peer = peer;
    m_stopping = false;
    {
        std::lock_guard lock(m_mutex);
        m_eventStop = false;
        m_everConnected = false;
        m_attempted = false;
        m_lastError.clear();
        clearOutgoing();
        m_deliveries.clear();
        m_stats = {};
    }
    // Takes away the wake-up left by an earlier stop(), so that the new I/O thread does not start
    // with it.
    m_waker.drain();
    m_running = true;
    m_eventThread = std::thread([this] { eventLoop(); });
    m_ioThread = std::thread([this] { ioLoop(); });
}

// Waits for the outcome of the first connection attempt, with 100 ms to spare beyond its time-out.
// False does not end the client: the I/O thread goes on trying.
bool Client::start(const Endpoint& peer) {
    open(peer);
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::milliseconds(m_options.connectTimeoutMs + 100),
                       [this] { return m_everConnected || m_attempted; });
    return m_connected.load();
}

// Ends the I/O thread first, then fails the requests it can no longer answer, and ends the event
// thread last. Must not be called from a handler or completion running on either thread, as a
// thread cannot join itself.
void Client::stop() {
    if (!m_ioThread.joinable() && !m_eventThread.joinable()) {
        return;
    }
    {
        // Set under the lock, so a request is either refused by admit() or already registered when
        // failPending runs.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_running = false;
    }
    // Gets the I/O thread out of a poll that may have no time-out.
    m_waker.wake();
    if (m_ioThread.joinable()) {
        m_ioThread.join();
    }
    failPending(ReplyStatus::Stopped);
    // These completions run on the thread that called stop().
    failPosted(ReplyStatus::Stopped);
    {
        std::lock_guard lock(m_mutex);
        m_eventStop = true;
        // Events not yet handed over are discarded.
        m_deliveries.clear();
        m_stats.waiting = 0;
        m_stats.waitingBytes = 0;
    }
    m_changed.notify_all();
    if (m_eventThread.joinable()) {
        m_eventThread.join();
    }
}

QString Client::lastError() const {
    std::lock_guard lock(m_mutex);
    return m_lastError;
}

bool Client::isAnswering() const {
    std::lock_guard lock(m_mutex);
    return m_running && !m_stopping && m_connected && !m_silent;
}

EventQueueStats Client::eventQueue() const {
    std::lock_guard lock(m_mutex);
    return m_stats;
}

// Called here with m_mutex released, so the handler may use methods that take it.
void Client::note(const QString& line) const {
    if (m_noteHandler) {
        m_noteHandler(line);
    }
}

// The first of a kind and then every hundredth, with the count so far: a
// peer that floods cannot flood the log too.
void Client::noteCounted(quint64 count, const QString& what) const {
    // Counts 1, 100 and 200 are noted, 2 to 99 are not.
    if (count == 1 || count % 100 == 0) {
        note(QStringLiteral("%1 (%2 so far)").arg(what).arg(count));
    }
}

void Client::ignore(const QString& what) {
    quint64 count = 0;
    {
        std::lock_guard lock(m_mutex);
        count = ++m_stats.ignored;
    }
    noteCounted(count, m_peer.toString() + QStringLiteral(": ") + what + QStringLiteral(" was ignored"));
}

// Under the lock: whether a request of that many bytes may go out now.
ReplyStatus Client::admit(qsizetype bytes) const {
    if (m_stopping || !m_running) {
        return ReplyStatus::Stopped;
    }
    if (!m_connected) {
        return ReplyStatus::NotConnected;
    }
    if (m_silent) {
        return ReplyStatus::Unanswered;
    }
    // A request larger than the limit still passes when nothing is unsent, or it could never go
    // out. With a limit of 1000 and 600 bytes unsent, 400 more are admitted and 401 are not.
    if (m_unsent > 0 && m_unsent + bytes > m_options.maxUnsentBytes) {
        return ReplyStatus::Busy;
    }
    return ReplyStatus::Ok;
}

// Blocks until the reply, a failure or the time-out. Not for use in a completion on the I/O
// thread: that thread reads the replies, so the call could only time out.
Reply Client::request(const QString& command, const QJsonObject& args, int timeoutMs) {
    const qint64 id = ++m_nextId;
    QJsonObject message = args;
    // Inserted after args are copied, so "id" and "cmd" keys in args are overwritten.
    message.insert(QStringLiteral("id"), id);
    message.insert(QStringLiteral("cmd"), command);
    const QByteArray line = encodeLine(message);
    Pending pending;
    // Checked under the lock: stop() and a lost connection set their flag
    // before they fail the waiting requests under it, so none is missed.
    std::unique_lock lock(m_mutex);
    const ReplyStatus admitted = admit(line.size());
    if (admitted != ReplyStatus::Ok) {
        pending.reply.status = admitted;
        return pending.reply;
    }
    // Remembered so that a time-out does not mark a newer connection as silent.
    const quint64 connection = m_connection;
    // Points into this stack frame, so the entry must be erased under the lock before the method
    // returns.
    m_pending[id] = &pending;
    m_outgoing.push_back({id, line});
    m_unsent += line.size();
    m_waker.wake();
    const auto wait = std::chrono::milliseconds(timeoutMs < 0 ? m_options.requestTimeoutMs : timeoutMs);
    // Gives up the lock while waiting, which lets the I/O thread send the line and fill in
    // pending.
    if (!m_changed.wait_for(lock, wait, [&] { return pending.done; })) {
        pending.reply.status = ReplyStatus::TimedOut;
        // Failed for the caller: it must not reach the peer later.
        withdraw(id);
        becomeSilent(connection);
    }
    m_pending.erase(id);
    return pending.reply;
}

// The caller holds m_mutex. The queue and its three counters must be reset together.
void Client::clearOutgoing() {
    m_outgoing.clear();
    m_frontSent = 0;
    m_inFlight = 0;
    m_unsent = 0;
}

// Moves the queue on by the bytes the socket took; the caller holds m_mutex. With lines of 100 and
// 50 bytes, 30 already sent and n = 90, the first line is dropped, m_frontSent becomes 20 and
// m_unsent falls from 120 to 30.
void Client::consumeSent(qsizetype n) {
    m_unsent = std::max<qsizetype>(0, m_unsent - n);
    while (n > 0 && !m_outgoing.empty()) {
        const qsizetype rest = m_outgoing.front().line.size() - m_frontSent;
        if (n < rest) {
            m_frontSent += n;
            return;
        }
        n -= rest;
        m_outgoing.pop_front();
        m_frontSent = 0;
    }
}

// Called under the lock after a time-out. Without a probe command the peer is not marked, since
// nothing would then be sent to find out whether it is back.
void Client::becomeSilent(quint64 connection) {
    if (m_options.probeCommand.isEmpty() || m_silent || m_stopping || !m_connected || connection != m_connection) {
        return;
    }
    m_silent = true;
    m_nextProbe = SteadyClock::now();
    m_waker.wake(); // the I/O thread sends the first probe at once
}

// Runs on the I/O thread in each round of serve(). It keeps at most one probe open and queues it
// directly, because admit() refuses everything while the peer is silent.
void Client::probe() {
    if (m_options.probeCommand.isEmpty()) {
        return;
    }
    bool noteStart = false;
    {
        std::lock_guard lock(m_mutex);
        if (!m_silent) {
            return;
        }
        const auto now = SteadyClock::now();
        if (m_probeId != 0 && m_probeDeadline <= now) {
            withdraw(m_probeId); // unanswered too; when still unsent, the next takes its place
            m_probeId = 0;
        }
        // The next probe goes when the last has expired and the interval has passed. With a
        // time-out of 5000 ms and an interval of 1000 it follows after 5000; with 1000 and 3000,
        // after 3000.
        if (m_probeId == 0 && m_nextProbe <= now) {
            m_probeId = ++m_nextId;
            const QByteArray line =
                encodeLine({{QStringLiteral("id"), m_probeId}, {QStringLiteral("cmd"), m_options.probeCommand}});
            m_outgoing.push_back({m_probeId, line});
            m_unsent += line.size();
            m_probeDeadline = now + std::chrono::milliseconds(m_options.requestTimeoutMs);
            m_nextProbe = now + std::chrono::milliseconds(m_options.probeIntervalMs);
        }
        // m_silenceNoted is used by the I/O thread alone and needs no lock. The note is written
        // after the lock is released.
        noteStart = !m_silenceNoted;
    }
    if (noteStart) {
        m_silenceNoted = true;
        note(silenceStarts(m_peer));
    }
}

// Ends the silent state on the first reply with a valid id, even a late one to a request that has
// already timed out.
void Client::answered() {
    if (m_options.probeCommand.isEmpty()) {
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        if (!m_silent) {
            return;
        }
        m_silent = false;
        if (m_probeId != 0) {
            // A probe still waiting in the queue has no purpose any more.
            withdraw(m_probeId);
            m_probeId = 0;
        }
    }
    if (!m_silenceNoted) {
        note(silenceStarts(m_peer)); // it answered before the I/O thread came round to it
    }
    m_silenceNoted = false;
    note(m_peer.toString() + QStringLiteral(": answers again"));
}

// Takes a line that has not started to go out off the queue; the caller holds m_mutex. Finding
// nothing is normal and means the line was sent already.
void Client::withdraw(qint64 id) {
    // The first m_inFlight lines are already copied into the chunk that serve() is sending without
    // the lock, so they can no longer be taken back.
    for (std::size_t i = m_inFlight; i < m_outgoing.size(); ++i) {
        if (m_outgoing[i].id != id) {
            continue;
        }
        if (i == 0 && m_frontSent > 0) {
            return; // partly written: the rest must follow, or the framing breaks
        }
        m_unsent = std::max<qsizetype>(0, m_unsent - m_outgoing[i].line.size());
        m_outgoing.erase(m_outgoing.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
}

// Returns at once. Unless the result is Ok, done is not called; after Ok it runs once, on the I/O
// thread or, at shutdown, on the thread that calls stop().
ReplyStatus Client::post(const QString& command, const QJsonObject& args, Completion done) {
    const qint64 id = ++m_nextId;
    QJsonObject message = args;
    message.insert(QStringLiteral("id"), id);
    message.insert(QStringLiteral("cmd"), command);
    const QByteArray line = encodeLine(message);
    {
        std::lock_guard lock(m_mutex);
        ReplyStatus admitted = admit(line.size());
        if (admitted == ReplyStatus::Ok && static_cast<int>(m_posted.size()) >= m_options.maxPosted) {
            admitted = ReplyStatus::Busy;
        }
        if (admitted != ReplyStatus::Ok) {
            return admitted;
        }
        // Registered under the same lock as the queueing, so the reply cannot arrive before its
        // entry exists.
        m_posted[id] =
            Posted{std::move(done), SteadyClock::now() + std::chrono::milliseconds(m_options.requestTimeoutMs)};
        m_outgoing.push_back({id, line});
        m_unsent += line.size();
    }
    m_waker.wake(); // the I/O thread also learns of the new deadline
    return ReplyStatus::Ok;
}

// Waits before a reconnect. A wake-up from stop() ends it early, while after any other the
// remaining time is worked out again.
void Client::pause(int ms) {
    pollfd fd{m_waker.fd(), POLLIN, 0};
    const auto until = SteadyClock::now() + std::chrono::milliseconds(ms);
    while (!m_stopping) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - SteadyClock::now()).count();
        if (left <= 0) {
            return;
        }
        ::poll(&fd, 1, static_cast<int>(left));
        // Without this the waker would stay readable and the next poll would return at once.
        m_waker.drain();
        expirePosted();
    }
}

void Client::ioLoop() {
    while (!m_stopping) {
        QString error;
        int fd = connectTcp(m_peer, std::chrono::milliseconds(m_options.connectTimeoutMs), m_waker, error);
        if (fd < 0) {
            bool first = false;
            {
                std::lock_guard lock(m_mutex);
                // The connected flag is false from the start, so a first failure is no change. It
                // is reported once all the same, and later failed attempts are not.
                first = !m_attempted && !m_everConnected;
            }
            setConnected(false, error, first);
            pause(m_options.reconnectDelayMs);
            continue;
        }
        {
            std::lock_guard lock(m_mutex);
            clearOutgoing(); // requests of a broken connection have failed already
            // A new number for each connection lets becomeSilent() tell a time-out of an old one.
            ++m_connection;
            m_silent = false; // a new connection starts answering
            m_probeId = 0;
        }
        m_silenceNoted = false;
        // Must follow the reset above: from here on admit() lets requests in, and clearing the
        // queue later would lose them.
        setConnected(true, {});
        const bool lost = serve(fd);
        closeFd(fd);
        {
            std::lock_guard lock(m_mutex);
            // Runs after the connected or stopping flag has changed, so no new request can slip in
            // behind it.
            clearOutgoing();
            m_silent = false;
            m_probeId = 0;
        }
        const ReplyStatus why = m_stopping ? ReplyStatus::Stopped : ReplyStatus::NotConnected;
        failPending(why);
        if (!m_stopping) {
            failPosted(why); // on stop, stop() fails them
        }
        if (lost) {
            pause(m_options.reconnectDelayMs);
        }
    }
    if (m_connected) {
        setConnected(false, QStringLiteral("stopped"));
    }
}

// Runs one connection; true when it was lost (not stopped).
bool Client::serve(int fd) {
    LineReader reader(m_options.maxLineBytes);
    char buffer[64 * 1024];
    while (!m_stopping) {
        // Comes before the look at the queue, so that a probe queued now is sent in this round.
        probe();
        bool waiting = false;
        {
            std::lock_guard lock(m_mutex);
            waiting = !m_outgoing.empty();
        }
        // POLLOUT is asked for only with something to send. An idle socket is nearly always
        // writable, and the loop would spin.
        pollfd fds[2] = {{fd, static_cast<short>(POLLIN | (waiting ? POLLOUT : 0)), 0}, {m_waker.fd(), POLLIN, 0}};
        if (::poll(fds, 2, msToNextDeadline()) < 0 && errno != EINTR) {
            setConnected(false, QString::fromUtf8(std::strerror(errno)));
            return true;
        }
        if (fds[1].revents & POLLIN) {
            m_waker.drain();
        }
        expirePosted();
        if (fds[0].revents & POLLOUT) {
            // Requests stay in the queue until the connection takes them, so
            // that one which timed out meanwhile is withdrawn unsent; the lines
            // being written now are out of its reach.
            QByteArray out;
            {
                std::lock_guard lock(m_mutex);
                std::size_t lines = 0;
                // The size is checked before each line and lines are added whole, so the last one
                // may take the chunk past the limit.
                while (lines < m_outgoing.size() && out.size() < kSendChunkBytes) {
                    const QByteArray& line = m_outgoing[lines].line;
                    // The front line may have gone out in part, so only its rest is added.
                    out.append(lines == 0 ? line.mid(m_frontSent) : line);
                    ++lines;
                }
                // Shields these lines from withdraw() while send() runs without the lock.
                m_inFlight = lines;
            }
            // MSG_NOSIGNAL turns a write to a closed connection into an error code instead of a
            // SIGPIPE that could end the process.
            const ssize_t n =
                out.isEmpty() ? 0 : ::send(fd, out.constData(), static_cast<size_t>(out.size()), MSG_NOSIGNAL);
            // Saved at once, since the calls that follow may change errno.
            const int sendErrno = errno;
            {
                std::lock_guard lock(m_mutex);
                m_inFlight = 0;
                if (n > 0) {
                    consumeSent(n);
                }
            }
            // With EAGAIN or EINTR nothing was consumed, so the same bytes are tried again in the
            // next round.
            if (n < 0 && sendErrno != EAGAIN && sendErrno != EINTR) {
                setConnected(false, QString::fromUtf8(std::strerror(sendErrno)));
                return true;
            }
        }
        // Hang-ups and errors are read as well, because recv() then gives the reason or the last
        // data.
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                setConnected(false,
                             n == 0 ? QStringLiteral("closed by the peer") : QString::fromUtf8(std::strerror(errno)));
                return true;
            }
            if (n > 0) {
                if (!reader.feed(buffer, n)) {
                    setConnected(false, QStringLiteral("line longer than %1 bytes").arg(m_options.maxLineBytes));
                    return true;
                }
                // One recv() may bring several lines or only part of one, so all complete lines
                // are taken before polling again.
                while (auto line = reader.next()) {
                    handleLine(*line);
                }
            }
        }
    }
    return false;
}

// A message with an "id" is treated as a reply, even if it also has an "event". One with neither
// is dropped without a note.
void Client::handleLine(const QByteArray& line) {
    const auto message = decodeLine(line);
    if (!message) {
        ignore(QStringLiteral("a line that is not a JSON object"));
        return;
    }
    const QJsonValue idValue = message->value(QStringLiteral("id"));
    if (!idValue.isUndefined()) {
        const std::optional<qint64> id = toInteger(idValue, 1, MaxExactInteger);
        if (!id) {
            ignore(QStringLiteral("a reply whose id is no request number"));
            return;
        }
        ++m_answers;
        answered(); // whatever it answers, the peer answers
        Completion done;
        {
            std::lock_guard lock(m_mutex);
            const auto it = m_pending.find(*id);
            if (it != m_pending.end()) {
                // A second reply with the same id, coming before the caller has woken, does not
                // replace the first.
                if (!it->second->done) {
                    it->second->reply = replyOf(*message);
                    it->second->done = true;
                    m_changed.notify_all();
                }
                return;
            }
            const auto posted = m_posted.find(*id);
            if (posted == m_posted.end()) {
                return; // a reply after its time-out
            }
            // Moved out and erased under the lock but called after its release, so the completion
            // may itself call post().
            done = std::move(posted->second.done);
            m_posted.erase(posted);
        }
        if (done) {
            done(replyOf(*message));
        }
        return;
    }
    if (message->value(QStringLiteral("event")).isString()) {
        Delivery d;
        d.event = *message;
        d.bytes = line.size();
        deliver(std::move(d));
    }
}

void Client::setConnected(bool connected, const QString& why, bool report) {
    // The flag changes before the waiting requests are failed, so a request is either refused at
    // once or among those failed.
    const bool was = m_connected.exchange(connected);
    {
        std::lock_guard lock(m_mutex);
        // Set on success and failure alike; it is what ends the wait in start().
        m_attempted = true;
        if (connected) {
            m_everConnected = true;
        } else {
            m_lastError = why;
        }
    }
    m_changed.notify_all();
    // Only changes are queued for the handler, unless report asks for more, so repeated failed
    // reconnects stay quiet.
    if (was != connected || report) {
        Delivery d;
        d.isState = true;
        d.connected = connected;
        deliver(std::move(d));
    }
}

void Client::failPending(ReplyStatus status) {
    std::lock_guard lock(m_mutex);
    // Entries are marked but not removed: each request() erases its own. One that already has its
    // reply keeps it.
    for (auto& [id, pending] : m_pending) {
        if (!pending->done) {
            pending->done = true;
            pending->reply.status = status;
        }
    }
    m_changed.notify_all();
}

void Client::failPosted(ReplyStatus status) {
    std::map<qint64, Posted> failed;
    {
        std::lock_guard lock(m_mutex);
        // Swapped out under the lock, so the completions run without it and requests they post
        // land in the fresh map.
        failed.swap(m_posted);
    }
    Reply reply;
    reply.status = status;
    for (auto& [id, posted] : failed) {
        if (posted.done) {
            posted.done(reply);
        }
    }
}

// Collects the expired completions under the lock and calls them after its release, so that they
// may post again.
void Client::expirePosted() {
    std::vector<Completion> expired;
    {
        std::lock_guard lock(m_mutex);
        const auto now = SteadyClock::now();
        for (auto it = m_posted.begin(); it != m_posted.end();) {
            if (it->second.deadline <= now) {
                expired.push_back(std::move(it->second.done));
                it = m_posted.erase(it);
            } else {
                ++it;
            }
        }
        if (!expired.empty()) {
            becomeSilent(m_connection); // posted requests fail with their connection: these are of this one
        }
    }
    Reply reply;
    reply.status = ReplyStatus::TimedOut;
    for (const Completion& done : expired) {
        if (done) {
            done(reply);
        }
    }
}

// The poll time-out up to the next posted request's deadline or the probe's
// next step; -1 when nothing waits.
int Client::msToNextDeadline() const {
    std::lock_guard lock(m_mutex);
    auto next = SteadyClock::time_point::max();
    for (const auto& [id, posted] : m_posted) {
        next = std::min(next, posted.deadline);
    }
    if (m_silent) {
        // While the peer is silent, the poll must also end when the open probe expires or, with
        // none open, when the next is due.
        next = std::min(next, m_probeId != 0 ? m_probeDeadline : m_nextProbe);
    }
    if (next == SteadyClock::time_point::max()) {
        return -1;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - SteadyClock::now()).count();
    // The cast cuts 4.7 ms to 4, and the added 1 keeps poll from waking just before the deadline
    // and spinning. A passed deadline gives 0; the upper bound only causes an early round.
    return static_cast<int>(std::clamp<qint64>(left + 1, 0, m_options.requestTimeoutMs + 1));
}

// Queues an event or a connection change for the event thread. Connection changes are not counted
// and are never dropped, so the handler still learns of each one while the client runs.
void Client::deliver(Delivery delivery) {
    std::vector<std::pair<QString, quint64>> dropped; // name, count so far
    int waiting = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_eventStop) {
            return;
        }
        if (!delivery.isState) {
            delivery.name = delivery.event.value(QStringLiteral("event")).toString();
            ++m_stats.received;
            // With A, P, B waiting and P coalesced, a new P leaves A, B, P, so at most one event
            // of that name waits.
            if (m_options.coalescedEvents.contains(delivery.name)) {
                // The newest picture goes to the back, behind everything that came before it.
                for (auto it = m_deliveries.begin(); it != m_deliveries.end(); ++it) {
                    if (!it->isState && it->name == delivery.name) {
                        --m_stats.waiting;
                        m_stats.waitingBytes -= it->bytes;
                        ++m_stats.coalesced;
                        m_deliveries.erase(it);
                        break;
                    }
                }
            }
            ++m_stats.waiting;
            m_stats.waitingBytes += delivery.bytes;
        }
        m_deliveries.push_back(std::move(delivery));
        // Beyond a cap the oldest event goes; the newest always stays.
        while ((m_stats.waiting > m_options.maxQueuedEvents || m_stats.waitingBytes > m_options.maxQueuedBytes) &&
               m_stats.waiting > 1) {
            // Always finds one, because the loop runs only while more than one event is waiting.
            const auto oldest =
                std::find_if(m_deliveries.begin(), m_deliveries.end(), [](const Delivery& d) { return !d.isState; });
            --m_stats.waiting;
            m_stats.waitingBytes -= oldest->bytes;
            ++m_stats.dropped;
            // The name is copied before the entry is erased; the notes are written later, without
            // the lock.
            dropped.emplace_back(oldest->name, m_stats.dropped);
            m_deliveries.erase(oldest);
        }
        m_stats.peakWaiting = std::max(m_stats.peakWaiting, m_stats.waiting);
        m_stats.peakBytes = std::max(m_stats.peakBytes, m_stats.waitingBytes);
        waiting = m_stats.waiting;
    }
    m_changed.notify_all();
    for (const auto& [name, count] : dropped) {
        noteCounted(count, QStringLiteral("%1: event \"%2\" dropped, %3 events waiting for the station")
                               .arg(m_peer.toString(), name)
                               .arg(waiting));
    }
}

// Calls the handlers one at a time in queue order. The lock is held except during a handler, so
// I/O and new requests go on meanwhile.
void Client::eventLoop() {
    std::unique_lock lock(m_mutex);
    while (true) {
        m_changed.wait(lock, [this] { return m_eventStop || !m_deliveries.empty(); });
        if (m_eventStop) {
            return;
        }
        Delivery d = std::move(m_deliveries.front());
        m_deliveries.pop_front();
        if (!d.isState) {
            // Counted off before the handler runs, so the event being handled is not among those
            // waiting and can no longer be dropped.
            --m_stats.waiting;
            m_stats.waitingBytes -= d.bytes;
        }
        lock.unlock();
        try {
            if (d.isState) {
                if (m_connectionHandler) {
                    m_connectionHandler(d.connected);
                }
            } else if (m_eventHandler) {
                m_eventHandler(d.event);
            }
        } catch (...) {
            // A handler's failure must not end the link; the handler logs its own errors.
        }
        lock.lock();
    }
}

} // namespace Link
