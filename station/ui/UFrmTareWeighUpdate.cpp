/*
 * Builds the keypad dialog with the decimal number model and fixed design sizes.
 */
#include "station/ui/UFrmTareWeighUpdate.h"

TFrmTareWeighUpdate::TFrmTareWeighUpdate(QWidget* parent)
    : KeypadDialog(Station::KeypadModel::Number(), Design{QSize(697, 510), 65, 32}, parent) {
    setObjectName(QStringLiteral("FrmTareWeighUpdate"));
}
