/*
 * Scripts a fake HTTP server with JSON envelopes under a configurable payload key and reads
 * recorded request bodies back as JSON.
 */
#include "tests/fakes/FakeFurtherBackend.h"

FakeFurtherBackend::FakeFurtherBackend(std::string payloadKey, std::string loginPath, const std::string& loginAnswer)
    : m_payloadKey(std::move(payloadKey)), m_loginPath(std::move(loginPath)) {
    m_server.on(m_loginPath, loginAnswer);
}

void FakeFurtherBackend::answer(const std::string& path, const std::string& payload, const std::string& code,
                                const std::string& msg) {
    // The code brings its own quotes, the message gets them here: key "result" and payload [1]
    // give {"code":"0","msg":"成功","result":[1]}.
    m_server.on(path, R"({"code":)" + code + R"(,"msg":")" + msg + R"(",")" + m_payloadKey + R"(":)" + payload + "}");
}

JsonUtil::Json FakeFurtherBackend::lastBody(const std::string& path) const {
    const JsonUtil::ParseResult r = JsonUtil::parse(m_server.last(path).text());
    return r.ok ? r.value : JsonUtil::Json();
}
