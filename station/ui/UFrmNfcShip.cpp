/*
 * Sets up the shared card dialog with the ship rules and its object name.
 */
#include "station/ui/UFrmNfcShip.h"

TFrmNFCShip::TFrmNFCShip(flows::CardWeighing& weighing, Station::TalkPort& talk, QWidget* parent)
    : NfcCardDialog(flows::NfcCardFormKind::Ship(), weighing, talk, parent) {
    setObjectName(QStringLiteral("FrmNFCShip"));
}
