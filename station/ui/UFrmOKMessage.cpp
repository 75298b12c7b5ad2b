/*
 * Builds the OK box on the shared message dialog, exposing its memo.
 */
#include "station/ui/UFrmOKMessage.h"

TFrmOKMessage::TFrmOKMessage(QWidget* parent) : MessageDialog(Design{QSize(1142, 456), true, true}, parent) {
    setObjectName(QStringLiteral("FrmOKMessage"));
    edt_msg = messageMemo();
}
