#include "platform/widgets/NullableDateEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

void press(QWidget* w, int key, const QString& text = {}) {
    QKeyEvent ev(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &ev);
}

TEST(NullableDateEditTest, StartsBlankHoldsADateAndEmptiesAgain) {
    NullableDateEdit edit;
    edit.setDisplayFormat("yyyy-MM-dd");
    edit.show();
    EXPECT_FALSE(edit.hasDate());
    EXPECT_EQ(edit.value(), std::nullopt);
    EXPECT_EQ(edit.text().trimmed(), "");

    edit.setValue(QDate(2026, 12, 12));
    EXPECT_EQ(edit.value(), QDate(2026, 12, 12));
    EXPECT_EQ(edit.text(), "2026-12-12");

    // Delete with the whole text selected empties it; a partial selection edits the date.
    edit.setFocus();
    edit.selectAll();
    press(&edit, Qt::Key_Delete);
    EXPECT_FALSE(edit.hasDate());

    edit.setValue(QDate(2026, 1, 5));
    edit.clear();
    EXPECT_FALSE(edit.hasDate());
    edit.setValue(QDate()); // an invalid date is none
    EXPECT_FALSE(edit.hasDate());
}

} // namespace
