#include "platform/widgets/NullableDateEdit.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLineEdit>

NullableDateEdit::NullableDateEdit(QWidget* parent) : QDateEdit(parent) {
    setCalendarPopup(true);
    setMinimumDate(noDate());
    // The minimum date is shown as this text: a blank field.
    setSpecialValueText(QStringLiteral(" "));
    setDate(noDate());
}

std::optional<QDate> NullableDateEdit::value() const {
    const QDate d = date();
    if (!d.isValid() || d == noDate()) {
        return std::nullopt;
    }
    return d;
}

void NullableDateEdit::setValue(const std::optional<QDate>& date) {
    setDate(date && date->isValid() && *date > noDate() ? *date : noDate());
}

void NullableDateEdit::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) &&
        (!hasDate() || lineEdit()->selectedText() == lineEdit()->text())) {
        setValue(std::nullopt);
        event->accept();
        return;
    }
    if (!hasDate() && !event->text().isEmpty() && event->text().at(0).isDigit()) {
        // Typing into the blank field starts from today rather than from the "none" date.
        setValue(QDate::currentDate());
        selectAll();
    }
    QDateEdit::keyPressEvent(event);
}

void NullableDateEdit::mousePressEvent(QMouseEvent* event) {
    const bool blank = !hasDate();
    QDateEdit::mousePressEvent(event);
    // The calendar of a blank field shows this month, without choosing a day.
    if (blank && calendarWidget()) {
        const QDate today = QDate::currentDate();
        calendarWidget()->setCurrentPage(today.year(), today.month());
    }
}
