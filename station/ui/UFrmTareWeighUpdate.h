#pragma once
// The number keypad: a decimal number of up to four decimals typed on big keys.

#include "station/ui/KeypadDialog.h"

class TFrmTareWeighUpdate final : public KeypadDialog {
    Q_OBJECT
public:
    explicit TFrmTareWeighUpdate(QWidget* parent = nullptr);
};
