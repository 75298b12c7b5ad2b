// Weigh records, consignors and assessments of the internal-transfer
// back-end against the fake back-end.

#include "tests/transfer/TransferFixture.h"
#include "transfer/UnitInternalTransfer_WhAccess.h"
#include "transfer/UnitInternalTransfer_WhWeigh.h"

#include <atomic>
#include <functional>

using namespace UnitInternalTransfer_WhWeigh;
using namespace UnitInternalTransfer_WhAccess;

namespace {

// Tests the weigh, consignor and assessment calls with a client that is already logged in, looking
// at the request, the record and the logs of each. A call checks its required fields, sends a JSON
// body built from the record and copies the answer back into it. Success, an empty list and a
// failure must stay distinct, partly by return value and partly by code and msg, and the calls do
// not all report in the same way. Several tests wipe the log folder for each case, because the day
// files would otherwise still hold lines of the case before.
class WhWeighTest : public TransferFixture {
protected:
    void SetUp() override {
        TransferFixture::SetUp();
        loggedIn();
    }

    // The blanks around deliverId and the plate show that the weighing calls trim what they send.
    // The old id and number show whether a call clears or replaces them.
    static TITWhWeigh filledWeigh() {
        TITWhWeigh w;
        w.deliverId = QStringLiteral(" D-7 ");
        w.deliverNo = QStringLiteral("FH001");
        w.supplierId = QStringLiteral("S1");
        w.supplierName = QStringLiteral("供应商甲");
        w.consignorId = QStringLiteral("C1");
        w.consignorName = QStringLiteral("货主乙");
        w.carNumber = QStringLiteral(" 闽A12345 ");
        w.arriveWeigh = QStringLiteral("12.5");
        w.leaveWeigh = QStringLiteral("8");
        w.goodsId = QStringLiteral("G1");
        w.goodsName = QStringLiteral("废钢");
        w.placeId = QStringLiteral("P1");
        w.placeName = QStringLiteral("一号场");
        w.id = QStringLiteral("old-id");
        w.weighNo = QStringLiteral("old-no");
        return w;
    }

    static std::string listOf(const std::string& items) { return R"({"list":[)" + items + "]}"; }
};

} // namespace

TEST_F(WhWeighTest, RequiredFieldsEmptySendNothing) {
    const struct {
        const char* name;
        // Each function builds its own record and leaves one needed field empty, so a failure can
        // be put down to that field.
        std::function<bool()> call;
    } cases[] = {
        {"arrive without deliverId",
         [] {
             TITWhWeigh w = filledWeigh();
             // Blanks alone count as empty, as they would be trimmed to nothing.
             w.deliverId = QStringLiteral("  ");
             return ITWhWeighArrive(w);
         }},
        {"arrive without plate",
         [] {
             TITWhWeigh w = filledWeigh();
             w.carNumber.clear();
             return ITWhWeighArrive(w);
         }},
        {"arrive without weight",
         [] {
             TITWhWeigh w = filledWeigh();
             w.arriveWeigh = QStringLiteral(" ");
             return ITWhWeighArrive(w);
         }},
        {"leave without weight",
         [] {
             TITWhWeigh w = filledWeigh();
             w.leaveWeigh.clear();
             return ITWhWeighLeave(w);
         }},
        {"consignor without day",
         [] {
             TITBaseConsignorRowClass r;
             r.supplierId = QStringLiteral("S1");
             return ITWhWeighConsignorRowClass(r);
         }},
        {"default consignor without supplier",
         [] {
             // The supplier is what this call needs; having the day does not make up for it.
             TITBaseConsignorRowClass r;
             r.duringDay = QStringLiteral("2026-12-15");
             return ITWhWeighSelectConsignor(r);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.call());
    }
    EXPECT_TRUE(server.requests().empty());

    // The record stays as it was.
    TITWhWeigh w = filledWeigh();
    // These values differ from what a call would set, so they show that the check comes before any
    // reset of the record.
    w.code = 5;
    w.msg = QStringLiteral("before");
    w.deliverId.clear();
    EXPECT_FALSE(ITWhWeighArrive(w));
    EXPECT_EQ(w.code, 5);
    EXPECT_EQ(w.msg, QStringLiteral("before"));
    EXPECT_EQ(w.id, QStringLiteral("old-id"));
}

TEST_F(WhWeighTest, ArriveSendsTrimmedTextsInOrderAndTakesIdAndNumberBack) {
    // The id arrives as a number and must end up as the text "88".
    backend.answer("/api/weigh/arrive_weigh", R"({"id":88,"weighNo":"GB-0001"})");
    TITWhWeigh w = filledWeigh();
    ASSERT_TRUE(ITWhWeighArrive(w));
    const Json body = backend.lastBody("/api/weigh/arrive_weigh");
    // Fields the record never filled, such as goodsName2 and gpsPicture, are still sent as empty
    // texts. arriveWeigh travels under the key weigh.
    EXPECT_EQ(keysOf(body), (std::vector<std::string>{"deliverId", "deliverNo", "supplierId", "supplierName",
                                                      "consignorId", "consignorName", "carNumber", "weigh", "goodsId",
                                                      "goodsName", "goodsName2", "gpsPicture"}));
    EXPECT_EQ(body["weigh"], "12.5"); // a JSON text, not a number
    EXPECT_EQ(body["deliverId"], "D-7");
    EXPECT_EQ(body["carNumber"], "闽A12345");
    EXPECT_EQ(body["gpsPicture"], "");
    EXPECT_EQ(w.code, 0);
    EXPECT_EQ(w.id, QStringLiteral("88"));
    EXPECT_EQ(w.weighNo, QStringLiteral("GB-0001"));
    EXPECT_TRUE(w.msg.isEmpty());
}

TEST_F(WhWeighTest, RefusalsAndUnreadableAnswersFailWithTheirMessage) {
    // The last case has code "0" but no result, so there is no id or number to take over and the
    // arrival fails. It is left out of FailLog, while the call's own log records all three cases.
    const struct {
        const char* name;
        Reply reply;
        QString msg; // empty: some reason
        bool failLogged;
    } cases[] = {
        {"refused", Reply::json(R"({"code":"1","msg":"该单据已过磅"})"), QStringLiteral("该单据已过磅"), true},
        {"server error", Reply::withStatus(500), QStringLiteral("服务错误！请稍等后，再测试！"), true},
        {"no result", Reply::json(R"({"code":"0","msg":"成功"})"), QString(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(TestSupport::programDir() + QStringLiteral("/Log")).removeRecursively();
        server.on("/api/weigh/arrive_weigh", c.reply);
        TITWhWeigh w = filledWeigh();
        EXPECT_FALSE(ITWhWeighArrive(w));
        EXPECT_EQ(w.code, -1);
        // Once the request has gone out, the old id and number are dropped even if it fails. A
        // record rejected for a missing field keeps them instead.
        EXPECT_TRUE(w.id.isEmpty());
        EXPECT_TRUE(w.weighNo.isEmpty());
        if (c.msg.isEmpty()) {
            EXPECT_FALSE(w.msg.isEmpty());
        } else {
            EXPECT_EQ(w.msg, c.msg);
        }
        const QString log = dayLog(QStringLiteral("ITWhWeigh_arrive"));
        // The plate is logged as it was sent, without its blanks.
        EXPECT_TRUE(log.contains(QStringLiteral(R"("carNumber":"闽A12345")"))) << log.toStdString();
        EXPECT_EQ(dayLog(QStringLiteral("FailLog")).contains(QStringLiteral("msg")), c.failLogged);
    }
}

// A gross weighing that meets a token the back-end dropped (HTTP 403) did
// nothing there: it goes out once more after a new login, is recorded once
// and leaves nothing for the fail log. Refused again, it fails as any
// refusal of the weighing.
TEST_F(WhWeighTest, ArriveRefusedForItsTokenIsSentOnceMoreAfterANewLogin) {
    for (const bool refusedAgain : {false, true}) {
        SCOPED_TRACE(refusedAgain ? "a second 403" : "accepted after the new login");
        QDir(TestSupport::programDir() + QStringLiteral("/Log")).removeRecursively();
        // Counts weighings the server accepted, not requests: a 403 returns before the increment.
        std::atomic<int> recorded = 0;
        server.on("/api/weigh/arrive_weigh", [&recorded, refusedAgain](const FakeHttpServer::Recorded& r) {
            // In the first round just the dropped token is refused. In the second the new token is
            // refused too, so the repeat fails as well.
            if (refusedAgain || r.header("token") != FakeInternalTransferBackend::Token) {
                return Reply::withStatus(403);
            }
            ++recorded;
            return Reply::json(R"({"code":"0","msg":"成功","result":{"id":88,"weighNo":"GB-0001"}})");
        });
        // The token's text is swapped but its expiry is not, so the client takes it for valid and
        // learns otherwise from the 403.
        UnitInternalTransfer::Token = QStringLiteral("tok-dropped-by-restart");
        server.clearRequests();

        TITWhWeigh w = filledWeigh();
        EXPECT_EQ(ITWhWeighArrive(w), !refusedAgain);
        const auto order = server.requests();
        // The three requests are the refused weighing, the login and the repeat. A second 403 must
        // not start another round. ASSERT is needed because the lines below index into the list.
        ASSERT_EQ(order.size(), 3u);
        EXPECT_EQ(order[1].path, FakeInternalTransferBackend::LoginPath);
        // The repeat must carry the same weighing, byte for byte.
        EXPECT_EQ(order[2].body, order[0].body);
        EXPECT_EQ(recorded, refusedAgain ? 0 : 1);
        EXPECT_EQ(w.weighNo, refusedAgain ? QString() : QStringLiteral("GB-0001"));
        const QString fail = dayLog(QStringLiteral("FailLog"));
        // A 403 that the new login cured leaves no entry; one that came back after it does.
        EXPECT_EQ(fail.contains(QStringLiteral("403")), refusedAgain) << fail.toStdString();
    }
}

TEST_F(WhWeighTest, LeaveEmptiesIdAndKeepsItEmpty) {
    // The answer offers id 99, which the leave must not take over. It empties the record's id and
    // leaves it so.
    backend.answer("/api/weigh/leave_weigh", R"({"id":"99"})");
    TITWhWeigh w = filledWeigh();
    ASSERT_TRUE(ITWhWeighLeave(w));
    EXPECT_EQ(w.code, 0);
    EXPECT_TRUE(w.id.isEmpty());
    const Json body = backend.lastBody("/api/weigh/leave_weigh");
    // The leave weight goes out under the same key, weigh, as the arrival weight. The number and
    // the plate are not sent.
    EXPECT_EQ(body, Json::parse(R"({"deliverId":"D-7","weigh":"8","placeId":"P1","placeName":"一号场"})"));
    EXPECT_EQ(keysOf(body), (std::vector<std::string>{"deliverId", "weigh", "placeId", "placeName"}));
}

TEST_F(WhWeighTest, ListQueryPagesAndFilters) {
    server.on("/api/weigh/list", R"({"code":"0","result":{"list":[]}})");
    const struct {
        int pageNumber, pageSize;
        QString deliverId, weighNo;
        const char* body;
    } cases[] = {
        {0, 0, " D1 ", "", R"({"pageNumber":1,"pageSize":100,"deliverId":"D1"})"},
        {3, 20, "", " W9 ", R"({"pageNumber":3,"pageSize":20,"weighNo":"W9"})"},
        {-1, -5, "", "", R"({"pageNumber":1,"pageSize":100})"},
    };
    for (const auto& c : cases) {
        TITWhWeigh q;
        q.code = 0;
        q.msg = QStringLiteral("old");
        q.deliverId = c.deliverId;
        q.weighNo = c.weighNo;
        QString reply;
        ITWhWeighList(q, c.pageNumber, c.pageSize, reply);
        EXPECT_EQ(server.last("/api/weigh/list").body, c.body);
        EXPECT_EQ(reply, QStringLiteral(R"({"code":"0","result":{"list":[]}})"));
        // The raw answer is handed over unread, so code goes from 0 to -1 even though the server
        // reported success. Callers have to judge the reply themselves.
        EXPECT_EQ(q.code, -1);
        EXPECT_TRUE(q.msg.isEmpty());
    }
}

TEST_F(WhWeighTest, GetByDeliverIdReadsTheFirstRecord) {
    // Weights come as text, as a number, empty and unreadable: 18.12345 becomes 18.1235, 3.14159
    // becomes 3.1416, and both "" and "abc" become "0". The second record is there to be ignored.
    const std::string found = listOf(R"({"deliverId":"D-7","id":"11","weighNo":"W-3","arriveWeigh":"18.12345",
        "leaveWeigh":3.14159,"netWeigh":"","Impurities":"abc","carNumber":"闽A12345","remark":" 备注 "},{"id":"12"})");
    // An empty list gives code 0 with an empty id, which means that nothing is recorded yet. A
    // refusal or a missing list gives -1 and a reason. Code 0 is accepted as text and as a number.
    const struct {
        const char* name;
        std::string answer;
        bool found;
        int code;
        QString msg;
    } cases[] = {
        {"found", R"({"code":"0","msg":"ok","result":)" + found + "}", true, 0, {}},
        {"empty list", R"({"code":"0","msg":"ok","result":{"list":[]}})", false, 0, {}},
        {"number code 0", R"({"code":0,"msg":"ok","result":)" + found + "}", true, 0, {}},
        {"refused", R"({"code":"1","msg":"无权限"})", false, -1, QStringLiteral("无权限")},
        {"no list", R"({"code":"0","msg":"ok","result":null})", false, -1, QStringLiteral("返回数据缺少result.list")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.on("/api/weigh/list", c.answer);
        TITWhWeigh w;
        w.deliverId = QStringLiteral("D-7");
        w.id = QStringLiteral("stale");
        QString reply = QStringLiteral("stale");
        ITWhWeighGetByDeliverId(w, reply);
        EXPECT_EQ(w.code, c.code);
        EXPECT_EQ(w.msg, c.msg);
        EXPECT_EQ(w.id.isEmpty(), !c.found);
        // The reply is handed out for a found record alone; even an accepted empty list clears the
        // "stale" text.
        EXPECT_EQ(reply.isEmpty(), !c.found);
        EXPECT_EQ(server.last("/api/weigh/list").body, R"({"pageNumber":1,"pageSize":100,"deliverId":"D-7"})");
        if (c.found) {
            EXPECT_EQ(reply.toStdString(), c.answer);
            EXPECT_EQ(w.id, QStringLiteral("11"));
            EXPECT_EQ(w.weighNo, QStringLiteral("W-3"));
            EXPECT_EQ(w.arriveWeigh, QStringLiteral("18.1235"));
            EXPECT_EQ(w.leaveWeigh, QStringLiteral("3.1416"));
            EXPECT_EQ(w.netWeigh, QStringLiteral("0"));
            EXPECT_EQ(w.Impurities, QStringLiteral("0"));
            // Free text keeps its blanks.
            EXPECT_EQ(w.remark, QStringLiteral(" 备注 "));
            // A text field missing from the answer becomes empty, not "0" as an unreadable weight
            // does.
            EXPECT_TRUE(w.goodsName.isEmpty());
        }
    }
    EXPECT_TRUE(dayLog(QStringLiteral("ITWhWeigh_deliverId")).contains(QStringLiteral("无权限")));
}

TEST_F(WhWeighTest, GetByDeliverIdWithoutKeySendsNothing) {
    TITWhWeigh w;
    // Code starts at 0 so that the -1 below must come from the call. Unlike an arrival with a
    // missing field, this query also clears the id and sets a message.
    w.code = 0;
    w.id = QStringLiteral("stale");
    QString reply;
    ITWhWeighGetByDeliverId(w, reply);
    EXPECT_EQ(w.code, -1);
    EXPECT_EQ(w.msg, QStringLiteral("查询条件deliverId不能为空"));
    EXPECT_TRUE(w.id.isEmpty());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(WhWeighTest, ConsignorOfTheDayOrTheSuppliersDefault) {
    // The day's list comes first, and the supplier's default is asked for when that list is empty.
    // A refused list ends the search without asking. The code "00" passes because it is read as a
    // number.
    const struct {
        const char* name;
        std::string rowClass; // answer of the day's list
        std::string select;   // answer of the default, "" when not asked
        bool result;
        QString supplierName, consignorId;
        // The request is logged whenever the day's list gives no consignor, even if the default
        // then supplies one.
        bool bodyLogged;
    } cases[] = {
        {"day's consignor",
         R"({"code":0,"result":{"list":[{"supplierId":"S9","supplierName":"甲厂","consignorId":"C5","consignorName":"五号"}]}})",
         "", true, QStringLiteral("甲厂"), QStringLiteral("C5"), false},
        {"code read as a number", R"({"code":"00","result":{"list":[{"consignorId":"C6"}]}})", "", true, QString(),
         QStringLiteral("C6"), false},
        {"default consignor", R"({"code":0,"result":{"list":[]}})",
         R"({"code":0,"result":[{"consignorId":"C7","consignorName":"七号"}]})", true, QStringLiteral("原名"),
         QStringLiteral("C7"), true},
        {"no default either", R"({"code":0,"result":{"list":[]}})", R"({"code":1,"msg":"无默认货主"})", false,
         QStringLiteral("原名"), QString(), true},
        {"refused", R"({"code":1,"msg":"错误"})", "", false, QStringLiteral("原名"), QString(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(TestSupport::programDir() + QStringLiteral("/Log")).removeRecursively();
        server.clearRequests();
        server.on("/api/consignor/row_class/list", c.rowClass);
        // An answer is prepared even where no default should be asked for, so the count below is
        // what exposes an unwanted call.
        server.on("/api/weigh/select_consignor",
                  c.select.empty() ? std::string(R"({"code":0,"result":[]})") : c.select);
        TITBaseConsignorRowClass r;
        // The call leaves code and msg alone whatever happens, so its return value is the sole
        // sign of success.
        r.code = 7;
        r.msg = QStringLiteral("kept");
        r.supplierId = QStringLiteral(" S9 ");
        r.supplierName = QStringLiteral("原名");
        r.duringDay = QStringLiteral(" 2026-12-15 ");
        EXPECT_EQ(ITWhWeighConsignorRowClass(r), c.result);
        // A row of the day's list replaces the name even when it has none, which empties it in the
        // "00" case. The default leaves the name as it was.
        EXPECT_EQ(r.supplierName, c.supplierName);
        EXPECT_EQ(r.consignorId, c.consignorId);
        EXPECT_EQ(r.code, 7);
        EXPECT_EQ(r.msg, QStringLiteral("kept"));
        EXPECT_EQ(server.count("/api/weigh/select_consignor"), c.select.empty() ? 0 : 1);
        // This query has its own page size and puts pageSize before pageNumber, unlike the weigh
        // list.
        const std::string body = R"({"pageSize":120,"pageNumber":1,"supplierId":"S9","duringDay":"2026-12-15"})";
        EXPECT_EQ(server.last("/api/consignor/row_class/list").body, body);
        if (!c.select.empty()) {
            EXPECT_EQ(server.last("/api/weigh/select_consignor").body, R"({"supplierId":"S9"})");
        }
        EXPECT_EQ(dayLog(QStringLiteral("ITWhWeigh_consignor_rowclass")).contains(QString::fromStdString(body)),
                  c.bodyLogged);
    }
}

// ---- assessments ------------------------------------------------------

namespace {

// Takes the logged-in client over from WhWeighTest; the records here are assessments with their
// grade lines.
class WhAccessTest : public WhWeighTest {
protected:
    // With lines = 2 the details are numbered "1" and "2". Zero lines give an empty detailList,
    // while withDetails = false drops the key, and the reader treats these two differently.
    static std::string assessment(int lines, bool withDetails = true) {
        std::string details;
        for (int i = 0; i < lines; ++i) {
            // A comma goes before each line but the first, which keeps the array valid for any
            // count.
            details += (i ? "," : "") + std::string(R"({"accessId":"A1","ord":")") + std::to_string(i + 1) +
                       R"(","grade":"二级","proportion":"3.14159","priceAdjust":""})";
        }
        return R"({"id":"A1","deliverId":"D-7","accessNo":"PJ-1","priceAdjust":"-20")" +
               (withDetails ? R"(,"detailList":[)" + details + "]" : std::string()) + "}";
    }
};

} // namespace

TEST_F(WhAccessTest, ReaderHoldsTheGradeLinesAndCapsThem) {
    // At most 128 lines are kept, so 130 lose the last two. The order of the counts matters: 0
    // after 3 and 1 after 130 show that a shorter list leaves no lines behind.
    const struct {
        int lines;
        int kept;
    } cases[] = {{3, 3}, {0, 0}, {130, 128}, {1, 1}};
    TITWhAccess a; // read again and again: earlier lines never stay
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        // An empty detailList is a valid assessment, so the case with 0 lines must succeed too.
        ASSERT_TRUE(ITWhAccessFromJSON(a, Json::parse(assessment(c.lines))));
        EXPECT_EQ(a.detailCount(), c.kept);
        EXPECT_EQ(a.accessNo, QStringLiteral("PJ-1"));
        EXPECT_EQ(a.priceAdjust, QStringLiteral("-20"));
        for (int i = 0; i < a.detailCount(); ++i) {
            // The numbers run from 1 without a gap, which shows that the cap cuts at the end and
            // the order holds.
            EXPECT_EQ(a.details[size_t(i)].ord, QString::number(i + 1));
            EXPECT_EQ(a.details[size_t(i)].proportion, QStringLiteral("3.1416"));
            EXPECT_EQ(a.details[size_t(i)].priceAdjust, QStringLiteral("0"));
        }
    }
    // The log names the number delivered, so the cut does not go unnoticed.
    EXPECT_TRUE(dayLog(QStringLiteral("ErrorLog")).contains(QStringLiteral("130")));

    // An array in place of an object and an object without detailList are both rejected before any
    // field is written.
    TITWhAccess untouched;
    untouched.id = QStringLiteral("keep");
    EXPECT_FALSE(ITWhAccessFromJSON(untouched, Json::parse(R"([1,2])")));
    EXPECT_FALSE(ITWhAccessFromJSON(untouched, Json::parse(assessment(0, false))));
    EXPECT_EQ(untouched.id, QStringLiteral("keep"));
}

TEST_F(WhAccessTest, GetByDeliverId) {
    // An assessment without detailList fails with code -1 and its own message, although the server
    // answered "0". An empty list of assessments stays at code 0.
    const struct {
        const char* name;
        std::string answer;
        bool found;
        int code;
        QString msg;
    } cases[] = {
        {"found", R"({"code":"0","result":{"list":[)" + assessment(2) + "]}}", true, 0, {}},
        {"none", R"({"code":"0","result":{"list":[]}})", false, 0, {}},
        {"no grade lines", R"({"code":"0","result":{"list":[)" + assessment(0, false) + "]}}", false, -1,
         QStringLiteral("评级单缺少评级明细detailList")},
        {"refused", R"({"code":"500","msg":"系统繁忙"})", false, -1, QStringLiteral("系统繁忙")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.on("/api/access/list", c.answer);
        TITWhAccess a;
        a.deliverId = QStringLiteral("D-7");
        QString reply;
        ITWhAccessGetByDeliverId(a, reply);
        EXPECT_EQ(a.code, c.code);
        EXPECT_EQ(a.msg, c.msg);
        // The rejected assessment carries the id A1, which must not reach the record.
        EXPECT_EQ(a.id.isEmpty(), !c.found);
        EXPECT_EQ(reply.isEmpty(), !c.found);
        EXPECT_EQ(a.detailCount(), c.found ? 2 : 0);
        EXPECT_EQ(server.last("/api/access/list").body, R"({"pageNumber":1,"pageSize":100,"deliverId":"D-7"})");
    }

    // Clears the requests of the cases above, so that the list shows whether the call without a
    // deliverId sent anything.
    server.clearRequests();
    TITWhAccess a;
    QString reply;
    ITWhAccessGetByDeliverId(a, reply);
    EXPECT_EQ(a.code, -1);
    EXPECT_EQ(a.msg, QStringLiteral("查询条件deliverId不能为空"));
    EXPECT_TRUE(server.requests().empty());
}
