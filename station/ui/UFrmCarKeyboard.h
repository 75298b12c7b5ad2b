#pragma once
// The larger plate keyboard, used in kiosk mode.

#include "station/ui/PlateKeyboardDialog.h"

class TFrmCarKeyboard final : public PlateKeyboardDialog {
    Q_OBJECT
public:
    explicit TFrmCarKeyboard(QWidget* parent = nullptr);
};
