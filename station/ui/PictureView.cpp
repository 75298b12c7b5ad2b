/*
 * Shows one picture over the whole of a panel and lets mouse input through to what lies below.
 * setPicture stores the picture and asks for a repaint; painting scales and centres it anew for
 * the current size.
 */
#include "station/ui/PictureView.h"

#include <QPainter>
#include <QVBoxLayout>

PictureView::PictureView(QWidget* panel, const QString& nameSuffix) : QWidget(panel) {
    setObjectName(panel->objectName() + nameSuffix);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(this);
}

void PictureView::setPicture(const QImage& picture) {
    m_picture = picture;
    update();
}

void PictureView::paintEvent(QPaintEvent*) {
    if (m_picture.isNull()) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // A 1920 by 1080 picture in a 400 by 300 view becomes 400 by 225 and starts 37 pixels down.
    const QSize size = m_picture.size().scaled(this->size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    p.drawImage(target, m_picture);
}
