#pragma once
// The plate keyboard of the station's ordinary screen.

#include "station/ui/PlateKeyboardDialog.h"

class TFrmCarKeyboardPC final : public PlateKeyboardDialog {
    Q_OBJECT
public:
    explicit TFrmCarKeyboardPC(QWidget* parent = nullptr);
};
