#pragma once
// How the station talks to drivers and staff, free of widgets: which plate
// cameras' LED screens a lane announcement reaches, the operator password
// rules, and the rules of the touch message boxes and keypads. The dialogs in
// station/ui bind their widgets to these models.

#include <QChar>
#include <QList>
#include <QString>

namespace Station {

// Lane numbers of an announcement.
inline constexpr int AnnounceBothLanes = 0;
inline constexpr int AnnounceLaneA = 1;
inline constexpr int AnnounceLaneB = 2;

// The plate cameras whose LED screens show an announcement: lane 0 cameras 1,
// 11, 2 and 12; lane 1 cameras 1 and 11; lane 2 cameras 2 and 12; any other
// lane none.
QList<int> AnnounceCameraIds(int lane);

// The operator password prompt is switched off by the configuration value "0"
// (trimmed); an empty or unloaded value asks.
bool OperatorPasswordPromptOff(const QString& operatePwdValue);

// Whether the typed operator password matches its stored form. The station
// stores MD5(MD5(typed)) and the back-end settings form MD5(typed), both as
// hexadecimal digits: either form matches, without regard to case. An empty
// stored form matches nothing.
bool OperatorPasswordMatches(const QString& typed, const QString& stored);

// Whether some typed password can match this stored form: 32 hexadecimal
// digits (either case). Any other value locks every prompt that asks for it.
bool OperatorPasswordStoredFormUsable(const QString& stored);

// What a "确认" / "是" / "确定" press came to.
enum class ConfirmStatus {
    Confirmed,
    Empty,         // nothing typed
    WrongPassword, // the password does not match the stored form
    NoPassword,    // password mode without a stored form to compare with
    Negative,      // the number keypad's value is below zero
    InvalidPlate,  // the plate test refused the plate
};

struct ConfirmResult {
    ConfirmStatus status = ConfirmStatus::Confirmed;
    QString message; // the message box text when refused
    QString text;    // what the field holds afterwards

    bool ok() const { return status == ConfirmStatus::Confirmed; }
};

// The yes/no boxes and the OK box.
struct MessageBoxModel {
    QString formTitle = QStringLiteral("消息提示"); // window caption
    QString messageText = QStringLiteral("是否确认");
    bool confirmed = false;

    void show() { confirmed = false; }
    // "是" / "确定" (true) or "否" / Esc (false).
    void answer(bool yes) { confirmed = yes; }
};

// The password keypad and the number keypad.
struct KeypadModel {
    QString formTitle;  // window caption, set on showing
    QString itemName;   // name of the value, in the label and the messages
    QString checkValue; // password mode: the stored form expected; number mode: a preset value
    int decimals = 0;   // decimals the key filter allows (password mode)
    bool passwordMode = false;
    bool confirmed = false;
    QString defaultValue; // number mode: shown when checkValue is empty

    static KeypadModel Password(); // "输入操作密码", "操作密码", no decimals
    static KeypadModel Number();   // "输入数字", "数字", four decimals

    // What showing the keypad puts on the screen; showing clears `confirmed`.
    struct Screen {
        QString caption;
        QString label;
        QString text; // the edit field's first text
        bool masked = false;
        bool pointKey = false; // the "." key is shown
    };
    Screen show();

    // The mode of the numeric key filter for the edit field.
    int keyFilterMode() const;
    // Keys refused before the numeric key filter runs.
    static bool refusesKey(QChar key) { return key == QLatin1Char('-'); }
    // Whether the password keypad can type this text: each of its characters,
    // typed one after another, passes the keypad's key filter.
    static bool PasswordCanBeTyped(const QString& text);
    // Enter in the edit field presses "确认".
    bool enterConfirms(const QString& fieldText) const;

    // "确认" with the edit field's text. A refusal names the value in the
    // system's words and never repeats what was typed; a wrong password is
    // logged as such, without the text or any digest.
    ConfirmResult confirm(const QString& fieldText);
    // "取消" or Esc.
    void cancel() { confirmed = false; }
};

} // namespace Station
