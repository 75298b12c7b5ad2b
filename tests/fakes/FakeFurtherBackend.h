#pragma once
// What the fakes of the two further back-ends share: a fake HTTP server on
// loopback whose paths the test scripts with the back-end's envelope
// {"code", "msg", <payload>}, recording every request.

#include "foundation/JsonUtil.h"
#include "tests/fakes/FakeHttpServer.h"

#include <string>

class FakeFurtherBackend {
public:
    FakeHttpServer& server() { return m_server; }
    // Scripts path with the envelope {"code": code, "msg": msg, <payload>: payload}
    // (code and payload as JSON texts).
    void answer(const std::string& path, const std::string& payload, const std::string& code = "\"0\"",
                const std::string& msg = "成功");
    int logins() const { return m_server.count(m_loginPath); }
    // The body of the last request to path as JSON (null when none came or it is no JSON).
    JsonUtil::Json lastBody(const std::string& path) const;

protected:
    FakeFurtherBackend(std::string payloadKey, std::string loginPath, const std::string& loginAnswer);
    ~FakeFurtherBackend() = default;

    FakeHttpServer m_server;

private:
    std::string m_payloadKey;
    std::string m_loginPath;
};
