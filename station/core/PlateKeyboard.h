#pragma once
// The plate keyboards' rules, free of widgets: the plate test the keyboards
// and the weight list apply, the key handler that builds a plate from the
// on-screen keys, and what "确定" accepts. Plates are measured in the system
// code page (GBK): a Chinese character takes two bytes, the others one.

#include "station/core/Prompts.h"

#include <QString>

namespace Station {

// Caption of the backspace key.
inline const QString PlateBackspaceKey = QStringLiteral("退格");

// The plate, trimmed and upper-cased, is a province character (two bytes), a
// letter "A" to "Z" and five or six further single-byte characters: 8 or 9
// GBK bytes, none from the fourth on part of a two-byte character.
bool IsValidPlate(const QString& plate);

// One key of the plate keyboard on the plate field's text; returns the new
// text. The text is trimmed and the caption upper-cased (so "o" and "i" type
// "O" and "I"). "退格" removes the last character (a Chinese one as a whole); a
// single-byte key is appended; a Chinese key replaces a leading Chinese
// character or is put in front, so a plate holds at most one, always first.
QString PlateKeyboardKey(const QString& text, const QString& caption);

// "确定" and "退出" of the plate keyboards.
struct PlateKeyboardModel {
    bool confirmed = false;
    bool checkPlate = true; // "确定" runs the plate test

    void show() { confirmed = false; }
    // "确定" with the plate field's text: "不能为空" when it is blank,
    // "非法车牌号" when the plate test refuses it.
    ConfirmResult confirm(const QString& fieldText);
    // "退出" or Esc.
    void cancel() { confirmed = false; }
};

} // namespace Station
