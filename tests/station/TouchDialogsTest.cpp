/*
 * Drives the station's touch dialogs as an operator would: taps and key presses go in, and the
 * result code, the model, the texts, the size and the font are checked. The modal tests first
 * create a ModalAnswer with the steps and only then call exec(), which blocks until those steps
 * close the dialog; checks after exec() therefore see the final state. Complaints raised by the
 * keypads and keyboards do not open a box but land in the fixture's message list, through a hook
 * set before each test and removed after it.
 */
#include "station/ui/UFrmCarKeyboard.h"
#include "station/ui/UFrmCarKeyboardPC.h"
#include "station/ui/UFrmChoiseMessage.h"
#include "station/ui/UFrmChoiseMessage3.h"
#include "station/ui/UFrmOKMessage.h"
#include "station/ui/UFrmPasswordUpdate.h"
#include "station/ui/UFrmTareWeighUpdate.h"
#include "station/ui/UMyUtilsGrid.h"
#include "tests/common/TestSupport.h"
#include "tests/station/DialogTesting.h"

#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

using namespace DialogTesting;

namespace {

// Which font is found depends on the machine, so any of these families passes. The first two are
// the Latin and the Chinese name of the same font, since a system may report either.
const QStringList StationFamilies{QStringLiteral("SimSun"), QStringLiteral("宋体"), QStringLiteral("Noto Sans CJK SC"),
                                  QStringLiteral("WenQuanYi Micro Hei")};

// The widget is drawn in one of the station's CJK fonts at that size.
void expectStationFont(const QWidget* w, int pixelSize) {
    // QFontInfo tells which family was really matched, while font() only repeats what was asked
    // for. The family is checked on the former, the size on the latter.
    const QFontInfo info(w->font());
    EXPECT_TRUE(StationFamilies.contains(info.family())) << info.family().toStdString();
    // pixelSize() is -1 for a font whose size was set in points, so this also requires the size to
    // be set in pixels.
    EXPECT_EQ(w->font().pixelSize(), pixelSize) << w->objectName().toStdString();
}

// A button that took the focus on a tap would pull it away from the text field, and hardware keys
// typed next would miss the field.
void expectNoFocus(const QList<QPushButton*>& buttons) {
    for (const QPushButton* b : buttons) {
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus) << b->text().toStdString();
    }
}

// Message boxes of the keypads and keyboards are recorded instead of shown.
class TouchDialogs : public ::testing::Test {
protected:
    // The hook captures this fixture, so it must not outlive the test; TearDown replaces it with
    // an empty one.
    void SetUp() override {
        UMyUtils::SetMessageBoxHook([this](QWidget*, const QString& text, QMessageBox::Icon) { messages << text; });
    }
    void TearDown() override { UMyUtils::SetMessageBoxHook({}); }

    // Grows over the whole test and is compared as a complete list. A test that expects a second
    // message has to clear it first.
    QStringList messages;
};

} // namespace

TEST_F(TouchDialogs, MessageBoxesShowTheMessageAndAnswer) {
    // The yes/no box: one line, "是" confirms, Esc answers no.
    {
        TFrmChoiseMessage box;
        box.model().messageText = QStringLiteral("是否清除地磅A当前车辆？");
        // Has to exist before exec() is called, because exec() does not return until the steps
        // have closed the dialog.
        ModalAnswer answer([&](QDialog& d) {
            EXPECT_EQ(&d, &box);
            EXPECT_EQ(d.windowTitle(), "消息提示");
            EXPECT_EQ(box.edt_msg->text(), "是否清除地磅A当前车辆？");
            EXPECT_TRUE(box.edt_msg->hasFocus());
            EXPECT_TRUE(savePicture(&d, QStringLiteral("TFrmChoiseMessage")));
            key(box.edt_msg, Qt::Key_Escape);
        });
        EXPECT_EQ(box.exec(), QDialog::Rejected);
        EXPECT_EQ(answer.dialogs(), 1);
        EXPECT_FALSE(box.model().confirmed);
        EXPECT_EQ(box.size(), QSize(872, 414));
        expectStationFont(box.edt_msg, 60);
        EXPECT_EQ(box.BtnSave->text(), "是");
        EXPECT_EQ(box.BtnClose->text(), "否");
        expectNoFocus({box.BtnSave, box.BtnClose});

        // The same box is shown a second time. The first showing left confirmed false, so a true
        // value afterwards can only come from this tap.
        ModalAnswer yes([&](QDialog&) { tap(box.BtnSave); });
        box.exec();
        EXPECT_TRUE(box.model().confirmed);
    }
    // The larger yes/no box: several lines in full; "否" answers no.
    {
        TFrmChoiseMessage3 box;
        box.model().formTitle = QStringLiteral("版本更新");
        box.model().messageText = QStringLiteral("发现新版本 22.10.01\n是否现在更新？");
        ModalAnswer answer([&](QDialog& d) {
            EXPECT_EQ(d.windowTitle(), "版本更新");
            // The text holds a line break, so this comparison also shows that both lines arrive
            // unshortened.
            EXPECT_EQ(box.edt_msg->toPlainText(), box.model().messageText);
            EXPECT_TRUE(box.edt_msg->isReadOnly());
            EXPECT_TRUE(savePicture(&d, QStringLiteral("TFrmChoiseMessage3")));
            tap(box.BtnClose);
        });
        EXPECT_EQ(box.exec(), QDialog::Rejected);
        EXPECT_FALSE(box.model().confirmed);
        EXPECT_EQ(box.size(), QSize(1140, 464));
        expectStationFont(box.edt_msg, 60);
    }
    // The OK box: "否" hidden; a tap on the message text presses "确定".
    {
        TFrmOKMessage box;
        box.model().messageText = QStringLiteral("卡号 0012345678\n未绑定车辆");
        ModalAnswer answer([&](QDialog& d) {
            EXPECT_TRUE(box.BtnClose->isHidden());
            EXPECT_EQ(box.BtnSave->text(), "确定");
            EXPECT_TRUE(box.edt_msg->hasFocus());
            EXPECT_TRUE(savePicture(&d, QStringLiteral("TFrmOKMessage")));
            // A QPlainTextEdit is a scroll area and receives mouse events on its viewport, so the
            // tap goes there and not to the edit itself.
            tap(box.edt_msg->viewport());
        });
        EXPECT_EQ(box.exec(), QDialog::Accepted);
        EXPECT_TRUE(box.model().confirmed);
        EXPECT_EQ(box.size(), QSize(1142, 456));
    }
}

TEST_F(TouchDialogs, PasswordKeypadTypesThroughTheFilterAndChecksTheStoredForm) {
    TFrmPasswordUpdate keypad;
    // The model is given the digested form only; the typed text has to match it after the same
    // digesting.
    keypad.model().checkValue = QStringLiteral("14E1B600B1FD579F47433B88E8D85291"); // "123456", twice digested
    ModalAnswer answer([&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "输入操作密码");
        EXPECT_EQ(keypad.lbl_tareWeigh->text(), "请输入 操作密码：");
        EXPECT_TRUE(keypad.Sbtn_38->isHidden());
        EXPECT_EQ(keypad.edt_tareWeigh->echoMode(), QLineEdit::Password);
        ASSERT_TRUE(keypad.edt_tareWeigh->hasFocus());

        // On-screen keys reach the field and leave the focus there.
        for (int digit : {1, 2, 3, 4, 5, 7}) {
            // The last digit is wrong on purpose: 123457 must fail on the first save, and a single
            // backspace and a 6 then make it 123456.
            tap(keypad.digitKeys[digit]);
        }
        EXPECT_EQ(keypad.edt_tareWeigh->text(), "123457");
        EXPECT_TRUE(keypad.edt_tareWeigh->hasFocus());
        // Hardware keys meet the same filter: no sign, point or letter.
        key(keypad.edt_tareWeigh, Qt::Key_Minus, QStringLiteral("-"));
        key(keypad.edt_tareWeigh, Qt::Key_Period, QStringLiteral("."));
        key(keypad.edt_tareWeigh, Qt::Key_A, QStringLiteral("a"));
        EXPECT_EQ(keypad.edt_tareWeigh->text(), "123457");
        EXPECT_TRUE(savePicture(&d, QStringLiteral("TFrmPasswordUpdate")));

        tap(keypad.BtnSave); // wrong: stays open, keeps the text
        // The whole list is compared, so this also proves that the refused hardware keys above
        // raised no message.
        EXPECT_EQ(messages, QStringList({QStringLiteral("操作密码 错误！")}));
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(keypad.edt_tareWeigh->text(), "123457");

        // Takes off the 7 and leaves 12345 for the next tap to complete.
        tap(keypad.sbtn_back);
        tap(keypad.digitKeys[6]);
        EXPECT_EQ(keypad.edt_tareWeigh->text(), "123456");
        key(keypad.edt_tareWeigh, Qt::Key_Return, QStringLiteral("\r")); // Enter presses "确认"
    });
    EXPECT_EQ(keypad.exec(), QDialog::Accepted);
    // Catches a dialog that the steps did not manage to close themselves.
    EXPECT_FALSE(answer.leftOpen());
    EXPECT_TRUE(keypad.model().confirmed);
    EXPECT_EQ(keypad.size(), QSize(872, 589));
    expectStationFont(keypad.edt_tareWeigh, 60);
    EXPECT_EQ(keypad.digitKeys[0]->height(), 90);
    // Collects every push button below the keypad, including those that have no member of their
    // own used here.
    expectNoFocus(keypad.findChildren<QPushButton*>());

    // Empty, then Esc: not confirmed.
    messages.clear();
    ModalAnswer esc([&](QDialog&) {
        EXPECT_TRUE(keypad.edt_tareWeigh->text().isEmpty()); // showing empties the field
        tap(keypad.BtnSave);
        // An empty field gets its own text, different from the one for a wrong password, and the
        // keypad stays open, so it is Esc that ends it.
        EXPECT_EQ(messages, QStringList({QStringLiteral("操作密码 不能为空！")}));
        key(keypad.edt_tareWeigh, Qt::Key_Escape);
    });
    EXPECT_EQ(keypad.exec(), QDialog::Rejected);
    EXPECT_FALSE(keypad.model().confirmed);
}

// A key tapped before the window system has made the keypad the active window
// types into the keypad, never into the field of the window behind it.
TEST_F(TouchDialogs, KeypadKeysTypeIntoTheKeypadBeforeItIsTheActiveWindow) {
    // Stands for the form that opened the keypad. Its field has the focus, so misdirected keys
    // would show up there.
    QWidget behind;
    auto* card = new QLineEdit(&behind);
    behind.show();
    behind.activateWindow();
    card->setFocus();
    // Activation is asynchronous: the window system has to answer before the window is active and
    // its field has the focus, so events are processed until both hold.
    ASSERT_TRUE(TestSupport::processUntil([&] { return behind.isActiveWindow() && card->hasFocus(); }));

    TFrmPasswordUpdate keypad;
    keypad.show(); // made active only once the window system's events are handled
    // Guards the point of the test. Were the keypad active already, the taps below would prove
    // nothing about the time before activation.
    ASSERT_FALSE(keypad.isActiveWindow());
    for (int digit : {1, 2, 3}) {
        tap(keypad.digitKeys[digit]);
    }
    EXPECT_EQ(keypad.edt_tareWeigh->text(), "123");
    EXPECT_TRUE(card->text().isEmpty());
    // The keypad was opened with show() and not exec(), so no steps close it and the test does so
    // itself.
    keypad.reject();
}

TEST_F(TouchDialogs, NumberKeypadTakesFourDecimalsAndEmptyIsZero) {
    TFrmTareWeighUpdate keypad;
    // The title also begins the refusal message, as checked with the negative preset below.
    keypad.model().formTitle = QStringLiteral("重量");
    ModalAnswer answer([&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "重量");
        EXPECT_EQ(keypad.lbl_tareWeigh->text(), "请输入 数字：");
        // The decimal point key, hidden on the password keypad, is available here.
        EXPECT_FALSE(keypad.Sbtn_38->isHidden());
        EXPECT_EQ(keypad.edt_tareWeigh->echoMode(), QLineEdit::Normal);
        // Types 1 8 . 1 2 3 4 5. The first seven give 18.1234; the final 5 would be a fifth
        // decimal and is dropped.
        for (QPushButton* k : {keypad.digitKeys[1], keypad.digitKeys[8], keypad.Sbtn_38, keypad.digitKeys[1],
                               keypad.digitKeys[2], keypad.digitKeys[3], keypad.digitKeys[4], keypad.digitKeys[5]}) {
            tap(k);
        }
        EXPECT_EQ(keypad.edt_tareWeigh->text(), "18.1234"); // the fifth decimal is refused
        key(keypad.edt_tareWeigh, Qt::Key_Minus, QStringLiteral("-"));
        EXPECT_EQ(keypad.edt_tareWeigh->text(), "18.1234");
        EXPECT_TRUE(savePicture(&d, QStringLiteral("TFrmTareWeighUpdate")));
        tap(keypad.SpeedButton1); // "清除"
        EXPECT_TRUE(keypad.edt_tareWeigh->text().isEmpty());
        // Saving with nothing typed is accepted and turns the field into "0", which is checked
        // once exec() has returned.
        tap(keypad.BtnSave);
    });
    EXPECT_EQ(keypad.exec(), QDialog::Accepted);
    EXPECT_TRUE(keypad.model().confirmed);
    EXPECT_EQ(keypad.edt_tareWeigh->text(), "0");
    EXPECT_EQ(keypad.size(), QSize(697, 510));
    EXPECT_EQ(keypad.digitKeys[0]->height(), 65);

    // A negative preset is refused; Esc answers no.
    keypad.model().checkValue = QStringLiteral("-2");
    ModalAnswer negative([&](QDialog&) {
        // The preset reaches the field with its sign, although a typed minus was refused above:
        // the filter judges keys, not text that is set.
        EXPECT_EQ(keypad.edt_tareWeigh->text(), "-2");
        tap(keypad.BtnSave);
        // The list is not cleared in this test, so exactly one entry also means that the earlier
        // save of an empty field raised no message.
        EXPECT_EQ(messages, QStringList({QStringLiteral("重量 不能为空！")}));
        key(keypad.edt_tareWeigh, Qt::Key_Escape);
    });
    EXPECT_EQ(keypad.exec(), QDialog::Rejected);
    EXPECT_FALSE(keypad.model().confirmed);
}

TEST_F(TouchDialogs, PlateKeyboardsBuildAndCheckThePlate) {
    // Both keyboards are driven through their common base and must behave alike; only size and
    // picture name differ. The three arrays are read with the same index, so their order must
    // agree.
    std::unique_ptr<PlateKeyboardDialog> keyboards[] = {std::make_unique<TFrmCarKeyboardPC>(),
                                                        std::make_unique<TFrmCarKeyboard>()};
    const QSize sizes[] = {QSize(1264, 733), QSize(1695, 891)};
    const QString names[] = {QStringLiteral("TFrmCarKeyboardPC"), QStringLiteral("TFrmCarKeyboard")};
    for (int i = 0; i < 2; ++i) {
        PlateKeyboardDialog& kb = *keyboards[i];
        // The list is shared by both passes, and each pass expects exactly one message.
        messages.clear();
        EXPECT_EQ(kb.size(), sizes[i]);
        EXPECT_EQ(kb.windowTitle(), "车牌键盘");
        // An assertion and not an expectation, as the taps below rely on the keys being there.
        ASSERT_EQ(kb.keys.size(), 71);
        expectNoFocus(kb.keys);
        for (const QPushButton* k : kb.keys) {
            EXPECT_EQ(k->height(), 100);
        }
        expectStationFont(kb.edt_carNumber, 80);
        for (const char* province : {"京", "粤", "浙", "澳", "使"}) {
            EXPECT_NE(kb.key(QString::fromUtf8(province)), nullptr) << province;
        }
        EXPECT_EQ(kb.key(QStringLiteral("I")), nullptr); // "i" and "o" only
        EXPECT_EQ(kb.key(QStringLiteral("O")), nullptr);

        // The taps build on what the field holds, so it has to start empty.
        kb.edt_carNumber->clear();
        ModalAnswer answer([&](QDialog& d) {
            for (const char* k : {"B", "7", "粤"}) {
                // The province is tapped last but ends up in front: B, 7, 粤 gives 粤B7.
                tap(kb.key(QString::fromUtf8(k)));
            }
            EXPECT_EQ(kb.edt_carNumber->text(), "粤B7");
            // A plate has one province, so a second one replaces the first and leaves the rest
            // alone.
            tap(kb.key(QStringLiteral("浙")));
            EXPECT_EQ(kb.edt_carNumber->text(), "浙B7");
            // The key is labelled in lower case but types a capital I.
            tap(kb.key(QStringLiteral("i")));
            EXPECT_EQ(kb.edt_carNumber->text(), "浙B7I");
            EXPECT_TRUE(kb.edt_carNumber->hasFocus());
            // With only four characters, 浙B7I is refused and the keyboard stays open with its
            // text, so typing can go on.
            tap(kb.BtnYes);
            EXPECT_EQ(messages, QStringList({QStringLiteral("非法车牌号")}));
            for (const char* k : {"o", "1", "2"}) {
                // Adds O, 1 and 2 to reach the seven characters of 浙B7IO12, which the next tap on
                // the button accepts.
                tap(kb.key(QString::fromUtf8(k)));
            }
            EXPECT_TRUE(savePicture(&d, names[i]));
            tap(kb.BtnYes);
        });
        EXPECT_EQ(kb.exec(), QDialog::Accepted);
        EXPECT_TRUE(kb.model().confirmed);
        EXPECT_EQ(kb.edt_carNumber->text(), "浙B7IO12");

        ModalAnswer esc([&](QDialog&) {
            EXPECT_FALSE(kb.model().confirmed); // showing clears it
            key(kb.edt_carNumber, Qt::Key_Escape);
        });
        EXPECT_EQ(kb.exec(), QDialog::Rejected);
        EXPECT_FALSE(kb.model().confirmed);
    }
}
