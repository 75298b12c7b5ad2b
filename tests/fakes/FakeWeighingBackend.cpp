/*
 * Scripts a loopback HTTP server with canned JSON replies and points the client's static settings
 * at it. Construction registers the login and print-time replies, then sets the address and user
 * and clears token, expiry and names, so build the fake before the client code that is to use it.
 * The two station methods add further paths on request.
 */
#include "tests/fakes/FakeWeighingBackend.h"

#include "backend/UnitOrvane.h"
#include "foundation/JsonUtil.h"

FakeWeighingBackend::FakeWeighingBackend() : FakeWeighingBackend(0) {}

FakeWeighingBackend::FakeWeighingBackend(int port) : m_server(port) {
    m_server.on("/api/sys/login", loginAnswer());
    m_server.on("/api/sys/printTime", R"({"code":0,"msg":"ok","data":")" + PrintTime + R"("})");
    UnitOrvane::PlatformUrl = m_server.url();
    UnitOrvane::LoginUser = QStringLiteral("Admin");
    UnitOrvane::LoginTissueId.clear();
    UnitOrvane::LoginTissueName.clear();
    UnitOrvane::LoginPwd = Password;
    UnitOrvane::Token.clear();
    UnitOrvane::TokenExpire = QDateTime();
    UnitOrvane::NickName.clear();
    UnitOrvane::ReprintPwd = UnitOrvane::DefaultReprintPwd;
}

std::string FakeWeighingBackend::loginAnswer() {
    return R"({"code":0,"msg":"ok","data":{"token":")" + Token +
           R"(","user":{"nickName":"管理员","loginTissueId":7,"loginTissueName":"一厂"}}})";
}

void FakeWeighingBackend::answerStationStart(const std::string& configList) {
    m_server.on("/api/sys/base/getBaseLoadometerDeliver",
                R"({"code":0,"msg":"ok","data":{"loadometerNo":"A001","loadometerName":"东门地磅",
                    "commPort":"0","commStopBits":"0","commParity":"0.2","tMark":"0"}})");
    // configList is pasted in unquoted, so it has to be a complete JSON array: "[]" gives
    // {"list":[]}.
    m_server.on("/api/sys/base/getBaseConfigPage", R"({"code":0,"data":{"list":)" + configList + "}}");
    m_server.on("/api/sys/getBaseStockPage", R"({"code":0,"data":{"list":[]}})");
}

void FakeWeighingBackend::answerArrivalForEveryPlate() {
    // Built per request: the plate comes from the "code" field of the request body and goes back
    // as carNo, so each lane gets its own plate.
    m_server.on("/api/sys/pur/isWeigh", [](const FakeHttpServer::Recorded& r) {
        const std::string plate = JsonUtil::text(JsonUtil::parse(r.text()).value, "code").toStdString();
        return FakeHttpServer::Reply::json(R"({"code":0,"msg":"ok","data":{"carNo":")" + plate +
                                           R"(","carFlag":"1","tableCode":"pur_arrival_entry","entryId":"E1","billId":"B1"}})");
    });
}
