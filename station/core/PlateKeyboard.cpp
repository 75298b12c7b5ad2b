#include "station/core/PlateKeyboard.h"

#include "platform/text/Gbk.h"

namespace Station {

namespace {

// Length in QChars of the first (last) character of a text: two for a
// surrogate pair, else one.
int firstCharLength(const QString& s) {
    return s.size() >= 2 && s.at(0).isHighSurrogate() && s.at(1).isLowSurrogate() ? 2 : 1;
}
int lastCharLength(const QString& s) {
    const qsizetype n = s.size();
    return n >= 2 && s.at(n - 1).isLowSurrogate() && s.at(n - 2).isHighSurrogate() ? 2 : 1;
}

// A character the system code page holds in two bytes (a Chinese one).
bool isDoubleByte(const QString& character) {
    return Gbk::byteLength(character) == 2;
}

} // namespace

bool IsValidPlate(const QString& plate) {
    const QByteArray b = Gbk::encode(plate.trimmed().toUpper());
    if (b.size() != 8 && b.size() != 9) {
        return false;
    }
    const auto byte = [&b](int i) { return static_cast<unsigned char>(b.at(i)); };
    if (!Gbk::isLeadByte(byte(0))) {
        return false;
    }
    if (byte(2) < 'A' || byte(2) > 'Z') {
        return false;
    }
    // The province character ends at byte 2, so every two-byte character
    // further on opens with a byte of 0x81 or more.
    for (int i = 3; i < b.size(); ++i) {
        if (byte(i) >= 0x80) {
            return false;
        }
    }
    return true;
}

QString PlateKeyboardKey(const QString& fieldText, const QString& caption) {
    QString text = fieldText.trimmed();
    const QString key = caption.toUpper();
    if (key == PlateBackspaceKey) {
        text.chop(text.isEmpty() ? 0 : lastCharLength(text));
        return text;
    }
    if (key.isEmpty() || firstCharLength(key) != key.size()) {
        return text; // not a key of one character
    }
    const int bytes = Gbk::byteLength(key);
    if (bytes == 1) {
        return text + key;
    }
    if (bytes == 2) {
        if (!text.isEmpty() && isDoubleByte(text.left(firstCharLength(text)))) {
            return key + text.mid(firstCharLength(text));
        }
        return key + text;
    }
    return text;
}

ConfirmResult PlateKeyboardModel::confirm(const QString& fieldText) {
    ConfirmResult r;
    r.text = fieldText;
    const QString plate = fieldText.trimmed();
    if (plate.isEmpty()) {
        r.status = ConfirmStatus::Empty;
        r.message = QStringLiteral("不能为空");
        return r;
    }
    if (checkPlate && !IsValidPlate(plate)) {
        r.status = ConfirmStatus::InvalidPlate;
        r.message = QStringLiteral("非法车牌号");
        return r;
    }
    confirmed = true;
    return r;
}

} // namespace Station
