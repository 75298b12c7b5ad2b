/*
 * Computes the sizes and positions of the main screen from settings and pixel measures, without
 * touching a widget. PlateViews and MonitorViews gather the camera settings, and LayoutVideoPanels
 * turns both lists into panel sizes. It counts the views per panel first, because a panel's width
 * depends on how many panels are in use. All divisions are integer ones and drop the remainder.
 */
#include "station/core/MainScreenLayout.h"

#include "foundation/NumberFormat.h"

#include <algorithm>

namespace Station {

bool IsUsableCameraAddress(const QString& address) {
    const QString a = address.trimmed();
    return !a.isEmpty() && a.contains(QLatin1Char('.'));
}

int ScreenPanel(const QString& screen) {
    const int n = NumberFormat::toInt(screen);
    return n >= 1 && n <= VideoPanelCount ? n : 0;
}

std::array<CameraPlacement, VideoPanelCount> PlateViews(const StationSettings& s) {
    return {{{s.a.leftIP, s.a.leftScreen},
             {s.a.rightIP, s.a.rightScreen},
             {s.b.leftIP, s.b.leftScreen},
             {s.b.rightIP, s.b.rightScreen}}};
}

std::array<CameraPlacement, VideoPanelCount> MonitorViews(const StationSettings& s) {
    return {{{s.a.midIP, s.a.midScreen},
             {s.a.midIP2, s.a.midScreen2},
             {s.b.midIP, s.b.midScreen},
             {s.b.midIP2, s.b.midScreen2}}};
}

std::array<VideoPanelSize, VideoPanelCount>
LayoutVideoPanels(const std::array<CameraPlacement, VideoPanelCount>& plates,
                  const std::array<CameraPlacement, VideoPanelCount>& monitors, int topWidth, int panelHeight) {
    std::array<int, VideoPanelCount> plateCount{};
    std::array<int, VideoPanelCount> monitorCount{};
    const auto place = [](const auto& views, std::array<int, VideoPanelCount>& count) {
        for (const CameraPlacement& v : views) {
            const int panel = ScreenPanel(v.screen);
            // Panel 0 means no panel and must be skipped, since panel - 1 would index before the
            // array.
            if (panel != 0 && IsUsableCameraAddress(v.address)) {
                ++count[panel - 1];
            }
        }
    };
    place(plates, plateCount);
    place(monitors, monitorCount);

    int used = 0;
    for (int i = 0; i < VideoPanelCount; ++i) {
        if (plateCount[i] + monitorCount[i] > 0) {
            ++used;
        }
    }

    std::array<VideoPanelSize, VideoPanelCount> out{};
    for (int i = 0; i < VideoPanelCount; ++i) {
        VideoPanelSize& p = out[i];
        const bool hasPlate = plateCount[i] > 0;
        const bool hasMonitor = monitorCount[i] > 0;
        if (used == 0) {
            p.width = topWidth / VideoPanelCount;
            // keepHeights stays true here, so the zero heights are not meant to be applied.
            continue;
        }
        // used is at least 1 here, so the division is defined. A topWidth of 1000 over three
        // panels gives 333 each and leaves one pixel over.
        p.width = hasPlate || hasMonitor ? topWidth / used : 0;
        if (!hasPlate && !hasMonitor) {
            continue;
        }
        p.keepHeights = false;
        if (hasPlate && !hasMonitor) {
            p.plateHeight = panelHeight;
        } else if (!hasPlate) {
            p.plateHeight = 0;
        } else {
            p.plateHeight = panelHeight * 4 / 10;
        }
        // Taken by subtraction so both heights add up to panelHeight despite rounding: 405 gives
        // 162 and 243.
        p.monitorHeight = panelHeight - p.plateHeight;
    }
    return out;
}

int TopAreaHeight(int formHeight) {
    return std::max(formHeight / 2, 300);
}

int LaneAPanelWidth(int midWidth) {
    return std::max(midWidth / 2, 870);
}

int CloseButtonLeft(int msgRight) {
    return msgRight - 140;
}

int ListButtonTop(int listHeight, int refreshHeight) {
    // A list height of 30 and a button of 24 would give 3, so 10 is returned.
    return std::max((listHeight - refreshHeight) / 2, 10);
}

} // namespace Station
