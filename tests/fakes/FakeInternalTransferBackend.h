#pragma once
// The internal-transfer back-end on loopback, with the station's client
// pointed at it: logins at "/sso/login" succeed with Client and Token, every
// other path is the test's to script (each path of the back-end is listed in
// Paths), and every request is recorded.
//
//   FakeInternalTransferBackend backend;   // sets UnitInternalTransfer's address and login; no token yet
//   backend.answer("/api/weigh/arrive_weigh", R"({"id":"9","weighNo":"W1"})");   //
//   {"code":"0","msg":"成功","result":…} backend.server().on("/api/weigh/list",
//   FakeHttpServer::Reply::withStatus(500));
//   ... call the code under test ...
//   backend.lastBody("/api/weigh/arrive_weigh")   // the parsed body of the last request to that path
//   backend.logins()
//
// The client's program-wide state is reset when the fake is made, so tests do
// not see each other's login.

#include "tests/fakes/FakeFurtherBackend.h"

#include <QString>

#include <string>
#include <vector>

class FakeInternalTransferBackend final : public FakeFurtherBackend {
public:
    static inline const QString Password = QStringLiteral("3f5e1c0b9a8d7e6f5a4b3c2d1e0f9a8b");
    static inline const std::string Client = "cli-4d2e81";
    static inline const std::string Token = "tok-it-9c07a3";
    static inline const std::string LoginPath = "/sso/login";
    // Every path the client posts to.
    static const std::vector<std::string>& Paths();

    FakeInternalTransferBackend();

    // The answer of a successful login with the fake's client and token.
    static std::string loginAnswer();
};
