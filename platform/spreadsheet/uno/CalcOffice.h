#pragma once
// The spreadsheet application on an office process of its own, driven through
// its component API over a local pipe. One office process is started on first
// use and kept ready for the next ticket; every application object still
// gets its own new workbook and closes it. Only this folder is compiled with
// the office's headers; the rest of the program sees SpreadsheetApp alone.

#include "platform/spreadsheet/SpreadsheetApp.h"

#include <QString>

#include <functional>
#include <memory>

namespace Spreadsheet::Calc {

struct PrinterLookup {
    // The default print queue, empty when none is set.
    std::function<QString()> defaultPrinter;
    // True when a print queue of exactly that name exists.
    std::function<bool(const QString&)> exists;
    // Hands a PDF file to a queue as one job on paper of a size in millimetres
    // (queue, file, title, copies, paper width, paper height; the paper
    // upright): the reason when it was refused, else an empty text.
    std::function<QString(const QString&, const QString&, const QString&, int, double, double)> printPdf;
};

// The CUPS queues of this machine (platform/printing).
PrinterLookup cupsPrinters();

std::unique_ptr<SpreadsheetApp> createApp(const PrinterLookup& printers, QString* error);

// Stores the workbook of an application of this office as a PDF file, for
// checking what a ticket holds; tickets themselves are never saved.
void exportPdf(SpreadsheetApp& app, const QString& fileName);

// Ends the office process (documents left open on the screen keep it running).
// A warm-up still starting it gives up first.
void shutdown();

// Starts the office process on a thread of its own, once, and has it load its
// spreadsheet, workbook and PDF parts, so that the first ticket finds it
// ready; done receives an empty text when it is, else the reason, on that
// thread. A ticket asked for meanwhile waits for the start. The office's print
// machinery is only set up by its first print, which the warm-up cannot do
// without printing a page.
void warmUp(std::function<void(const QString&)> done);
// Lets a warm-up still starting the office give up, and waits for it.
void finishWarmUp();

} // namespace Spreadsheet::Calc
