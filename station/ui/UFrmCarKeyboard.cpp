/*
 * Builds the plate keyboard at 1695 by 891 pixels with 40-pixel gaps.
 */
#include "station/ui/UFrmCarKeyboard.h"

TFrmCarKeyboard::TFrmCarKeyboard(QWidget* parent)
    : PlateKeyboardDialog(Design{QSize(1695, 891), 16, 40, 18, 150}, parent) {
    setObjectName(QStringLiteral("FrmCarKeyboard"));
}
