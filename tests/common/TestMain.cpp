/*
 * Starts a test program and implements the shared helpers. main selects Qt's offscreen platform
 * unless the environment names another, creates a temporary folder and points the program paths
 * and the registry file at it before any test runs. The folder is deleted when main returns.
 */
#include "tests/common/TestSupport.h"

#include "platform/app/AppPaths.h"
#include "platform/registry/Registry.h"
#include "platform/text/Gbk.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {
QString g_programDir;
}

namespace TestSupport {

QString programDir() { return g_programDir; }

QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    return f.readAll();
}

QString readGbkFile(const QString& path) { return Gbk::decode(readFile(path)); }

bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    return f.write(bytes) == bytes.size();
}

QString sourceDir() { return qEnvironmentVariable("WS_SOURCE_DIR", QStringLiteral(WS_SOURCE_DIR_DEFAULT)); }
QString binaryDir() { return qEnvironmentVariable("WS_BINARY_DIR", QStringLiteral(WS_BINARY_DIR_DEFAULT)); }

// Counts 10 ms per round whatever the event handling took, so the default 5000 allows up to 500
// rounds. The last done() catches a condition that came true during the final sleep.
bool processUntil(const std::function<bool()>& done, int ms) {
    for (int waited = 0; waited < ms; waited += 10) {
        QCoreApplication::processEvents();
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

} // namespace TestSupport

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/ws-test-XXXXXX"));
    // Setting this variable, to any value, keeps the folder for inspection after the run.
    if (qEnvironmentVariableIsSet("WS_KEEP_TEST_DIR")) {
        dir.setAutoRemove(false);
    }
    g_programDir = dir.path();
    AppPaths::setProgramDirForTests(g_programDir);
    Registry::setPathForTests(g_programDir + QStringLiteral("/registry.ini"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
