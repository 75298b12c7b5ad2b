#pragma once
// What the flow forms' dialogs build the same way: their touch buttons, their
// text fields, and the guard that keeps an exception of a rule from leaving
// a slot.

#include "foundation/velkLogUnit.h"
#include "station/ui/FlowTile.h"
#include "station/ui/StationFont.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>

#include <exception>

namespace FlowDialogParts {

inline QPushButton* button(QWidget* parent, const QString& name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    // Enter belongs to the card reader, never to a button.
    b->setAutoDefault(false);
    b->setDefault(false);
    b->setMinimumHeight(56);
    b->setFont(stationFont(24, true));
    return b;
}

inline QLineEdit* field(QWidget* parent, const QString& name, bool readOnly) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(readOnly);
    e->setMinimumHeight(40);
    return e;
}

// The top panel: "车牌号" with the plate (read-only) and the phase caption,
// both set by the opener.
inline void addTruckPanel(QWidget* parent, QBoxLayout* root, QLineEdit*& plate, QLabel*& caption) {
    auto* top = new QHBoxLayout();
    plate = field(parent, QStringLiteral("edt_carNo"), true);
    caption = new QLabel(parent);
    caption->setObjectName(QStringLiteral("lbl_inputPlate"));
    caption->setFont(stationFont(26, true));
    top->addWidget(new QLabel(QStringLiteral("车牌号"), parent));
    top->addWidget(plate, 1);
    top->addWidget(caption);
    root->addLayout(top);
}

// The tiles, scrolled when they outgrow the form.
inline FlowTileList* addTiles(QWidget* parent, QBoxLayout* root) {
    auto* list = new FlowTileList(parent);
    auto* area = new QScrollArea(parent);
    area->setWidget(list);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    root->addWidget(area, 1);
    return list;
}

// Runs a rule of the form; an exception is logged with where it came from.
template <typename F> void guarded(const char* where, F&& action) {
    try {
        action();
    } catch (const std::exception& e) {
        velkLogUnit::WriteErrorLog(QString::fromLatin1(where) + QStringLiteral(": ") +
                                   QString::fromLocal8Bit(e.what()));
    } catch (...) {
        velkLogUnit::WriteErrorLog(QString::fromLatin1(where) + QStringLiteral(": unknown error"));
    }
}

} // namespace FlowDialogParts
