// Each settings dialog shown offscreen: its controls, what its buttons do,
// and a picture of it (build/dialog-pictures/) with every control inside the
// dialog and large enough for its text.

#include "backend/UnitOrvane.h"
#include "platform/image/ImageCodec.h"
#include "station/ui/UFrmConfig_carCamera.h"
#include "station/ui/UFrmConfig_orvane.h"
#include "station/ui/UFrmLocalPrinter.h"
#include "station/ui/UFrmPasswordUpdate.h"
#include "station/ui/UFrmUrlTest.h"
#include "station/ui/UFrmWeightUrl.h"
#include "station/ui/UMyUtilsGrid.h"
#include "tests/fakes/FakeHttpServer.h"
#include "tests/fakes/FakeSpeech.h"
#include "tests/fakes/FakeWeighingBackend.h"
#include "tests/fakes/ModbusCoilServer.h"
#include "tests/station/DialogTesting.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

#include <set>

using namespace DialogTesting;

namespace {

// The controls that lie outside `area` or are smaller than they need to be
// for their text; the widgets in `beyond` (and their children) are left out.
QStringList cutOff(QWidget* dialog, const QRect& area, const std::set<QWidget*>& beyond = {}) {
    QStringList faults;
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
        // Asks for visibility relative to the dialog, so controls on a page that is not the
        // current one are passed over.
        if (!w->isVisibleTo(dialog)) {
            continue;
        }
        bool skipped = false;
        for (QWidget* b : beyond) {
            // The container itself counts as skipped along with what lies inside it, at any depth.
            skipped = skipped || w == b || b->isAncestorOf(w);
        }
        const bool text = qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) ||
                          qobject_cast<QComboBox*>(w) || qobject_cast<QLineEdit*>(w);
        // An editable list's own field is the list's to size.
        if (skipped || !text || qobject_cast<QComboBox*>(w->parentWidget())) {
            continue;
        }
        // Controls sit in nested panels, so their position is translated into the dialog's
        // coordinates before it is compared with the area.
        const QRect r(w->mapTo(dialog, QPoint(0, 0)), w->size());
        const QString name =
            w->objectName().isEmpty() ? QString::fromUtf8(w->metaObject()->className()) : w->objectName();
        if (!area.contains(r)) {
            faults << name + QStringLiteral(" outside");
        }
        // The smallest size the widget asks for with its present content and font. One control can
        // be reported twice, as outside and as too small.
        const QSize need = w->minimumSizeHint();
        if (w->width() < need.width() || w->height() < need.height()) {
            faults << name + QStringLiteral(" too small");
        }
    }
    return faults;
}

// The usual case: the visible surface of the dialog at its present size, with nothing left out.
QStringList cutOff(QWidget* dialog) {
    return cutOff(dialog, dialog->rect());
}

std::string png(const QColor& colour, int w = 240, int h = 120) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    const QByteArray bytes = ImageCodec::encodePng(image).bytes;
    // Built with an explicit length, because PNG data contains zero bytes and a string made from
    // the bare pointer would end at the first of them.
    return std::string(bytes.constData(), bytes.size());
}

bool waitForPage(TFrmUrlTest& window) {
    // Looked at first because the page may have come already. Its signal would then be in the past
    // and the loop below would run until its time limit.
    if (!window.shownKind().isEmpty()) {
        return true;
    }
    QEventLoop loop;
    QObject::connect(&window, &TFrmUrlTest::pageShown, &loop, &QEventLoop::quit);
    QTimer::singleShot(15000, &loop, &QEventLoop::quit); // the fetch's own time-outs end it sooner
    loop.exec();
    // Asks again instead of assuming success, so a run into the time limit gives false.
    return !window.shownKind().isEmpty();
}

Station::DevicesDialogFields filled() {
    // Starts from the defaults and sets values that the dialog shows as something else:
    // leftEnabled "4" appears as "出口向内", midEnabled "2" as "上传忽略", and rightScreen "4" of lane B
    // as "屏幕4".
    Station::StationSettings s;
    Station::ApplyDefaults(s);
    s.printCompany = QStringLiteral("示例水泥股份有限公司");
    s.inputPrinter = QStringLiteral("TicketPdf");
    s.weightIP = QStringLiteral("127.0.0.1");
    s.weightIPRate = QStringLiteral("700");
    s.rasterIP = QStringLiteral("192.168.1.88");
    s.postServerUrl = QStringLiteral("http://192.168.1.20:8080/card");
    s.a.enabled = true;
    s.a.caption = QStringLiteral("comm");
    s.a.leftIP = QStringLiteral("192.168.1.101");
    s.a.leftScreen = QStringLiteral("1");
    s.a.leftEnabled = QStringLiteral("4");
    s.a.midIP = QStringLiteral("192.168.1.111");
    s.a.midScreen = QStringLiteral("1");
    s.a.midEnabled = QStringLiteral("2");
    s.a.midRefresh = QStringLiteral("2");
    s.a.rasterEnabled = true;
    s.a.leftCurtainCaption = QStringLiteral("X0");
    s.a.rightCurtainCaption = QStringLiteral("X13");
    s.b.enabled = true;
    s.b.caption = QStringLiteral("comm2");
    s.b.rightIP = QStringLiteral("192.168.1.104");
    s.b.rightScreen = QStringLiteral("4");
    return Station::FillDevicesDialog(s, false);
}

// Message boxes are diverted for the length of a test: their texts are collected in messages and
// can be compared, instead of a box waiting for a click that no one makes.
class SettingsDialogsSmoke : public ::testing::Test {
protected:
    void SetUp() override {
        UMyUtils::SetMessageBoxHook([this](QWidget*, const QString& text, QMessageBox::Icon) { messages << text; });
    }
    // The hook holds a pointer to the fixture, so it has to go before the fixture does.
    void TearDown() override { UMyUtils::SetMessageBoxHook({}); }
    QStringList messages;
};

} // namespace

TEST_F(SettingsDialogsSmoke, DevicesDialog) {
    TFrmConfig_carCamera dialog;
    dialog.setFields(filled());
    // Set up before exec, because exec does not return until the dialog closes. The steps inside
    // run while the dialog is open.
    ModalAnswer answer([&](QDialog&) {
        EXPECT_EQ(dialog.windowTitle(), "系统设置");
        EXPECT_EQ(dialog.width(), dialog.initialWidth());
        EXPECT_EQ(dialog.findChild<QComboBox*>(QStringLiteral("cmbb_aLeftEnabled"))->currentText(), "出口向内");
        EXPECT_EQ(dialog.findChild<QComboBox*>(QStringLiteral("cmbb_aMidEnabled"))->currentText(), "上传忽略");
        EXPECT_EQ(dialog.findChild<QComboBox*>(QStringLiteral("cmbb_bRightScreen"))->currentText(), "屏幕4");
        EXPECT_EQ(dialog.curtainList(2)->currentText(), "X13");
        EXPECT_TRUE(dialog.edt_test->isHidden());
        // The address tests lie beyond the initial width.
        EXPECT_GE(dialog.BtnLogoTest->mapTo(&dialog, QPoint(0, 0)).x(), dialog.initialWidth());
        // The panel with the address tests is left out here, since it lies outside the dialog at
        // its initial width on purpose.
        EXPECT_EQ(cutOff(&dialog, dialog.rect(), {dialog.BtnLogoTest->parentWidget()}), QStringList());
        EXPECT_TRUE(savePicture(&dialog, QStringLiteral("TFrmConfig_carCamera")));
        // Widened by the button and 40 pixels more, the dialog shows the panel too, so the next
        // check runs with no exception.
        dialog.resize(dialog.initialWidth() + dialog.BtnLogoTest->width() + 40, dialog.height());
        // Lets the layout follow the new size before positions are measured.
        QCoreApplication::processEvents();
        EXPECT_EQ(cutOff(&dialog), QStringList());
        EXPECT_TRUE(savePicture(&dialog, QStringLiteral("TFrmConfig_carCamera_widened")));

        // The numeric fields take digits only.
        dialog.edt_weightIPRate->clear();
        dialog.edt_weightIPRate->setFocus();
        for (const QString& k : {QStringLiteral("-"), QStringLiteral("5"), QStringLiteral("a"), QStringLiteral("."),
                                 QStringLiteral("0")}) {
            // The field judges the typed text, so a key code of 0 is enough except for the minus.
            // Of "-", "5", "a", "." and "0" the two digits remain, giving "50".
            key(dialog.edt_weightIPRate, k == QStringLiteral("-") ? Qt::Key_Minus : 0, k);
        }
        EXPECT_EQ(dialog.edt_weightIPRate->text(), "50");

        // A refusal keeps the dialog open; the raised bound stays raised.
        dialog.edt_weightIp->setText(QStringLiteral("114.114.114.114"));
        tap(dialog.BtnSave);
        EXPECT_EQ(messages, QStringList{QStringLiteral("过磅服务 必须是局域网ip eg: 127.0.0.1")});
        EXPECT_TRUE(dialog.isVisible());
        // The 50 typed above was raised to 300 before the address was refused, and the refusal
        // does not take that back. The focus goes to the field at fault.
        EXPECT_EQ(dialog.edt_weightIPRate->text(), "300");
        EXPECT_TRUE(dialog.edt_weightIp->hasFocus());
        tap(dialog.BtnDefault);
        EXPECT_EQ(dialog.edt_weightIp->text(), "127.0.0.1");
        // The filled settings had both lanes enabled, so an unchecked box shows that the defaults
        // really replaced them.
        EXPECT_FALSE(dialog.lane(1).enabled->isChecked());
        // Ctrl+S confirms as "确认" does.
        QKeyEvent ctrlS(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier);
        QKeyEvent ctrlSUp(QEvent::KeyRelease, Qt::Key_S, Qt::ControlModifier);
        QApplication::sendEvent(dialog.edt_weightIp, &ctrlS);
        // The last step of the answer, so the closing and the confirmed flag checked after exec
        // are the work of Ctrl+S.
        QApplication::sendEvent(dialog.edt_weightIp, &ctrlSUp);
    });
    dialog.exec();
    EXPECT_EQ(answer.dialogs(), 1);
    EXPECT_FALSE(answer.leftOpen());
    EXPECT_TRUE(dialog.confirmed);
    EXPECT_EQ(dialog.fields().weightIPRate, "300");

    // Esc closes without confirming.
    TFrmConfig_carCamera again;
    // The key goes to an input field instead of the dialog itself, so Esc must work from wherever
    // the operator is typing.
    ModalAnswer esc([&](QDialog&) { key(again.edt_printCompany, Qt::Key_Escape); });
    again.exec();
    EXPECT_FALSE(esc.leftOpen());
    EXPECT_FALSE(again.confirmed);
}

TEST_F(SettingsDialogsSmoke, DevicesDialogPlcTestOnItsOwnConnection) {
    ModbusCoilServer plc(TPLC_XinJe::AreaX, 16);
    ASSERT_TRUE(plc.listening());
    plc.setCoil(TPLC_XinJe::AreaX + 1, true); // X1 on
    TFrmConfig_carCamera dialog;
    // Points the dialog at the port of the test server in place of its own default.
    dialog.plcPort = plc.port();
    // The blanks around the address are intended: the connection must succeed in spite of them.
    dialog.edt_rasterIp->setText(QStringLiteral(" 127.0.0.1 "));
    dialog.curtainList(1)->setCurrentText(QStringLiteral("X0"));
    dialog.curtainList(2)->setCurrentText(QStringLiteral("X1"));
    dialog.curtainList(4)->setCurrentText(QStringLiteral("X10"));
    // The inputs are read in the background and shown when they arrive.
    const auto test = [&] {
        dialog.BtnRasterClick();
        // Waits up to about ten seconds, 1000 rounds of 10 ms. Events have to be processed
        // meanwhile, because the result of the background read is delivered through them.
        for (int i = 0; i < 1000 && dialog.plcTestRunning(); ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
        // One more round for events that were still queued when the test stopped counting as
        // running.
        QCoreApplication::processEvents();
    };
    test();
    // One character per input, twelve in all; the second is X1, the coil switched on above.
    EXPECT_EQ(dialog.edt_test->text(), "010000000000");
    // Colours of the curtain lists after a test: blue for a chosen input that is off, red for one
    // that is on, and black for list 3, where no input was chosen.
    EXPECT_EQ(dialog.curtainList(1)->palette().color(QPalette::ButtonText), QColor(Qt::blue));
    EXPECT_EQ(dialog.curtainList(2)->palette().color(QPalette::ButtonText), QColor(Qt::red));
    EXPECT_EQ(dialog.curtainList(3)->palette().color(QPalette::ButtonText), QColor(Qt::black));
    EXPECT_EQ(dialog.curtainList(4)->palette().color(QPalette::ButtonText), QColor(Qt::blue));
    EXPECT_GE(plc.connections(), 1);

    // A silent PLC: connected, but no input comes back within the read bound.
    plc.setSilent(true);
    test();
    // Empty, so the digits of the previous run are not left standing as if they were a fresh
    // result.
    EXPECT_EQ(dialog.edt_test->text(), "");

    // No PLC: the hidden field says so.
    int port = 0;
    {
        // Opened merely to get a port number. At the end of the block the server is gone, so
        // nothing listens on that port any more.
        ModbusCoilServer gone(TPLC_XinJe::AreaX, 16);
        port = gone.port();
    }
    dialog.plcPort = port;
    test();
    EXPECT_EQ(dialog.edt_test->text(), "连上不网口PLC地址: 127.0.0.1");

    // An address with "http" or without a dot is not tested.
    const int connections = plc.connections();
    // Back to the server that does listen, so that the refusals below come from the address and
    // not from a dead port. The text "kept" would be overwritten by a test that ran.
    dialog.plcPort = plc.port();
    dialog.edt_test->setText(QStringLiteral("kept"));
    for (const QString& address : {QStringLiteral("http://127.0.0.1"), QStringLiteral("localhost")}) {
        dialog.edt_rasterIp->setText(address);
        dialog.BtnRasterClick();
        EXPECT_EQ(dialog.edt_test->text(), "kept");
    }
    EXPECT_EQ(plc.connections(), connections);
}

TEST_F(SettingsDialogsSmoke, DevicesDialogSpeechLogoAndPrinterTests) {
    FakeSpeech speech;
    TFrmConfig_carCamera dialog;
    dialog.BtnVoiceClick();
    EXPECT_EQ(speech.texts(), QStringList{QStringLiteral("正在测试文字转语音，请稍等")});
    EXPECT_TRUE(messages.isEmpty());
    // From now on the speech engine cannot be created, so the same button has to report the
    // failure in a message.
    speech.failCreation(QStringLiteral("no audio device"));
    dialog.BtnVoiceClick();
    EXPECT_EQ(messages, QStringList{QStringLiteral("文字转语音 播放失败")});

    messages.clear();
    dialog.BtnLogoTestClick(); // no back-end address yet
    EXPECT_EQ(messages, QStringList{QStringLiteral("未配置后台信息与logo.jpg图片")});

    FakeHttpServer server;
    server.on("/logo.jpg", FakeHttpServer::Reply::withStatus(200, png(QColor(0, 90, 160)), "image/png"));
    // server.url() ends in a slash, so the file name is appended directly.
    dialog.logoUrl = server.url() + QStringLiteral("logo.jpg");
    ModalAnswer logo([&](QDialog& d) {
        auto* window = qobject_cast<TFrmUrlTest*>(&d);
        // Inside the lambda ASSERT leaves just the lambda. That is enough to keep a null window
        // from being used.
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->windowTitle(), "测试打开 - logo图片");
        EXPECT_EQ(window->url, dialog.logoUrl);
        // The picture is fetched while the window is already open, so its kind is known only after
        // this wait.
        EXPECT_TRUE(waitForPage(*window));
        EXPECT_EQ(window->shownKind(), "picture");
        // A tap on the bottom panel closes the window; without it the click that opened it would
        // not return.
        tap(window->RzPanel_Bottom);
    });
    dialog.BtnLogoTestClick();
    EXPECT_EQ(logo.dialogs(), 1);
    EXPECT_FALSE(logo.leftOpen());

    // The printer fields open the picker; "默认设置" gives the default printer.
    dialog.edt_outputPrinter->setText(QStringLiteral(" Gone "));
    ModalAnswer picker([&](QDialog& d) {
        auto* p = qobject_cast<TFrmLocalPrinter*>(&d);
        ASSERT_NE(p, nullptr);
        // The picker gets the name without the blanks that were typed around it.
        EXPECT_EQ(p->model().printerName, "Gone");
        tap(p->BtnDefault);
    });
    tap(dialog.BtnOutputPrinter);
    EXPECT_EQ(picker.dialogs(), 1);
    // An empty field stands for the default printer, so the old name must be gone.
    EXPECT_EQ(dialog.edt_outputPrinter->text(), "");
}

TEST_F(SettingsDialogsSmoke, UrlTestWindowShowsPicturesTextAndFailures) {
    FakeHttpServer server;
    server.on("/logo.jpg", FakeHttpServer::Reply::withStatus(200, png(QColor(0, 120, 60), 1600, 300), "image/png"));
    server.on("/page", FakeHttpServer::Reply::withStatus(
                           200, "<html><body><h1>后台服务正常</h1><img src=\"/etc/hostname\"></body></html>",
                           "text/html; charset=UTF-8"));
    // Plain text and the HTML page are both expected as kind "text"; what differs is the content
    // checked after the window has closed.
    server.on("/text", FakeHttpServer::Reply::withStatus(200, "pong", "text/plain"));
    struct Case {
        const char* path;
        const char* caption;
        const char* kind;
        // Null means that no picture is saved for this case.
        const char* picture;
    };
    const Case cases[] = {
        {"logo.jpg", "测试打开 - logo图片", "picture", "TFrmUrlTest"},
        {"page", "", "text", "TFrmUrlTest_page"},
        {"text", "", "text", nullptr},
        {"missing", "", "error", "TFrmUrlTest_failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        TFrmUrlTest window;
        window.formCaption = QString::fromUtf8(c.caption);
        window.url = server.url() + QString::fromUtf8(c.path);
        ModalAnswer answer([&](QDialog&) {
            // With an empty caption the window falls back to its own title, "网页测试".
            EXPECT_EQ(window.windowTitle(), *c.caption ? QString::fromUtf8(c.caption) : QStringLiteral("网页测试"));
            ASSERT_TRUE(waitForPage(window));
            EXPECT_EQ(window.shownKind(), QString::fromUtf8(c.kind));
            EXPECT_EQ(cutOff(&window), QStringList());
            if (c.picture != nullptr) {
                EXPECT_TRUE(savePicture(&window, QString::fromUtf8(c.picture)));
            }
            // Sent to the browser area, not to the window, so Esc has to close the window from
            // there as well.
            key(window.WebBrowser1, Qt::Key_Escape);
        });
        window.exec();
        EXPECT_EQ(answer.dialogs(), 1);
        EXPECT_FALSE(answer.leftOpen());
        // Read after exec has returned: closing hides the window, but the object and its text live
        // on until the end of the round.
        const QString shown = window.WebBrowser1->toPlainText();
        if (QString::fromUtf8(c.path) == QLatin1String("text")) {
            EXPECT_EQ(shown, "pong");
        } else if (QString::fromUtf8(c.path) == QLatin1String("page")) {
            EXPECT_TRUE(shown.contains(QStringLiteral("后台服务正常")));
        } else if (QString::fromUtf8(c.kind) == QLatin1String("error")) {
            EXPECT_TRUE(shown.startsWith(QStringLiteral("打开失败: ")));
            // The path "missing" has no reply registered, and the server's status must be named in
            // the failure text.
            EXPECT_TRUE(shown.contains(QStringLiteral("404")));
        }
    }
}

TEST_F(SettingsDialogsSmoke, UrlTestWindowClosedWhileLoadingIgnoresTheLateAnswer) {
    FakeHttpServer server;
    server.on("/slow", FakeHttpServer::Reply::withStatus(200, "late", "text/plain").delayed(800));
    // Held by pointer so that the window can be destroyed in the middle of the fetch.
    auto window = std::make_unique<TFrmUrlTest>();
    window->url = server.url() + QStringLiteral("slow");
    window->show();
    // The fetch has reached the server (its thread may take a while to start).
    QDeadlineTimer reached(10000);
    while (server.count("/slow") == 0 && !reached.hasExpired()) {
        // Events are handled while waiting, so the window can do its part of starting the fetch.
        // The limit of ten seconds keeps a fetch that never starts from hanging the run.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    ASSERT_EQ(server.count("/slow"), 1);
    // The request has been counted while its answer is held back for 800 ms, so the window is
    // still loading when it is destroyed.
    EXPECT_TRUE(window->loading());
    window.reset(); // closing does not wait for the fetch
    // The answer arrives and finds no window (under the sanitizers, a use after free would show here).
    QEventLoop loop;
    // Longer than the 800 ms delay, so the late answer comes in while events are still being
    // handled.
    QTimer::singleShot(1500, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(server.count("/slow"), 1);
}

TEST_F(SettingsDialogsSmoke, BackendFormIgnoresACancelWhileItsStepTalksToTheBackend) {
    FakeWeighingBackend backend;
    // The login takes 600 ms and the cancel is timed for 200 ms, which places it in the middle of
    // the step.
    backend.server().on("/api/sys/login", FakeHttpServer::Reply::json(FakeWeighingBackend::loginAnswer()).delayed(600));
    UnitOrvane::LoginTissueId = QStringLiteral("7");
    UnitOrvane::LoginTissueName = QStringLiteral("一厂");
    // The address the form starts with, kept for comparison after the cancel at the end.
    const QString before = UnitOrvane::PlatformUrl;
    TFrmConfig_orvane form;
    ModalAnswer answer([&](QDialog&) {
        form.edt_loginPwd->setText(QStringLiteral("123456"));
        // Esc while "下一步" waits for the login (the screen's events run meanwhile) …
        QTimer::singleShot(200, &form, [&form] { form.reject(); });
        // Returns when the login has been answered. Events run during the wait, so the timed
        // cancel is delivered inside this call.
        tap(form.BtnNext);
        // … leaves the form open on its next page instead of closing under the step.
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(messages, QStringList{QStringLiteral("登录成功")});
        EXPECT_EQ(form.RzPageControl1->currentWidget(), form.TabSheet_device);
        // No step is running now, so the same kind of cancel does close the form.
        key(form.edt_reprintPassword, Qt::Key_Escape);
    });
    form.exec();
    EXPECT_FALSE(form.result());
    EXPECT_EQ(UnitOrvane::PlatformUrl, before); // the cancel afterwards restored the opening settings
}

TEST_F(SettingsDialogsSmoke, BackendSettingsFormPages) {
    FakeWeighingBackend backend;
    // The device record is global: it is filled here for the second page and emptied at the end,
    // so that later tests do not find it.
    UnitOrvane::Loadometer = TOVBaseLoadometer();
    UnitOrvane::Loadometer.code = QStringLiteral("5F0C2A9E-3B7D-4E21-9A64-0C8F1D2B3E4A");
    UnitOrvane::Loadometer.loadometerNo = QStringLiteral("DB01");
    UnitOrvane::Loadometer.loadometerName = QStringLiteral("东门一号地磅");
    UnitOrvane::Loadometer.tMark = QStringLiteral("4");
    UnitOrvane::Loadometer.commParity = QStringLiteral("0.2");
    UnitOrvane::LoginTissueId = QStringLiteral("7");
    UnitOrvane::LoginTissueName = QStringLiteral("一厂");
    UnitOrvane::NickName = QStringLiteral("管理员");
    TFrmConfig_orvane form;
    ModalAnswer answer([&](QDialog&) {
        EXPECT_EQ(form.windowTitle(), "后台设置");
        EXPECT_EQ(form.RzPageControl1->currentWidget(), form.TabSheet_server);
        EXPECT_TRUE(form.edt_loginPwd->hasFocus());
        EXPECT_EQ(form.edt_loginPwd->echoMode(), QLineEdit::Password);
        EXPECT_EQ(cutOff(&form), QStringList());
        EXPECT_TRUE(savePicture(&form, QStringLiteral("TFrmConfig_orvane")));

        // Enter in the password field with a text acts as "下一步".
        form.edt_loginPwd->setText(QStringLiteral("123456"));
        // The login succeeds, which brings one message and the device page. The page shows the
        // record set above: mark "4" as its long description, the parity text unchanged.
        key(form.edt_loginPwd, Qt::Key_Return);
        EXPECT_EQ(messages, QStringList{QStringLiteral("登录成功")});
        EXPECT_EQ(form.RzPageControl1->currentWidget(), form.TabSheet_device);
        EXPECT_EQ(form.edt_tmark->currentText(), "含有销售与收料（优先送货单）");
        EXPECT_EQ(form.edt_commParity->currentText(), "0.2");
        EXPECT_TRUE(form.edt_deviceId->isReadOnly());
        EXPECT_TRUE(form.edt_reprintPassword->hasFocus());
        EXPECT_EQ(cutOff(&form), QStringList());
        EXPECT_TRUE(savePicture(&form, QStringLiteral("TFrmConfig_orvane_device")));

        // Enter with an empty operator password does nothing; "保存更新" refuses it.
        key(form.edt_reprintPassword, Qt::Key_Return);
        // Still the single login message, so Enter on the empty field added none.
        EXPECT_EQ(messages.size(), 1);
        tap(form.BtnSave);
        EXPECT_EQ(messages.last(), "操作密码 不能为空？");
        // The refusal comes before anything is sent to the back-end.
        EXPECT_EQ(backend.server().count("/api/sys/base/saveBaseLoadometerDevice"), 0);
        key(form.edt_reprintPassword, Qt::Key_Escape);
    });
    form.exec();
    EXPECT_EQ(answer.dialogs(), 1);
    EXPECT_FALSE(answer.leftOpen());
    EXPECT_FALSE(form.result());
    EXPECT_EQ(UnitOrvane::LoginPwd, FakeWeighingBackend::Password); // Esc after "下一步" restored it
    UnitOrvane::Loadometer = TOVBaseLoadometer();
}

// The operator password saved with the device record is asked for on the
// password keypad later: the field takes what the keypad takes, key by key,
// and the save refuses a text the keypad cannot type (pasted, say).
TEST_F(SettingsDialogsSmoke, OperatorPasswordFieldTakesWhatThePasswordKeypadTypes) {
    FakeWeighingBackend backend;
    UnitOrvane::Loadometer = TOVBaseLoadometer();
    UnitOrvane::Loadometer.code = QStringLiteral("DEV-1");
    TFrmConfig_orvane form;
    TFrmPasswordUpdate keypad;
    // Plain digits, letters, sign and decimal point, full-width digits, a blank in the middle, and
    // a lone zero. By the rule of digits only, "8888" and "0" can be typed completely.
    const QString candidates[] = {QStringLiteral("8888"),   QStringLiteral("abc123"), QStringLiteral("-12.5"),
                                  QStringLiteral("１２３"), QStringLiteral("12 34"),  QStringLiteral("0")};
    for (const QString& text : candidates) {
        SCOPED_TRACE(text.toStdString());
        form.edt_reprintPassword->clear();
        keypad.edt_tareWeigh->clear();
        for (const QChar c : text) {
            // The same key goes to both fields, so a difference between their filters shows up in
            // the comparison below.
            key(form.edt_reprintPassword, c.unicode(), QString(c));
            key(keypad.edt_tareWeigh, c.unicode(), QString(c));
        }
        EXPECT_EQ(form.edt_reprintPassword->text(), keypad.edt_tareWeigh->text());
        // The rule must agree with the field: a text counts as typeable exactly when it arrives on
        // the keypad unchanged. "12 34" loses its blank on the way and so does not.
        EXPECT_EQ(Station::KeypadModel::PasswordCanBeTyped(text), keypad.edt_tareWeigh->text() == text);
    }
    EXPECT_EQ(form.edt_reprintPassword->text(), "0");

    // The model is filled directly, past the field's key filter, which is how a pasted text would
    // reach the save.
    Station::BackendSettingsForm model;
    model.show();
    model.fields.loadometerNo = QStringLiteral("DB01");
    model.fields.loadometerName = QStringLiteral("东门");
    for (const QString& text : candidates) {
        SCOPED_TRACE(text.toStdString());
        model.fields.reprintPassword = text;
        const Station::FormStep step = model.Save();
        if (Station::KeypadModel::PasswordCanBeTyped(text)) {
            continue; // sent; the fake back-end's answer decides
        }
        EXPECT_FALSE(step.ok);
        EXPECT_EQ(step.message, "操作密码 只能是数字（密码键盘只能输入数字）");
        EXPECT_EQ(step.focus, "edt_reprintPassword");
        EXPECT_FALSE(model.result);
    }
    // Two of the six candidates got through, "8888" and "0"; the refused ones never reached the
    // back-end.
    EXPECT_EQ(backend.server().count("/api/sys/base/saveBaseLoadometerDevice"), 2);
    UnitOrvane::Loadometer = TOVBaseLoadometer();
}

TEST_F(SettingsDialogsSmoke, BackendFormTakesTheChoosersAddress) {
    FakeWeighingBackend backend;
    TFrmConfig_orvane form;
    ModalAnswer outer([&](QDialog&) {
        // A second answer inside the first: the chooser is opened by the form while the form
        // itself is still modal, so its steps must be ready before the button is tapped.
        ModalAnswer inner([&](QDialog& d) {
            auto* chooser = qobject_cast<TFrmWeightUrl*>(&d);
            ASSERT_NE(chooser, nullptr);
            // Mode 0 is the form's own use of the chooser, where saving hands back an address
            // without logging in.
            EXPECT_EQ(chooser->model().mode, 0);
            EXPECT_EQ(chooser->windowTitle(), "称重服务器网址");
            tap(chooser->urlButtons[1]);
            EXPECT_EQ(chooser->lbl_newUrl->text(), "内网地址");
            EXPECT_EQ(cutOff(chooser), QStringList());
            EXPECT_TRUE(savePicture(chooser, QStringLiteral("TFrmWeightUrl")));
            tap(chooser->BtnSave); // mode 0: no login, only the address
        });
        tap(form.BtnSwitchUrl);
        EXPECT_EQ(inner.dialogs(), 1);
        // Button 1 stands for preset 1, and its address must now be in the form's field.
        EXPECT_EQ(form.edt_serverIp->text(), Station::AddressChooser::Presets()[1]);
        tap(form.BtnCancel);
    });
    form.exec();
    EXPECT_EQ(outer.dialogs(), 1);
    EXPECT_EQ(backend.logins(), 0);
    // The preset got no further than the form's field: after the cancel the address in use is
    // still that of the fake back-end.
    EXPECT_EQ(UnitOrvane::PlatformUrl, backend.server().url());
}
