#pragma once
// The program's own folder, from /proc/self/exe. Every file the station keeps
// (bin/, Log/, image/, Excel/ …) lies below it.

#include <QString>

namespace AppPaths {

// The folder of the running program, without a trailing "/".
QString programDir();

// programDir() + "/" + relative.
QString inProgramDir(const QString& relative);

// Tests and the simulated site run the station in a folder of their own.
void setProgramDirForTests(const QString& dir);

} // namespace AppPaths
