// NFC cards and load places of the internal-transfer back-end against the
// fake back-end.

#include "tests/transfer/TransferFixture.h"
#include "transfer/UnitInternalTransfer_NfcMaterial.h"

#include <functional>

using namespace UnitInternalTransfer_NfcMaterial;

namespace {

// Checks the card and load-place calls by scripting an answer, making the call on a record and
// comparing three things: the exact JSON sent, the record's fields afterwards and the log. The
// record is both input and output: its fields supply the request, and the answer or the error is
// written back into it. For the card calls, the return value and the record's code and msg are
// separate results and can disagree, which several tables here pin down. The load-place calls
// leave code and msg alone and report through a text instead.
class NfcMaterialTest : public TransferFixture {
protected:
    // The base sets up the server and client state that loggedIn() works on, so it runs first.
    // With a session in place the calls need no login, and a test can demand that the server saw
    // no request at all.
    void SetUp() override {
        TransferFixture::SetUp();
        loggedIn();
    }

    // The blanks around the default card number are deliberate: the tests expect "04A1B2" in the
    // request, which shows the trimming. Goods and load place are filled so that a test notices
    // when a call sends them although it should not.
    static TITNFCMaterial card(const QString& nfcId = QStringLiteral(" 04A1B2 ")) {
        TITNFCMaterial c;
        c.NFCId = nfcId;
        c.serialNumber = QStringLiteral("SN-9");
        c.loadId1 = QStringLiteral("L1");
        c.loadName1 = QStringLiteral("一号料场");
        c.goodsId = QStringLiteral("G1");
        c.goodsName = QStringLiteral("石灰石");
        return c;
    }

    // The empty project matters: the look-up by uid turns it into phase 1, while the binding call
    // leaves it empty.
    static constexpr const char* CardItem =
        R"({"id":"N1","NFCId":"04A1B2","serialNumber":"SN-9","goodsName":"石灰石","carType":"0","project":""})";
};

} // namespace

// An unknown card is not an error of the call: the code is 0 as for a found one, and only the
// return value and msg tell them apart. A refusal gives -1 with the back-end's own text. The phase
// is filled in only when the answer leaves it empty, so a card of phase 2 keeps its value.
TEST_F(NfcMaterialTest, GetByUuidFindsTheCardOrSaysItIsUnknown) {
    const struct {
        const char* name;
        std::string answer;
        bool result;
        int code;
        QString msg;
        QString project;
    } cases[] = {
        {"found, phase 1 by default",
         R"({"code":"0","result":{"list":[)" + std::string(CardItem) + "]}}",
         true,
         0,
         {},
         QStringLiteral("一期")},
        {"found, phase 2",
         R"({"code":"0","result":{"list":[{"id":"N2","NFCId":"04A1B2","project":"二期"}]}})",
         true,
         0,
         {},
         QStringLiteral("二期")},
        {"unknown", R"({"code":"0","result":{"list":[]}})", false, 0, QStringLiteral("uuid不存在"), {}},
        {"refused", R"({"code":"3","msg":"卡片停用"})", false, -1, QStringLiteral("卡片停用"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.on("/api/nfc/getNFCList", c.answer);
        TITNFCMaterial n = card();
        EXPECT_EQ(ITNFCMaterialGetByUuid(n), c.result);
        EXPECT_EQ(n.code, c.code);
        EXPECT_EQ(n.msg, c.msg);
        EXPECT_EQ(n.project, c.project);
        // Only the card number and serial filter: no flag, no goods.
        EXPECT_EQ(server.last("/api/nfc/getNFCList").body,
                  R"({"pageNumber":1,"pageSize":100,"nfcid":"04A1B2","serialNumber":"SN-9"})");
    }
    EXPECT_TRUE(dayLog(QStringLiteral("ITNFCMaterial")).contains(QStringLiteral(R"("nfcid":"04A1B2")")));
}

// A card number of blanks counts as missing. The look-up and the new card then set code to -1, but
// the binding call returns false and leaves the code as it was, so a caller cannot rely on the
// code alone.
TEST_F(NfcMaterialTest, CallsNeedingACardNumberSendNothingWithoutOne) {
    const struct {
        const char* name;
        std::function<bool(TITNFCMaterial&)> call;
        int code; // afterwards
    } cases[] = {
        {"look-up", ITNFCMaterialGetByUuid, -1},
        {"binding", ITNFCMaterialGetAll, 4},
        {"new vehicle card", ITNFCMaterialAddCar, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TITNFCMaterial n = card(QStringLiteral("  "));
        // A value that none of the calls sets by itself, so that an untouched code can be told
        // from one that was written.
        n.code = 4;
        EXPECT_FALSE(c.call(n));
        EXPECT_EQ(n.code, c.code);
    }
    TITNFCMaterial n = card(QStringLiteral(" "));
    ITNFCMaterialGetByUuid(n);
    EXPECT_EQ(n.msg, QStringLiteral("查询条件NFCId不能为空"));
    ITNFCMaterialAddCar(n);
    EXPECT_EQ(n.msg, QStringLiteral("卡号NFCId不能为空"));
    TITNFCMaterial noId;
    EXPECT_FALSE(ITNFCMaterialSetFlag(noId));
    TITBaseInLoadGood noPlace;
    QString reply;
    ITBaseInLoadGoodByLoadId(noPlace, reply);
    // Covers all the calls above together, including the flag change without an id and the
    // load-place look-up without a place.
    EXPECT_TRUE(server.requests().empty());
}

// Here the records stand directly in "result", whereas the look-up by uid finds them in
// "result.list". An empty array means not bound, with code 0; a result of another type is an error
// with code -1.
TEST_F(NfcMaterialTest, GetAllReadsTheBindingOrSaysThereIsNone) {
    const struct {
        const char* name;
        std::string answer;
        bool result;
        int code;
        QString msg;
        bool bodyLogged;
    } cases[] = {
        {"bound", R"({"code":"0","result":[)" + std::string(CardItem) + "]}", true, 0, {}, false},
        {"not bound", R"({"code":"0","result":[]})", false, 0, QStringLiteral("nfc未绑定商品"), false},
        {"refused", R"({"code":"1","msg":"卡号错误"})", false, -1, QStringLiteral("卡号错误"), true},
        {"result no array", R"({"code":"0","result":{}})", false, -1, QStringLiteral("返回数据result不是数组"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is checked for this case alone: the request body is expected there only after a
        // refusal, and a line left from an earlier case would spoil that.
        QDir(TestSupport::programDir() + QStringLiteral("/Log")).removeRecursively();
        server.on("/api/nfc/getAllNFC", c.answer);
        TITNFCMaterial n = card();
        // With the flag empty, the request holds just the card number and the serial.
        n.flag.clear();
        EXPECT_EQ(ITNFCMaterialGetAll(n), c.result);
        EXPECT_EQ(n.code, c.code);
        EXPECT_EQ(n.msg, c.msg);
        const std::string body = R"({"nfcid":"04A1B2","serialNumber":"SN-9"})";
        EXPECT_EQ(server.last("/api/nfc/getAllNFC").body, body);
        const QString log = dayLog(QStringLiteral("ITNFCMaterial_ALLNFC"));
        EXPECT_EQ(log.contains(QString::fromStdString(body)), c.bodyLogged);
        EXPECT_FALSE(log.isEmpty());
        if (c.result) {
            EXPECT_EQ(n.id, QStringLiteral("N1"));
            EXPECT_TRUE(n.project.isEmpty()); // only the look-up by uid defaults the phase
        }
    }
}

// The keys are compared in the order they are sent. The serial number is set on the card but is
// not among them, and a remark of blanks is left out and not sent as empty text.
TEST_F(NfcMaterialTest, NewVehicleCardBody) {
    backend.answer("/api/nfc/add", R"({"id":"N77"})");
    const struct {
        const char* name;
        QString remark;
        std::vector<std::string> keys;
    } cases[] = {
        {"no remark",
         QStringLiteral("  "),
         {"carType", "isTare", "flag", "nfcid", "loadId1", "loadName1", "goodsId", "goodsName"}},
        {"remark",
         QStringLiteral(" 备注 "),
         {"carType", "isTare", "flag", "nfcid", "loadId1", "loadName1", "goodsId", "goodsName", "remark"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TITNFCMaterial n = card();
        // An old id must not survive the call, or it could be taken for the id of the new card.
        // The answer's "N77" is found only in the log.
        n.id = QStringLiteral("old");
        n.carType = QStringLiteral("1"); // never sent: a new card is a vehicle card
        n.remark = c.remark;
        ASSERT_TRUE(ITNFCMaterialAddCar(n));
        EXPECT_EQ(n.code, 0);
        EXPECT_EQ(n.msg, QStringLiteral("成功"));
        EXPECT_TRUE(n.id.isEmpty()); // the new card's id is not read back
        const Json body = backend.lastBody("/api/nfc/add");
        EXPECT_EQ(keysOf(body), c.keys);
        EXPECT_EQ(body["carType"], "0");
        EXPECT_EQ(body["isTare"], "0");
        EXPECT_EQ(body["flag"], "0");
        EXPECT_EQ(body["nfcid"], "04A1B2");
    }
    // Reads the body of the last call, so the case with a remark has to stay last. It also shows
    // that the remark is trimmed.
    EXPECT_EQ(backend.lastBody("/api/nfc/add")["remark"], "备注");
    EXPECT_TRUE(dayLog(QStringLiteral("ITNFCMaterial_addCar")).contains(QStringLiteral("N77")));
}

// A refusal replaces msg but not code, so a code of 0 left from an earlier call still reads as
// success. Callers have to go by the return value.
TEST_F(NfcMaterialTest, SetFlagKeepsTheEarlierCodeOnRefusal) {
    TITNFCMaterial n = card();
    n.id = QStringLiteral(" N1 ");
    n.code = 0;
    n.msg = QStringLiteral("前一次");
    server.on("/api/nfc/update", R"({"code":"1","msg":"卡片不存在"})");
    EXPECT_FALSE(ITNFCMaterialSetFlag(n));
    EXPECT_EQ(n.code, 0);
    EXPECT_EQ(n.msg, QStringLiteral("卡片不存在"));
    // The id goes out with its blanks, unlike the card number. The flag sent is "1" although the
    // test never set it on the record.
    EXPECT_EQ(server.last("/api/nfc/update").body, R"({"id":" N1 ","flag":"1"})");

    // Starting from 9 shows that success writes the code. The msg is then the client's own text
    // and not the back-end's "ok".
    n.code = 9;
    server.on("/api/nfc/update", R"({"code":"0","msg":"ok"})");
    EXPECT_TRUE(ITNFCMaterialSetFlag(n));
    EXPECT_EQ(n.code, 0);
    EXPECT_EQ(n.msg, QStringLiteral("修改成功"));
}

TEST_F(NfcMaterialTest, ClearEmptiesTheCardButTheHead) {
    TITNFCMaterial n = card();
    n.id = QStringLiteral("N1");
    n.project = QStringLiteral("一期");
    n.code = 0;
    n.msg = QStringLiteral("m");
    n.printTime = QStringLiteral("t");
    ITNFCMaterialClear(n);
    // Walks the table of keys through its member pointers, so a field added to that table is
    // checked here too. Code, msg and printTime have to survive the clearing, as the checks below
    // show.
    for (const ITKey<TITNFCMaterial>& k : TITNFCMaterialKeys) {
        EXPECT_TRUE((n.*k.field).isEmpty()) << k.key;
    }
    EXPECT_EQ(n.code, 0);
    EXPECT_EQ(n.msg, QStringLiteral("m"));
    EXPECT_EQ(n.printTime, QStringLiteral("t"));
}

// The count is kept as text but must read as a whole number: 12 and "12" both give "12", and " 7 "
// gives "7". Anything else becomes "0", also 3.0, which is not cut to 3.
TEST_F(NfcMaterialTest, LoadPlaceGoodsCountIsAnIntegerText) {
    const struct {
        const char* value;
        QString stored;
    } cases[] = {{R"("12")", "12"}, {"12", "12"},   {R"("3.0")", "0"}, {"3.0", "0"},
                 {R"("x")", "0"},   {R"("")", "0"}, {R"(" 7 ")", "7"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        TITBaseInLoadGood p;
        // The value is pasted in as raw JSON, so the quotes in the table decide whether a string
        // or a number is read.
        ASSERT_TRUE(ITBaseInLoadGoodFromJSON(
            p, Json::parse(std::string(R"({"loadName":"一号","loadGoodCount":)") + c.value + "}")));
        EXPECT_EQ(p.loadGoodCount, c.stored);
        EXPECT_EQ(p.loadName, QStringLiteral("一号"));
    }
}

// The head is the record's code and msg. They keep 3 and "m" whether the call succeeds or not, so
// the only sign of failure is an empty text in the second argument.
TEST_F(NfcMaterialTest, LoadPlaceCallsNeverTouchTheHead) {
    const struct {
        const char* name;
        std::string answer;
        bool found;
    } cases[] = {
        {"goods", R"({"code":"0","result":[{"id":"7","loadId":"L1","goodsName":"石灰石","loadGoodCount":"2"}]})", true},
        {"none", R"({"code":"0","result":[]})", false},
        {"refused", R"({"code":"1","msg":"x"})", false},
        {"not an array", R"({"code":"0","result":{"id":"7"}})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.on("/api/inloadgood/getInLoadGoodByLoadId", c.answer);
        server.on("/api/inloadgood/getInLoadGoodCount", c.answer);
        TITBaseInLoadGood p;
        p.loadId = QStringLiteral(" L1 ");
        // An old id and a stale reply show that both are emptied when nothing is found, and not
        // merely left unfilled. In the last case the object does hold an id "7", but it is not
        // read because the result is no array.
        p.id = QStringLiteral("old");
        p.code = 3;
        p.msg = QStringLiteral("m");
        QString reply = QStringLiteral("stale");
        ITBaseInLoadGoodByLoadId(p, reply);
        EXPECT_EQ(server.last("/api/inloadgood/getInLoadGoodByLoadId").body, R"({"loadId":"L1"})");
        EXPECT_EQ(reply.isEmpty(), !c.found);
        EXPECT_EQ(p.id, c.found ? QStringLiteral("7") : QString());
        EXPECT_EQ(p.code, 3);
        EXPECT_EQ(p.msg, QStringLiteral("m"));

        QString count = QStringLiteral("stale");
        ITBaseInLoadGoodCount(count);
        EXPECT_EQ(server.last("/api/inloadgood/getInLoadGoodCount").body, "{}");
        EXPECT_EQ(count.isEmpty(), !c.found);
    }
    EXPECT_TRUE(dayLog(QStringLiteral("ITBaseInLoadGood")).contains(QStringLiteral("返回数据result不是数组")));
}
