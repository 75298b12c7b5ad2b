// The main screen with its plate cameras against the camera simulator on loopback.

#include "PlateCameraFixture.h"

#include "platform/text/Gbk.h"
#include "sim/lib/PlateCameraSim.h"
#include "station/ui/PlatePreview.h"
#include "station/ui/UFrmMain_orvane.h"
#include "tests/fakes/FakeSpeech.h"

#include <QFrame>

using namespace UnitCarnoCamera;
using namespace PlateCameraTesting;

namespace {

TEST(PlateCameraStation, TheMainScreenOwnsTheCamerasAndShowsTheirViews) {
    FakeSpeech speech;
    Sim::PlateCameraSim sim;
    ASSERT_TRUE(sim.start());
    auto form = std::make_unique<TFrmMain_orvane>();
    for (TCarnoCamera* camera :
         {CarnoCamera1, CarnoCamera2, CarnoCamera3, CarnoCamera11, CarnoCamera12, CarnoCamera13}) {
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(camera->targetWindow, form.get());
    }
    ASSERT_TRUE(CarnoCamera1->OpenCamera(sim.cameraAddress(), form->carPreviews[0]));
    ASSERT_TRUE(sim.server().waitForClients(1, 2000));

    sim.sendPlate(QStringLiteral("闽A12345"));
    ASSERT_TRUE(
        processUntil([&] { return !form->carPreviews[0]->picture().isNull() && !CarnoCamera1->eventPlate.isEmpty(); }));
    EXPECT_EQ(form->carPreviews[0]->parentWidget(), static_cast<QWidget*>(form->carPanels[0]));
    // Voice and screen text go out without waiting: they may land after the plate.
    // The camera's screen got the date when it came on line, then the plate.
    ASSERT_TRUE(sim.server().waitForRequests(QStringLiteral("serial"), 2, 2000));
    EXPECT_EQ(sim.voiceReceived(), QStringList{QStringLiteral("121,76,1,2,3,4,5,32")});
    EXPECT_TRUE(sim.serialReceived().contains(Gbk::encode(QStringLiteral("闽A12345 已入场"))));
    EXPECT_TRUE(sim.serialReceived().contains(
        BuildLedFrame(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")), LedParamCommand, 0)));

    form.reset(); // frees the cameras and closes their links
    EXPECT_EQ(CarnoCamera1, nullptr);
    EXPECT_TRUE(processUntil([&] { return sim.server().clientCount() == 0; }));
}

} // namespace
