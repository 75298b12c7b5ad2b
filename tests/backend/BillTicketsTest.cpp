// The four bill tickets as tables of expected writes, against a recording
// spreadsheet application; the QR code is read back from the picture that
// was placed.

#include "backend/UnitKestrom_tickets.h"

#include "backend/TicketEngine.h"
#include "backend/UnitOrvane.h"
#include "foundation/JsonUtil.h"
#include "platform/app/AppPaths.h"
#include "platform/text/Gbk.h"
#include "tests/common/TestSupport.h"
#include "tests/fakes/FakeWeighingBackend.h"
#include "tests/fakes/QrDecode.h"
#include "tests/fakes/RecordingSpreadsheet.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>

#include <httplib.h>

#include <gtest/gtest.h>

#include <mutex>
#include <ostream>
#include <thread>

// Stands in the global namespace, where QString lives, because GoogleTest finds PrintTo by
// argument-dependent lookup; moved into the anonymous namespace below, it would not be found. With
// it, a failed comparison of strings or string lists shows quoted, readable text.
static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

using Fakes::Cell;
using Fakes::RecordingSpreadsheet;

// The weighTime of salesEntry. As it is not blank, the tickets print it unchanged and the expected
// writes can hold a fixed time. Its date comes back in the QR text as 20261215.
const QString kPrintTime = QStringLiteral("2026-12-15 08:30:00");

// The base record of the tests: bulk goods, no ship, no heading and no reprint mark. A test
// changes the fields it is about and leaves the rest. Several values are untidy on purpose, so
// that the expected writes also show trimming, rounding and dropped zeros. The code field is not
// set here and starts at -1.
TVCarWeightInfo salesEntry() {
    TVCarWeightInfo e;
    e.printerName = QStringLiteral("TicketPrinter");
    e.headPrintMode = QStringLiteral("PrintOut");
    e.weighTime = kPrintTime;
    // The spaces around the plate must be gone on paper and in the QR text, where it reads
    // 粤A12345.
    e.carNo = QStringLiteral(" 粤A12345 ");
    e.carArriveNo = QStringLiteral("CZ20261215001");
    e.billNo = QStringLiteral("SO2026121501");
    e.billDate = QStringLiteral("2026-12-15");
    e.partnerCode = QStringLiteral("C001");
    e.partnerName = QStringLiteral("广州建材有限公司");
    e.saleArea = QStringLiteral("华南");
    e.materialName = QStringLiteral("P.O 42.5R 散装");
    e.materialSpec = QStringLiteral("P.O42.5R");
    e.unitName = QStringLiteral("吨");
    // Printed without its trailing zeros: 30.00 becomes 30吨 on the loading ticket and 30 in the QR
    // text and the notice.
    e.baseQuantity = QStringLiteral("30.00");
    e.bagQuantity = QStringLiteral("600");
    // With "0" the loading ticket takes its quantity from baseQuantity (30吨), with "1" from
    // bagQuantity (600袋).
    e.bagFlag = QStringLiteral("0");
    e.shipFlag = QStringLiteral("0");
    // Five decimals, to show the rounding to four: 15.12345 is printed as 15.1235.
    e.carArriveWeightAmount = QStringLiteral("15.12345");
    e.carLeaveWeightAmount = QStringLiteral("45.2");
    e.carArriveMachine = QStringLiteral("1号地磅");
    // The milliseconds are there to be cut off: the second-weighing tickets print 2026-12-15
    // 09:10:11.
    e.carLeaveWeightTime = QStringLiteral("2026-12-15 09:10:11.000");
    e.stockBillNo = QStringLiteral("XSCK001");
    return e;
}

// Every field of the record, for "nothing changed".
QStringList allFields(const TVCarWeightInfo& e) {
    // These fields are listed by hand, the others come from the key table. A field added to the
    // record is compared only if it is in that table or is added here.
    QStringList out{QString::number(e.code), e.msg,           e.spare[0],         e.spare[1],
                    e.printerName,           e.headPrintMode, e.headPrintCompany, e.weighTime,
                    e.reprintMark,           e.reprintTime,   e.stockBillNo,      e.sourceVoucherId,
                    e.sourceVoucherEntryId,  e.billRemark};
    // k.field is a pointer to member, so e.*k.field reads that field from this record. Two records
    // give their values in the same order and can be compared place by place.
    for (const auto& k : TVCarWeightInfoKeys) {
        out << e.*k.field;
    }
    return out;
}

// Joins the text of all error log files below Log, decoded from GBK, and gives an empty string if
// there are none. Entries of earlier calls are included, so callers look for a phrase rather than
// compare the whole text.
QString errorLog() {
    QString text;
    QDirIterator it(AppPaths::inProgramDir(QStringLiteral("Log")), {QStringLiteral("ErrorLog_*")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        text += TestSupport::readGbkFile(it.next());
    }
    return text;
}

// The bulk-loading service on loopback, recording the notices it receives.
class NoticeServer final {
public:
    // The port is bound before the thread starts, so url() holds the real port as soon as the
    // constructor returns. The loop then gives the server up to 200 × 5 ms = 1 s to start
    // accepting.
    NoticeServer() {
        m_server.Post("/notice", [this](const httplib::Request& req, httplib::Response& res) {
            // The handler runs on a thread of the server while the test may be reading the list
            // through bodies().
            std::lock_guard<std::mutex> lock(m_lock);
            m_bodies << QString::fromStdString(req.body);
            res.set_content(R"({"Success":true})", "application/json");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        for (int i = 0; i < 200 && !m_server.is_running(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // stop() has to come first: it ends listen_after_bind(), which the thread is running, and
    // without that join() would wait forever. Leaving out the join would end the program, as a
    // std::thread must not be destroyed while joinable.
    ~NoticeServer() {
        m_server.stop();
        m_thread.join();
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/notice").arg(m_port); }
    // Returns a copy made under the lock, so the caller can go through it while further notices
    // arrive.
    QStringList bodies() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_bodies;
    }

private:
    httplib::Server m_server;
    std::thread m_thread;
    // Guards m_bodies. m_port needs no lock, as it is set before the thread starts and not changed
    // afterwards.
    std::mutex m_lock;
    QStringList m_bodies;
    int m_port = 0;
};

// Fixture of the ticket tests: puts fresh templates into the Excel folder, gives the fake the
// label texts and keeps the notice switched off unless a test turns it on. The print calls take no
// spreadsheet argument; what they did is read from fake.state().
class BillTickets : public ::testing::Test {
protected:
    void SetUp() override {
        const QString excel = UnitOrvane::ExcelDir();
        for (const char* name : {"01装货单", "02销售出库单", "03卸货单", "04采购入库单"}) {
            const QString file = QString::fromUtf8(name) + QStringLiteral(".xlsx");
            // QFile::copy does not overwrite and returns false when the target exists, so the old
            // file goes first. This also brings back the template that ChecksStartNoSpreadsheet
            // deletes.
            QFile::remove(excel + QLatin1Char('/') + file);
            ASSERT_TRUE(QFile::copy(TestSupport::sourceDir() + QStringLiteral("/templates/") + file,
                                    excel + QLatin1Char('/') + file));
        }
        // The template's labels of the appended cells.
        QMap<Cell, QString>& t = fake.state().templateCells;
        // For these cells the tickets read the label and write it back with the value behind it:
        // 编码： in 3,1 becomes 编码：C001. The fake holds one set of labels for all four tickets, so
        // the unloading ticket's title reads 装货单 here too.
        t[Cell(2, 1)] = QStringLiteral("装货单");
        t[Cell(3, 1)] = QStringLiteral("编码：");
        t[Cell(3, 7)] = QStringLiteral("单号：");
        t[Cell(4, 1)] = QStringLiteral("名称：");
        t[Cell(4, 4)] = QStringLiteral("收货：");
        t[Cell(5, 1)] = QStringLiteral("车号：");
        t[Cell(5, 7)] = QStringLiteral("五：");
        t[Cell(6, 7)] = QStringLiteral("六：");
        t[Cell(12, 4)] = QStringLiteral("皮重：");
        t[Cell(12, 7)] = QStringLiteral("毛重：");
        UnitKestrom::PostServerEnabled = QStringLiteral("0");
        UnitKestrom::PostServerUrl.clear();
    }
    void TearDown() override {
        // The switch and the address are globals that outlive the fixture. Left set, they would
        // send the notices of a later test to a server that is already gone.
        UnitKestrom::PostServerEnabled = QStringLiteral("0");
        UnitKestrom::PostServerUrl.clear();
    }

    // Names of the files now in Image, empty also when the folder does not exist. The tests use it
    // to see that the temporary QR picture was deleted.
    QStringList imageFiles() const {
        return QDir(AppPaths::inProgramDir(QStringLiteral("Image"))).entryList(QDir::Files);
    }

    RecordingSpreadsheet fake;
};

// Checks the complete list of writes in its order, so an extra, missing or moved write fails as
// well. The heading is trimmed before it goes to 1,1, and the trimmed reprint mark is put in
// full-width brackets behind the title.
TEST_F(BillTickets, UnloadingTicket) {
    TVCarWeightInfo e = salesEntry();
    e.headPrintCompany = QStringLiteral("  某某水泥  ");
    e.reprintMark = QStringLiteral(" 补打 ");
    e.shipFlag = QStringLiteral("1");
    // The ship number equals the plate here, and 4,2 shows both: 粤A12345 粤A12345. The stock-in
    // ticket prints such a pair once.
    e.shipNo = QStringLiteral("粤A12345"); // the unloading ticket prints any ship number
    const TVCarWeightInfo before = e;
    ASSERT_TRUE(UnitKestrom::PrintUnloadBill(e)) << e.msg.toStdString();
    EXPECT_EQ(fake.state().writes(), (QStringList{
                                         QStringLiteral("1,1=某某水泥"),
                                         QStringLiteral("2,1=装货单（补打）"),
                                         QStringLiteral("13,2=2026-12-15 08:30:00"),
                                         QStringLiteral("3,2=SO2026121501"),
                                         QStringLiteral("4,2=粤A12345 粤A12345"),
                                         QStringLiteral("5,2=广州建材有限公司"),
                                         QStringLiteral("6,2=15.1235"),
                                         QStringLiteral("7,2=1号地磅"),
                                         QStringLiteral("9,2=P.O 42.5R 散装"),
                                     }));
    // Height 0 hides rows 15 to 20, the rows in which the loading ticket places its QR code. This
    // ticket has no picture to show there.
    EXPECT_EQ(fake.state().rowHeights, (QMap<int, double>{{15, 0}, {16, 0}, {17, 0}, {18, 0}, {19, 0}, {20, 0}}));
    EXPECT_TRUE(fake.state().pictures.empty());
    EXPECT_EQ(fake.state().caption, QStringLiteral("卸货单"));
    EXPECT_TRUE(fake.state().templatePath.endsWith(QStringLiteral("/Excel/03卸货单.xlsx")));
    EXPECT_EQ(fake.state().printer, QStringLiteral("TicketPrinter"));
    // The code is -1 after a successful print too, so success can be told from the return value
    // but not from this field.
    EXPECT_EQ(e.code, -1);
    EXPECT_EQ(e.msg, QString());
    EXPECT_EQ(allFields(e), allFields(before)); // nothing but code and msg, which were -1 and empty
}

// Follows one bulk loading ticket through its three results: the cells, the QR picture and the
// notice to the bulk-loading service. Heading and reprint mark are empty in this record, so there
// is no write to 1,1 or 2,1.
TEST_F(BillTickets, LoadingTicketOfBulkGoodsWithItsQrCodeAndNotice) {
    NoticeServer service;
    UnitKestrom::PostServerEnabled = QStringLiteral("1");
    UnitKestrom::PostServerUrl = service.url();
    TVCarWeightInfo e = salesEntry();
    e.shipFlag = QStringLiteral("1");
    e.shipNo = QStringLiteral("浙舟618");
    // Leftovers of an earlier call. The checks further down expect them to be replaced by -1 and
    // an empty message.
    e.code = 7;
    e.msg = QStringLiteral("old");
    ASSERT_TRUE(UnitKestrom::PrintLoadBill(e)) << e.msg.toStdString();
    EXPECT_EQ(fake.state().writes(), (QStringList{
                                         QStringLiteral("13,2=2026-12-15 08:30:00"),
                                         QStringLiteral("3,2=SO2026121501"),
                                         QStringLiteral("4,2=浙舟618 粤A12345"),
                                         QStringLiteral("5,2=P.O 42.5R 散装"),
                                         QStringLiteral("6,2=P.O42.5R"),
                                         QStringLiteral("7,2=30吨"),
                                         QStringLiteral("8,2=C001"),
                                         QStringLiteral("9,2=广州建材有限公司"),
                                         QStringLiteral("10,2=华南C001"),
                                         QStringLiteral("11,2=SO2026121501"),
                                         QStringLiteral("12,2=2026-12-15"),
                                     }));
    EXPECT_EQ(e.code, -1);
    EXPECT_EQ(e.msg, QString());

    // The QR code, read back from the picture placed in A15:C20, as exact bytes.
    ASSERT_EQ(fake.state().pictures.size(), 1u);
    const Fakes::RecordedPicture& pic = fake.state().pictures[0];
    // The file name starts with the arrival number and a hyphen; what follows is left open.
    EXPECT_TRUE(pic.file.contains(QStringLiteral("/Image/CZ20261215001-"))) << pic.file.toStdString();
    // Decoded from the bytes the fake kept, because the file itself has been deleted by the time
    // the print call returns.
    const QList<QByteArray> codes = Fakes::decodeQrCodes(QImage::fromData(pic.bytes));
    ASSERT_EQ(codes.size(), 1);
    // The fields are separated by ¤, which is C2 A4 in UTF-8. The literals are broken after the
    // separator because a hex escape takes in all hex digits that follow: "\xA430" would be read
    // as one escape.
    const QByteArray expected = QByteArray("01\xC2\xA4"
                                           "30\xC2\xA4"
                                           "20261215 001\xC2\xA4") +
                                QStringLiteral("华南C001").toUtf8() +
                                "\xC2\xA4"
                                "0\xC2\xA4" +
                                QStringLiteral("粤A12345").toUtf8() +
                                "\xC2\xA4"
                                "P.O42.5R\xC2\xA4" +
                                QStringLiteral("罐式容器").toUtf8() +
                                "\xC2\xA4"
                                "SO2026121501\xC2\xA4"
                                "00\xC2\xA4" +
                                QStringLiteral("广州建材有限公司").toUtf8();
    EXPECT_EQ(codes[0], expected);
    // Built from the plain record without a ship, yet equal to the printed code: the ship number
    // 浙舟618 is not part of the QR text.
    EXPECT_EQ(UnitKestrom::LoadBillQrText(salesEntry(), kPrintTime).toUtf8(), expected);
    // Placed 3 points inside the range (three 60-point columns, six 15-point rows from row 15).
    EXPECT_DOUBLE_EQ(pic.rect.left, 3);
    // Rows 1 to 14 take 14 × 15 = 210 points, so the picture starts at 213.
    EXPECT_DOUBLE_EQ(pic.rect.top, 14 * 15 + 3);
    // The range is 180 points wide and 90 high, so its height limits the square. Starting 3 points
    // in, 86 points end at 89, one point short of the lower edge.
    EXPECT_DOUBLE_EQ(pic.rect.width, 86);
    EXPECT_DOUBLE_EQ(pic.rect.height, 86);
    EXPECT_TRUE(imageFiles().isEmpty()); // the QR file is gone

    // The bulk-loading notice went out once, before the ticket.
    const QStringList notices = service.bodies();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].contains(QStringLiteral("粤A12345"))) << notices[0].toStdString();
    // The order quantity, the first weight as tare ("0.####") and the order number as time stamp.
    const JsonUtil::ParseResult notice = JsonUtil::parse(notices[0]);
    ASSERT_TRUE(notice.ok);
    EXPECT_EQ(JsonUtil::text(notice.value, "请发"), "30");
    EXPECT_EQ(JsonUtil::text(notice.value, "皮重"), "15.1235");
    // The order number SO2026121501 without its letters.
    EXPECT_EQ(JsonUtil::text(notice.value, "时间戳"), "2026121501");
}

// The notice is switched on and has a working address, so the empty list of bodies at the end is
// due to bagFlag alone.
TEST_F(BillTickets, LoadingTicketOfBaggedGoodsSendsNoNotice) {
    NoticeServer service;
    UnitKestrom::PostServerEnabled = QStringLiteral("1");
    UnitKestrom::PostServerUrl = service.url();
    TVCarWeightInfo e = salesEntry();
    e.bagFlag = QStringLiteral("1");
    e.reprintMark = QStringLiteral("补打");
    e.headPrintCompany = QStringLiteral("   ");
    ASSERT_TRUE(UnitKestrom::PrintLoadBill(e)) << e.msg.toStdString();
    EXPECT_EQ(fake.state().cell(7, 2), QStringLiteral("600袋"));
    EXPECT_EQ(fake.state().cell(2, 1), QStringLiteral("装货单（补打）"));
    // A heading of blanks counts as no heading. Writing its trimmed text would have blanked cell
    // 1,1.
    EXPECT_FALSE(fake.state().calls.contains(QStringLiteral("setCellText 1,1=")));
    ASSERT_EQ(fake.state().pictures.size(), 1u);
    const QList<QByteArray> codes = Fakes::decodeQrCodes(QImage::fromData(fake.state().pictures[0].bytes));
    ASSERT_EQ(codes.size(), 1);
    const QString text = QString::fromUtf8(codes[0]);
    // Bagged goods change two fields of the QR text: the quantity is 600 instead of 30, and the
    // container is 编织袋 instead of 罐式容器.
    EXPECT_TRUE(text.startsWith(QStringLiteral("01¤600¤"))) << codes[0].toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("¤编织袋¤")));
    EXPECT_TRUE(service.bodies().isEmpty());

    // Bulk goods with the notice switched off send nothing either.
    UnitKestrom::PostServerEnabled = QStringLiteral("0");
    TVCarWeightInfo bulk = salesEntry();
    ASSERT_TRUE(UnitKestrom::PrintLoadBill(bulk));
    EXPECT_TRUE(service.bodies().isEmpty());
}

// The QR picture is optional: when the arrival number "/" yields no usable file name, the ticket
// is printed without it and the call still succeeds.
TEST_F(BillTickets, LoadingTicketWithoutASafeQrFileNameStillPrints) {
    TVCarWeightInfo e = salesEntry();
    e.carArriveNo = QStringLiteral("/");
    ASSERT_TRUE(UnitKestrom::PrintLoadBill(e)) << e.msg.toStdString();
    EXPECT_TRUE(fake.state().pictures.empty());
    EXPECT_TRUE(fake.state().printed);
    EXPECT_TRUE(imageFiles().isEmpty());

    // A number with path characters is made safe and keeps its picture inside Image/.
    fake.state().pictures.clear();
    // The name comes out as __CZ_1, with neither the step to the parent folder nor the colon left
    // in it. The pictures were cleared before, so the count of 1 belongs to this print.
    e.carArriveNo = QStringLiteral("../CZ:1");
    ASSERT_TRUE(UnitKestrom::PrintLoadBill(e));
    ASSERT_EQ(fake.state().pictures.size(), 1u);
    EXPECT_TRUE(fake.state().pictures[0].file.contains(QStringLiteral("/Image/__CZ_1-")));
    EXPECT_TRUE(imageFiles().isEmpty());
}

// Runs both second-weighing tickets through one table. The lighter weight is the tare and the
// heavier one the gross, whichever was taken first: 40.25 then 12.5 and 12.5 then 40.25 both give
// tare 12.5, gross 40.25 and net 27.75.
TEST_F(BillTickets, SecondWeighingTicketsWeightsAndShipForms) {
    struct Case {
        const char* name;
        bool stockIn;
        const char* bagFlag;
        const char* first;
        const char* second;
        const char* shipFlag;
        const char* shipNo;
        // The complete writes in order. Cells 8,6 and 11,3 first get the order quantity 30; for
        // bulk goods a second write replaces it with the net weight, so both appear in the list.
        QStringList writes;
    };
    // What sets the cases apart: 粤a12345 differs from the plate only in case and is not printed
    // beside it. 20 and 20.00001 agree to four decimals and give a net weight of 0, which is
    // printed. Bagged goods keep the quantity 30 and have both weight cells emptied, labels
    // included. The stock-out ticket leaves out the ship number even with shipFlag "1" and puts
    // the stock bill number in 6,7 instead of 5,7.
    const Case cases[] = {
        {"stock-in, bulk, loaded first",
         true,
         "0",
         "40.25",
         "12.5",
         "1",
         "粤a12345",
         {"15,7=2026-12-15 09:10:11", "3,1=编码：C001", "3,7=单号：SO2026121501", "4,1=名称：广州建材有限公司",
          "5,1=车号：粤A12345", "5,7=五：XSCK001", "8,1=1", "8,2=P.O 42.5R 散装", "8,3=P.O42.5R", "8,5=吨", "8,6=30",
          "11,3=30", "8,6=27.75", "11,3=27.75", "12,4=皮重：12.5", "12,7=毛重：40.25"}},
        {"stock-in, bulk, by ship, equal weights",
         true,
         "0",
         "20",
         "20.00001",
         "1",
         "浙舟618",
         {"15,7=2026-12-15 09:10:11", "3,1=编码：C001", "3,7=单号：SO2026121501", "4,1=名称：广州建材有限公司",
          "5,1=车号：浙舟618 粤A12345", "5,7=五：XSCK001", "8,1=1", "8,2=P.O 42.5R 散装", "8,3=P.O42.5R", "8,5=吨",
          "8,6=30", "11,3=30", "8,6=0", "11,3=0", "12,4=皮重：20", "12,7=毛重：20"}},
        {"stock-in, bagged",
         true,
         "1",
         "12.5",
         "40.25",
         "0",
         "",
         {"15,7=2026-12-15 09:10:11", "3,1=编码：C001", "3,7=单号：SO2026121501", "4,1=名称：广州建材有限公司",
          "5,1=车号：粤A12345", "5,7=五：XSCK001", "8,1=1", "8,2=P.O 42.5R 散装", "8,3=P.O42.5R", "8,5=吨", "8,6=30",
          "11,3=30", "12,4=", "12,7="}},
        {"stock-out, bulk, empty first",
         false,
         "0",
         "12.5",
         "40.25",
         "1",
         "浙舟618",
         {"15,7=2026-12-15 09:10:11", "3,1=编码：C001", "3,7=单号：SO2026121501", "4,1=名称：广州建材有限公司",
          "4,4=收货：广州市天河区", "5,1=车号：粤A12345", "5,7=五：无", "6,7=六：XSCK001", "8,1=1",
          "8,2=P.O 42.5R 散装", "8,3=P.O42.5R", "8,5=吨", "8,6=30", "11,3=30", "8,6=27.75", "11,3=27.75",
          "12,4=皮重：12.5", "12,7=毛重：40.25"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One fake serves all cases. Without this the writes of the earlier tickets would stand in
        // front of those expected here.
        fake.state().calls.clear();
        TVCarWeightInfo e = salesEntry();
        e.reprintMark = QStringLiteral("补打"); // the second-weighing tickets print no reprint mark
        e.bagFlag = QString::fromUtf8(c.bagFlag);
        e.carArriveWeightAmount = QString::fromUtf8(c.first);
        e.carLeaveWeightAmount = QString::fromUtf8(c.second);
        e.shipFlag = QString::fromUtf8(c.shipFlag);
        e.shipNo = QString::fromUtf8(c.shipNo);
        e.saleArea.clear();
        // Set for all cases, but 4,4 appears only in the stock-out writes: the stock-in ticket
        // does not print the address.
        e.receiveAddress = QStringLiteral("广州市天河区");
        ASSERT_TRUE(c.stockIn ? UnitKestrom::PrintStkInPurchaseBill(e) : UnitKestrom::PrintStkOutSaleBill(e))
            << e.msg.toStdString();
        EXPECT_EQ(fake.state().writes(), c.writes);
        EXPECT_EQ(fake.state().caption, c.stockIn ? QStringLiteral("采购入库单") : QStringLiteral("销售出库单"));
        EXPECT_TRUE(fake.state().pictures.empty());
    }

    // Without a second weighing time the print time is printed.
    TVCarWeightInfo e = salesEntry();
    // Blanks count as no time, just as an empty string would.
    e.carLeaveWeightTime = QStringLiteral("  ");
    ASSERT_TRUE(UnitKestrom::PrintStkInPurchaseBill(e));
    EXPECT_EQ(fake.state().cell(15, 7), kPrintTime);
}

// Breaks three conditions at once to show that the checks gather their complaints in one message,
// separated by commas, instead of stopping at the first.
TEST_F(BillTickets, ChecksStartNoSpreadsheet) {
    QFile::remove(UnitOrvane::ExcelDir() + QStringLiteral("/03卸货单.xlsx"));
    TVCarWeightInfo e = salesEntry();
    e.carNo = QStringLiteral("  ");
    e.carArriveNo.clear();
    // Any value but -1 will do here; it shows that the failed check sets the code itself.
    e.code = 0;
    EXPECT_FALSE(UnitKestrom::PrintUnloadBill(e));
    EXPECT_EQ(e.msg, QStringLiteral("没有车牌号,没有称重序号,没有03卸货单的Excel模板！"));
    EXPECT_EQ(e.code, -1);
    // The checks run before the spreadsheet application is started, so a ticket that cannot be
    // printed does not launch it.
    EXPECT_EQ(fake.state().created, 0);
}

TEST_F(BillTickets, FailuresLeaveTheirReasonInTheMessageAndTheErrorLog) {
    {
        fake.state().createFails = true;
        fake.state().createError = QStringLiteral("办公软件无法启动");
        TVCarWeightInfo e = salesEntry();
        EXPECT_FALSE(UnitKestrom::PrintLoadBill(e));
        // The operator gets this fixed sentence, while the reason given by the application goes to
        // the error log.
        EXPECT_EQ(e.msg, QStringLiteral("创建Excel对象失败！请确认已经安装EXCEL!"));
        EXPECT_TRUE(errorLog().contains(QStringLiteral("办公软件无法启动")));
        // The next block uses the same fake and has to get past the start to fail at printing.
        fake.state().createFails = false;
    }
    {
        // Fails at the print call, when cells and picture are already placed, so the clean-up has
        // work to do: the application must be quit and the QR file deleted although the print
        // failed.
        fake.state().failOn = QStringLiteral("printOut");
        TVCarWeightInfo e = salesEntry();
        e.printerName = QStringLiteral("Gone");
        const TVCarWeightInfo before = e;
        EXPECT_FALSE(UnitKestrom::PrintLoadBill(e));
        EXPECT_TRUE(e.msg.startsWith(QStringLiteral("装货单打印失败:"))) << e.msg.toStdString();
        EXPECT_TRUE(e.msg.contains(QStringLiteral("printOut 1 [Gone]")));
        EXPECT_EQ(e.code, -1);
        EXPECT_TRUE(errorLog().contains(QStringLiteral("装货单(CZ20261215001)打印失败")));
        EXPECT_TRUE(fake.state().quit);
        EXPECT_TRUE(imageFiles().isEmpty());
        // Puts back the two fields a failure may change. Whatever still differs from the copy was
        // changed by mistake.
        TVCarWeightInfo restored = e;
        restored.code = before.code;
        restored.msg = before.msg;
        EXPECT_EQ(allFields(restored), allFields(before));
    }
}

} // namespace

namespace {

// A weighTime that is not blank is printed without asking the back-end, which the request count of
// 0 shows. A blank one is replaced by the server's print time, on the ticket and in the QR code
// alike.
TEST_F(BillTickets, PrintTimeAsPassedElseTheServers) {
    FakeWeighingBackend backend;
    TVCarWeightInfo e = salesEntry();
    ASSERT_TRUE(UnitKestrom::PrintUnloadBill(e));
    EXPECT_EQ(fake.state().cell(13, 2), kPrintTime);
    EXPECT_EQ(backend.server().count("/api/sys/printTime"), 0);

    e.weighTime = QStringLiteral("  ");
    // The unloading ticket placed no picture, so the first recorded picture below belongs to this
    // ticket.
    ASSERT_TRUE(UnitKestrom::PrintLoadBill(e));
    EXPECT_EQ(fake.state().cell(13, 2), QString::fromStdString(FakeWeighingBackend::PrintTime));
    // The QR code carries the date of that print time.
    const QList<QByteArray> codes = Fakes::decodeQrCodes(QImage::fromData(fake.state().pictures.at(0).bytes));
    ASSERT_EQ(codes.size(), 1);
    EXPECT_TRUE(codes[0].contains("\xC2\xA4" "20261215 001\xC2\xA4"));
}

} // namespace
