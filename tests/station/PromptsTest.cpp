/*
 * Checks the logic behind the station's prompts without showing a dialog: which cameras an
 * announcement reaches, how an operator password is compared, and the message box and keypad
 * models. A keypad's show() clears the last answer and returns what the screen displays; confirm()
 * judges the typed text and returns a status, a message and the text for the field. Callers read
 * the answer from confirmed. The password and number keypads share one model but differ in
 * masking, in the point key and in how they treat an empty field.
 */
#include "station/core/Prompts.h"
#include "foundation/velkLogUnit.h"
#include "platform/text/Gbk.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

using Station::ConfirmStatus;
using Station::KeypadModel;

namespace {

// The operator password "123456" and its two stored forms.
const QString Typed = QStringLiteral("123456");
// Both stored forms are written out instead of computed, so a change in how the station derives
// them makes these tests fail.
const QString Once = QStringLiteral("e10adc3949ba59abbe56e057f20f883e");
const QString Twice = QStringLiteral("14e1b600b1fd579f47433b88e8d85291");

// Reads the default debug log back from disk, decoded as GBK, so tests can check what was really
// written.
QString debugLogText() {
    return TestSupport::readGbkFile(velkLogUnit::NamedLogPath(velkLogUnit::DefaultLogName));
}

} // namespace

// Lane 0 addresses both lanes, lane A's cameras first. An unknown lane gives an empty list, so its
// announcement reaches no camera instead of falling back to all of them.
TEST(AnnounceRouting, LanesReachTheirCameras) {
    EXPECT_EQ(Station::AnnounceCameraIds(0), QList<int>({1, 11, 2, 12}));
    EXPECT_EQ(Station::AnnounceCameraIds(1), QList<int>({1, 11}));
    EXPECT_EQ(Station::AnnounceCameraIds(2), QList<int>({2, 12}));
    EXPECT_TRUE(Station::AnnounceCameraIds(3).isEmpty());
    EXPECT_TRUE(Station::AnnounceCameraIds(-1).isEmpty());
}

// The setting is compared as trimmed text, not as a number: " 0 " turns the prompt off but "00"
// does not. An empty setting leaves the prompt on.
TEST(OperatorPassword, PromptIsOffOnlyForZero) {
    EXPECT_TRUE(Station::OperatorPasswordPromptOff(QStringLiteral("0")));
    EXPECT_TRUE(Station::OperatorPasswordPromptOff(QStringLiteral(" 0 ")));
    EXPECT_FALSE(Station::OperatorPasswordPromptOff(QString()));
    EXPECT_FALSE(Station::OperatorPasswordPromptOff(QStringLiteral("1")));
    EXPECT_FALSE(Station::OperatorPasswordPromptOff(QStringLiteral("00")));
}

TEST(OperatorPassword, BothStoredFormsMatchWithoutRegardToCase) {
    struct Case {
        QString typed;
        QString stored;
        bool matches;
    };
    // The stored value is trimmed and compared without regard to case. An empty stored value
    // matches nothing, not even an empty entry, so a station without a password cannot be
    // confirmed by leaving the field blank.
    const Case cases[] = {
        {Typed, Twice, true},           // the station's own form
        {Typed, Twice.toUpper(), true}, // digits in upper case
        {Typed, Once, true},            // the form the back-end settings form saves
        {Typed, Once.toUpper(), true},
        {Typed, QStringLiteral(" ") + Twice + QStringLiteral(" "), true},
        {QStringLiteral("123457"), Twice, false},
        {QStringLiteral("123457"), Once, false},
        {Typed, Typed, false}, // the password in clear is no stored form
        {Typed, QString(), false},
        {QString(), QString(), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Station::OperatorPasswordMatches(c.typed, c.stored), c.matches)
            << c.typed.toStdString() << " / " << c.stored.toStdString();
    }
}

TEST(MessageBoxModel, StartsAsDesignedAndShowingClearsTheAnswer) {
    Station::MessageBoxModel m;
    EXPECT_EQ(m.formTitle, "消息提示");
    EXPECT_EQ(m.messageText, "是否确认");
    m.answer(true);
    EXPECT_TRUE(m.confirmed);
    // The model can be shown repeatedly, so a yes from the previous showing must not count as the
    // answer to the next question.
    m.show();
    EXPECT_FALSE(m.confirmed);
    m.answer(true);
    m.answer(false); // "否" or Esc
    EXPECT_FALSE(m.confirmed);
}

TEST(PasswordKeypadModel, ShowsMaskedWithoutThePointKey) {
    KeypadModel m = KeypadModel::Password();
    // The number keypad shows checkValue as its preset, but here the same field holds the stored
    // password form. Setting it, along with a leftover yes, lets the checks below prove that
    // show() keeps the first out of the field and clears the second.
    m.checkValue = Twice;
    m.confirmed = true;
    const KeypadModel::Screen s = m.show();
    EXPECT_FALSE(m.confirmed);
    EXPECT_EQ(s.caption, "输入操作密码");
    EXPECT_EQ(s.label, "请输入 操作密码：");
    EXPECT_TRUE(s.masked);
    EXPECT_FALSE(s.pointKey);
    EXPECT_TRUE(s.text.isEmpty()); // the stored form never reaches the field
    EXPECT_EQ(m.keyFilterMode(), 2);
    EXPECT_TRUE(KeypadModel::refusesKey(QLatin1Char('-')));
    EXPECT_FALSE(KeypadModel::refusesKey(QLatin1Char('5')));
}

TEST(PasswordKeypadModel, DecimalsChooseTheFilterMode) {
    KeypadModel m = KeypadModel::Password();
    // The mode is the number of decimals plus 2, capped at 6: 0 gives 2, 3 gives 5, and both 4 and
    // 7 give 6.
    const std::pair<int, int> modes[] = {{0, 2}, {1, 3}, {2, 4}, {3, 5}, {4, 6}, {7, 6}};
    for (auto [decimals, mode] : modes) {
        m.decimals = decimals;
        EXPECT_EQ(m.keyFilterMode(), mode) << decimals;
    }
}

TEST(PasswordKeypadModel, ConfirmsOnlyAMatchingPassword) {
    struct Case {
        QString checkValue;
        QString typed;
        ConfirmStatus status;
        QString message;
    };
    // A blank entry is reported as Empty, before any comparison matters. A wrong password and a
    // missing stored form show the operator the same message, and only the status tells the two
    // apart.
    const Case cases[] = {
        {Twice, QString(), ConfirmStatus::Empty, QStringLiteral("操作密码 不能为空！")},
        {Twice, QStringLiteral("   "), ConfirmStatus::Empty, QStringLiteral("操作密码 不能为空！")},
        {Twice, QStringLiteral("654321"), ConfirmStatus::WrongPassword, QStringLiteral("操作密码 错误！")},
        {Twice.toUpper(), Typed, ConfirmStatus::Confirmed, QString()},
        {Twice, QStringLiteral(" 123456 "), ConfirmStatus::Confirmed, QString()},
        {Once, Typed, ConfirmStatus::Confirmed, QString()},
        {Once.toUpper(), Typed, ConfirmStatus::Confirmed, QString()},
        // Without a stored form nothing is accepted.
        {QString(), Typed, ConfirmStatus::NoPassword, QStringLiteral("操作密码 错误！")},
        {QStringLiteral("  "), Typed, ConfirmStatus::NoPassword, QStringLiteral("操作密码 错误！")},
    };
    for (const Case& c : cases) {
        // Each case gets its own model, so a confirmation from one row cannot carry over into the
        // next.
        KeypadModel m = KeypadModel::Password();
        m.checkValue = c.checkValue;
        m.show();
        const Station::ConfirmResult r = m.confirm(c.typed);
        EXPECT_EQ(r.status, c.status) << c.checkValue.toStdString() << " / " << c.typed.toStdString();
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(m.confirmed, r.ok());
        // Blanks are ignored for the comparison only: " 123456 " is confirmed, yet comes back with
        // its blanks.
        EXPECT_EQ(r.text, c.typed); // the field keeps what was typed
    }
}

TEST(PasswordKeypadModel, AWrongPasswordIsLoggedWithoutTheSecret) {
    KeypadModel m = KeypadModel::Password();
    m.checkValue = Twice;
    // The two attempts take different refusal paths, a wrong password and then no stored form.
    // Each uses its own digits, so a failure below shows which path wrote the typed text to the
    // log.
    EXPECT_FALSE(m.confirm(QStringLiteral("987123")).ok());
    m.checkValue.clear();
    EXPECT_FALSE(m.confirm(QStringLiteral("987124")).ok());
    const QString log = debugLogText();
    EXPECT_TRUE(log.contains(QStringLiteral("操作密码 错误！")));
    for (const QString& secret : {QStringLiteral("987123"), QStringLiteral("987124"), Twice, Once}) {
        EXPECT_FALSE(log.contains(secret)) << secret.toStdString();
    }
}

TEST(PasswordKeypadModel, EnterConfirmsAFilledField) {
    KeypadModel m = KeypadModel::Password();
    // Enter confirms on the password keypad only if something other than blanks was typed. On the
    // number keypad Enter does not confirm, even with a filled field.
    EXPECT_FALSE(m.enterConfirms(QStringLiteral("  ")));
    EXPECT_TRUE(m.enterConfirms(QStringLiteral("1")));
    EXPECT_FALSE(KeypadModel::Number().enterConfirms(QStringLiteral("1")));
}

TEST(NumberKeypadModel, ShowsThePresetOrTheDefault) {
    KeypadModel m = KeypadModel::Number();
    KeypadModel::Screen s = m.show();
    EXPECT_EQ(s.caption, "输入数字");
    EXPECT_EQ(s.label, "请输入 数字：");
    EXPECT_FALSE(s.masked);
    EXPECT_TRUE(s.pointKey);
    EXPECT_TRUE(s.text.isEmpty());
    // The number keypad starts in the highest filter mode, the one the password keypad reaches
    // with four or more decimals.
    EXPECT_EQ(m.keyFilterMode(), 6);

    // A preset in checkValue goes before defaultValue, and both are trimmed for display. The same
    // model is shown again after each change, so show() has to read its fields afresh every time.
    m.defaultValue = QStringLiteral(" 2.5 ");
    EXPECT_EQ(m.show().text, "2.5");
    m.checkValue = QStringLiteral(" 18.12 ");
    EXPECT_EQ(m.show().text, "18.12");
    m.formTitle = QStringLiteral("重量");
    EXPECT_EQ(m.show().caption, "重量");
}

TEST(NumberKeypadModel, EmptyBecomesZeroAndNegativeIsRefused) {
    struct Case {
        QString typed;
        ConfirmStatus status;
        QString text;
    };
    // An empty field is confirmed as "0", and that text is returned for the field. Other text
    // comes back unchanged, so a confirmed result may still hold blanks or something that is no
    // number, and whoever uses it must convert it accordingly. Only a value below zero is refused.
    const Case cases[] = {
        {QString(), ConfirmStatus::Confirmed, QStringLiteral("0")},
        {QStringLiteral("  "), ConfirmStatus::Confirmed, QStringLiteral("0")},
        {QStringLiteral("18.1234"), ConfirmStatus::Confirmed, QStringLiteral("18.1234")},
        {QStringLiteral(" 7 "), ConfirmStatus::Confirmed, QStringLiteral(" 7 ")}, // left as typed
        {QStringLiteral("abc"), ConfirmStatus::Confirmed, QStringLiteral("abc")}, // no number counts as 0
        {QStringLiteral("-0.5"), ConfirmStatus::Negative, QStringLiteral("-0.5")},
    };
    for (const Case& c : cases) {
        KeypadModel m = KeypadModel::Number();
        m.show();
        const Station::ConfirmResult r = m.confirm(c.typed);
        EXPECT_EQ(r.status, c.status) << c.typed.toStdString();
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(m.confirmed, r.ok());
        EXPECT_EQ(r.message, r.ok() ? QString() : QStringLiteral("重量 不能为空！"));
    }
}

TEST(KeypadModel, CancelAnswersNo) {
    KeypadModel m = KeypadModel::Number();
    ASSERT_TRUE(m.confirm(QStringLiteral("1")).ok());
    // Cancelling after a successful confirm withdraws the yes, so the last action decides the
    // answer.
    m.cancel();
    EXPECT_FALSE(m.confirmed);
}
