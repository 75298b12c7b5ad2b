/*
 * Connects the spreadsheet interface to the office behind Calc, with CUPS as its printing side. A
 * test factory, when set, takes the place of the office in createApp() and suppresses the warm-up.
 */
#include "platform/spreadsheet/SpreadsheetApp.h"

#include "platform/printing/Printers.h"
#include "platform/spreadsheet/uno/CalcOffice.h"

namespace Spreadsheet {

Calc::PrinterLookup Calc::cupsPrinters() {
    return {&Printers::defaultName, &Printers::exists,
            [](const QString& queue, const QString& file, const QString& title, int copies, double widthMm,
               double heightMm) {
                const Printers::PrintResult r = Printers::printPdf(queue, file, title, copies, widthMm, heightMm);
                // An empty text means the queue took the job.
                return r.ok ? QString() : r.error;
            }};
}

namespace {
AppFactory& testFactory() {
    static AppFactory factory;
    return factory;
}
} // namespace

std::unique_ptr<SpreadsheetApp> createApp(QString* error) {
    if (testFactory()) {
        return testFactory()(error);
    }
    return Calc::createApp(Calc::cupsPrinters(), error);
}

void setAppFactoryForTests(AppFactory factory) {
    testFactory() = std::move(factory);
}

void shutdownOffice() {
    Calc::shutdown();
}

void warmUpOffice(std::function<void(const QString&)> done) {
    // The warm-up is skipped and done is not called.
    if (testFactory()) {
        return;
    }
    Calc::warmUp(std::move(done));
}

void finishOfficeWarmUp() {
    Calc::finishWarmUp();
}

} // namespace Spreadsheet
