// The real main screen weighing lane A's phase-2 exits, re-weighings and
// outside ships: against the fake weighing back-end (its records in memory),
// the fake phase-2 back-end and two plate-camera simulators, the tickets
// printed on the real office into a PDF queue. The lane's readings are set
// as the scale would leave them.

#include "backend/UnitOrvane.h"
#include "devices/HDCameraControl.h"
#include "devices/HDFileOperate.h"
#include "foundation/JsonUtil.h"
#include "platform/text/Gbk.h"
#include "sim/lib/PlateCameraSim.h"
#include "station/ui/FlowTile.h"
#include "station/ui/UFrmMain_orvane.h"
#include "station/ui/UFrmNFCMaterialCar.h"
#include "station/ui/UFrmPelta2_ShipOutside.h"
#include "tests/common/TestSupport.h"
#include "tests/fakes/FakeMonitorCameraSdk.h"
#include "tests/fakes/FakePelta2Backend.h"
#include "tests/fakes/FakeSpeech.h"
#include "tests/fakes/FakeWeighingBackend.h"
#include "tests/fakes/WeighingRecordStore.h"
#include "tests/tickets/OfficeFixture.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace {

using Record = WeighingRecordStore::Record;

// The canned answers and stored records below spell this plate out literally, so changing it here
// means changing it there too.
const QString kPlate = QStringLiteral("闽A12345");

using TestSupport::processUntil;

// Drives the real main form against in-process fakes. SetUp prepares files, cameras and back-end
// answers before it builds the form. A test then calls arrives() to put a truck on lane A, and
// weighs() or presses a button to weigh it. Results that come through the event loop are awaited
// with processUntil, then checked in the store, the ticket PDF, the message line and the speech.
class MainFormExitWeighing : public TicketTests::OfficeTest {
protected:
    void SetUp() override {
        OfficeTest::SetUp();
        // A skip in the base SetUp only returns from that function, so this one has to stop by
        // itself before it uses anything the base did not prepare.
        if (IsSkipped()) {
            return;
        }
        for (const char* name : {"销售提货单", "复检过磅单", "外船毛重单", "外船过磅单"}) {
            const QString file = QString::fromUtf8(name) + QStringLiteral(".xlsx");
            // QFile::copy refuses to overwrite, so a template left from an earlier test has to go
            // first.
            QFile::remove(UnitOrvane::ExcelDir() + QLatin1Char('/') + file);
            ASSERT_TRUE(QFile::copy(TestSupport::sourceDir() + QStringLiteral("/templates/") + file,
                                    UnitOrvane::ExcelDir() + QLatin1Char('/') + file));
        }
        // The simulators start before the settings are written, because their addresses go into
        // the ini text below.
        ASSERT_TRUE(camera1.start());
        ASSERT_TRUE(camera11.start());

        backend.answerStationStart(R"([{"configNo":"enableCarRepeat","configName":"1"}])");
        backend.answerArrivalForEveryPlate();
        phaseTwo.answer("/api/sys/saveReceiptSale", "{}");
        phaseTwo.answer("/api/sys/arrive_weigh", R"({"id":"L7"})");
        // The phase-2 answers are tied together by their ids: D5 is the delivery in this list and
        // the deliverId of the detail, and L7 is the id given by arrive_weigh and carried by the
        // detail. Its grossWeight of 30.5 matches the weight the ship tests put on the scale.
        // Change them together.
        phaseTwo.answer(
            "/api/sys/getWhDeliverPage",
            R"({"list":[{"id":"D5","deliverNo":"DN5","carNumber":"船88","goodsId":"G1","goodsName":"矿渣","flag":"1","mark":"2"}]})");
        phaseTwo.answer(
            "/api/sys/getWhDeliverDetail",
            R"({"id":"L7","carNo":"闽A12345","deliverId":"D5","flag":"1","grossWeight":"30.5","tareWeight":"0","whDeliver":{"deliverNo":"DN5","mark":"2","carNumber":"船88","goodsId":"G1","goodsName":"矿渣"}})");
        phaseTwo.answer("/api/sys/leave_weigh", "{}");

        // camera1 becomes the left camera, where arrives() sends its plate, and camera11 the right
        // one, whose gate requests the pickup test counts. The four values are filled in by a
        // single arg() call, so a percent sign inside one of them is not taken for a placeholder.
        const QString settings =
            QStringLiteral("[FRMMAIN_ORVANE]\r\nMACHINECODE=dev-1\r\nWEIGHTIP=127.0.0.1\r\nAENABLED=1\r\n"
                           "ACAPTION=COM1\r\nALEFTIP=%1\r\nALEFTSCREEN=1\r\nALEFTENABLED=2\r\n"
                           "ARIGHTIP=%2\r\nARIGHTSCREEN=2\r\nARIGHTENABLED=3\r\n"
                           "OV_PLATFORMURL=%3\r\nOV_LOGINUSER=Admin\r\nOV_LOGINPWD=%4\r\n")
                .arg(camera1.cameraAddress(), camera11.cameraAddress(), backend.server().url(),
                     FakeWeighingBackend::Password);
        ASSERT_TRUE(TestSupport::writeFile(TestSupport::programDir() + "/bin/FormLayout.ini", Gbk::encode(settings)));

        MainFormDependencies deps;
        deps.scaleServicePort = 1; // no scale service: the test sets the readings
        // Monitor cameras that take pictures only once a test lets one play.
        deps.monitorCameraSdk = [this] {
            // The raw pointer is kept before ownership moves to the caller of the factory. It
            // stays null until the form asks for the SDK, and must not be deleted through this
            // fixture.
            auto fake = std::make_unique<FakeMonitorCameraSdk>();
            monitorSdk = fake.get();
            return std::unique_ptr<MonitorCam::MonitorCameraSdk>(std::move(fake));
        };
        form = std::make_unique<TFrmMain_orvane>(deps);
        form->ShowMaximisedOnScreen();
        // With the periodic timers stopped, no tick can change the lane between two steps of a
        // test. A test that needs a tick calls the timer's handler itself.
        for (QTimer* t :
             {form->weightTimer, form->rasterTimer, form->cameraTimer, form->inputTimer, form->outputTimer}) {
            t->stop();
        }
        // Waits up to 3 seconds for each camera connection, so that a test can send a plate
        // straight away.
        ASSERT_TRUE(camera1.server().waitForClients(1, 3000));
        ASSERT_TRUE(camera11.server().waitForClients(1, 3000));
        // These buttons are hidden by default. The re-weighing test checks that its button is
        // still visible after the press, which means something only if it was shown here.
        form->BtnRepeat->show();
        form->BtnShipOutside2->show();
    }
    void TearDown() override {
        // The form goes first, while the fakes it talks to are still alive. After a skipped SetUp
        // it is null and the reset does nothing.
        form.reset();
        QFile::remove(TestSupport::programDir() + "/bin/FormLayout.ini");
        // The password is global and outlives the form, so it is cleared to keep it out of the
        // next test.
        UnitOrvane::LoginPwd.clear();
    }

    // A truck admitted at the entry camera, the scale at weight.
    void arrives(const QString& weight) {
        // The lane is brought back to an empty, settled scale before the plate is sent, and the
        // weight is put on only after the admission. The tests call this again for a second truck
        // in the same form, so leftovers of the previous weighing must be wiped here.
        form->ResetLaneA();
        Station::Lane& lane = form->laneA();
        lane.earlierTruck = Station::LaneTruck{}; // the truck weighed before has driven off
        lane.weightValue = lane.weightValue2 = lane.weightValue3 = QStringLiteral("0");
        lane.stableLight = true;
        lane.weightValid = true;
        lane.onlyFailedReadings = false; // as after a reading that did not fail
        camera1.sendPlate(kPlate);
        // The plate travels through the camera connection, so the event loop has to run until the
        // form shows it. A failed ASSERT leaves just this helper, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(processUntil([&] { return form->edt_carNo_input->text() == kPlate; }));
        // The three readings get the same value, as when the scale has come to rest.
        lane.weightValue = lane.weightValue2 = lane.weightValue3 = weight;
    }
    // The dispatcher for lane A's truck without a card.
    bool weighs() {
        // The optional tells "no answer yet" from an answer of false. If the wait runs out, the
        // expectation fails and false is returned.
        std::optional<bool> result;
        form->RecordWeighLaneA(QString(), QString(), QString(), QString(), nullptr, true,
                               [&result](bool ok) { result = ok; });
        EXPECT_TRUE(processUntil([&] { return result.has_value(); }));
        return result.value_or(false);
    }
    // The latest spoken text, or an empty string when nothing was spoken yet.
    QString said() const { return speech.texts().isEmpty() ? QString() : speech.texts().back(); }

    // Acts on the outside-ship form once it shows its tiles, then closes it
    // once it is idle; False when it never showed.
    bool onShipForm(const std::function<void(TFrmPelta2_ShipOutside&)>& act) {
        // The press on the ship button does not return while the modal form is open, so the work
        // is done by a timer that ticks inside the form's own event loop. It must be started
        // before the press.
        bool shown = false;
        auto* timer = new QTimer(form.get());
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, [timer, &shown, act] {
            auto* dialog = qobject_cast<TFrmPelta2_ShipOutside*>(QApplication::activeModalWidget());
            // The tiles can come later than the window, so a form without tiles is left for the
            // next tick.
            if (dialog == nullptr || dialog->lv_ship->tiles().isEmpty()) {
                return;
            }
            // The flag is set before act runs: if act lets the event loop turn, a nested tick must
            // not run it a second time. Later ticks wait until the model is idle and then close
            // the form, which lets the press return. If act already closed it, they find no dialog
            // and do nothing.
            if (!shown) {
                shown = true;
                act(*dialog);
            } else if (!dialog->model().busy) {
                timer->stop();
                dialog->reject();
            }
        });
        timer->start();
        form->BtnShipOutside2->click();
        // Stops the timer before the local flag it refers to goes out of scope, also when the form
        // never came up.
        timer->stop();
        return shown;
    }
    // The first tile touched, then "外船首次过磅" pressed.
    static void weighFirstTile(TFrmPelta2_ShipOutside& dialog) {
        // The tile's centre is in the list's own coordinates, while the event also needs the
        // screen position. sendEvent delivers at once, so the tile has handled the touch before
        // the weigh button is pressed.
        const QPointF at = dialog.lv_ship->tileRect(0).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, dialog.lv_ship->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(dialog.lv_ship, &press);
        dialog.BtnWeigh->click();
    }

    FakeSpeech speech;
    FakeWeighingBackend backend;
    // Built from the back-end's server, so it has to be declared after backend.
    WeighingRecordStore store{backend.server()};
    FakePelta2Backend phaseTwo;
    Sim::PlateCameraSim camera1;
    Sim::PlateCameraSim camera11;
    FakeMonitorCameraSdk* monitorSdk = nullptr;
    // Declared last, so it is destroyed before the fakes even without TearDown.
    std::unique_ptr<TFrmMain_orvane> form;
};

// The net weight is the reading less the 10 of the entry weighing, compared with the 20 in the
// detail line. A reading of 30.02 gives 20.02, inside 20.01 to 20.026, and the truck leaves. A
// reading of 30.5 gives 20.5 and is refused.
TEST_F(MainFormExitWeighing, SalesPickupsLeaveWithinTheToleranceOnly) {
    // Each round adds its own record and arrival number, so the refused pickup does not meet the
    // one completed before it, and records().back() is the record of the current round.
    for (const bool within : {true, false}) {
        SCOPED_TRACE(within);
        const std::string id = within ? "W71" : "W72";
        const std::string arriveNo = within ? "A71" : "A72";
        store.add({{"id", id},
                   {"arriveNo", arriveNo},
                   {"carNo", "闽A12345"},
                   {"arriveType", "00无"},
                   {"arriveSerial", "S-" + id},
                   {"arriveWeighAmount", "10"}});
        store.setDetailLines(
            arriveNo,
            R"([{"id":"DL1","arriveType":"销售提货","carType":"0","goodsName2":"P.O42.5","goodsUnit":"吨","weight":"20","outOrderNo":"XS1","outWarehouseName":"成品库","customerName":"客户甲"}])");
        const QString pdf = TestSupport::programDir() + QStringLiteral("/exit-pickup.pdf");
        TicketTests::PdfInsteadOfPrinter toPdf(pdf);
        ASSERT_NO_FATAL_FAILURE(arrives(within ? QStringLiteral("30.02") : QStringLiteral("30.5")));
        // Counted before the weighing because the check is on the increase. The gate request
        // arrives asynchronously, hence the wait further down.
        const int gatesBefore = camera11.gateRequests();
        EXPECT_EQ(weighs(), within) << form->edt_msg->text().toStdString();
        if (within) {
            EXPECT_EQ(form->edt_msg->text(), QStringLiteral("销售提货过磅成功且已打印,请拿小票后下磅"));
            // Spaces are removed since text extracted from a PDF may have them between the
            // characters of a title.
            EXPECT_TRUE(pdfText(pdf).remove(QLatin1Char(' ')).contains(QStringLiteral("销售提货单")));
            EXPECT_TRUE(processUntil([&] { return camera11.gateRequests() == gatesBefore + 1; }));
        } else {
            EXPECT_EQ(form->edt_msg->text(), QStringLiteral("净重20.5超过出货重量20的【20.01~20.026】 -0.025"));
            // The refused record must not be completed: it stays at flag 1.
            EXPECT_EQ(field(store.records().back(), "tFlag"), "1");
        }
        // The weighing goes on its way either way.
        form->laneA().done = true;
    }
}

// The reference is the 40 of the earlier exit weighing, with 0.02 allowed either way. 40.5 lies
// outside 39.98 to 40.02 and is refused, while 40.01 is accepted and saved as a new record.
TEST_F(MainFormExitWeighing, TheRepeatButtonReweighsWithinTheToleranceOnly) {
    // Yesterday's warehouse transfer, weighed out on another weighbridge.
    store.add({{"id", "SRC1"},
               {"arriveNo", "A9"},
               {"carNo", "闽A12345"},
               {"arriveType", "32仓库调拨"},
               {"tFlag", "2"},
               {"arriveWeighAmount", "15"},
               {"leaveWeighAmount", "40"},
               {"leaveTime", "2026-12-14 16:30:00"},
               {"loadometerNo2", "B2"},
               {"loadometerName2", "二号地磅"}});
    // The refused round comes first, because it expects no saves at all and the accepted one
    // raises the count to 1. The record added above does not count as a save.
    for (const bool within : {false, true}) {
        SCOPED_TRACE(within);
        const QString pdf = TestSupport::programDir() + QStringLiteral("/exit-recheck.pdf");
        TicketTests::PdfInsteadOfPrinter toPdf(pdf);
        ASSERT_NO_FATAL_FAILURE(arrives(within ? QStringLiteral("40.01") : QStringLiteral("40.5")));
        form->laneA().phase = QStringLiteral("进场过磅");
        form->BtnRepeat->click();
        EXPECT_TRUE(form->BtnRepeat->isVisible());
        if (within) {
            ASSERT_TRUE(processUntil([&] { return store.saves() == 1; })) << said().toStdString();
            EXPECT_EQ(field(store.records().back(), "arriveType"), "02重车复磅");
            EXPECT_TRUE(processUntil([&] { return said() == QStringLiteral("重车复磅成功且已打印,请拿小票后下磅"); }))
                << said().toStdString();
            EXPECT_TRUE(pdfText(pdf).remove(QLatin1Char(' ')).contains(QStringLiteral("复检过磅单")));
        } else {
            EXPECT_TRUE(processUntil([&] {
                return said() == QStringLiteral("毛重40.5超过 复磅重量40的【39.98~40.02】 ");
            })) << said().toStdString();
            EXPECT_EQ(store.saves(), 0);
        }
    }
}

// The same button does two things. The first press opens the form to choose a delivery and saves
// the gross of 30.5. The second finds that weighing still open and completes the same record with
// 12.6.
TEST_F(MainFormExitWeighing, TheOutsideShipButtonWeighsAChosenDeliveryInThenOut) {
    {
        const QString pdf = TestSupport::programDir() + QStringLiteral("/exit-ship-gross.pdf");
        TicketTests::PdfInsteadOfPrinter toPdf(pdf);
        ASSERT_NO_FATAL_FAILURE(arrives(QStringLiteral("30.5")));
        bool shown = false;
        // Acts once the form is the modal window with its tiles.
        auto* timer = new QTimer(form.get());
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, [timer, &shown] {
            auto* dialog = qobject_cast<TFrmPelta2_ShipOutside*>(QApplication::activeModalWidget());
            if (dialog == nullptr || dialog->lv_ship->tiles().isEmpty()) {
                return;
            }
            // Stopped before acting, so that events handled during the weighing cannot start the
            // same steps again.
            timer->stop();
            shown = true;
            const QPointF at = dialog->lv_ship->tileRect(0).center();
            QMouseEvent press(QEvent::MouseButtonPress, at, dialog->lv_ship->mapToGlobal(at), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(dialog->lv_ship, &press);
            dialog->BtnWeigh->click();
            // A form still open after the press is closed here, otherwise the click that opened it
            // would never return.
            if (dialog->isVisible()) {
                dialog->reject();
            }
        });
        timer->start();
        form->BtnShipOutside2->click();
        EXPECT_TRUE(shown);
        ASSERT_EQ(store.saves(), 1);
        EXPECT_EQ(field(store.records().back(), "arriveType"), "40外船过磅");
        EXPECT_TRUE(form->laneA().done);
        EXPECT_TRUE(pdfText(pdf).remove(QLatin1Char(' ')).contains(QStringLiteral("外船")));
    }
    {
        const QString pdf = TestSupport::programDir() + QStringLiteral("/exit-ship.pdf");
        TicketTests::PdfInsteadOfPrinter toPdf(pdf);
        ASSERT_NO_FATAL_FAILURE(arrives(QStringLiteral("12.6")));
        // No timer is set up this time, because the exit is expected to go through without the
        // form. A form opened here would hold the click until something closed it.
        form->BtnShipOutside2->click();
        ASSERT_TRUE(processUntil([&] { return field(store.records().back(), "tFlag") == "2"; }))
            << form->edt_msg->text().toStdString();
        EXPECT_EQ(field(store.records().back(), "leaveWeighAmount"), "12.6");
        EXPECT_EQ(form->edt_msg->text(), QStringLiteral("外船过磅 离场成功且已打印,请拿小票后下磅"));
        EXPECT_TRUE(pdfText(pdf).remove(QLatin1Char(' ')).contains(QStringLiteral("船过磅单")));
        // The button is enabled again once the exit is finished, so the form is not torn down in
        // the middle of it.
        EXPECT_TRUE(processUntil([&] { return form->BtnShipOutside2->isEnabled(); }));
    }
}

TEST_F(MainFormExitWeighing, WithTheMaterialSwitchOnTheCardButtonOpensTheMaterialForm) {
    // This switch is global and outlives the form, so it is cleared again after the press.
    UnitOrvane::OVConfig_enableNFCMaterialCar.configName = QStringLiteral("1");
    ASSERT_NO_FATAL_FAILURE(arrives(QStringLiteral("30.5")));
    QString plate;
    auto* timer = new QTimer(form.get());
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, &plate] {
        auto* dialog = qobject_cast<TFrmNFCMaterialCar*>(QApplication::activeModalWidget());
        if (dialog != nullptr) {
            timer->stop();
            // Read before the form is closed, as it may not exist afterwards. If the form never
            // opens, the plate stays empty and the comparison fails.
            plate = dialog->edt_carNo->text();
            dialog->reject();
        }
    });
    timer->start();
    form->BtnNFC->click();
    UnitOrvane::OVConfig_enableNFCMaterialCar.configName.clear();
    EXPECT_EQ(plate, kPlate);
}

TEST_F(MainFormExitWeighing, UnderTheOutsideShipFormTheLanesWeighingWaits) {
    const std::string lookUp = "/api/sys/pur/isWeigh";
    ASSERT_NO_FATAL_FAILURE(arrives(QStringLiteral("30.5")));
    // Starts at -1 so that a callback that never ran cannot pass for zero look-ups.
    int lookUpsUnderTheForm = -1;
    QString message;
    ASSERT_TRUE(onShipForm([&](TFrmPelta2_ShipOutside& dialog) {
        const int before = backend.server().count(lookUp);
        // Both ways to start the lane's ordinary weighing are tried while the form is open, the
        // timer's tick and the weigh button. Neither may reach the back-end, and the ship weighing
        // that follows must be the single save.
        form->inputTimerTimer();
        form->BtnWeightA->click();
        lookUpsUnderTheForm = backend.server().count(lookUp) - before;
        weighFirstTile(dialog);
        message = dialog.edt_msg->text();
    }));
    EXPECT_EQ(lookUpsUnderTheForm, 0);
    ASSERT_EQ(store.saves(), 1) << message.toStdString();
    EXPECT_EQ(field(store.records().back(), "arriveType"), "40外船过磅");
    EXPECT_TRUE(form->laneA().done);
}

TEST_F(MainFormExitWeighing, OnePressWeighsAnOutsideShipInOnceTheLanesPictureIsUploaded) {
    // Lane A's left monitor camera plays; its picture must be uploaded before the weighing is saved.
    const std::string upload = "/api/sys/file/upload64Img";
    backend.server().on(upload, R"({"code":0,"data":{"data":"/upload/2026/a1.jpg"}})");
    // The address has to be in place before the channels are set up. The ready status is then
    // fired for the login of channel 1, and a positive play handle shows that the camera is
    // playing.
    HDFileOperate::HDCamerasData->Cameras[0].IP = "10.0.0.9";
    HDCameraControl::HDCameraCtl->InitHDCameraChannels(1);
    ASSERT_NE(monitorSdk, nullptr);
    monitorSdk->fireStatus(HDCameraControl::HDCameraCtl->LoginId(1), MonitorCam::StatusReady);
    ASSERT_GT(HDCameraControl::HDCameraCtl->PlayHandle(1), 0);
    form->core().settings.a.midEnabled = QStringLiteral("1");
    ASSERT_NO_FATAL_FAILURE(arrives(QStringLiteral("30.5")));
    int presses = 0;
    QString message;
    ASSERT_TRUE(onShipForm([&](TFrmPelta2_ShipOutside& dialog) {
        weighFirstTile(dialog);
        ++presses;
        message = dialog.edt_msg->text();
    }));
    // One press has to be enough although the picture is uploaded first: the user is not asked to
    // press again.
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(backend.server().count(upload), 1);
    ASSERT_EQ(store.saves(), 1) << message.toStdString();
    const Record r = store.records().back();
    EXPECT_EQ(field(r, "arriveType"), "40外船过磅");
    // The record carries the path returned by the upload, so it was saved after the upload had
    // been answered.
    EXPECT_EQ(field(r, "arriveImage"), "/upload/2026/a1.jpg");
    EXPECT_TRUE(form->laneA().done);
}

} // namespace
