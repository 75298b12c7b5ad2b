#pragma once
// A plate camera's live view inside its video panel: the camera's newest picture.

#include "platform/platecam/PlateCameraSdk.h"
#include "station/ui/PictureView.h"

class PlatePreview final : public PictureView, public PlateCamera::PreviewTarget {
    Q_OBJECT
public:
    explicit PlatePreview(QWidget* panel) : PictureView(panel, QStringLiteral("Preview")) {}

    // Called on the thread that opened the camera (the user-interface thread).
    void showPreview(const QImage& picture) override { setPicture(picture); }
};
