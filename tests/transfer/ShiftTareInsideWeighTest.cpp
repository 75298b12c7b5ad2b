// Shift tares and inside weighings of the internal-transfer back-end against
// the fake back-end.

#include "tests/transfer/TransferFixture.h"
#include "transfer/UnitInternalTransfer_BaseClassWeigh.h"
#include "transfer/UnitInternalTransfer_WhInsideWeigh.h"

#include <functional>

using namespace UnitInternalTransfer_BaseClassWeigh;
using namespace UnitInternalTransfer_WhInsideWeigh;

namespace {

// Runs the shift-tare and inside-weighing calls against prepared answers and compares the return
// value, the record and the exact request body. One record serves as input and output: a call
// builds its request from it and writes the answer back into it. The records therefore start with
// old values, so that a field the call should have replaced or emptied shows up. Calls that lack a
// required field must fail before anything is sent, which the tests prove by an empty request
// list.
class ShiftTareTest : public TransferFixture {
protected:
    // The stored token runs until 11:00 on the stopped clock, so no login mixes with the requests
    // that the tests look at.
    void SetUp() override {
        TransferFixture::SetUp();
        loggedIn();
    }

    // The blanks around the plate show whether a call trims it. The "old" and "9" values must not
    // survive a call that reads a new tare.
    static TITBaseClassWeigh stale() {
        TITBaseClassWeigh s;
        s.carNumber = QStringLiteral(" 闽A12345 ");
        s.id = QStringLiteral("old");
        s.className = QStringLiteral("old");
        s.useCount = QStringLiteral("9");
        s.tareWeigh = QStringLiteral("9");
        s.loadometerNo = QStringLiteral("01");
        return s;
    }
};

} // namespace

TEST_F(ShiftTareTest, SelectCarGivesTheShiftTareOrZero) {
    // A missing, zero, negative or unreadable tare is no error: the call succeeds with tare "0"
    // and an empty id, even if the answer named one. A refusal differs, as it returns false with
    // code -1 and leaves the tare empty. A real tare is rounded to four decimals, so 18.12345
    // becomes 18.1235, and the id " 5 " is trimmed to "5".
    const struct {
        const char* name;
        std::string answer;
        bool result;
        int code;
        QString tare, id, className;
    } cases[] = {
        {"null result", R"({"code":"0","result":null})", true, 0, "0", "", ""},
        {"tare", R"({"code":"0","result":{"id":" 5 ","tareWeigh":"18.12345","useCount":"2","className":" 早班 ",
            "startTime":"08:00","endTime":"16:00","createTime":"2026-12-15 08:10:00"}})",
         true, 0, "18.1235", "5", "早班"},
        {"number tare", R"({"code":"0","result":{"id":"6","tareWeigh":12.5}})", true, 0, "12.5", "6", ""},
        {"zero tare", R"({"code":"0","result":{"id":"5","tareWeigh":"0"}})", true, 0, "0", "", ""},
        {"negative tare", R"({"code":"0","result":{"id":"5","tareWeigh":"-3"}})", true, 0, "0", "", ""},
        {"no number", R"({"code":"0","result":{"id":"5","tareWeigh":"abc"}})", true, 0, "0", "", ""},
        {"refused", R"({"code":"1","msg":"车辆不存在"})", false, -1, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.on("/api/class/weigh/select_car", c.answer);
        // A fresh stale record for each case keeps the values of one answer out of the next.
        TITBaseClassWeigh s = stale();
        EXPECT_EQ(ITBaseClassWeighSelectCar(s), c.result);
        EXPECT_EQ(s.code, c.code);
        EXPECT_EQ(s.tareWeigh, c.tare);
        EXPECT_EQ(s.id, c.id);
        EXPECT_EQ(s.className, c.className);
        // This field is not part of the answer and must come through both success and refusal
        // unchanged.
        EXPECT_EQ(s.loadometerNo, QStringLiteral("01"));
        // The plate is sent with its blanks, and no other field of the record goes along.
        EXPECT_EQ(server.last("/api/class/weigh/select_car").body, R"({"carNumber":" 闽A12345 "})");
        // Just the full answer has these further fields to compare. The zero cases check instead
        // that the old useCount "9" is gone.
        if (c.tare == "18.1235") {
            EXPECT_EQ(s.useCount, QStringLiteral("2"));
            EXPECT_EQ(s.startTime, QStringLiteral("08:00"));
            EXPECT_EQ(s.createTime, QStringLiteral("2026-12-15 08:10:00"));
        } else if (c.tare == "0") {
            EXPECT_TRUE(s.useCount.isEmpty());
        }
    }
    EXPECT_TRUE(dayLog(QStringLiteral("BaseClassWeigh")).contains(QStringLiteral("车辆不存在")));
}

TEST_F(ShiftTareTest, ClassTimeNeedsAResult) {
    // A shift counts as found when result has content. With code "0" but an empty or absent result
    // the call fails with code -1 and passes on the server's message. On success the message stays
    // empty although the answer says "ok".
    const struct {
        const char* name;
        std::string answer;
        bool result;
        int code;
        QString msg;
    } cases[] = {
        {"shift",
         R"({"code":"0","msg":"ok","result":{"startDateTime":" 2026-12-15 08:00:00 ",
            "endDateTime":"2026-12-15 16:00:00","startDateClass":"2026-12-15","endDateClass":"2026-12-15"}})",
         true,
         0,
         {}},
        {"empty result", R"({"code":"0","msg":"无班次","result":{}})", false, -1, QStringLiteral("无班次")},
        {"no result", R"({"code":"0","msg":"无班次"})", false, -1, QStringLiteral("无班次")},
        {"refused", R"({"code":"1","msg":"错误"})", false, -1, QStringLiteral("错误")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.on("/api/base/class/class_time", c.answer);
        TITBaseClassWeigh s = stale();
        EXPECT_EQ(ITBaseClassWeighClassTime(s), c.result);
        EXPECT_EQ(s.code, c.code);
        EXPECT_EQ(s.msg, c.msg);
        // The request is an empty object whatever the record holds.
        EXPECT_EQ(server.last("/api/base/class/class_time").body, "{}");
        // The whole record is cleared on success and failure alike, so a caller that still needs
        // the plate must keep its own copy.
        EXPECT_TRUE(s.carNumber.isEmpty());
        EXPECT_TRUE(s.id.isEmpty());
        // The answer's startDateTime lands in startTime, trimmed.
        EXPECT_EQ(s.startTime, c.result ? QStringLiteral("2026-12-15 08:00:00") : QString());
        EXPECT_EQ(s.endDateClass, c.result ? QStringLiteral("2026-12-15") : QString());
    }
}

TEST_F(ShiftTareTest, AddAndUpdateSendTheFieldsAsStored) {
    server.on("/api/class/weigh/add", R"({"code":"0"})");
    server.on("/api/class/weigh/update", R"({"code":"0"})");
    TITBaseClassWeigh s = stale();
    // The trailing blank must reach the server, since this call sends the tare as it is stored.
    s.tareWeigh = QStringLiteral("15.2 ");
    ASSERT_TRUE(ITBaseClassWeighAdd(s));
    EXPECT_EQ(s.code, 0);
    EXPECT_EQ(server.last("/api/class/weigh/add").body, R"({"carNumber":" 闽A12345 ","tareWeigh":"15.2 "})");
    ASSERT_TRUE(ITBaseClassWeighUpdate(s));
    // The update sends the id and useCount that the record held before the add, so the add must
    // leave both alone.
    EXPECT_EQ(server.last("/api/class/weigh/update").body, R"({"id":"old","useCount":"9"})");

    // From here on the request list may hold nothing but what the incomplete records below cause.
    server.clearRequests();
    const std::function<bool(TITBaseClassWeigh&)> calls[] = {ITBaseClassWeighAdd, ITBaseClassWeighUpdate,
                                                             ITBaseClassWeighSelectCar};
    for (const auto& call : calls) {
        // Each call gets its own empty record, so none can profit from a field that an earlier one
        // filled.
        TITBaseClassWeigh empty;
        EXPECT_FALSE(call(empty));
    }
    TITBaseClassWeigh noTare = stale();
    // A tare of blanks counts as missing, although a real tare is sent untrimmed: the check trims,
    // the body does not.
    noTare.tareWeigh = QStringLiteral(" ");
    EXPECT_FALSE(ITBaseClassWeighAdd(noTare));
    EXPECT_TRUE(server.requests().empty());
}

// ---- inside weighings ---------------------------------------------------

namespace {

// Builds on ShiftTareTest for its logged-in client; the record under test is a different one.
class InsideWeighTest : public ShiftTareTest {
protected:
    // Impurities holds "1.2" so that the arrival's forced "0" can be seen, and the two "old"
    // values must give way to the server's id and number.
    static TITWhInsideWeigh inside() {
        TITWhInsideWeigh w;
        w.idCard = QStringLiteral(" 04A1 ");
        w.carNo = QStringLiteral("闽A12345");
        w.InGrossWeigh = QStringLiteral("30.5");
        w.Impurities = QStringLiteral("1.2");
        w.goodsId = QStringLiteral("G1");
        w.loadName = QStringLiteral("一号场");
        w.id = QStringLiteral("old");
        w.InWeighNo = QStringLiteral("old");
        return w;
    }
};

} // namespace

TEST_F(InsideWeighTest, ArriveAlwaysSendsNoImpuritiesAndLeavesOutEmptyOptionals) {
    // The answer holds the number in two spellings, and the arrival must read inWeighNo. The list
    // further down uses InWeighNo, so the two readers cannot share one spelling.
    backend.answer("/api/inside/arrive_app", R"({"id":"31","inWeighNo":"NZ-31","InWeighNo":"wrong"})");
    const struct {
        const char* name;
        // A single blank stands for empty here, so such a field is left out of the body and not
        // sent as " ".
        QString optional; // mark2, loadId2, loadName2 and remark
        std::vector<std::string> keys;
    } cases[] = {
        {"no optionals",
         QStringLiteral(" "),
         {"idCard", "carNo", "inGrossWeigh", "impurities", "goodsId", "goodsName", "loadId", "loadName"}},
        {"optionals",
         QStringLiteral(" x "),
         {"idCard", "carNo", "inGrossWeigh", "impurities", "mark2", "goodsId", "goodsName", "loadId", "loadName",
          "loadId2", "loadName2", "remark"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TITWhInsideWeigh w = inside();
        w.mark2 = w.loadId2 = w.loadName2 = w.remark = c.optional;
        ASSERT_TRUE(ITWhInsideWeighArrive(w));
        const Json body = backend.lastBody("/api/inside/arrive_app");
        // Fields outside the optional four keep their key even when empty, as goodsName does
        // below. The comparison also fixes the order of the keys.
        EXPECT_EQ(keysOf(body), c.keys);
        // The record said "1.2"; the call sends "0" and also writes "0" back into the record, as
        // checked below.
        EXPECT_EQ(body["impurities"], "0");
        EXPECT_EQ(body["idCard"], " 04A1 "); // as stored
        EXPECT_EQ(body["inGrossWeigh"], "30.5");
        EXPECT_EQ(body["goodsName"], "");
        if (body.contains("remark")) {
            EXPECT_EQ(body["remark"], " x ");
        }
        EXPECT_EQ(w.Impurities, QStringLiteral("0"));
        EXPECT_EQ(w.code, 0);
        EXPECT_EQ(w.id, QStringLiteral("31"));
        EXPECT_EQ(w.InWeighNo, QStringLiteral("NZ-31"));
        EXPECT_EQ(w.msg, QStringLiteral("内转称重回写皮重成功"));
    }

    server.clearRequests();
    TITWhInsideWeigh noCard = inside();
    noCard.idCard.clear();
    EXPECT_FALSE(ITWhInsideWeighArrive(noCard));
    // The missing card is noticed before the record is changed, so Impurities is not yet "0".
    EXPECT_EQ(noCard.Impurities, QStringLiteral("1.2"));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(InsideWeighTest, ArriveRefusalIsLoggedWithItsBody) {
    server.on("/api/inside/arrive_app", R"({"code":"1","msg":"卡未绑定"})");
    TITWhInsideWeigh w = inside();
    EXPECT_FALSE(ITWhInsideWeighArrive(w));
    EXPECT_EQ(w.code, -1);
    EXPECT_EQ(w.msg, QStringLiteral("卡未绑定"));
    // A refused arrival must not keep the old id, or the record would look as if the server had
    // accepted it.
    EXPECT_TRUE(w.id.isEmpty());
    const QString log = dayLog(QStringLiteral("ITWhInsideWeigh_arrive"));
    // The log holds the request as well as the answer, so a refused weight can be traced later.
    EXPECT_TRUE(log.contains(QStringLiteral(R"("inGrossWeigh":"30.5")")));
    EXPECT_TRUE(log.contains(QStringLiteral("卡未绑定")));
}

TEST_F(InsideWeighTest, LeaveAndUnloadPlaceBodies) {
    // One answer has the code as a number and the other as text; both count as success.
    server.on("/api/inside/leave", R"({"code":0})");
    server.on("/api/inside/edit_app", R"({"code":"0"})");
    TITWhInsideWeigh w = inside();
    w.id = QStringLiteral("31");
    w.InTareWeigh = QStringLiteral("12.25");
    w.loadId2 = QStringLiteral("U2");
    w.loadName2 = QStringLiteral("二号库");
    // The same record goes through both calls, so the leave must keep its id and unloading place
    // for the edit.
    ASSERT_TRUE(ITWhInsideWeighLeave(w));
    // An empty mark is sent here, unlike the optional fields of an arrival.
    EXPECT_EQ(server.last("/api/inside/leave").body, R"({"id":"31","inTareWeigh":"12.25","mark":""})");
    EXPECT_EQ(w.msg, QStringLiteral("内转称重回写皮重成功"));
    ASSERT_TRUE(ITWhInsideWeighEditUnloadPlace(w));
    // The flag comes from the call itself; the record is given none.
    EXPECT_EQ(server.last("/api/inside/edit_app").body,
              R"({"id":"31","flag":"3","loadId2":"U2","loadName2":"二号库"})");
    EXPECT_EQ(w.msg, QStringLiteral("修改卸载地成功"));
    EXPECT_EQ(w.code, 0);

    server.clearRequests();
    // The copy still has its id, so the missing tare alone makes the leave fail.
    TITWhInsideWeigh noTare = w;
    noTare.InTareWeigh.clear();
    EXPECT_FALSE(ITWhInsideWeighLeave(noTare));
    TITWhInsideWeigh noId;
    EXPECT_FALSE(ITWhInsideWeighEditUnloadPlace(noId));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(InsideWeighTest, GetByIdCardReadsTheListsSpellings) {
    // The list spells the weight InGrossWeigh. The lower-case twin holds "wrong" and must be
    // ignored.
    const std::string item = R"({"idCard":"04A1","id":"31","InWeighNo":"NZ-31","InGrossWeigh":"30.5",
        "inGrossWeigh":"wrong","Impurities":"0","mark":"M1","mark2":"M2","loadName2":"二号库"})";
    // No match and a refusal both return false; the code tells them apart, 0 for an empty list and
    // -1 for a refusal.
    const struct {
        const char* name;
        std::string answer;
        bool result;
        int code;
    } cases[] = {
        {"found", R"({"code":"0","result":{"list":[)" + item + "]}}", true, 0},
        {"none", R"({"code":"0","result":{"list":[]}})", false, 0},
        {"refused", R"({"code":"1","msg":"x"})", false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.on("/api/inside/list", c.answer);
        TITWhInsideWeigh w;
        w.idCard = QStringLiteral("04A1");
        w.id = QStringLiteral("stale");
        EXPECT_EQ(ITWhInsideWeighGetByIdCard(w), c.result);
        EXPECT_EQ(w.code, c.code);
        // The id "stale" must vanish when nothing is found, so that a caller cannot go on with the
        // previous weighing.
        EXPECT_EQ(w.id.isEmpty(), !c.result);
        EXPECT_EQ(server.last("/api/inside/list").body, R"({"pageNumber":1,"pageSize":100,"idCard":"04A1"})");
        if (c.result) {
            EXPECT_EQ(w.InWeighNo, QStringLiteral("NZ-31"));
            EXPECT_EQ(w.InGrossWeigh, QStringLiteral("30.5"));
            EXPECT_EQ(w.mark, QStringLiteral("M1"));
            EXPECT_EQ(w.mark2, QStringLiteral("M2"));
            EXPECT_EQ(w.loadName2, QStringLiteral("二号库"));
        }
    }

    TITWhInsideWeigh q;
    q.InWeighNo = QStringLiteral(" NZ-31 ");
    QString reply;
    // The server still refuses at this point, which does not matter, as the request is all that is
    // checked. The number is trimmed and the empty card is left out of the filter.
    ITWhInsideWeighList(q, 2, 10, reply);
    EXPECT_EQ(server.last("/api/inside/list").body, R"({"pageNumber":2,"pageSize":10,"inWeighNo":"NZ-31"})");

    server.clearRequests();
    TITWhInsideWeigh noCard;
    EXPECT_FALSE(ITWhInsideWeighGetByIdCard(noCard));
    // Without a card the search would have no filter, so the call stops and gives its reason in
    // msg.
    EXPECT_EQ(noCard.msg, QStringLiteral("查询条件idCard不能为空"));
    EXPECT_TRUE(server.requests().empty());
}
