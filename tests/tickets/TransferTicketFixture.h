#pragma once
// What the tests of the transfer and ship tickets share: the default
// templates in Excel/, a recording spreadsheet, the configuration items
// reset around each test, and the records the tickets print.

#include "backend/UnitOrvane.h"
#include "backend/UnitOrvane_BaseWeight.h"
#include "tests/fakes/RecordingSpreadsheet.h"
#include "tickets/TransferTickets.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace TicketTests {

using Fakes::Cell;

inline const QString kPrintTime = QStringLiteral("2026-12-15 09:31:00");

// The workbooks the transfer and ship tickets open.
QStringList transferTemplateNames();
// Copies the default templates (the four bill tickets' too) into Excel/.
void installTemplates();
// The Excel folder's QR picture files.
QStringList qrFiles();
// The error log's text so far.
QString errorLog();

// Every configuration item a ticket reads, back to its default.
void resetTicketConfig();

TOVBaseWeight weighing();
TITWhInsideWeigh insideWeighing();
TITWhWeigh weighRecord();
TITWhDeliveryDetails shipLine();
TOVBaseWeightDetail goodsLine();
TITBaseClassWeigh shiftTare();
TITWhAccess assessment(int gradeLines);
TPT2WhDeliveryDetails phase2ShipLine();
TPT2WhInsideWeigh phase2Inside();

class TransferTicketTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The cells the ticket wrote, each with its last value.
    QMap<Cell, QString> written();
    // The rows it hid.
    QList<int> hiddenRows();
    // The QR codes read from the pictures it placed.
    QList<QByteArray> qrCodes();

    Fakes::RecordingSpreadsheet fake;
};

} // namespace TicketTests
