#pragma once
// The larger yes/no box: a message of several lines, "是" and "否".

#include "station/ui/MessageDialog.h"

class QPlainTextEdit;

class TFrmChoiseMessage3 final : public MessageDialog {
    Q_OBJECT
public:
    explicit TFrmChoiseMessage3(QWidget* parent = nullptr);

    QPlainTextEdit* edt_msg = nullptr;
};
