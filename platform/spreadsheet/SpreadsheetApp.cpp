#include "platform/spreadsheet/SpreadsheetApp.h"

#include "platform/printing/Printers.h"
#include "platform/spreadsheet/uno/CalcOffice.h"

namespace Spreadsheet {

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
    Calc::PrinterLookup printers{&Printers::defaultName, &Printers::exists};
    return Calc::createApp(printers, error);
}

void setAppFactoryForTests(AppFactory factory) {
    testFactory() = std::move(factory);
}

void shutdownOffice() {
    Calc::shutdown();
}

void warmUpOffice(std::function<void(const QString&)> done) {
    if (testFactory()) {
        return;
    }
    Calc::warmUp(std::move(done));
}

void finishOfficeWarmUp() {
    Calc::finishWarmUp();
}

} // namespace Spreadsheet
