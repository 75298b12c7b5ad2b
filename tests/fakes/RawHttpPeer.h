#pragma once
// A loopback peer that keeps the raw bytes of the first request it gets, for
// tests that must see exactly what went on the wire (header order, headers
// with empty values, the request line), which FakeHttpServer's parser does
// not keep. Answers that one request with a fixed reply and closes.
//
//   RawHttpPeer peer;                          // 127.0.0.1, ephemeral port
//   HttpClient::post({.url = peer.url("/x")}); // or the code under test
//   peer.request()                             // waits for the request, its bytes
//   peer.headerLines()                         // "Name: value" lines after the request line

#include <QByteArray>
#include <QList>
#include <QString>

#include <thread>

class RawHttpPeer final {
public:
    // With trickleMs the reply goes out one byte every trickleMs, until it is
    // sent or the client hangs up: a peer never silent for long, yet never done.
    explicit RawHttpPeer(QByteArray reply = QByteArrayLiteral("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok"),
                         int trickleMs = 0);
    ~RawHttpPeer();
    RawHttpPeer(const RawHttpPeer&) = delete;
    RawHttpPeer& operator=(const RawHttpPeer&) = delete;

    // A loopback port that nobody listens on (a connection is refused).
    static int closedPort();

    int port() const { return m_port; }
    // "http://127.0.0.1:<port>" + path
    QString url(const char* path) const;

    // The whole request (head and body); waits until it came or the peer gave
    // up (2 s without a byte).
    QByteArray request();
    // The request line ("POST /x HTTP/1.0").
    QByteArray requestLine();
    // The header lines in order of sending, trimmed.
    QList<QByteArray> headerLines();
    // The body.
    QByteArray body();

private:
    void serveOne();
    int m_fd = -1;
    int m_port = 0;
    QByteArray m_reply;
    int m_trickleMs = 0;
    QByteArray m_raw;
    std::thread m_thread;
};
