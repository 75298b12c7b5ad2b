/*
 * Serves scripted replies on a loopback port and records each request that reaches its handler.
 * The library calls State::serve on its own threads while the test scripts paths and reads the log
 * from another, so both sides share the handlers, the log and the flags under one lock. Silent and
 * delayed replies wait on a condition variable that the destructor wakes. Scripts can be changed
 * while the server runs and apply to requests that come later.
 */
#include "tests/fakes/FakeHttpServer.h"

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {
// Header names compare without regard to ASCII case. The casts matter because std::tolower is
// undefined for negative char values.
bool sameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}
} // namespace

int FakeHttpServer::Recorded::headerCount(const std::string& name) const {
    int n = 0;
    for (const auto& h : headers) {
        n += sameName(h.first, name) ? 1 : 0;
    }
    return n;
}

// Takes the first of repeated headers. An absent header and an empty one both give an empty
// string; headerCount tells them apart.
std::string FakeHttpServer::Recorded::header(const std::string& name) const {
    for (const auto& h : headers) {
        if (sameName(h.first, name)) {
            return h.second;
        }
    }
    return {};
}

FakeHttpServer::Reply FakeHttpServer::Reply::json(std::string body, int status) {
    Reply r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

FakeHttpServer::Reply FakeHttpServer::Reply::withStatus(int status, std::string body, std::string contentType) {
    Reply r;
    r.status = status;
    r.body = std::move(body);
    r.contentType = std::move(contentType);
    return r;
}

FakeHttpServer::Reply FakeHttpServer::Reply::never() {
    Reply r;
    r.silent = true;
    return r;
}

// Works on a copy, so the reply it is called on keeps its own delay.
FakeHttpServer::Reply FakeHttpServer::Reply::delayed(int ms) const {
    Reply r = *this;
    r.delayMs = ms;
    return r;
}

// Lives on the heap, so the raw pointer held by the handlers and the thread stays valid until the
// destructor has joined that thread.
struct FakeHttpServer::State {
    httplib::Server server;
    std::thread thread;
    int port = 0;

    mutable std::mutex lock;
    std::condition_variable wake;
    bool stopping = false;
    bool answerNothing = false;
    std::map<std::string, Handler> handlers;
    std::vector<Recorded> log;

    void serve(const httplib::Request& req, httplib::Response& res) {
        Recorded r;
        r.method = req.method;
        r.path = req.path;
        r.target = req.target;
        r.version = req.version;
        for (const auto& h : req.headers) {
            if (h.first == "REMOTE_ADDR" || h.first == "REMOTE_PORT" || h.first == "LOCAL_ADDR" ||
                h.first == "LOCAL_PORT") {
                continue; // added by the library, not sent
            }
            r.headers.emplace_back(h.first, h.second);
        }
        r.body = req.body;
        Handler handler;
        bool silent = false;
        {
            std::lock_guard<std::mutex> g(lock);
            // Logged before the reply is chosen, so silent, delayed and unknown paths count as
            // requests too, and a test can see a request that is still waiting for its answer.
            log.push_back(r);
            silent = answerNothing;
            const auto it = handlers.find(r.path);
            if (it != handlers.end()) {
                // The handler is copied and later called without the lock, so it may itself script
                // paths or read the log without a deadlock, and a slow one does not hold up other
                // requests.
                handler = it->second;
            }
        }
        // Silence for the whole server wins over a scripted path, and a path without a script gets
        // 404.
        Reply reply = silent ? Reply::never() : handler ? handler(r) : Reply::withStatus(404);
        if (reply.silent || reply.delayMs > 0) {
            std::unique_lock<std::mutex> g(lock);
            if (reply.silent) {
                // Has no timeout: a silent request holds its thread until the server is destroyed.
                // A delayed one waits its milliseconds unless the destructor comes first.
                wake.wait(g, [this] { return stopping; });
            } else {
                wake.wait_for(g, std::chrono::milliseconds(reply.delayMs), [this] { return stopping; });
            }
            if (stopping) {
                res.status = 503;
                return;
            }
        }
        res.status = reply.status;
        res.set_content(reply.body, reply.contentType.c_str());
    }
};

FakeHttpServer::FakeHttpServer() : FakeHttpServer(0) {}

FakeHttpServer::FakeHttpServer(int port) : m_state(std::make_shared<State>()) {
    State* s = m_state.get();
    // An idle kept-alive connection gives its thread back after one second.
    s->server.set_keep_alive_timeout(1);
    const auto handler = [s](const httplib::Request& req, httplib::Response& res) { s->serve(req, res); };
    s->server.Get(".*", handler);
    s->server.Post(".*", handler);
    s->server.Put(".*", handler);
    s->server.Delete(".*", handler);
    if (port > 0) {
        // A failed bind becomes 0 here, so the check below covers both ways of binding.
        s->port = s->server.bind_to_port("127.0.0.1", port) ? port : 0;
    } else {
        s->port = s->server.bind_to_any_port("127.0.0.1");
    }
    if (s->port <= 0) {
        // Thrown before the thread starts, because the destructor that would join it does not run
        // when this constructor throws.
        throw std::runtime_error("FakeHttpServer: no loopback port");
    }
    s->thread = std::thread([s] { s->server.listen_after_bind(); });
    // Gives the accept loop up to about one second (500 times 2 ms) to come up.
    for (int i = 0; i < 500 && !s->server.is_running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

FakeHttpServer::~FakeHttpServer() {
    {
        std::lock_guard<std::mutex> g(m_state->lock);
        m_state->stopping = true;
    }
    // Waiting requests must be woken before the join: the listening thread ends after its workers
    // do, and a silent reply would otherwise block it for good.
    m_state->wake.notify_all();
    m_state->server.stop();
    if (m_state->thread.joinable()) {
        m_state->thread.join();
    }
}

int FakeHttpServer::port() const {
    return m_state->port;
}

QString FakeHttpServer::url() const {
    return QStringLiteral("http://127.0.0.1:%1/").arg(m_state->port);
}

void FakeHttpServer::on(const std::string& path, Reply reply) {
    on(path, Handler([reply](const Recorded&) { return reply; }));
}

void FakeHttpServer::on(const std::string& path, Handler handler) {
    std::lock_guard<std::mutex> g(m_state->lock);
    // Replaces an earlier script for the path; a request that has already copied the old handler
    // finishes with it.
    m_state->handlers[path] = std::move(handler);
}

void FakeHttpServer::onSequence(const std::string& path, std::vector<Reply> replies) {
    if (replies.empty()) {
        return;
    }
    // Shared rather than held by value, since serve copies the handler for each request and a
    // copied counter would start at 0 every time.
    auto next = std::make_shared<size_t>(0);
    on(path, Handler([replies = std::move(replies), next](const Recorded&) {
           // The last reply repeats once the list is used up: with three replies, five requests
           // get indexes 0, 1, 2, 2, 2.
           const Reply r = replies[std::min(*next, replies.size() - 1)];
           ++*next;
           return r;
       }));
}

void FakeHttpServer::answerNothing() {
    std::lock_guard<std::mutex> g(m_state->lock);
    m_state->answerNothing = true;
}

std::vector<FakeHttpServer::Recorded> FakeHttpServer::requests() const {
    std::lock_guard<std::mutex> g(m_state->lock);
    // Returns a copy, so the caller can walk it while further requests arrive.
    return m_state->log;
}

std::vector<FakeHttpServer::Recorded> FakeHttpServer::requests(const std::string& path) const {
    std::vector<Recorded> out;
    for (const Recorded& r : requests()) {
        if (r.path == path) {
            out.push_back(r);
        }
    }
    return out;
}

FakeHttpServer::Recorded FakeHttpServer::last(const std::string& path) const {
    const std::vector<Recorded> all = requests(path);
    return all.empty() ? Recorded{} : all.back();
}

void FakeHttpServer::clearRequests() {
    std::lock_guard<std::mutex> g(m_state->lock);
    // Empties the log only; scripted paths and the silent mode stay as they are.
    m_state->log.clear();
}
