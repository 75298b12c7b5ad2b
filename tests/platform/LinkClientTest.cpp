// The camera link's client against a real link server on loopback.

#include "platform/link/LinkClient.h"
#include "sim/lib/LinkServer.h"

#include <gtest/gtest.h>

#include <QJsonArray>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Gives each test its own server, started before the test body. The clients are locals of the
// bodies and so are destroyed before the server, which is a member.
class LinkClientTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running against a server that has no port.
    void SetUp() override { ASSERT_TRUE(server.start()) << server.lastError().toStdString(); }

    // Valid only while the server runs, since the port is read from it at each call.
    Link::Endpoint endpoint() const { return {QStringLiteral("127.0.0.1"), server.port()}; }

    // Limits short enough for tests that wait for a time-out or a reconnection; a test changes
    // single values in its copy before it builds the client.
    static Link::ClientOptions fast() {
        Link::ClientOptions o;
        o.connectTimeoutMs = 1000;
        o.requestTimeoutMs = 2000;
        o.reconnectDelayMs = 50;
        return o;
    }

    Sim::LinkServer server;
};

TEST_F(LinkClientTest, RepliesAreMatchedToTheirRequestsAcrossThreads) {
    server.setHandler([](const QJsonObject& r) -> std::optional<QJsonObject> {
        return QJsonObject{{QStringLiteral("echo"), r.value(QStringLiteral("n"))}};
    });
    Link::Client client(fast());
    ASSERT_TRUE(client.start(endpoint()));
    std::atomic<int> matched{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                // Unique over all threads, since i stays below 100: thread 3 ends at 324. A reply
                // handed to the wrong caller would therefore carry a different number.
                const int n = t * 100 + i;
                const Link::Reply r = client.request(QStringLiteral("echo"), {{QStringLiteral("n"), n}});
                if (r.ok() && r.body.value(QStringLiteral("echo")).toInt() == n) {
                    ++matched;
                }
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    // 4 threads with 25 requests each.
    EXPECT_EQ(matched.load(), 100);
    EXPECT_EQ(server.requests(QStringLiteral("echo")).size(), 100);
}

TEST_F(LinkClientTest, RefusalSilenceAndNoConnectionAreToldApart) {
    server.setHandler([](const QJsonObject& r) -> std::optional<QJsonObject> {
        // An empty optional leaves the request unanswered, whereas a reply with "ok" false is a
        // refusal that carries its error text to the caller.
        if (r.value(QStringLiteral("cmd")).toString() == QStringLiteral("silent")) {
            return std::nullopt;
        }
        return QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), QStringLiteral("no relay")}};
    });
    Link::Client client(fast());
    Link::Reply r = client.request(QStringLiteral("gate"));
    EXPECT_EQ(r.status, Link::ReplyStatus::Stopped); // never started
    ASSERT_TRUE(client.start(endpoint()));
    r = client.request(QStringLiteral("gate"));
    EXPECT_EQ(r.status, Link::ReplyStatus::Refused);
    EXPECT_EQ(r.error, QStringLiteral("no relay"));
    // The third argument replaces the 2000 ms of fast() for this request alone.
    r = client.request(QStringLiteral("silent"), {}, 100);
    EXPECT_EQ(r.status, Link::ReplyStatus::TimedOut);
}

TEST_F(LinkClientTest, EventsArriveWholeAndInOrder) {
    // Guards seen and picturesIntact, which the handler writes on the client's thread while the
    // test polls them.
    std::mutex m;
    std::vector<int> seen;
    // Large enough that one event, about 400 KB as base64, can't arrive in a single small read.
    // The pattern i * 7 runs through all 256 byte values, including zero and the line feed, which
    // must not disturb the framing by lines.
    QByteArray picture(300 * 1024, '\0');
    for (int i = 0; i < picture.size(); ++i) {
        picture[i] = static_cast<char>(i * 7);
    }
    bool picturesIntact = true;
    Link::Client client(fast());
    client.setEventHandler([&](const QJsonObject& e) {
        std::lock_guard lock(m);
        seen.push_back(e.value(QStringLiteral("n")).toInt());
        picturesIntact = picturesIntact && Link::fromBase64(e.value(QStringLiteral("picture"))) == picture;
    });
    ASSERT_TRUE(client.start(endpoint()));
    // The client may be connected before the server has registered it; an event pushed earlier
    // could miss it.
    ASSERT_TRUE(server.waitForClients(1, 2000));
    for (int i = 0; i < 20; ++i) {
        server.pushEvent({{QStringLiteral("event"), QStringLiteral("plate")},
                          {QStringLiteral("n"), i},
                          {QStringLiteral("picture"), Link::toBase64(picture)}});
    }
    // Waits at most about 5 s. The lock is given up before each sleep so that the handler can go
    // on recording.
    for (int i = 0; i < 500; ++i) {
        {
            std::lock_guard lock(m);
            if (seen.size() == 20) {
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Declared after the client and so released before the client is destroyed.
    std::lock_guard lock(m);
    ASSERT_EQ(seen.size(), 20u);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(seen[i], i);
    }
    EXPECT_TRUE(picturesIntact);
}

TEST_F(LinkClientTest, ReconnectsAfterTheConnectionIsLost) {
    // The first connection counts as one up, so the return after the loss is the second.
    std::atomic<int> ups{0}, downs{0};
    Link::Client client(fast());
    client.setConnectionHandler([&](bool up) { ++(up ? ups : downs); });
    ASSERT_TRUE(client.start(endpoint()));
    ASSERT_TRUE(server.waitForClients(1, 2000));
    server.dropClients();
    bool back = false;
    // Up to 3 s, against a reconnect delay of 50 ms.
    for (int i = 0; i < 300 && !back; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The handler hears of the new connection on the client's event thread, after isConnected() says so.
        back = downs.load() >= 1 && client.isConnected() && ups.load() >= 2;
    }
    ASSERT_TRUE(back) << "downs " << downs.load() << " ups " << ups.load();
    // The connection has to carry requests again, not merely be reported as up.
    EXPECT_TRUE(client.request(QStringLiteral("status")).ok());
}

TEST_F(LinkClientTest, AnUnreachablePeerFailsWithinTheConnectTimeOut) {
    // Read before stop(), while the server still has its port.
    const quint16 port = server.port();
    server.stop(); // nothing listens there any more
    Link::Client client(fast());
    EXPECT_FALSE(client.start({QStringLiteral("127.0.0.1"), port}));
    EXPECT_FALSE(client.lastError().isEmpty());
    // A failed start() still counts as started: the answer is NotConnected, not the Stopped of a
    // client that was never started.
    EXPECT_EQ(client.request(QStringLiteral("status")).status, Link::ReplyStatus::NotConnected);
}

TEST_F(LinkClientTest, AnOverlongLineEndsTheConnection) {
    Link::ClientOptions o = fast();
    o.maxLineBytes = 1024;
    // Longer than the 3 s of polling below, so that a reconnection can't hide the lost connection
    // from isConnected().
    o.reconnectDelayMs = 5000;
    Link::Client client(o);
    ASSERT_TRUE(client.start(endpoint()));
    ASSERT_TRUE(server.waitForClients(1, 2000));
    // The padding alone is four times the permitted line length.
    server.pushEvent({{QStringLiteral("event"), QStringLiteral("x")}, {QStringLiteral("pad"), QString(4096, 'a')}});
    for (int i = 0; i < 300 && client.isConnected(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(client.isConnected());
    EXPECT_TRUE(client.lastError().contains(QStringLiteral("longer")));
}

TEST_F(LinkClientTest, StopWakesAWaitingRequestAndWaitsForTheRunningHandler) {
    server.setHandler([](const QJsonObject&) -> std::optional<QJsonObject> { return std::nullopt; });
    std::atomic<bool> inHandler{false}, handlerDone{false};
    // Needs no lock: the handler writes it, and the test reads it only after stop() has waited for
    // that handler.
    Link::Reply handlerReply;
    Link::Client client(fast());
    client.setEventHandler([&](const QJsonObject&) {
        inHandler = true;
        // Called from inside the event handler, with a time-out of 10 s, so that stop() has to
        // wake it. If stop() only waited for the handler, both would hang until the time-out, and
        // the status would be TimedOut.
        handlerReply = client.request(QStringLiteral("silent"), {}, 10000);
        handlerDone = true;
    });
    ASSERT_TRUE(client.start(endpoint()));
    ASSERT_TRUE(server.waitForClients(1, 2000));
    server.pushEvent({{QStringLiteral("event"), QStringLiteral("plate")}});
    // Once the server has the request, the handler is surely inside request() when stop() is
    // called.
    ASSERT_TRUE(server.waitForRequests(QStringLiteral("silent"), 1, 2000));
    client.stop();
    EXPECT_TRUE(inHandler.load());
    EXPECT_TRUE(handlerDone.load());
    EXPECT_EQ(handlerReply.status, Link::ReplyStatus::Stopped);
}

// A camera that floods while the station's handler is behind: the queue holds
// no more than its caps, of the live pictures only the newest waits, the
// oldest plates go first (noted), and what is kept arrives in order.
TEST_F(LinkClientTest, TheEventQueueStaysWithinItsCapsWhileTheHandlerIsBehind) {
    // The padding sets the size of the event, which the byte cap works on.
    auto plate = [](int n, int pad) {
        return QJsonObject{{QStringLiteral("event"), QStringLiteral("plate")},
                           {QStringLiteral("n"), n},
                           {QStringLiteral("pad"), QString(pad, 'p')}};
    };
    auto frame = [](int n) {
        return QJsonObject{{QStringLiteral("event"), QStringLiteral("frame")}, {QStringLiteral("n"), n}};
    };
    // One less than the encoded line, to leave out the byte that ends it.
    auto lineBytes = [](const QJsonObject& o) { return Link::encodeLine(o).size() - 1; };
    constexpr int burst = 20;
    struct Case {
        const char* name;
        int maxEvents;
        int pad;
        int bytesForPlates; // room for this many plates beside one frame; 0: no byte cap
        // Plates left in the queue after the burst, not counting the one frame beside them.
        int expectKept;
    };
    // With the count cap, 5 places hold 4 plates and the newest frame. With the byte cap, 100
    // places never run out, and the room for 3 plates decides.
    const Case cases[] = {
        {"count cap", 5, 1000, 0, 4},
        {"byte cap", 100, 200 * 1000, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Link::ClientOptions o = fast();
        o.maxQueuedEvents = c.maxEvents;
        // Number 100 has three digits like the 101 to 120 of the burst, so the measured size is
        // exactly that of the queued plates.
        const qsizetype plateBytes = lineBytes(plate(100, c.pad));
        // Without a byte cap the limit is 2^40 bytes, which the burst can't reach. Otherwise half
        // a plate is added as slack: enough for three plates and a frame, too little for a fourth
        // plate.
        o.maxQueuedBytes = c.bytesForPlates == 0
                               ? qsizetype(1) << 40
                               : c.bytesForPlates * plateBytes + lineBytes(frame(100)) + plateBytes / 2;
        // Guards release, inHandler, seen and notes, which both handlers and the test use.
        std::mutex m;
        std::condition_variable cv;
        bool release = false;
        bool inHandler = false;
        std::vector<QJsonObject> seen;
        QStringList notes;
        Link::Client client(o);
        client.setNoteHandler([&](const QString& line) {
            std::lock_guard lock(m);
            notes.append(line);
        });
        // Holds the client's first event until the test sets release; the wait gives up the lock
        // meanwhile, so the note handler can still record. As release stays true, later events
        // pass straight through.
        client.setEventHandler([&](const QJsonObject& e) {
            std::unique_lock lock(m);
            seen.push_back(e);
            inHandler = true;
            cv.notify_all();
            cv.wait(lock, [&] { return release; });
        });
        ASSERT_TRUE(client.start(endpoint()));
        ASSERT_TRUE(server.waitForClients(1, 2000));
        // Plate 0 occupies the handler and has left the queue before the burst begins, so it is
        // neither counted as waiting nor dropped.
        server.pushEvent(plate(0, 10));
        {
            std::unique_lock lock(m);
            ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return inHandler; }));
        }
        for (int i = 1; i <= burst; ++i) {
            server.pushEvent(plate(100 + i, c.pad));
            server.pushEvent(frame(100 + i));
        }
        // Waits until all 1 + 40 events have been taken in; before that the counters are still
        // moving.
        for (int i = 0; i < 500 && client.eventQueue().received < 1 + 2 * burst; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const Link::EventQueueStats held = client.eventQueue();
        ASSERT_EQ(held.received, 1u + 2 * burst);
        // The kept plates and one frame: 5 in the first case, 4 in the second.
        EXPECT_EQ(held.waiting, c.expectKept + 1);
        EXPECT_LE(held.peakWaiting, o.maxQueuedEvents);
        EXPECT_LE(held.peakBytes, o.maxQueuedBytes);
        // Each of the 20 frames but the last is replaced by its successor, which makes 19. Those
        // are counted apart from the dropped plates, 16 in the first case and 17 in the second.
        EXPECT_EQ(held.coalesced, quint64(burst - 1));
        EXPECT_EQ(held.dropped, quint64(burst - c.expectKept));
        {
            std::lock_guard lock(m);
            release = true;
            cv.notify_all();
        }
        for (int i = 0; i < 500; ++i) {
            {
                std::lock_guard lock(m);
                // Plate 0, the kept plates and the last frame.
                if (static_cast<int>(seen.size()) == c.expectKept + 2) {
                    break;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Must come before the lock below: stop() waits for a running handler, and that handler
        // needs the same mutex.
        client.stop();
        std::lock_guard lock(m);
        ASSERT_EQ(static_cast<int>(seen.size()), c.expectKept + 2);
        EXPECT_EQ(seen.front().value(QStringLiteral("n")).toInt(), 0);
        for (int k = 0; k < c.expectKept; ++k) { // the newest plates, in order
            // With 4 kept plates this gives 117 to 120, with 3 it gives 118 to 120.
            EXPECT_EQ(seen[size_t(k + 1)].value(QStringLiteral("n")).toInt(), 100 + burst - c.expectKept + 1 + k);
        }
        // The last frame was pushed after the last plate and keeps that place; replacing the older
        // frames did not move it ahead.
        EXPECT_EQ(seen.back().value(QStringLiteral("event")).toString(), QStringLiteral("frame"));
        EXPECT_EQ(seen.back().value(QStringLiteral("n")).toInt(), 100 + burst);
        ASSERT_FALSE(notes.isEmpty());
        EXPECT_TRUE(notes.first().contains(QStringLiteral("\"plate\" dropped")));
    }
}

// A reply id that is no request number (a fraction, out of range, not a
// number) never reaches an integer conversion: the message is ignored and
// counted, and the request it might have been mistaken for still waits.
TEST_F(LinkClientTest, RepliesWithIdsOutOfRangeAreIgnored) {
    // The server never answers, so only the messages pushed below could complete a request.
    server.setHandler([](const QJsonObject&) -> std::optional<QJsonObject> { return std::nullopt; });
    Link::Client client(fast());
    QStringList notes;
    std::mutex m;
    client.setNoteHandler([&](const QString& line) {
        std::lock_guard lock(m);
        notes.append(line);
    });
    ASSERT_TRUE(client.start(endpoint()));
    struct Case {
        const char* name;
        // Gets the id of the request that is waiting and makes from it the id to send.
        std::function<QJsonValue(double id)> id;
    };
    // Several cases would hit the waiting request after a careless conversion: id + 0.5 once
    // truncated, -id without its sign, the text once parsed. 9.3e18 lies above the largest signed
    // 64-bit value, about 9.22e18, and 9007199254740994 is 2^53 + 2, beyond the range in which
    // doubles hold every integer.
    const Case cases[] = {
        {"fraction", [](double id) { return QJsonValue(id + 0.5); }},
        {"huge", [](double) { return QJsonValue(1e300); }},
        {"negative huge", [](double) { return QJsonValue(-1e300); }},
        {"beyond 64 bits", [](double) { return QJsonValue(9.3e18); }},
        {"beyond exact doubles", [](double) { return QJsonValue(9007199254740994.0); }},
        {"negative", [](double id) { return QJsonValue(-id); }},
        {"zero", [](double) { return QJsonValue(0); }},
        {"text", [](double id) { return QJsonValue(QString::number(id)); }},
    };
    // Counts over all cases, because the server keeps the earlier requests.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Link::Reply reply;
        // request() blocks, so it runs on a thread of its own while the test sends the wrong reply
        // within its 300 ms.
        std::thread waiting([&] { reply = client.request(QStringLiteral("wait"), {}, 300); });
        ASSERT_TRUE(server.waitForRequests(QStringLiteral("wait"), ++n, 2000));
        const double id = server.requests(QStringLiteral("wait")).last().value(QStringLiteral("id")).toDouble();
        // An object with an id and "ok" looks like a reply to the client, although it is sent by
        // way of pushEvent().
        server.pushEvent({{QStringLiteral("id"), c.id(id)}, {QStringLiteral("ok"), true}});
        waiting.join();
        // No probe command is set, so the time-out of one case does not make the next request fail
        // as Unanswered.
        EXPECT_EQ(reply.status, Link::ReplyStatus::TimedOut);
    }
    // One ignored message for each case, 8 in all.
    EXPECT_EQ(client.eventQueue().ignored, quint64(std::size(cases)));
    std::lock_guard lock(m);
    ASSERT_FALSE(notes.isEmpty());
    EXPECT_TRUE(notes.first().contains(QStringLiteral("no request number")));
}

// post() never waits: its completion gets the reply or the time-out later,
// and beyond the cap of unanswered requests nothing more is sent.
TEST_F(LinkClientTest, PostedRequestsDoNotWaitAndTheirCompletionGetsTheOutcome) {
    server.setHandler([](const QJsonObject& r) -> std::optional<QJsonObject> {
        if (r.value(QStringLiteral("cmd")).toString() == QStringLiteral("silent")) {
            return std::nullopt;
        }
        return QJsonObject{{QStringLiteral("result"), 1}};
    });
    Link::ClientOptions o = fast();
    o.maxPosted = 2;
    o.requestTimeoutMs = 1000;
    Link::Client client(o);
    EXPECT_EQ(client.post(QStringLiteral("echo")), Link::ReplyStatus::Stopped); // not started
    ASSERT_TRUE(client.start(endpoint()));
    std::mutex m;
    std::vector<Link::Reply> outcomes;
    // Completions run outside the test's own flow, hence the lock around the shared list.
    auto record = [&](const Link::Reply& r) {
        std::lock_guard lock(m);
        outcomes.push_back(r);
    };
    // Returns false after about 5 s, so that a completion that never comes fails the test instead
    // of hanging it.
    auto waitFor = [&](size_t count) {
        for (int i = 0; i < 500; ++i) {
            {
                std::lock_guard lock(m);
                if (outcomes.size() >= count) {
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    };
    // Ok only says that the request was accepted; its outcome comes through record. The two silent
    // ones fill the cap of 2.
    ASSERT_EQ(client.post(QStringLiteral("silent"), {}, record), Link::ReplyStatus::Ok);
    ASSERT_EQ(client.post(QStringLiteral("silent"), {}, record), Link::ReplyStatus::Ok);
    // A request turned away as Busy does not call its completion: the third outcome below belongs
    // to the later echo.
    EXPECT_EQ(client.post(QStringLiteral("echo"), {}, record), Link::ReplyStatus::Busy);
    // The time-outs free both places, so the next post is accepted.
    ASSERT_TRUE(waitFor(2));
    ASSERT_EQ(client.post(QStringLiteral("echo"), {}, record), Link::ReplyStatus::Ok);
    ASSERT_TRUE(waitFor(3));
    std::lock_guard lock(m);
    EXPECT_EQ(outcomes[0].status, Link::ReplyStatus::TimedOut);
    EXPECT_EQ(outcomes[1].status, Link::ReplyStatus::TimedOut);
    EXPECT_TRUE(outcomes[2].ok());
    EXPECT_EQ(outcomes[2].body.value(QStringLiteral("result")).toInt(), 1);
    // Only the accepted echo reached the server, not the one that was Busy.
    EXPECT_EQ(server.requests(QStringLiteral("echo")).size(), 1);
}

// A request that timed out while it still waited to go out (the peer took
// nothing in) is withdrawn: once the peer reads again it never arrives, and
// what follows it does.
TEST_F(LinkClientTest, ARequestThatTimedOutBeforeItWentOutIsNeverSent) {
    std::mutex m;
    std::condition_variable released;
    bool release = false;
    // Runs while the server is to read nothing, so it blocks on "hold" until the test sets
    // release; other commands are answered at once.
    server.setHandler([&](const QJsonObject& r) -> std::optional<QJsonObject> {
        if (r.value(QStringLiteral("cmd")).toString() == QStringLiteral("hold")) {
            std::unique_lock lock(m);
            released.wait(lock, [&] { return release; }); // the server reads nothing meanwhile
        }
        return QJsonObject();
    });
    Link::ClientOptions o = fast();
    // Well above the 21 MB of the three fillers, so that the client queues them instead of
    // reaching its own limit.
    o.maxUnsentBytes = 64 * 1024 * 1024;
    Link::Client client(o);
    ASSERT_TRUE(client.start(endpoint()));
    // Times out for the client only; the server's handler stays blocked and keeps the peer from
    // reading.
    EXPECT_EQ(client.request(QStringLiteral("hold"), {}, 100).status, Link::ReplyStatus::TimedOut);
    // More than the connection's buffers hold, so that what follows waits to go out.
    const QString filler(7 * 1000 * 1000, QLatin1Char('x'));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(client.request(QStringLiteral("fill"), {{QStringLiteral("data"), filler}}, 100).status,
                  Link::ReplyStatus::TimedOut);
    }
    // Queued behind the fillers and so not yet begun when its 100 ms are over.
    EXPECT_EQ(client.request(QStringLiteral("openGate"), {}, 100).status, Link::ReplyStatus::TimedOut);
    {
        std::lock_guard lock(m);
        release = true;
    }
    released.notify_all();
    // The long time-out leaves room for the rest of the filler that was already partly written,
    // which has to go out first.
    const Link::Reply after = client.request(QStringLiteral("after"), {}, 20000);
    EXPECT_TRUE(after.ok()) << Link::toString(after.status).toStdString();
    EXPECT_FALSE(server.requests(QStringLiteral("fill")).isEmpty()); // the one partly written went on
    // Conclusive because "after" has been answered: anything queued before it would have arrived
    // by now.
    EXPECT_TRUE(server.requests(QStringLiteral("openGate")).isEmpty());
}

// A peer that keeps the connection but lets a request (waiting or posted) go
// unanswered is waited on once: what follows fails at once and is not sent,
// while the probe goes out, one at a time; once the peer answers the probe,
// requests work again. The start and the end are noted once each.
TEST_F(LinkClientTest, APeerThatLetsARequestGoUnansweredIsNotWaitedOnUntilItAnswersTheProbe) {
    // Written by the test while the server's handler reads it.
    std::atomic<bool> answering{false};
    server.setHandler([&](const QJsonObject&) -> std::optional<QJsonObject> {
        return answering ? std::optional<QJsonObject>(QJsonObject()) : std::nullopt;
    });
    struct Case {
        const char* name;
        bool posted; // the request that goes unanswered
    };
    const Case cases[] = {{"waiting request", false}, {"posted request", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case left this true and its requests recorded; the counts below start from
        // zero.
        answering = false;
        server.clearRequests();
        Link::ClientOptions o = fast();
        o.requestTimeoutMs = 1000;
        o.probeCommand = QStringLiteral("probe");
        o.probeIntervalMs = 50;
        std::mutex m;
        QStringList notes;
        Link::Client client(o);
        client.setNoteHandler([&](const QString& line) {
            std::lock_guard lock(m);
            notes.append(line);
        });
        ASSERT_TRUE(client.start(endpoint()));
        // A waiting request reports its time-out directly. For a posted one the arrival of the
        // probe shows that the time-out has passed, and by then the completion must have run.
        if (c.posted) {
            // -1 means that no completion has run yet.
            std::atomic<int> outcome{-1};
            ASSERT_EQ(client.post(QStringLiteral("first"), {},
                                  [&](const Link::Reply& r) { outcome = static_cast<int>(r.status); }),
                      Link::ReplyStatus::Ok);
            ASSERT_TRUE(server.waitForRequests(QStringLiteral("probe"), 1, 5000));
            EXPECT_EQ(outcome.load(), static_cast<int>(Link::ReplyStatus::TimedOut));
        } else {
            EXPECT_EQ(client.request(QStringLiteral("first")).status, Link::ReplyStatus::TimedOut);
        }

        // Both calls together must take less than half the request time-out of 1000 ms, which
        // shows that neither waited for the peer.
        const auto before = std::chrono::steady_clock::now();
        EXPECT_EQ(client.request(QStringLiteral("next")).status, Link::ReplyStatus::Unanswered);
        EXPECT_EQ(client.post(QStringLiteral("next")), Link::ReplyStatus::Unanswered);
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500));
        // Silence is a state of its own; the connection is not closed because of it.
        EXPECT_TRUE(client.isConnected());
        EXPECT_EQ(Link::toString(Link::ReplyStatus::Unanswered), QStringLiteral("not answering"));

        // One probe waits for its answer at a time (its time-out is 1 s, its interval 50 ms).
        ASSERT_TRUE(server.waitForRequests(QStringLiteral("probe"), 1, 5000));
        // 300 ms span six probe intervals but not the time-out of the probe, so a second probe
        // would show here.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(server.requests(QStringLiteral("probe")).size(), 1);

        answering = true;
        Link::Reply back;
        // The probe already under way stays unanswered, so requests can go on failing until it
        // times out and a later one is answered. The loop allows about 5 s for that.
        for (int i = 0; i < 250 && !back.ok(); ++i) {
            back = client.request(QStringLiteral("again"));
            if (!back.ok()) {
                EXPECT_EQ(back.status, Link::ReplyStatus::Unanswered);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        EXPECT_TRUE(back.ok());
        // Neither "next" was kept to be sent later, and of the "again" attempts only the
        // successful one went out.
        EXPECT_TRUE(server.requests(QStringLiteral("next")).isEmpty());
        EXPECT_EQ(server.requests(QStringLiteral("again")).size(), 1);
        // Stops the client before the lock is taken, as the note handler uses the same mutex.
        client.stop();
        std::lock_guard lock(m);
        const QString peer = endpoint().toString() + QStringLiteral(": ");
        EXPECT_EQ(notes.filter(peer + QStringLiteral("no reply within the time-out")).size(), 1)
            << notes.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(notes.filter(peer + QStringLiteral("answers again")).size(), 1)
            << notes.join(QLatin1Char('\n')).toStdString();
    }
}

// Any reply of the peer ends its silence, also a late one to a request that
// timed out, while the probe is never answered.
TEST_F(LinkClientTest, ALateReplyEndsTheSilence) {
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    server.setHandler([&](const QJsonObject& r) -> std::optional<QJsonObject> {
        if (r.value(QStringLiteral("cmd")).toString() == QStringLiteral("late")) {
            std::unique_lock lock(m);
            cv.wait(lock, [&] { return release; });
            // A refusal is a reply too, so it counts as a sign of life even though its request has
            // long timed out.
            return QJsonObject{{QStringLiteral("ok"), false}};
        }
        if (r.value(QStringLiteral("cmd")).toString() == QStringLiteral("probe")) {
            return std::nullopt;
        }
        return QJsonObject();
    });
    Link::ClientOptions o = fast();
    o.requestTimeoutMs = 500;
    // The probe never gets an answer here, so it can't be what ends the silence.
    o.probeCommand = QStringLiteral("probe");
    Link::Client client(o);
    ASSERT_TRUE(client.start(endpoint()));
    EXPECT_EQ(client.request(QStringLiteral("late")).status, Link::ReplyStatus::TimedOut);
    EXPECT_EQ(client.request(QStringLiteral("next")).status, Link::ReplyStatus::Unanswered);
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    Link::Reply back;
    // The late reply arrives some time after the release; until it does, requests still fail at
    // once.
    for (int i = 0; i < 250 && !back.ok(); ++i) {
        back = client.request(QStringLiteral("again"));
        if (!back.ok()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    EXPECT_TRUE(back.ok()) << Link::toString(back.status).toStdString();
}

// A new connection starts answering: its first request is sent and waited on.
TEST_F(LinkClientTest, ANewConnectionStartsNotSilent) {
    server.setHandler([](const QJsonObject&) -> std::optional<QJsonObject> { return std::nullopt; });
    Link::ClientOptions o = fast();
    o.requestTimeoutMs = 300;
    o.probeCommand = QStringLiteral("probe");
    // Reaches 2 with the second connection; isConnected() alone could still be speaking of the old
    // one.
    std::atomic<int> ups{0};
    Link::Client client(o);
    client.setConnectionHandler([&](bool up) { ups += up ? 1 : 0; });
    ASSERT_TRUE(client.start(endpoint()));
    EXPECT_EQ(client.request(QStringLiteral("first")).status, Link::ReplyStatus::TimedOut);
    EXPECT_EQ(client.request(QStringLiteral("next")).status, Link::ReplyStatus::Unanswered);
    // The client is known to be silent at this point, so the new connection has a state to clear.
    server.dropClients();
    for (int i = 0; i < 300 && !(ups.load() >= 2 && client.isConnected()); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(ups.load() >= 2 && client.isConnected());
    // TimedOut instead of Unanswered: the request was sent and waited for, which the server's
    // count confirms.
    EXPECT_EQ(client.request(QStringLiteral("after")).status, Link::ReplyStatus::TimedOut);
    EXPECT_EQ(server.requests(QStringLiteral("after")).size(), 1);
}

TEST(LinkFraming, IntegersOnlyWithinTheirRange) {
    struct Case {
        QJsonValue value;
        qint64 min;
        qint64 max;
        std::optional<qint64> expected;
    };
    // Both limits are inclusive: 4294967295 passes, 4294967296 does not. 2^53 is the largest value
    // accepted even when the given maximum is higher. Text is not converted, and 1e300 has to be
    // refused before any integer conversion, which would be undefined for it.
    const Case cases[] = {
        {QJsonValue(7), 0, 10, 7},
        {QJsonValue(-1), 0, 4294967295LL, std::nullopt},
        {QJsonValue(1e20), 0, 4294967295LL, std::nullopt},
        {QJsonValue(4294967295.0), 0, 4294967295LL, 4294967295LL},
        {QJsonValue(4294967296.0), 0, 4294967295LL, std::nullopt},
        {QJsonValue(1.5), 0, 10, std::nullopt},
        {QJsonValue(1e300), 1, std::numeric_limits<qint64>::max(), std::nullopt},
        {QJsonValue(9007199254740992.0), 1, std::numeric_limits<qint64>::max(), Link::MaxExactInteger},
        {QJsonValue(QStringLiteral("7")), 0, 10, std::nullopt},
        {QJsonValue(), 0, 10, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Link::toInteger(c.value, c.min, c.max), c.expected) << c.value.toDouble();
    }
}

TEST(LinkEndpoint, ParsesHostAndOptionalPort) {
    Link::Endpoint e;
    // Blanks around the host are dropped, and without a port the given default is used.
    ASSERT_TRUE(Link::Endpoint::parse(QStringLiteral(" 10.0.0.5 "), 9301, e));
    EXPECT_EQ(e.host, QStringLiteral("10.0.0.5"));
    EXPECT_EQ(e.port, 9301);
    ASSERT_TRUE(Link::Endpoint::parse(QStringLiteral("127.0.0.1:4000"), 9301, e));
    EXPECT_EQ(e.port, 4000);
    // A port of 0 or one that is no number makes the whole text invalid; the default does not step
    // in for it.
    EXPECT_FALSE(Link::Endpoint::parse(QStringLiteral("127.0.0.1:0"), 9301, e));
    EXPECT_FALSE(Link::Endpoint::parse(QStringLiteral("127.0.0.1:x"), 9301, e));
    EXPECT_FALSE(Link::Endpoint::parse(QStringLiteral(""), 9301, e));
}

TEST(LinkFraming, SplitsLinesAndRejectsWhatIsNotAnObject) {
    Link::LineReader reader(64);
    // The second object is split between the two feeds, so the reader has to keep the unfinished
    // part.
    ASSERT_TRUE(reader.feed("{\"a\":1}\n{\"b\"", 12));
    ASSERT_TRUE(reader.feed(":2}\r\n[1]\n", 10));
    auto l1 = reader.next();
    auto l2 = reader.next();
    auto l3 = reader.next();
    ASSERT_TRUE(l1 && l2 && l3);
    EXPECT_EQ(Link::decodeLine(*l1)->value(QStringLiteral("a")).toInt(), 1);
    EXPECT_EQ(Link::decodeLine(*l2)->value(QStringLiteral("b")).toInt(), 2);
    // Valid JSON but an array: the reader passes the line on, and decodeLine() turns it down.
    EXPECT_FALSE(Link::decodeLine(*l3).has_value());
    // 65 bytes without a line end go past the limit of 64, so feed() fails without waiting for the
    // end of the line.
    EXPECT_FALSE(reader.feed(QByteArray(65, 'x').constData(), 65));
    EXPECT_FALSE(Link::fromBase64(QJsonValue(QStringLiteral("not base64!"))).has_value());
    // The length is given because the first byte is zero and would otherwise end the text at once.
    const QByteArray bytes("\x00\xff\x10", 3);
    EXPECT_EQ(Link::fromBase64(QJsonValue(Link::toBase64(bytes))), bytes);
}

} // namespace
