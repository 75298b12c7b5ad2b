/*
 * Checks the main screen's layout arithmetic and the fixed lane descriptions as plain values,
 * without opening a window. Camera settings become plate views and monitor views, and
 * LayoutVideoPanels turns the two sets plus a total width and height into one size per video
 * panel. The last test checks what each lane answers when asked for the exit belonging to an entry
 * camera.
 */
#include "station/core/MainScreenLayout.h"
#include "station/core/Lane.h"
#include "station/core/MainScreenState.h"

#include <gtest/gtest.h>

namespace {

using Station::CameraPlacement;
using Views = std::array<CameraPlacement, Station::VideoPanelCount>;

// The top area gets half the height but at least 300: 500 gives 300, 601 gives 300 in whole
// pixels, 1080 gives 540. Lane A's panel likewise gets half the width but at least 870. The list
// button is centred: (100 - 40) / 2 = 30.
TEST(MainScreenLayout, ResizeRules) {
    EXPECT_EQ(Station::TopAreaHeight(500), 300);
    EXPECT_EQ(Station::TopAreaHeight(800), 400);
    EXPECT_EQ(Station::TopAreaHeight(601), 300);
    EXPECT_EQ(Station::TopAreaHeight(1080), 540);
    EXPECT_EQ(Station::LaneAPanelWidth(1920), 960);
    EXPECT_EQ(Station::LaneAPanelWidth(1200), 870);
    EXPECT_EQ(Station::CloseButtonLeft(1000), 860);
    EXPECT_EQ(Station::ListButtonTop(60, 40), 10);
    EXPECT_EQ(Station::ListButtonTop(100, 40), 30);
}

TEST(MainScreenLayout, NoPlacedCameraSharesTheWidthEqually) {
    // Each row is unusable for its own reason: screens 0 and 5 lie outside panels 1 to 4, and the
    // last two name real panels but have no usable address.
    Views plates{{{QStringLiteral("192.168.1.10"), QStringLiteral("0")},
                  {QStringLiteral("192.168.1.11"), QStringLiteral("5")}, // no such panel
                  {QStringLiteral("nodot"), QStringLiteral("1")},        // no usable address
                  {QStringLiteral("  "), QStringLiteral("2")}}};
    const auto sizes = Station::LayoutVideoPanels(plates, Views{}, 1920, 500);
    // With no panel in use the width is split among all four, 1920 / 4 = 480, and the heights are
    // left as they are.
    for (const auto& p : sizes) {
        EXPECT_EQ(p.width, 480);
        EXPECT_TRUE(p.keepHeights);
    }
}

TEST(MainScreenLayout, PanelsWithViewsShareTheWidthAndSplitTheirHeight) {
    // Panel 1: plate only; panel 3: monitor only; panel 4: both; panel 2: empty.
    const Views plates{{{QStringLiteral("192.168.1.10"), QStringLiteral("1")},
                        {QStringLiteral(" 192.168.1.11 "), QStringLiteral("4")},
                        {},
                        {}}};
    const Views monitors{{{QStringLiteral("192.168.1.20"), QStringLiteral("3")},
                          {QStringLiteral("192.168.1.21"), QStringLiteral("4")},
                          {},
                          {}}};
    // Three panels hold a view, so each gets 1920 / 3 = 640 and the empty one 0. The blanks around
    // one address do not make it unusable. The odd height 501 shows that the monitor takes the
    // remainder: 501 - 200 = 301.
    const auto s = Station::LayoutVideoPanels(plates, monitors, 1920, 501);
    EXPECT_EQ(s[0].width, 640);
    EXPECT_EQ(s[1].width, 0);
    EXPECT_EQ(s[2].width, 640);
    EXPECT_EQ(s[3].width, 640);
    EXPECT_FALSE(s[0].keepHeights);
    EXPECT_EQ(s[0].plateHeight, 501);
    EXPECT_EQ(s[0].monitorHeight, 0);
    EXPECT_TRUE(s[1].keepHeights);
    EXPECT_EQ(s[2].plateHeight, 0);
    EXPECT_EQ(s[2].monitorHeight, 501);
    EXPECT_EQ(s[3].plateHeight, 200); // 0.4 × 501, whole pixels
    EXPECT_EQ(s[3].monitorHeight, 301);
}

TEST(MainScreenLayout, ViewsComeFromTheCameraSettings) {
    Station::StationSettings st;
    // A plate camera of lane A and a monitor camera of lane B both name panel 2. Being the only
    // panel in use, it gets the full width of 1000, and its height of 100 is split with 40 for the
    // plate view.
    st.a.leftIP = QStringLiteral("192.168.1.10");
    st.a.leftScreen = QStringLiteral("2");
    st.b.midIP2 = QStringLiteral("192.168.1.24");
    st.b.midScreen2 = QStringLiteral("2");
    const auto s = Station::LayoutVideoPanels(Station::PlateViews(st), Station::MonitorViews(st), 1000, 100);
    EXPECT_EQ(s[1].width, 1000);
    EXPECT_EQ(s[1].plateHeight, 40);
    EXPECT_EQ(s[0].width + s[2].width + s[3].width, 0);
}

TEST(LaneDescription, CamerasCurtainsAndChannels) {
    const auto& a = Station::LaneDescription::A();
    const auto& b = Station::LaneDescription::B();
    EXPECT_EQ(a.fieldPrefix, "input");
    EXPECT_EQ(b.fieldPrefix, "output");
    EXPECT_TRUE(a.ownsCamera(11));
    EXPECT_FALSE(a.ownsCamera(2));
    struct Case {
        const Station::LaneDescription& lane;
        int entry;
        int exitCamera;
        int exitCurtain;
    };
    // A truck leaves at the end opposite its entry: in at camera 1 means out at 11 through curtain
    // 2, in at 11 means out at 1 through curtain 1. Camera 0, or a camera of the other lane,
    // yields 0 for both.
    const Case cases[] = {{a, 1, 11, 2}, {a, 11, 1, 1}, {a, 0, 0, 0}, {b, 2, 12, 4}, {b, 12, 2, 3}, {b, 1, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.lane.exitCameraFor(c.entry), c.exitCamera) << c.entry;
        EXPECT_EQ(c.lane.exitCurtainFor(c.entry), c.exitCurtain) << c.entry;
    }
    EXPECT_EQ(b.leftMonitorChannel, 3);
    EXPECT_EQ(b.rightMonitorChannel, 4);
}

} // namespace
