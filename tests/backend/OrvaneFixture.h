/*
 * Gives a test its own fake back-end, a clock it can set and readers for the client's log files.
 * SetUp ties Clock to the member `now`, so assigning to `now` moves the client's time at once. A
 * derived class that overrides SetUp must call this one.
 */
#pragma once
// A weighing back-end on loopback and the client's state reset around each
// test; the clock stands at 2026-12-15 10:00:00 until a test moves it.

#include "backend/UnitOrvane.h"
#include "foundation/velkLogUnit.h"
#include "platform/clock/Clock.h"
#include "tests/common/TestSupport.h"
#include "tests/fakes/FakeWeighingBackend.h"

#include <QDirIterator>

#include <gtest/gtest.h>

class OrvaneFixture : public ::testing::Test {
protected:
    using Json = JsonUtil::Json;
    using Reply = FakeHttpServer::Reply;

    static inline const QString Password = FakeWeighingBackend::Password;
    static inline const std::string IssuedToken = FakeWeighingBackend::Token;

    FakeWeighingBackend backend;
    // Refers into backend and so has to be declared after it.
    FakeHttpServer& server = backend.server();
    QDateTime now{QDate(2026, 12, 15), QTime(10, 0, 0)};

    void SetUp() override {
        Clock::setForTests([this] { return now; });
        velkLogUnit::SetLogDebugEnabled(true);
    }
    // The clock function holds `this`, so it must be taken out before the fixture is destroyed.
    void TearDown() override { Clock::setForTests({}); }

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

    // The path is fixed to the starting day; lines logged after a test moves `now` to another day
    // aren't found here.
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
