#pragma once
// The running processes of this machine, from /proc, and their ending.

#include <QString>
#include <QStringList>

#include <vector>

namespace Processes {

struct ProcessInfo {
    qint64 pid = 0;
    QString exeName; // file name of the executable ("velkComm.exe")
    QString exePath; // full path of the executable; empty when the system does not tell it (another user's process)
};

// Every running process (zombies and kernel threads left out), in the order of their ids.
std::vector<ProcessInfo> list();

// The command line the process was started with (its program first); empty when the process is
// gone or the system does not tell it.
QStringList arguments(qint64 pid);

// The running processes of one of these programs (file names, "soffice.bin") whose command line
// holds exactly this argument, in the order of their ids.
std::vector<qint64> findWithArgument(const QStringList& exeNames, const QString& argument);

// Ends the process at once (SIGKILL). False with an error text when it could not be signalled.
bool terminate(qint64 pid, QString* error = nullptr);

} // namespace Processes
