#include "platform/widgets/SyntheticKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace SyntheticKeys {

void press(QWidget* window, int key, const QString& text) {
    // The keys belong to the window they were pressed on, also in the moment
    // before the window system has made it the active window.
    QWidget* target = window ? window->window()->focusWidget() : nullptr;
    if (!target) {
        target = QApplication::focusWidget();
    }
    if (!target) {
        return;
    }
    // The event queue owns posted events.
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
}

void pressCharacter(QWidget* window, QChar character) {
    int key = Qt::Key_unknown;
    const QChar upper = character.toUpper();
    if (character.isDigit() && character.unicode() < 0x80) {
        key = Qt::Key_0 + (character.unicode() - '0');
    } else if (upper >= QLatin1Char('A') && upper <= QLatin1Char('Z')) {
        key = Qt::Key_A + (upper.unicode() - 'A');
    } else if (character == QLatin1Char('.')) {
        key = Qt::Key_Period;
    } else if (character == QLatin1Char('-')) {
        key = Qt::Key_Minus;
    }
    press(window, key, QString(character));
}

void pressBackspace(QWidget* window) {
    press(window, Qt::Key_Backspace, QStringLiteral("\b"));
}

} // namespace SyntheticKeys
