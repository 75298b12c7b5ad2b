#pragma once
// No exception leaves a timer, a button or another slot of the screens: it is
// written to the error log with the place it came from.

#include "foundation/velkLogUnit.h"

#include <QString>

#include <exception>

namespace StationUi {

template <typename F> void guarded(const char* where, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        velkLogUnit::WriteErrorLog(QString::fromLatin1(where) + QStringLiteral(": ") +
                                   QString::fromLocal8Bit(e.what()));
    } catch (...) {
        velkLogUnit::WriteErrorLog(QString::fromLatin1(where) + QStringLiteral(": unknown error"));
    }
}

} // namespace StationUi
