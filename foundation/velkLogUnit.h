#pragma once
// The station's text logs: one day file per log name under Log/Debug/YYYY-MM,
// a debug switch that silences the ordinary logs, and the error, success and
// failure logs that are always written. Safe to call from any thread.

#include <QString>

namespace velkLogUnit {

inline const QString DefaultLogName = QStringLiteral("debugLog");

bool LogDebugEnabled();
void SetLogDebugEnabled(bool on);

// <program>/Log and <program>/Log/Debug.
QString LogRootDir();
QString LogDebugDir();

// The day file of a log name ("debugLog" for a blank name) at the current time.
QString NamedLogPath(const QString& logName);

// Appends one time-stamped line in GBK; False when it could not be written.
bool AppendLogLine(const QString& fileName, const QString& msg);

bool WriteLogFile(const QString& msg, const QString& logName, bool enabled);
bool WriteLogTo(const QString& msg, const QString& logName);
bool WriteDebugLog(const QString& msg);
bool WriteErrorLog(const QString& msg);
bool WriteSuccessLog(const QString& msg);
bool WriteFailLog(const QString& msg);

} // namespace velkLogUnit
