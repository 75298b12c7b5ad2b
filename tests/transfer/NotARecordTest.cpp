// Every call that reads one record out of a back-end's answer (a list
// element, or the payload itself) against answers whose record is no JSON
// object: null, a number, a text, an array, a Boolean. None of them may pass
// as a record of empty fields; each call fails with its reason where it keeps
// one and in its log. Both back-ends on loopback.

#include "backend/UnitOrvane_BaseWeight.h"
#include "backend/UnitOrvane_BaseWeightDetail.h"
#include "tests/fakes/FakeWeighingBackend.h"
#include "tests/transfer/TransferFixture.h"
#include "transfer/UnitInternalTransfer_BaseClassWeigh.h"
#include "transfer/UnitInternalTransfer_NfcMaterial.h"
#include "transfer/UnitInternalTransfer_WhWeigh.h"

#include <functional>
#include <optional>

namespace {

class NotARecordTest : public TransferFixture {
protected:
    FakeWeighingBackend weighing;

    void SetUp() override {
        TransferFixture::SetUp();
        loggedIn();
    }
};

// What one call came to.
struct Came {
    bool result;
    std::optional<QString> msg; // nullopt: the call keeps no message
};

} // namespace

TEST_F(NotARecordTest, ARecordThatIsNoObjectFailsEveryReader) {
    const QString reason = QString::fromUtf8(NotARecordText);
    // The item as it stands in the answer, and whether a payload of that kind
    // is the documented "nothing" of the calls that read the payload itself.
    const struct {
        const char* json;
        bool emptyPayload;
    } items[] = {{"null", true}, {"1", false}, {R"("x")", false}, {"[]", true}, {"true", false}};

    enum class Side { Weighing, Transfer };
    const struct Path {
        const char* name;
        Side side;
        const char* path;
        std::function<std::string(const std::string& item)> answer;
        std::function<Came()> call;
        QString log;       // the day log the reason must reach
        bool readsPayload; // the record is the payload itself, not a list element
        bool resultWhenEmpty = false;
    } paths[] = {
        {"open weighing of a plate", Side::Weighing, "/api/sys/getBaseWeightPage",
         [](const std::string& item) { return R"({"code":0,"data":{"list":[)" + item + "]}}"; },
         [] {
             TOVBaseWeight w;
             w.carNo = QStringLiteral("闽A12345");
             return Came{UnitOrvane_BaseWeight::OVGetInYard(w), w.msg};
         },
         QStringLiteral("FailLog"), false},
        {"first weighing of a card uid", Side::Weighing, "/api/sys/getBaseWeightPage",
         [](const std::string& item) { return R"({"code":0,"data":{"list":[)" + item + "]}}"; },
         [] {
             TOVBaseWeight w;
             w.nfcUuid = QStringLiteral("04A1B2");
             return Came{UnitOrvane_BaseWeight::OVGetByNfcUuid(w), w.msg};
         },
         QStringLiteral("FailLog"), false},
        {"lines of a weighing", Side::Weighing, "/api/sys/getBaseWeightDetailPage",
         [](const std::string& item) { return R"({"code":"0","data":{"list":[)" + item + "]}}"; },
         [] {
             TOVBaseWeightDetail d;
             d.arriveNo = QStringLiteral("A1");
             QString reply;
             const bool ok = UnitOrvane_BaseWeightDetail::OVGetWeightDetail(d, reply);
             EXPECT_EQ(d.code, -1);
             EXPECT_TRUE(reply.isEmpty());
             return Came{ok, d.msg};
         },
         QStringLiteral("FailLog"), false},
        {"binding of a card", Side::Transfer, "/api/nfc/getAllNFC",
         [](const std::string& item) { return R"({"code":"0","result":[)" + item + "]}"; },
         [] {
             TITNFCMaterial card;
             card.NFCId = QStringLiteral("04A1B2");
             const bool ok = UnitInternalTransfer_NfcMaterial::ITNFCMaterialGetAll(card);
             EXPECT_EQ(card.code, -1);
             return Came{ok, card.msg};
         },
         QStringLiteral("ITNFCMaterial_ALLNFC"), false},
        {"goods of a load place", Side::Transfer, "/api/inloadgood/getInLoadGoodByLoadId",
         [](const std::string& item) { return R"({"code":"0","result":[)" + item + "]}"; },
         [] {
             TITBaseInLoadGood place;
             place.loadId = QStringLiteral("L1");
             QString reply;
             UnitInternalTransfer_NfcMaterial::ITBaseInLoadGoodByLoadId(place, reply);
             return Came{!reply.isEmpty(), std::nullopt};
         },
         QStringLiteral("ITBaseInLoadGood"), false},
        {"consignor of the day", Side::Transfer, "/api/consignor/row_class/list",
         [](const std::string& item) { return R"({"code":0,"result":{"list":[)" + item + "]}}"; },
         [this] {
             TITBaseConsignorRowClass r;
             r.supplierId = QStringLiteral("S1");
             r.duringDay = QStringLiteral("2026-12-15");
             const bool ok = UnitInternalTransfer_WhWeigh::ITWhWeighConsignorRowClass(r);
             EXPECT_EQ(server.count("/api/weigh/select_consignor"), 0); // no fallback on an unreadable day
             EXPECT_TRUE(r.consignorId.isEmpty());
             return Came{ok, std::nullopt};
         },
         QStringLiteral("ITWhWeigh_consignor_rowclass"), false},
        {"supplier's default consignor", Side::Transfer, "/api/weigh/select_consignor",
         [](const std::string& item) { return R"({"code":0,"result":[)" + item + "]}"; },
         [] {
             TITBaseConsignorRowClass r;
             r.supplierId = QStringLiteral("S1");
             return Came{UnitInternalTransfer_WhWeigh::ITWhWeighSelectConsignor(r), std::nullopt};
         },
         QStringLiteral("ITWhWeigh_consignor"), false},
        {"shift tare of a vehicle", Side::Transfer, "/api/class/weigh/select_car",
         [](const std::string& item) { return R"({"code":"0","result":)" + item + "}"; },
         [] {
             TITBaseClassWeigh shift;
             shift.carNumber = QStringLiteral("闽A12345");
             const bool ok = UnitInternalTransfer_BaseClassWeigh::ITBaseClassWeighSelectCar(shift);
             EXPECT_EQ(shift.tareWeigh, ok ? QStringLiteral("0") : QString()); // never "no tare" on a failure
             return Came{ok, shift.msg};
         },
         QStringLiteral("BaseClassWeigh"), true, true},
        {"current shift", Side::Transfer, "/api/base/class/class_time",
         [](const std::string& item) { return R"({"code":"0","msg":"无班次","result":)" + item + "}"; },
         [] {
             TITBaseClassWeigh shift;
             const bool ok = UnitInternalTransfer_BaseClassWeigh::ITBaseClassWeighClassTime(shift);
             EXPECT_EQ(shift.code, -1);
             return Came{ok, shift.msg};
         },
         QStringLiteral("BaseClassWeigh"), true, false},
        {"weigh record of a delivery (the shared look-up)", Side::Transfer, "/api/weigh/list",
         [](const std::string& item) { return R"({"code":"0","result":{"list":[)" + item + "]}}"; },
         [] {
             TITWhWeigh w;
             w.deliverId = QStringLiteral("D-7");
             QString reply;
             UnitInternalTransfer_WhWeigh::ITWhWeighGetByDeliverId(w, reply);
             return Came{!reply.isEmpty(), w.msg};
         },
         QStringLiteral("ITWhWeigh_deliverId"), false},
    };

    for (const Path& p : paths) {
        for (const auto& item : items) {
            SCOPED_TRACE(std::string(p.name) + " / " + item.json);
            FakeHttpServer& peer = p.side == Side::Weighing ? weighing.server() : server;
            peer.on(p.path, p.answer(item.json));
            peer.clearRequests();
            QDir(TestSupport::programDir() + QStringLiteral("/Log")).removeRecursively();

            const Came came = p.call();
            ASSERT_EQ(peer.count(p.path), 1);
            if (p.readsPayload && item.emptyPayload) {
                // An empty payload is the documented "nothing": no shift tare, no shift.
                EXPECT_EQ(came.result, p.resultWhenEmpty);
                continue;
            }
            EXPECT_FALSE(came.result);
            if (came.msg) {
                EXPECT_EQ(*came.msg, reason);
            }
            const QString log = dayLog(p.log);
            EXPECT_TRUE(log.contains(reason)) << log.toStdString();
        }
    }
}
