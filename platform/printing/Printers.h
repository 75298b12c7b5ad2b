#pragma once
// The printers of this machine as CUPS knows them (the server named by
// CUPS_SERVER or the client configuration, else the local scheduler).

#include <QString>
#include <QStringList>

namespace Printers {

// Names of every print queue (destination without instance), sorted.
QStringList names();

// The default queue, empty when none is set.
QString defaultName();

// True when a queue of exactly that name exists.
bool exists(const QString& name);

} // namespace Printers
