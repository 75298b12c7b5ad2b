/*
 * Sets up the shared keypad dialog with the password model and its layout.
 */
#include "station/ui/UFrmPasswordUpdate.h"

TFrmPasswordUpdate::TFrmPasswordUpdate(QWidget* parent)
    : KeypadDialog(Station::KeypadModel::Password(), Design{QSize(872, 589), 90, 40}, parent) {
    setObjectName(QStringLiteral("FrmPasswordUpdate"));
}
