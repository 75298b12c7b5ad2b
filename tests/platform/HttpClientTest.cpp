#include "platform/http/HttpClient.h"
#include "tests/common/TestSupport.h"
#include "tests/fakes/FakeHttpServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

namespace {

// A loopback peer that keeps the raw bytes of one request, to see exactly
// what went on the wire.
class RawCapture final {
public:
    RawCapture() {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(m_fd, 1);
        socklen_t len = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { serveOne(); });
    }
    ~RawCapture() {
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    int port() const { return m_port; }
    QString url(const char* path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path); }
    QByteArray request() {
        if (m_thread.joinable()) {
            m_thread.join();
        }
        return m_raw;
    }

private:
    void serveOne() {
        const int c = ::accept(m_fd, nullptr, nullptr);
        if (c < 0) {
            return;
        }
        timeval tv{2, 0};
        ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        char buf[4096];
        while (true) {
            const qsizetype end = m_raw.indexOf("\r\n\r\n");
            if (end >= 0) {
                qsizetype length = 0;
                for (const QByteArray& line : m_raw.left(end).split('\n')) {
                    if (line.toLower().startsWith("content-length:")) {
                        length = line.mid(15).trimmed().toLongLong();
                    }
                }
                if (m_raw.size() >= end + 4 + length) {
                    break;
                }
            }
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) {
                break;
            }
            m_raw.append(buf, n);
        }
        const char answer[] = "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok";
        ::send(c, answer, sizeof answer - 1, MSG_NOSIGNAL);
        ::close(c);
    }
    int m_fd = -1;
    int m_port = 0;
    std::thread m_thread;
    QByteArray m_raw;
};

int closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

} // namespace

TEST(HttpClientTest, PostSendsExactlyTheGivenHeadersAsHttp10) {
    RawCapture peer;
    HttpRequest req;
    req.url = peer.url("/api/sys/x");
    req.headers = {{"User-Agent", "UA"}, {"token", ""}, {"Token", "t"}, {"Connection", "close"}};
    req.body = "{\"a\":1}";
    const HttpResult r = HttpClient::post(req);
    ASSERT_EQ(r.status, HttpStatus::Ok) << r.errorText.toStdString();
    EXPECT_EQ(r.httpCode, 200);
    EXPECT_EQ(r.body, "ok");

    const QByteArray raw = peer.request();
    const QList<QByteArray> lines = raw.left(raw.indexOf("\r\n\r\n")).split('\n');
    QList<QByteArray> names;
    for (const QByteArray& l : lines.mid(1)) {
        names << l.trimmed();
    }
    EXPECT_EQ(lines.first().trimmed(), "POST /api/sys/x HTTP/1.0");
    // No Accept, Content-Type or Expect of the library's own; the empty value stays.
    EXPECT_EQ(names, (QList<QByteArray>{"Host: 127.0.0.1:" + QByteArray::number(peer.port()), "User-Agent: UA",
                                        "token:", "Token: t", "Connection: close", "Content-Length: 7"}));
    EXPECT_TRUE(raw.endsWith("\r\n\r\n{\"a\":1}"));
}

TEST(HttpClientTest, FormPostWithEmptyBodyCarriesTheFormTypeAndNoBody) {
    RawCapture peer;
    HttpRequest req;
    req.url = peer.url("/getdata");
    req.headers = {{"Content-Type", HttpClient::FormContentType}};
    ASSERT_TRUE(HttpClient::post(req).ok());
    const QByteArray raw = peer.request();
    EXPECT_TRUE(raw.contains("\r\nContent-Type: application/x-www-form-urlencoded\r\n"));
    EXPECT_TRUE(raw.contains("\r\nContent-Length: 0\r\n"));
    EXPECT_TRUE(raw.endsWith("\r\n\r\n"));
}

TEST(HttpClientTest, ErrorStatusIsReportedWithCodeTextAndBody) {
    FakeHttpServer server;
    server.on("/bad", FakeHttpServer::Reply::withStatus(500, "boom"));
    HttpRequest req;
    req.url = server.url() + "bad";
    HttpResult r = HttpClient::post(req);
    EXPECT_EQ(r.status, HttpStatus::HttpError);
    EXPECT_EQ(r.httpCode, 500);
    EXPECT_EQ(r.errorText, "HTTP/1.1 500 Internal Server Error");
    EXPECT_EQ(r.body, "boom");

    req.url = server.url() + "missing";
    r = HttpClient::get(req);
    EXPECT_EQ(r.status, HttpStatus::HttpError);
    EXPECT_EQ(r.httpCode, 404);
    EXPECT_EQ(server.last("/missing").version, "HTTP/1.1");
}

TEST(HttpClientTest, RefusedConnectionIsNoAnswer) {
    HttpRequest req;
    req.url = QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort());
    const HttpResult r = HttpClient::post(req);
    EXPECT_EQ(r.status, HttpStatus::NoAnswer);
    EXPECT_EQ(r.httpCode, -1);
    EXPECT_FALSE(r.errorText.isEmpty());
}

TEST(HttpClientTest, SilentPeerEndsTheCallAtTheReadTimeout) {
    FakeHttpServer server;
    server.on("/slow", FakeHttpServer::Reply::never());
    HttpRequest req;
    req.url = server.url() + "slow";
    req.connectTimeoutMs = 300;
    req.readTimeoutMs = 300;
    QElapsedTimer t;
    t.start();
    const HttpResult r = HttpClient::post(req);
    EXPECT_EQ(r.status, HttpStatus::NoAnswer);
    EXPECT_EQ(r.httpCode, -1);
    EXPECT_EQ(server.count("/slow"), 1);
    // Bounded by connect plus read time-out (with room for a loaded machine).
    EXPECT_LT(t.elapsed(), 2000);
}

TEST(HttpClientTest, DownloadReplacesTheFileOnlyWhenComplete) {
    FakeHttpServer server;
    server.on("/logo.png", FakeHttpServer::Reply::withStatus(200, "PNGDATA", "image/png"));
    const QString file = TestSupport::programDir() + "/Excel/logo.png";
    ASSERT_TRUE(TestSupport::writeFile(file, "old"));

    HttpRequest req;
    req.url = server.url() + "missing.png";
    EXPECT_EQ(HttpClient::download(req, file).status, HttpStatus::HttpError);
    EXPECT_EQ(TestSupport::readFile(file), "old");
    EXPECT_EQ(QDir(TestSupport::programDir() + "/Excel").entryList(QDir::Files), QStringList{"logo.png"});

    req.url = server.url() + "logo.png";
    EXPECT_TRUE(HttpClient::download(req, file).ok());
    EXPECT_EQ(TestSupport::readFile(file), "PNGDATA");
}

TEST(HttpClientTest, EncodeUrlEscapesOnlyWhatMayNotStand) {
    const struct {
        QString in;
        QByteArray out;
    } cases[] = {
        {"http://127.0.0.1:26000/api/sys/login", "http://127.0.0.1:26000/api/sys/login"},
        {"http://h/a b?x=1&y=[2]", "http://h/a%20b?x=1&y=[2]"},
        {QStringLiteral("http://h/图片.png"), "http://h/%E5%9B%BE%E7%89%87.png"},
        {"http://h/%41%zz", "http://h/%41%25zz"},
        {"http://h/\"q\"", "http://h/%22q%22"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HttpClient::encodeUrl(c.in), c.out) << c.in.toStdString();
    }
}
