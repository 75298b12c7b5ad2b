// The card check form's rules against the three back-ends on loopback: the
// card look-up in the internal-transfer back-end, the weighing recorded for
// the card in the weighing back-end, and the marking of a card in the
// back-end of its phase.

#include "backend/UnitOrvane.h"
#include "flows/NfcCheckForm.h"
#include "tests/fakes/FakeWeighingBackend.h"
#include "tests/fakes/LaneFakes.h"
#include "tests/transfer/TransferFixture.h"

#include <optional>

using flows::NfcReceipt;

namespace {

const std::string CardsPath = "/api/nfc/getAllNFC";
const std::string WeighingsPath = "/api/sys/getBaseWeightPage";
const std::string MarkFirstPath = "/api/nfc/update";
const std::string MarkSecondPath = "/api/sys/updateNfcMaterial";
const std::string InsidePath = "/api/inside/list";
const std::string EditPlacePath = "/api/inside/edit_app";

// The card the reader types as 0000000255.
const QString CardNumber = QStringLiteral("000000FF");

class NfcCheckFormTest : public FurtherFixture {
protected:
    FakeWeighingBackend weighing;
    FakeInternalTransferBackend transfer;
    FakePelta2Backend pelta2;
    LaneFakes::Talk talk;
    flows::NfcCheckForm form{talk};

    void SetUp() override {
        FurtherFixture::SetUp();
        UnitOrvane::OVConfig_enableBaseInLoad.configName = QStringLiteral("1");
        UnitOrvane::OVConfig_enableBaseInLoad2.configName = QStringLiteral("1");
        form.FormShow();
    }
    void TearDown() override {
        for (TOVBaseConfig* item : {&UnitOrvane::OVConfig_enableBaseInLoad, &UnitOrvane::OVConfig_enableBaseInLoad2}) {
            item->configName.clear();
            item->configValue2.clear();
            item->configValue3.clear();
        }
        FurtherFixture::TearDown();
    }

    // The card bound to CardNumber, with serial SN-9.
    void bindCard(const std::string& project, const std::string& carType = "0") {
        transfer.answer(CardsPath, R"([{"id":"N1","NFCId":"000000FF","serialNumber":"SN-9","isTare":"0","carType":")" +
                                       carType + R"(","shipNo":"S1","goodsName":"石灰石","loadName1":"一号料场",)"
                                       R"("remark":"r","project":")" +
                                       project + R"("}])");
    }
    // The weighing recorded for SN-9: none when tFlag is empty.
    void recordWeighing(const std::string& tFlag, const std::string& nfcId = "000000FF") {
        const std::string list = tFlag.empty() ? "" : R"({"id":"W1","carNo":"晋A12345","nfcId":")" + nfcId +
                                                          R"(","tFlag":")" + tFlag + R"("})";
        weighing.server().on(WeighingsPath, R"({"code":0,"data":{"list":[)" + list + "]}}");
    }
    void markAnswers(bool ok) {
        const std::string code = ok ? "\"0\"" : "\"5\"";
        transfer.answer(MarkFirstPath, "null", code, ok ? "成功" : "卡已停用");
        pelta2.answer(MarkSecondPath, "null", code, ok ? "成功" : "卡已停用");
    }
    // The description of the card above when the input is empty.
    static QString described(const QString& project, bool ship = false) {
        return (ship ? QStringLiteral(" 船号:S1") : QString()) + QStringLiteral(" 商品:石灰石 启运地:一号料场 备注:r 【") +
               project + QStringLiteral("】");
    }
    int marks() { return transfer.server().count(MarkFirstPath) + pelta2.server().count(MarkSecondPath); }
};

} // namespace

TEST_F(NfcCheckFormTest, SwipeChecksTheLengthsThenShowsWhatTheCardIsBoundTo) {
    const struct {
        const char* name;
        QString typed;
        std::optional<std::string> project; // bound card; nothing: not bound
        std::string tFlag;                  // recorded weighing; empty: none
        QString message;
        bool lookedUp;
    } cases[] = {
        {"nine digits", QStringLiteral("255000000"), "一期", "1", QStringLiteral("卡号错误, 请重新刷卡"), false},
        {"eleven characters", QStringLiteral("00000002550"), "一期", "1", QStringLiteral("卡号错误, 请重新刷卡"),
         false},
        {"ten digits above 32 bits", QStringLiteral("4294967296"), "一期", "1",
         QStringLiteral("卡号错误, 请重新刷卡2"), false},
        {"bound, not weighed", QStringLiteral("0000000255"), "一期", "",
         QStringLiteral("0000000255") + described(QStringLiteral("一期")), true},
        {"bound and weighed", QStringLiteral("0000000255"), "二期", "1",
         QStringLiteral("0000000255") + described(QStringLiteral("二期")) + QStringLiteral("【已过磅】"), true},
        {"not bound", QStringLiteral("0000000255"), std::nullopt, "",
         QStringLiteral("0000000255未绑定商品 未使用可重新绑卡 "), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        transfer.server().clearRequests();
        if (c.project) {
            bindCard(*c.project);
        } else {
            transfer.answer(CardsPath, "[]");
        }
        recordWeighing(c.tFlag);
        form.nfcIdNew = c.typed;
        form.Swipe();
        EXPECT_EQ(form.message, c.message);
        EXPECT_EQ(transfer.server().count(CardsPath), c.lookedUp ? 1 : 0);
        if (c.lookedUp) {
            EXPECT_EQ(form.nfcId, CardNumber);
            EXPECT_EQ(transfer.lastBody(CardsPath), Json::parse(R"({"nfcid":"000000FF"})"));
        }
        EXPECT_EQ(form.card().serialNumber, c.project && c.lookedUp ? QStringLiteral("SN-9") : QString());
        EXPECT_TRUE(form.nfcIdNew.isEmpty());
        EXPECT_TRUE(form.inputEnabled);
        form.FormShow();
    }
}
