#pragma once
// The large tiles of the material form and the outside-ship form: at most
// 128 per form, eight to a row, the form growing with the rows, and the tile
// text sized by its length in GBK bytes.

#include <QString>

namespace flows {

inline constexpr int MaxTiles = 128;
inline constexpr int TilesPerRow = 8;
inline constexpr int TileWidth = 100;
inline constexpr int TileHeight = 80;

// Rows of tiles for count entries (count / 8 rounded up).
int TileRows(int count);

// What the form adds to its top and bottom panels' height: 280 for two rows,
// 420 for three, 140 otherwise (no tile, one row, more than three rows).
int TileFormExtraHeight(int count);

// The bold font size of a tile's text and the text's offset from the
// tile's top-left corner, by the text's GBK byte length.
struct TileFont {
    int size = 12;
    int dx = 10;
    int dy = 30;
};
TileFont TileFontFor(const QString& text);

} // namespace flows
