// Lane A's flows once the staff sent the truck off unweighed with 下A磅: the
// card and plain weighings, the re-weighing and the outside-ship weighings
// record nothing in that visit and tell the driver so.

#include "tests/flows/FlowsFixture.h"

#include "backend/UnitOrvane.h"

#include <gtest/gtest.h>

#include <functional>

namespace FlowTests {
namespace {

const std::string kPage = "/api/sys/getBaseWeightPage";

TEST_F(FlowsTest, NothingIsWeighedOnceTheStaffSentTheTruckOff) {
    flowsA->openShipOutsideForm = [](const QString&, const QString&) { return false; };
    const struct {
        const char* name;
        std::function<void()> press;
        bool announced; // on both lanes, else on the message line and the LED
    } cases[] = {
        {"card entry",
         [this] {
             TITNFCMaterial card = vehicleCard();
             weighCard(card);
         },
         false},
        {"plain entry", [this] { weighPlain(); }, false},
        {"re-weighing", [this] { flowsA->RepeatWeighLaneA(core.arriveTypeCarRepeat, QString(), true); }, true},
        {"outside-ship button", [this] { flowsA->ShipOutsideLaneA(QString(), true); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        laneA().ResetLane();
        admit(kPlate, 1, QStringLiteral("30.5"));
        a().phase = core.captionArrive;
        a().stableLight = true;
        ASSERT_TRUE(laneA().DownClick());
        ASSERT_TRUE(a().leave);
        // The truck pauses on the scale before it drives off.
        setReadings(QStringLiteral("18.4"), QStringLiteral("18.4"), QStringLiteral("18.4"));
        weighingA->OnScaleReading();
        core.messageText.clear();
        talk.announced.clear();
        cameras.frames.clear();
        weighingBackend.server().clearRequests();
        c.press();
        if (c.announced) {
            ASSERT_FALSE(talk.announced.empty());
            EXPECT_EQ(talk.announced.back().text, Station::SentOffText);
        } else {
            EXPECT_EQ(message(), Station::SentOffText);
            EXPECT_TRUE(cameras.ledTexts(1).contains(Station::SentOffText));
        }
        EXPECT_EQ(weighingBackend.server().count(kPage), 0);
        EXPECT_EQ(store.saves(), 0);
        EXPECT_FALSE(a().done);
    }
}

} // namespace
} // namespace FlowTests
