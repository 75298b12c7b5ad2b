#include "station/ui/MonitorVideoView.h"

#include <QMetaObject>
#include <QPainter>
#include <QVBoxLayout>

MonitorVideoView::MonitorVideoView(QWidget* panel) : QWidget(panel) {
    setObjectName(panel->objectName() + QStringLiteral("Video"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(this);
}

void MonitorVideoView::presentFrame(const QImage& frame) {
    // Queued to this widget: dropped by Qt if the widget is gone by then.
    QMetaObject::invokeMethod(
        this,
        [this, copy = frame.copy()] {
            m_picture = copy;
            update();
        },
        Qt::QueuedConnection);
}

void MonitorVideoView::paintEvent(QPaintEvent*) {
    if (m_picture.isNull()) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSize size = m_picture.size().scaled(this->size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    p.drawImage(target, m_picture);
}
