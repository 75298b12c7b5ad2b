#include "tests/fakes/FakeWeighingBackend.h"

#include "backend/UnitOrvane.h"

FakeWeighingBackend::FakeWeighingBackend() {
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
