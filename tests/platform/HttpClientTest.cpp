/*
 * Sends requests through HttpClient to servers on loopback and checks how each outcome is
 * reported: status, code, error text and body. RawHttpPeer shows the request line, headers and
 * body as they were received, or drips out a prepared answer; FakeHttpServer answers by path and
 * counts what arrived. Every test builds its own peer first, because the request's address holds
 * the port of that peer.
 */
#include "platform/http/HttpClient.h"
#include "tests/common/TestSupport.h"
#include "tests/fakes/FakeHttpServer.h"
#include "tests/fakes/RawHttpPeer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

TEST(HttpClientTest, PostSendsExactlyTheGivenHeadersAsHttp10) {
    RawHttpPeer peer;
    HttpRequest req;
    req.url = peer.url("/api/sys/x");
    // "token" and "Token" differ in case alone; both must go out, in the given order and spelling,
    // so the headers may not be merged by name.
    req.headers = {{"User-Agent", "UA"}, {"token", ""}, {"Token", "t"}, {"Connection", "close"}};
    req.body = "{\"a\":1}";
    const HttpResult r = HttpClient::post(req);
    ASSERT_EQ(r.status, HttpStatus::Ok) << r.errorText.toStdString();
    EXPECT_EQ(r.httpCode, 200);
    EXPECT_EQ(r.body, "ok");

    EXPECT_EQ(peer.requestLine(), "POST /api/sys/x HTTP/1.0");
    // No Accept, Content-Type or Expect of the library's own; the empty value stays.
    EXPECT_EQ(peer.headerLines(),
              (QList<QByteArray>{"Host: 127.0.0.1:" + QByteArray::number(peer.port()), "User-Agent: UA",
                                 "token:", "Token: t", "Connection: close", "Content-Length: 7"}));
    // These 7 bytes are the Content-Length expected above.
    EXPECT_EQ(peer.body(), "{\"a\":1}");
}

TEST(HttpClientTest, FormPostWithEmptyBodyCarriesTheFormTypeAndNoBody) {
    RawHttpPeer peer;
    HttpRequest req;
    req.url = peer.url("/getdata");
    req.headers = {{"Content-Type", HttpClient::FormContentType}};
    ASSERT_TRUE(HttpClient::post(req).ok());
    EXPECT_TRUE(peer.headerLines().contains("Content-Type: application/x-www-form-urlencoded"));
    EXPECT_TRUE(peer.headerLines().contains("Content-Length: 0"));
    EXPECT_TRUE(peer.body().isEmpty());
}

TEST(HttpClientTest, ErrorStatusIsReportedWithCodeTextAndBody) {
    FakeHttpServer server;
    server.on("/bad", FakeHttpServer::Reply::withStatus(500, "boom"));
    HttpRequest req;
    req.url = server.url() + "bad";
    HttpResult r = HttpClient::post(req);
    EXPECT_EQ(r.status, HttpStatus::HttpError);
    EXPECT_EQ(r.httpCode, 500);
    // The error text is the status line of the answer, and the body is kept beside it.
    EXPECT_EQ(r.errorText, "HTTP/1.1 500 Internal Server Error");
    EXPECT_EQ(r.body, "boom");

    req.url = server.url() + "missing";
    r = HttpClient::get(req);
    EXPECT_EQ(r.status, HttpStatus::HttpError);
    EXPECT_EQ(r.httpCode, 404);
    // A get goes out as HTTP/1.1, while the post to the raw peer went out as HTTP/1.0.
    EXPECT_EQ(server.last("/missing").version, "HTTP/1.1");
}

TEST(HttpClientTest, RefusedConnectionIsNoAnswer) {
    HttpRequest req;
    req.url = QStringLiteral("http://127.0.0.1:%1/x").arg(RawHttpPeer::closedPort());
    const HttpResult r = HttpClient::post(req);
    EXPECT_EQ(r.status, HttpStatus::NoAnswer);
    // -1 stands for a call that never got a status line, so it can't be mistaken for an HTTP code.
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
    // The request did arrive, so it was the wait for the answer that ended the call; a count of 1
    // also shows that the post was not repeated.
    EXPECT_EQ(server.count("/slow"), 1);
    // Bounded by connect plus read time-out (with room for a loaded machine).
    EXPECT_LT(t.elapsed(), 2000);
}

TEST(HttpClientTest, AnswerAboveItsCapIsRefusedAndNotKept) {
    FakeHttpServer server;
    server.on("/big", FakeHttpServer::Reply::json(std::string(200 * 1024, 'x')));
    HttpRequest req;
    req.url = server.url() + "big";
    // The cap is 65536 bytes, the answer 204800.
    req.maxAnswerBytes = 64 * 1024;
    const HttpResult r = HttpClient::post(req);
    EXPECT_EQ(r.status, HttpStatus::Failed);
    // The code of the answer is still reported although the call failed; the body is emptied, not
    // cut to the cap.
    EXPECT_EQ(r.httpCode, 200);
    EXPECT_EQ(r.errorText, "Answer larger than 65536 bytes");
    EXPECT_TRUE(r.body.isEmpty());
}

TEST(HttpClientTest, PeerThatNeverFinishesEndsTheCallAtConnectPlusRead) {
    // A byte every 10 ms: the read time-out never strikes, the bound of the whole call does.
    RawHttpPeer peer(QByteArrayLiteral("HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n") + QByteArray(100000, 'x'),
                     10);
    HttpRequest req;
    req.url = peer.url("/drip");
    // The bound is 500 + 1000 = 1500 ms, while the whole body would take 100000 x 10 ms, about
    // 1000 s.
    req.connectTimeoutMs = 500;
    req.readTimeoutMs = 1000;
    const HttpResult r = HttpClient::post(req);
    // Failed, not NoAnswer as with the silent peer, because here an answer had begun.
    EXPECT_EQ(r.status, HttpStatus::Failed);
    EXPECT_EQ(r.errorText, "Request timed out");
}

TEST(HttpClientTest, DownloadReplacesTheFileOnlyWhenComplete) {
    FakeHttpServer server;
    server.on("/logo.png", FakeHttpServer::Reply::withStatus(200, "PNGDATA", "image/png"));
    const QString file = TestSupport::programDir() + "/Excel/logo.png";
    // The old content shows whether a failed download touches the file.
    ASSERT_TRUE(TestSupport::writeFile(file, "old"));

    HttpRequest req;
    req.url = server.url() + "missing.png";
    EXPECT_EQ(HttpClient::download(req, file).status, HttpStatus::HttpError);
    EXPECT_EQ(TestSupport::readFile(file), "old");
    // The failed download leaves no partial or temporary file in the folder either.
    EXPECT_EQ(QDir(TestSupport::programDir() + "/Excel").entryList(QDir::Files), QStringList{"logo.png"});

    req.url = server.url() + "logo.png";
    EXPECT_TRUE(HttpClient::download(req, file).ok());
    EXPECT_EQ(TestSupport::readFile(file), "PNGDATA");
}

TEST(HttpClientTest, EncodeUrlEscapesOnlyWhatMayNotStand) {
    // Brackets and a valid escape such as %41 stay as they are. In %zz no hex digits follow, so
    // the percent sign itself becomes %25. Characters beyond ASCII are escaped byte by byte from
    // their UTF-8 form, three bytes for each of the two here.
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
