// Delivery notes and ship weighing lines of the internal-transfer back-end
// against the fake back-end.

#include "tests/transfer/TransferFixture.h"
#include "transfer/UnitInternalTransfer_WhDeliver.h"
#include "transfer/UnitInternalTransfer_WhDeliveryDetails.h"

#include <functional>

using namespace UnitInternalTransfer_WhDeliver;
using namespace UnitInternalTransfer_WhDeliveryDetails;

namespace {

// Starts each test with a logged-in session and provides the note and the list wrapper that the
// look-ups share. The ship line tests derive from it too.
class DeliverTest : public TransferFixture {
protected:
    void SetUp() override {
        TransferFixture::SetUp();
        loggedIn();
    }

    // One note that covers the conversions: a weight with too many decimals, an empty one, a bare
    // JSON number, an unreadable value, and a flagStart that must not be taken over.
    static constexpr const char* Note = R"({"id":"D-7","deliverNo":"FH001","carNumber":"闽A12345",
        "grossWeight":"30.123456","tareWeight":"","weigh":12,"Impurities":"x","flagStart":"9","flag":"1"})";

    // Notes come as an array in result.list; an empty argument gives the answer for nothing found.
    static std::string listAnswer(const std::string& items) {
        return R"({"code":"0","msg":"ok","result":{"list":[)" + items + "]}}";
    }
};

} // namespace

TEST_F(DeliverTest, OpenNoteOfAPlate) {
    const struct {
        const char* name;
        std::string answer;
        bool found;
        // Finding nothing is no error: code is 0 and the record is empty. Only a refusal by the
        // back-end gives -1, so callers need both code and id to tell the three outcomes apart.
        int code;
    } cases[] = {
        {"open note", listAnswer(Note), true, 0},
        {"no open note", listAnswer(""), false, 0},
        {"refused", R"({"code":"1","msg":"查询失败"})", false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.on("/api/deliver/list", c.answer);
        TITWhDeliver d;
        d.carNumber = QStringLiteral(" 闽A12345 ");
        // Both outputs start with old content, so a look-up that finds nothing has to clear them
        // actively.
        d.id = QStringLiteral("stale");
        QString reply = QStringLiteral("stale");
        ITWhDeliverGetByCarNumber(d, reply);
        EXPECT_EQ(d.code, c.code);
        EXPECT_EQ(d.id.isEmpty(), !c.found);
        EXPECT_EQ(reply.isEmpty(), !c.found);
        // The plate is sent trimmed. The bounds flagStart 0 and flagEnd 3 are added by the look-up
        // itself, since the test sets neither.
        EXPECT_EQ(server.last("/api/deliver/list").body,
                  R"({"pageNumber":1,"pageSize":100,"carNumber":"闽A12345","flagStart":"0","flagEnd":"3"})");
        if (c.found) {
            EXPECT_EQ(reply.toStdString(), c.answer);
            EXPECT_EQ(d.deliverNo, QStringLiteral("FH001"));
            // 30.123456 is rounded to four decimals, while the empty tare weight and the
            // unreadable "x" both become "0".
            EXPECT_EQ(d.grossWeight, QStringLiteral("30.1235"));
            EXPECT_EQ(d.tareWeight, QStringLiteral("0"));
            EXPECT_EQ(d.weigh, QStringLiteral("12"));
            EXPECT_EQ(d.Impurities, QStringLiteral("0"));
            EXPECT_TRUE(d.flagStart.isEmpty()); // a query bound, never read
            EXPECT_EQ(d.flag, QStringLiteral("1"));
        }
    }
    EXPECT_TRUE(dayLog(QStringLiteral("ITWhDeliver_carNumber")).contains(QStringLiteral("查询失败")));
}

TEST_F(DeliverTest, LookUpsByIdAndNumber) {
    server.on("/api/deliver/list", listAnswer(Note));
    TITWhDeliver byId;
    byId.id = QStringLiteral("D-7");
    // The request below holds only the id, so a number left in the record does not narrow the
    // search. The answer then overwrites it.
    byId.deliverNo = QStringLiteral("stale");
    ASSERT_TRUE(ITWhDeliverGetById(byId));
    EXPECT_EQ(byId.deliverNo, QStringLiteral("FH001"));
    EXPECT_EQ(server.last("/api/deliver/list").body, R"({"pageNumber":1,"pageSize":100,"id":"D-7"})");

    TITWhDeliver byNo;
    byNo.deliverNo = QStringLiteral("FH001");
    ASSERT_TRUE(ITWhDeliverGetByDeliverNo(byNo));
    EXPECT_EQ(byNo.id, QStringLiteral("D-7"));
    EXPECT_EQ(byNo.code, 0);
    EXPECT_EQ(server.last("/api/deliver/list").body, R"({"pageNumber":1,"pageSize":100,"deliverNo":"FH001"})");

    server.on("/api/deliver/list", listAnswer(""));
    // The result is false although code is 0: the request succeeded but matched nothing. The id
    // D-7 from the look-up before must not survive.
    EXPECT_FALSE(ITWhDeliverGetByDeliverNo(byNo));
    EXPECT_EQ(byNo.code, 0);
    EXPECT_TRUE(byNo.id.isEmpty());
}

TEST_F(DeliverTest, LookUpsWithoutTheirKeySendNothing) {
    const struct {
        const char* name;
        // The record type and the signature differ by look-up, so each lambda does its own checks
        // and hands back one verdict.
        std::function<bool()> call; // True when something is amiss
    } cases[] = {
        {"by id",
         [] {
             TITWhDeliver d;
             d.id = QStringLiteral(" ");
             bool r = ITWhDeliverGetById(d);
             return r || d.code != -1;
         }},
        {"by number",
         [] {
             TITWhDeliver d;
             d.id = QStringLiteral("stale");
             const bool r = ITWhDeliverGetByDeliverNo(d);
             return r || d.code != -1 || !d.id.isEmpty() || d.msg != QStringLiteral("查询条件deliverNo不能为空");
         }},
        {"by plate",
         [] {
             TITWhDeliver d;
             QString reply;
             ITWhDeliverGetByCarNumber(d, reply);
             return d.code != -1 || d.msg != QStringLiteral("查询条件carNumber不能为空");
         }},
        {"line by card",
         [] {
             TITWhDeliveryDetails l;
             QString reply;
             ITWhDeliveryDetailsGetByIdCard(l, reply);
             return l.code != -1 || l.msg != QStringLiteral("查询条件idCard不能为空");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.call());
    }
    // The missing key has to be noticed before anything is sent; a query without it would not be
    // limited to one note or card.
    EXPECT_TRUE(server.requests().empty());
}

// ---- ship weighing lines ----------------------------------------------

namespace {

class DeliveryDetailsTest : public DeliverTest {
protected:
    // A line with the fields the weighings send, plus deliverNo and shipNo, which they must leave
    // out. deliverId and carNo have blanks around them to show that they are trimmed.
    static TITWhDeliveryDetails line() {
        TITWhDeliveryDetails l;
        l.deliverId = QStringLiteral(" D-7 ");
        l.idCard = QStringLiteral("04A1");
        l.carNo = QStringLiteral(" 闽A12345 ");
        l.consignorId = QStringLiteral("C1");
        l.goodsName = QStringLiteral("熟料");
        l.grossWeight = QStringLiteral("35.5");
        l.tareWeight = QStringLiteral("14.25");
        l.placeId = QStringLiteral("P1");
        l.placeName = QStringLiteral("一号泊位");
        l.deliverNo = QStringLiteral("FH001");
        l.shipNo = QStringLiteral("船1");
        return l;
    }
};

} // namespace

TEST_F(DeliveryDetailsTest, DetailListIsPostedToTheBackendsSpelling) {
    server.on("/api/delicer/detail/list", R"({"code":"0","result":[]})");
    TITWhDeliveryDetails q;
    q.deliverId = QStringLiteral("D-7");
    q.idCard = QStringLiteral(" ");
    QString reply;
    // A page size of 0 is sent as 100, and the blank idCard is left out of the query instead of
    // being sent empty.
    ITWhDeliveryDetailsList(q, 1, 0, reply);
    EXPECT_EQ(server.count("/api/delicer/detail/list"), 1);
    EXPECT_EQ(server.last("/api/delicer/detail/list").body, R"({"pageNumber":1,"pageSize":100,"deliverId":"D-7"})");
    EXPECT_EQ(reply, QStringLiteral(R"({"code":"0","result":[]})"));
}

// Unlike the notes, lines come as an array directly in result. An object with a list inside is
// treated as a failure with code -1, even though the back-end's own code is 0.
TEST_F(DeliveryDetailsTest, LineOfACardComesFromTheResultArray) {
    const struct {
        const char* name;
        std::string answer;
        bool found;
        int code;
    } cases[] = {
        {"line", R"({"code":"0","result":[{"id":"L9","deliverId":"D-7","grossWeight":"35.55555","shipNo":"x",
            "goodsName":"x","planStartDate":"2026-12-15 09:00:00"}]})",
         true, 0},
        {"none", R"({"code":"0","result":[]})", false, 0},
        {"list instead of array", R"({"code":"0","result":{"list":[{"id":"L9"}]}})", false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.on("/api/delicer/detail/list", c.answer);
        TITWhDeliveryDetails l = line();
        QString reply;
        ITWhDeliveryDetailsGetByIdCard(l, reply);
        EXPECT_EQ(l.code, c.code);
        EXPECT_EQ(l.id.isEmpty(), !c.found);
        EXPECT_EQ(reply.isEmpty(), !c.found);
        // The line also holds a deliverId, a plate and more, but the card alone is sent.
        EXPECT_EQ(server.last("/api/delicer/detail/list").body, R"({"pageNumber":1,"pageSize":100,"idCard":"04A1"})");
        if (c.found) {
            EXPECT_EQ(l.grossWeight, QStringLiteral("35.5556"));
            EXPECT_EQ(l.shipNo, QStringLiteral("船1")); // set by the flow, never read
            EXPECT_EQ(l.goodsName, QStringLiteral("熟料"));
            EXPECT_EQ(l.planStartDate, QStringLiteral("2026-12-15 09:00:00"));
        }
    }
    EXPECT_TRUE(dayLog(QStringLiteral("ITWhDeliveryDetails")).contains(QStringLiteral("返回数据result不是数组")));
}

// The gross weighing answers with the line's id and its planned start. Both go into the record,
// because the later tare weighing sends the start back.
TEST_F(DeliveryDetailsTest, GrossWeighingTakesTheLinesIdAndPlannedStart) {
    const struct {
        const char* planned;
        QString stored;
    } cases[] = {
        {"2026-12-15 10:00:00.123", QStringLiteral("2026-12-15 10:00:00")},
        {"2026-12-15 10:00", QStringLiteral("2026-12-15 10:00")},
        {"", QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.planned);
        backend.answer("/api/weigh/inShipWeight", std::string(R"({"id":"L9","planStartDate":")") + c.planned + R"("})");
        TITWhDeliveryDetails l = line();
        l.id = QStringLiteral("old");
        ASSERT_TRUE(ITWhDeliveryDetailsInShipWeight(l));
        EXPECT_EQ(l.code, 0);
        EXPECT_EQ(l.id, QStringLiteral("L9"));
        EXPECT_EQ(l.planStartDate, c.stored);
    }
    const Json body = backend.lastBody("/api/weigh/inShipWeight");
    // Fields that line() leaves unset, such as consignorName and goodsId, are still sent, while
    // its tareWeight, deliverNo and shipNo are not. The comparison also covers the order of the
    // keys.
    EXPECT_EQ(keysOf(body), (std::vector<std::string>{"idCard", "deliverId", "consignorId", "consignorName", "goodsId",
                                                      "goodsName", "carNo", "grossWeight", "placeId", "placeName"}));
    EXPECT_EQ(body["deliverId"], "D-7");
    EXPECT_EQ(body["carNo"], "闽A12345");
    EXPECT_EQ(body["goodsName"], "熟料");
    EXPECT_TRUE(dayLog(QStringLiteral("ITWhDeliveryDetails_inShipWeight")).contains(QStringLiteral("一号泊位")));

    server.clearRequests();
    TITWhDeliveryDetails noCard = line();
    // Without a card the weighing is refused locally, so the back-end never sees it.
    noCard.idCard.clear();
    EXPECT_FALSE(ITWhDeliveryDetailsInShipWeight(noCard));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(DeliveryDetailsTest, TareWeighingSendsThePlannedStartBackAndKeepsTheId) {
    server.on("/api/weigh/outShipWeight", R"({"code":"0","msg":"ok"})");
    TITWhDeliveryDetails l = line();
    l.id = QStringLiteral("L9");
    l.planStartDate = QStringLiteral(" 2026-12-15 10:00:00.123 ");
    l.mark = QStringLiteral(" ");
    ASSERT_TRUE(ITWhDeliveryDetailsOutShipWeight(l));
    EXPECT_EQ(l.code, 0);
    EXPECT_EQ(l.id, QStringLiteral("L9")); // the exit ticket's QR text needs it
    // The start goes out trimmed and without its fraction, in the form the gross weighing stores.
    // The blank mark is missing from the body; the second call shows that " M " is sent as "M".
    EXPECT_EQ(server.last("/api/weigh/outShipWeight").body,
              R"({"deliverId":"D-7","planStartDate":"2026-12-15 10:00:00","carNo":"闽A12345","tareWeight":"14.25",)"
              R"("placeId":"P1","placeName":"一号泊位"})");

    l.mark = QStringLiteral(" M ");
    server.on("/api/weigh/outShipWeight", R"({"code":"1","msg":"未找到毛重记录"})");
    EXPECT_FALSE(ITWhDeliveryDetailsOutShipWeight(l));
    EXPECT_EQ(l.code, -1);
    // The back-end's reason reaches the caller word for word and is also written to FailLog.
    EXPECT_EQ(l.msg, QStringLiteral("未找到毛重记录"));
    EXPECT_EQ(backend.lastBody("/api/weigh/outShipWeight")["mark"], "M");
    EXPECT_TRUE(dayLog(QStringLiteral("FailLog")).contains(QStringLiteral("未找到毛重记录")));

    server.clearRequests();
    TITWhDeliveryDetails noPlate = line();
    // A blank plate stops the tare weighing before any request, as the missing card does for the
    // gross weighing.
    noPlate.carNo = QStringLiteral(" ");
    EXPECT_FALSE(ITWhDeliveryDetailsOutShipWeight(noPlate));
    EXPECT_TRUE(server.requests().empty());
}
