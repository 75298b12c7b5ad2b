#pragma once
// The password keypad: the operator password typed on big keys, masked, and checked against its stored form.

#include "station/ui/KeypadDialog.h"

class TFrmPasswordUpdate final : public KeypadDialog {
    Q_OBJECT
public:
    explicit TFrmPasswordUpdate(QWidget* parent = nullptr);
};
