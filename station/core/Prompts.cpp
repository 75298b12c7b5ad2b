/*
 * Turns a lane number into camera ids, checks a typed operator password against its stored digest,
 * and runs the touch keypads without widgets. A KeypadModel comes from Password() or Number();
 * show() then clears the flag and gives the first screen, and confirm() judges the field's text
 * and sets the flag on success. checkValue changes its meaning with the mode: confirm() compares a
 * password with it, while show() offers it as the preset number.
 */
#include "station/core/Prompts.h"

#include "foundation/UMyUtils.h"
#include "foundation/velkLogUnit.h"
#include "foundation/velkToolUnit.h"

#include <QRegularExpression>

namespace Station {

QList<int> AnnounceCameraIds(int lane) {
    switch (lane) {
    case AnnounceBothLanes:
        return {1, 11, 2, 12};
    case AnnounceLaneA:
        return {1, 11};
    case AnnounceLaneB:
        return {2, 12};
    default:
        return {};
    }
}

bool OperatorPasswordPromptOff(const QString& operatePwdValue) {
    return operatePwdValue.trimmed() == QLatin1String("0");
}

bool OperatorPasswordMatches(const QString& typed, const QString& stored) {
    const QString expected = stored.trimmed();
    if (expected.isEmpty()) {
        return false;
    }
    // The second digest is taken over the hexadecimal text of the first, so the case of that text
    // matters here, although the comparison below ignores case.
    const QString once = velkToolUnit::Md5LowerHex(typed);
    const QString twice = velkToolUnit::Md5LowerHex(once);
    return expected.compare(twice, Qt::CaseInsensitive) == 0 || expected.compare(once, Qt::CaseInsensitive) == 0;
}

bool OperatorPasswordStoredFormUsable(const QString& stored) {
    static const QRegularExpression md5Hex(QStringLiteral("^[0-9a-fA-F]{32}$"));
    return md5Hex.match(stored.trimmed()).hasMatch();
}

KeypadModel KeypadModel::Password() {
    KeypadModel m;
    m.formTitle = QStringLiteral("输入操作密码");
    m.itemName = QStringLiteral("操作密码");
    m.decimals = 0;
    m.passwordMode = true;
    return m;
}

KeypadModel KeypadModel::Number() {
    KeypadModel m;
    m.formTitle = QStringLiteral("输入数字");
    m.itemName = QStringLiteral("数字");
    m.decimals = 4;
    m.passwordMode = false;
    return m;
}

KeypadModel::Screen KeypadModel::show() {
    confirmed = false;
    Screen s;
    s.caption = formTitle;
    s.label = QStringLiteral("请输入 ") + itemName + QStringLiteral("：");
    s.masked = passwordMode;
    s.pointKey = !passwordMode;
    // In password mode checkValue holds the stored form, so the field starts empty; in number mode
    // a preset of "12" wins over a default of "5".
    if (!passwordMode) {
        if (!checkValue.trimmed().isEmpty()) {
            s.text = checkValue.trimmed();
        } else if (!defaultValue.trimmed().isEmpty()) {
            s.text = defaultValue.trimmed();
        }
    }
    return s;
}

int KeypadModel::keyFilterMode() const {
    // Numeric modes of the key filter: 2 integers, 3 to 5 one to three
    // decimals, 6 four decimals.
    if (!passwordMode || decimals >= 4) {
        return 6;
    }
    // Zero decimals give 2, one gives 3 and three give 5; four or more have already returned 6
    // above.
    return decimals <= 0 ? 2 : 2 + decimals;
}

bool KeypadModel::PasswordCanBeTyped(const QString& text) {
    const int mode = Password().keyFilterMode();
    QString typed;
    for (const QChar key : text) {
        // typed grows by one accepted character per round, so the filter judges each key against
        // the text already entered, as with the cursor at the end. A null answer means the key was
        // refused.
        if (refusesKey(key) || key < QLatin1Char(' ') ||
            UMyUtils::NumberKeyRule(typed, static_cast<int>(typed.size()), static_cast<int>(typed.size()), key, mode)
                .isNull()) {
            return false;
        }
        typed += key;
    }
    return true;
}

bool KeypadModel::enterConfirms(const QString& fieldText) const {
    return passwordMode && !fieldText.trimmed().isEmpty();
}

ConfirmResult KeypadModel::confirm(const QString& fieldText) {
    ConfirmResult r;
    r.text = fieldText;
    const QString text = fieldText.trimmed();
    if (passwordMode) {
        if (text.isEmpty()) {
            r.status = ConfirmStatus::Empty;
            r.message = itemName + QStringLiteral(" 不能为空！");
            return r;
        }
        if (!OperatorPasswordMatches(text, checkValue)) {
            // Without a stored form nothing can be checked, so nothing passes.
            r.status = checkValue.trimmed().isEmpty() ? ConfirmStatus::NoPassword : ConfirmStatus::WrongPassword;
            r.message = itemName + QStringLiteral(" 错误！");
            velkLogUnit::WriteDebugLog(r.status == ConfirmStatus::NoPassword
                                           ? r.message + QStringLiteral(" (no stored password to compare with)")
                                           : r.message);
            return r;
        }
        confirmed = true;
        return r;
    }
    // A blank number field counts as zero: the text becomes "0", which is not negative, and is
    // confirmed.
    if (text.isEmpty()) {
        r.text = QStringLiteral("0");
    }
    bool isNumber = false;
    const double value = r.text.trimmed().toDouble(&isNumber);
    if (isNumber && value < 0) {
        r.status = ConfirmStatus::Negative;
        r.message = QStringLiteral("重量 不能为空！");
        return r;
    }
    confirmed = true;
    return r;
}

} // namespace Station
