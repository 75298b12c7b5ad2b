#pragma once
// The weighing records of a fake weighing back-end, kept in memory: a first
// weighing saved is found by the next open-weighing query of its plate, a
// second weighing completes it, a link code is stored. The detail lines of a
// weighing are the test's to set. Each call can be made to lose its answer
// (the record is stored, the client hears nothing or an error).
//
//   FakeWeighingBackend backend;
//   WeighingRecordStore store(backend.server());
//   store.loseNext("/api/sys/saveBaseWeight", WeighingRecordStore::Lost::Never);
//   ... the code under test ...
//   store.records()            // every record, oldest first
//
// Thread-safe: the server answers on its own threads.

#include "tests/fakes/FakeHttpServer.h"

#include <QString>

#include <map>
#include <memory>
#include <string>
#include <vector>

class WeighingRecordStore final {
public:
    // One record as the back-end keeps it: key -> text.
    using Record = std::map<std::string, std::string>;

    enum class Lost {
        None,
        Never,       // the request is carried out and never answered
        ServerError, // carried out, then answered with status 500
    };

    explicit WeighingRecordStore(FakeHttpServer& server);

    // The next request to the path is carried out and its answer lost.
    void loseNext(const std::string& path, Lost how);
    // The next request to the path is refused with code 1 and nothing is stored.
    void refuseNext(const std::string& path);
    // Detail lines (JSON objects) answered for a weighing's arriveNo.
    void setDetailLines(const std::string& arriveNo, const std::string& jsonArray);
    // A record as if saved earlier (its id is given when missing).
    std::string add(Record record);

    std::vector<Record> records() const;
    // The records of a plate, oldest first.
    std::vector<Record> recordsOf(const std::string& carNo) const;
    int saves() const;
    int updates() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// A field of a stored record; "" when it was never set.
inline std::string field(const WeighingRecordStore::Record& r, const std::string& key) {
    const auto it = r.find(key);
    return it == r.end() ? std::string() : it->second;
}
