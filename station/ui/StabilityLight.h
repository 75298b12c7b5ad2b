#pragma once
// The round stability light beside a weight display: lime for a stable
// reading (or a test weight), yellow otherwise.

#include <QColor>
#include <QWidget>

class StabilityLight final : public QWidget {
public:
    explicit StabilityLight(QWidget* parent = nullptr);

    void setStable(bool stable);
    bool isStable() const { return m_stable; }
    QColor color() const;

    QSize sizeHint() const override { return {36, 36}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_stable = false;
};
