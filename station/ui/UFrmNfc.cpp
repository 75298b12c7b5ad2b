/*
 * Sets up the shared card dialog with the vehicle rules and its object name.
 */
#include "station/ui/UFrmNfc.h"

TFrmNFC::TFrmNFC(flows::CardWeighing& weighing, Station::TalkPort& talk, QWidget* parent)
    : NfcCardDialog(flows::NfcCardFormKind::Vehicle(), weighing, talk, parent) {
    setObjectName(QStringLiteral("FrmNFC"));
}
