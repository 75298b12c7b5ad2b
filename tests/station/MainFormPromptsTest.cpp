/*
 * Drives the main screen's announcement and question calls and checks what comes out on the memo,
 * the speech engine, the LED screens and in the dialogs. The fixture freezes the clock, records
 * message box texts in a list, and builds the form before handing a fake SDK to the plate cameras.
 * Announcement tests open cameras first, then read back the frames the fake recorded. Dialog tests
 * must set up a ModalAnswer before the call that opens the dialog, because that call returns only
 * once the dialog has been answered.
 */
#include "backend/UnitOrvane.h"
#include "devices/UnitCarnoCamera.h"
#include "foundation/velkLogUnit.h"
#include "platform/clock/Clock.h"
#include "station/ui/UFrmChoiseMessage.h"
#include "station/ui/UFrmChoiseMessage3.h"
#include "station/ui/UFrmMain_orvane.h"
#include "station/ui/UFrmOKMessage.h"
#include "station/ui/UFrmPasswordUpdate.h"
#include "station/ui/UMyUtilsGrid.h"
#include "tests/fakes/FakePlateCameraSdk.h"
#include "tests/fakes/FakeSpeech.h"
#include "tests/station/DialogTesting.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>
#include <set>

using namespace DialogTesting;

namespace {

// Typed is tapped digit by digit on the keypad, while Twice is the stored form that
// AskOperatorPassword is given to compare with.
const QString Typed = QStringLiteral("123456");
const QString Twice = QStringLiteral("14e1b600b1fd579f47433b88e8d85291");

// The main screen with its plate cameras on a fake SDK.
class MainFormPrompts : public ::testing::Test {
protected:
    void SetUp() override {
        // The frozen time gives memo lines a known prefix: 2026-12-15 08:30:05 appears as
        // "26-12-15 08:30 ", without the seconds.
        Clock::setForTests([] { return QDateTime(QDate(2026, 12, 15), QTime(8, 30, 5)); });
        UMyUtils::SetMessageBoxHook([this](QWidget*, const QString& text, QMessageBox::Icon) { messages << text; });
    }
    void TearDown() override {
        // The form goes first, while the frozen clock and the message hook are still there for
        // anything its destructor does. The hook captures this fixture, so it must be removed
        // before the fixture dies.
        m_form.reset();
        Clock::setForTests({});
        UMyUtils::SetMessageBoxHook({});
        UnitOrvane::OVConfig_operatePWD.configName.clear();
        UnitOrvane::ReprintPwd = UnitOrvane::DefaultReprintPwd;
    }
    TFrmMain_orvane& create() {
        // Destroying the old form first matters: make_unique alone would build the new form while
        // the old one still lived. The new SDK also starts with an empty call record, so each
        // create() gives a clean LED history.
        m_form.reset();
        m_form = std::make_unique<TFrmMain_orvane>();
        sdk = std::make_shared<Fakes::FakePlateCameraSdk>();
        // Runs after the form's constructor, so the fake is the last SDK the cameras were given.
        UnitCarnoCamera::InitCarnoCameras(sdk);
        return *m_form;
    }
    // Opens the plate cameras of these ids.
    void openCameras(const std::set<int>& ids) {
        int n = 0;
        for (int id : ids) {
            ASSERT_TRUE(UnitCarnoCamera::CameraById(id)->OpenCamera(QStringLiteral("10.0.0.%1").arg(++n), nullptr));
        }
    }
    // The cameras that were sent an LED text frame, and the last text shown.
    std::set<int> ledCameras(QByteArray* lastFrame = nullptr) const {
        // A set drops repeats and order, so this tells which cameras were reached but not how
        // often. A recorded call carries just a handle, which is matched against the handles the
        // cameras hold now; call it while they are still open.
        std::set<int> ids;
        for (const auto& call : sdk->calls(QStringLiteral("serial"))) {
            for (int id : {1, 2, 3, 11, 12, 13}) {
                if (UnitCarnoCamera::CameraById(id)->handle.load() == call.handle) {
                    ids.insert(id);
                }
            }
            // Overwritten on each pass, so the caller ends up with the newest frame. With no
            // serial call at all the caller's array is left untouched.
            if (lastFrame) {
                *lastFrame = call.data;
            }
        }
        return ids;
    }
    // The newest memo entry stands first, so section 0 is the latest announcement.
    QString memoTop() const { return m_form->edt_memo->toPlainText().section(QLatin1Char('\n'), 0, 0); }

    FakeSpeech speech;
    std::shared_ptr<Fakes::FakePlateCameraSdk> sdk;
    QStringList messages;
    std::unique_ptr<TFrmMain_orvane> m_form;
};

} // namespace

// Runs nine lane and camera combinations, once with speech and once without, and expects the memo
// line in each of them. Missing speech or closed cameras must not make the announcement fail.
TEST_F(MainFormPrompts, AnnouncementsReachLogSpeechAndTheLanesOpenLedScreens) {
    struct Case {
        int lane;
        std::set<int> open;
        std::set<int> led;
    };
    const std::set<int> all{1, 11, 2, 12};
    // Lane 0 addresses both lanes, 1 means cameras 1 and 11, 2 means cameras 2 and 12, and 3
    // matches no screen. The last row shows that one open camera of a lane is enough: with just 11
    // open, just 11 gets the frame.
    const Case cases[] = {
        {0, all, {1, 11, 2, 12}}, {1, all, {1, 11}}, {2, all, {2, 12}}, {3, all, {}}, {0, {}, {}}, {1, {}, {}},
        {2, {1, 11}, {}}, // lane B's cameras closed: logged and spoken only
        {0, {1, 11}, {1, 11}},    {1, {11}, {11}},
    };
    for (bool speechReady : {true, false}) {
        // An empty reason lets the speech engine be created. It is set before create() so that the
        // new form already meets the chosen state, which voiceReady() then confirms.
        speech.failCreation(speechReady ? QString() : QStringLiteral("no audio device"));
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << "lane " << c.lane << ", speech " << speechReady);
            TFrmMain_orvane& form = create();
            ASSERT_EQ(form.voiceReady(), speechReady);
            openCameras(c.open);
            // The speech fake outlives the forms made in this loop and keeps its earlier
            // utterances, so the count is compared with this starting value and not with zero.
            const size_t spokenBefore = speech.utterances().size();
            const QString text = QStringLiteral("粤B70986请上磅");

            EXPECT_TRUE(form.AnnounceLane(text, c.lane));
            EXPECT_EQ(memoTop(), QStringLiteral("26-12-15 08:30 ") + text);
            const auto spoken = speech.utterances();
            if (speechReady) {
                ASSERT_EQ(spoken.size(), spokenBefore + 1);
                EXPECT_EQ(spoken.back().text, text);
                EXPECT_TRUE(spoken.back().async);
            } else {
                EXPECT_EQ(spoken.size(), spokenBefore);
            }
            QByteArray frame;
            EXPECT_EQ(ledCameras(&frame), c.led);
            if (!c.led.empty()) {
                EXPECT_EQ(frame, UnitCarnoCamera::BuildLedFrame(text, UnitCarnoCamera::LedTextCommand, 1));
            }
        }
    }
}

// The second text must purge the first from the speech engine, while the memo keeps both and the
// LED screen ends on the newer one.
TEST_F(MainFormPrompts, ANewAnnouncementCutsOffTheOneBeingSpoken) {
    TFrmMain_orvane& form = create();
    openCameras({1, 11});
    speech.setSpeaking(false);
    EXPECT_TRUE(form.AnnounceLane(QStringLiteral("地磅A上有车,请稍等排队中"), 1));
    speech.setSpeaking(true); // still speaking the first
    EXPECT_TRUE(form.AnnounceLane(QStringLiteral("粤B70986请上磅"), 1));

    const auto spoken = speech.utterances();
    // Guards the index below: with fewer than two utterances, size() - 2 would wrap around, as the
    // size is unsigned.
    ASSERT_GE(spoken.size(), 2u);
    const auto& first = spoken[spoken.size() - 2];
    const auto& second = spoken.back();
    EXPECT_EQ(first.text, "地磅A上有车,请稍等排队中");
    EXPECT_EQ(second.text, "粤B70986请上磅");
    EXPECT_EQ(first.purgesBefore, 0);
    EXPECT_EQ(second.purgesBefore, 1); // purged, then spoken
    EXPECT_EQ(speech.purges(), 1);
    const QStringList memo = form.edt_memo->toPlainText().split(QLatin1Char('\n'));
    EXPECT_TRUE(memo.at(0).endsWith(QStringLiteral("粤B70986请上磅")));
    EXPECT_TRUE(memo.at(1).endsWith(QStringLiteral("地磅A上有车,请稍等排队中")));
    QByteArray last;
    ledCameras(&last);
    EXPECT_EQ(last,
              UnitCarnoCamera::BuildLedFrame(QStringLiteral("粤B70986请上磅"), UnitCarnoCamera::LedTextCommand, 1));
}

// Only a configured "0", with or without blanks around it, skips the keypad. An empty value counts
// as switched on, so a setting that was never loaded still asks.
TEST_F(MainFormPrompts, OperatorPasswordIsAskedUnlessSwitchedOff) {
    enum class Answer { None, Right, Wrong, Esc };
    struct Case {
        QString operatePwd;
        Answer answer;
        bool result;
    };
    const Case cases[] = {
        {QStringLiteral("0"), Answer::None, true},
        {QStringLiteral(" 0 "), Answer::None, true},
        {QString(), Answer::Right, true},
        {QStringLiteral("1"), Answer::Right, true},
        {QStringLiteral("1"), Answer::Wrong, false},
        {QString(), Answer::Esc, false},
    };
    TFrmMain_orvane& form = create();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "operatePWD '" << c.operatePwd.toStdString() << "'");
        UnitOrvane::OVConfig_operatePWD.configName = c.operatePwd;
        messages.clear();
        // The callback runs inside the dialog's own event loop, before AskOperatorPassword
        // returns. In the Answer::None rows it must not run at all, which the dialog count of 0
        // proves.
        ModalAnswer answer([&](QDialog& d) {
            auto* keypad = qobject_cast<TFrmPasswordUpdate*>(&d);
            ASSERT_NE(keypad, nullptr);
            EXPECT_EQ(keypad->parentWidget(), &form);
            if (c.answer == Answer::Esc) {
                key(keypad->edt_tareWeigh, Qt::Key_Escape);
                return;
            }
            const QString typed = c.answer == Answer::Right ? Typed : QStringLiteral("111111");
            for (QChar digit : typed) {
                tap(keypad->digitKeys[digit.digitValue()]);
            }
            tap(keypad->BtnSave);
            // A wrong password reports the error and leaves the keypad open, so it has to be
            // closed by hand or the call would never return.
            if (c.answer == Answer::Wrong) {
                EXPECT_EQ(messages, QStringList({QStringLiteral("操作密码 错误！")}));
                tap(keypad->BtnClose);
            }
        });
        EXPECT_EQ(form.AskOperatorPassword(Twice), c.result);
        EXPECT_EQ(answer.dialogs(), c.answer == Answer::None ? 0 : 1);
        EXPECT_FALSE(answer.leftOpen());
    }
    // No typed password nor digest reaches the screen or the log.
    const QString log = TestSupport::readGbkFile(velkLogUnit::NamedLogPath(velkLogUnit::DefaultLogName));
    // Looked up after the whole table has run, so the right, wrong and cancelled entries are
    // covered together.
    for (const QString& secret : {Typed, QStringLiteral("111111"), Twice}) {
        EXPECT_FALSE(form.edt_memo->toPlainText().contains(secret));
        EXPECT_FALSE(log.contains(secret));
    }
}

// Each box is told apart by its class: the one-line question answered yes, the multi-line question
// left with Escape, which counts as no, and the plain notice.
TEST_F(MainFormPrompts, TheBoxesAnswerTheirQuestion) {
    TFrmMain_orvane& form = create();
    {
        ModalAnswer answer([&](QDialog& d) {
            auto* box = qobject_cast<TFrmChoiseMessage*>(&d);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->edt_msg->text(), "是否确认退出？");
            tap(box->BtnSave);
        });
        EXPECT_TRUE(form.AskYesNo(QStringLiteral("是否确认退出？")));
        EXPECT_EQ(answer.dialogs(), 1);
    }
    {
        ModalAnswer answer([&](QDialog& d) {
            auto* box = qobject_cast<TFrmChoiseMessage3*>(&d);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->edt_msg->toPlainText(), "第一行\n第二行");
            key(box->edt_msg, Qt::Key_Escape);
        });
        EXPECT_FALSE(form.AskYesNo3(QStringLiteral("第一行\n第二行")));
        EXPECT_EQ(answer.dialogs(), 1);
    }
    {
        // ShowOkMessage has no result to check, so the flag is copied out of the box's model
        // inside the callback, while the box is certain to exist.
        bool confirmed = false;
        ModalAnswer answer([&](QDialog& d) {
            auto* box = qobject_cast<TFrmOKMessage*>(&d);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->edt_msg->toPlainText(), "卡号未登记");
            tap(box->BtnSave);
            confirmed = box->model().confirmed;
        });
        form.ShowOkMessage(QStringLiteral("卡号未登记"));
        EXPECT_EQ(answer.dialogs(), 1);
        EXPECT_TRUE(confirmed);
    }
}
