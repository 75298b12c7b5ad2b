// The real main screen against its peers on loopback: the fake weighing
// back-end, the scale-service simulator, the Modbus coil server and two plate
// cameras over the camera link. The station starts from its settings file,
// logs in, connects its devices, admits a recognised truck, shows it with its
// live weight, sends it off and frees the lane once it has passed the exit
// curtain with the scale empty.

#include "backend/UnitOrvane.h"
#include "devices/UnitCarnoCamera.h"
#include "devices/UnitPLC_XinJe.h"
#include "platform/image/ImageCodec.h"
#include "platform/text/Gbk.h"
#include "sim/lib/PlateCameraSim.h"
#include "station/ui/StabilityLight.h"
#include "station/ui/UFrmMain_orvane.h"
#include "tests/common/TestSupport.h"
#include "tests/fakes/FakeSpeech.h"
#include "tests/fakes/FakeWeighingBackend.h"
#include "tests/fakes/ModbusCoilServer.h"
#include "tests/fakes/ScaleSimProgram.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using TestSupport::processUntil;

// Encodes a small picture in memory, so the logo download has real image bytes to fetch without a
// file on disk. The string is built with an explicit size because PNG data contains zero bytes,
// and a plain C string would end at the first one.
std::string pngPicture() {
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    const QByteArray png = ImageCodec::encodePng(image).bytes;
    return std::string(png.constData(), png.size());
}

// Holds the simulated peers and the form for one lane A station. SetUp only starts the peers and
// writes the settings; the test creates the form itself, because its PLC port has to be set
// between construction and the first show.
class MainFormLanes : public ::testing::Test {
protected:
    // The cameras, the PLC server and the scale start first: the settings text below is filled
    // with the cameras' addresses and the back-end's URL.
    void SetUp() override {
        ASSERT_TRUE(camera1.start());
        ASSERT_TRUE(camera11.start());
        ASSERT_TRUE(plcServer.listening());

        ASSERT_TRUE(scale.start({"COM1=0"}));

        FakeHttpServer& server = backend.server();
        server.on("/api/sys/base/getBaseLoadometerDeliver",
                  R"({"code":0,"msg":"ok","data":{"loadometerNo":"A001","loadometerName":"东门地磅",
                      "commPort":"0","commStopBits":"0","commParity":"0.2","tMark":"0"}})");
        // The "Download" entry points back at this same fake server, so the logo request arrives
        // at the /files/torvoLogo.png route registered below.
        server.on("/api/sys/base/getBaseConfigPage", R"({"code":0,"data":{"list":[
                      {"configNo":"Download","configName":")" +
                                                         server.url().toStdString() + R"(files/"}]}})");
        server.on("/api/sys/getBaseStockPage", R"({"code":0,"data":{"list":[{"stockId":"S1","stockName":"一号库"}]}})");
        server.on("/files/torvoLogo.png", FakeHttpServer::Reply::json(pngPicture()));
        // The answer is fixed to one plate, so the truck sent by the test has to carry that same
        // number.
        server.on("/api/sys/pur/isWeigh", R"({"code":0,"msg":"ok","data":{"carNo":"闽A12345","carFlag":"1",
                      "tableCode":"pur_arrival_entry","entryId":"E1","billId":"B1"}})");

        // Lane A alone is enabled: camera1 on its left side, camera11 on its right, and its two
        // curtains on PLC inputs X0 and X1.
        const QString settings =
            QStringLiteral("[FRMMAIN_ORVANE]\r\nMACHINECODE=dev-1\r\nWEIGHTIP=127.0.0.1\r\nAENABLED=1\r\n"
                           "ACAPTION=COM1\r\nALEFTIP=%1\r\nALEFTSCREEN=1\r\nALEFTENABLED=2\r\n"
                           "ARIGHTIP=%2\r\nARIGHTSCREEN=2\r\nARIGHTENABLED=3\r\nRASTERIP=127.0.0.1\r\n"
                           "RASTER_AENABLED=1\r\nRASTER1_CAPTION=X0\r\nRASTER2_CAPTION=X1\r\n"
                           "OV_PLATFORMURL=%3\r\nOV_LOGINUSER=Admin\r\nOV_LOGINPWD=%4\r\n")
                .arg(camera1.cameraAddress(), camera11.cameraAddress(), backend.server().url(),
                     FakeWeighingBackend::Password);
        // Written in GBK, and before the form is shown, since the show loads the station from this
        // file.
        ASSERT_TRUE(TestSupport::writeFile(TestSupport::programDir() + "/bin/FormLayout.ini", Gbk::encode(settings)));
    }
    // The form goes first, while its peers still exist. The settings and the downloaded logo are
    // removed and the static login password is cleared, so nothing carries over into the next
    // test.
    void TearDown() override {
        form.reset();
        QFile::remove(TestSupport::programDir() + "/bin/FormLayout.ini");
        QFile::remove(TestSupport::programDir() + "/Excel/torvoLogo.png");
        scale.stop();
        UnitOrvane::LoginPwd.clear();
    }

    // Sends one line to the scale simulator, then calls the weight tick by hand until the label
    // shows the expected text. Repeating the tick is needed because the reading arrives over a
    // connection some time after the send. The label is in tonnes: "COM1 20500 stable" becomes
    // "20.5 吨".
    void scaleReads(const QByteArray& line, const QString& display) {
        scale.send(line);
        ASSERT_TRUE(processUntil([&] {
            form->weightTimerTimer();
            return form->StaticText_AutoGetWeight->text() == display;
        })) << form->StaticText_AutoGetWeight->text().toStdString();
    }

    FakeSpeech speech;
    FakeWeighingBackend backend;
    Sim::PlateCameraSim camera1;
    Sim::PlateCameraSim camera11;
    ModbusCoilServer plcServer{TPLC_XinJe::AreaX, 16};
    ScaleSimProgram scale;
    // Declared last, so it is destroyed before the peers above even if TearDown did not reset it.
    std::unique_ptr<TFrmMain_orvane> form;
};

TEST_F(MainFormLanes, StartedStationAdmitsARecognisedTruckAndFreesTheLaneAfterItLeft) {
    MainFormDependencies deps;
    deps.scaleServicePort = scale.port();
    form = std::make_unique<TFrmMain_orvane>(deps);
    // Has to precede the show: the reload connects the PLC, and would otherwise try a port where
    // the simulator does not listen.
    form->plc()->setPort(plcServer.port());
    form->ShowMaximisedOnScreen(); // the show runs the reload

    // Logged in, devices connected, timers running.
    EXPECT_GE(backend.logins(), 1);
    EXPECT_EQ(form->edt_MachineCode->text(), "设备编号: A001");
    EXPECT_TRUE(form->edt_memo->toPlainText().contains("加载配置完成 设备编号:A001东门地磅"));
    EXPECT_TRUE(QFile::exists(TestSupport::programDir() + "/Excel/torvoLogo.png"));
    EXPECT_TRUE(camera1.server().waitForClients(1, 3000));
    EXPECT_TRUE(camera11.server().waitForClients(1, 3000));
    EXPECT_TRUE(processUntil([&] { return form->carPanels[0]->toolTip() == "在线"; }));
    EXPECT_TRUE(form->plc()->connected());
    struct Armed {
        QTimer* timer;
        int interval;
    };
    // Each timer must be running at its interval in milliseconds (300000 is five minutes) before
    // it is stopped. From here on, weight and curtain readings advance only when the test calls
    // their tick.
    for (const Armed& t :
         {Armed{form->weightTimer, 700}, Armed{form->rasterTimer, 800}, Armed{form->cameraTimer, 300000},
          Armed{form->inputTimer, 10000}, Armed{form->outputTimer, 10000}}) {
        EXPECT_TRUE(t.timer->isActive()) << t.timer->objectName().toStdString();
        EXPECT_EQ(t.timer->interval(), t.interval) << t.timer->objectName().toStdString();
        t.timer->stop(); // the test drives the ticks itself
    }
    EXPECT_TRUE(form->BtnTestA->isHidden());
    // Gives the lane an empty scale reading before the plate arrives.
    scaleReads("COM1 0 stable", "0 吨");

    // The entry camera reads the truck: barrier, greeting, screen.
    camera1.sendPlate("闽A12345");
    ASSERT_TRUE(processUntil([&] { return form->edt_carNo_input->text() == "闽A12345"; }));
    // The whole body is compared as text, so a change in field order or spacing fails here too.
    EXPECT_EQ(backend.server().last("/api/sys/pur/isWeigh").text(),
              R"({"pageNum":1,"pageSize":50,"code":"闽A12345","type":12})");
    EXPECT_TRUE(processUntil([&] { return camera1.gateRequests() == 1; }));
    // Built with the devices' own frame builder; the camera must have received exactly this frame,
    // though others may surround it.
    const QByteArray greeting = UnitCarnoCamera::BuildLedFrame("闽A12345请上磅", UnitCarnoCamera::LedTextCommand, 1);
    EXPECT_TRUE(processUntil([&] { return camera1.serialReceived().contains(greeting); }));
    // Only the entry barrier has opened so far, which makes the single request counted after the
    // send-off below attributable to that click.
    EXPECT_EQ(camera11.gateRequests(), 0);
    EXPECT_EQ(form->lbl_inputPlate->text(), "进场过磅");
    EXPECT_EQ(form->edt_inputPlate->text(), "闽A12345");

    // The truck on the scale: the live weight with its light.
    scaleReads("COM1 20500 stable", "20.5 吨");
    EXPECT_TRUE(form->Shape1->isStable());

    // Saves a picture of the occupied screen when WS_SCREENSHOT names a file; without it the step
    // is skipped.
    if (const QString shot = qEnvironmentVariable("WS_SCREENSHOT"); !shot.isEmpty()) {
        form->grab().save(shot);
    }

    // 下A磅 sends it off through the exit barrier.
    form->BtnDownA->click();
    EXPECT_TRUE(processUntil([&] { return camera11.gateRequests() == 1; }));
    // Red marks the truck as sent off; the button returns to blue once the lane is freed.
    EXPECT_EQ(form->BtnDownA->palette().color(QPalette::ButtonText), QColor(Qt::red));
    EXPECT_FALSE(form->BtnDownA->isHidden());

    // It drives off over the exit curtain; the scale is empty again.
    scaleReads("COM1 0 stable", "0 吨");
    // AreaX + 1 is input X1, set as RASTER2_CAPTION and shown by curtainButtons[1]. A set coil
    // means the beam is interrupted, so the button turns red while the plate stays: the truck is
    // still passing.
    plcServer.setCoil(TPLC_XinJe::AreaX + 1, true);
    form->rasterTimerTimer(); // the PLC is read in the background
    ASSERT_TRUE(processUntil([&] { return !form->plc()->reading(); }));
    EXPECT_EQ(form->edt_carNo_input->text(), "闽A12345");
    EXPECT_EQ(form->curtainButtons[1]->palette().color(QPalette::ButtonText), QColor(Qt::red));
    // Clearing the coil ends the passage. The lane is freed on this change from interrupted to
    // clear, with the scale already at 0, so both readings are needed in this order.
    plcServer.setCoil(TPLC_XinJe::AreaX + 1, false);
    form->rasterTimerTimer();
    // The tick only starts the read, so the checks have to wait until it has finished.
    ASSERT_TRUE(processUntil([&] { return !form->plc()->reading(); }));
    EXPECT_TRUE(form->edt_carNo_input->text().isEmpty());
    EXPECT_TRUE(form->lbl_inputPlate->text().isEmpty());
    EXPECT_TRUE(form->edt_inputPlate->text().isEmpty());
    EXPECT_EQ(form->BtnDownA->palette().color(QPalette::ButtonText), QColor(Qt::blue));
    EXPECT_EQ(form->curtainButtons[1]->palette().color(QPalette::ButtonText), QColor(Qt::black));
}

} // namespace
