/*
 * Draws a camera's newest picture in the middle of a widget that fills its video panel, and draws
 * nothing until a picture has come.
 */
#include "station/ui/PlatePreview.h"

#include <QPainter>
#include <QVBoxLayout>

PlatePreview::PlatePreview(QWidget* panel) : QWidget(panel) {
    setObjectName(panel->objectName() + QStringLiteral("Preview"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(this);
}

void PlatePreview::showPreview(const QImage& picture) {
    m_picture = picture;
    update();
}

void PlatePreview::paintEvent(QPaintEvent*) {
    if (m_picture.isNull()) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // A 1280 by 720 picture in a 320 by 320 widget becomes 320 by 180, 70 pixels down.
    const QSize size = m_picture.size().scaled(this->size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    p.drawImage(target, m_picture);
}
