// The main screen's hot keys and settings dialogs with the real dialogs,
// answered from inside their own event loops: the refusal while a truck is on
// a lane, the password, what a confirmed dialog writes and applies, and the
// reprint hot key.

#include "backend/UnitOrvane.h"
#include "devices/HDFileOperate.h"
#include "devices/UnitCarnoCamera.h"
#include "foundation/ProtectedText.h"
#include "foundation/UMyUtils.h"
#include "platform/clock/Clock.h"
#include "station/ui/UFrmConfig_carCamera.h"
#include "station/ui/UFrmConfig_orvane.h"
#include "station/ui/UFrmMain_orvane.h"
#include "station/ui/UFrmPasswordUpdate.h"
#include "station/ui/UFrmWeightUrl.h"
#include "station/ui/UMyUtilsGrid.h"
#include "tests/common/TestSupport.h"
#include "tests/fakes/FakeMonitorCameraSdk.h"
#include "tests/fakes/FakePlateCameraSdk.h"
#include "tests/fakes/FakeSpeech.h"
#include "tests/fakes/FakeWeighingBackend.h"
#include "tests/fakes/ModbusCoilServer.h"
#include "tests/station/DialogTesting.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

using namespace DialogTesting;

namespace {

const QString Typed = QStringLiteral("123456");
const QString Twice = QStringLiteral("14e1b600b1fd579f47433b88e8d85291"); // the stored form of Typed

// Runs the event loop until the condition holds and returns false when the shared limit runs out
// first, so callers wrap it in EXPECT_TRUE.
bool processUntil(const std::function<bool()>& done) { return TestSupport::processUntil(done, 8000); }

// Reads the file anew on each call, which lets a test take a copy before an action and compare it
// with the state afterwards.
QString layoutText() {
    return TestSupport::readGbkFile(TestSupport::programDir() + QStringLiteral("/bin/FormLayout.ini"));
}

// Holds a real form on fake devices. Tests queue dialog answers first, then press a hot key; the
// answers run nested inside that key press, and the results are read once it returns.
class MainFormSettings : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::setForTests([] { return QDateTime(QDate(2026, 12, 15), QTime(8, 30, 5)); });
        UMyUtils::SetMessageBoxHook([this](QWidget*, const QString& text, QMessageBox::Icon) { messages << text; });
        UnitOrvane::OVConfig_updateWeight.configName.clear();
        UnitOrvane::OVConfig_operatePWD.configName = QStringLiteral("0"); // the settings dialogs ask all the same
        // The monitor camera SDK is passed in as a factory, so a request for one gets a fake of
        // its own and no real device library is needed.
        MainFormDependencies deps;
        deps.monitorCameraSdk = [] {
            return std::unique_ptr<MonitorCam::MonitorCameraSdk>(std::make_unique<FakeMonitorCameraSdk>());
        };
        form = std::make_unique<TFrmMain_orvane>(deps);
        sdk = std::make_shared<Fakes::FakePlateCameraSdk>();
        UnitCarnoCamera::InitCarnoCameras(sdk);
        UnitOrvane::ReprintPwd = Twice; // as a back-end load hands it over (the form starts with the default one)
    }
    void TearDown() override {
        // The answers go before the form, since their callbacks capture this fixture and often
        // locals of the test body. After that the static settings are put back, because they would
        // otherwise carry over into the next test.
        answers.clear();
        form.reset();
        Clock::setForTests({});
        UMyUtils::SetMessageBoxHook({});
        UnitOrvane::ReprintPwd = UnitOrvane::DefaultReprintPwd;
        UnitOrvane::OVConfig_updateWeight.configName.clear();
        UnitOrvane::OVConfig_operatePWD.configName.clear();
        UnitOrvane::Loadometer = TOVBaseLoadometer();
    }

    // The next modal dialog gets this answer.
    ModalAnswer& answerNext(std::function<void(QDialog&)> answer) {
        // The vector may reallocate when a callback queues another answer, but it moves just the
        // pointers. The ModalAnswer now running and the reference returned here stay valid until
        // answers.clear().
        answers.push_back(std::make_unique<ModalAnswer>(std::move(answer)));
        return *answers.back();
    }
    // The keypad gets the password; the dialog after it gets `then`.
    void passwordThen(std::function<void(QDialog&)> then, const QString& typed = Typed) {
        // The lambda is mutable because it moves `then` out, which makes it good for one keypad
        // only. Queue another passwordThen for the next key press.
        answerNext([this, typed, then = std::move(then)](QDialog& d) mutable {
            auto* keypad = qobject_cast<TFrmPasswordUpdate*>(&d);
            ASSERT_NE(keypad, nullptr) << d.metaObject()->className();
            ++keypads;
            // The follow-up answer is set up while the keypad is still open: the settings dialog
            // opens within the same key press, so the test body gets no chance to do it in
            // between. An empty `then` means that no second dialog is expected.
            if (then) {
                answerNext(std::move(then));
            }
            for (QChar digit : typed) {
                tap(keypad->digitKeys[digit.digitValue()]);
            }
            tap(keypad->BtnSave);
            // An accepted password has closed the keypad by now. If it is still visible the
            // password was refused, and without this tap its event loop would keep the test
            // waiting.
            if (keypad->isVisible()) {
                tap(keypad->BtnClose); // a wrong password: give up
            }
        });
    }
    void pressCtrl(int key) {
        // FormKeyDown is called directly, without going through Qt's event delivery, so no focus
        // or visible window is needed. It takes the key as a variable, hence the local copy.
        int k = key;
        form->FormKeyDown(k, Qt::ControlModifier);
    }
    int dialogsAnswered() const {
        // Sums over the answers still held, so the total starts again from zero after
        // answers.clear(). A password followed by its settings dialog counts as 2.
        int n = 0;
        for (const auto& a : answers) {
            n += a->dialogs();
        }
        return n;
    }
    QString memoTop() const { return form->edt_memo->toPlainText().section(QLatin1Char('\n'), 0, 0); }
    // The plate cameras sent an LED text frame, in order.
    std::vector<int> ledCameras() const {
        // A vector keeps order and repeats, so a comparison with {1, 11, 2, 12} also fails if a
        // screen gets the text twice or lane B comes first.
        std::vector<int> ids;
        for (const auto& call : sdk->calls(QStringLiteral("serial"))) {
            for (int id : {1, 2, 11, 12}) {
                if (UnitCarnoCamera::CameraById(id)->handle.load() == call.handle) {
                    ids.push_back(id);
                }
            }
        }
        return ids;
    }
    void openCameras(std::initializer_list<int> ids) {
        // The counter gives the cameras different addresses, in the order in which the ids are
        // listed.
        int n = 0;
        for (int id : ids) {
            ASSERT_TRUE(UnitCarnoCamera::CameraById(id)->OpenCamera(QStringLiteral("10.0.0.%1").arg(++n), nullptr));
        }
    }

    FakeSpeech speech;
    std::shared_ptr<Fakes::FakePlateCameraSdk> sdk;
    std::unique_ptr<TFrmMain_orvane> form;
    std::vector<std::unique_ptr<ModalAnswer>> answers;
    QStringList messages;
    // Counts just the keypads answered through passwordThen; one answered by a bare answerNext
    // shows up in dialogsAnswered() alone.
    int keypads = 0;
};

} // namespace

// Tries both lanes with each of the three settings keys. One admitted plate on either lane is
// enough for a refusal, and the refusal comes before the password is asked.
TEST_F(MainFormSettings, ATruckOnEitherLaneRefusesTheDialogsWithoutAPassword) {
    openCameras({1, 11, 2, 12});
    for (int lane : {1, 2}) {
        for (int key : {Qt::Key_Q, Qt::Key_W, Qt::Key_T}) {
            SCOPED_TRACE(::testing::Message() << "lane " << lane << " key " << key);
            form->core().lane(lane).admittedPlate = QStringLiteral("闽B70986");
            sdk->clearCalls();
            // This answer should stay unused. It is there so that a dialog opened against the rule
            // is rejected and counted, and does not block the run.
            ModalAnswer& keypad = answerNext([](QDialog& d) { d.reject(); });
            pressCtrl(key);
            // Gives a dialog that was merely posted to the event loop the chance to open before
            // the count is read.
            QCoreApplication::processEvents();
            EXPECT_EQ(keypad.dialogs(), 0);
            EXPECT_EQ(memoTop(), QStringLiteral("26-12-15 08:30 地磅上有车牌号,不能改配置"));
            EXPECT_EQ(ledCameras(), std::vector<int>({1, 11, 2, 12})); // both lanes' screens
            // Frees the lane for the next round. Clearing the answers ends the life of the object
            // behind `keypad`, so that reference must not be used below this point.
            form->core().lane(lane).admittedPlate.clear();
            answers.clear();
        }
    }
}

// Neither a refused password nor Escape may lead on to a settings dialog, and the layout file must
// stay as it was.
TEST_F(MainFormSettings, AWrongOrCancelledPasswordOpensNothing) {
    const QString before = layoutText();
    passwordThen({}, QStringLiteral("111111"));
    pressCtrl(Qt::Key_Q);
    EXPECT_EQ(keypads, 1);
    // One dialog in total, the keypad itself, shows that no settings dialog followed it.
    EXPECT_EQ(dialogsAnswered(), 1);
    EXPECT_EQ(messages, QStringList{QStringLiteral("操作密码 错误！")});

    answerNext([](QDialog& d) { key(&d, Qt::Key_Escape); });
    pressCtrl(Qt::Key_W);
    // The first answer is still held, so 2 means one keypad for Ctrl+Q and one for Ctrl+W.
    EXPECT_EQ(dialogsAnswered(), 2);
    EXPECT_EQ(layoutText(), before);
}

// Follows a confirmed device dialog from its fields to the layout file, the running settings, the
// PLC connection and the timers, with both lanes free so that it takes effect at once.
TEST_F(MainFormSettings, ConfirmedDevicesAreWrittenAndAppliedWithoutTouchingTheLanes) {
    ModbusCoilServer plcServer(TPLC_XinJe::AreaX, 16);
    ASSERT_TRUE(plcServer.listening());
    // The port comes from the local server, and the dialog is expected to pick up the same one
    // from the form's PLC.
    form->plc()->setPort(plcServer.port());
    Station::Lane& a = form->laneA();
    // A waiting plate is not an admitted one: it does not block the dialog, and it must still be
    // there after the settings have been applied.
    a.waitingPlate = QStringLiteral("闽A9");
    // Starts as false so that the ticked box makes a visible change. The choice is expected in the
    // running settings but not in the layout file.
    form->core().excelOut = false;

    passwordThen([&](QDialog& d) {
        auto* dialog = qobject_cast<TFrmConfig_carCamera*>(&d);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->plcPort, plcServer.port());
        EXPECT_EQ(dialog->logoUrl, UnitOrvane::ResolveUrl(QStringLiteral("logo.jpg")));
        dialog->edt_rasterIp->setText(QStringLiteral("127.0.0.1"));
        // 200 goes in, but 300 is expected both in the file and as the interval of weightTimer:
        // the value is raised before it is stored.
        dialog->edt_weightIPRate->setText(QStringLiteral("200"));
        dialog->lane(1).interval->setText(QStringLiteral("6000"));
        // Lane 2's left monitor ends up as Cameras[2] in the camera data, and its screen choice as
        // the BMIDSCREEN key.
        dialog->lane(2).cameras[Station::LeftMonitor].address->setText(QStringLiteral("192.168.0.33"));
        dialog->lane(2).cameras[Station::LeftMonitor].screen->setCurrentIndex(3);
        dialog->ckb_printExcel->setChecked(true);
        tap(dialog->BtnSave);
    });
    pressCtrl(Qt::Key_Q);
    EXPECT_EQ(dialogsAnswered(), 2);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(' ').toStdString();

    const QString file = layoutText();
    EXPECT_TRUE(file.contains(QStringLiteral("RASTERIP=127.0.0.1\r\n")));
    EXPECT_TRUE(file.contains(QStringLiteral("WEIGHTIPRATE=300\r\n")));
    EXPECT_TRUE(file.contains(QStringLiteral("AINTERVAL=6000\r\n")));
    EXPECT_TRUE(file.contains(QStringLiteral("BMIDSCREEN=3\r\n")));
    EXPECT_FALSE(file.contains(QStringLiteral("EXCELOUT")));
    EXPECT_TRUE(form->core().excelOut);
    // Stops the test here if the camera data was never created, since the next line dereferences
    // it.
    ASSERT_NE(HDFileOperate::HDCamerasData, nullptr);
    EXPECT_EQ(HDFileOperate::HDCamerasData->Cameras[2].IP, "192.168.0.33");

    // Reconnected with reason 0: the PLC on its new address; the four intervals.
    EXPECT_TRUE(form->plc()->connected());
    EXPECT_EQ(form->plc()->host(), "127.0.0.1");
    // The server counts the connection on its own thread.
    EXPECT_TRUE(processUntil([&] { return plcServer.connections() >= 1; }));
    EXPECT_EQ(form->weightTimer->interval(), 300);
    EXPECT_EQ(form->rasterTimer->interval(), 800);
    // The 6000 typed for lane 1 drives the input timer; the output timer shows 10000, which this
    // test never entered.
    EXPECT_EQ(form->inputTimer->interval(), 6000);
    EXPECT_EQ(form->outputTimer->interval(), 10000);
    EXPECT_EQ(a.waitingPlate, "闽A9");
    // An idle timer means that nothing is left waiting for a free lane.
    EXPECT_FALSE(form->settingsApplyTimer->isActive());
}

// Saving and applying are separate steps. With a truck on a lane the file is written straight
// away, but the running settings and the PLC stay as they are until the lane is empty.
TEST_F(MainFormSettings, DevicesConfirmedWhileATruckCameAreAppliedOnceTheLanesAreFree) {
    ModbusCoilServer plcServer(TPLC_XinJe::AreaX, 16);
    form->plc()->setPort(plcServer.port());
    // Emptied so that the later checks can tell saved from applied: it stays empty while the truck
    // is there and takes the new address afterwards.
    form->core().settings.rasterIP.clear();
    passwordThen([&](QDialog& d) {
        auto* dialog = qobject_cast<TFrmConfig_carCamera*>(&d);
        ASSERT_NE(dialog, nullptr);
        dialog->edt_rasterIp->setText(QStringLiteral("127.0.0.1"));
        // The plate is set after the lane check and the password have passed but before the save,
        // so the refusal at the key press cannot catch it and the save has to look at the lanes
        // again.
        form->laneA().admittedPlate = QStringLiteral("闽A12345"); // admitted while the dialog is open
        tap(dialog->BtnSave);
    });
    pressCtrl(Qt::Key_Q);
    EXPECT_TRUE(layoutText().contains(QStringLiteral("RASTERIP=127.0.0.1\r\n")));
    EXPECT_EQ(memoTop(), QStringLiteral("26-12-15 08:30 配置已保存,等待地磅空闲后生效"));
    EXPECT_TRUE(form->core().settings.rasterIP.isEmpty()); // saved, not yet what the lanes read
    EXPECT_FALSE(form->plc()->connected());
    EXPECT_EQ(plcServer.connections(), 0);
    EXPECT_TRUE(form->settingsApplyTimer->isActive());

    form->laneA().admittedPlate.clear(); // the truck has left
    // The timer is the sign of pending settings: active while they wait, stopped once a free
    // station let them be applied. The PLC checks below rely on that order.
    EXPECT_TRUE(processUntil([&] { return !form->settingsApplyTimer->isActive(); }));
    EXPECT_TRUE(form->plc()->connected());
    EXPECT_EQ(form->plc()->host(), "127.0.0.1");
    EXPECT_EQ(form->core().settings.rasterIP, "127.0.0.1");
}

// Ctrl+E asks for the password only when the back end's value is "0"; with "1" or an empty value
// the key does nothing.
TEST_F(MainFormSettings, CtrlEShowsTheTestButtonOnlyWhenTheBackendSwitchedItOff) {
    struct Case {
        const char* updateWeight;
        bool asks;
    };
    // The "0" case has to come last: it leaves the button shown, which the cases before it expect
    // to be hidden and the check after the loop expects to be visible.
    for (const Case& c : {Case{"1", false}, Case{"", false}, Case{"0", true}}) {
        SCOPED_TRACE(c.updateWeight);
        UnitOrvane::OVConfig_updateWeight.configName = QString::fromUtf8(c.updateWeight);
        keypads = 0;
        answers.clear();
        // Queued in all three cases, so a keypad that opens when it should not is answered and
        // counted instead of blocking.
        passwordThen({});
        pressCtrl(Qt::Key_E);
        QCoreApplication::processEvents();
        EXPECT_EQ(keypads, c.asks ? 1 : 0);
        // isHidden() is used because the form is never shown here: isVisible() would be false for
        // its children whatever their own state.
        EXPECT_EQ(!form->BtnTestA->isHidden(), c.asks);
        EXPECT_TRUE(form->BtnTestB->isHidden());
        EXPECT_TRUE(form->BtnG->isHidden());
    }
    form->ShowStationState(); // stays until the next back-end load decides
    EXPECT_FALSE(form->BtnTestA->isHidden());
}

TEST_F(MainFormSettings, CtrlPReprintsTheLanesThatHoldATruckLaneAFirst) {
    openCameras({1, 11, 2, 12});
    struct Case {
        bool a;
        bool b;
        std::vector<int> led; // "未过磅,无法补打" on the lanes reprinted, in order
    };
    const Case cases[] = {
        {true, true, {1, 11, 2, 12}}, {true, false, {1, 11}}, {false, true, {2, 12}}, {false, false, {}}};
    // An empty plate stands for a free lane. The cameras stay open throughout, so the frames show
    // just which lanes were reprinted and in what order.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << c.b);
        form->laneA().admittedPlate = c.a ? QStringLiteral("闽A1") : QString();
        form->laneB().admittedPlate = c.b ? QStringLiteral("闽B2") : QString();
        sdk->clearCalls();
        pressCtrl(Qt::Key_P);
        EXPECT_EQ(ledCameras(), c.led);
        // With both lanes free nothing new is written, and the memo still shows the line of the
        // case before, so there is nothing to compare.
        if (!c.led.empty()) {
            EXPECT_EQ(memoTop(), QStringLiteral("26-12-15 08:30 未过磅,无法补打"));
        }
    }
    sdk->clearCalls();
    int key = Qt::Key_P;
    form->FormKeyDown(key, Qt::NoModifier); // without Ctrl nothing
    EXPECT_TRUE(ledCameras().empty());
    EXPECT_EQ(key, Qt::Key_P); // never consumed
}

// Sends real key events to the focused field, unlike pressCtrl, to check that the form sees the
// key before the field does and acts on it a single time.
TEST_F(MainFormSettings, AKeyTypedInAFieldReachesTheFormFirstAndOnce) {
    // The window must be shown and the field focused first, as the events below go to
    // QApplication::focusWidget(), which is null without a focus.
    form->show();
    QCoreApplication::processEvents();
    form->activateWindow();
    form->edt_inputPlate->setFocus();
    QCoreApplication::processEvents();
    ModalAnswer& keypad = answerNext([](QDialog& d) { key(&d, Qt::Key_Escape); });
    QKeyEvent plain(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, QStringLiteral("q"));
    QCoreApplication::sendEvent(QApplication::focusWidget(), &plain);
    QKeyEvent ctrlQ(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier);
    QCoreApplication::sendEvent(QApplication::focusWidget(), &ctrlQ);
    // The keypad may open after sendEvent has returned, so its dialog is waited for. The extra
    // round of events that follows would let a second keypad appear, and the count must still be
    // 1.
    EXPECT_TRUE(processUntil([&] { return keypad.dialogs() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(keypad.dialogs(), 1);
    EXPECT_FALSE(keypad.leftOpen());
    // A lone "q" also shows that Ctrl+Q left no character in the field.
    EXPECT_EQ(form->edt_inputPlate->text(), "q"); // the plain key went on to the field
    form->setCanClose(true);
    form->close();
}

// The new address counts only after a login there succeeds: a dead address leaves the client and
// the file alone, a working one is stored and triggers a back-end load.
TEST_F(MainFormSettings, TheAddressChooserLogsInBeforeTheScreenTakesTheAddress) {
    FakeWeighingBackend backend;
    UnitOrvane::ReprintPwd = Twice; // the fake resets the client's state
    const QString oldUrl = UnitOrvane::PlatformUrl;
    // The server lives just for this block. Its port number is kept after it has closed, which
    // gives an address where nothing answers.
    int dead = 0;
    {
        FakeHttpServer gone;
        dead = gone.port();
    }
    passwordThen([&](QDialog& d) {
        auto* chooser = qobject_cast<TFrmWeightUrl*>(&d);
        ASSERT_NE(chooser, nullptr);
        EXPECT_EQ(chooser->edt_currentUrl->text(), oldUrl);
        EXPECT_EQ(chooser->lbl_currentUrl->text(), "内网地址");
        ASSERT_EQ(chooser->urlButtons.size(), 4u);
        tap(chooser->urlButtons[3]);
        EXPECT_EQ(chooser->edt_newUrl->text(), "http://127.0.0.1:26000/");
        // The preset button fills in the new address, then the model is set directly to aim the
        // login at the dead port.
        chooser->model().newUrl = QStringLiteral("http://127.0.0.1:%1/").arg(dead);
        tap(chooser->BtnSave);
        EXPECT_TRUE(chooser->isVisible()); // the chooser stays open
        // The failed login left the chooser open, so it has to be closed here for the key press to
        // return.
        tap(chooser->BtnClose);
    });
    // The answer queued above has not run yet, so this is still the file from before the attempt.
    const QString before = layoutText();
    pressCtrl(Qt::Key_T);
    EXPECT_EQ(messages, QStringList{QStringLiteral("登录错误，账号或密码错误【或网络不通】")});
    EXPECT_EQ(UnitOrvane::PlatformUrl, oldUrl);
    EXPECT_EQ(layoutText(), before);

    FakeHttpServer other;
    // A login answer is all this server is given, and that is enough for the address to be
    // accepted.
    other.on("/api/sys/login", FakeWeighingBackend::loginAnswer());
    messages.clear();
    passwordThen([&](QDialog& d) {
        auto* chooser = qobject_cast<TFrmWeightUrl*>(&d);
        ASSERT_NE(chooser, nullptr);
        chooser->model().newUrl = other.url();
        // No closing tap is needed this time: a successful login ends the chooser by itself.
        tap(chooser->BtnSave);
    });
    pressCtrl(Qt::Key_T);
    EXPECT_EQ(messages, QStringList{QStringLiteral("登录成功")});
    EXPECT_EQ(UnitOrvane::PlatformUrl, other.url());
    EXPECT_TRUE(layoutText().contains(QStringLiteral("OV_PLATFORMURL=") + other.url() + QStringLiteral("\r\n")));
    EXPECT_EQ(other.count("/api/sys/base/getBaseLoadometerDeliver"), 1); // the back-end load ran
}

// Runs the same steps twice, once left with Cancel and once with Finish. Both log in with the new
// password, but only Finish may change the client, write the file and load from the back end.
TEST_F(MainFormSettings, TheBackendFormRestoresOnCancelAndReloadsOnFinish) {
    FakeWeighingBackend backend;
    UnitOrvane::ReprintPwd = Twice; // the fake resets the client's state
    // Id and name are joined with a dash in the form's list, so "7" and "一厂" show as "7-一厂".
    UnitOrvane::LoginTissueId = QStringLiteral("7");
    UnitOrvane::LoginTissueName = QStringLiteral("一厂");
    const QString oldPassword = UnitOrvane::LoginPwd;
    const QString before = layoutText();
    // Shared by both runs: it types the new password on the server page, and BtnNext must log in
    // with it before the device page appears.
    const auto toDevicePage = [&](TFrmConfig_orvane& f) {
        EXPECT_EQ(f.RzPageControl1->currentWidget(), f.TabSheet_server);
        EXPECT_EQ(f.edt_loginTissue->currentText(), "7-一厂");
        f.edt_loginPwd->setText(QStringLiteral("654321"));
        tap(f.BtnNext);
        EXPECT_EQ(f.RzPageControl1->currentWidget(), f.TabSheet_device);
    };
    passwordThen([&](QDialog& d) {
        auto* f = qobject_cast<TFrmConfig_orvane*>(&d);
        ASSERT_NE(f, nullptr);
        toDevicePage(*f);
        EXPECT_EQ(UnitOrvane::LoginPwd, oldPassword); // the lanes keep their client while the form is open
        tap(f->BtnCancel2);
    });
    pressCtrl(Qt::Key_W);
    EXPECT_EQ(messages, QStringList{QStringLiteral("登录成功")});
    EXPECT_EQ(UnitOrvane::LoginPwd, oldPassword);
    EXPECT_EQ(layoutText(), before);
    // The login itself must not trigger a load. This zero is also the base for the final count, as
    // both runs use the same server.
    EXPECT_EQ(backend.server().count("/api/sys/base/getBaseLoadometerDeliver"), 0);

    passwordThen([&](QDialog& d) {
        auto* f = qobject_cast<TFrmConfig_orvane*>(&d);
        ASSERT_NE(f, nullptr);
        toDevicePage(*f);
        tap(f->BtnFinish);
    });
    pressCtrl(Qt::Key_W);
    QString stored;
    // A failed read stops the test here, because the checks below would otherwise judge an empty
    // string.
    ASSERT_TRUE(UMyUtils::FormIniValue(Station::SettingsSection, QStringLiteral("OV_LoginPwd"), stored, 0));
    EXPECT_TRUE(ProtectedText::isProtected(stored)); // never in the clear
    // What is protected in the file is the digest the client holds, not the password as typed, so
    // unprotecting it must give back LoginPwd exactly.
    EXPECT_EQ(ProtectedText::unprotect(stored), std::optional<QString>(UnitOrvane::LoginPwd));
    EXPECT_EQ(UnitOrvane::LoginPwd, QStringLiteral("c33367701511b4f6020ec61ded352059")); // MD5 of 654321
    // Still 1 after both runs: the load belongs to Finish and happened once.
    EXPECT_EQ(backend.server().count("/api/sys/base/getBaseLoadometerDeliver"), 1);
}
