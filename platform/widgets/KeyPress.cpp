/*
 * Puts an event filter on a widget that shows typed characters to a handler and swallows the key
 * press when the handler nulls the character; other events go on to the widget.
 */
#include "platform/widgets/KeyPress.h"

#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

namespace KeyPress {

namespace {

class Filter final : public QObject {
public:
    Filter(QWidget* widget, Handler handler) : QObject(widget), m_handler(std::move(handler)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && m_handler) {
            QChar ch = typedCharacter(*static_cast<QKeyEvent*>(event));
            if (!ch.isNull()) {
                m_handler(ch);
                // The character was not null before the call, so null here means that the handler
                // refused it.
                if (ch.isNull()) {
                    return true;
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    Handler m_handler;
};

} // namespace

QChar typedCharacter(const QKeyEvent& event) {
    const QString text = event.text();
    // Backspace has a text of its own (0x08) and so does reach the handler, unlike Delete.
    if (text.isEmpty() || text.at(0) == QChar(0x7f)) {
        return QChar(0);
    }
    return text.at(0);
}

void installHandler(QWidget* widget, Handler handler) {
    if (widget) {
        widget->installEventFilter(new Filter(widget, std::move(handler))); // owned by the widget
    }
}

} // namespace KeyPress
