#pragma once
// A monitor camera's live video inside its panel: the newest frame. Frames
// arrive on the camera layer's thread and are handed to the user-interface
// thread as copies.

#include "platform/monitorcam/MonitorCameraSdk.h"
#include "station/ui/PictureView.h"

class MonitorVideoView final : public PictureView, public MonitorCam::FrameSurface {
    Q_OBJECT
public:
    explicit MonitorVideoView(QWidget* panel) : PictureView(panel, QStringLiteral("Video")) {}

    void presentFrame(const QImage& frame) override;
};
