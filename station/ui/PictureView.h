#pragma once
// A camera's view inside its video panel: shows the newest picture, scaled to
// the panel with its proportions kept. Plate previews and monitor video both
// draw through it.

#include <QImage>
#include <QWidget>

class PictureView : public QWidget {
public:
    // Fills `panel` (its child, laid out to its whole size); its object name is
    // the panel's followed by `nameSuffix`.
    PictureView(QWidget* panel, const QString& nameSuffix);

    const QImage& picture() const { return m_picture; }

protected:
    void setPicture(const QImage& picture);
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_picture;
};
