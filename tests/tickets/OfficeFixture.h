#pragma once
// One office and one private PDF print server per test process: the office
// start is slow, so each test here checks several things on it.

#include "platform/spreadsheet/SpreadsheetApp.h"
#include "tests/fakes/CupsPdfServer.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace TicketTests {

class OfficeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    static Fakes::CupsPdfServer* cups() { return s_cups.get(); }
    static const QString& cupsError() { return s_cupsError; }

    // Runs a program and returns its standard output; fails the test on error.
    static QByteArray runTool(const QString& program, const QStringList& args);
    // The text of a PDF file.
    static QString pdfText(const QString& pdf);
    // The first page of a PDF file as a PNG picture at the given resolution.
    static QString pdfPage(const QString& pdf, int dpi);

private:
    static inline std::unique_ptr<Fakes::CupsPdfServer> s_cups;
    static inline QString s_cupsError;
    static inline QString s_skip;
};

// While it lives, every ticket's spreadsheet application is a real one whose
// printOut stores the workbook as the given PDF file instead of printing.
class PdfInsteadOfPrinter final {
public:
    explicit PdfInsteadOfPrinter(const QString& pdfFile);
    ~PdfInsteadOfPrinter();
    PdfInsteadOfPrinter(const PdfInsteadOfPrinter&) = delete;
    PdfInsteadOfPrinter& operator=(const PdfInsteadOfPrinter&) = delete;
};

} // namespace TicketTests
