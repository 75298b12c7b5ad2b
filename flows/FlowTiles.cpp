/*
 * Works out tile rows, form height and text size from plain numbers and text, without touching a
 * widget.
 */
#include "flows/FlowTiles.h"

#include "platform/text/Gbk.h"

namespace flows {

int TileRows(int count) {
    // Adding 7 before the division rounds up: 8 entries give 15 / 8 = 1 row, 9 give 16 / 8 = 2.
    return count <= 0 ? 0 : (count + TilesPerRow - 1) / TilesPerRow;
}

int TileFormExtraHeight(int count) {
    switch (TileRows(count)) {
    case 2:
        return 280;
    case 3:
        return 420;
    default:
        return 140;
    }
}

TileFont TileFontFor(const QString& text) {
    const int bytes = Gbk::byteLength(text);
    if (bytes <= 3) {
        return {45, 10, 10};
    }
    // Two Chinese characters take 4 GBK bytes and so get size 28.
    if (bytes <= 5) {
        return {28, 10, 20};
    }
    if (bytes <= 7) {
        return {20, 10, 25};
    }
    if (bytes <= 9) {
        return {15, 10, 30};
    }
    return {12, 10, 30};
}

} // namespace flows
