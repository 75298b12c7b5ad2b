#pragma once
// A date picker that may also show no date: a date field with a calendar
// drop-down whose empty state is blank. Delete or Backspace with the whole
// text selected (or on the blank field) empties it; choosing a day in the
// calendar or typing a date fills it again.

#include <QDate>
#include <QDateEdit>

#include <optional>

class NullableDateEdit final : public QDateEdit {
    Q_OBJECT
public:
    explicit NullableDateEdit(QWidget* parent = nullptr);

    // The date shown; nothing while the field is blank.
    std::optional<QDate> value() const;
    bool hasDate() const { return value().has_value(); }
    void setValue(const std::optional<QDate>& date);
    void clear() override { setValue(std::nullopt); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // The date that stands for "none": below every date the field takes.
    static QDate noDate() { return QDate(1752, 9, 14); }
};
