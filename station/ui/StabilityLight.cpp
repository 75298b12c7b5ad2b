/*
 * Paints a round light whose colour follows one flag, and repaints only when that flag changes.
 */
#include "station/ui/StabilityLight.h"

#include <QPainter>

StabilityLight::StabilityLight(QWidget* parent) : QWidget(parent) {
    setFixedSize(sizeHint());
}

void StabilityLight::setStable(bool stable) {
    if (m_stable != stable) {
        m_stable = stable;
        update();
    }
}

QColor StabilityLight::color() const {
    return m_stable ? QColor(0, 255, 0) : QColor(255, 255, 0);
}

void StabilityLight::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(color());
    // The inset of 2 pixels makes a 32-pixel circle in the 36-pixel widget, so its outline is not
    // cut off.
    p.drawEllipse(rect().adjusted(2, 2, -2, -2));
}
