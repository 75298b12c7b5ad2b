// Receipts and sales and the NFC cards of the phase-2 back-end against the
// fake back-end.

#include "tests/transfer/TransferFixture.h"
#include "transfer/UnitPelta2_NfcMaterial.h"
#include "transfer/UnitPelta2_ReceiptSale.h"

using namespace UnitPelta2_NfcMaterial;
using namespace UnitPelta2_ReceiptSale;

namespace {

// Checks what the receipt, sale and card calls put into their JSON and what they read back into
// the caller's record. The item builder is tested without the back-end, as it merely turns a goods
// line into JSON text; the other calls run against scripted answers and are judged by the body
// sent, the record left behind and the log. Records are deliberately carried from one step to the
// next, so a later expectation can rest on values an earlier call left there. Requests are cleared
// before a step that must send nothing.
class Pelta2ReceiptNfcTest : public Pelta2Fixture {
protected:
    void SetUp() override {
        Pelta2Fixture::SetUp();
        loggedIn();
    }

    // A goods line with the fields the key mapping is checked on. The blanks around the goods name
    // are intended: they show that the builder passes this text on untrimmed.
    static TOVBaseWeightDetail goodsLine(const QString& unit, const QString& weight) {
        TOVBaseWeightDetail line;
        line.carNo = QStringLiteral("粤A12345");
        line.goodsName = QStringLiteral(" 水泥 ");
        line.goodsUnit = unit;
        line.weight = weight;
        line.outOrderNo = QStringLiteral("D-7");
        line.outDeliverNo = QStringLiteral("OD-3");
        return line;
    }
};

} // namespace

// Kilograms are divided by 1000 and written with up to seven decimals: "1234.5" gives "1.2345",
// and "0.1234567" gives 0.0001234567, rounded to "0.0001235". The unit is recognised with blanks
// around it and in any mix of case. An empty weight, or a text that is no number in kilograms,
// becomes "0".
TEST_F(Pelta2ReceiptNfcTest, ReceiptItemTakesTheLinesKeysAndItsWeightInTonnes) {
    // An empty `{}` for the warehouse leaves the name unset, and then the `inWarehouse` key is
    // expected to be absent rather than empty.
    const struct {
        const char* name;
        QString unit, weight, inWarehouse;
        std::string expected;
        bool hasInWarehouse;
    } cases[] = {
        {"kilograms, small letters", QStringLiteral("kg"), QStringLiteral("1234.5"), {}, "1.2345", false},
        {"公斤", QStringLiteral(" 公斤 "), QStringLiteral("20"), QStringLiteral(" 一号库 "), "0.02", true},
        {"tonnes as they stand", QStringLiteral("吨"), QStringLiteral("12.5"), {}, "12.5", false},
        {"empty weight", QStringLiteral("吨"), QStringLiteral(" "), {}, "0", false},
        {"empty weight in kilograms", QStringLiteral("KG"), QString(), {}, "0", false},
        {"seven decimals", QStringLiteral("Kg"), QStringLiteral("0.1234567"), {}, "0.0001235", false},
        {"no number in kilograms", QStringLiteral("KG"), QStringLiteral("abc"), {}, "0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TOVBaseWeightDetail line = goodsLine(c.unit, c.weight);
        line.inWarehouseName = c.inWarehouse;
        QString itemJson;
        PT2BuildReceiptSaleItem(line, itemJson);
        const Json item = parse(itemJson);
        EXPECT_EQ(item["weight"], c.expected);
        // The gross and net keys both carry the one converted weight, as text.
        EXPECT_EQ(item["suttleWeight"], c.expected);
        EXPECT_EQ(item.contains("inWarehouse"), c.hasInWarehouse);
        if (c.hasInWarehouse) {
            EXPECT_EQ(item["inWarehouse"], "一号库");
        }
    }
    QString itemJson;
    // A second line, with its warehouse set, so that the full list of 25 keys appears. The other
    // 24 are sent even where the line has no value for them; `inWarehouse` is the optional one and
    // comes last.
    TOVBaseWeightDetail line = goodsLine(QStringLiteral("吨"), QStringLiteral("3"));
    line.inWarehouseName = QStringLiteral("二号库");
    PT2BuildReceiptSaleItem(line, itemJson);
    const Json item = parse(itemJson);
    EXPECT_EQ(keysOf(item),
              (std::vector<std::string>{"carNo",        "deliverLabel", "goodsNo",      "goodsName1",  "goodsName2",
                                        "goodsModel1",  "goodsModel2",  "goodsClass",   "steelGrade",  "qrCode",
                                        "batch",        "weight",       "suttleWeight", "price",       "amount",
                                        "orderNo",      "customerNo",   "customerName", "deliverNo",   "outWarehouseId",
                                        "outWarehouse", "deliverId",    "deliverName",  "deliverTime", "inWarehouse"}));
    EXPECT_EQ(item["goodsName1"], " 水泥 "); // untrimmed
    // The names do not match across the two sides: `outOrderNo` goes as `deliverNo`, and
    // `outDeliverNo` goes as `deliverId`.
    EXPECT_EQ(item["deliverNo"], "D-7");
    EXPECT_EQ(item["deliverId"], "OD-3");
}

// The text is parsed and written out again, so blanks between the tokens disappear while the
// content stays. A null payload counts as success.
TEST_F(Pelta2ReceiptNfcTest, SaveSendsTheCallersBodyReserialisedAndRefusesNonJson) {
    backend.answer("/api/sys/saveReceiptSale", "null");
    EXPECT_TRUE(PT2SaveReceiptSale(QStringLiteral(" { \"receiptSaleInfoList\" : [ {\"carNo\":\"粤A1\"} ] } ")));
    EXPECT_EQ(server.last("/api/sys/saveReceiptSale").text(), R"({"receiptSaleInfoList":[{"carNo":"粤A1"}]})");

    backend.answer("/api/sys/saveReceiptSale", "null", "\"1\"", "重复");
    EXPECT_FALSE(PT2SaveReceiptSale(QStringLiteral(R"({"receiptSaleInfoList":[]})")));

    server.clearRequests();
    // The array and the object are left open, so parsing fails before anything is sent. The call
    // returns just a Boolean, which leaves the log as the place to find the reason.
    EXPECT_FALSE(PT2SaveReceiptSale(QStringLiteral(R"({"receiptSaleInfoList":[)")));
    EXPECT_EQ(server.count("/api/sys/saveReceiptSale"), 0);
    EXPECT_TRUE(dayLog(QStringLiteral("pelta2_ReceiptSale_save")).contains(QStringLiteral("不是json")));
}

// The id is trimmed, a tare of "0" is left out, and the gross weight " 35.2 " goes as "35.2".
// `serialNumber` is not sent and is empty in the record afterwards.
TEST_F(Pelta2ReceiptNfcTest, UpdateSendsOnlyWeightsAboveZeroAndAlwaysTheEmptyArray) {
    backend.answer("/api/sys/updateReceiptSale", "null");
    TPT2ReceiptSale sale;
    sale.id = QStringLiteral(" R9 ");
    sale.serialNumber = QStringLiteral("S1");
    sale.tareWeight = QStringLiteral("0");
    sale.grossWeight = QStringLiteral(" 35.2 ");
    sale.freeItem1 = QStringLiteral("a.jpg");
    EXPECT_TRUE(PT2UpdateReceiptSale(sale));
    EXPECT_EQ(sale.code, 0);
    EXPECT_TRUE(sale.serialNumber.isEmpty());
    const Json body = backend.lastBody("/api/sys/updateReceiptSale");
    EXPECT_EQ(body, Json::parse(
                        R"({"receiptSaleInfoUpdateFormList":[],"id":"R9","grossWeight":"35.2","freeItem1":"a.jpg"})"));
    EXPECT_EQ(keysOf(body),
              (std::vector<std::string>{"receiptSaleInfoUpdateFormList", "id", "grossWeight", "freeItem1"}));

    // The weights swap roles: the tare now goes, and the gross weight "x" is dropped because it is
    // no number above zero. `freeItem1` is still set from the first call and is sent again.
    sale.tareWeight = QStringLiteral("12");
    sale.grossWeight = QStringLiteral("x");
    sale.carNo = QStringLiteral("粤A1");
    backend.answer("/api/sys/updateReceiptSale", "null", "\"1\"", "记录不存在");
    EXPECT_FALSE(PT2UpdateReceiptSale(sale));
    EXPECT_EQ(sale.code, -1);
    EXPECT_EQ(sale.msg, QStringLiteral("记录不存在"));
    EXPECT_EQ(
        backend.lastBody("/api/sys/updateReceiptSale"),
        Json::parse(
            R"({"receiptSaleInfoUpdateFormList":[],"id":"R9","tareWeight":"12","carNo":"粤A1","freeItem1":"a.jpg"})"));

    server.clearRequests();
    // An id of blanks counts as missing, so no request may go.
    sale.id = QStringLiteral(" ");
    EXPECT_FALSE(PT2UpdateReceiptSale(sale));
    EXPECT_EQ(server.count("/api/sys/updateReceiptSale"), 0);
}

// The receipt keeps its tare exactly as "12.30", whereas `PT2GetWhDeliver` shortens its weights.
// Code that compares the two as text has to allow for that.
TEST_F(Pelta2ReceiptNfcTest, ReceiptByIdAndByCard) {
    backend.answer("/api/sys/getReceiptSale", R"({"id":"R9","carNo":"粤A1","tareWeight":"12.30","freeItem0":"x"})");
    TPT2ReceiptSale sale;
    sale.id = QStringLiteral("R9");
    EXPECT_TRUE(PT2GetReceiptSale(sale));
    EXPECT_EQ(sale.carNo, QStringLiteral("粤A1"));
    EXPECT_EQ(sale.tareWeight, QStringLiteral("12.30")); // as it comes
    EXPECT_TRUE(sale.freeItem0.isEmpty());               // never read
    EXPECT_EQ(backend.lastBody("/api/sys/getReceiptSale"), Json::parse(R"({"id":"R9"})"));

    backend.answer("/api/sys/getReceiptSalePage", R"({"list":[{"id":"R10","idCard":"C1"}]})");
    TPT2ReceiptSale card;
    card.idCard = QStringLiteral("C1");
    EXPECT_TRUE(PT2FindReceiptSaleByIdCard(card));
    EXPECT_EQ(card.id, QStringLiteral("R10"));
    EXPECT_EQ(backend.lastBody("/api/sys/getReceiptSalePage"),
              Json::parse(R"({"pageNum":1,"pageSize":100,"idCard":"C1"})"));

    // The record still holds "R10" from the hit above, so the empty id below proves that the call
    // clears it. As with the other searches by card, an empty list gives `code` 0 and a blank card
    // -1.
    backend.answer("/api/sys/getReceiptSalePage", R"({"list":[]})");
    EXPECT_FALSE(PT2FindReceiptSaleByIdCard(card));
    EXPECT_EQ(card.code, 0);
    EXPECT_TRUE(card.id.isEmpty());

    server.clearRequests();
    card.idCard = QStringLiteral("  ");
    EXPECT_FALSE(PT2FindReceiptSaleByIdCard(card));
    EXPECT_EQ(card.code, -1);
    EXPECT_EQ(server.count("/api/sys/getReceiptSalePage"), 0);
}

// `NFCId` is what the search goes by. The preset `nfcSequence` "other" and the serial number must
// not appear in the body, and the card number is trimmed before it is sent. A card that comes back
// with an empty project gets "二期".
TEST_F(Pelta2ReceiptNfcTest, CardLookUpSendsTheCardNumberAsNfcSequence) {
    const struct {
        const char* name;
        std::string payload;
        bool result;
        QString msg, project, nfcId;
    } cases[] = {
        {"found, phase 2 by default",
         R"({"list":[{"id":"N1","nfcSequence":"04A1","project":""}]})",
         true,
         {},
         QStringLiteral("二期"),
         QStringLiteral("04A1")},
        {"found with its project",
         R"({"list":[{"id":"N2","nfcSequence":"04A1","project":"一期"}]})",
         true,
         {},
         QStringLiteral("一期"),
         QStringLiteral("04A1")},
        {"unknown", R"({"list":[]})", false, QStringLiteral("uuid不存在"), {}, QStringLiteral(" 04A1 ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        backend.answer("/api/sys/getNfcMaterialPage", c.payload);
        TPT2NFCMaterial card;
        card.NFCId = QStringLiteral(" 04A1 ");
        card.nfcSequence = QStringLiteral("other");
        card.serialNumber = QStringLiteral("SN-1");
        EXPECT_EQ(PT2FindNfcMaterialByCard(card), c.result);
        // `code` is 0 for the unknown card as well, so the return value and `msg` are what tells
        // it from a hit.
        EXPECT_EQ(card.code, 0);
        EXPECT_EQ(card.msg, c.msg);
        EXPECT_EQ(card.project, c.project);
        // After a hit the field holds the number without blanks. For an unknown card it stays as
        // the caller gave it, " 04A1 ".
        EXPECT_EQ(card.NFCId, c.nfcId);
        EXPECT_EQ(backend.lastBody("/api/sys/getNfcMaterialPage"),
                  Json::parse(R"({"pageNum":1,"pageSize":100,"nfcSequence":"04A1"})"));
    }
    server.clearRequests();
    TPT2NFCMaterial blank;
    // A number in `nfcSequence` alone does not start a search: without `NFCId` the call fails with
    // `code` -1.
    blank.nfcSequence = QStringLiteral("04A1");
    EXPECT_FALSE(PT2FindNfcMaterialByCard(blank));
    EXPECT_EQ(blank.code, -1);
    EXPECT_EQ(server.count("/api/sys/getNfcMaterialPage"), 0);

    // The page query: NFCId replaces nfcSequence under the same key.
    TPT2NFCMaterial query;
    query.flag = QStringLiteral("0");
    query.nfcSequence = QStringLiteral("A");
    query.NFCId = QStringLiteral("B");
    query.goodsId = QStringLiteral("G1");
    QString reply;
    // Page 0 and size 0 are replaced by 1 and 100. The path still has the empty list of the last
    // case above as its answer, and the checks that follow concern the request and its log entry.
    PT2GetNfcMaterialPage(query, 0, 0, reply);
    const Json body = backend.lastBody("/api/sys/getNfcMaterialPage");
    EXPECT_EQ(body, Json::parse(R"({"pageNum":1,"pageSize":100,"flag":"0","nfcSequence":"B","goodsId":"G1"})"));
    EXPECT_TRUE(dayLog(QStringLiteral("PT2NFCMaterial")).contains(QStringLiteral(R"("nfcSequence":"B")")));
}

// Marking sends the id and the flag "1", nothing else of the card. Success replaces the planted 7
// in `code` with 0, whereas a card without an id is turned away before `code` is written and keeps
// it.
TEST_F(Pelta2ReceiptNfcTest, MarkingACardUsed) {
    backend.answer("/api/sys/updateNfcMaterial", "null");
    TPT2NFCMaterial card;
    card.id = QStringLiteral("N1");
    card.code = 7;
    EXPECT_TRUE(PT2MarkNfcMaterialUsed(card));
    EXPECT_EQ(card.code, 0);
    EXPECT_EQ(card.msg, QStringLiteral("修改成功"));
    EXPECT_EQ(backend.lastBody("/api/sys/updateNfcMaterial"), Json::parse(R"({"id":"N1","flag":"1"})"));

    server.clearRequests();
    TPT2NFCMaterial blank;
    blank.code = 7;
    EXPECT_FALSE(PT2MarkNfcMaterialUsed(blank));
    EXPECT_EQ(blank.code, 7);
    EXPECT_EQ(server.count("/api/sys/updateNfcMaterial"), 0);
}
