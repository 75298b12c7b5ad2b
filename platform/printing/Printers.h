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

// A PDF file handed to a queue as one job; the scheduler fits its pages to the
// queue's paper, turning pages laid out across onto upright paper.
struct PrintResult {
    bool ok = false;
    QString error; // why the job was not accepted
};
// The paper is given in millimetres, upright (width at most height); 0 leaves
// the queue's own paper.
PrintResult printPdf(const QString& queue, const QString& pdfFile, const QString& title, int copies,
                     double paperWidthMm = 0, double paperHeightMm = 0);

} // namespace Printers
