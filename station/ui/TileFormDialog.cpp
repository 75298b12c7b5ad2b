/*
 * Builds the parts the tile forms share: a row with the plate and the phase caption, whose widgets
 * are handed back through the reference parameters, and a scrolling area for the tiles. The form's
 * size is fixed by code and not by its layout.
 */
#include "station/ui/TileFormDialog.h"

#include "station/ui/FlowTile.h"
#include "station/ui/StationFont.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>

void TileFormDialog::addTruckPanel(QBoxLayout* root, QLineEdit*& plate, QLabel*& caption) {
    auto* top = new QHBoxLayout();
    plate = field(this, QStringLiteral("edt_carNo"), true);
    caption = label(this, QStringLiteral("进场过磅"));
    caption->setObjectName(QStringLiteral("lbl_inputPlate"));
    caption->setFont(stationFont(FieldFontPx, true));
    top->addWidget(label(this, QStringLiteral("车牌号")));
    top->addWidget(plate, 1);
    top->addWidget(caption);
    root->addLayout(top);
}

FlowTileList* TileFormDialog::addTiles(QBoxLayout* root) {
    auto* list = new FlowTileList(this);
    auto* area = new QScrollArea(this);
    area->setWidget(list);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    root->addWidget(area, 1);
    setFixedWidth(list->sizeHint().width() + 40);
    // A starting height, 320 + 140 = 460 pixels with the default panelsHeight, until a form sets
    // another.
    setTileHeight(140);
    return list;
}

void TileFormDialog::setTileHeight(int extra) {
    setFixedHeight(panelsHeight + extra);
}
