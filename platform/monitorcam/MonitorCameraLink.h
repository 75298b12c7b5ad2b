#pragma once
// MonitorCameraSdk on the monitor-camera link (docs/monitor-link.md): one
// link connection per login, made and logged in (challenge-response: the
// password never travels) in the background on every connection, live JPEG
// frames decoded and drawn into the play's surface, pictures fetched from the
// camera for snapshots. Callbacks run one at a time on the layer's dispatch
// thread; frames that pile up there are dropped; of the status events of a
// login a newer one replaces a waiting one of the same code, and beyond a cap
// the oldest waiting status of that login is dropped and noted; header
// messages are never dropped. A message with numbers out of their range is
// dropped and noted.

#include "platform/link/LinkClient.h"
#include "platform/monitorcam/MonitorCameraSdk.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace MonitorCam {

// The answer to a login challenge: HMAC-SHA256 of the nonce keyed with the
// password (UTF-8), as lower-case hexadecimal.
QByteArray loginDigest(const QByteArray& nonce, const QString& password);

struct LinkSdkOptions {
    int connectTimeoutMs = 1000;
    int requestTimeoutMs = 3000;
    int reconnectDelayMs = 2000;
    int maxQueuedFrames = 8;
    // Status events of one login waiting for the dispatch thread.
    int maxQueuedStatus = 8;
};

// The dispatch queue as it stands, and counts since the layer was made.
struct DispatchStats {
    int waiting = 0;
    int statusWaiting = 0;
    int peakStatusWaiting = 0;
    quint64 statusCoalesced = 0; // replaced by a newer one of the same code
    quint64 statusDropped = 0;   // dropped beyond the cap
};

class LinkSdk final : public MonitorCameraSdk {
public:
    explicit LinkSdk(LinkSdkOptions options = {});
    ~LinkSdk() override;

    void init() override;
    void fini() override;
    void setDiagnostics(std::function<void(const QString& line)> sink) override;
    int setStatusCallback(StatusCallback callback) override;
    int setRealDataCallback(RealDataCallback callback) override;
    int login(const QString& address, int loginPort, const QString& user, const QString& password) override;
    int realPlay(int loginId, const QString& address, const QString& user, const QString& password,
                 RealDataCallback callback, const ClientInfo& info) override;
    void stopRealPlay(int playHandle) override;
    int logout(int loginId) override;
    void logoutAll() override;
    void openStream(int playHandle, const QByteArray& header, int kind, int bufferFrames) override;
    void inputData(int playHandle, const QByteArray& data, quint32 value1, quint32 value2) override;
    void playInto(int playHandle, FrameSurface* surface) override;
    int stopPlayer(int playHandle) override;
    void releaseAllPlayers() override;
    int capturePicture(int playHandle, const QString& fileName) override;
    QString lastError() const override;

    DispatchStats dispatchQueue() const;

private:
    struct Session {
        int id = 0;
        QString user;
        QString password;
        QString address; // host:port, for the log
        std::unique_ptr<Link::Client> link;
        bool loggedIn = false;
        // Once logged in, a camera that refuses the login again after a loss
        // is asked again after the pause until it takes it or is logged out.
        bool everLoggedIn = false;
        bool outage = false;               // lost, not logged in again yet
        bool outageRefusal = false;        // a refused login of this outage was logged
        bool ending = false;               // logged out: a waiting retry gives up
        std::condition_variable retryWake; // with the layer's m_mutex
    };
    struct Play {
        int sessionId = 0;
        RealDataCallback callback;
        FrameSurface* surface = nullptr;
        bool videoOpen = false;
    };
    struct Item {
        bool frame = false;
        bool status = false;
        int id = 0; // login id of a status, play handle of data
        int code = 0;
        QByteArray data;
        QString error; // of a failed login
        quint32 value1 = 0;
        quint32 value2 = 0;
    };

    bool authenticate(Link::Client& link, const QString& user, const QString& password, QString& error);
    void onEvent(int sessionId, const QJsonObject& event);
    void onConnection(int sessionId, bool connected);
    // Logs in again after a loss until the login is taken, the connection is
    // lost (the link connects again by itself) or the session ends.
    void logInAgain(const std::shared_ptr<Session>& s, const QString& user, const QString& password);
    std::shared_ptr<Session> session(int loginId) const;
    void endSession(const std::shared_ptr<Session>& s);
    static void setError(const QString& error);
    void note(const QString& line) const;
    void post(Item item);
    void countQueue();
    void dispatchLoop();

    LinkSdkOptions m_options;

    mutable std::mutex m_mutex; // guards everything below
    std::map<int, std::shared_ptr<Session>> m_sessions;
    std::map<int, Play> m_plays;
    StatusCallback m_statusCallback;
    RealDataCallback m_defaultDataCallback;
    int m_nextLogin = 0;
    int m_nextPlay = 0;
    std::function<void(const QString&)> m_diagnostics;

    mutable std::mutex m_queueMutex; // guards the dispatch queue and its counts
    std::condition_variable m_queueChanged;
    std::deque<Item> m_queue;
    DispatchStats m_stats;
    bool m_quit = false;
    std::thread m_dispatcher;
};

} // namespace MonitorCam
