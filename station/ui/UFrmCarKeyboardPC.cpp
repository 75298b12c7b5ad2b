/*
 * Builds the plate keyboard at 1264 by 733 pixels with 4-pixel gaps.
 */
#include "station/ui/UFrmCarKeyboardPC.h"

TFrmCarKeyboardPC::TFrmCarKeyboardPC(QWidget* parent)
    : PlateKeyboardDialog(Design{QSize(1264, 733), 6, 4, 3, 100}, parent) {
    setObjectName(QStringLiteral("FrmCarKeyboardPC"));
}
