#pragma once
// A weighing back-end on loopback and the client's state reset around each
// test; the clock stands at 2026-12-15 10:00:00 until a test moves it.

#include "backend/UnitOrvane.h"
#include "foundation/velkLogUnit.h"
#include "platform/clock/Clock.h"
#include "tests/common/TestSupport.h"
#include "tests/fakes/FakeHttpServer.h"

#include <QDirIterator>

#include <gtest/gtest.h>

class OrvaneFixture : public ::testing::Test {
protected:
    using Json = JsonUtil::Json;
    using Reply = FakeHttpServer::Reply;

    // The stored login password (the MD5 of what the operator typed) and the token the fake hands out.
    static inline const QString Password = QStringLiteral("e10adc3949ba59abbe56e057f20f883e");
    static inline const std::string IssuedToken = "tok-5f1e9a77c2";

    FakeHttpServer server;
    QDateTime now{QDate(2026, 12, 15), QTime(10, 0, 0)};

    void SetUp() override {
        Clock::setForTests([this] { return now; });
        velkLogUnit::SetLogDebugEnabled(true);
        UnitOrvane::PlatformUrl = server.url();
        UnitOrvane::LoginUser = QStringLiteral("Admin");
        UnitOrvane::LoginTissueId.clear();
        UnitOrvane::LoginTissueName.clear();
        UnitOrvane::LoginPwd = Password;
        UnitOrvane::Token.clear();
        UnitOrvane::TokenExpire = QDateTime();
        UnitOrvane::NickName.clear();
        UnitOrvane::ReprintPwd = UnitOrvane::DefaultReprintPwd;
        server.on("/api/sys/login", loginAnswer());
    }
    void TearDown() override { Clock::setForTests({}); }

    static std::string loginAnswer() {
        return R"({"code":0,"msg":"ok","data":{"token":")" + IssuedToken +
               R"(","user":{"nickName":"管理员","loginTissueId":7,"loginTissueName":"一厂"}}})";
    }

    static Json parse(const QString& text) {
        const JsonUtil::ParseResult r = JsonUtil::parse(text);
        EXPECT_TRUE(r.ok) << text.toStdString();
        return r.value;
    }
    static Json parse(const std::string& text) { return parse(QString::fromStdString(text)); }

    QString post(const QString& path, const QString& body = QStringLiteral("{\"a\":\"1\"}"), bool withToken = true) {
        QString response;
        UnitOrvane::PostJson(path, body, withToken, response);
        return response;
    }

    static QString dayLog(const QString& name) {
        return TestSupport::readGbkFile(TestSupport::programDir() + "/Log/Debug/2026-12/" + name + "_20261215.txt");
    }

    // Every file below the program's Log folder, as text.
    static QString allLogs() {
        QString all;
        QDirIterator it(TestSupport::programDir() + "/Log", QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            all += TestSupport::readGbkFile(it.next());
        }
        return all;
    }
};
