#pragma once
// Driving the touch dialogs offscreen: taps as a finger gives them, keys as a
// keyboard sends them, answers to a modal dialog from inside its own event
// loop, and pictures of what the dialogs showed.

#include "station/ui/StationFont.h"
#include "tests/common/TestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace DialogTesting {

// A press and a release at the widget's centre, delivered as the window
// system delivers them (so focus policies apply), then the posted events.
inline void tap(QWidget* w) {
    const QPointF local(w->width() / 2.0, w->height() / 2.0);
    const QPointF global = w->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
    QCoreApplication::sendPostedEvents();
}

// A hardware key press and release on the widget.
inline void key(QWidget* w, int k, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}

// Saves what the widget shows to <build>/dialog-pictures/<name>.png, under a
// title bar with its window caption (offscreen windows have no frame).
inline bool savePicture(QWidget* w, const QString& name) {
    const QString dir = TestSupport::binaryDir() + QStringLiteral("/dialog-pictures");
    QDir().mkpath(dir);
    const QPixmap client = w->grab();
    constexpr int TitleHeight = 36;
    QImage picture(client.width(), client.height() + TitleHeight, QImage::Format_RGB32);
    picture.fill(QColor(40, 70, 130));
    QPainter painter(&picture);
    painter.setPen(Qt::white);
    painter.setFont(stationFont(22));
    painter.drawText(QRect(10, 0, client.width() - 20, TitleHeight), Qt::AlignVCenter | Qt::AlignLeft,
                     w->windowTitle());
    painter.drawPixmap(0, TitleHeight, client);
    painter.end();
    return picture.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Answers the next modal dialog from inside its event loop, once the dialog
// is the active window. Nothing happens until an event loop runs; destroying
// the answer cancels it.
class ModalAnswer final {
public:
    explicit ModalAnswer(std::function<void(QDialog&)> answer) : m_answer(std::move(answer)) {
        m_timer.setSingleShot(true);
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // The window system activates a shown window a few events later.
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || (!dialog->isActiveWindow() && ++m_waits < MaxWaits)) {
                m_timer.start();
                return;
            }
            ++m_dialogs;
            QPointer<QDialog> guard(dialog);
            m_answer(*dialog);
            // An answer that left the dialog open closes it, so no test hangs.
            if (guard && guard->isVisible()) {
                m_leftOpen = true;
                guard->reject();
            }
        });
        m_timer.start();
    }
    int dialogs() const { return m_dialogs; }
    bool leftOpen() const { return m_leftOpen; }

private:
    std::function<void(QDialog&)> m_answer;
    QTimer m_timer;
    static constexpr int MaxWaits = 1000;
    int m_waits = 0;
    int m_dialogs = 0;
    bool m_leftOpen = false;
};

} // namespace DialogTesting
