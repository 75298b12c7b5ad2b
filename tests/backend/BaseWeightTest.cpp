// Weighing records and their detail lines against the fake weighing back-end.

#include "backend/UnitOrvane_BaseWeight.h"
#include "backend/UnitOrvane_BaseWeightDetail.h"
#include "tests/backend/OrvaneFixture.h"

using namespace UnitOrvane_BaseWeight;
using namespace UnitOrvane_BaseWeightDetail;

namespace {

// Gives each test a token that expires an hour after the fixture's now, and offers a filled
// record, a server row and helpers that read back the JSON sent. The tests set an answer on the
// fake server, call one routine, then compare both the request body and the fields left in the
// record.
class BaseWeightTest : public OrvaneFixture {
protected:
    void SetUp() override {
        // The base set-up runs first, so the token values written below stand whatever it sets.
        OrvaneFixture::SetUp();
        UnitOrvane::Token = QString::fromStdString(IssuedToken);
        UnitOrvane::TokenExpire = now.addSecs(3600);
    }

    // Gives the keys in iteration order. The expected lists are not alphabetical, so comparing
    // with them checks the order in which a body was built as well as which keys it has.
    static std::vector<std::string> keysOf(const Json& object) {
        std::vector<std::string> keys;
        for (auto it = object.begin(); it != object.end(); ++it) {
            keys.push_back(it.key());
        }
        return keys;
    }

    Json lastBody(const std::string& path) const { return parse(server.last(path).text()); }

    // A record as a flow leaves it before the first weighing.
    static TOVBaseWeight entry() {
        // The spaces around carNo and note show whether a routine trims them. The leave fields are
        // filled although tFlag is "1", so a body without them leaves them out by rule and not
        // because they are empty. The "old" in id and msg makes it visible when a call clears
        // them.
        TOVBaseWeight w;
        w.id = QStringLiteral("old");
        w.carNo = QStringLiteral(" 闽A12345 ");
        w.arriveSerial = QStringLiteral("6f1c2a9e-0d3b-4e55-9a7c-1b2d3e4f5a6b");
        w.arriveType = QStringLiteral("01内转称重");
        w.arriveWeighAmount = QStringLiteral("30.52");
        w.arriveImage = QStringLiteral("http://img/a.jpg,http://img/b.jpg");
        w.loadometerNo1 = QStringLiteral("01");
        w.loadometerName1 = QStringLiteral("一号磅");
        w.note = QStringLiteral(" 密码 ");
        w.tFlag = QStringLiteral("1");
        w.leaveSerial = QStringLiteral("7a");
        w.leaveWeighAmount = QStringLiteral("12.2");
        w.leaveImage = QStringLiteral("http://img/c.jpg");
        w.loadometerNo2 = QStringLiteral("02");
        w.loadometerName2 = QStringLiteral("二号磅");
        w.msg = QStringLiteral("old");
        return w;
    }

    // One line of a getBaseWeightPage list. arriveWeighAmount is a JSON number here, while the
    // record holds text, and nfcUuid differs from the values the tests put in their records, so
    // its origin can be told afterwards.
    static constexpr const char* Row = R"({"id":"W1","carNo":"闽A12345","arriveNo":"RK1","arriveSerial":"s1",
        "arriveTime":"2026-12-15 09:00:00","arriveWeighTime":"2026-12-15 09:01:00","arriveWeighAmount":30.52,
        "arriveType":"01内转称重","arriveImage":"a","leaveImage":"","leaveNo":"","leaveSerial":"","leaveTime":"",
        "leaveWeighTime":"","leaveWeighAmount":"","realQuantity":"","logicQuantity":"","loadometerNo1":"01",
        "loadometerName1":"一号磅","loadometerNo2":"","loadometerName2":"","nfcId":"N1","nfcUuid":"U-server",
        "note":"n","tFlag":"1","tMark":"t","externalFlag":"0","externalCode":"E1","externalTime":"x"})";
};

} // namespace

TEST_F(BaseWeightTest, FirstWeighingGuardsSendNothing) {
    // The loop runs over pointers to members, so each round starts from a full record and blanks
    // just one required field. Two spaces must count as blank.
    for (auto blank : {&TOVBaseWeight::carNo, &TOVBaseWeight::arriveSerial}) {
        TOVBaseWeight w = entry();
        w.*blank = QStringLiteral("  ");
        EXPECT_FALSE(OVSaveBaseWeight(w));
        // The guard has to act before the record is touched: id and msg keep "old", whereas a call
        // that fails after sending clears both.
        EXPECT_EQ(w.id, QStringLiteral("old"));
        EXPECT_EQ(w.msg, QStringLiteral("old"));
    }
    EXPECT_TRUE(server.requests().empty());
}

// The body depends on tFlag and nfcId. With "1" the five leave keys are left out, a filled nfcId
// puts nfcId and nfcUuid before note, and "2" appends the leave keys after tFlag.
TEST_F(BaseWeightTest, FirstWeighingBodyByFlag) {
    server.on("/api/sys/saveBaseWeight", R"({"code":0,"msg":"ok","data":{"id":"W1","arriveNo":"RK1",
        "arriveTime":"2026-12-15 10:00:00","realQuantity":"18.3","tFlag":"1","tMark":"m"}})");
    const struct {
        const char* name;
        QString tFlag, nfcId;
        std::vector<std::string> keys;
    } cases[] = {
        {"first weighing only",
         "1",
         "",
         {"carNo", "arriveSerial", "arriveType", "arriveweighAmount", "arriveImage", "loadometerNo1", "loadometerName1",
          "note", "tFlag"}},
        {"card weighing",
         "1",
         " N1 ",
         {"carNo", "arriveSerial", "arriveType", "arriveweighAmount", "arriveImage", "loadometerNo1", "loadometerName1",
          "nfcId", "nfcUuid", "note", "tFlag"}},
        {"both weighings",
         "2",
         "",
         {"carNo", "arriveSerial", "arriveType", "arriveweighAmount", "arriveImage", "loadometerNo1", "loadometerName1",
          "note", "tFlag", "leaveSerial", "leaveWeighAmount", "leaveImage", "loadometerNo2", "loadometerName2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TOVBaseWeight w = entry();
        w.tFlag = c.tFlag;
        w.nfcId = c.nfcId;
        // The UID is set only together with a card number, so the cases without a card expect
        // neither key.
        w.nfcUuid = c.nfcId.isEmpty() ? QString() : QStringLiteral("U1");
        ASSERT_TRUE(OVSaveBaseWeight(w));
        const Json body = lastBody("/api/sys/saveBaseWeight");
        EXPECT_EQ(keysOf(body), c.keys);
        EXPECT_EQ(body["carNo"], " 闽A12345 "); // as stored
        // Keys are case-sensitive: the arrival weight is sent with a small w in
        // "arriveweighAmount", while the leave weight of the same body is "leaveWeighAmount".
        EXPECT_EQ(body["arriveweighAmount"], "30.52");
        EXPECT_EQ(body["note"], " 密码 ");
        if (body.contains("nfcId")) {
            // The card number goes out with its spaces, like the plate and the note.
            EXPECT_EQ(body["nfcId"], " N1 ");
        }
        if (body.contains("leaveWeighAmount")) {
            EXPECT_EQ(body["leaveWeighAmount"], "12.2");
        }
        EXPECT_EQ(w.code, 0);
        EXPECT_EQ(w.id, QStringLiteral("W1"));
        EXPECT_EQ(w.arriveNo, QStringLiteral("RK1"));
        EXPECT_EQ(w.realQuantity, QStringLiteral("18.3"));
        EXPECT_TRUE(w.leaveNo.isEmpty());
        // The "ok" of the answer is not taken over, and the "old" from before the call is gone.
        EXPECT_TRUE(w.msg.isEmpty());
    }
    EXPECT_TRUE(dayLog(QStringLiteral("baseWeight_save")).contains(QStringLiteral("首次称重接口结果")));
}

// A refusal, an HTTP error and a success code without data must all end alike: False, code -1, and
// both msg and id empty. The server's own text therefore has to be looked up in the logs, not in
// the record.
TEST_F(BaseWeightTest, FirstWeighingFailureLeavesCodeAndNoMessage) {
    const struct {
        const char* name;
        Reply reply;
    } cases[] = {
        {"refused", Reply::json(R"({"code":1,"msg":"重复称重"})")},
        {"server error", Reply::withStatus(500)},
        {"no data", Reply::json(R"({"code":0,"msg":"ok"})")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.on("/api/sys/saveBaseWeight", c.reply);
        TOVBaseWeight w = entry();
        EXPECT_FALSE(OVSaveBaseWeight(w));
        EXPECT_EQ(w.code, -1);
        EXPECT_TRUE(w.msg.isEmpty());
        EXPECT_TRUE(w.id.isEmpty());
    }
    // Checked after the loop, so these lines show only that the three cases together wrote both
    // texts, not which case wrote which.
    EXPECT_TRUE(dayLog(QStringLiteral("FailLog")).contains(QStringLiteral("首次称重接口失败")));
    EXPECT_TRUE(dayLog(QStringLiteral("ErrorLog")).contains(QStringLiteral("首次称重接口报错")));
}

TEST_F(BaseWeightTest, SecondWeighingBodyGuardsAndFailure) {
    // The code arrives as the string "0" here and must count as success just like the number 0.
    // The answer carries neither an id nor any loadometer field.
    server.on("/api/sys/updateBaseWeight", R"({"code":"0","data":{"arriveNo":"RK1","arriveWeighAmount":"30.52",
        "leaveNo":"CK1","tFlag":"2"}})");
    TOVBaseWeight w = entry();
    w.id = QStringLiteral(" W1 ");
    w.realQuantity = QStringLiteral(" 18.3 ");
    w.externalCode = QStringLiteral(" E1 ");
    // Values the routine would not produce itself, so that the checks below can tell that code and
    // msg stay the caller's.
    w.code = 3;
    w.msg = QStringLiteral("caller");
    ASSERT_TRUE(OVUpdateBaseWeight(w));
    Json body = lastBody("/api/sys/updateBaseWeight");
    EXPECT_EQ(keysOf(body),
              (std::vector<std::string>{"id", "leaveSerial", "arriveType", "leaveweighAmount", "loadometerNo2",
                                        "loadometerName2", "realQuantity", "leaveImage", "externalCode", "note"}));
    // Trimming differs by field: id and externalCode are sent with their spaces, while " 18.3 "
    // becomes "18.3" and the note loses its spaces too.
    EXPECT_EQ(body["id"], " W1 ");
    // In this body it is the leave weight that has the small w.
    EXPECT_EQ(body["leaveweighAmount"], "12.2");
    EXPECT_EQ(body["realQuantity"], "18.3");
    EXPECT_EQ(body["externalCode"], " E1 ");
    EXPECT_EQ(body["note"], "密码");
    EXPECT_EQ(w.leaveNo, QStringLiteral("CK1"));
    // The record is refilled from the answer, so tFlag moves from "1" to "2" without the caller
    // setting it.
    EXPECT_EQ(w.tFlag, QStringLiteral("2"));
    EXPECT_TRUE(w.loadometerNo1.isEmpty()); // emptied, the answer has none
    EXPECT_EQ(w.code, 3);
    EXPECT_EQ(w.msg, QStringLiteral("caller"));

    server.on("/api/sys/updateBaseWeight", R"({"code":1,"msg":"无首次称重"})");
    // The same record is sent again with its optional fields empty, and their keys must then be
    // missing rather than sent as empty strings. The second call has to reach the server for this,
    // since otherwise lastBody would still show the first body with its note.
    w.note.clear();
    w.externalCode.clear();
    w.realQuantity.clear();
    EXPECT_FALSE(OVUpdateBaseWeight(w));
    body = lastBody("/api/sys/updateBaseWeight");
    EXPECT_FALSE(body.contains("note"));
    EXPECT_FALSE(body.contains("externalCode"));
    EXPECT_FALSE(body.contains("realQuantity"));
    // Unlike the first weighing, a refused update neither sets code to -1 nor empties msg; the
    // result alone tells the caller.
    EXPECT_EQ(w.code, 3);
    EXPECT_EQ(w.msg, QStringLiteral("caller"));
    EXPECT_TRUE(dayLog(QStringLiteral("baseWeight_update")).contains(QStringLiteral("二次称重接口参数")));

    // Drops the two updates recorded above, so that the empty list at the end speaks for the
    // guards only.
    server.clearRequests();
    for (auto blank : {&TOVBaseWeight::id, &TOVBaseWeight::leaveSerial}) {
        TOVBaseWeight g = entry();
        g.*blank = QStringLiteral(" ");
        EXPECT_FALSE(OVUpdateBaseWeight(g));
    }
    EXPECT_TRUE(server.requests().empty());
}

// Linking needs both ids: with only the weighing's id set nothing is sent.
TEST_F(BaseWeightTest, ExternalCodeLink) {
    server.on("/api/sys/updateExternalCode", R"({"code":0})");
    TOVBaseWeight w;
    w.id = QStringLiteral("W1");
    EXPECT_FALSE(OVUpdateExternalCode(w));
    EXPECT_TRUE(server.requests().empty());
    w.externalCode = QStringLiteral("D-7");
    EXPECT_TRUE(OVUpdateExternalCode(w));
    // Compares the raw text, so key order and the absence of spaces count as well.
    EXPECT_EQ(server.last("/api/sys/updateExternalCode").body, R"({"id":"W1","externalCode":"D-7"})");
}

// True means that the query was answered, not that a weighing was found: an empty list gives True
// with an empty id. A caller must test the id to know whether the vehicle has an open weighing.
TEST_F(BaseWeightTest, OpenWeighingOfAPlate) {
    const struct {
        const char* name;
        Reply reply;
        bool result;
        QString id;
    } cases[] = {
        {"open weighing", Reply::json(std::string(R"({"code":0,"data":{"list":[)") + Row + "]}}"), true, "W1"},
        {"none", Reply::json(R"({"code":"0","data":{"list":[]}})"), true, ""},
        {"transport failure", Reply::withStatus(500), false, ""},
        {"no list", Reply::json(R"({"code":0,"data":{}})"), false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.on("/api/sys/getBaseWeightPage", c.reply);
        TOVBaseWeight w = entry();
        w.carNoLike = QStringLiteral(" A12 ");
        w.sort = QStringLiteral("id desc");
        // A stale UID that must not survive: it becomes the row's "U-server" or, when no row was
        // read, empty.
        w.nfcUuid = QStringLiteral("U-stale");
        w.reprintMark = QStringLiteral("补打");
        EXPECT_EQ(OVGetInYard(w), c.result);
        EXPECT_EQ(w.id, c.id);
        // Plate and pattern are trimmed, " A12 " becoming "A12". The record's arriveSerial and
        // stale nfcUuid are not among the filters.
        EXPECT_EQ(lastBody("/api/sys/getBaseWeightPage"),
                  Json::parse(R"({"pageNum":1,"pageSize":50,"carNo":"闽A12345","carNoLike":"A12","leaveSerial":"7a",
                                  "tFlag":"1","sort":"id desc"})"));
        EXPECT_EQ(
            keysOf(lastBody("/api/sys/getBaseWeightPage")),
            (std::vector<std::string>{"pageNum", "pageSize", "carNo", "carNoLike", "leaveSerial", "tFlag", "sort"}));
        EXPECT_EQ(w.reprintMark, QStringLiteral("补打"));
        if (!c.id.isEmpty()) {
            // The number 30.52 of the row becomes the text "30.52".
            EXPECT_EQ(w.arriveWeighAmount, QStringLiteral("30.52"));
            EXPECT_EQ(w.nfcUuid, QStringLiteral("U-server"));
            EXPECT_EQ(w.externalCode, QStringLiteral("E1"));
        } else {
            EXPECT_TRUE(w.nfcUuid.isEmpty());
        }
    }
    // The two failing cases write different texts, and both go to FailLog.
    EXPECT_TRUE(dayLog(QStringLiteral("FailLog")).contains(QStringLiteral("查询在场车辆接口失败")));
    EXPECT_TRUE(dayLog(QStringLiteral("FailLog")).contains(QStringLiteral("查询在场车辆接口报错")));
    EXPECT_TRUE(dayLog(QStringLiteral("baseWeight_list")).contains(QStringLiteral("称重查询接口")));

    server.clearRequests();
    // A record without a plate is refused before any request.
    TOVBaseWeight noPlate;
    EXPECT_FALSE(OVGetInYard(noPlate));
    EXPECT_TRUE(server.requests().empty());
}

// Looks up by card UID. Although the record also has a plate and a tFlag, only leaveSerial and the
// trimmed UID are sent as filters.
TEST_F(BaseWeightTest, FirstWeighingOfACardUid) {
    server.on("/api/sys/getBaseWeightPage", std::string(R"({"code":0,"data":{"list":[)") + Row + "]}}");
    TOVBaseWeight w = entry();
    w.nfcUuid = QStringLiteral(" U1 ");
    w.isTare = QStringLiteral("1");
    w.goodsNames = QStringLiteral("熟料");
    ASSERT_TRUE(OVGetByNfcUuid(w));
    EXPECT_EQ(server.last("/api/sys/getBaseWeightPage").body,
              R"({"pageNum":1,"pageSize":50,"leaveSerial":"7a","nfcUuid":"U1"})");
    EXPECT_EQ(w.id, QStringLiteral("W1"));
    // The padded plate of the record is replaced by the row's.
    EXPECT_EQ(w.carNo, QStringLiteral("闽A12345"));
    EXPECT_EQ(w.nfcUuid, QStringLiteral(" U1 ")); // not taken from the row
    // The row has no isTare or goodsNames, and their absence must not empty what the caller had
    // set, unlike the loadometer fields after an update.
    EXPECT_EQ(w.isTare, QStringLiteral("1"));
    EXPECT_EQ(w.goodsNames, QStringLiteral("熟料"));
    EXPECT_EQ(w.tFlag, QStringLiteral("1"));

    server.clearRequests();
    // entry() sets no nfcUuid, so the call is refused even though the plate is filled.
    TOVBaseWeight noUid = entry();
    EXPECT_FALSE(OVGetByNfcUuid(noUid));
    EXPECT_TRUE(server.requests().empty());
}

// Every field checked here is filled beforehand, by entry() or below, so a kept one proves that it
// was spared and an empty one that it was cleared. sort is cleared although carNoLike stays.
TEST_F(BaseWeightTest, ClearKeepsTheFiltersNamesAndRemark) {
    TOVBaseWeight w = entry();
    w.carNoLike = QStringLiteral("A1");
    w.spare1 = QStringLiteral("s1");
    w.spare2 = QStringLiteral("s2");
    w.goodsNames = QStringLiteral("g");
    w.outWarehouseNames = QStringLiteral("o");
    w.inWarehouseNames = QStringLiteral("i");
    w.extRemark = QStringLiteral("r");
    w.sort = QStringLiteral("id");
    w.code = 0;
    OVClearBaseWeight(w);
    // Clearing also takes code from 0 back to -1, the value a failed first weighing leaves.
    EXPECT_EQ(w.code, -1);
    for (const QString* kept :
         {&w.carNoLike, &w.spare1, &w.spare2, &w.goodsNames, &w.outWarehouseNames, &w.inWarehouseNames, &w.extRemark}) {
        EXPECT_FALSE(kept->isEmpty());
    }
    for (const QString* cleared : {&w.id, &w.carNo, &w.arriveSerial, &w.leaveSerial, &w.note, &w.tFlag, &w.sort, &w.msg,
                                   &w.arriveImage, &w.loadometerName2}) {
        EXPECT_TRUE(cleared->isEmpty());
    }
}

// An empty list is a success with an empty id and reply; only a line that was read fills reply. On
// failure msg holds the server's text, or a fixed text when data.list is missing, so here the
// caller can show the reason.
TEST_F(BaseWeightTest, DetailLinesOfAWeighing) {
    const struct {
        const char* name;
        std::string answer;
        bool result;
        int code;
        QString id, msg;
        bool reply;
    } cases[] = {
        {"line",
         R"({"code":"0","data":{"list":[{"id":"DL1","arriveType":"销售提货","carType":"0","goodsUnit":"Kg",
            "weight":12.5,"carNoLike":"x"}]}})",
         true, 0, "DL1", "", true},
        {"no lines", R"({"code":"0","data":{"list":[]}})", true, 0, "", "", false},
        {"refused", R"({"code":"1","msg":"无明细"})", false, -1, "", "无明细", false},
        {"no list", R"({"code":"0","data":null})", false, -1, "", "返回数据缺少data.list", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.on("/api/sys/getBaseWeightDetailPage", c.answer);
        TOVBaseWeightDetail d;
        // The stale id and reply must go in every case, so that an old line is never taken for the
        // new answer.
        d.id = QStringLiteral("stale");
        d.arriveNo = QStringLiteral(" RK1 ");
        d.carNo = QStringLiteral("闽A12345");
        // Neither sent as a filter nor overwritten by the "x" in the answered line.
        d.carNoLike = QStringLiteral("kept");
        d.shipNo = QStringLiteral("not a filter here");
        QString reply = QStringLiteral("stale");
        EXPECT_EQ(OVGetWeightDetail(d, reply), c.result);
        EXPECT_EQ(d.code, c.code);
        EXPECT_EQ(d.id, c.id);
        EXPECT_EQ(d.msg, c.msg);
        EXPECT_EQ(reply.isEmpty(), !c.reply);
        EXPECT_EQ(d.carNoLike, QStringLiteral("kept"));
        // Asks for 9999 lines in one page, with arriveNo trimmed to "RK1".
        EXPECT_EQ(server.last("/api/sys/getBaseWeightDetailPage").body,
                  R"({"pageNum":1,"pageSize":9999,"arriveNo":"RK1","carNo":"闽A12345"})");
        if (c.reply) {
            EXPECT_EQ(d.weight, QStringLiteral("12.5"));
            EXPECT_EQ(d.arriveType, QStringLiteral("销售提货"));
            EXPECT_TRUE(d.shipNo.isEmpty()); // read from the line: absent
        }
    }

    TOVBaseWeightDetail q;
    q.carNoLike = QStringLiteral(" A1 ");
    q.shipNo = QStringLiteral("S1");
    q.code = 0;
    q.msg = QStringLiteral("old");
    QString reply;
    // Page 0 and size -1 are replaced by page 1 and size 50. This call does send carNoLike and
    // shipNo, which the one above leaves out.
    OVGetWeightDetailPage(q, 0, -1, reply);
    EXPECT_EQ(server.last("/api/sys/getBaseWeightDetailPage").body,
              R"({"pageNum":1,"pageSize":50,"carNoLike":"A1","shipNo":"S1"})");
    // The last case's answer with null data still stands, yet msg ends empty here instead of
    // naming the missing list.
    EXPECT_EQ(q.code, -1);
    EXPECT_TRUE(q.msg.isEmpty());

    TOVBaseWeightDetail untouched;
    untouched.code = 0;
    // A JSON array is no line and is refused.
    EXPECT_FALSE(OVReadWeightDetail(untouched, Json::parse("[]")));
    EXPECT_TRUE(OVReadWeightDetail(untouched, Json::parse(R"({"code":"9","msg":"m","deliverGuid":"G"})")));
    // Reading a line skips its code and msg: code stays 0 despite the "9", while deliverGuid is
    // taken.
    EXPECT_EQ(untouched.code, 0);
    EXPECT_TRUE(untouched.msg.isEmpty());
    EXPECT_EQ(untouched.deliverGuid, QStringLiteral("G"));
}
