// Lane A's flows while the device record holds no weighbridge number (the
// weighing back-end not reached since the station started): the card and
// plain weighings, the re-weighing and the outside-ship weighings record
// nothing and tell what the lane's bill weighing tells; once the number is
// loaded the same press weighs, under that number.

#include "tests/flows/FlowsFixture.h"

#include "backend/UnitOrvane.h"
#include "station/core/Prompts.h"

#include <gtest/gtest.h>

#include <functional>

namespace FlowTests {
namespace {

const std::string kPage = "/api/sys/getBaseWeightPage";
const std::string kArrive = "/api/sys/arrive_weigh";

TPT2WhDeliver outsideShip() {
    TPT2WhDeliver d;
    d.id = QStringLiteral("D5");
    d.deliverNo = QStringLiteral("DN5");
    d.carNumber = QStringLiteral("船88");
    d.flag = QStringLiteral("1");
    d.mark = QStringLiteral("2");
    return d;
}

class DeviceRecordTest : public FlowsTest {
protected:
    void SetUp() override {
        FlowsTest::SetUp();
        pelta2.answer(kArrive, R"({"id":"L7"})");
        pelta2.answer("/api/sys/saveReceiptSale", "{}");
        flowsA->openShipOutsideForm = [this](const QString&, const QString&) {
            ++formsOpened;
            return false;
        };
    }

    void standReady() {
        laneA().ResetLane();
        admit(kPlate, 1, QStringLiteral("30.5"));
        a().phase = core.captionArrive;
        a().stableLight = true;
        a().weightValid = true;
        core.messageText.clear();
        talk.announced.clear();
        talk.spoken.clear();
    }

    int formsOpened = 0;
    QString formText; // what the outside-ship form was told
};

TEST_F(DeviceRecordTest, NoFlowWeighsWithoutTheWeighbridgeNumber) {
    struct Case {
        const char* name;
        std::function<void()> press;
        bool announced; // on both lanes, else on the message line and the LED
        bool saves;     // with the number: a weighing record (else the outside-ship form opens)
        bool tellsForm; // the outside-ship form gets the refusal
    };
    const Case cases[] = {
        {"card entry",
         [this] {
             TITNFCMaterial card = vehicleCard();
             weighCard(card);
         },
         false, true, false},
        {"plain entry", [this] { weighPlain(); }, false, true, false},
        {"re-weighing", [this] { flowsA->RepeatWeighLaneA(core.arriveTypeCarRepeat, QString(), true); }, true, true,
         false},
        {"outside-ship button", [this] { flowsA->ShipOutsideLaneA(QString(), true); }, true, false, false},
        {"outside-ship first weighing",
         [this] {
             TOVBaseWeight weigh;
             weigh.carNo = kPlate;
             flowsA->ShipOutsideGrossLaneA(weigh, outsideShip(),
                                           [this](bool, const TOVBaseWeight& outcome) { formText = outcome.msg; });
         },
         true, true, true},
    };
    for (const Case& c : cases) {
        WeighingRecordStore fresh(weighingBackend.server()); // the plate has no open weighing
        for (const QString& none : {QString(), QStringLiteral("  ")}) {
            SCOPED_TRACE(std::string(c.name) + " with the number \"" + none.toStdString() + "\"");
            UnitOrvane::Loadometer.loadometerNo = none;
            standReady();
            weighingBackend.server().clearRequests();
            pelta2.server().clearRequests();
            const int saves = fresh.saves();
            formText.clear();
            c.press();
            if (c.announced) {
                EXPECT_EQ(talk.announced.size(), 1u) << talk.memo.join('|').toStdString();
                for (const LaneFakes::Talk::Announcement& told : talk.announced) {
                    EXPECT_EQ(told.text, Station::BackendMissingText);
                    EXPECT_EQ(told.lane, Station::AnnounceBothLanes);
                }
            } else {
                EXPECT_EQ(message(), Station::BackendMissingText);
                EXPECT_TRUE(cameras.ledTexts(1).contains(Station::BackendMissingText));
            }
            EXPECT_EQ(weighingBackend.server().count(kPage), 0);
            EXPECT_EQ(fresh.saves(), saves);
            EXPECT_EQ(pelta2.server().count(kArrive), 0);
            EXPECT_EQ(formsOpened, 0);
            EXPECT_FALSE(a().done);
            if (c.tellsForm) {
                EXPECT_EQ(formText, Station::BackendMissingText);
            }
        }

        SCOPED_TRACE(std::string(c.name) + " with the number loaded");
        UnitOrvane::Loadometer.loadometerNo = QStringLiteral("DB01");
        standReady();
        const int saves = fresh.saves();
        c.press();
        EXPECT_FALSE(talk.spoken.contains(Station::BackendMissingText));
        EXPECT_NE(message(), Station::BackendMissingText);
        if (c.saves) {
            EXPECT_EQ(fresh.saves(), saves + 1) << message().toStdString();
            if (!fresh.records().empty()) {
                EXPECT_EQ(field(fresh.records().back(), "loadometerNo1"), "DB01");
            }
        } else {
            EXPECT_EQ(formsOpened, 1);
            formsOpened = 0;
        }
    }
}

} // namespace
} // namespace FlowTests
