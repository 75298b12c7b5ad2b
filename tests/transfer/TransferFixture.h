#pragma once
// A further back-end on loopback and its client's state reset around each
// test; the clock stands at 2026-12-15 10:00:00 until a test moves it, and
// the tagged logs are on. TransferFixture: the internal-transfer back-end,
// Pelta2Fixture: the phase-2 back-end.

#include "foundation/velkLogUnit.h"
#include "platform/clock/Clock.h"
#include "tests/common/TestSupport.h"
#include "tests/fakes/FakeInternalTransferBackend.h"
#include "tests/fakes/FakePelta2Backend.h"
#include "transfer/UnitInternalTransfer.h"
#include "transfer/UnitPelta2.h"

#include <QDir>
#include <QDirIterator>

#include <gtest/gtest.h>

class FurtherFixture : public ::testing::Test {
protected:
    using Json = JsonUtil::Json;
    using Reply = FakeHttpServer::Reply;

    QDateTime now{QDate(2026, 12, 15), QTime(10, 0, 0)};

    void SetUp() override {
        Clock::setForTests([this] { return now; });
        velkLogUnit::SetLogDebugEnabled(true);
        QDir(TestSupport::programDir() + QStringLiteral("/Log")).removeRecursively();
    }
    void TearDown() override { Clock::setForTests({}); }

    static Json parse(const QString& text) {
        const JsonUtil::ParseResult r = JsonUtil::parse(text);
        EXPECT_TRUE(r.ok) << text.toStdString();
        return r.value;
    }

    // The day file of a log name.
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

    // The keys of a JSON object in order.
    static std::vector<std::string> keysOf(const Json& object) {
        std::vector<std::string> keys;
        if (object.is_object()) {
            for (auto it = object.begin(); it != object.end(); ++it) {
                keys.push_back(it.key());
            }
        }
        return keys;
    }
};

class TransferFixture : public FurtherFixture {
protected:
    FakeInternalTransferBackend backend;
    FakeHttpServer& server = backend.server();

    // A logged-in client, so that calls go out without a login first.
    void loggedIn() {
        UnitInternalTransfer::Client = QString::fromStdString(FakeInternalTransferBackend::Client);
        UnitInternalTransfer::Token = QString::fromStdString(FakeInternalTransferBackend::Token);
        UnitInternalTransfer::TokenExpire = now.addSecs(3600);
    }
};

class Pelta2Fixture : public FurtherFixture {
protected:
    FakePelta2Backend backend;
    FakeHttpServer& server = backend.server();

    // A logged-in client, so that calls go out without a login first.
    void loggedIn() {
        UnitPelta2::Token = QString::fromStdString(FakePelta2Backend::Token);
        UnitPelta2::TokenExpire = now.addSecs(3600);
    }
};
