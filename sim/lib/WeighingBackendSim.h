#pragma once
// The weighing back-end on loopback: the JSON/HTTP calls the station makes
// (login, device record, configuration items, base data, open-entry look-up,
// the five weighing calls, stock bills, print time, picture upload), answered
// from a small scenario of plates and open bills kept in memory.
//
//   Sim::WeighingBackendSim backend;
//   backend.loadScenario(Sim::WeighingBackendSim::readScenarioFile(path, &error));
//   backend.start(port);                 // 0: any free port on 127.0.0.1
//   backend.url()                        // "http://127.0.0.1:<port>/"
//   backend.entry("粤A12345")            // the bill as it stands now
//   backend.waitForRequests("/api/sys/pur/onceWeigh", 1, 30000)
//
// A bill moves on with the station's weighings: a first weighing sets its
// carFlag to "2", a second one to "3" (closed); the open-entry look-up then
// refuses the plate with a message. Calls other than the login, the
// organisation list, the print time and the picture upload need the token of a
// login. Requests are served on the server's own threads; every member is
// thread-safe. Secrets (password, token) are never kept in the request records
// nor passed to the request callback.

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace Sim {

class WeighingBackendSim final {
public:
    using Json = nlohmann::ordered_json;

    // One request as it was answered.
    struct Request {
        QString path;    // "/api/sys/pur/isWeigh"
        QString summary; // the request's main values ("carNo=粤A12345 type=11")
        int code = 0;    // the answer's "code" (or the HTTP status when it was no JSON answer)
        QString msg;     // the answer's "msg" or a short note
        Json body;       // the request body, secrets masked
        // When the request arrived and when its answer was ready (after any answer delay).
        std::chrono::steady_clock::time_point received;
        std::chrono::steady_clock::time_point answered;
        // "POST /api/sys/pur/isWeigh carNo=粤A12345 type=11 -> 0 ok": the line the programs print.
        QString line() const;
    };

    struct Login {
        QString user = QStringLiteral("Admin");
        // What the station sends: the lower-case hexadecimal MD5 of the password typed.
        QString password;
        QString nickName = QStringLiteral("管理员");
        QString tissueId = QStringLiteral("1");
        QString tissueName;
    };

    WeighingBackendSim();
    ~WeighingBackendSim();
    WeighingBackendSim(const WeighingBackendSim&) = delete;
    WeighingBackendSim& operator=(const WeighingBackendSim&) = delete;

    // The scenario: {"login": {...}, "device": {...}, "config": [...], "stocks": [...],
    // "materials": [...], "tissues": [...], "bills": [...]} (see site-scenario.json).
    // False with the reason when it is not usable; the state is left as it was.
    bool loadScenario(const Json& scenario, QString* error);
    static std::optional<Json> readScenarioFile(const QString& path, QString* error);

    bool start(quint16 port = 0, const QString& address = QStringLiteral("127.0.0.1"));
    void stop();
    quint16 port() const { return m_port; }
    QString url() const;
    QString lastError() const;

    Login login() const;
    // The station's device code the scenario registers ("device"."code").
    QString deviceCode() const;
    // The bill of a plate (the open one when the plate has several), as it stands now.
    std::optional<Json> entry(const QString& plate) const;
    std::vector<Json> entries() const;
    std::vector<Json> stockInBills() const;
    std::vector<Json> stockOutBills() const;
    int uploadedPictures() const;

    // Every answer to the path waits this long first, as a back-end under load
    // would (0: none); for timing the station against a known answer time.
    void setAnswerDelay(const QString& path, int milliseconds);

    // Told of every request after it was answered (on a server thread).
    void setRequestCallback(std::function<void(const Request&)> callback);
    std::vector<Request> requests() const;
    std::vector<Request> requests(const QString& path) const;
    void clearRequests();
    // Waits (bounded) until `count` requests to the path have been answered.
    bool waitForRequests(const QString& path, int count, int timeoutMs) const;

private:
    struct Answer {
        int status = 200;
        Json json;
        QString note; // for the log line when the answer's msg says little
    };
    using Handler = Answer (WeighingBackendSim::*)(const Json& body);
    struct Route {
        const char* path;
        bool needsToken;
        Handler handler;
        std::vector<const char*> summaryKeys;
    };
    static const std::vector<Route>& routes();

    Answer serve(const Route& route, const std::string& body, const std::string& token);
    // Records an answered request and tells the callback.
    void finish(Request record);

    Answer doLogin(const Json& body);
    Answer doTissueList(const Json& body);
    Answer doPrintTime(const Json& body);
    Answer doUpload(const Json& body);
    Answer doDeviceRecord(const Json& body);
    Answer doSaveDevice(const Json& body);
    Answer doConfigPage(const Json& body);
    Answer doStockPage(const Json& body);
    Answer doMaterialPage(const Json& body);
    Answer doIsWeigh(const Json& body);
    Answer doListWeigh(const Json& body);
    Answer doPurOnce(const Json& body);
    Answer doPurTwice(const Json& body);
    Answer doSalFirst(const Json& body);
    Answer doSalSecond(const Json& body);
    Answer doCarLog(const Json& body);
    Answer doSaveStkIn(const Json& body);
    Answer doSaveStkOut(const Json& body);
    Answer doStkInPage(const Json& body);
    Answer doStkOutPage(const Json& body);

    Answer firstWeighing(const Json& body, const char* tableCode);
    Answer secondWeighing(const Json& body, const char* tableCode);
    Json* findBill(const Json& body, const char* tableCode, QString* refusal);

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    quint16 m_port = 0;
    QString m_address;

    mutable std::mutex m_mutex; // guards everything below
    mutable std::condition_variable m_answered;
    QString m_lastError;
    Login m_login;
    Json m_device = Json::object();
    Json m_config = Json::array();
    Json m_stocks = Json::array();
    Json m_materials = Json::array();
    Json m_tissues = Json::array();
    std::vector<Json> m_bills;
    std::vector<Json> m_stockIn;
    std::vector<Json> m_stockOut;
    std::vector<Json> m_carLog;
    std::vector<std::string> m_tokens;     // tokens issued by logins
    std::map<QString, int> m_answerDelays; // path -> milliseconds
    int m_uploads = 0;
    int m_serial = 0;
    std::vector<Request> m_requests;
    std::function<void(const Request&)> m_callback;
};

} // namespace Sim
