/*
 * Prepares the surroundings of a ticket test, builds the records its tickets print, and turns what
 * a ticket did to the recording spreadsheet into values a test can compare. Before a test body
 * runs, the template workbooks are copied, the shared configuration items are reset, old QR
 * pictures and the logo are removed, and the clock is fixed. The record builders return a fresh
 * value on each call, so a test may change one without touching another. After printing, the
 * readers go through the writes, row heights and pictures held by the fake spreadsheet.
 */
#include "tests/tickets/TransferTicketFixture.h"

#include "platform/app/AppPaths.h"
#include "platform/clock/Clock.h"
#include "tests/common/TestSupport.h"
#include "tests/fakes/QrDecode.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>

namespace TicketTests {

// The names carry no extension because installTemplates appends ".xlsx". A name added here needs a
// workbook of that name in the source templates folder, or the copy assertion fails.
QStringList transferTemplateNames() {
    return {QStringLiteral("进场过磅单"), QStringLiteral("出场过磅单"), QStringLiteral("内转毛重单"),
            QStringLiteral("内转过磅单"), QStringLiteral("车毛重单"),   QStringLiteral("船毛重单"),
            QStringLiteral("船过磅单"),   QStringLiteral("销售收料单"), QStringLiteral("销售提货单"),
            QStringLiteral("仓库调拨单"), QStringLiteral("复检过磅单"), QStringLiteral("废不锈钢单"),
            QStringLiteral("废钢评铁单"), QStringLiteral("班次皮重"),   QStringLiteral("外船毛重单"),
            QStringLiteral("内船毛重单"), QStringLiteral("外船过磅单"), QStringLiteral("内船过磅单"),
            QStringLiteral("发料过磅单")};
}

// QFile::copy refuses to overwrite, so the old workbook is removed first; one that is absent does
// no harm, as the result of the removal is ignored. A failed ASSERT_TRUE returns from this
// function only, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
void installTemplates() {
    const QString excel = UnitOrvane::ExcelDir();
    for (const QString& name : transferTemplateNames()) {
        const QString file = name + QStringLiteral(".xlsx");
        QFile::remove(excel + QLatin1Char('/') + file);
        ASSERT_TRUE(QFile::copy(TestSupport::sourceDir() + QStringLiteral("/templates/") + file,
                                excel + QLatin1Char('/') + file))
            << file.toStdString();
    }
}

// entryList gives bare file names, not paths, so a caller must put the Excel folder in front
// before opening or removing one.
QStringList qrFiles() {
    return QDir(UnitOrvane::ExcelDir()).entryList({QStringLiteral("*.bmp")}, QDir::Files);
}

// Joins the matching logs from the Log folder and its subfolders, read as GBK, and gives an empty
// string when there are none. QDirIterator promises no order, so look for a text in the result
// rather than rely on which file comes first.
QString errorLog() {
    QString text;
    QDirIterator it(AppPaths::inProgramDir(QStringLiteral("Log")), {QStringLiteral("ErrorLog_*")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        text += TestSupport::readGbkFile(it.next());
    }
    return text;
}

// These items are shared by the whole process, so a value set by one test would reach the next
// without this reset. An item that a ticket starts to read, and a test sets, belongs here too.
void resetTicketConfig() {
    UnitOrvane::OVConfig_printMode.configName = QStringLiteral("PrintOut");
    UnitOrvane::OVConfig_printCompany.configName.clear();
    UnitOrvane::OVConfig_printSubTitle.configName.clear();
    UnitOrvane::OVConfig_printTimeLen.configName.clear();
    UnitOrvane::OVConfig_qrcodeInternalTransfer.configName.clear();
}

// The amounts agree with each other: 40.25 - 12.50 = 27.75. The blanks around the truck and
// arrival numbers are deliberate, since the QR codes expected from this record start with
// "CZ001,粤A12345" without them. "12.50" likewise has to come out as "12.5" in a code.
TOVBaseWeight weighing() {
    TOVBaseWeight w;
    w.carNo = QStringLiteral(" 粤A12345 ");
    w.arriveNo = QStringLiteral(" CZ001 ");
    w.arriveWeighAmount = QStringLiteral("40.25");
    w.arriveWeighTime = QStringLiteral("2026-12-15 08:00:00");
    w.leaveWeighAmount = QStringLiteral("12.50");
    w.leaveWeighTime = QStringLiteral("2026-12-15 09:30:45");
    w.realQuantity = QStringLiteral("27.75");
    w.loadometerNo1 = QStringLiteral("1号磅");
    w.loadometerNo2 = QStringLiteral("2号磅");
    w.nfcId = QStringLiteral("N01");
    w.nfcUuid = QStringLiteral("U01");
    w.externalCode = QStringLiteral("EXT1");
    w.printTime = kPrintTime;
    return w;
}

TITWhInsideWeigh insideWeighing() {
    TITWhInsideWeigh i;
    i.InWeighNo = QStringLiteral("NW1");
    i.goodsName = QStringLiteral("石灰石");
    i.loadName = QStringLiteral("一号堆场");
    i.loadName2 = QStringLiteral("二号料仓");
    // Given in thousandths of the printed unit: 850 would print as 0.85, the text the internal
    // transfer case requires to be absent.
    i.Impurities = QStringLiteral("850");
    i.remark = QStringLiteral("备注1");
    return i;
}

TITWhWeigh weighRecord() {
    TITWhWeigh w;
    // Unlike the padded numbers of weighing(), these blanks are expected to survive: the truck
    // gross code contains ", D1 ,".
    w.deliverId = QStringLiteral(" D1 ");
    w.id = QStringLiteral("W1");
    w.weighNo = QStringLiteral("WN1");
    w.deliverNo = QStringLiteral("DN1");
    w.carNumber = QStringLiteral("粤B1");
    w.consignorName = QStringLiteral(" 某货主 ");
    w.goodsName = QStringLiteral("废不锈钢");
    w.goodsSpec = QStringLiteral("304");
    w.arriveWeigh = QStringLiteral("30.5");
    w.arriveWeighTime = QStringLiteral("2026-12-15 08:00:00.000");
    w.leaveWeigh = QStringLiteral("10");
    w.netWeigh = QStringLiteral("20.5");
    w.Impurities = QStringLiteral("1500");
    w.placeName = QStringLiteral("废钢场");
    w.remark = QStringLiteral("rm");
    w.weighPerson2 = QStringLiteral("张三");
    return w;
}

TITWhDeliveryDetails shipLine() {
    TITWhDeliveryDetails d;
    d.id = QStringLiteral("L1");
    d.deliverNo = QStringLiteral("DN9");
    d.shipNo = QStringLiteral("浙舟1");
    d.consignorName = QStringLiteral("某货主");
    d.goodsName = QStringLiteral("铁矿");
    d.placeName = QStringLiteral("3号泊位");
    d.remark = QStringLiteral("r");
    return d;
}

TOVBaseWeightDetail goodsLine() {
    TOVBaseWeightDetail d;
    d.orderNo = QStringLiteral("PO1");
    d.goodsName = QStringLiteral("煤");
    d.inWarehouseName = QStringLiteral("原料库");
    d.supplierName = QStringLiteral("某煤矿");
    // Expected on the sales receipt as 2.5, that is 2500 / 1000.
    d.richardWeight = QStringLiteral("2500");
    d.quantity = QStringLiteral("12.5");
    d.carType = QStringLiteral("1");
    d.carNo = QStringLiteral("粤A12345");
    d.shipNo = QStringLiteral("浙舟2");
    d.outOrderNo = QStringLiteral("SO1");
    d.customerName = QStringLiteral("客户甲");
    d.outWarehouseName = QStringLiteral("成品库");
    return d;
}

TITBaseClassWeigh shiftTare() {
    TITBaseClassWeigh s;
    s.carNumber = QStringLiteral(" 粤B1 ");
    s.tareWeigh = QStringLiteral("15.2");
    s.startTime = QStringLiteral("2026-12-15 08:00:00");
    s.startDateClass = QStringLiteral("08:00");
    s.endDateClass = QStringLiteral("20:00");
    s.loadometerNo = QStringLiteral("1号磅");
    s.printTime = kPrintTime;
    return s;
}

TITWhAccess assessment(int gradeLines) {
    TITWhAccess a;
    a.over60 = QStringLiteral("是");
    a.priceAdjust = QStringLiteral("-12.5");
    a.sumAdjust = QStringLiteral("0");
    a.remark = QStringLiteral("评铁备注");
    for (int n = 1; n <= gradeLines; ++n) {
        TITWhAccessDetail line;
        line.grade = QStringLiteral("G%1").arg(n);
        line.proportion = QString::number(n * 5);
        line.priceAdjust = QString::number(n);
        a.details.push_back(line);
    }
    return a;
}

TPT2WhDeliveryDetails phase2ShipLine() {
    TPT2WhDeliveryDetails d;
    d.deliverNo = QStringLiteral(" PD1 ");
    // Differs from the line's own mark below, so a ticket that reads the wrong one of the two
    // gives a different result.
    d.deliverMark = QStringLiteral("1");
    d.carNumber = QStringLiteral(" 浙舟3 ");
    d.goodsName = QStringLiteral("熟料");
    d.departureId = QStringLiteral("DEP7");
    d.departureName = QStringLiteral("北码头");
    d.supplierName = QStringLiteral("供应商乙");
    d.placeName = QStringLiteral("5号泊位");
    d.remark = QStringLiteral("夜卸");
    d.mark = QStringLiteral("3"); // the line's own mark: not the delivery's
    return d;
}

TPT2WhInsideWeigh phase2Inside() {
    TPT2WhInsideWeigh i;
    i.inWeighNo = QStringLiteral("PW1");
    i.goodsName = QStringLiteral("石膏");
    i.loadName = QStringLiteral("三号堆场");
    i.loadName2 = QStringLiteral("磨机仓");
    i.remark = QStringLiteral("发料");
    return i;
}

// Leftover QR pictures are deleted so that qrFiles() afterwards shows only what this test left.
// The clock stands at 10:20:30 while kPrintTime is 09:31:00, so a printed time tells which of the
// two it came from.
void TransferTicketTest::SetUp() {
    ASSERT_NO_FATAL_FAILURE(installTemplates());
    resetTicketConfig();
    for (const QString& f : qrFiles()) {
        QFile::remove(UnitOrvane::ExcelDir() + QLatin1Char('/') + f);
    }
    QFile::remove(UnitOrvane::LogoFile());
    Clock::setForTests([] { return QDateTime(QDate(2026, 12, 15), QTime(10, 20, 30), Qt::LocalTime); });
}

// GoogleTest calls this even when SetUp failed fatally, so the shared items and the clock do not
// keep this test's values.
void TransferTicketTest::TearDown() {
    resetTicketConfig();
    Clock::setForTests({});
}

// Each write is a text of the form "a,b=value", split at the first comma and the first equals
// sign. Later ones stay in the value: "5,2=x=y" becomes Cell(5, 2) with "x=y". Writes are taken in
// order, so a later one to the same cell replaces the earlier.
QMap<Cell, QString> TransferTicketTest::written() {
    QMap<Cell, QString> out;
    for (const QString& w : fake.state().writes()) {
        const qsizetype comma = w.indexOf(QLatin1Char(','));
        const qsizetype equals = w.indexOf(QLatin1Char('='));
        out[Cell(w.left(comma).toInt(), w.mid(comma + 1, equals - comma - 1).toInt())] = w.mid(equals + 1);
    }
    return out;
}

// A height of exactly 0 counts as hidden. Rows whose height was not recorded do not appear.
QList<int> TransferTicketTest::hiddenRows() {
    QList<int> rows;
    for (auto it = fake.state().rowHeights.begin(); it != fake.state().rowHeights.end(); ++it) {
        if (it.value() == 0) {
            rows << it.key();
        }
    }
    return rows;
}

// The codes of all pictures go into one flat list, in picture order, so the result does not tell
// which picture held which code.
QList<QByteArray> TransferTicketTest::qrCodes() {
    QList<QByteArray> codes;
    for (const Fakes::RecordedPicture& p : fake.state().pictures) {
        codes << Fakes::decodeQrCodes(QImage::fromData(p.bytes));
    }
    return codes;
}

} // namespace TicketTests
