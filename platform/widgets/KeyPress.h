#pragma once
// Key-press handlers on widgets: the form sees the character a key types
// before the widget does and refuses it by setting it to QChar(0).

#include <QChar>

#include <functional>

class QKeyEvent;
class QWidget;

namespace KeyPress {

using Handler = std::function<void(QChar& key)>;

// The character a key press types; QChar(0) for keys that type none (arrows,
// function keys, and Delete, whose text is DEL).
QChar typedCharacter(const QKeyEvent& event);

// Runs the handler for every character typed into (or posted to) the widget
// for as long as the widget lives; a refused character never reaches it.
// Changing the character to another one is not supported (the change is
// ignored). Handlers installed later run first.
void installHandler(QWidget* widget, Handler handler);

} // namespace KeyPress
