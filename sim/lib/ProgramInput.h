#pragma once
// The shape every simulator program shares: commands one a line on standard
// input, one line of output per event, and a quiet end on SIGINT or SIGTERM.

#include <QString>

#include <functional>

namespace Sim {

// Blocks SIGINT and SIGTERM in the calling thread and every thread made after
// it, so that runCommandLoop() receives them: call it first in main().
void blockStopSignals();

// Reads standard input on a thread of its own and hands each trimmed line to
// onLine (on that thread). Returns when onLine returns false or a stop signal
// arrives; at the end of input the program keeps serving until a signal.
void runCommandLoop(const std::function<bool(const QString& line)>& onLine);

// One line on standard output, whole and flushed, from any thread.
void printLine(const QString& line);

} // namespace Sim
