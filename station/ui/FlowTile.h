#pragma once
// The large touch tiles of the material form (load places) and the
// outside-ship form (ship deliveries): 100 × 80 pixels, eight to a row, each
// showing its display name in bold at the size its GBK length gives. The
// chosen tile is blue with red text, the others white with a black frame.

#include <QStringList>
#include <QWidget>

class FlowTileList final : public QWidget {
    Q_OBJECT
public:
    explicit FlowTileList(QWidget* parent = nullptr);

    void setTiles(const QStringList& names);
    const QStringList& tiles() const { return m_names; }
    void setSelected(int index);
    int selected() const { return m_selected; }
    // The tile under a point of the widget, -1 outside every tile.
    int tileAt(const QPoint& point) const;
    QRect tileRect(int index) const;

    QSize sizeHint() const override;

Q_SIGNALS:
    // A touch on a tile (its index) or beside them (-1).
    void touched(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QStringList m_names;
    int m_selected = -1;
};
