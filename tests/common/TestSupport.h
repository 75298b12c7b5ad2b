#pragma once
// Helpers every test program shares. Each test process runs the station in a
// fresh temporary program folder (set up by TestMain.cpp).

#include <QByteArray>
#include <QString>

#include <functional>

namespace TestSupport {

// The temporary program folder of this test process.
QString programDir();

// Whole file as bytes; empty when missing.
QByteArray readFile(const QString& path);

// The file as GBK text.
QString readGbkFile(const QString& path);

// Writes bytes, creating folders; false on failure.
bool writeFile(const QString& path, const QByteArray& bytes);

// The source tree and the build tree (for templates, simulators, fixtures).
QString sourceDir();
QString binaryDir();

// Lets the event loop run until done() holds, for at least ms of sleeps
// between the rounds (time spent handling events does not count); done()'s
// last answer.
bool processUntil(const std::function<bool()>& done, int ms = 5000);

} // namespace TestSupport
