#pragma once
// A monitor camera's live video inside its panel: the newest frame, scaled to
// the panel with its proportions kept. Frames arrive on the camera layer's
// thread and are handed to the user-interface thread as copies.

#include "platform/monitorcam/MonitorCameraSdk.h"

#include <QImage>
#include <QWidget>

class MonitorVideoView final : public QWidget, public MonitorCam::FrameSurface {
    Q_OBJECT
public:
    // Fills `panel` (its child, laid out to its whole size).
    explicit MonitorVideoView(QWidget* panel);

    void presentFrame(const QImage& frame) override;
    const QImage& picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_picture;
};
