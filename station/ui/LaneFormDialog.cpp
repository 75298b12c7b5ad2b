/*
 * Gives the lane forms a close that can wait, and their common widgets. A derived form reports
 * through formBusy and must call CloseWhenIdle when its call has ended, or a postponed close never
 * happens.
 */
#include "station/ui/LaneFormDialog.h"

#include "station/ui/StationFont.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

LaneFormDialog::LaneFormDialog(QWidget* parent) : QDialog(parent) {
    setFont(stationFont(20));
}

// accept() and reject() both end here. While busy, a later close overwrites the result of an
// earlier one.
void LaneFormDialog::done(int result) {
    if (formBusy()) {
        m_closing = true;
        m_closeResult = result;
        return;
    }
    formClosed();
    QDialog::done(result);
}

void LaneFormDialog::CloseWhenIdle() {
    if (m_closing) {
        // Cleared first, because done() sets it again if the form is still busy.
        m_closing = false;
        done(m_closeResult);
    }
}

QLineEdit* LaneFormDialog::field(QWidget* parent, const QString& name, bool readOnly) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(readOnly);
    e->setFont(stationFont(FieldFontPx));
    if (readOnly) {
        e->setFocusPolicy(Qt::NoFocus);
    }
    return e;
}

QLabel* LaneFormDialog::label(QWidget* parent, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setFont(stationFont(FieldFontPx));
    return l;
}

QPushButton* LaneFormDialog::touchButton(QWidget* parent, const QString& name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoDefault(false);
    b->setFont(stationFont(30));
    b->setMinimumSize(180, 80);
    return b;
}
