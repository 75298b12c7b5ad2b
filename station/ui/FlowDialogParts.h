#pragma once
// What the flow forms' dialogs build the same way: their touch buttons, their
// text fields, and the guard that keeps an exception of a rule from leaving
// a slot.

#include "foundation/velkLogUnit.h"
#include "station/ui/StationFont.h"

#include <QLineEdit>
#include <QPushButton>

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
