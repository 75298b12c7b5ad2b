#pragma once
// A small blocking TCP client with bounded waits, for request/reply devices on
// the station's network (the PLC). Connecting, writing and reading each give
// up after their time-out; nothing waits without limit. One thread at a time.

#include <QByteArray>
#include <QString>

class TcpClient final {
public:
    enum class Status {
        Ok,
        NotConnected, // no open connection
        Failed,       // name not found, refused, reset …: see errorString()
        TimedOut,     // the peer did not answer within the time-out
        Closed,       // the peer closed the connection
    };

    TcpClient() = default;
    ~TcpClient();
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    void setHost(const QString& host) { m_host = host; }
    const QString& host() const { return m_host; }
    void setPort(int port) { m_port = port; }
    int port() const { return m_port; }
    void setConnectTimeoutMs(int ms) { m_connectTimeoutMs = ms; }
    int connectTimeoutMs() const { return m_connectTimeoutMs; }
    void setReadTimeoutMs(int ms) { m_readTimeoutMs = ms; }
    int readTimeoutMs() const { return m_readTimeoutMs; }

    // Opens a connection to host:port (an open one is closed first).
    Status connectToHost();
    void disconnect();
    bool connected() const { return m_fd >= 0; }

    // Sends all bytes; the read time-out bounds the wait for room to send.
    Status write(const QByteArray& bytes);
    // Exactly count bytes, all within the read time-out; out holds what came.
    Status readExactly(qsizetype count, QByteArray& out);
    // What arrives within the read time-out (at least one byte), at most maxBytes.
    Status readAvailable(QByteArray& out, qsizetype maxBytes = 65536);

    // The text of the last failure; empty after success.
    const QString& errorString() const { return m_error; }

private:
    Status fail(Status status, const QString& text);
    Status failErrno(const char* what, int error);

    QString m_host;
    int m_port = 0;
    int m_connectTimeoutMs = 1000;
    int m_readTimeoutMs = 1000;
    int m_fd = -1;
    QString m_error;
};
