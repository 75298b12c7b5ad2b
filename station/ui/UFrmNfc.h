#pragma once
// The vehicle card form "内部转运NFC刷卡": the driver of an internal-transfer
// truck on lane A swipes the vehicle's card to weigh it in or out.

#include "station/ui/NfcCardDialog.h"

class TFrmNFC final : public NfcCardDialog {
    Q_OBJECT
public:
    TFrmNFC(flows::CardWeighing& weighing, Station::TalkPort& talk, QWidget* parent = nullptr);
};
