#pragma once
// The main screen's layout rules, as pure functions that the form applies.

#include "station/core/StationSettings.h"

#include <QString>

#include <array>

namespace Station {

inline constexpr int VideoPanelCount = 4;

// One camera view: its address setting and its Screen setting.
struct CameraPlacement {
    QString address;
    QString screen;
};

// Size of one video panel: its width and the height of the plate-camera view
// above the monitor view (the monitor view takes the rest). A panel without
// views keeps its plate height (keepHeights).
struct VideoPanelSize {
    int width = 0;
    bool keepHeights = true;
    int plateHeight = 0;
    int monitorHeight = 0;
};

// An address counts when, trimmed, it is not empty and contains ".".
bool IsUsableCameraAddress(const QString& address);

// The video panel (1 to 4) a Screen setting names; 0 for none.
int ScreenPanel(const QString& screen);

// The plate views (cameras 1, 11, 2, 12) and monitor views (channels 1 to 4)
// as the settings place them.
std::array<CameraPlacement, VideoPanelCount> PlateViews(const StationSettings& s);
std::array<CameraPlacement, VideoPanelCount> MonitorViews(const StationSettings& s);

// Panels holding a view share the top area's width; empty panels get none;
// without any view the four panels share it equally. Inside a panel of height
// panelHeight: plate views only take it all, monitor views only leave the
// plate view none, both give the plate view 0.4 of it.
std::array<VideoPanelSize, VideoPanelCount>
LayoutVideoPanels(const std::array<CameraPlacement, VideoPanelCount>& plates,
                  const std::array<CameraPlacement, VideoPanelCount>& monitors, int topWidth, int panelHeight);

// Height of the top (video) area: half the form's height, at least 300.
int TopAreaHeight(int formHeight);
// Width of lane A's panel: half the middle area's width, at least 870.
int LaneAPanelWidth(int midWidth);
// Left edge of the exit button: 140 pixels left of the message line's right edge.
int CloseButtonLeft(int msgRight);
// Top of a button of the list bar: centred on the refresh button's height, at least 10.
int ListButtonTop(int listHeight, int refreshHeight);

} // namespace Station
