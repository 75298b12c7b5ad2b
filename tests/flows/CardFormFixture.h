#pragma once
// The back-ends the card forms and the shift tare form ask, on loopback: the
// weighing records (the plate's open weighing), the internal-transfer cards
// and shift tares, the phase-2 cards; lane A as a fake card weighing and the
// station's talk as a recording fake.

#include "tests/fakes/FakeInternalTransferBackend.h"
#include "tests/fakes/FakePelta2Backend.h"
#include "tests/fakes/FakeWeighingBackend.h"
#include "tests/fakes/LaneFakes.h"
#include "tests/flows/FakeCardWeighing.h"

#include <QString>

#include <gtest/gtest.h>

#include <string>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

class CardFormFixture : public ::testing::Test {
protected:
    using Reply = FakeHttpServer::Reply;

    static constexpr const char* InYardPath = "/api/sys/getBaseWeightPage";
    static constexpr const char* CardByNumberPath = "/api/nfc/getAllNFC";
    static constexpr const char* CardByUuidPath = "/api/nfc/getNFCList";
    static constexpr const char* PhaseTwoCardPath = "/api/sys/getNfcMaterialPage";
    static constexpr const char* ShiftTarePath = "/api/class/weigh/select_car";

    // The plate's open weighing: none, or one made with a card of that business type.
    void noOpenWeighing() { weighing.server().on(InYardPath, R"({"code":0,"data":{"list":[]}})"); }
    void openWeighing(const std::string& arriveType, const std::string& nfcId = "000000FF",
                      const std::string& nfcUuid = "SN-1") {
        weighing.server().on(InYardPath, R"({"code":0,"data":{"list":[{"id":"W1","carNo":"闽A12345","arriveType":")" +
                                             arriveType + R"(","nfcId":")" + nfcId + R"(","nfcUuid":")" + nfcUuid +
                                             R"(","arriveWeighAmount":"40.5","tFlag":"1"}]}})");
    }
    // A card record as the back-ends list it.
    static std::string card(const std::string& carType, const std::string& project,
                            const std::string& nfcId = "000000FF", const std::string& serial = "SN-1") {
        return R"({"id":"C1","NFCId":")" + nfcId + R"(","serialNumber":")" + serial + R"(","isTare":"1","carType":")" +
               carType + R"(","project":")" + project +
               R"(","goodsName":"石灰石","loadName1":"一号料场","loadName2":"二号码头","shipNo":"S1","remark":"r"})";
    }
    void shiftTare(const std::string& tare, const std::string& useCount = "1") {
        internalTransfer.answer(ShiftTarePath, R"({"id":"B1","carNumber":"闽A12345","tareWeigh":")" + tare +
                                                   R"(","useCount":")" + useCount + R"("})");
    }

    FakeWeighingBackend weighing;
    FakeInternalTransferBackend internalTransfer;
    FakePelta2Backend phaseTwo;
    LaneFakes::Talk talk;
    FakeCardWeighing lane;
};
