#pragma once
// The OK box: a message of several lines and "确定"; a tap on the message or the panel presses it.

#include "station/ui/MessageDialog.h"

class QPlainTextEdit;

class TFrmOKMessage final : public MessageDialog {
    Q_OBJECT
public:
    explicit TFrmOKMessage(QWidget* parent = nullptr);

    QPlainTextEdit* edt_msg = nullptr;
};
