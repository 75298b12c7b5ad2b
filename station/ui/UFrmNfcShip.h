#pragma once
// The ship card form "船运NFC刷卡": the driver of a truck unloading a ship on
// lane A swipes the ship's card to weigh it in or out.

#include "station/ui/NfcCardDialog.h"

class TFrmNFCShip final : public NfcCardDialog {
    Q_OBJECT
public:
    TFrmNFCShip(flows::CardWeighing& weighing, Station::TalkPort& talk, QWidget* parent = nullptr);
};
