/*
 * Hands the base a design of 872 by 414 and keeps its one-line message field in edt_msg.
 */
#include "station/ui/UFrmChoiseMessage.h"

TFrmChoiseMessage::TFrmChoiseMessage(QWidget* parent) : MessageDialog(Design{QSize(872, 414), false, false}, parent) {
    setObjectName(QStringLiteral("FrmChoiseMessage"));
    edt_msg = messageLine();
}
