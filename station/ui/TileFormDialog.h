#pragma once
// The flow forms with large tiles (the material form, the outside-ship form)
// as dialogs: the plate panel the opener fills, the tile area that grows
// with the tiles' rows and scrolls beyond them, and the guard that keeps an
// exception of a rule from leaving a slot.

#include "foundation/velkLogUnit.h"
#include "station/ui/LaneFormDialog.h"
#include "station/ui/SlotGuard.h"

#include <QString>

#include <exception>
#include <utility>

class FlowTileList;
class QBoxLayout;

class TileFormDialog : public LaneFormDialog {
    Q_OBJECT
protected:
    explicit TileFormDialog(QWidget* parent) : LaneFormDialog(parent) {}

    // "车牌号" with the plate (read-only) and the phase caption.
    void addTruckPanel(QBoxLayout* root, QLineEdit*& plate, QLabel*& caption);
    // The tiles, scrolled when they outgrow the form.
    FlowTileList* addTiles(QBoxLayout* root);
    // The form's height for its panels and extra, the tile height the rules gave.
    void setTileHeight(int extra);

    // Runs a rule of the form; an exception is logged with where it came from.
    template <typename F> static void guarded(const char* where, F&& action) {
        StationUi::guarded(where, std::forward<F>(action));
    }

    // The heights of the panels above and below the tiles.
    int panelsHeight = 320;
};
