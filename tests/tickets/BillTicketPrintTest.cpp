// The bill tickets on the real office with the default templates: their text
// in a PDF export, and the loading ticket printed to a CUPS PDF queue with its
// QR code read back from the printed page.

#include "tests/tickets/OfficeFixture.h"

#include "backend/UnitKestrom_tickets.h"
#include "backend/UnitOrvane.h"
#include "tests/common/TestSupport.h"
#include "tests/fakes/QrDecode.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

namespace {

const QString kPrintTime = QStringLiteral("2026-12-15 08:30:00");

TVCarWeightInfo entry() {
    TVCarWeightInfo e;
    e.headPrintMode = QStringLiteral("PrintOut");
    e.headPrintCompany = QStringLiteral("示例水泥有限公司");
    e.weighTime = kPrintTime;
    e.carNo = QStringLiteral("粤A12345");
    e.carArriveNo = QStringLiteral("CZ20261215001");
    e.billNo = QStringLiteral("SO2026121501");
    e.billDate = QStringLiteral("2026-12-15");
    e.partnerCode = QStringLiteral("C001");
    e.partnerName = QStringLiteral("广州建材有限公司");
    e.saleArea = QStringLiteral("华南");
    e.receiveName = QStringLiteral("天河工地");
    e.materialName = QStringLiteral("普通硅酸盐水泥");
    e.materialSpec = QStringLiteral("P.O42.5R");
    e.unitName = QStringLiteral("吨");
    e.baseQuantity = QStringLiteral("30");
    e.bagFlag = QStringLiteral("0");
    e.shipFlag = QStringLiteral("0");
    e.carArriveWeightAmount = QStringLiteral("15.12345");
    e.carLeaveWeightAmount = QStringLiteral("45.2");
    e.carArriveMachine = QStringLiteral("1号地磅");
    e.carLeaveWeightTime = QStringLiteral("2026-12-15 09:10:11");
    e.stockBillNo = QStringLiteral("CK0001");
    return e;
}

QString noBlanks(QString s) {
    return s.remove(QLatin1Char(' ')).remove(QLatin1Char('\n'));
}

class BillTicketsOnTheOffice : public TicketTests::OfficeTest {
protected:
    void SetUp() override {
        TicketTests::OfficeTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        const QString excel = UnitOrvane::ExcelDir();
        for (const char* name : {"01装货单", "02销售出库单", "03卸货单", "04采购入库单"}) {
            const QString file = QString::fromUtf8(name) + QStringLiteral(".xlsx");
            QFile::remove(excel + QLatin1Char('/') + file);
            ASSERT_TRUE(QFile::copy(TestSupport::sourceDir() + QStringLiteral("/templates/") + file,
                                    excel + QLatin1Char('/') + file));
        }
    }

    static QByteArray expectedQr() { return UnitKestrom::LoadBillQrText(entry(), kPrintTime).toUtf8(); }
};

TEST_F(BillTicketsOnTheOffice, DefaultTemplatesFilledAsTheCellMapsSay) {
    struct Case {
        const char* name;
        bool (*print)(TVCarWeightInfo&);
        QStringList texts; // found in the exported page, blanks ignored
    };
    const Case cases[] = {
        {"loading",
         UnitKestrom::PrintLoadBill,
         {"示例水泥有限公司", "装货单", "单据编号：SO2026121501", "车牌号：粤A12345", "物料名称：普通硅酸盐水泥",
          "规格型号：P.O42.5R", "数量：30吨", "客户名称：广州建材有限公司", "区域编码：华南C001",
          "打印时间：2026-12-1508:30:00"}},
        {"unloading",
         UnitKestrom::PrintUnloadBill,
         {"卸货单", "车牌号：粤A12345", "供应商：广州建材有限公司", "毛重(吨)：15.1235", "过磅地磅：1号地磅"}},
        {"stock-in",
         UnitKestrom::PrintStkInPurchaseBill,
         {"采购入库单", "供应商编码：C001", "单据编号：SO2026121501", "车牌号：粤A12345", "入库单号：CK0001", "30.0765",
          "皮重：15.1235", "毛重：45.2", "入库时间：2026-12-1509:10:11"}},
        {"stock-out",
         UnitKestrom::PrintStkOutSaleBill,
         {"销售出库单", "客户编码：C001", "收货单位：天河工地", "销售区域：华南", "出库单号：CK0001", "30.0765"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString pdf = TestSupport::programDir() + QStringLiteral("/%1.pdf").arg(QString::fromUtf8(c.name));
        TicketTests::PdfInsteadOfPrinter toPdf(pdf);
        TVCarWeightInfo e = entry();
        ASSERT_TRUE(c.print(e)) << e.msg.toStdString();
        const QString text = noBlanks(pdfText(pdf));
        for (const QString& t : c.texts) {
            EXPECT_TRUE(text.contains(noBlanks(t))) << t.toStdString() << " not in:\n" << text.toStdString();
        }
        if (QString::fromUtf8(c.name) == QLatin1String("unloading")) {
            EXPECT_FALSE(text.contains(QStringLiteral("请凭此单"))); // rows 15-20 hidden
        }
        if (QString::fromUtf8(c.name) == QLatin1String("loading")) {
            // The QR picture is embedded: its file is gone, the code is on the page.
            EXPECT_TRUE(QDir(TestSupport::programDir() + QStringLiteral("/Image")).entryList(QDir::Files).isEmpty());
            EXPECT_EQ(Fakes::decodeQrCodes(pdfPage(pdf, 150)), QList<QByteArray>{expectedQr()});
        }
    }
}

TEST_F(BillTicketsOnTheOffice, LoadingTicketPrintedToTheCupsPdfQueue) {
    ASSERT_NE(cups(), nullptr) << cupsError().toStdString();
    TVCarWeightInfo e = entry();
    e.printerName = Fakes::CupsPdfServer::QueueName;
    ASSERT_TRUE(UnitKestrom::PrintLoadBill(e)) << e.msg.toStdString();
    ASSERT_TRUE(cups()->waitForCompletedJobs(1, 30000)) << "no completed job";
    // The queue names the job after the ticket, so staff can tell the jobs apart.
    EXPECT_EQ(cups()->completedJobs(), QStringList{QStringLiteral("装货单")});

    // cups-pdf writes the file after the job is done.
    QStringList files;
    for (int i = 0; i < 100 && files.isEmpty(); ++i) {
        files = cups()->pdfFiles();
        QThread::msleep(100);
    }
    ASSERT_FALSE(files.isEmpty());
    const QString page = pdfPage(files.first(), 150);
    QFile::remove(TestSupport::binaryDir() + QStringLiteral("/printed-loading-ticket.png"));
    QFile::copy(page, TestSupport::binaryDir() + QStringLiteral("/printed-loading-ticket.png"));
    EXPECT_EQ(Fakes::decodeQrCodes(page), QList<QByteArray>{expectedQr()});
    QFile::remove(files.first());

    // A blank printer name prints on the default queue.
    e = entry();
    e.printerName = QStringLiteral("   ");
    ASSERT_TRUE(UnitKestrom::PrintLoadBill(e)) << e.msg.toStdString();
    EXPECT_TRUE(cups()->waitForCompletedJobs(2, 30000));

    // An unknown printer is a failure with its reason, and nothing is printed.
    e = entry();
    e.printerName = QStringLiteral("NoSuchQueue");
    EXPECT_FALSE(UnitKestrom::PrintLoadBill(e));
    EXPECT_TRUE(e.msg.contains(QStringLiteral("NoSuchQueue"))) << e.msg.toStdString();

    // "ExcelOut" leaves the filled workbook open and prints nothing.
    e = entry();
    e.headPrintMode = QStringLiteral("ExcelOut");
    EXPECT_TRUE(UnitKestrom::PrintLoadBill(e)) << e.msg.toStdString();
    QThread::msleep(500);
    EXPECT_EQ(cups()->completedJobs().size(), 2);
    for (const QString& f : cups()->pdfFiles()) {
        QFile::remove(f);
    }
}

// The stock bills are laid out across the page: the queue gets them whole,
// turned onto upright paper of the page's size, not cut to it.
TEST_F(BillTicketsOnTheOffice, StockBillPrintedAcrossThePageToTheCupsPdfQueue) {
    ASSERT_NE(cups(), nullptr) << cupsError().toStdString();
    TVCarWeightInfo e = entry();
    e.printerName = Fakes::CupsPdfServer::QueueName;
    const qsizetype before = cups()->completedJobs().size();
    ASSERT_TRUE(UnitKestrom::PrintStkOutSaleBill(e)) << e.msg.toStdString();
    ASSERT_TRUE(cups()->waitForCompletedJobs(before + 1, 30000)) << "no completed job";
    EXPECT_TRUE(cups()->completedJobs().contains(QStringLiteral("销售出库单")))
        << cups()->completedJobs().join(QLatin1Char('|')).toStdString();
    QStringList files;
    for (int i = 0; i < 100 && files.isEmpty(); ++i) {
        files = cups()->pdfFiles();
        QThread::msleep(100);
    }
    ASSERT_FALSE(files.isEmpty());
    // A5 paper, as the template's page (210 x 148 mm) asks, upright.
    const QString info = QString::fromUtf8(runTool(QStringLiteral("pdfinfo"), {files.first()}));
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+)")).match(info);
    ASSERT_TRUE(size.hasMatch()) << info.toStdString();
    EXPECT_NEAR(size.captured(1).toDouble(), 421, 2) << info.toStdString();
    EXPECT_NEAR(size.captured(2).toDouble(), 595, 2) << info.toStdString();
    // The page is turned: read the right way up, it lies across.
    const QImage page(pdfPage(files.first(), 50));
    ASSERT_FALSE(page.isNull());
    EXPECT_GT(page.width(), page.height());
    for (const QString& f : files) {
        QFile::remove(f);
    }
}

} // namespace
