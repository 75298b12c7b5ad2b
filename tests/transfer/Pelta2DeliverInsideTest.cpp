// Deliveries, ship weighing lines and inside weighings of the phase-2
// back-end against the fake back-end.

#include "tests/transfer/TransferFixture.h"
#include "transfer/UnitPelta2_WhDeliver.h"
#include "transfer/UnitPelta2_WhDeliverDetail.h"
#include "transfer/UnitPelta2_WhInsideWeigh.h"

using namespace UnitPelta2_WhDeliver;
using namespace UnitPelta2_WhDeliverDetail;
using namespace UnitPelta2_WhInsideWeigh;

namespace {

// Scripts the payload for a path, makes one call, then compares the record the call filled, the
// JSON body that arrived and, on failures, the day log. `backend.answer` wraps a payload in the
// envelope with `code`, `msg` and `data`, whereas `server.on` sets the raw answer. An answer stays
// in force until the same path gets another, and `lastBody` shows the latest request, so it is
// read before the next call to that path. The checks that nothing was sent clear the recorded
// requests first, because earlier steps have usually used the same path.
class Pelta2DeliverInsideTest : public Pelta2Fixture {
protected:
    void SetUp() override {
        Pelta2Fixture::SetUp();
        loggedIn();
    }

    // A weighing line with its delivery nested in `whDeliver`. `mark` and `placeName` stand at
    // both levels with different values ("1" and "2", "三号泊位" and "x"), so a value read from the
    // wrong level shows up. It serves both as a bare payload and as a list element.
    static constexpr const char* DetailItem =
        R"({"id":"L1","carNo":"粤A1","deliverId":"D1","mark":"1","grossWeight":"35.20","placeName":"三号泊位",)"
        R"("remark":"夜班","weighPerson":"W","whDeliver":{"deliverNo":"DN-1","mark":"2","carNumber":"船88",)"
        R"("supplierName":"甲公司","goodsName":"熟料","departureName":"北港","placeName":"x"}})";
};

} // namespace

// A filter of blanks counts as empty and its key stays out of the body, as `markEnd` " " does in
// the second case. Sending it as an empty text would be a different query.
TEST_F(Pelta2DeliverInsideTest, PageFiltersGoOnlyWhenSet) {
    const struct {
        const char* name;
        QString markEnd, flagEnd;
        Json expected;
    } cases[] = {
        {"markEnd set, flagEnd empty", QStringLiteral("3"), QString(),
         Json::parse(R"({"pageNum":2,"pageSize":100,"markEnd":"3"})")},
        {"markEnd empty", QStringLiteral(" "), QStringLiteral("3"),
         Json::parse(R"({"pageNum":2,"pageSize":100,"flagEnd":"3"})")},
    };
    backend.answer("/api/sys/getWhDeliverPage", R"({"list":[]})");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TPT2WhDeliver query;
        query.markEnd = c.markEnd;
        query.flagEnd = c.flagEnd;
        QString reply;
        // Page 2 goes as given, while the size of -5 is replaced by 100.
        PT2GetWhDeliverPage(query, 2, -5, reply);
        EXPECT_EQ(backend.lastBody("/api/sys/getWhDeliverPage"), c.expected);
        // The caller gets the whole envelope, not just the payload. It is compared as text, so key
        // order counts too.
        EXPECT_EQ(reply.toStdString(), R"({"code":"0","msg":"成功","data":{"list":[]}})");
    }
}

// An id with blanks around it is sent trimmed, and the weight loses its trailing zeros: "12.30000"
// becomes "12.3". `markStart` "9" is in the answer but must not reach the record, where the page
// query uses that field as a filter.
TEST_F(Pelta2DeliverInsideTest, DeliverByIdAndTheOutsideShips) {
    backend.answer("/api/sys/getWhDeliver",
                   R"({"id":"D1","deliverNo":"DN-1","grossWeight":"12.30000","markStart":"9"})");
    TPT2WhDeliver deliver;
    deliver.id = QStringLiteral(" D1 ");
    EXPECT_TRUE(PT2GetWhDeliver(deliver));
    EXPECT_EQ(deliver.deliverNo, QStringLiteral("DN-1"));
    EXPECT_EQ(deliver.grossWeight, QStringLiteral("12.3"));
    EXPECT_TRUE(deliver.markStart.isEmpty());
    EXPECT_EQ(backend.lastBody("/api/sys/getWhDeliver"), Json::parse(R"({"id":"D1"})"));

    // With two ships in the list, the first supplies the record's id, while `listReply` keeps the
    // full answer, D3 included.
    const std::string ships = R"({"list":[{"id":"D2","deliverNo":"DN-2"},{"id":"D3"}]})";
    backend.answer("/api/sys/getWhDeliverPage", ships);
    TPT2WhDeliver outside;
    outside.markStart = QStringLiteral("2");
    outside.markEnd = QStringLiteral("3");
    EXPECT_TRUE(PT2FindShipOutsideDelivers(outside));
    EXPECT_EQ(outside.id, QStringLiteral("D2"));
    EXPECT_EQ(outside.listReply.toStdString(), R"({"code":"0","msg":"成功","data":)" + ships + "}");
    // The caller set the two marks; `flagStart` "1" and `flagEnd` "3" are added by the call
    // itself.
    EXPECT_EQ(
        backend.lastBody("/api/sys/getWhDeliverPage"),
        Json::parse(R"({"pageNum":1,"pageSize":100,"markStart":"2","markEnd":"3","flagStart":"1","flagEnd":"3"})"));

    // An empty list returns False with `code` 0, so False alone does not mean that the query
    // failed. The same record is used again, now with a delivery number, which has to appear as a
    // further filter.
    backend.answer("/api/sys/getWhDeliverPage", R"({"list":[]})");
    outside.deliverNo = QStringLiteral("DN-9");
    EXPECT_FALSE(PT2FindShipOutsideDelivers(outside));
    EXPECT_EQ(outside.code, 0);
    EXPECT_EQ(backend.lastBody("/api/sys/getWhDeliverPage")["deliverNo"], "DN-9");

    // A refused query leaves no earlier list behind for the ship list to show.
    backend.answer("/api/sys/getWhDeliverPage", "null", "\"1\"", "查询失败");
    // Planted so that the empty text below can only come from the call clearing the field.
    outside.listReply = QStringLiteral("an earlier list");
    EXPECT_FALSE(PT2FindShipOutsideDelivers(outside));
    EXPECT_TRUE(outside.listReply.isEmpty());
}

// Delivery data comes from the nested object and line data from the outer one. `weighPerson` is
// preset because the answer carries "W" for it: a reader that copied the field would overwrite
// "keep".
TEST_F(Pelta2DeliverInsideTest, DetailReadsItsDeliveryAndFailsWithoutIt) {
    backend.answer("/api/sys/getWhDeliverDetail", DetailItem);
    TPT2WhDeliveryDetails detail;
    detail.id = QStringLiteral("L1");
    detail.weighPerson = QStringLiteral("keep");
    EXPECT_TRUE(PT2GetWhDeliverDetail(detail));
    EXPECT_EQ(detail.code, 0);
    EXPECT_EQ(detail.deliverNo, QStringLiteral("DN-1"));
    EXPECT_EQ(detail.deliverMark, QStringLiteral("2"));
    EXPECT_EQ(detail.mark, QStringLiteral("1"));
    EXPECT_EQ(detail.carNumber, QStringLiteral("船88"));
    EXPECT_EQ(detail.supplierName, QStringLiteral("甲公司"));
    EXPECT_EQ(detail.goodsName, QStringLiteral("熟料"));
    EXPECT_EQ(detail.departureName, QStringLiteral("北港"));
    EXPECT_EQ(detail.placeName, QStringLiteral("三号泊位")); // the line's own
    EXPECT_EQ(detail.remark, QStringLiteral("夜班"));
    EXPECT_EQ(detail.grossWeight, QStringLiteral("35.2"));
    EXPECT_EQ(detail.weighPerson, QStringLiteral("keep")); // only sent

    // The line itself is readable here but has no `whDeliver`. That makes the whole call fail with
    // `code` -1, and the log names the missing key.
    backend.answer("/api/sys/getWhDeliverDetail", R"({"id":"L1","carNo":"粤A1"})");
    EXPECT_FALSE(PT2GetWhDeliverDetail(detail));
    EXPECT_EQ(detail.code, -1);
    EXPECT_TRUE(dayLog(QStringLiteral("PT2WhDeliverDetail_id")).contains(QStringLiteral("whDeliver")));
}

// The same empty list gives `code` -1 when searched by plate and 0 when searched by card, with the
// same message. Code that branches on `code` has to know which search it called.
TEST_F(Pelta2DeliverInsideTest, OpenGrossLineByPlateAgainstByCardOnAnEmptyList) {
    backend.answer("/api/sys/getWhDeliverDetailPage", R"({"list":[]})");
    TPT2WhDeliveryDetails byPlate;
    // A stale id from an earlier hit. If it survived a failed search, the caller could go on with
    // the wrong line.
    byPlate.id = QStringLiteral("old");
    byPlate.deliverId = QStringLiteral("D1");
    byPlate.carNo = QStringLiteral("粤A1");
    EXPECT_FALSE(PT2FindGrossDetailByCarNo(byPlate));
    EXPECT_EQ(byPlate.code, -1);
    EXPECT_EQ(byPlate.msg, QStringLiteral("未找到 过毛重的车号"));
    EXPECT_TRUE(byPlate.id.isEmpty());
    // The search by plate adds `flag` "1" to the delivery and the plate. The search by card
    // further down sends its card number without a flag.
    EXPECT_EQ(backend.lastBody("/api/sys/getWhDeliverDetailPage"),
              Json::parse(R"({"pageNum":1,"pageSize":100,"deliverId":"D1","carNo":"粤A1","flag":"1"})"));
    EXPECT_TRUE(dayLog(QStringLiteral("PT2WhDeliverDetail_carNo")).contains(QStringLiteral("未找到 过毛重的车号")));

    TPT2WhDeliveryDetails byCard;
    byCard.idCard = QStringLiteral("C1");
    EXPECT_FALSE(PT2FindGrossDetailByIdCard(byCard));
    EXPECT_EQ(byCard.code, 0);
    EXPECT_EQ(byCard.msg, QStringLiteral("未找到 过毛重的车号"));
    EXPECT_EQ(backend.lastBody("/api/sys/getWhDeliverDetailPage"),
              Json::parse(R"({"pageNum":1,"pageSize":100,"idCard":"C1"})"));

    // `byPlate` is used again as the failed search left it: its delivery id and plate are still
    // there, so a retry needs no refilling.
    backend.answer("/api/sys/getWhDeliverDetailPage", std::string(R"({"list":[)") + DetailItem + "]}");
    EXPECT_TRUE(PT2FindGrossDetailByCarNo(byPlate));
    EXPECT_EQ(byPlate.code, 0);
    EXPECT_EQ(byPlate.id, QStringLiteral("L1"));
    EXPECT_TRUE(byPlate.deliverNo.isEmpty()); // only the id is read

    // Without either key no request goes.
    server.clearRequests();
    // The plate is still set, so one missing key is enough to stop the request.
    byPlate.deliverId.clear();
    EXPECT_FALSE(PT2FindGrossDetailByCarNo(byPlate));
    EXPECT_EQ(server.count("/api/sys/getWhDeliverDetailPage"), 0);
}

// Both arrive calls post to one path and both leave calls to another, so the bodies are what tells
// the variants apart.
TEST_F(Pelta2DeliverInsideTest, ShipWeighingBodies) {
    backend.answer("/api/sys/arrive_weigh", R"({"id":"L7"})");
    TPT2WhDeliveryDetails inside;
    // `spare1` and `listReply` are filled to show that the call empties them in the record.
    // Neither is among the keys sent.
    inside.spare1 = QStringLiteral("x");
    inside.listReply = QStringLiteral("y");
    inside.idCard = QStringLiteral(" C1 ");
    inside.deliverId = QStringLiteral("D1");
    inside.carNo = QStringLiteral("粤A1");
    inside.grossWeight = QStringLiteral("35.2");
    inside.placeId = QStringLiteral("P1");
    EXPECT_TRUE(PT2ArriveWeighShipInside(inside));
    EXPECT_EQ(inside.id, QStringLiteral("L7"));
    EXPECT_TRUE(inside.spare1.isEmpty());
    EXPECT_TRUE(inside.listReply.isEmpty());
    // The key names are compared in sequence. `weighPerson` and `remark` were left empty and still
    // go, as empty texts.
    EXPECT_EQ(
        keysOf(backend.lastBody("/api/sys/arrive_weigh")),
        (std::vector<std::string>{"idCard", "deliverId", "carNo", "grossWeight", "weighPerson", "remark", "placeId"}));
    EXPECT_EQ(backend.lastBody("/api/sys/arrive_weigh")["remark"], "");
    EXPECT_EQ(backend.lastBody("/api/sys/arrive_weigh")["idCard"], "C1");

    // This variant starts from another record type: `carNumber` is sent as `carNo` and
    // `arriveWeigh` as `grossWeight`. The body has no card, remark or place keys at all.
    TPT2WhWeigh outside;
    outside.deliverId = QStringLiteral("D2");
    outside.carNumber = QStringLiteral("粤B2");
    outside.arriveWeigh = QStringLiteral("30");
    outside.weighPerson = QStringLiteral("W1");
    EXPECT_TRUE(PT2ArriveWeighShipOutside(outside));
    EXPECT_EQ(outside.id, QStringLiteral("L7"));
    EXPECT_EQ(backend.lastBody("/api/sys/arrive_weigh"),
              Json::parse(R"({"deliverId":"D2","carNo":"粤B2","grossWeight":"30","weighPerson":"W1"})"));

    // A null payload is a success for the leave call, which has no id to read back.
    backend.answer("/api/sys/leave_weigh", "null");
    TPT2WhDeliveryDetails line;
    line.id = QStringLiteral("L7");
    line.deliverId = QStringLiteral("D2");
    line.carNo = QStringLiteral("粤B2");
    line.tareWeight = QStringLiteral("12");
    // Both leave functions must send the same body from the same record, so one expectation covers
    // them. The line's `id` goes under the key `detailId`, and the unset fields go as empty texts.
    for (auto* leave : {&PT2LeaveWeighShipOutside, &PT2LeaveWeighShipInside}) {
        EXPECT_TRUE(leave(line));
        EXPECT_EQ(backend.lastBody("/api/sys/leave_weigh"),
                  Json::parse(R"({"detailId":"L7","deliverId":"D2","carNo":"粤B2","tareWeight":"12",)"
                              R"("planStartDate":"","placeId":"","placeName":"","weighPerson2":""})"));
    }
    // The code argument is JSON text, so its inner quotes make the back-end answer with the string
    // "1" rather than a number.
    backend.answer("/api/sys/leave_weigh", "null", "\"1\"", "已过皮");
    EXPECT_FALSE(PT2LeaveWeighShipOutside(line));
    EXPECT_EQ(line.msg, QStringLiteral("已过皮"));
    EXPECT_TRUE(dayLog(QStringLiteral("FailLog")).contains(QStringLiteral("已过皮")));

    // Three requests have reached this path by now, two from the loop and one refused. Without
    // clearing them the count of 0 could not hold.
    server.clearRequests();
    line.tareWeight.clear();
    EXPECT_FALSE(PT2LeaveWeighShipOutside(line));
    EXPECT_EQ(server.count("/api/sys/leave_weigh"), 0);
}

// Arrive fills the id that leave then sends, so the order of the steps matters: the body of the
// leave call expects the "I1" that came from the arrive answer.
TEST_F(Pelta2DeliverInsideTest, InsideArriveAndLeaveBodies) {
    backend.answer("/api/sys/inside/arrive", R"({"id":"I1","inWeighNo":"N-1"})");
    TPT2WhInsideWeigh inside;
    inside.idCard = QStringLiteral("C1");
    inside.carNo = QStringLiteral("粤A1");
    inside.inGrossWeigh = QStringLiteral(" 35.2 ");
    // Whatever the caller puts here is replaced: "5" becomes "0" both in the record and in the
    // body.
    inside.impurities = QStringLiteral("5");
    inside.goodsId = QStringLiteral("G1");
    inside.loadId2 = QStringLiteral("U2");
    EXPECT_TRUE(PT2InsideArrive(inside));
    EXPECT_EQ(inside.id, QStringLiteral("I1"));
    EXPECT_EQ(inside.inWeighNo, QStringLiteral("N-1"));
    EXPECT_EQ(inside.msg, WeighSaved);
    EXPECT_EQ(inside.impurities, QStringLiteral("0"));
    Json body = backend.lastBody("/api/sys/inside/arrive");
    // Empty fields are treated in two ways. `inTareWeigh`, `goodsName`, `loadId` and `loadName` go
    // as empty texts, while the unset `loadName2` and `inTareWeighTime` are left out.
    EXPECT_EQ(keysOf(body), (std::vector<std::string>{"idCard", "carNo", "inGrossWeigh", "impurities", "inTareWeigh",
                                                      "goodsId", "goodsName", "loadId", "loadName", "loadId2"}));
    EXPECT_EQ(body["inGrossWeigh"], " 35.2 "); // as stored
    EXPECT_EQ(body["inTareWeigh"], "");
    EXPECT_EQ(body["impurities"], "0");

    // The tare time joins the body once it has a value, as its last key. It is trimmed, unlike
    // `inGrossWeigh`, which keeps its blanks.
    inside.inTareWeigh = QStringLiteral("12");
    inside.inTareWeighTime = QStringLiteral(" 2026-12-15 09:00:00 ");
    EXPECT_TRUE(PT2InsideArrive(inside));
    body = backend.lastBody("/api/sys/inside/arrive");
    EXPECT_EQ(keysOf(body).back(), "inTareWeighTime");
    EXPECT_EQ(body["inTareWeighTime"], "2026-12-15 09:00:00");

    backend.answer("/api/sys/inside/leave", "null");
    inside.weighPerson2 = QStringLiteral("W2");
    EXPECT_TRUE(PT2InsideLeave(inside));
    EXPECT_EQ(backend.lastBody("/api/sys/inside/leave"),
              Json::parse(R"({"id":"I1","inTareWeigh":"12","weighPerson2":"W2"})"));

    // A success without its data: False, `msg` empty, logged with the reason and the request.
    server.on("/api/sys/inside/arrive", R"({"code":"0","msg":"成功"})");
    EXPECT_FALSE(PT2InsideArrive(inside));
    EXPECT_EQ(inside.code, -1);
    EXPECT_TRUE(inside.msg.isEmpty());
    const QString arriveLog = dayLog(QStringLiteral("PT2WhInsideWeigh_arrive"));
    EXPECT_TRUE(arriveLog.contains(QStringLiteral("返回数据缺少data"))) << arriveLog.toStdString();
    EXPECT_TRUE(arriveLog.contains(QStringLiteral(R"("idCard":"C1")"))) << arriveLog.toStdString();

    // A refusal copies the answer's msg.
    backend.answer("/api/sys/inside/leave", "null", "\"1\"", "未过毛重");
    // Set again so that this step does not depend on what the failed arrive left in the record.
    // With an empty id no request would go and the refusal would not be reached.
    inside.id = QStringLiteral("I1");
    EXPECT_FALSE(PT2InsideLeave(inside));
    EXPECT_EQ(inside.code, -1);
    EXPECT_EQ(inside.msg, QStringLiteral("未过毛重"));

    server.clearRequests();
    TPT2WhInsideWeigh blank;
    blank.inTareWeigh = QStringLiteral("12");
    // A planted value: when the id is missing the call returns before it touches `code`, so the 4
    // stays.
    blank.code = 4;
    EXPECT_FALSE(PT2InsideLeave(blank));
    EXPECT_EQ(blank.code, 4);
    EXPECT_EQ(server.count("/api/sys/inside/leave"), 0);
}

// A card without an open weighing and a blank card both return False, but with `code` 0 and -1,
// and the blank one sends no request. The stale id "old" has to be gone after the empty list.
TEST_F(Pelta2DeliverInsideTest, InsideWeighingByIdAndByCard) {
    backend.answer("/api/sys/inside/getWhInsideWeigh", R"({"id":"I1","inWeighNo":"N-1","loadName2":"二号库"})");
    TPT2WhInsideWeigh inside;
    inside.id = QStringLiteral("I1");
    EXPECT_TRUE(PT2GetWhInsideWeigh(inside));
    EXPECT_EQ(inside.inWeighNo, QStringLiteral("N-1"));
    EXPECT_EQ(inside.loadName2, QStringLiteral("二号库"));

    backend.answer("/api/sys/inside/getWhInsideWeighPage", R"({"list":[]})");
    TPT2WhInsideWeigh card;
    card.idCard = QStringLiteral("C1");
    card.id = QStringLiteral("old");
    EXPECT_FALSE(PT2FindWhInsideWeighByIdCard(card));
    EXPECT_EQ(card.code, 0);
    EXPECT_TRUE(card.id.isEmpty());

    server.clearRequests();
    card.idCard.clear();
    EXPECT_FALSE(PT2FindWhInsideWeighByIdCard(card));
    EXPECT_EQ(card.code, -1);
    EXPECT_EQ(server.count("/api/sys/inside/getWhInsideWeighPage"), 0);
}
