#include "station/ui/MonitorVideoView.h"

#include <QMetaObject>

void MonitorVideoView::presentFrame(const QImage& frame) {
    // Queued to this widget: dropped by Qt if the widget is gone by then.
    QMetaObject::invokeMethod(
        this, [this, copy = frame.copy()] { setPicture(copy); }, Qt::QueuedConnection);
}
