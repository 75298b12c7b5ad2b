/*
 * Keeps one office and one print server alive for a whole test suite, and gives tests helpers that
 * turn a PDF into text or a picture. Suite set-up makes a trial start of the office and stores any
 * reason to skip, which the set-up of each test then reads. Apart from the fixture,
 * PdfInsteadOfPrinter installs an application factory whose products forward their calls to a real
 * application, except printing, which exports the workbook to a PDF file.
 */
#include "tests/tickets/OfficeFixture.h"

#include "platform/printing/Printers.h"
#include "platform/spreadsheet/uno/CalcOffice.h"
#include "tests/common/TestSupport.h"

#include <QFileInfo>
#include <QProcess>

namespace TicketTests {

void OfficeTest::SetUpTestSuite() {
    // The print server first: the office reads the queues when it starts.
    s_cups = std::make_unique<Fakes::CupsPdfServer>();
    // A server that fails to start does not stop the suite: cups() then returns null, so a test
    // that needs a queue must check it first.
    if (!s_cups->start(&s_cupsError)) {
        s_cups.reset();
    }
    // Set before the trial createApp below, so that an office started by it already finds the
    // variable in its environment.
    qputenv("WS_OFFICE_PROFILE", (TestSupport::programDir() + QStringLiteral("/office-profile")).toUtf8());
    if (!QFileInfo::exists(QStringLiteral("/usr/lib/libreoffice/program/soffice"))) {
        s_skip = QStringLiteral("LibreOffice is not installed");
        return;
    }
    // Only the outcome of this trial counts: the application object is gone when the function
    // returns, and the office itself is ended in TearDownTestSuite.
    QString error;
    std::unique_ptr<Spreadsheet::SpreadsheetApp> app = Spreadsheet::createApp(&error);
    if (!app) {
        s_skip = QStringLiteral("LibreOffice cannot start: ") + error;
    }
}

void OfficeTest::TearDownTestSuite() {
    // The reverse of the start order, so the print server outlives the office that read its
    // queues.
    Spreadsheet::shutdownOffice();
    s_cups.reset();
}

void OfficeTest::SetUp() {
    if (!s_skip.isEmpty()) {
        GTEST_SKIP() << s_skip.toStdString();
    }
}

// Waits at most 60 seconds. The failure it adds is not fatal: the caller goes on with an empty
// result and must cope with it.
QByteArray OfficeTest::runTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << p.readAllStandardError().toStdString();
        return {};
    }
    return p.readAllStandardOutput();
}

// The last argument, a lone dash, sends the text to standard output, where runTool picks it up;
// -layout keeps the columns of the page apart.
QString OfficeTest::pdfText(const QString& pdf) {
    return QString::fromUtf8(
        runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}));
}

// Returns the path of the picture, not its data: ticket.pdf gives ticket-page.png in the program's
// directory. PDF files with the same base name share that path, and it is returned even when the
// tool failed.
QString OfficeTest::pdfPage(const QString& pdf, int dpi) {
    const QString base =
        TestSupport::programDir() + QLatin1Char('/') + QFileInfo(pdf).completeBaseName() + QStringLiteral("-page");
    // With -singlefile the tool adds no page number to the name, so appending .png gives the exact
    // file.
    runTool(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"), QStringLiteral("-singlefile"),
             QStringLiteral("-f"), QStringLiteral("1"), pdf, base});
    return base + QStringLiteral(".png");
}

// ---- printing into a PDF file ---------------------------------------------------------------------------------

namespace {

using Spreadsheet::Rect;
using Spreadsheet::SpreadsheetApp;

class PdfApp final : public SpreadsheetApp {
public:
    PdfApp(std::unique_ptr<SpreadsheetApp> app, QString pdf) : m(std::move(app)), m_pdf(std::move(pdf)) {}

    void setVisible(bool v) override { m->setVisible(v); }
    bool visible() const override { return m->visible(); }
    void setDisplayAlerts(bool on) override { m->setDisplayAlerts(on); }
    void setCaption(const QString& c) override { m->setCaption(c); }
    void addWorkbook(const QString& t) override { m->addWorkbook(t); }
    void setWorkbookSaved(bool s) override { m->setWorkbookSaved(s); }
    void closeWorkbooks() override { m->closeWorkbooks(); }
    int sheetCount() override { return m->sheetCount(); }
    QString sheetName(int i) override { return m->sheetName(i); }
    void activateSheet(int i) override { m->activateSheet(i); }
    void activateSheet(const QString& n) override { m->activateSheet(n); }
    void deleteSheet(int i) override { m->deleteSheet(i); }
    int activeSheetIndex() override { return m->activeSheetIndex(); }
    QString cellText(int r, int c) override { return m->cellText(r, c); }
    void setCellText(int r, int c, const QString& t) override { m->setCellText(r, c, t); }
    void setRowHeight(int r, double p) override { m->setRowHeight(r, p); }
    Rect rangeRect(int r1, int c1, int r2, int c2) override { return m->rangeRect(r1, c1, r2, c2); }
    int mergeAreaColumns(int r, int c) override { return m->mergeAreaColumns(r, c); }
    int insertPicture(const QString& f) override { return m->insertPicture(f); }
    void setPictureLockAspectRatio(int p, bool l) override { m->setPictureLockAspectRatio(p, l); }
    Rect pictureRect(int p) override { return m->pictureRect(p); }
    void setPictureLeft(int p, double v) override { m->setPictureLeft(p, v); }
    void setPictureTop(int p, double v) override { m->setPictureTop(p, v); }
    void setPictureWidth(int p, double v) override { m->setPictureWidth(p, v); }
    void setPictureHeight(int p, double v) override { m->setPictureHeight(p, v); }
    // Both arguments are ignored, so an unknown printer name raises no error here. Each call
    // exports the workbook as it stands to the same path.
    void printOut(int, const QString&) override { Spreadsheet::Calc::exportPdf(*m, m_pdf); }
    void printPreview() override { m->printPreview(); }
    void leaveOpen() override { m->leaveOpen(); }
    void quit() override { m->quit(); }

private:
    std::unique_ptr<SpreadsheetApp> m;
    QString m_pdf;
};

} // namespace

PdfInsteadOfPrinter::PdfInsteadOfPrinter(const QString& pdfFile) {
    // The path is captured by value because the factory runs later, when the constructor's
    // reference may no longer be valid.
    Spreadsheet::setAppFactoryForTests([pdfFile](QString* error) -> std::unique_ptr<SpreadsheetApp> {
        std::unique_ptr<SpreadsheetApp> real = Spreadsheet::Calc::createApp(Spreadsheet::Calc::cupsPrinters(), error);
        if (!real) {
            return nullptr;
        }
        return std::make_unique<PdfApp>(std::move(real), pdfFile);
    });
}

PdfInsteadOfPrinter::~PdfInsteadOfPrinter() {
    // Installs an empty factory, not the one that was there before, so the lifetimes of two such
    // objects must not overlap.
    Spreadsheet::setAppFactoryForTests({});
}

} // namespace TicketTests
