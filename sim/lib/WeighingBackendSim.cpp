/*
 * Plays the back-end of a weighing station over HTTP, with its bills, device record, tokens and
 * stock bills held in memory. loadScenario() fills that state, start() opens the port and runs the
 * server on its own thread, and stop() ends both. A POST is looked up by its path in the route
 * table and goes through serve(), which checks the token, runs the handler under m_mutex and
 * passes a record of the call to finish() for tests and the callback. A bill moves by its carFlag:
 * 0 or 1 before the first weighing, 2 after it, 3 after the second, and a stock bill is accepted
 * only from 3 on.
 */
#include "sim/lib/WeighingBackendSim.h"

#include "foundation/JsonUtil.h"
#include "foundation/NumberFormat.h"

#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>

#include <httplib.h>

#include <algorithm>
#include <chrono>

namespace Sim {

namespace {

using Json = WeighingBackendSim::Json;

std::string s(const QString& text) {
    return text.toStdString();
}
QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// A member of an object as text ("" when missing), trimmed.
QString field(const Json& object, const char* key) {
    // A missing key, or a value that is no object at all, reads as empty text, so callers can test
    // isEmpty() without checking the shape of the JSON first.
    if (!object.is_object() || !object.contains(key)) {
        return {};
    }
    return JsonUtil::asText(object.at(key)).trimmed();
}

// Plates and filter values are compared without regard to case, so "ab123" finds the bill of
// "AB123". Bill ids, entry ids and the user name are compared exactly elsewhere.
bool sameText(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString now() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString tonnes(double value) {
    return NumberFormat::format(value, QStringLiteral("0.####"));
}

// The success envelope: code 0, a message, and "data" only when there is something to send. A null
// argument leaves the member out instead of sending "data": null.
Json ok(Json data = nullptr, const char* msg = "操作成功") {
    Json a = {{"code", 0}, {"msg", msg}};
    if (!data.is_null()) {
        a["data"] = std::move(data);
    }
    return a;
}

// The failure envelope. The code here belongs to the JSON body; the HTTP status is set separately
// in Answer.
Json refusal(int code, const QString& msg) {
    return Json{{"code", code}, {"msg", s(msg)}};
}

// Every value of an object as a JSON string, as the back-end sends its records.
Json asTexts(const Json& object) {
    // Numbers and booleans of a scenario become text here, so the handlers can read the records
    // with field() and send them on unchanged.
    Json out = Json::object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        out[it.key()] = s(JsonUtil::asText(it.value()));
    }
    return out;
}

// A page of rows that match every filter given in the body (a filter that the
// body leaves out or sends empty matches everything).
Json page(const std::vector<Json>& rows, const Json& body, const std::vector<const char*>& filters) {
    std::vector<Json> hits;
    for (const Json& row : rows) {
        bool match = true;
        for (const char* key : filters) {
            const QString wanted = field(body, key);
            // The filters are joined by "and". An empty wanted value passes, which is how a filter
            // that was left out matches every row.
            match = match && (wanted.isEmpty() || sameText(field(row, key), wanted));
        }
        if (match) {
            hits.push_back(row);
        }
    }
    // Out-of-range paging is pulled into range instead of refused: a page number below 1 becomes
    // 1, and the page size is held between 1 and 500.
    const qint64 pageNum = std::max<qint64>(1, JsonUtil::integer(body, "pageNum"));
    const qint64 pageSize = std::clamp<qint64>(JsonUtil::integer(body, "pageSize"), 1, 500);
    Json list = Json::array();
    // Pages count from 1. With pageNum 2 and pageSize 10 the loop runs over the hits 10 to 19;
    // with 13 hits it stops after index 12. A page past the end gives an empty list, while "total"
    // still counts all hits.
    for (qint64 i = (pageNum - 1) * pageSize; i < static_cast<qint64>(hits.size()) && i < pageNum * pageSize; ++i) {
        list.push_back(hits[static_cast<size_t>(i)]);
    }
    return ok(Json{{"total", hits.size()}, {"pageNum", pageNum}, {"pageSize", pageSize}, {"list", std::move(list)}});
}

QString tableName(const QString& tableCode) {
    if (tableCode == QLatin1String("pur_arrival_entry")) {
        return QStringLiteral("采购到货");
    }
    if (tableCode == QLatin1String("sal_order_entry")) {
        return QStringLiteral("销售订单");
    }
    return QStringLiteral("进出记录");
}

// Maps the flag to the three names shown to the user: 0 and below is registered, 1 and 2 are on
// site, 3 and above has left.
QString carFlagName(int flag) {
    if (flag <= 0) {
        return QStringLiteral("登记");
    }
    return flag <= 2 ? QStringLiteral("在场") : QStringLiteral("离场");
}

int carFlag(const Json& bill) {
    return static_cast<int>(JsonUtil::integer(bill, "carFlag"));
}

// Change the flag of a bill through this function, so that carFlag and carFlagName stay in step.
// The flag is stored as text, like the other members of a bill.
void setFlag(Json& bill, int flag) {
    bill["carFlag"] = std::to_string(flag);
    bill["carFlagName"] = s(carFlagName(flag));
}

} // namespace

// One line for a log, for example "POST /api/sys/pur/onceWeigh carNo=A1 billId=B1001 -> 0 ..."
// with the message or note at the end. Empty parts are left out together with their space.
QString WeighingBackendSim::Request::line() const {
    QString out = QStringLiteral("POST ") + path;
    if (!summary.isEmpty()) {
        out += QLatin1Char(' ') + summary;
    }
    out += QStringLiteral(" -> ") + QString::number(code);
    if (!msg.isEmpty()) {
        out += QLatin1Char(' ') + msg;
    }
    return out;
}

const std::vector<WeighingBackendSim::Route>& WeighingBackendSim::routes() {
    using W = WeighingBackendSim;
    // Each row holds the path, whether a token is needed, the handler, and the body members that
    // go into the summary line. The calls without a token are login and the organisation list,
    // which come before a token exists, the print time and the picture upload. A new call needs a
    // row here as well as its handler.
    static const std::vector<Route> table = {
        {"/api/sys/login", false, &W::doLogin, {"username", "loginTissueId"}},
        {"/api/sys/getUserTissueList", false, &W::doTissueList, {"username"}},
        {"/api/sys/printTime", false, &W::doPrintTime, {}},
        {"/api/sys/file/upload64Img", false, &W::doUpload, {}},
        {"/api/sys/base/getBaseLoadometerDeliver", true, &W::doDeviceRecord, {"code"}},
        {"/api/sys/base/saveBaseLoadometerDevice", true, &W::doSaveDevice, {"deviceId", "loadometerNo"}},
        {"/api/sys/base/getBaseConfigPage", true, &W::doConfigPage, {}},
        {"/api/sys/getBaseStockPage", true, &W::doStockPage, {"stockGroup", "stockId"}},
        {"/api/sys/getBaseMaterialPage", true, &W::doMaterialPage, {"materialId"}},
        {"/api/sys/pur/isWeigh", true, &W::doIsWeigh, {"code", "type", "stockGroupId"}},
        {"/api/sys/pur/listWeigh", true, &W::doListWeigh, {"carNo", "carNoLike", "carFlagList", "pageNum"}},
        {"/api/sys/pur/onceWeigh", true, &W::doPurOnce, {"carNo", "billId", "carArriveWeightAmount"}},
        {"/api/sys/pur/twiceWeigh", true, &W::doPurTwice, {"carNo", "billId", "carLeaveWeightAmount"}},
        {"/api/sys/sal/firstWeigh", true, &W::doSalFirst, {"carNo", "billId", "carArriveWeightAmount"}},
        {"/api/sys/sal/secondWeigh", true, &W::doSalSecond, {"carNo", "billId", "carLeaveWeightAmount", "stockId"}},
        {"/api/sys/saveBaseCarLog", true, &W::doCarLog, {"carNo", "entryExitFlag", "carLogRemark"}},
        {"/api/sys/stk/saveStkInPurchase", true, &W::doSaveStkIn, {"arrivalBillNo", "totalQuantity"}},
        {"/api/sys/stk/saveStkOutSale", true, &W::doSaveStkOut, {"sourceVoucherCode", "totalQuantity"}},
        {"/api/sys/stk/getStkInPurchasePage", true, &W::doStkInPage, {"arrivalBillNo"}},
        {"/api/sys/stk/getStkOutSalePage", true, &W::doStkOutPage, {"sourceVoucherId"}},
    };
    return table;
}

WeighingBackendSim::WeighingBackendSim() = default;

// The thread must be joined before its std::thread member is destroyed, otherwise the program
// would be terminated; stop() does that.
WeighingBackendSim::~WeighingBackendSim() {
    stop();
}

std::optional<Json> WeighingBackendSim::readScenarioFile(const QString& path, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read ") + path + QStringLiteral(": ") + f.errorString();
        return std::nullopt;
    }
    // The last two arguments turn off exceptions and allow comments in the file. A syntax error
    // therefore comes back as a discarded value, which the next check turns into an error text.
    Json scenario = Json::parse(f.readAll().toStdString(), nullptr, false, true);
    if (scenario.is_discarded() || !scenario.is_object()) {
        *error = path + QStringLiteral(": not a JSON object");
        return std::nullopt;
    }
    return scenario;
}

// Everything is read and checked in local variables first and stored only at the end under the
// lock. A scenario that is refused leaves the running state as it was, and requests never see one
// that is half loaded.
bool WeighingBackendSim::loadScenario(const Json& scenario, QString* error) {
    if (!scenario.is_object()) {
        *error = QStringLiteral("the scenario is not a JSON object");
        return false;
    }
    const auto list = [&](const char* key, Json& into) {
        // A list that is left out counts as empty, but one of the wrong type is an error, so a
        // slip in a scenario file does not pass as "no bills".
        if (!scenario.contains(key)) {
            into = Json::array();
            return true;
        }
        if (!scenario.at(key).is_array()) {
            *error = QStringLiteral("\"%1\" is not a list").arg(QLatin1String(key));
            return false;
        }
        into = Json::array();
        for (const Json& e : scenario.at(key)) {
            if (!e.is_object()) {
                *error = QStringLiteral("an element of \"%1\" is not an object").arg(QLatin1String(key));
                return false;
            }
            into.push_back(asTexts(e));
        }
        return true;
    };
    Json config, stocks, materials, tissues, bills;
    if (!list("config", config) || !list("stocks", stocks) || !list("materials", materials) ||
        !list("tissues", tissues) || !list("bills", bills)) {
        return false;
    }
    const Json loginSpec = scenario.value("login", Json::object());
    const Json device = asTexts(scenario.value("device", Json::object()));
    Login login;
    // The contains() checks here keep the preset value of Login when the scenario does not name
    // the member; a member that is present but empty does replace it.
    if (loginSpec.contains("user")) {
        login.user = field(loginSpec, "user");
    }
    // Lower case here and again in doLogin(), so the hexadecimal digest matches in whichever case
    // either side writes it.
    login.password = field(loginSpec, "password").toLower();
    if (loginSpec.contains("nickName")) {
        login.nickName = field(loginSpec, "nickName");
    }
    if (loginSpec.contains("tissueId")) {
        login.tissueId = field(loginSpec, "tissueId");
    }
    login.tissueName = field(loginSpec, "tissueName");
    if (login.user.isEmpty() || login.password.isEmpty()) {
        *error = QStringLiteral("\"login\" needs \"user\" and \"password\"");
        return false;
    }
    if (field(device, "code").isEmpty()) {
        *error = QStringLiteral("\"device\" needs the station's \"code\"");
        return false;
    }

    int n = 0;
    for (Json& item : config) {
        ++n;
        if (field(item, "configNo").isEmpty()) {
            *error = QStringLiteral("a configuration item without \"configNo\"");
            return false;
        }
        // emplace() adds a member only when the key is absent, so values given by the scenario win
        // and these are just the defaults. The bills below are completed in the same way.
        for (const char* key : {"configName", "configValue2", "configValue3", "note", "tFlag", "tMark"}) {
            item.emplace(key, "");
        }
        item.emplace("id", std::to_string(n));
        item.emplace("createTime", s(now()));
    }
    std::vector<Json> entries;
    n = 0;
    for (Json& bill : bills) {
        ++n;
        const QString code = field(bill, "tableCode");
        // The plate and the table code have no default: the plate is how a truck is found, and the
        // table code decides which weighing calls accept the bill. The error names the bill by its
        // position, counted from 1.
        if (field(bill, "carNo").isEmpty() ||
            (code != QLatin1String("pur_arrival_entry") && code != QLatin1String("sal_order_entry") &&
             code != QLatin1String("base_car_log"))) {
            *error = QStringLiteral("bill %1 needs \"carNo\" and a \"tableCode\" of pur_arrival_entry, "
                                    "sal_order_entry or base_car_log")
                         .arg(n);
            return false;
        }
        bill["carNo"] = s(field(bill, "carNo"));
        bill.emplace("tableName", s(tableName(code)));
        // The defaults are numbered by position in the list. A purchase bill that comes first gets
        // billId "B1001", billNo "PUR20001" and entryId "E1001"; a sales order in second place
        // gets "B1002", "SAL20002" and "E1002".
        bill.emplace("billId", "B" + std::to_string(1000 + n));
        bill.emplace("billNo", s(QStringLiteral("%1%2").arg(code.left(3).toUpper()).arg(20000 + n)));
        bill.emplace("entryId", "E" + std::to_string(1000 + n));
        bill.emplace("billDate", s(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
        bill.emplace("tissueId", s(login.tissueId));
        bill.emplace("tissueName", s(login.tissueName));
        bill.emplace("shipFlag", "0");
        bill.emplace("entryCancelStatus", "0");
        bill.emplace("entryCancelStatusName", "有效");
        bill.emplace("carFlag", "1");
        // Runs after the default "1" was filled in. It lifts a negative flag to 0 and rewrites
        // carFlagName, so a name in the scenario that contradicts the flag does not survive.
        setFlag(bill, std::max(0, carFlag(bill)));
        entries.push_back(bill);
    }

    // The new state replaces the old one in a single locked step. Stock bills, passages and tokens
    // of the previous scenario are dropped, so a station that was logged in gets code 403 on its
    // next call that needs a token. The request records, answer delays, upload count and serial
    // number carry on.
    std::lock_guard lock(m_mutex);
    m_login = login;
    m_device = device;
    m_config = config;
    m_stocks = stocks;
    m_materials = materials;
    m_tissues = tissues;
    m_bills = std::move(entries);
    m_stockIn.clear();
    m_stockOut.clear();
    m_carLog.clear();
    m_tokens.clear();
    return true;
}

bool WeighingBackendSim::start(quint16 port, const QString& address) {
    // Makes a second start() a restart: the old server and its thread are gone before new ones
    // take their place.
    stop();
    m_server = std::make_unique<httplib::Server>();
    m_address = address;
    m_server->set_keep_alive_timeout(2);
    m_server->set_tcp_nodelay(true); // as a back-end answers: no wait for acknowledgements between writes
    // Pictures arrive as base64 text inside the JSON body, so the limit of 64 MiB leaves room for
    // large ones.
    m_server->set_payload_max_length(64 * 1024 * 1024);
    // One handler takes all POST paths and looks them up itself, so that a call to an unknown path
    // is recorded too and not just answered by the library. The path must match a table entry
    // exactly, including case and slashes.
    m_server->Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
        const Route* route = nullptr;
        for (const Route& r : routes()) {
            if (req.path == r.path) {
                route = &r;
            }
        }
        if (route == nullptr) {
            res.status = 404;
            Request record;
            record.path = q(req.path);
            record.code = 404;
            record.msg = QStringLiteral("no such call");
            // An unknown path never reaches serve(), so it is recorded here. Such a record carries
            // no body, summary or times.
            finish(std::move(record));
            return;
        }
        const Answer answer = serve(*route, req.body, req.get_header_value("token"));
        res.status = answer.status;
        res.set_content(answer.json.is_null() ? std::string() : answer.json.dump(), "application/json;charset=UTF-8");
    });
    // Port 0 lets the system choose a free port, and the call returns the one it got. For a fixed
    // port the library only reports success, so the port itself, or -1, is put in its place to
    // give both cases one test.
    const int bound =
        port == 0 ? m_server->bind_to_any_port(s(address)) : (m_server->bind_to_port(s(address), port) ? port : -1);
    if (bound <= 0) {
        std::lock_guard lock(m_mutex);
        m_lastError = QStringLiteral("cannot listen on %1:%2").arg(address).arg(port);
        m_server.reset();
        return false;
    }
    m_port = static_cast<quint16>(bound);
    // The thread works on a plain pointer while m_server keeps the ownership. This holds because
    // stop() joins the thread before it resets m_server.
    httplib::Server* server = m_server.get();
    m_thread = std::thread([server] { server->listen_after_bind(); });
    // Gives the new thread up to 500 times 2 ms, about one second, to enter its loop, so that a
    // stop() soon after start() finds a running server to end.
    for (int i = 0; i < 500 && !server->is_running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The order matters: stop() makes the listening call return, the join waits for it, and only then
// may the server be destroyed. It may be called again or without a start(). A request callback
// must not call it, because the callback runs inside a request that the join would wait for.
void WeighingBackendSim::stop() {
    if (m_server) {
        m_server->stop();
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
    m_server.reset();
}

// Names the port that was really bound, so it is usable after start(0) as well. It has a meaning
// only once start() has succeeded.
QString WeighingBackendSim::url() const {
    return QStringLiteral("http://%1:%2/").arg(m_address).arg(m_port);
}

QString WeighingBackendSim::lastError() const {
    std::lock_guard lock(m_mutex);
    return m_lastError;
}

WeighingBackendSim::Login WeighingBackendSim::login() const {
    std::lock_guard lock(m_mutex);
    return m_login;
}

QString WeighingBackendSim::deviceCode() const {
    std::lock_guard lock(m_mutex);
    return field(m_device, "code");
}

std::optional<Json> WeighingBackendSim::entry(const QString& plate) const {
    std::lock_guard lock(m_mutex);
    const Json* found = nullptr;
    for (const Json& bill : m_bills) {
        // Prefers the first bill of the plate that is still open. A closed one (flag 3 or more) is
        // kept only until another match comes: flags 3, 1, 2 give the second bill, and flags 3, 3
        // give the last. The caller receives a copy that later weighings do not change.
        if (sameText(field(bill, "carNo"), plate.trimmed()) && (found == nullptr || carFlag(*found) >= 3)) {
            found = &bill;
        }
    }
    return found == nullptr ? std::nullopt : std::optional<Json>(*found);
}

std::vector<Json> WeighingBackendSim::entries() const {
    std::lock_guard lock(m_mutex);
    return m_bills;
}

std::vector<Json> WeighingBackendSim::stockInBills() const {
    std::lock_guard lock(m_mutex);
    return m_stockIn;
}

std::vector<Json> WeighingBackendSim::stockOutBills() const {
    std::lock_guard lock(m_mutex);
    return m_stockOut;
}

int WeighingBackendSim::uploadedPictures() const {
    std::lock_guard lock(m_mutex);
    return m_uploads;
}

void WeighingBackendSim::setRequestCallback(std::function<void(const Request&)> callback) {
    std::lock_guard lock(m_mutex);
    m_callback = std::move(callback);
}

std::vector<WeighingBackendSim::Request> WeighingBackendSim::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::vector<WeighingBackendSim::Request> WeighingBackendSim::requests(const QString& path) const {
    std::lock_guard lock(m_mutex);
    std::vector<Request> out;
    // Unlike plates, the path must match exactly, as it stands in the route table.
    std::copy_if(m_requests.begin(), m_requests.end(), std::back_inserter(out),
                 [&](const Request& r) { return r.path == path; });
    return out;
}

void WeighingBackendSim::clearRequests() {
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

bool WeighingBackendSim::waitForRequests(const QString& path, int count, int timeoutMs) const {
    std::unique_lock lock(m_mutex);
    // Records that are already there count too, so a call that came in before the wait is not
    // missed; clearRequests() starts the count afresh. False means that the time ran out. A call
    // is counted when its answer is ready, which is shortly before the station receives it.
    return m_answered.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return std::count_if(m_requests.begin(), m_requests.end(), [&](const Request& r) { return r.path == path; }) >=
               count;
    });
}

// Makes one call slow so that a station's waiting and timeouts can be tried. Zero or a negative
// time removes the delay.
void WeighingBackendSim::setAnswerDelay(const QString& path, int milliseconds) {
    std::lock_guard lock(m_mutex);
    if (milliseconds > 0) {
        m_answerDelays[path] = milliseconds;
    } else {
        m_answerDelays.erase(path);
    }
}

void WeighingBackendSim::finish(Request record) {
    std::function<void(const Request&)> callback;
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(record);
        // The callback is copied under the lock but called after it is released, so it may use
        // requests(), entry() and the other locked methods without blocking itself. It runs on the
        // server's thread that handles the request.
        callback = m_callback;
    }
    m_answered.notify_all();
    if (callback) {
        callback(record);
    }
}

// Runs one call from the text of its body to the recorded answer. The lock is taken twice, once to
// read the delay and once to handle the call, and finish() follows after it is released because it
// locks again.
WeighingBackendSim::Answer WeighingBackendSim::serve(const Route& route, const std::string& text,
                                                     const std::string& token) {
    Request record;
    record.received = std::chrono::steady_clock::now();
    record.path = QLatin1String(route.path);
    Answer answer;
    // Parses without exceptions; a malformed body gives a discarded value, which is answered with
    // 400 below.
    const Json body = Json::parse(text, nullptr, false);
    int delayMs = 0;
    {
        std::lock_guard lock(m_mutex);
        const auto delay = m_answerDelays.find(record.path);
        delayMs = delay != m_answerDelays.end() ? delay->second : 0;
    }
    if (delayMs > 0) {
        // Sleeps without holding the lock, so a delayed call does not hold up other calls or the
        // test that is looking at the state.
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    }
    {
        // Held for the whole handler. The do... methods and their helpers therefore read and
        // change the members freely and must not lock m_mutex themselves. Two calls for the same
        // bill run one after the other, so the second sees the flag set by the first.
        std::lock_guard lock(m_mutex);
        if (body.is_discarded() || !body.is_object()) {
            answer.status = 400;
            answer.json = refusal(400, QStringLiteral("请求参数不是JSON对象"));
        } else if (route.needsToken && std::find(m_tokens.begin(), m_tokens.end(), token) == m_tokens.end()) {
            // Code 403: the station logs in again and sends the call once more.
            answer.json =
                refusal(403, token.empty() ? QStringLiteral("未登录") : QStringLiteral("登录已失效,请重新登录"));
        } else {
            answer = (this->*route.handler)(body);
        }
        if (body.is_object()) {
            Json kept = JsonUtil::masked(body);
            if (route.handler == &WeighingBackendSim::doUpload && kept.contains("code")) {
                // Keeps only the length of the picture text, for example "48000 characters";
                // otherwise the list of requests would hold every uploaded picture.
                kept["code"] = std::to_string(JsonUtil::asText(body.at("code")).size()) + " characters";
            }
            record.body = std::move(kept);
            QStringList parts;
            for (const char* key : route.summaryKeys) {
                // Reads from the masked copy and not from the body, so the summary shows nothing
                // that the record itself hides. Values are cut at 40 characters to keep the line
                // short.
                const QString value = field(record.body, key);
                if (!value.isEmpty()) {
                    parts << QLatin1String(key) + QLatin1Char('=') + value.left(40);
                }
            }
            record.summary = parts.join(QLatin1Char(' '));
        }
        // The code of the JSON answer, not the HTTP status: a refused weighing has HTTP status 200
        // and code 1. A handler's note takes the place of the message because it says more, such
        // as the bill number and weight.
        record.code = static_cast<int>(JsonUtil::integer(answer.json, "code"));
        record.msg = answer.note.isEmpty() ? field(answer.json, "msg") : answer.note;
    }
    record.answered = std::chrono::steady_clock::now();
    finish(std::move(record));
    return answer;
}

// ---------------------------------------------------------------------------
// Login, organisations, print time, pictures

WeighingBackendSim::Answer WeighingBackendSim::doLogin(const Json& body) {
    if (field(body, "username") != m_login.user || field(body, "password").toLower() != m_login.password) {
        return {200, refusal(1, QStringLiteral("用户名或密码错误")), {}};
    }
    std::string token = s(QString::number(QRandomGenerator::system()->generate64(), 16) +
                          QString::number(QRandomGenerator::system()->generate64(), 16));
    m_tokens.push_back(token);
    // Up to 64 logins stay valid side by side. The 65th drops the oldest token, whose holder then
    // gets code 403 and has to log in again.
    if (m_tokens.size() > 64) {
        m_tokens.erase(m_tokens.begin());
    }
    const Json user = {{"username", s(m_login.user)},
                       {"nickName", s(m_login.nickName)},
                       {"loginTissueId", s(m_login.tissueId)},
                       {"loginTissueName", s(m_login.tissueName)}};
    return {200, ok(Json{{"token", token}, {"user", user}}, "登录成功"), QStringLiteral("logged in")};
}

WeighingBackendSim::Answer WeighingBackendSim::doTissueList(const Json& body) {
    if (field(body, "username") != m_login.user) {
        return {200, refusal(1, QStringLiteral("没有该用户")), {}};
    }
    Json list = Json::array();
    for (const Json& t : m_tissues) {
        list.push_back(t);
    }
    Json a = ok(std::move(list));
    // The nickname travels in "msg", where other answers carry their message text, and the
    // organisations are in "data".
    a["msg"] = s(m_login.nickName);
    return {200, a, {}};
}

WeighingBackendSim::Answer WeighingBackendSim::doPrintTime(const Json&) {
    const QString time = now();
    return {200, ok(s(time)), time};
}

WeighingBackendSim::Answer WeighingBackendSim::doUpload(const Json& body) {
    QByteArray text = JsonUtil::asText(body.value("code", Json())).toLatin1();
    // Line breaks and spaces are allowed in base64 text that is sent in lines, but the strict
    // decoding below would stop at them, so they are taken out first.
    text.replace("\r", "").replace("\n", "").replace(" ", "");
    const auto picture = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (text.isEmpty() || !picture || picture.decoded.isEmpty()) {
        return {200, refusal(1, QStringLiteral("图片内容不是base64")), {}};
    }
    // Counted only after the text has decoded to at least one byte. The count also makes the file
    // name: the seventh picture becomes 000007.jpg. Only the count is kept, not the picture.
    ++m_uploads;
    const QString path = QStringLiteral("/upload/%1/%2.jpg")
                             .arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")))
                             .arg(m_uploads, 6, 10, QLatin1Char('0'));
    // The path sits one level deeper than usual, as "data" inside "data".
    return {200, ok(Json{{"data", s(path)}}), QStringLiteral("%1 bytes -> %2").arg(picture.decoded.size()).arg(path)};
}

// ---------------------------------------------------------------------------
// Device record, configuration, base data

WeighingBackendSim::Answer WeighingBackendSim::doDeviceRecord(const Json& body) {
    if (!sameText(field(body, "code"), field(m_device, "code"))) {
        return {200, refusal(1, QStringLiteral("设备未注册: ") + field(body, "code")), {}};
    }
    return {200, ok(m_device), field(m_device, "loadometerNo") + QLatin1Char(' ') + field(m_device, "loadometerName")};
}

WeighingBackendSim::Answer WeighingBackendSim::doSaveDevice(const Json& body) {
    if (!sameText(field(body, "deviceId"), field(m_device, "code"))) {
        return {200, refusal(1, QStringLiteral("设备未注册: ") + field(body, "deviceId")), {}};
    }
    // Only these members can be changed by the station, and only those present in the body; one
    // sent empty clears the stored value. The code is not among them, so the device stays findable
    // under it.
    for (const char* key : {"loadometerNo", "loadometerName", "loadometerPhone", "reprintPassword", "tMark", "commPort",
                            "commParity", "commStopBits"}) {
        if (body.contains(key)) {
            m_device[key] = s(field(body, key));
        }
    }
    return {200, ok(), {}};
}

WeighingBackendSim::Answer WeighingBackendSim::doConfigPage(const Json& body) {
    std::vector<Json> rows(m_config.begin(), m_config.end());
    // No filters here, only paging. The note gives the number of all items, which can be more than
    // the page holds.
    return {200, Sim::page(rows, body, {}), QStringLiteral("%1 items").arg(rows.size())};
}

WeighingBackendSim::Answer WeighingBackendSim::doStockPage(const Json& body) {
    std::vector<Json> rows(m_stocks.begin(), m_stocks.end());
    return {200, Sim::page(rows, body, {"stockId", "stockNo", "stockName", "stockGroup"}), {}};
}

WeighingBackendSim::Answer WeighingBackendSim::doMaterialPage(const Json& body) {
    std::vector<Json> rows(m_materials.begin(), m_materials.end());
    return {200, Sim::page(rows, body, {"materialId", "materialNo", "materialName", "materialGroup"}), {}};
}

// ---------------------------------------------------------------------------
// Bills and weighings

WeighingBackendSim::Answer WeighingBackendSim::doIsWeigh(const Json& body) {
    const QString plate = field(body, "code");
    Json* open = nullptr;
    bool closed = false;
    for (Json& bill : m_bills) {
        if (!sameText(field(bill, "carNo"), plate) || field(bill, "entryCancelStatus") == QLatin1String("1")) {
            continue;
        }
        if (carFlag(bill) >= 3) {
            // Remembered only for the wording of the refusal, which tells a truck that is done
            // apart from one that has no bill.
            closed = true;
        } else if (open == nullptr) {
            open = &bill;
        }
    }
    if (open == nullptr) {
        return {200,
                refusal(1, closed ? QStringLiteral("车号%1的单据已完成过磅").arg(plate)
                                  : QStringLiteral("车号%1没有可过磅的单据").arg(plate)),
                {}};
    }
    return {200, ok(*open),
            QStringLiteral("%1 %2 carFlag %3")
                .arg(field(*open, "tableCode"), field(*open, "billNo"), field(*open, "carFlag"))};
}

WeighingBackendSim::Answer WeighingBackendSim::doListWeigh(const Json& body) {
    std::vector<Json> rows;
    const QString like = field(body, "carNoLike");
    std::vector<int> flags;
    // A missing or empty list sets no limit. With [1, 2] only bills on site remain; the flags are
    // alternatives, while the list, the partial plate and the exact filters of page() must all
    // hold.
    if (body.contains("carFlagList") && body.at("carFlagList").is_array()) {
        for (const Json& f : body.at("carFlagList")) {
            flags.push_back(static_cast<int>(JsonUtil::asInteger(f)));
        }
    }
    for (const Json& bill : m_bills) {
        const bool likeOk = like.isEmpty() || field(bill, "carNo").contains(like, Qt::CaseInsensitive);
        const bool flagOk = flags.empty() || std::find(flags.begin(), flags.end(), carFlag(bill)) != flags.end();
        if (likeOk && flagOk) {
            rows.push_back(bill);
        }
    }
    return {200, Sim::page(rows, body, {"carNo", "carFlag", "tableCode", "billNo", "billId", "entryId"}), {}};
}

// Finds the bill by its id and then checks that type, plate and, if sent, entry agree with it. A
// mismatch ends the search, so the refusal names the real reason. The pointer leads into m_bills:
// it is valid only under the lock and while no bills are added or removed. On nullptr the refusal
// text is set.
Json* WeighingBackendSim::findBill(const Json& body, const char* tableCode, QString* refusal) {
    const QString billId = field(body, "billId");
    const QString plate = field(body, "carNo");
    for (Json& bill : m_bills) {
        if (field(bill, "billId") != billId || billId.isEmpty()) {
            continue;
        }
        if (field(bill, "tableCode") != QLatin1String(tableCode)) {
            *refusal = QStringLiteral("单据%1不是%2").arg(billId, tableName(QLatin1String(tableCode)));
            return nullptr;
        }
        if (!sameText(field(bill, "carNo"), plate)) {
            *refusal = QStringLiteral("车号%1与单据%2的车号不符").arg(plate, billId);
            return nullptr;
        }
        const QString entryId = field(body, "entryId");
        if (!entryId.isEmpty() && entryId != field(bill, "entryId")) {
            *refusal = QStringLiteral("单据%1没有明细%2").arg(billId, entryId);
            return nullptr;
        }
        return &bill;
    }
    *refusal = QStringLiteral("没有找到单据%1").arg(billId);
    return nullptr;
}

WeighingBackendSim::Answer WeighingBackendSim::firstWeighing(const Json& body, const char* tableCode) {
    QString why;
    Json* bill = findBill(body, tableCode, &why);
    if (bill == nullptr) {
        return {200, refusal(1, why), {}};
    }
    // Flags 0 and 1 may be weighed, 2 and above are refused, so a call sent twice cannot overwrite
    // the first weight. All checks come before the first change, so a refused call leaves the bill
    // as it was.
    if (carFlag(*bill) >= 2) {
        return {200, refusal(1, QStringLiteral("单据%1已一次过磅,不能重复过磅").arg(field(*bill, "billNo"))), {}};
    }
    const double weight = NumberFormat::toDouble(field(body, "carArriveWeightAmount"));
    if (weight <= 0) {
        return {200, refusal(1, QStringLiteral("一次过磅重量必须大于0")), {}};
    }
    Json& b = *bill;
    // Members that the body lacks are stored as empty text, so the four are present afterwards in
    // any case.
    for (const char* key : {"carArriveWeightAmount", "carArriveNo", "carArriveMachine", "carArriveImage"}) {
        b[key] = s(field(body, key));
    }
    const QString time = now();
    b["carArriveWeightTime"] = s(time);
    // The arrival time may already be known from the scenario and is then kept; the time of
    // weighing is set regardless.
    if (field(b, "carArriveTime").isEmpty()) {
        b["carArriveTime"] = s(time);
    }
    b["sortDate"] = s(time);
    setFlag(b, 2);
    return {200, ok(b), QStringLiteral("%1 first weighing %2 t, carFlag 2").arg(field(b, "billNo"), tonnes(weight))};
}

WeighingBackendSim::Answer WeighingBackendSim::secondWeighing(const Json& body, const char* tableCode) {
    QString why;
    Json* bill = findBill(body, tableCode, &why);
    if (bill == nullptr) {
        return {200, refusal(1, why), {}};
    }
    const int flag = carFlag(*bill);
    // Exactly 2 is required, as the net weight needs a first weight. The message tells a finished
    // bill from one that was not weighed yet.
    if (flag != 2) {
        return {200,
                refusal(1, flag > 2 ? QStringLiteral("单据%1已完成过磅").arg(field(*bill, "billNo"))
                                    : QStringLiteral("单据%1还没有一次过磅").arg(field(*bill, "billNo"))),
                {}};
    }
    const double second = NumberFormat::toDouble(field(body, "carLeaveWeightAmount"));
    if (second <= 0) {
        return {200, refusal(1, QStringLiteral("二次过磅重量必须大于0")), {}};
    }
    Json& b = *bill;
    const double first = NumberFormat::toDouble(field(b, "carArriveWeightAmount"));
    for (const char* key : {"carLeaveWeightAmount", "carLeaveNo", "carLeaveMachine", "carLeaveImage"}) {
        b[key] = s(field(body, key));
    }
    for (const char* key :
         {"stockId", "stockName", "stockGroupId", "stockGroupName", "transportType", "transportFee"}) {
        // Here an empty value does not count, unlike the weighing members above: a station that
        // sends no stock or transport data leaves what the bill already has.
        if (!field(body, key).isEmpty()) {
            b[key] = s(field(body, key));
        }
    }
    const QString time = now();
    b["carLeaveWeightTime"] = s(time);
    b["carLeaveTime"] = s(time);
    b["sortDate"] = s(time);
    // The larger weight is the gross one, whichever came first. A delivery that arrives with 49.5
    // t and leaves with 15.2 t, and a sale that arrives with 15.2 t and leaves with 49.5 t, both
    // give gross 49.5, tare 15.2 and net 34.3.
    const double gross = std::max(first, second);
    const double tare = std::min(first, second);
    b["grossWeight"] = b["carGrossWeight"] = s(tonnes(gross));
    b["tareWeight"] = b["carTareWeight"] = s(tonnes(tare));
    b["netWeight"] = b["carNetWeight"] = s(tonnes(gross - tare));
    setFlag(b, 3);
    // A copy, so that the members added below go into the answer without being stored in the bill.
    // The source ids are what doSaveStkOut() later looks up the order by.
    Json data = b;
    data["sourceVoucherId"] = b.value("billId", "");
    data["sourceVoucherEntryId"] = b.value("entryId", "");
    data["billRemark"] = s(field(b, "billRemark"));
    return {200, ok(data),
            QStringLiteral("%1 second weighing %2 t, net %3 t, carFlag 3")
                .arg(field(b, "billNo"), tonnes(second), tonnes(gross - tare))};
}

// The purchase and sales calls differ only in the table code, which makes findBill() refuse a bill
// of the other kind.
WeighingBackendSim::Answer WeighingBackendSim::doPurOnce(const Json& body) {
    return firstWeighing(body, "pur_arrival_entry");
}
WeighingBackendSim::Answer WeighingBackendSim::doPurTwice(const Json& body) {
    return secondWeighing(body, "pur_arrival_entry");
}
WeighingBackendSim::Answer WeighingBackendSim::doSalFirst(const Json& body) {
    return firstWeighing(body, "sal_order_entry");
}
WeighingBackendSim::Answer WeighingBackendSim::doSalSecond(const Json& body) {
    return secondWeighing(body, "sal_order_entry");
}

WeighingBackendSim::Answer WeighingBackendSim::doCarLog(const Json& body) {
    const QString plate = field(body, "carNo");
    for (Json& bill : m_bills) {
        if (field(bill, "tableCode") != QLatin1String("base_car_log") || !sameText(field(bill, "carNo"), plate)) {
            continue;
        }
        Json passage = asTexts(body);
        // The serial number is shared with the stock bills, so a passage CL1 may be followed by a
        // stock bill SI2.
        passage["id"] = "CL" + std::to_string(++m_serial);
        passage["logTime"] = s(now());
        m_carLog.push_back(passage);
        // A vehicle-log entry stays open: it records every passage of the car.
        const bool in = field(body, "entryExitFlag") == QLatin1String("1");
        // Entering sets the flag to 1, and any other value of entryExitFlag sets 0. The flag
        // therefore never reaches 3 here, and doIsWeigh() keeps finding the entry.
        setFlag(bill, in ? 1 : 0);
        return {200, ok(Json{{"id", passage["id"]}}),
                QStringLiteral("passage %1 (%2)")
                    .arg(q(passage["id"].get<std::string>()), in ? QStringLiteral("in") : QStringLiteral("out"))};
    }
    return {200, refusal(1, QStringLiteral("车号%1没有进出登记").arg(plate)), {}};
}

// ---------------------------------------------------------------------------
// Stock bills

WeighingBackendSim::Answer WeighingBackendSim::doSaveStkIn(const Json& body) {
    const QString arrival = field(body, "arrivalBillNo");
    const Json* bill = nullptr;
    for (const Json& b : m_bills) {
        if (field(b, "tableCode") == QLatin1String("pur_arrival_entry") && field(b, "billNo") == arrival &&
            !arrival.isEmpty()) {
            bill = &b;
        }
    }
    // The delivery is looked up by its bill number and must have both weighings behind it, which
    // flag 3 stands for.
    if (bill == nullptr || carFlag(*bill) < 3) {
        return {200, refusal(1, QStringLiteral("送货单%1没有完成过磅").arg(arrival)), {}};
    }
    // One stock bill for each delivery: a repeated call is refused and adds no second one.
    for (const Json& r : m_stockIn) {
        if (field(r, "arrivalBillNo") == arrival) {
            return {200, refusal(1, QStringLiteral("送货单%1已生成采购入库单").arg(arrival)), {}};
        }
    }
    // Takes over the body as sent, with its own JSON types, and then sets the id, number and time,
    // replacing any that the station sent.
    Json record = body;
    record["billId"] = "SI" + std::to_string(++m_serial);
    // The number is made of a prefix, the day and a four-digit count, so the first bill ends in
    // 0001. The count goes by all bills since the scenario was loaded and does not restart with a
    // new day.
    record["billNo"] = s(QStringLiteral("CGRK%1%2")
                             .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")))
                             .arg(m_stockIn.size() + 1, 4, 10, QLatin1Char('0')));
    record["createTime"] = s(now());
    m_stockIn.push_back(record);
    return {200, ok(Json{{"billId", record["billId"]}, {"billNo", record["billNo"]}}),
            QStringLiteral("stock-in bill ") + q(record["billNo"].get<std::string>())};
}

WeighingBackendSim::Answer WeighingBackendSim::doSaveStkOut(const Json& body) {
    // Sales orders are looked up by billId, whereas deliveries above go by billNo; the check for
    // an existing stock bill uses the same key.
    const QString order = field(body, "sourceVoucherId");
    const Json* bill = nullptr;
    for (const Json& b : m_bills) {
        if (field(b, "tableCode") == QLatin1String("sal_order_entry") && field(b, "billId") == order &&
            !order.isEmpty()) {
            bill = &b;
        }
    }
    if (bill == nullptr || carFlag(*bill) < 3) {
        return {200, refusal(1, QStringLiteral("提货单%1没有完成过磅").arg(order)), {}};
    }
    for (const Json& r : m_stockOut) {
        if (field(r, "sourceVoucherId") == order) {
            return {200, refusal(1, QStringLiteral("提货单%1已生成销售出库单").arg(field(*bill, "billNo"))), {}};
        }
    }
    Json record = body;
    record["billId"] = "SO" + std::to_string(++m_serial);
    record["billNo"] = s(QStringLiteral("XSCK%1%2")
                             .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")))
                             .arg(m_stockOut.size() + 1, 4, 10, QLatin1Char('0')));
    record["createTime"] = s(now());
    m_stockOut.push_back(record);
    return {200, ok(Json{{"billId", record["billId"]}, {"billNo", record["billNo"]}}),
            QStringLiteral("stock-out bill ") + q(record["billNo"].get<std::string>())};
}

WeighingBackendSim::Answer WeighingBackendSim::doStkInPage(const Json& body) {
    // Works directly on the stored list, which is possible because serve() holds the lock.
    // Filtering by arrivalBillNo shows whether a delivery already has its stock bill.
    return {200, Sim::page(m_stockIn, body, {"arrivalBillNo", "billId", "billNo"}), {}};
}

WeighingBackendSim::Answer WeighingBackendSim::doStkOutPage(const Json& body) {
    return {200, Sim::page(m_stockOut, body, {"sourceVoucherId", "billId", "billNo"}), {}};
}

} // namespace Sim
