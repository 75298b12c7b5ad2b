#pragma once
// Key presses made by the program, as a keyboard makes them: a key press and
// its release posted to the widget that has the keyboard focus, so they meet
// the same key filters a typed key meets. On-screen keys use them and never
// take the focus themselves.

#include <QString>

class QWidget;

namespace SyntheticKeys {

// Posts the key (a Qt::Key) with the text it types to the focus widget of
// `window`'s window (whether or not it is active yet); when it has none, to the
// focus widget of the active window. Nothing is posted when neither has one.
void press(QWidget* window, int key, const QString& text);

// The key and text of a character: digits, letters and "." map to their keys.
void pressCharacter(QWidget* window, QChar character);
// Backspace.
void pressBackspace(QWidget* window);

} // namespace SyntheticKeys
