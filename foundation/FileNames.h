#pragma once
// File-name parts taken from outside input (plates, addresses, numbers from
// peers) made safe to use as one name inside the program's own folders.

#include <QString>

namespace FileNames {

// "/", "\", ":", "*", "?", '"', "<", ">", "|" and control characters become
// "_"; a part that is "." or ".." becomes "_" or "__". Other text is kept.
QString SafeFileNamePart(const QString& part);

} // namespace FileNames
