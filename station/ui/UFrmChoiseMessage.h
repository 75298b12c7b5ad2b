#pragma once
// The yes/no box: the message on one line, "是" and "否".

#include "station/ui/MessageDialog.h"

class QLineEdit;

class TFrmChoiseMessage final : public MessageDialog {
    Q_OBJECT
public:
    explicit TFrmChoiseMessage(QWidget* parent = nullptr);

    QLineEdit* edt_msg = nullptr;
};
