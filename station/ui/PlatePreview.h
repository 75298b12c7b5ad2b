#pragma once
// A plate camera's live view inside its video panel: shows the newest picture
// of the camera, scaled to the panel with its proportions kept.

#include "platform/platecam/PlateCameraSdk.h"

#include <QImage>
#include <QWidget>

class PlatePreview final : public QWidget, public PlateCamera::PreviewTarget {
    Q_OBJECT
public:
    // Fills `panel` (its child, laid out to its whole size).
    explicit PlatePreview(QWidget* panel);

    void showPreview(const QImage& picture) override;
    const QImage& picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_picture;
};
