/*
 * Points the static settings of UnitInternalTransfer at the loopback server of the base class and
 * supplies the login reply and the path list. Constructing the fake overwrites program-wide state,
 * so it must exist before the code under test makes its first request. Nothing in this class puts
 * the former values back.
 */
#include "tests/fakes/FakeInternalTransferBackend.h"

#include "transfer/UnitInternalTransfer.h"

const std::vector<std::string>& FakeInternalTransferBackend::Paths() {
    static const std::vector<std::string> paths = {
        LoginPath,
        "/api/weigh/list",
        "/api/consignor/row_class/list",
        "/api/weigh/select_consignor",
        "/api/weigh/arrive_weigh",
        "/api/weigh/leave_weigh",
        "/api/access/list",
        "/api/nfc/getNFCList",
        "/api/nfc/getAllNFC",
        "/api/nfc/add",
        "/api/nfc/update",
        "/api/inloadgood/getInLoadGoodByLoadId",
        "/api/inloadgood/getInLoadGoodCount",
        "/api/class/weigh/select_car",
        "/api/base/class/class_time",
        "/api/class/weigh/add",
        "/api/class/weigh/update",
        "/api/inside/list",
        "/api/inside/arrive_app",
        "/api/inside/leave",
        "/api/inside/edit_app",
        "/api/deliver/list",
        "/api/delicer/detail/list",
        "/api/weigh/inShipWeight",
        "/api/weigh/outShipWeight",
    };
    return paths;
}

// The base is built before this body runs, so m_server already has its port when url() is read.
// loginAnswer() is static and can therefore be called while the object is still incomplete.
FakeInternalTransferBackend::FakeInternalTransferBackend() : FakeFurtherBackend("result", LoginPath, loginAnswer()) {
    UnitInternalTransfer::ServerUrl = m_server.url();
    UnitInternalTransfer::LoginUser = UnitInternalTransfer::DefaultLoginUser;
    UnitInternalTransfer::LoginPwd = Password;
    UnitInternalTransfer::Client.clear();
    UnitInternalTransfer::Token.clear();
    UnitInternalTransfer::TokenExpire = QDateTime();
    UnitInternalTransfer::TokenMinutes = 30;
}

std::string FakeInternalTransferBackend::loginAnswer() {
    // Client and Token are spliced in unescaped between quotes, so a quote or backslash in either
    // would break the JSON.
    return R"({"code":0,"msg":"登录成功","result":{"userNo":"Admin","Client":")" + Client + R"(","Token":")" + Token +
           R"("}})";
}
