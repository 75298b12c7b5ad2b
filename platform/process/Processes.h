#pragma once
// The running processes of this machine, from /proc, and their ending.

#include <QString>

#include <vector>

namespace Processes {

struct ProcessInfo {
    qint64 pid = 0;
    QString exeName; // file name of the executable ("velkComm.exe")
    QString exePath; // full path of the executable; empty when the system does not tell it (another user's process)
};

// Every running process (zombies and kernel threads left out), in the order of their ids.
std::vector<ProcessInfo> list();

// Ends the process at once (SIGKILL). False with an error text when it could not be signalled.
bool terminate(qint64 pid, QString* error = nullptr);

} // namespace Processes
