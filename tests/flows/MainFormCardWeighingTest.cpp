// The real main screen weighing internal-transfer trucks on lane A with
// their vehicle cards: against the fake weighing back-end (its records in
// memory) and the fake internal-transfer back-end, the scale simulator, the
// light-curtain Modbus server and two plate-camera simulators, the tickets
// printed by the real office to the default printer, the private print
// server's PDF queue. The hidden 班次称皮 button saves a truck's shift tare
// (not while the scale still carries the truck weighed before it, nor with a
// curtain blocked); the hidden 内转刷卡 button opens the vehicle card form into
// which the reader types the card's number, or the material form when its
// switch is on.

#include "station/core/LaneWeighing.h"
#include "station/ui/FlowTile.h"
#include "station/ui/UFrmNFCMaterialCar.h"
#include "tests/flows/MainFormFlowsFixture.h"

#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

using namespace MainFormFlows;

// Presses the button; a shift tare form that opens is confirmed once its
// look-ups are done, then closed. True when a form opened.
bool confirmsShiftTare(QPushButton* button) {
    bool opened = false;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* d = qobject_cast<TFrmBaseClassWeigh*>(QApplication::activeModalWidget());
        if (d == nullptr || d->rules().busy() || !d->BtnSave->isEnabled() || d->edt_className->text().isEmpty()) {
            return;
        }
        watch.stop();
        opened = true;
        d->BtnSave->click();
        if (d->isVisible()) {
            d->reject();
        }
    });
    watch.start();
    button->click();
    return opened;
}

TEST_F(MainFormCardWeighing, ShiftTareThenCardWeighingsInAndOutThroughTheLanesBarrier) {
    // The six flow buttons stay hidden in their places; tests press them.
    const QPushButton* buttons[] = {form->BtnNFC,      form->BtnBaseClassWeigh, form->BtnNFCShip,
                                    form->BtnNFCCheck, form->BtnShipOutside2,   form->BtnRepeat};
    int left = 260;
    for (const QPushButton* b : buttons) {
        EXPECT_TRUE(b->isHidden()) << b->objectName().toStdString();
        EXPECT_EQ(b->geometry().x(), left);
        EXPECT_EQ(b->size(), QSize(110, 70));
        EXPECT_EQ(b->font().pixelSize(), 25);
        left += 160;
    }

    // The empty truck's shift tare with its slip.
    {
        const Queue jobs = queueNow();
        ASSERT_NO_FATAL_FAILURE(arrives(kPlate));
        ASSERT_NO_FATAL_FAILURE(scaleReads("COM1 12300 stable", "12.3 吨"));
        whenShown<TFrmBaseClassWeigh>([](TFrmBaseClassWeigh& d) { return !d.rules().busy(); },
                                      [](TFrmBaseClassWeigh& d) {
                                          d.BtnSave->click();
                                          if (d.isVisible()) {
                                              d.reject();
                                          }
                                      });
        form->BtnBaseClassWeigh->click();
        EXPECT_TRUE(form->laneA().done);
        EXPECT_EQ(form->lbl_inputPlate->text(), QStringLiteral("已完成"));
        EXPECT_NO_FATAL_FAILURE(queued(jobs, QStringLiteral("班次皮重")));
        EXPECT_TRUE(store.records().empty());
    }

    // Loaded, with the shift tare known: one complete weighing.
    transfer.answer("/api/class/weigh/select_car", R"({"id":"B1","carNumber":"闽A12345","tareWeigh":"12.3"})");
    cardIs("000000FF", "UID-1", "0");
    {
        const Queue jobs = queueNow();
        ASSERT_NO_FATAL_FAILURE(arrives(kPlate));
        ASSERT_NO_FATAL_FAILURE(scaleReads("COM1 30500 stable", "30.5 吨"));
        const int gatesBefore = camera11.gateRequests();
        ASSERT_TRUE(swipes(QStringLiteral("255"))) << form->edt_msg->text().toStdString();
        ASSERT_EQ(store.records().size(), 1u);
        EXPECT_EQ(field(store.records()[0], "tFlag"), "2");
        EXPECT_EQ(field(store.records()[0], "leaveWeighAmount"), "12.3");
        EXPECT_EQ(form->edt_msg->text(), QStringLiteral("内转过磅成功且已打印,请拿小票后下磅"));
        EXPECT_NO_FATAL_FAILURE(queued(jobs, QStringLiteral("内转过磅单")));
        EXPECT_TRUE(processUntil([&] { return camera11.gateRequests() == gatesBefore + 1; }));
    }

    // Another truck whose card needs no shift tare: the gross, then the exit once the goods were received.
    const QString other = QStringLiteral("闽A67890");
    transfer.answer("/api/class/weigh/select_car", "null");
    cardIs("00000100", "UID-2", "1");
    {
        const Queue jobs = queueNow();
        ASSERT_NO_FATAL_FAILURE(arrives(other));
        ASSERT_NO_FATAL_FAILURE(scaleReads("COM1 31000 stable", "31 吨"));
        ASSERT_TRUE(swipes(QStringLiteral("256"), false)) << formMessage.toStdString();
        ASSERT_EQ(store.recordsOf(other.toStdString()).size(), 1u);
        EXPECT_EQ(field(store.recordsOf(other.toStdString())[0], "tFlag"), "1");
        EXPECT_NO_FATAL_FAILURE(queued(jobs, QStringLiteral("内转毛重单")));
    }
    transfer.answer("/api/inside/list", R"({"list":[{"id":"I2","idCard":"UID-2","InWeighNo":"NZ0002","carNo":"闽A67890",
                                            "InGrossWeigh":"31","flag":"3"}],"total":1})");
    {
        const Queue jobs = queueNow();
        ASSERT_NO_FATAL_FAILURE(arrives(other));
        ASSERT_NO_FATAL_FAILURE(scaleReads("COM1 12100 stable", "12.1 吨"));
        const int gatesBefore = camera11.gateRequests();
        ASSERT_TRUE(swipes(QStringLiteral("256"))) << formMessage.toStdString();
        const std::vector<Record> records = store.recordsOf(other.toStdString());
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(field(records[0], "tFlag"), "2");
        EXPECT_EQ(field(records[0], "leaveWeighAmount"), "12.1");
        EXPECT_NO_FATAL_FAILURE(queued(jobs, QStringLiteral("内转过磅单")));
        EXPECT_TRUE(processUntil([&] { return camera11.gateRequests() == gatesBefore + 1; }));
    }
}

TEST_F(MainFormCardWeighing, WithTheMaterialSwitchOnTheCardButtonWeighsThroughTheMaterialForm) {
    transfer.answer("/api/inloadgood/getInLoadGoodCount",
                    R"([{"loadId":"P3","loadName":"一号料场","loadGoodCount":1}])");
    cardIs("000000FF", "UID-1", "1");
    const Queue jobs = queueNow();
    ASSERT_NO_FATAL_FAILURE(arrives(kPlate));
    ASSERT_NO_FATAL_FAILURE(scaleReads("COM1 30500 stable", "30.5 吨"));
    UnitOrvane::OVConfig_enableNFCMaterialCar.configName = QStringLiteral("1");
    const QString caption = form->lbl_inputPlate->text();
    QString shownPlate;
    QString shownCaption;
    bool weighDone = false;
    whenShown<TFrmNFCMaterialCar>(
        [](TFrmNFCMaterialCar& d) { return !d.model().working() && d.edt_nfcIdNew->isEnabled(); },
        [&](TFrmNFCMaterialCar& d) {
            shownPlate = d.edt_carNo->text();
            shownCaption = d.lbl_inputPlate->text();
            d.ckb_tareWeigh->setChecked(false);
            QTest::keyClicks(d.edt_nfcIdNew, QStringLiteral("255"));
            QTest::keyClick(d.edt_nfcIdNew, Qt::Key_Return);
            formMessage = d.edt_msgNfc->text();
            weighDone = d.weighDone();
            if (d.isVisible()) {
                d.reject();
            }
        });
    form->BtnNFC->click();
    EXPECT_EQ(shownPlate, form->edt_carNo_input->text());
    EXPECT_EQ(shownCaption, caption);
    EXPECT_TRUE(weighDone) << formMessage.toStdString();
    EXPECT_TRUE(form->laneA().done);
    ASSERT_EQ(store.records().size(), 1u);
    EXPECT_EQ(field(store.records()[0], "tFlag"), "1");
    EXPECT_EQ(field(store.records()[0], "nfcId"), "000000FF");
    EXPECT_NO_FATAL_FAILURE(queued(jobs, QStringLiteral("内转毛重单")));
}

TEST_F(MainFormCardWeighing, WithTheMaterialSwitchOnABlankCardIsBoundOnATouchedTileAndWeighed) {
    const std::string cards = "/api/nfc/getAllNFC";
    const std::string add = "/api/nfc/add";
    transfer.answer("/api/inloadgood/getInLoadGoodCount",
                    R"([{"loadId":"P3","loadName":"一号料场","loadGoodCount":1}])");
    transfer.answer("/api/inloadgood/getInLoadGoodByLoadId",
                    R"([{"loadId":"P3","goodsId":"G7","goodsName":"石灰石"}])");
    transfer.answer(add, "null");
    cardIs("000000FF", "UID-1", "1");
    // Bound to nothing at the swipe and at the binding, then found bound.
    const auto envelope = [](const std::string& result, const std::string& msg) {
        return FakeHttpServer::Reply::json(R"({"code":"0","msg":")" + msg + R"(","result":)" + result + "}");
    };
    const std::string blank = "[]";
    transfer.server().onSequence(cards, {envelope(blank, "nfc未绑定商品"), envelope(blank, "nfc未绑定商品"),
                                         envelope("[" + cardAnswer("000000FF", "UID-1", "1") + "]", "成功")});
    const Queue jobs = queueNow();
    ASSERT_NO_FATAL_FAILURE(arrives(kPlate));
    ASSERT_NO_FATAL_FAILURE(scaleReads("COM1 30500 stable", "30.5 吨"));
    UnitOrvane::OVConfig_enableNFCMaterialCar.configName = QStringLiteral("1");
    QString blankMessage;
    QString chosen;
    bool weighDone = false;
    whenShown<TFrmNFCMaterialCar>(
        [](TFrmNFCMaterialCar& d) { return !d.model().working() && d.edt_nfcIdNew->isEnabled(); },
        [&](TFrmNFCMaterialCar& d) {
            d.ckb_tareWeigh->setChecked(false);
            QTest::keyClicks(d.edt_nfcIdNew, QStringLiteral("255"));
            QTest::keyClick(d.edt_nfcIdNew, Qt::Key_Return);
            blankMessage = d.edt_msgNfc->text();
            const QPointF at = d.lv_load->tileRect(0).center();
            QMouseEvent press(QEvent::MouseButtonPress, at, d.lv_load->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
            QApplication::sendEvent(d.lv_load, &press);
            chosen = d.edt_goods->text();
            d.BtnNFCMaterialCar->click();
            formMessage = d.edt_msgNfc->text();
            weighDone = d.weighDone();
            if (d.isVisible()) {
                d.reject();
            }
        });
    form->BtnNFC->click();
    EXPECT_EQ(blankMessage, QStringLiteral("nfc未绑定商品 请选择启运地！"));
    EXPECT_EQ(chosen, QStringLiteral("石灰石 (一号料场 )"));
    EXPECT_EQ(transfer.server().count(add), 1);
    const JsonUtil::Json bound = transfer.lastBody(add);
    EXPECT_EQ(JsonUtil::text(bound, "nfcid"), QStringLiteral("000000FF"));
    EXPECT_EQ(JsonUtil::text(bound, "loadId1"), QStringLiteral("P3"));
    EXPECT_EQ(JsonUtil::text(bound, "loadName1"), QStringLiteral("一号料场"));
    EXPECT_EQ(JsonUtil::text(bound, "goodsId"), QStringLiteral("G7"));
    EXPECT_EQ(JsonUtil::text(bound, "goodsName"), QStringLiteral("石灰石"));
    EXPECT_TRUE(weighDone) << formMessage.toStdString();
    EXPECT_TRUE(form->laneA().done);
    ASSERT_EQ(store.records().size(), 1u);
    EXPECT_EQ(field(store.records()[0], "tFlag"), "1");
    EXPECT_EQ(field(store.records()[0], "nfcId"), "000000FF");
    EXPECT_NO_FATAL_FAILURE(queued(jobs, QStringLiteral("内转毛重单")));
}

// 班次称皮 pressed over a truck on lane A: refused, or its tare saved with its slip.
class MainFormShiftTare : public MainFormCardWeighing {
protected:
    static constexpr const char* AddPath = "/api/class/weigh/add";

    // Refused with the pre-check's text: no form, nothing saved, the lane not done.
    void refused(const QString& text) {
        const qsizetype before = speech.texts().size();
        EXPECT_FALSE(confirmsShiftTare(form->BtnBaseClassWeigh));
        const QStringList spoken = speech.texts().mid(before);
        EXPECT_TRUE(spoken.contains(text)) << spoken.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(transfer.server().count(AddPath), 0);
        EXPECT_FALSE(form->laneA().done);
    }
    // The tare of the plate saved in the form, its slip printed, the lane done.
    void saved(const std::string& plate, const std::string& tare) {
        const Queue jobs = queueNow();
        EXPECT_TRUE(confirmsShiftTare(form->BtnBaseClassWeigh));
        ASSERT_EQ(transfer.server().count(AddPath), 1);
        EXPECT_EQ(transfer.lastBody(AddPath), JsonUtil::Json({{"carNumber", plate}, {"tareWeigh", tare}}));
        EXPECT_TRUE(form->laneA().done);
        EXPECT_NO_FATAL_FAILURE(queued(jobs, QStringLiteral("班次皮重")));
    }
};

TEST_F(MainFormShiftTare, WaitsUntilTheTruckWeighedBeforeAForcedAdmissionHasLeftTheScale) {
    const QString next = QStringLiteral("闽A67890");
    // The bill's own ticket is left out (no template, nothing printed): the
    // print queue gets only the shift tare slip.
    QFile::remove(UnitOrvane::ExcelDir() + QStringLiteral("/03卸货单.xlsx"));
    backend.server().on("/api/sys/pur/onceWeigh", R"({"code":0,"msg":"ok"})");
    form->core().settings.finishWeightAutoClear = true;

    // A truck weighed by its bill while the next one queues: the lane clears
    // at once and admits the queued truck by force.
    ASSERT_NO_FATAL_FAILURE(arrives(kPlate));
    ASSERT_NO_FATAL_FAILURE(scaleReads("COM1 30500 stable", "30.5 吨"));
    camera1.sendPlate(next);
    ASSERT_TRUE(processUntil([&] { return form->laneA().waitingPlate == next; }));
    form->BtnWeightA->click();
    ASSERT_TRUE(processUntil([&] { return form->edt_carNo_input->text() == next; }));
    ASSERT_TRUE(form->weighing(1)->needsEmptyScale());

    // The weighed truck still stands on the scale: its weight is not the next truck's tare.
    ASSERT_NO_FATAL_FAILURE(refused(Station::ScaleNotClearedText));

    // It has left and the next truck stands on the scale: its own tare is saved.
    ASSERT_NO_FATAL_FAILURE(scaleReads("COM1 0 stable", "0 吨"));
    for (int i = 0; i < Station::LaneTruck::EmptyReadingsGone && form->weighing(1)->needsEmptyScale(); ++i) {
        form->weightTimerTimer();
    }
    ASSERT_FALSE(form->weighing(1)->needsEmptyScale());
    ASSERT_NO_FATAL_FAILURE(scaleReads("COM1 14860 stable", "14.86 吨"));
    EXPECT_NO_FATAL_FAILURE(saved("闽A67890", "14.86"));
}

TEST_F(MainFormShiftTare, IsRefusedWhileACurtainIsBlocked) {
    const auto entryCurtainBlocked = [this](bool on) {
        plcServer.setCoil(TPLC_XinJe::AreaX, on);
        form->rasterTimerTimer(); // the PLC is read in the background
        ASSERT_TRUE(processUntil([&] { return !form->plc()->reading(); }));
        ASSERT_EQ(form->laneA().leftCurtainState, on ? QStringLiteral("1") : QStringLiteral("0"));
    };
    ASSERT_NO_FATAL_FAILURE(arrives(kPlate));
    ASSERT_NO_FATAL_FAILURE(scaleReads("COM1 14860 stable", "14.86 吨"));

    // The truck's tail is still in the entry curtain: not all of it is on the scale.
    ASSERT_NO_FATAL_FAILURE(entryCurtainBlocked(true));
    ASSERT_NO_FATAL_FAILURE(refused(QStringLiteral("车尾未通过光栅，请向前一点")));

    // Wholly on the scale, and the scale settled since: its tare is saved.
    ASSERT_NO_FATAL_FAILURE(entryCurtainBlocked(false));
    ASSERT_NO_FATAL_FAILURE(scaleReads("COM1 14860 stable", "14.86 吨"));
    EXPECT_NO_FATAL_FAILURE(saved("闽A12345", "14.86"));
}

TEST_F(MainFormCardWeighing, ACardFormLeftOpenHoldsOnlyTheVisitItWasOpenedIn) {
    const std::string lookUp = "/api/sys/pur/isWeigh";
    const std::string weighed = "/api/sys/pur/onceWeigh";
    backend.server().on(weighed, R"({"code":0,"msg":"ok"})");
    cardIs("000000FF", "UID-1", "1");
    ASSERT_NO_FATAL_FAILURE(arrives(kPlate));
    ASSERT_NO_FATAL_FAILURE(scaleReads("COM1 30500 stable", "30.5 吨"));
    const QString next = QStringLiteral("闽A67890");
    int lookUpsUnderTheForm = -1;
    bool nextWeighed = false;
    bool closedAtTheSwipe = false;
    whenShown<TFrmNFC>([](TFrmNFC& d) { return !d.rules().busy() && d.edt_nfcIdNew->isEnabled(); },
                       [&](TFrmNFC& d) {
                           // While the form is open over its truck the lane's timer weighs nothing.
                           const int before = backend.server().count(lookUp);
                           form->inputTimerTimer();
                           lookUpsUnderTheForm = backend.server().count(lookUp) - before;
                           // The driver drives off without a swipe; the lane lets the truck go and
                           // admits the next one, which the timer weighs.
                           arrives(next);
                           scaleReads("COM1 31000 stable", "31 吨");
                           form->inputTimerTimer();
                           nextWeighed = processUntil([&] { return form->laneA().done; }, 15000);
                           // The old form, touched again, finds its truck gone.
                           QTest::keyClicks(d.edt_nfcIdNew, QStringLiteral("255"));
                           QTest::keyClick(d.edt_nfcIdNew, Qt::Key_Return);
                           closedAtTheSwipe = processUntil([&] { return !d.isVisible(); });
                           if (d.isVisible()) {
                               d.reject();
                           }
                       });
    form->BtnNFC->click();
    EXPECT_EQ(lookUpsUnderTheForm, 0);
    EXPECT_TRUE(nextWeighed) << form->edt_msg->text().toStdString();
    ASSERT_EQ(backend.server().count(weighed), 1);
    EXPECT_EQ(JsonUtil::text(JsonUtil::parse(backend.server().last(weighed).text()).value, "carNo"), next);
    EXPECT_TRUE(closedAtTheSwipe);
    EXPECT_TRUE(store.records().empty());
}

} // namespace
