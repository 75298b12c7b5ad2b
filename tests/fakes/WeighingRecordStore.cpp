/*
 * Serves the weighing requests of a fake back-end from one shared State. The constructor registers
 * a handler for each path, wrapped by route, which parses the body, applies a pending refusal,
 * runs the handler and then drops the answer if asked. A saved record is open with tFlag "1" until
 * an update completes it with "2", and the page query finds it in either state. Handlers and the
 * test's own calls take the same mutex, since they run on different threads.
 */
#include "tests/fakes/WeighingRecordStore.h"

#include <nlohmann/json.hpp>

#include <mutex>

using Json = nlohmann::ordered_json;

// The handlers and byId expect the mutex to be held already. It is not recursive, so a handler
// must not call the store's public methods. The lose and refuse entries are keyed by path and used
// up by one request.
struct WeighingRecordStore::State {
    mutable std::mutex mutex;
    std::vector<Record> records;
    std::map<std::string, Lost> lose;
    std::map<std::string, bool> refuse;
    std::map<std::string, std::string> details;
    int nextId = 1;
    int saves = 0;
    int updates = 0;

    // The pointer goes into the records vector and is good only until the next push_back. A
    // request without an id looks for "" and finds nothing, because save and add both give each
    // record an id.
    Record* byId(const std::string& id) {
        for (Record& r : records) {
            if (r["id"] == id) {
                return &r;
            }
        }
        return nullptr;
    }
};

namespace {

const std::string kSave = "/api/sys/saveBaseWeight";
const std::string kUpdate = "/api/sys/updateBaseWeight";
const std::string kExternal = "/api/sys/updateExternalCode";
const std::string kPage = "/api/sys/getBaseWeightPage";
const std::string kDetail = "/api/sys/getBaseWeightDetailPage";
const std::string kTime = "2026-12-15 10:00:00";
const std::string kLeaveTime = "2026-12-15 10:20:00";

std::string text(const Json& body, const char* key) {
    const auto it = body.find(key);
    if (it == body.end() || it->is_null()) {
        return {};
    }
    // Other types are kept as their JSON text, so a number 1 in a query matches a stored "1".
    // Missing and null both become "".
    return it->is_string() ? it->get<std::string>() : it->dump();
}

Json toJson(const WeighingRecordStore::Record& r) {
    Json o = Json::object();
    for (const auto& [k, v] : r) {
        o[k] = v;
    }
    return o;
}

FakeHttpServer::Reply ok(const Json& data) {
    return FakeHttpServer::Reply::json(Json{{"code", 0}, {"msg", "ok"}, {"data", data}}.dump());
}

FakeHttpServer::Reply refused() {
    return FakeHttpServer::Reply::json(R"({"code":1,"msg":"refused"})");
}

} // namespace

WeighingRecordStore::WeighingRecordStore(FakeHttpServer& server) : m_state(std::make_shared<State>()) {
    // Handlers keep only a weak reference, so a server that outlives the store answers 503 and
    // does not keep the records alive.
    std::weak_ptr<State> weak = m_state;
    // Runs the request on the store; the answer is lost when asked.
    const auto route = [weak](const std::string& path,
                              std::function<FakeHttpServer::Reply(State&, const Json&)> serve) {
        return [weak, path, serve](const FakeHttpServer::Recorded& req) {
            const std::shared_ptr<State> s = weak.lock();
            if (!s) {
                return FakeHttpServer::Reply::withStatus(503);
            }
            // With exceptions off, bad JSON comes back as a discarded value. Such a request is
            // refused before the refuse and lose entries are looked at, so it does not use them
            // up.
            Json body = Json::parse(req.body, nullptr, false);
            if (body.is_discarded() || !body.is_object()) {
                return refused();
            }
            std::lock_guard<std::mutex> lock(s->mutex);
            // Comes before the handler, so nothing is stored or counted. A loss pending on the
            // same path is left for the following request.
            if (s->refuse[path]) {
                s->refuse[path] = false;
                return refused();
            }
            // The handler runs before the loss is applied: that is what leaves the record stored
            // while the client hears nothing or gets an error.
            FakeHttpServer::Reply reply = serve(*s, body);
            const Lost lost = s->lose[path];
            s->lose[path] = Lost::None;
            if (lost == Lost::Never) {
                return FakeHttpServer::Reply::never();
            }
            if (lost == Lost::ServerError) {
                return FakeHttpServer::Reply::withStatus(500);
            }
            return reply;
        };
    };

    server.on(kSave, route(kSave, [](State& s, const Json& b) {
                  ++s.saves;
                  Record r;
                  // Absent keys are stored as "", so each saved record has all of these fields;
                  // recordsOf relies on that for carNo.
                  for (const char* k : {"carNo", "arriveSerial", "arriveType", "arriveImage", "loadometerNo1",
                                        "loadometerName1", "nfcId", "nfcUuid", "note", "tFlag", "leaveSerial",
                                        "leaveWeighAmount", "leaveImage", "loadometerNo2", "loadometerName2"}) {
                      r[k] = text(b, k);
                  }
                  // The request spells this key with a small w and the record with a capital W, so
                  // it cannot go through the loop above.
                  r["arriveWeighAmount"] = text(b, "arriveweighAmount");
                  // One number serves the whole record: the first save gives id W1 and arriveNo
                  // A1, and leaveNo L1 if it is already complete. The counter is shared with add.
                  const std::string n = std::to_string(s.nextId++);
                  r["id"] = "W" + n;
                  r["arriveNo"] = "A" + n;
                  r["arriveTime"] = kTime;
                  r["arriveWeighTime"] = kTime;
                  // A record sent with "2" is complete in a single call and gets its leave number
                  // and times here. Whatever else was sent becomes "1", open for an update.
                  if (r["tFlag"] == "2") {
                      r["leaveNo"] = "L" + n;
                      r["leaveWeighTime"] = kTime;
                      r["leaveTime"] = kTime;
                  } else {
                      r["tFlag"] = "1";
                  }
                  s.records.push_back(r);
                  return ok(toJson(r));
              }));
    server.on(kUpdate, route(kUpdate, [](State& s, const Json& b) {
                  ++s.updates;
                  Record* r = s.byId(text(b, "id"));
                  // Only an open record can be completed. A client that repeats an update whose
                  // answer was lost is therefore refused, though updates still counts the attempt.
                  if (r == nullptr || (*r)["tFlag"] != "1") {
                      return refused();
                  }
                  (*r)["leaveSerial"] = text(b, "leaveSerial");
                  (*r)["leaveWeighAmount"] = text(b, "leaveweighAmount");
                  (*r)["arriveType"] = text(b, "arriveType");
                  (*r)["loadometerNo2"] = text(b, "loadometerNo2");
                  (*r)["loadometerName2"] = text(b, "loadometerName2");
                  (*r)["leaveImage"] = text(b, "leaveImage");
                  // An empty code is skipped so that one stored earlier through kExternal survives
                  // the second weighing.
                  if (!text(b, "externalCode").empty()) {
                      (*r)["externalCode"] = text(b, "externalCode");
                  }
                  (*r)["leaveNo"] = "L" + (*r)["id"].substr(1);
                  (*r)["leaveWeighTime"] = kLeaveTime;
                  (*r)["leaveTime"] = kLeaveTime;
                  (*r)["tFlag"] = "2";
                  // Answers with the record after the change, so the client sees the leave number
                  // derived from the id, for example L3 for W3.
                  return ok(toJson(*r));
              }));
    server.on(kExternal, route(kExternal, [](State& s, const Json& b) {
                  Record* r = s.byId(text(b, "id"));
                  if (r == nullptr) {
                      return refused();
                  }
                  (*r)["externalCode"] = text(b, "externalCode");
                  return ok(Json::object());
              }));
    server.on(kPage, route(kPage, [](State& s, const Json& b) {
                  Json list = Json::array();
                  // Walks backwards so that the newest record comes first in the list.
                  for (auto it = s.records.rbegin(); it != s.records.rend(); ++it) {
                      bool match = true;
                      for (const char* k : {"id", "carNo", "arriveSerial", "arriveType", "nfcUuid", "nfcId", "tFlag",
                                            "leaveSerial", "externalCode"}) {
                          const std::string want = text(b, k);
                          // An empty or missing key is no filter, so a body of {} lists all
                          // records. A filter with a value rejects a record that lacks the field.
                          if (want.empty()) {
                              continue;
                          }
                          const auto field = it->find(k);
                          if (field == it->end() || field->second != want) {
                              match = false;
                          }
                      }
                      if (match) {
                          list.push_back(toJson(*it));
                      }
                  }
                  // The list is not paged: it holds all matches, and total is its length.
                  return ok(Json{{"list", list}, {"total", list.size()}});
              }));
    server.on(kDetail, route(kDetail, [](State& s, const Json& b) {
                  const auto it = s.details.find(text(b, "arriveNo"));
                  // The text is parsed only here, on each request, so setDetailLines has to be
                  // given a valid JSON array. An unknown arriveNo gets an empty list.
                  Json list = it == s.details.end() ? Json::array() : Json::parse(it->second);
                  return ok(Json{{"list", list}, {"total", list.size()}});
              }));
}

// Stays pending until a request to this path has been carried out. A later call replaces it, and
// Lost::None cancels it.
void WeighingRecordStore::loseNext(const std::string& path, Lost how) {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->lose[path] = how;
}

void WeighingRecordStore::refuseNext(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    // A flag, not a count: two calls before a request still refuse only one.
    m_state->refuse[path] = true;
}

void WeighingRecordStore::setDetailLines(const std::string& arriveNo, const std::string& jsonArray) {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->details[arriveNo] = jsonArray;
}

// Gives an arriveNo only along with a new id; a record that brings its own id keeps its arriveNo
// as passed. The saves counter is not raised.
std::string WeighingRecordStore::add(Record record) {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    if (record["id"].empty()) {
        const std::string n = std::to_string(m_state->nextId++);
        record["id"] = "W" + n;
        if (record["arriveNo"].empty()) {
            record["arriveNo"] = "A" + n;
        }
    }
    if (record["tFlag"].empty()) {
        record["tFlag"] = "1";
    }
    m_state->records.push_back(record);
    return record["id"];
}

std::vector<WeighingRecordStore::Record> WeighingRecordStore::records() const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->records;
}

std::vector<WeighingRecordStore::Record> WeighingRecordStore::recordsOf(const std::string& carNo) const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    std::vector<Record> out;
    for (const Record& r : m_state->records) {
        // Throws when a record has no carNo, so records passed to add need one before this is
        // called.
        if (r.at("carNo") == carNo) {
            out.push_back(r);
        }
    }
    return out;
}

int WeighingRecordStore::saves() const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->saves;
}

int WeighingRecordStore::updates() const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->updates;
}
