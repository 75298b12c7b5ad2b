/*
 * Paints name tiles in a fixed grid and reports which one was pressed. Painting and hit testing
 * both take their geometry from tileRect, so a tile is hit exactly where it is drawn. A press
 * emits touched and leaves the selection alone: the owner has to call setSelected to recolour a
 * tile, and setTiles drops the selection.
 */
#include "station/ui/FlowTile.h"

#include "flows/FlowTiles.h"
#include "station/ui/StationFont.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int Gap = 8;

} // namespace

FlowTileList::FlowTileList(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FlowTileList"));
}

void FlowTileList::setTiles(const QStringList& names) {
    m_names = names;
    m_selected = -1;
    updateGeometry();
    update();
}

void FlowTileList::setSelected(int index) {
    // The -1 that touched sends for a press beside the tiles clears the selection here.
    m_selected = index >= 0 && index < m_names.size() ? index : -1;
    update();
}

QRect FlowTileList::tileRect(int index) const {
    const int row = index / flows::TilesPerRow;
    const int column = index % flows::TilesPerRow;
    // With 100 × 80 tiles, eight to a row, index 9 is row 1, column 1: left 8 + 108 = 116, top 8 +
    // 88 = 96.
    return {Gap + column * (flows::TileWidth + Gap), Gap + row * (flows::TileHeight + Gap), flows::TileWidth,
            flows::TileHeight};
}

int FlowTileList::tileAt(const QPoint& point) const {
    for (int i = 0; i < m_names.size(); ++i) {
        if (tileRect(i).contains(point)) {
            return i;
        }
    }
    return -1;
}

QSize FlowTileList::sizeHint() const {
    // An empty list still asks for the height of one row.
    const int rows = std::max(1, flows::TileRows(int(m_names.size())));
    return {Gap + flows::TilesPerRow * (flows::TileWidth + Gap), Gap + rows * (flows::TileHeight + Gap)};
}

void FlowTileList::paintEvent(QPaintEvent*) {
    QPainter p(this);
    for (int i = 0; i < m_names.size(); ++i) {
        const QRect r = tileRect(i);
        const bool chosen = i == m_selected;
        p.fillRect(r, Qt::white);
        if (chosen) {
            p.fillRect(r.adjusted(2, 2, -2, -2), Qt::blue);
        } else {
            p.setPen(Qt::black);
            p.drawRect(r.adjusted(1, 1, -2, -2));
            p.fillRect(r.adjusted(2, 2, -2, -2), Qt::white);
        }
        // Adding 36, half of 72, rounds to the nearest pixel: 20 points give 1956 / 72 = 27, not
        // 26.
        const flows::TileFont font = flows::TileFontFor(m_names[i]);
        // Sizes are in points of a 96-dpi screen.
        p.setFont(stationFont((font.size * 96 + 36) / 72, true));
        p.setPen(chosen ? Qt::red : Qt::black);
        p.setClipRect(r);
        p.drawText(r.adjusted(font.dx, font.dy, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_names[i]);
        // A clip left on would swallow the next tile's background fill.
        p.setClipping(false);
    }
}

void FlowTileList::mousePressEvent(QMouseEvent* event) {
    Q_EMIT touched(tileAt(event->position().toPoint()));
    QWidget::mousePressEvent(event);
}
