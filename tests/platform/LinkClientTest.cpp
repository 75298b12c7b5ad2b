// The camera link's client against a real link server on loopback.

#include "platform/link/LinkClient.h"
#include "sim/lib/LinkServer.h"

#include <gtest/gtest.h>

#include <QJsonArray>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

class LinkClientTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.start()) << server.lastError().toStdString(); }

    Link::Endpoint endpoint() const { return {QStringLiteral("127.0.0.1"), server.port()}; }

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
    EXPECT_EQ(matched.load(), 100);
    EXPECT_EQ(server.requests(QStringLiteral("echo")).size(), 100);
}

TEST_F(LinkClientTest, RefusalSilenceAndNoConnectionAreToldApart) {
    server.setHandler([](const QJsonObject& r) -> std::optional<QJsonObject> {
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
    r = client.request(QStringLiteral("silent"), {}, 100);
    EXPECT_EQ(r.status, Link::ReplyStatus::TimedOut);
}

TEST_F(LinkClientTest, EventsArriveWholeAndInOrder) {
    std::mutex m;
    std::vector<int> seen;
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
    ASSERT_TRUE(server.waitForClients(1, 2000));
    for (int i = 0; i < 20; ++i) {
        server.pushEvent({{QStringLiteral("event"), QStringLiteral("plate")},
                          {QStringLiteral("n"), i},
                          {QStringLiteral("picture"), Link::toBase64(picture)}});
    }
    for (int i = 0; i < 500; ++i) {
        {
            std::lock_guard lock(m);
            if (seen.size() == 20) {
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::lock_guard lock(m);
    ASSERT_EQ(seen.size(), 20u);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(seen[i], i);
    }
    EXPECT_TRUE(picturesIntact);
}

TEST_F(LinkClientTest, ReconnectsAfterTheConnectionIsLost) {
    std::atomic<int> ups{0}, downs{0};
    Link::Client client(fast());
    client.setConnectionHandler([&](bool up) { ++(up ? ups : downs); });
    ASSERT_TRUE(client.start(endpoint()));
    ASSERT_TRUE(server.waitForClients(1, 2000));
    server.dropClients();
    bool back = false;
    for (int i = 0; i < 300 && !back; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        back = downs.load() >= 1 && client.isConnected();
    }
    ASSERT_TRUE(back);
    EXPECT_TRUE(client.request(QStringLiteral("status")).ok());
    EXPECT_GE(ups.load(), 2);
}

TEST_F(LinkClientTest, AnUnreachablePeerFailsWithinTheConnectTimeOut) {
    const quint16 port = server.port();
    server.stop(); // nothing listens there any more
    Link::Client client(fast());
    EXPECT_FALSE(client.start({QStringLiteral("127.0.0.1"), port}));
    EXPECT_FALSE(client.lastError().isEmpty());
    EXPECT_EQ(client.request(QStringLiteral("status")).status, Link::ReplyStatus::NotConnected);
}

TEST_F(LinkClientTest, AnOverlongLineEndsTheConnection) {
    Link::ClientOptions o = fast();
    o.maxLineBytes = 1024;
    o.reconnectDelayMs = 5000;
    Link::Client client(o);
    ASSERT_TRUE(client.start(endpoint()));
    ASSERT_TRUE(server.waitForClients(1, 2000));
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
    Link::Reply handlerReply;
    Link::Client client(fast());
    client.setEventHandler([&](const QJsonObject&) {
        inHandler = true;
        handlerReply = client.request(QStringLiteral("silent"), {}, 10000);
        handlerDone = true;
    });
    ASSERT_TRUE(client.start(endpoint()));
    ASSERT_TRUE(server.waitForClients(1, 2000));
    server.pushEvent({{QStringLiteral("event"), QStringLiteral("plate")}});
    ASSERT_TRUE(server.waitForRequests(QStringLiteral("silent"), 1, 2000));
    client.stop();
    EXPECT_TRUE(inHandler.load());
    EXPECT_TRUE(handlerDone.load());
    EXPECT_EQ(handlerReply.status, Link::ReplyStatus::Stopped);
}

TEST(LinkEndpoint, ParsesHostAndOptionalPort) {
    Link::Endpoint e;
    ASSERT_TRUE(Link::Endpoint::parse(QStringLiteral(" 10.0.0.5 "), 9301, e));
    EXPECT_EQ(e.host, QStringLiteral("10.0.0.5"));
    EXPECT_EQ(e.port, 9301);
    ASSERT_TRUE(Link::Endpoint::parse(QStringLiteral("127.0.0.1:4000"), 9301, e));
    EXPECT_EQ(e.port, 4000);
    EXPECT_FALSE(Link::Endpoint::parse(QStringLiteral("127.0.0.1:0"), 9301, e));
    EXPECT_FALSE(Link::Endpoint::parse(QStringLiteral("127.0.0.1:x"), 9301, e));
    EXPECT_FALSE(Link::Endpoint::parse(QStringLiteral(""), 9301, e));
}

TEST(LinkFraming, SplitsLinesAndRejectsWhatIsNotAnObject) {
    Link::LineReader reader(64);
    ASSERT_TRUE(reader.feed("{\"a\":1}\n{\"b\"", 12));
    ASSERT_TRUE(reader.feed(":2}\r\n[1]\n", 10));
    auto l1 = reader.next();
    auto l2 = reader.next();
    auto l3 = reader.next();
    ASSERT_TRUE(l1 && l2 && l3);
    EXPECT_EQ(Link::decodeLine(*l1)->value(QStringLiteral("a")).toInt(), 1);
    EXPECT_EQ(Link::decodeLine(*l2)->value(QStringLiteral("b")).toInt(), 2);
    EXPECT_FALSE(Link::decodeLine(*l3).has_value());
    EXPECT_FALSE(reader.feed(QByteArray(65, 'x').constData(), 65));
    EXPECT_FALSE(Link::fromBase64(QJsonValue(QStringLiteral("not base64!"))).has_value());
    const QByteArray bytes("\x00\xff\x10", 3);
    EXPECT_EQ(Link::fromBase64(QJsonValue(Link::toBase64(bytes))), bytes);
}

} // namespace
