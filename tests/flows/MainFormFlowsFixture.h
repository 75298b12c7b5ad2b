#pragma once
// The real main screen over lane A's card, transfer and ship flows: against
// the fake weighing back-end (its records in memory), the fake
// internal-transfer and phase-2 back-ends, the scale simulator, the
// light-curtain Modbus server and two plate-camera simulators, the tickets
// printed by the real office to the default printer, the private print
// server's PDF queue.

#include "backend/UnitOrvane.h"
#include "devices/UnitPLC_XinJe.h"
#include "foundation/JsonUtil.h"
#include "platform/text/Gbk.h"
#include "sim/lib/PlateCameraSim.h"
#include "station/ui/UFrmBaseClassWeigh.h"
#include "station/ui/UFrmMain_orvane.h"
#include "station/ui/UFrmNfc.h"
#include "tests/common/TestSupport.h"
#include "tests/fakes/FakeInternalTransferBackend.h"
#include "tests/fakes/FakePelta2Backend.h"
#include "tests/fakes/FakeSpeech.h"
#include "tests/fakes/FakeWeighingBackend.h"
#include "tests/fakes/ModbusCoilServer.h"
#include "tests/fakes/ScaleSimProgram.h"
#include "tests/fakes/WeighingRecordStore.h"
#include "tests/tickets/OfficeFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace MainFormFlows {

using Record = WeighingRecordStore::Record;

inline const QString kPlate = QStringLiteral("闽A12345");

using TestSupport::processUntil;

// Runs act on the dialog once it is the modal window and ready; gives up after a while.
template <class Dialog> void whenShown(std::function<bool(Dialog&)> ready, std::function<void(Dialog&)> act) {
    auto* timer = new QTimer;
    auto ticks = std::make_shared<int>(0);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, ticks, ready, act] {
        auto* dlg = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (dlg != nullptr && ready(*dlg)) {
            timer->stop();
            timer->deleteLater();
            act(*dlg);
        } else if (++*ticks > 1500) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

// A phase-1 vehicle card; isTare "0": the truck's shift tare is known and asked for.
inline std::string cardAnswer(const std::string& number, const std::string& uid, const std::string& isTare) {
    return R"({"id":"C)" + uid + R"(","NFCId":")" + number + R"(","serialNumber":")" + uid + R"(","isTare":")" +
           isTare +
           R"(","flag":"1","carType":"0","project":"一期","goodsId":"G7","goodsName":"石灰石",)"
           R"("loadId1":"P3","loadName1":"一号料场"})";
}

class MainFormCardWeighing : public TicketTests::OfficeTest {
protected:
    void SetUp() override {
        OfficeTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        // The flows print to the default printer: the print server's PDF queue.
        ASSERT_NE(cups(), nullptr) << cupsError().toStdString();
        for (const char* name : {"班次皮重", "内转过磅单", "内转毛重单", "船毛重单", "船过磅单", "内船毛重单",
                                 "内船过磅单", "发料过磅单"}) {
            const QString file = QString::fromUtf8(name) + QStringLiteral(".xlsx");
            QFile::remove(UnitOrvane::ExcelDir() + QLatin1Char('/') + file);
            ASSERT_TRUE(QFile::copy(TestSupport::sourceDir() + QStringLiteral("/templates/") + file,
                                    UnitOrvane::ExcelDir() + QLatin1Char('/') + file));
        }
        ASSERT_TRUE(camera1.start());
        ASSERT_TRUE(camera11.start());
        ASSERT_TRUE(plcServer.listening());
        ASSERT_TRUE(scale.start({"COM1=0"}));

        backend.answerStationStart();
        // The lane admits a truck with an entry found for its plate.
        backend.answerArrivalForEveryPlate();

        transfer.answer("/api/base/class/class_time",
                        R"({"startDateTime":"2026-12-15 08:00:00","endDateTime":"2026-12-15 20:00:00",
                            "startDateClass":"08:00","endDateClass":"20:00"})");
        transfer.answer("/api/class/weigh/select_car", "null");
        transfer.answer("/api/class/weigh/add", "{}");
        transfer.answer("/api/inside/arrive_app", R"({"id":"I1","inWeighNo":"NZ0001"})");
        transfer.answer("/api/inside/leave", "{}");
        transfer.answer("/api/nfc/update", "{}");
        transfer.answer("/api/deliver/list", R"({"list":[],"total":0})");

        const QString settings =
            QStringLiteral("[FRMMAIN_ORVANE]\r\nMACHINECODE=dev-1\r\nWEIGHTIP=127.0.0.1\r\nAENABLED=1\r\n"
                           "ACAPTION=COM1\r\nALEFTIP=%1\r\nALEFTSCREEN=1\r\nALEFTENABLED=2\r\n"
                           "ARIGHTIP=%2\r\nARIGHTSCREEN=2\r\nARIGHTENABLED=3\r\nRASTERIP=127.0.0.1\r\n"
                           "RASTER_AENABLED=1\r\nRASTER1_CAPTION=X0\r\nRASTER2_CAPTION=X1\r\n"
                           "OV_PLATFORMURL=%3\r\nOV_LOGINUSER=Admin\r\nOV_LOGINPWD=%4\r\n")
                .arg(camera1.cameraAddress(), camera11.cameraAddress(), backend.server().url(),
                     FakeWeighingBackend::Password);
        ASSERT_TRUE(TestSupport::writeFile(TestSupport::programDir() + "/bin/FormLayout.ini", Gbk::encode(settings)));

        MainFormDependencies deps;
        deps.scaleServicePort = scale.port();
        form = std::make_unique<TFrmMain_orvane>(deps);
        form->plc()->setPort(plcServer.port());
        form->ShowMaximisedOnScreen();
        for (QTimer* t :
             {form->weightTimer, form->rasterTimer, form->cameraTimer, form->inputTimer, form->outputTimer}) {
            t->stop(); // the test drives the ticks itself
        }
        ASSERT_TRUE(camera1.server().waitForClients(1, 3000));
        ASSERT_TRUE(camera11.server().waitForClients(1, 3000));
    }
    void TearDown() override {
        form.reset();
        QFile::remove(TestSupport::programDir() + "/bin/FormLayout.ini");
        scale.stop();
        UnitOrvane::LoginPwd.clear();
        UnitOrvane::OVConfig_enableNFCMaterialCar.configName.clear();
    }

    // What the print server's PDF queue has finished: the jobs' names and the PDFs written.
    struct Queue {
        QStringList jobs;
        qsizetype pdfs = 0;
    };
    static Queue queueNow() { return {cups()->completedJobs(), cups()->pdfFiles().size()}; }
    // The ticket went to the default printer: the PDF queue finished one more
    // job since before, named after the ticket, and wrote its PDF.
    static void queued(const Queue& before, const QString& ticket) {
        ASSERT_TRUE(cups()->waitForCompletedJobs(int(before.jobs.size()) + 1, 30000))
            << "no job for " << ticket.toStdString();
        const QStringList jobs = cups()->completedJobs();
        EXPECT_EQ(jobs.size(), before.jobs.size() + 1) << jobs.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(jobs.count(ticket), before.jobs.count(ticket) + 1) << jobs.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(processUntil([&] { return cups()->pdfFiles().size() > before.pdfs; }, 10000));
    }

    // Three equal readings of the weight on lane A's scale, then the curtains
    // read from the PLC as they stand with that weight.
    void scaleReads(const QByteArray& line, const QString& display) {
        scale.send(line);
        ASSERT_TRUE(processUntil([&] {
            form->weightTimerTimer();
            return form->StaticText_AutoGetWeight->text() == display;
        })) << form->StaticText_AutoGetWeight->text().toStdString();
        form->weightTimerTimer();
        form->weightTimerTimer();
        form->rasterTimerTimer(); // the PLC is read in the background
        ASSERT_TRUE(processUntil([&] { return !form->plc()->reading(); }));
    }

    // A truck admitted at the entry camera.
    void arrives(const QString& plate) {
        form->ResetLaneA();
        scaleReads("COM1 0 stable", "0 吨");
        camera1.sendPlate(plate);
        ASSERT_TRUE(processUntil([&] { return form->edt_carNo_input->text() == plate; }));
    }

    // The driver swipes the card in the card form the button opens; True when the lane weighed.
    // tareTicked: the form's "已称皮" box as the driver leaves it.
    template <class Form> bool swipesAt(QPushButton* button, const QString& digits, bool tareTicked) {
        whenShown<Form>([](Form& d) { return !d.rules().busy() && d.edt_nfcIdNew->isEnabled(); },
                        [this, digits, tareTicked](Form& d) {
                            d.ckb_tareWeigh->setChecked(tareTicked);
                            QTest::keyClicks(d.edt_nfcIdNew, digits);
                            QTest::keyClick(d.edt_nfcIdNew, Qt::Key_Return);
                            formMessage = d.edt_msgNfc->text();
                            if (d.isVisible()) {
                                d.reject();
                            }
                        });
        button->click();
        return form->laneA().done;
    }
    // The vehicle card form.
    bool swipes(const QString& digits, bool tareTicked = true) {
        return swipesAt<TFrmNFC>(form->BtnNFC, digits, tareTicked);
    }

    void cardIs(const std::string& number, const std::string& uid, const std::string& isTare) {
        transfer.answer("/api/nfc/getAllNFC", "[" + cardAnswer(number, uid, isTare) + "]");
        transfer.answer("/api/nfc/getNFCList", R"({"list":[)" + cardAnswer(number, uid, isTare) + "]}");
    }

    FakeSpeech speech;
    FakeWeighingBackend backend;
    WeighingRecordStore store{backend.server()};
    FakeInternalTransferBackend transfer;
    FakePelta2Backend pelta2;
    Sim::PlateCameraSim camera1;
    Sim::PlateCameraSim camera11;
    ModbusCoilServer plcServer{TPLC_XinJe::AreaX, 16};
    ScaleSimProgram scale;
    std::unique_ptr<TFrmMain_orvane> form;
    QString formMessage; // the card form's message line after the swipe
};

} // namespace MainFormFlows
