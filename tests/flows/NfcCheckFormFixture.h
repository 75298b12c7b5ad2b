#pragma once
// The card check form's peers on loopback: the weighing back-end (the weighing
// recorded for a card), the internal-transfer back-end (the card, its inside
// weighing and its marking) and the phase-2 back-end (its marking), a card
// bound to 000000FF and the talk fake that answers the operator password.

#include "backend/UnitOrvane.h"
#include "flows/NfcCheckForm.h"
#include "tests/fakes/FakeWeighingBackend.h"
#include "tests/fakes/LaneFakes.h"
#include "tests/transfer/TransferFixture.h"

#include <map>
#include <optional>

namespace NfcCheckFormTesting {

inline const std::string CardsPath = "/api/nfc/getAllNFC";
inline const std::string WeighingsPath = "/api/sys/getBaseWeightPage";
inline const std::string MarkFirstPath = "/api/nfc/update";
inline const std::string MarkSecondPath = "/api/sys/updateNfcMaterial";
inline const std::string InsidePath = "/api/inside/list";
inline const std::string EditPlacePath = "/api/inside/edit_app";

// The card the reader types as 0000000255.
inline const QString CardNumber = QStringLiteral("000000FF");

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
                                       carType +
                                       R"(","shipNo":"S1","goodsName":"石灰石","loadName1":"一号料场",)"
                                       R"("remark":"r","project":")" +
                                       project + R"("}])");
    }
    // The weighing recorded for SN-9: none when tFlag is empty.
    void recordWeighing(const std::string& tFlag, const std::string& nfcId = "000000FF") {
        const std::string list =
            tFlag.empty() ? ""
                          : R"({"id":"W1","carNo":"晋A12345","nfcId":")" + nfcId + R"(","tFlag":")" + tFlag + R"("})";
        weighing.server().on(WeighingsPath, R"({"code":0,"data":{"list":[)" + list + "]}}");
    }
    void markAnswers(bool ok) {
        const std::string code = ok ? "\"0\"" : "\"5\"";
        transfer.answer(MarkFirstPath, "null", code, ok ? "成功" : "卡已停用");
        pelta2.answer(MarkSecondPath, "null", code, ok ? "成功" : "卡已停用");
    }
    // The description of the card above when the input is empty.
    static QString described(const QString& project, bool ship = false) {
        return (ship ? QStringLiteral(" 船号:S1") : QString()) +
               QStringLiteral(" 商品:石灰石 启运地:一号料场 备注:r 【") + project + QStringLiteral("】");
    }
    int marks() { return transfer.server().count(MarkFirstPath) + pelta2.server().count(MarkSecondPath); }
};

} // namespace NfcCheckFormTesting
