/*
 * Hands the base a design of 1140 by 464 and keeps its message memo in edt_msg.
 */
#include "station/ui/UFrmChoiseMessage3.h"

TFrmChoiseMessage3::TFrmChoiseMessage3(QWidget* parent) : MessageDialog(Design{QSize(1140, 464), true, false}, parent) {
    setObjectName(QStringLiteral("FrmChoiseMessage3"));
    edt_msg = messageMemo();
}
