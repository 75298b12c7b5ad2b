/*
 * Directs the static settings of UnitPelta2 to the base class's loopback server and supplies the
 * login reply and path list. Those settings are shared by the whole program, so two such fakes
 * alive together would leave the client pointed at the later one.
 */
#include "tests/fakes/FakePelta2Backend.h"

#include "transfer/UnitPelta2.h"

const std::vector<std::string>& FakePelta2Backend::Paths() {
    static const std::vector<std::string> paths = {
        LoginPath,
        "/api/sys/saveReceiptSale",
        "/api/sys/updateReceiptSale",
        "/api/sys/getReceiptSale",
        "/api/sys/getReceiptSalePage",
        "/api/sys/getNfcMaterialPage",
        "/api/sys/updateNfcMaterial",
        "/api/sys/getWhDeliverPage",
        "/api/sys/getWhDeliver",
        "/api/sys/arrive_weigh",
        "/api/sys/leave_weigh",
        "/api/sys/getWhDeliverDetail",
        "/api/sys/getWhDeliverDetailPage",
        "/api/sys/inside/getWhInsideWeigh",
        "/api/sys/inside/getWhInsideWeighPage",
        "/api/sys/inside/arrive",
        "/api/sys/inside/leave",
    };
    return paths;
}

// The first base argument, "data", is the same field name under which loginAnswer() nests the
// token, so the two must change together.
FakePelta2Backend::FakePelta2Backend() : FakeFurtherBackend("data", LoginPath, loginAnswer()) {
    UnitPelta2::ServerUrl = m_server.url();
    UnitPelta2::LoginUser = UnitPelta2::DefaultLoginUser;
    UnitPelta2::LoginPwd = Password;
    UnitPelta2::Token.clear();
    UnitPelta2::TokenExpire = QDateTime();
    UnitPelta2::TokenMinutes = 30;
}

std::string FakePelta2Backend::loginAnswer() {
    return R"({"code":0,"msg":"登录成功","data":{"user":{"username":"Admin"},"token":")" + Token + R"("}})";
}
