// The main screen's staff buttons: the exit asks while either lane holds an
// unweighed truck, the list and the exit need the operator password, the
// picture test uploads Log/1.jpg to the fake back-end, and the version
// dialog's close ends the station only after the password and, while a lane
// holds a truck, the question.

#include "backend/UnitOrvane.h"
#include "devices/UnitCarnoCamera.h"
#include "foundation/velkToolUnit_image.h"
#include "platform/clock/Clock.h"
#include "station/ui/UFrmCementWeightList.h"
#include "station/ui/UFrmChoiseMessage.h"
#include "station/ui/UFrmChoiseMessage3.h"
#include "station/ui/UFrmMain_orvane.h"
#include "station/ui/UFrmOKMessage.h"
#include "station/ui/UFrmPasswordUpdate.h"
#include "station/ui/UFrmVersion.h"
#include "station/ui/UMyUtilsGrid.h"
#include "tests/fakes/FakePlateCameraSdk.h"
#include "tests/fakes/FakeShell.h"
#include "tests/fakes/FakeSpeech.h"
#include "tests/fakes/FakeWeighingBackend.h"
#include "tests/station/DialogTesting.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

using namespace DialogTesting;

namespace {

// Answers each modal dialog of type T as it comes (other dialogs are left
// alone), until destroyed.
template <typename T> class AnswerFor final {
public:
    // The timer has a zero interval, so it fires in the event loop that a modal dialog runs while
    // the code that opened it is still waiting. It is single-shot and restarted at the end of its
    // handler, so an answerer does not tick while its own answer runs. A dialog opened from inside
    // an answer therefore needs an answerer of its own.
    explicit AnswerFor(std::function<void(T&)> answer) : m_answer(std::move(answer)) {
        m_timer.setSingleShot(true);
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
            // The dialog has to be the active window before it is answered. The comparison with
            // m_last keeps a dialog that is still closing from being answered twice.
            if (dialog && dialog->isActiveWindow() && dialog != m_last) {
                m_last = dialog;
                ++m_count;
                // The answer may close and even delete the dialog, so it is looked at afterwards
                // through a guarded pointer.
                QPointer<T> guard(dialog);
                m_answer(*dialog);
                if (guard && guard->isVisible()) {
                    guard->reject(); // no test hangs on a dialog left open
                }
            }
            m_timer.start();
        });
        m_timer.start();
    }
    // Counts a dialog before its answer runs, so a dialog whose answer fails half way is counted
    // too.
    int count() const { return m_count; }

private:
    std::function<void(T&)> m_answer;
    QTimer m_timer;
    // Turns null when the dialog is deleted, so a later dialog at the same address still counts as
    // a new one.
    QPointer<T> m_last;
    int m_count = 0;
};

// Runs the real main form over fakes for speech, back-end, shell and camera SDK. Tests set the
// lanes and the password setting directly, then press the form's own buttons.
class StaffButtons : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::setForTests([] { return QDateTime(QDate(2026, 12, 15), QTime(10, 0, 0)); });
        UMyUtils::SetMessageBoxHook([](QWidget*, const QString&, QMessageBox::Icon) {});
        // With "0" the buttons work without the keypad. Tests about the password clear this value
        // after SetUp to bring the keypad up.
        UnitOrvane::OVConfig_operatePWD.configName = QStringLiteral("0");
        form = std::make_unique<TFrmMain_orvane>();
        UnitCarnoCamera::InitCarnoCameras(std::make_shared<Fakes::FakePlateCameraSdk>());
        // The settings the form read named another back-end.
        UnitOrvane::PlatformUrl = backend.server().url();
    }
    // The form goes first, while the fixed clock and the message hook are still in place. The rest
    // is static state that would otherwise leak into the next test.
    void TearDown() override {
        form.reset();
        Clock::setForTests({});
        UMyUtils::SetMessageBoxHook({});
        UnitOrvane::OVConfig_operatePWD.configName.clear();
        // A fresh record drops the address and version that VersionClose puts here.
        UnitOrvane::OVConfig_Download = UnitOrvane_BaseLoadometer_Config();
    }
    static TOVBaseConfig UnitOrvane_BaseLoadometer_Config() {
        TOVBaseConfig item;
        item.configNo = QStringLiteral("Download");
        return item;
    }
    // Sends the event straight to the label's centre, with no need for the real pointer. sendEvent
    // is synchronous, so a modal dialog opened by the double click has closed again when this
    // returns, and callers can check the outcome at once.
    void doubleClickMachineCode() {
        QLabel* label = form->edt_MachineCode;
        const QPointF at(label->width() / 2.0, label->height() / 2.0);
        QMouseEvent ev(QEvent::MouseButtonDblClick, at, label->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                       Qt::NoModifier);
        QApplication::sendEvent(label, &ev);
    }

    FakeSpeech speech;
    FakeWeighingBackend backend;
    FakeShell shell;
    // Declared after the fakes, so it would be destroyed before them even without the reset in
    // TearDown.
    std::unique_ptr<TFrmMain_orvane> form;
};

// Six phase pairs, each with a no and a yes, give twelve rounds. For example, "进场过磅" in lane A
// with a no must ask once and leave the form open, while the same pair with a yes must ask once
// and let it close.
TEST_F(StaffButtons, ExitAsksWhileEitherLaneHoldsAnUnweighedTruck) {
    struct Case {
        const char* phaseA;
        const char* phaseB;
        bool asks;
    };
    // An empty phase and "已完成" both count as free, and spaces around the phase do not matter. One
    // finished lane does not excuse the other, as the last row shows.
    const Case cases[] = {
        {"", "", false},
        {"进场过磅", "", true},
        {"", "出场过磅", true}, // lane B's truck counts as lane A's does
        {"已完成", "", false},
        {" 已完成 ", "已完成", false},
        {"已完成", "进场过磅", true},
    };
    for (const Case& c : cases) {
        for (bool confirm : {false, true}) {
            SCOPED_TRACE(::testing::Message() << c.phaseA << " / " << c.phaseB << (confirm ? " yes" : " no"));
            // The form is shared by the rounds, so a close allowed in one round has to be taken
            // back before the next.
            form->setCanClose(false);
            form->laneA().phase = QString::fromUtf8(c.phaseA);
            form->laneB().phase = QString::fromUtf8(c.phaseB);
            QStringList asked;
            // Must exist before the click below, which does not return until the question box has
            // been closed.
            AnswerFor<TFrmChoiseMessage> answer([&](TFrmChoiseMessage& box) {
                asked << box.model().messageText;
                tap(confirm ? box.BtnSave : box.BtnClose);
            });
            form->BtnClose->click();
            EXPECT_EQ(asked, c.asks ? QStringList{"未过磅,确定关闭吗？"} : QStringList{});
            // Closing is allowed when nothing had to be asked or when the answer was yes.
            EXPECT_EQ(form->FormCloseQuery(), !c.asks || confirm);
        }
    }
}

TEST_F(StaffButtons, ExitAndListNeedTheOperatorPassword) {
    // An empty setting, unlike the "0" from SetUp, makes the buttons ask for the password.
    UnitOrvane::OVConfig_operatePWD.configName.clear();
    int keypads = 0;
    AnswerFor<TFrmPasswordUpdate> refuse([&](TFrmPasswordUpdate& keypad) {
        ++keypads;
        tap(keypad.BtnClose);
    });
    AnswerFor<TFrmCementWeightList> lists([](TFrmCementWeightList& l) { l.reject(); });
    // With a truck in lane B the exit would go on to its question if the password did not stop it.
    // No answerer is set for that question, because it must not come.
    form->laneB().phase = QStringLiteral("进场过磅");
    form->BtnClose->click();
    form->BtnList->click();
    // One keypad for the exit and one for the list: a refusal at the first button does not settle
    // the second.
    EXPECT_EQ(keypads, 2);
    EXPECT_FALSE(form->FormCloseQuery()); // nothing else happened
    EXPECT_EQ(lists.count(), 0);
}

TEST_F(StaffButtons, TheListOpensModallyOverTheMainScreen) {
    // Set inside the answer, since the expectations there would pass unnoticed if the list never
    // opened.
    bool opened = false;
    AnswerFor<TFrmCementWeightList> lists([&](TFrmCementWeightList& l) {
        opened = true;
        EXPECT_EQ(l.parentWidget(), form.get());
        EXPECT_EQ(l.edt_loadometerNo->text(), UnitOrvane::Loadometer.loadometerNo);
        // Leaves by the list's own exit button, so that button is exercised as well; otherwise the
        // answerer would reject the dialog.
        l.SBtnExit->click();
    });
    form->BtnList->click();
    EXPECT_TRUE(opened);
    EXPECT_EQ(backend.server().count("/api/sys/printTime"), 1);
}

// The list as the station opens it over its full-screen window, on the two
// screens the station runs on: it fits the window, and every control of its
// top bar gets the room it needs and lies clear of its neighbours.
TEST_F(StaffButtons, TheListOpensWithATopBarThatIsUsableAtTheStationsSize) {
    for (const QSize station : {QSize(1366, 768), QSize(1920, 1080)}) {
        SCOPED_TRACE(::testing::Message() << station.width() << "x" << station.height());
        form->resize(station);
        // Faults are gathered by control name and compared once at the end, so one run reports
        // each crowded control instead of stopping at the first.
        QStringList faults;
        QSize opened;
        AnswerFor<TFrmCementWeightList> lists([&](TFrmCementWeightList& l) {
            opened = l.size();
            QWidget* top = l.findChild<QWidget*>(QStringLiteral("RzPanel1"));
            // A failed assertion here leaves just this lambda. The answerer then rejects the open
            // list, so the click below still returns.
            ASSERT_NE(top, nullptr);
            QList<QWidget*> controls;
            for (QWidget* w : top->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                // Hidden controls take no room on screen, so they are left out of the size and
                // overlap checks.
                if (w->isVisibleTo(&l)) {
                    controls << w;
                }
            }
            for (QWidget* w : controls) {
                const QString name = w->objectName().isEmpty() ? w->property("text").toString() : w->objectName();
                // A push button needs room for its caption; anything else what its style asks.
                const auto* button = qobject_cast<QPushButton*>(w);
                // The larger of two needs counts. A caption 60 pixels wide needs 76, unless the
                // button's own minimum width is greater still.
                const int need = std::max(w->minimumWidth(),
                                          button != nullptr ? w->fontMetrics().horizontalAdvance(button->text()) + 16
                                                            : w->minimumSizeHint().width());
                if (w->width() < need || w->height() < w->minimumSizeHint().height()) {
                    faults << name + QStringLiteral(" too small");
                }
                if (!top->rect().contains(w->geometry())) {
                    faults << name + QStringLiteral(" outside");
                }
                for (QWidget* other : controls) {
                    // Rectangles that merely touch do not intersect, so neighbours may stand edge
                    // to edge. An overlapping pair is reported twice, once under each name.
                    if (other != w && other->geometry().intersects(w->geometry())) {
                        faults << name + QStringLiteral(" overlaps");
                    }
                }
            }
            savePicture(&l, QStringLiteral("TFrmCementWeightList_%1x%2").arg(station.width()).arg(station.height()));
            l.reject();
        });
        form->BtnList->click();
        // Checked before the sizes, because opened stays unset if the list did not come up.
        ASSERT_EQ(lists.count(), 1);
        EXPECT_LE(opened.width(), station.width());
        EXPECT_LE(opened.height(), station.height());
        EXPECT_EQ(faults, QStringList());
    }
}

TEST_F(StaffButtons, PictureTestUploadsLog1JpgAndShowsTheAddress) {
    QStringList boxes;
    AnswerFor<TFrmOKMessage> ok([&](TFrmOKMessage& box) {
        boxes << box.model().messageText;
        tap(box.BtnSave);
    });
    // Without the picture: said so, and the empty upload gives no address.
    form->BtnImage->click();
    // The order matters: first the missing picture is reported, then the failed upload. The count
    // below shows that no upload request reached the back-end.
    EXPECT_EQ(boxes, (QStringList{"图片不存在！", "上传失败"}));
    EXPECT_EQ(backend.server().count("/api/sys/file/upload64Img"), 0);

    const QByteArray jpeg =
        QByteArray::fromBase64("/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAgGBgcGBQgHBwcJCQgKDBQNDAsLDBkSEw8U");
    ASSERT_TRUE(TestSupport::writeFile(TestSupport::programDir() + "/Log/1.jpg", jpeg));
    backend.server().on("/api/sys/file/upload64Img", R"({"code":0,"data":{"data":"http://10.0.0.9/image/1.jpg"}})");
    // Drops the two messages of the first press, so the second press is judged alone.
    boxes.clear();
    form->BtnImage->click();
    EXPECT_EQ(boxes, QStringList{"http://10.0.0.9/image/1.jpg"});
    QString sent;
    // The expected text comes from the same conversion tool, and its first 40 characters, which
    // stand for 30 bytes, must appear in the request body.
    velkToolUnit_image::ImageFileToBase64(TestSupport::programDir() + "/Log/1.jpg", false, false, 0, 0, sent);
    EXPECT_TRUE(backend.server().last("/api/sys/file/upload64Img").text().contains(sent.left(40)));
}

// Adds an update package that is already on disk, so the version dialog can get as far as asking
// to close the station.
class VersionClose : public StaffButtons {
protected:
    void SetUp() override {
        StaffButtons::SetUp();
        UnitOrvane::OVConfig_Download.configName = QStringLiteral("http://10.0.0.9/dl/");
        // The same version ends the package's file name below; the two must be changed together.
        UnitOrvane::OVConfig_Download.configValue3 = QStringLiteral("22.10.01");
        package = TestSupport::programDir() + "/qpegGamhfgf22.10.01.zip";
        ASSERT_TRUE(TestSupport::writeFile(package, "PK"));
    }
    // The package is removed here because it lies in the program directory, which outlives the
    // test.
    void TearDown() override {
        QFile::remove(package);
        StaffButtons::TearDown();
    }
    // The version dialog: 下载打开 finds the package, the operator agrees to close.
    void agreeInTheVersionDialog() {
        // The answerers are nested because the outer one is idle while its answer runs. The inner
        // one must be ready before the tap, which opens the agreement box, and must live until
        // that box has closed.
        AnswerFor<TFrmVersion> version([&](TFrmVersion& d) {
            AnswerFor<TFrmChoiseMessage3> agree([&](TFrmChoiseMessage3& box) {
                EXPECT_EQ(box.model().messageText, Station::CloseForUpdateText);
                tap(box.BtnSave);
            });
            tap(d.BtnDownload);
        });
        doubleClickMachineCode();
        EXPECT_EQ(version.count(), 1);
    }
    QString package;
};

// No lane holds a truck and the password is off, so the agreement alone is enough to let the form
// close.
TEST_F(VersionClose, TheStationEndsWhenTheLanesAreFree) {
    agreeInTheVersionDialog();
    EXPECT_TRUE(form->FormCloseQuery());
    ASSERT_EQ(shell.starts().size(), 1u); // the package shown in its folder
    EXPECT_EQ(shell.starts()[0].arguments, QStringList{TestSupport::programDir()});
}

// Lane B is held here by an admitted plate, with no phase set, so a plate alone is enough to bring
// the question.
TEST_F(VersionClose, WhileALaneHoldsATruckTheQuestionDecides) {
    for (bool confirm : {false, true}) {
        form->setCanClose(false);
        form->laneB().admittedPlate = QStringLiteral("粤B70986");
        QStringList asked;
        // Created outside the version dialog's answer, so it keeps ticking through the whole
        // exchange.
        AnswerFor<TFrmChoiseMessage> question([&](TFrmChoiseMessage& box) {
            asked << box.model().messageText;
            tap(confirm ? box.BtnSave : box.BtnClose);
        });
        agreeInTheVersionDialog();
        EXPECT_EQ(asked, QStringList{"未过磅,确定关闭吗？"});
        EXPECT_EQ(form->FormCloseQuery(), confirm);
    }
}

TEST_F(VersionClose, TheCloseNeedsThePassword) {
    UnitOrvane::OVConfig_operatePWD.configName.clear();
    int keypads = 0;
    AnswerFor<TFrmPasswordUpdate> refuse([&](TFrmPasswordUpdate& keypad) {
        ++keypads;
        tap(keypad.BtnClose);
    });
    // The refused password leaves the version dialog open with its close flag down, so the
    // answerer has to reject it. The keypad is handled by the separate answerer above, which goes
    // on ticking during the tap.
    AnswerFor<TFrmVersion> version([&](TFrmVersion& d) {
        tap(d.BtnDownload); // the password is refused: nothing shown, nothing asked
        EXPECT_FALSE(d.closeFlag());
    });
    doubleClickMachineCode();
    EXPECT_EQ(keypads, 1);
    EXPECT_FALSE(form->FormCloseQuery());
    EXPECT_TRUE(shell.starts().empty());
}

} // namespace
