#pragma once
// A scripted HTTP peer for tests: the weighing back-end, the further
// back-ends, the scale-reading service or any other JSON/HTTP peer.
//
//   FakeHttpServer server;                         // listens on 127.0.0.1, ephemeral port
//   server.on("/api/sys/login", R"({"code":0,"data":{"token":"t1"}})");
//   server.on("/api/sys/printTime", FakeHttpServer::Reply::withStatus(500));
//   server.on("/getdata", FakeHttpServer::Reply::json("{}").delayed(3000));   // answers late
//   server.on("/getdata", FakeHttpServer::Reply::never());                   // accepts, never answers
//   server.answerNothing();                        // from now on every path, scripted or not, likewise
//   server.on("/x", [](const FakeHttpServer::Recorded& r) { return FakeHttpServer::Reply::json(r.body); });
//   UnitOrvane::PlatformUrl = server.url();        // "http://127.0.0.1:<port>/"
//   ... run the code under test ...
//   server.requests()                              // every request, in order of arrival
//   server.last("/api/sys/login").header("token")
//
// A path without a script gets 404 with an empty body. Paths are compared
// without the query. Replies to GET and POST alike. The server stops (and
// wakes every delayed reply) when it is destroyed. Thread-safe: requests are
// served on the server's own threads.

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class FakeHttpServer final {
public:
    struct Reply {
        int status = 200;
        std::string body;
        std::string contentType = "application/json; charset=UTF-8";
        int delayMs = 0;     // wait before answering
        bool silent = false; // accept the request and never answer (until the server stops)

        static Reply json(std::string body, int status = 200);
        static Reply withStatus(int status, std::string body = {}, std::string contentType = "text/html");
        static Reply never();
        Reply delayed(int ms) const;
    };

    struct Recorded {
        std::string method;  // "POST", "GET"
        std::string path;    // without the query
        std::string target;  // as sent, query included
        std::string version; // "HTTP/1.0", "HTTP/1.1"
        // Names as sent, sorted by name (any case); the parser percent-decodes
        // values and drops headers with an empty value: see RawHttpPeer for
        // the exact bytes.
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;

        // Number of headers of that name (any case).
        int headerCount(const std::string& name) const;
        // The first header of that name (any case); "" when absent.
        std::string header(const std::string& name) const;
        bool hasHeader(const std::string& name) const { return headerCount(name) > 0; }
        // The body as UTF-8 text.
        QString text() const { return QString::fromStdString(body); }
    };

    using Handler = std::function<Reply(const Recorded&)>;

    FakeHttpServer();
    // Listens on that loopback port (a peer that comes back where it was); throws when it is taken.
    explicit FakeHttpServer(int port);
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    int port() const;
    // "http://127.0.0.1:<port>/"
    QString url() const;

    // Scripts a path ("/api/sys/login"); a later script of the same path
    // replaces the earlier one.
    void on(const std::string& path, Reply reply);
    void on(const std::string& path, const std::string& jsonBody) { on(path, Reply::json(jsonBody)); }
    void on(const std::string& path, Handler handler);
    // Answers the path with the replies in turn; the last one repeats.
    void onSequence(const std::string& path, std::vector<Reply> replies);
    // A peer that takes connections and never answers: every request from now
    // on, whatever its path, is recorded and left waiting until the server stops.
    void answerNothing();

    // Every request so far, in order of arrival.
    std::vector<Recorded> requests() const;
    // The requests to one path.
    std::vector<Recorded> requests(const std::string& path) const;
    int count(const std::string& path) const { return static_cast<int>(requests(path).size()); }
    // The last request to a path (an empty record when none came).
    Recorded last(const std::string& path) const;
    void clearRequests();

private:
    struct State;
    std::shared_ptr<State> m_state;
};
