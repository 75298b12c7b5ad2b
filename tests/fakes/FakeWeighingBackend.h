#pragma once
// The weighing back-end on loopback, with the station's client pointed at it:
// logins succeed with Token, the print time is PrintTime, every other path is
// the test's to script through server().
//
//   FakeWeighingBackend backend;               // sets UnitOrvane::PlatformUrl, user, password; no token yet
//   backend.server().on("/api/sys/pur/isWeigh", R"({"code":0,"data":{...}})");
//   ... call the code under test ...
//   backend.server().last("/api/sys/pur/isWeigh").text()
//   backend.logins()                            // how often the client logged in
//
// The client's program-wide state (address, login, token, operator password)
// is reset when the fake is made, so tests do not see each other's login.

#include "tests/fakes/FakeHttpServer.h"

#include <QString>

#include <string>

class FakeWeighingBackend final {
public:
    // The stored login password the client sends and the token the fake issues.
    static inline const QString Password = QStringLiteral("e10adc3949ba59abbe56e057f20f883e");
    static inline const std::string Token = "tok-5f1e9a77c2";
    static inline const std::string PrintTime = "2026-12-15 10:00:00";

    FakeWeighingBackend();
    // The same on that loopback port: a back-end that comes back where it was.
    explicit FakeWeighingBackend(int port);

    FakeHttpServer& server() { return m_server; }
    // The answer of a successful login with the fake's token and user.
    static std::string loginAnswer();
    // Number of login requests so far.
    int logins() const { return m_server.count("/api/sys/login"); }

    // What a main screen loads when it starts: the device record of weighbridge
    // A001, the configuration items (a JSON list) and no warehouse.
    void answerStationStart(const std::string& configList = "[]");
    // Every plate's look-up finds a purchase arrival bill at its first weighing.
    void answerArrivalForEveryPlate();

private:
    FakeHttpServer m_server;
};
