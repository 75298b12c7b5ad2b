// One ticket of each family of the transfer and ship tickets on the real
// office with the default templates: its text and QR code read back from the
// exported page; then an entry ticket printed to the CUPS PDF queue and its
// code read from the printed page. The pages are kept in the build folder
// (transfer-<family>.png) to be looked at.

#include "tests/tickets/OfficeFixture.h"
#include "tests/tickets/TransferTicketFixture.h"

#include "backend/UnitOrvane.h"
#include "tests/common/TestSupport.h"
#include "tests/fakes/QrDecode.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace TicketTests;
using namespace TransferTickets;

const QString kPrintOut = QStringLiteral("PrintOut");

// Text taken from a PDF can have blanks and line breaks that the cells did not, so both are
// dropped before comparing. This is why the expected times read "2026-12-1508:00:00". Tabs and
// full-width spaces are kept.
QString noBlanks(QString s) {
    return s.remove(QLatin1Char(' ')).remove(QLatin1Char('\n'));
}

// Builds on OfficeTest instead of TransferTicketTest, so neither the recording spreadsheet nor the
// fixed clock applies here. The print times expected below come from kPrintTime in the records.
class TransferTicketsOnTheOffice : public OfficeTest {
protected:
    void SetUp() override {
        OfficeTest::SetUp();
        // A skip raised in the base SetUp returns from that function only. Without this check the
        // set-up would carry on for a test that will not run.
        if (IsSkipped()) {
            return;
        }
        ASSERT_NO_FATAL_FAILURE(installTemplates());
        resetTicketConfig();
        // Must follow the reset, which clears both items. The company name is looked for on the
        // entry ticket.
        UnitOrvane::OVConfig_printCompany.configName = QStringLiteral("示例水泥有限公司");
        UnitOrvane::OVConfig_qrcodeInternalTransfer.configName = QStringLiteral("1");
    }
    void TearDown() override { resetTicketConfig(); }

    // Keeps the page in the build folder to be looked at.
    static QString keptPage(const QString& pdf, const QString& name) {
        const QString page = pdfPage(pdf, 150);
        const QString kept = TestSupport::binaryDir() + QStringLiteral("/transfer-") + name + QStringLiteral(".png");
        // QFile::copy does not overwrite, so without this the picture of an earlier run would
        // stay. The function returns the page itself, not the copy, so the checks do not depend on
        // the copy succeeding.
        QFile::remove(kept);
        QFile::copy(page, kept);
        return page;
    }
};

// Runs one table of cases through the same steps: print to a PDF, compare its text, then decode
// the codes on the rendered page. A new family needs only another entry in the table.
TEST_F(TransferTicketsOnTheOffice, OneTicketOfEachFamily) {
    struct Case {
        const char* name;
        // The record is local to the lambda, so its message is copied out through msg for the
        // assertion to show when printing fails.
        std::function<bool(QString& msg)> print;
        QStringList texts;  // found on the page, blanks ignored
        QStringList absent; // hidden rows' texts that must not be printed
        QByteArray qr;      // empty: no code on the page
    };
    const Case cases[] = {
        {"entry",
         [](QString& msg) {
             TOVBaseWeight w = weighing();
             const bool ok = OVPrintArriveTicket(kPrintOut, {}, w);
             msg = w.msg;
             return ok;
         },
         {"示例水泥有限公司", "进场过磅单", "称重序号：CZ001", "车牌号：粤A12345", "进场时间：2026-12-1508:00:00",
          "毛重：40.25吨", "地磅：1号磅", "打印时间：2026-12-1509:31:00"},
         {},
         QStringLiteral("CZ001,粤A12345,40.25,1号磅").toUtf8()},
        {"internal-transfer",
         [](QString& msg) {
             // The code is expected to carry the second weighbridge and "12.5" for the record's
             // "12.50". The second loading place and the impurities, 850 / 1000 = 0.85, are in the
             // record but must not reach the page.
             TOVBaseWeight w = weighing();
             const bool ok = OVPrintTransferTicket(kPrintOut, {}, w, insideWeighing());
             msg = w.msg;
             return ok;
         },
         {"内转过磅单", "称重单号：NW1", "装货地点：一号堆场", "货物名称：石灰石", "净重：27.75", "皮重：12.5",
          "供应:一号堆场", "备注:备注1", "地磅：2号磅"},
         {"二号料仓", "0.85"},
         QStringLiteral("CZ001,粤A12345,40.25,12.5,NW1,N01,U01,2号磅").toUtf8()},
        {"truck-gross",
         [](QString& msg) {
             TOVBaseWeight w = weighing();
             // Both records hold a truck number; the code must carry 粤A12345 from the weighing,
             // not 粤B1 from the weigh record.
             const bool ok = OVPrintCarGrossTicket(kPrintOut, {}, w, weighRecord());
             msg = w.msg;
             return ok;
         },
         {"车毛重单", "称重序号：CZ001", "发货单位：某货主", "毛重(吨)：40.25", "送货单号：DN1"},
         {},
         QStringLiteral("CZ001,粤A12345,40.25,1号磅, D1 ,DN1,W1,WN1").toUtf8()},
        {"ship",
         [](QString& msg) {
             TOVBaseWeight w = weighing();
             // The expected ship and truck text joins 浙舟1 from the line with 粤A12345 from the
             // weighing. In the code, the line's id L1 stands where the internal transfer has its
             // weigh number.
             const bool ok = OVPrintShipTicket(kPrintOut, {}, w, shipLine());
             msg = w.msg;
             return ok;
         },
         {"船过磅单", "送货单号：DN9", "船号车号：浙舟1粤A12345", "发货单位：某货主", "卸货地点：3号泊位",
          "货物名称：铁矿", "净重：27.75"},
         {},
         QStringLiteral("CZ001,粤A12345,40.25,12.5,L1,N01,U01,2号磅").toUtf8()},
        {"sales-receipt",
         [](QString& msg) {
             TOVBaseWeight w = weighing();
             // The mark is expected in brackets after the title. The other cases leave it unset.
             w.reprintMark = QStringLiteral("补打");
             const bool ok = OVPrintSalesReceipt(kPrintOut, {}, w, goodsLine());
             msg = w.msg;
             return ok;
         },
         {"销售收料单(补打)", "订单号：PO1", "入库仓库：原料库", "车牌号：粤A12345", "扣重：2.5", "数量：12.5",
          "地磅：2号磅(1号磅)", "打印时间：2026-12-1509:31:00"},
         {},
         {}},
        {"sales-pickup",
         [](QString& msg) {
             TOVBaseWeight w = weighing();
             // The quantities of the list are summed and scaled: 30000 + 1500 = 31500, printed as
             // 31.5. The name with a blank in it is expected in quotes and the other without,
             // joined by a comma.
             const bool ok = OVPrintDeliveryNote(kPrintOut, {}, w, goodsLine(), QStringLiteral(R"({"data":{"list":[
                 {"goodsName2":"P.O 42.5","outOrderNo":"SO1","richardWeight":"30000"},
                 {"goodsName2":"熟料","outOrderNo":"SO2","richardWeight":"1500"}]}})"));
             msg = w.msg;
             return ok;
         },
         {"销售提货单", "业务类型：销售提货", "车(船)号：浙舟2粤A12345", "物料名称：\"P.O42.5\",熟料", "毛重：40.25吨",
          "已提数量：31.5吨", "提货单号：SO1", "客户名称：客户甲", "打印时间：2026-12-1509:31:00"},
         {},
         {}},
        {"re-check",
         [](QString& msg) {
             // The re-check time expected on the page is the record's leaving time, 09:30:45, not
             // its print time of 09:31:00.
             TOVBaseWeight w = weighing();
             const bool ok = OVPrintRecheckTicket(kPrintOut, {}, w);
             msg = w.msg;
             return ok;
         },
         {"复检过磅单", "复检时间：2026-12-1509:30:45", "毛重：40.25吨", "皮重：12.5吨", "净重：27.75吨",
          "地磅：2号磅(1号磅)"},
         {},
         {}},
        {"iron-assessment",
         [](QString& msg) {
             TITWhWeigh w = weighRecord();
             // Ten grades, with G8, G9 and G10 looked for besides G1, so that the end of a long
             // list is covered as well as its start.
             const bool ok = ITWhWeighPrintIronSlip(kPrintOut, {}, w, assessment(10));
             msg = w.msg;
             return ok;
         },
         {"废钢评铁单", "送货单号：DN1", "车牌号：粤B1", "扣杂：1.5", "60以上：是", "G1", "G8", "G9", "G10",
          "调价：-12.5", "评铁备注：评铁备注", "司磅员：张三"},
         {},
         {}},
        {"phase-2-ship",
         [](QString& msg) {
             TOVBaseWeight w = weighing();
             TPT2WhDeliveryDetails d = phase2ShipLine();
             // Replaces the fixture's "1" before printing; the title and the closing instruction
             // expected below go with this value.
             d.deliverMark = QStringLiteral("3");
             const bool ok = PT2PrintOutsideShipGrossTicket(kPrintOut, {}, w, d);
             msg = w.msg;
             return ok;
         },
         {"外船皮重单", "称重序号：CZ001", "毛重(t):1号磅", "船号：浙舟3", "卸船后请重车过磅再次外船过磅"},
         {"请妥善保管此单"},
         {}},
        {"phase-2-issue",
         [](QString& msg) {
             TOVBaseWeight w = weighing();
             // Here the second loading place is expected, as the unloading place 磨机仓, whereas the
             // internal transfer ticket must leave its own out.
             const bool ok = PT2PrintIssueTicket(kPrintOut, {}, w, phase2Inside());
             msg = w.msg;
             return ok;
         },
         {"发料过磅单", "称重单号：PW1", "装货地点：三号堆场", "卸货地点：磨机仓", "货物名称：石膏", "毛重：40.25",
          "净重：27.75", "打印时间：2026-12-1509:31:00"},
         {"请妥善保管此单"},
         {}},
    };
    for (const Case& c : cases) {
        // Adds the case name to any failure in this round, since the assertions are shared by the
        // whole table.
        SCOPED_TRACE(c.name);
        const QString pdf =
            TestSupport::programDir() + QStringLiteral("/transfer-%1.pdf").arg(QString::fromUtf8(c.name));
        // Has to exist before the ticket prints, and lasts until the end of the round. Each case
        // has its own file name, so one cannot read the page of another.
        TicketTests::PdfInsteadOfPrinter toPdf(pdf);
        QString msg;
        // A failed print ends the whole test, as there would be no page to read. The text and code
        // checks below use EXPECT, so one mismatch does not hide the others.
        ASSERT_TRUE(c.print(msg)) << msg.toStdString();
        const QString text = noBlanks(pdfText(pdf));
        for (const QString& t : c.texts) {
            EXPECT_TRUE(text.contains(noBlanks(t))) << t.toStdString() << " not in:\n" << text.toStdString();
        }
        // These texts are compared as written, while the page text has lost its blanks, so an
        // entry for this list must contain no blank.
        for (const QString& t : c.absent) {
            EXPECT_FALSE(text.contains(t)) << t.toStdString() << " printed";
        }
        const QList<QByteArray> codes = Fakes::decodeQrCodes(keptPage(pdf, QString::fromUtf8(c.name)));
        // Comparing whole lists also catches a second code on the page, or a code on a ticket that
        // should have none.
        EXPECT_EQ(codes, c.qr.isEmpty() ? QList<QByteArray>{} : QList<QByteArray>{c.qr});
        // The ticket must leave no QR picture file behind in the Excel folder.
        EXPECT_TRUE(qrFiles().isEmpty());
    }
}

// Order matters here: old PDFs are removed and the finished jobs counted before printing, so that
// the job and the file found afterwards belong to this ticket.
TEST_F(TransferTicketsOnTheOffice, EntryTicketPrintedToTheCupsPdfQueue) {
    ASSERT_NE(cups(), nullptr) << cupsError().toStdString();
    for (const QString& f : cups()->pdfFiles()) {
        QFile::remove(f);
    }
    // The wait below is for a total, not for a number of new jobs: with 2 already finished it
    // waits for 3.
    const qsizetype before = cups()->completedJobs().size();
    TOVBaseWeight w = weighing();
    ASSERT_TRUE(OVPrintArriveTicket(kPrintOut, Fakes::CupsPdfServer::QueueName, w)) << w.msg.toStdString();
    ASSERT_TRUE(cups()->waitForCompletedJobs(before + 1, 30000)) << "no completed job";
    QStringList files;
    // The file may show up later than the job is reported complete, so it is polled up to 100
    // times with 100 ms pauses, about 10 seconds in all.
    for (int i = 0; i < 100 && files.isEmpty(); ++i) {
        files = cups()->pdfFiles();
        QThread::msleep(100);
    }
    ASSERT_FALSE(files.isEmpty());
    // The queue's PDF carries no text layer to read back: the code is read from the printed page.
    EXPECT_EQ(Fakes::decodeQrCodes(keptPage(files.first(), QStringLiteral("entry-printed"))),
              QList<QByteArray>{QStringLiteral("CZ001,粤A12345,40.25,1号磅").toUtf8()});
    // Removes what this test printed, so that a later look at the queue's folder does not find it.
    for (const QString& f : files) {
        QFile::remove(f);
    }
}

} // namespace
