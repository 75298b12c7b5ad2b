#pragma once
// The material form's peers on loopback: the internal-transfer back-end (load
// places, their goods, cards, the binding, the shift tare) and the weighing
// back-end (open weighings, the weighing recorded for a card), with a fake of
// lane A's card weighing. Two load places with one goods each make tiles.

#include "backend/UnitOrvane.h"
#include "flows/NfcMaterialForm.h"
#include "tests/fakes/FakeWeighingBackend.h"
#include "tests/fakes/LaneFakes.h"
#include "tests/flows/FakeCardWeighing.h"
#include "tests/transfer/TransferFixture.h"

namespace MaterialFormTesting {

inline const std::string PlacesPath = "/api/inloadgood/getInLoadGoodCount";
inline const std::string GoodsPath = "/api/inloadgood/getInLoadGoodByLoadId";
inline const std::string CardsPath = "/api/nfc/getAllNFC";
inline const std::string AddPath = "/api/nfc/add";
inline const std::string ShiftPath = "/api/class/weigh/select_car";
inline const std::string WeighingsPath = "/api/sys/getBaseWeightPage";

inline const QString Arrive = QStringLiteral("进场过磅");
inline const QString Leave = QStringLiteral("出场过磅");
// The card the reader types as 0000000255.
inline const QString Typed = QStringLiteral("0000000255");
inline const QString Number = QStringLiteral("000000FF");

class MaterialFormTest : public FurtherFixture {
protected:
    FakeWeighingBackend weighing;
    FakeInternalTransferBackend transfer;
    LaneFakes::Talk talk;
    FakeCardWeighing lane;
    flows::NfcMaterialForm form{lane, talk};

    void SetUp() override {
        FurtherFixture::SetUp();
        transfer.answer(PlacesPath, R"([{"loadId":"L1","loadName":"Ostrel一号","loadGoodCount":1},)"
                                    R"({"loadId":"L2","loadName":"二号料场","loadGoodCount":2},)"
                                    R"({"loadId":"L3","loadName":"三号料场","loadGoodCount":1}])");
        transfer.answer(GoodsPath, R"([{"loadId":"L1","goodsId":"G7","goodsName":"石灰石"}])");
        transfer.answer(ShiftPath, R"({"id":"S1","tareWeigh":"15.2","useCount":"0"})");
        transfer.answer(CardsPath, "[]", "\"0\"", "nfc未绑定商品");
        noWeighing();
        form.plate = QStringLiteral("闽A12345");
        form.caption = Arrive;
        form.FormShow();
    }
    void TearDown() override {
        UnitOrvane::OVConfig_enableNFCMaterialCar.configValue2.clear();
        FurtherFixture::TearDown();
    }
    void noWeighing() { weighing.server().on(WeighingsPath, R"({"code":0,"data":{"list":[]}})"); }
    static std::string card(const std::string& carType, const std::string& project, const std::string& goodsId = "G7",
                            const std::string& loadId = "L1") {
        return R"([{"id":"N1","NFCId":"000000FF","serialNumber":"SN-9","isTare":"0","carType":")" + carType +
               R"(","goodsId":")" + goodsId + R"(","goodsName":"石灰石","loadId1":")" + loadId +
               R"(","loadName1":"Ostrel一号","project":")" + project + R"("}])";
    }
    std::string envelope(const std::string& result, const std::string& msg = "成功") {
        return R"({"code":"0","msg":")" + msg + R"(","result":)" + result + "}";
    }
    // A swipe of a card that is bound to nothing, then the first tile.
    void swipeBlankOnFirstTile() {
        form.nfcIdNew = Typed;
        form.Swipe();
        form.Touch(0);
    }
};

} // namespace MaterialFormTesting
