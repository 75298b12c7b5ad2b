#pragma once
// The phase-2 back-end on loopback, with the station's client pointed at it:
// logins at "/api/sys/login" succeed with a token in `data`, every other path
// is the test's to script (each path of the back-end is listed in Paths),
// and every request is recorded.
//
//   FakePelta2Backend backend;   // sets UnitPelta2's address and login; no token yet
//   backend.answer("/api/sys/inside/arrive", R"({"id":"9","inWeighNo":"N1"})");   // {"code":"0","msg":"成功","data":…}
//   backend.server().on("/api/sys/getWhDeliver", FakeHttpServer::Reply::withStatus(500));
//   ... call the code under test ...
//   backend.lastBody("/api/sys/inside/arrive")   // the parsed body of the last request to that path
//
// The client's program-wide state is reset when the fake is made, so tests do
// not see each other's login.

#include "tests/fakes/FakeFurtherBackend.h"

#include <QString>

#include <string>
#include <vector>

class FakePelta2Backend final : public FakeFurtherBackend {
public:
    static inline const QString Password = QStringLiteral("9d1c7e2b4a6f8e0d3c5b7a9e1f2d4c6b");
    static inline const std::string Token = "tok-p2-5e18b7";
    static inline const std::string LoginPath = "/api/sys/login";
    // Every path the client posts to.
    static const std::vector<std::string>& Paths();

    FakePelta2Backend();

    // The answer of a successful login with the fake's token.
    static std::string loginAnswer();
};
