// The outside-ship form's rules and dialog: the deliveries of the phase-2
// back-end on loopback as tiles, their description, and the first weighing
// handed to lane A's outside-ship gross weighing (a fake here).

#include "flows/ShipOutsideForm.h"
#include "station/ui/FlowTile.h"
#include "station/ui/UFrmPelta2_ShipOutside.h"
#include "tests/fakes/FakeWeighingBackend.h"
#include "tests/station/DialogTesting.h"
#include "tests/transfer/TransferFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

const std::string DeliversPath = "/api/sys/getWhDeliverPage";
const std::string WeighingsPath = "/api/sys/getBaseWeightPage";
// The form's caption decides whether a first weighing is allowed: with Arrive it may go ahead,
// with Leave it is refused.
const QString Arrive = QStringLiteral("进场过磅");
const QString Leave = QStringLiteral("出场过磅");

class ShipOutsideFormTest : public FurtherFixture {
protected:
    FakeWeighingBackend weighing;
    // records and failure are read when the fake is called, so a test can change them after the
    // form or dialog was built.
    FakePelta2Backend pelta2;
    // The gross weighing's answer and what it was handed.
    bool records = true;
    QString failure = QStringLiteral("外船过磅-毛重过磅失败！请重试");
    std::vector<std::pair<TOVBaseWeight, TPT2WhDeliver>> grossCalls;
    // The fake keeps a copy of what it was handed and answers before it returns, so tests can
    // check the form straight after Weigh(). Only a failure puts a text into the outcome.
    flows::ShipOutsideGross gross = [this](const TOVBaseWeight& weigh, const TPT2WhDeliver& deliver,
                                           flows::ShipOutsideDone done) {
        grossCalls.emplace_back(weigh, deliver);
        TOVBaseWeight outcome = weigh;
        if (!records) {
            outcome.msg = failure;
        }
        done(records, outcome);
    };
    // Members are built in the order they are declared, so gross has to stand above the form that
    // receives it.
    flows::ShipOutsideForm form{gross};

    void SetUp() override {
        FurtherFixture::SetUp();
        // Each delivery serves a purpose: D1 has blanks around its id, D2 has the other mark, and
        // D3 has no goods and so cannot be weighed.
        pelta2.answer(DeliversPath,
                      R"({"list":[{"id":" D1 ","deliverNo":"N1","carNumber":"船A","goodsId":"G1","goodsName":"石灰石",)"
                      R"("flag":"1","mark":"2"},{"id":"D2","carNumber":"船B","goodsId":"G2","goodsName":"铁矿",)"
                      R"("flag":"2","mark":"3"},{"id":"D3","carNumber":"船C","flag":"1","mark":"2"}]})");
        weighing.server().on(WeighingsPath, R"({"code":0,"data":{"list":[]}})");
        // The blanks are deliberate; the gross weighing must be handed the plate without them.
        // Plate and caption are set before FormShow, which loads the deliveries.
        form.plate = QStringLiteral(" 晋A12345 ");
        form.caption = Arrive;
        form.FormShow();
    }
};

// The query asks for marks 2 to 3 and flags 1 to 3. An empty list is reported just like a failed
// request, and it also clears the three tiles loaded before.
TEST_F(ShipOutsideFormTest, DeliveriesOfOutsideShipsBecomeTiles) {
    ASSERT_EQ(form.deliveries.size(), 3);
    EXPECT_EQ(form.deliveries[1].carNumber, QStringLiteral("船B"));
    EXPECT_EQ(form.extraHeight, 140);
    EXPECT_TRUE(form.message.isEmpty());
    const Json query = pelta2.lastBody(DeliversPath);
    EXPECT_EQ(query.value("markStart", ""), "2");
    EXPECT_EQ(query.value("markEnd", ""), "3");
    EXPECT_EQ(query.value("flagStart", ""), "1");
    EXPECT_EQ(query.value("flagEnd", ""), "3");

    for (const std::string& answer : {std::string(R"({"list":[]})")}) {
        pelta2.answer(DeliversPath, answer);
        form.FormShow();
        EXPECT_TRUE(form.deliveries.isEmpty());
        EXPECT_EQ(form.message, QStringLiteral("外船船号 获取失败"));
    }
    pelta2.server().on(DeliversPath, FakeHttpServer::Reply::withStatus(500));
    form.FormShow();
    EXPECT_EQ(form.message, QStringLiteral("外船船号 获取失败"));
}

// The description is the goods, the ship in brackets and the mark's text, where "2" reads 外部装船 and
// "3" reads 外部卸船. Missing goods are replaced by a fixed text with a leading blank.
TEST_F(ShipOutsideFormTest, TouchDescribesTheDeliveryByGoodsShipAndMark) {
    const std::pair<int, const char*> cases[] = {
        {0, "石灰石 (船A) 外部装船"},
        {1, "铁矿 (船B) 外部卸船"},
        {2, " 商品缺失 (船C) 外部装船"},
    };
    for (const auto& [tile, text] : cases) {
        form.Touch(tile);
        EXPECT_EQ(form.description, QString::fromUtf8(text)) << tile;
    }
    EXPECT_EQ(flows::ShipOutsideMarkText(QStringLiteral("1")), QString());
    // An index of -1 means no tile and has to empty the choice left by the tile touched before, or
    // the next weighing could use the old delivery.
    form.Touch(-1);
    EXPECT_TRUE(form.deliverId.isEmpty() && form.shipNo.isEmpty() && form.goodsName.isEmpty() && form.mark.isEmpty());
}

// Tile 0 is a complete choice, so in the first case the caption alone causes the refusal. Tile 2
// names a ship but no goods and gets the same text as no choice at all.
TEST_F(ShipOutsideFormTest, WeighRefusesWithoutACompleteChoiceOrAtTheExit) {
    const struct {
        const char* name;
        QString caption;
        int tile;
        QString message;
    } cases[] = {
        {"exit phase", Leave, 0, QStringLiteral("外船已首次过磅，请确认后【点击关闭，再次点击外船过磅】")},
        {"no delivery", Arrive, -1, QStringLiteral("必须选择船号，才能有商品过磅")},
        {"no goods", Arrive, 2, QStringLiteral("必须选择船号，才能有商品过磅")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        form.caption = c.caption;
        form.Touch(c.tile);
        form.Weigh();
        EXPECT_EQ(form.message, c.message);
        EXPECT_TRUE(grossCalls.empty());
    }
}

// Plate and id arrive trimmed, " D1 " as "D1", and the remaining fields of the delivery are passed
// on unchanged.
TEST_F(ShipOutsideFormTest, WeighHandsTheChosenDeliveryToTheGrossWeighing) {
    form.Touch(0);
    form.Weigh();
    ASSERT_EQ(grossCalls.size(), 1u);
    const auto& [weigh, deliver] = grossCalls.front();
    EXPECT_EQ(weigh.carNo, QStringLiteral("晋A12345"));
    EXPECT_EQ(deliver.id, QStringLiteral("D1"));
    EXPECT_EQ(deliver.deliverNo, QStringLiteral("N1"));
    EXPECT_EQ(deliver.carNumber, QStringLiteral("船A"));
    EXPECT_EQ(deliver.goodsId, QStringLiteral("G1"));
    EXPECT_EQ(deliver.goodsName, QStringLiteral("石灰石"));
    EXPECT_EQ(deliver.flag, QStringLiteral("1"));
    EXPECT_EQ(deliver.mark, QStringLiteral("2"));
    EXPECT_TRUE(form.weighDone);
}

TEST_F(ShipOutsideFormTest, AFailedWeighingShowsItsOwnReason) {
    records = false;
    // A message left from the vehicle before must give way to the reason of this failure. The form
    // also has to drop its busy state, so that the weighing can be tried again.
    form.message = QStringLiteral("上一辆车的消息");
    form.Touch(1);
    form.Weigh();
    EXPECT_EQ(form.message, failure);
    EXPECT_FALSE(form.weighDone);
    EXPECT_FALSE(form.busy);
    EXPECT_TRUE(dayLog(QStringLiteral("FailLog")).contains(failure));
}

TEST_F(ShipOutsideFormTest, DialogWeighsTheDeliveryOfATouchedTile) {
    weighing.server().on(WeighingsPath, R"({"code":0,"data":{"list":[]}})");
    TFrmPelta2_ShipOutside dialog(gross);
    dialog.edt_carNo->setText(QStringLiteral("晋A12345"));
    // The dialog starts with the exit caption, but the back-end lists no open weighing for the
    // plate, so showing it has to switch the caption back to arrival.
    dialog.lbl_inputPlate->setText(Leave); // no open weighing: the first weighing after all
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("外部船 打过磅单"));
    EXPECT_EQ(dialog.lbl_inputPlate->text(), Arrive);
    EXPECT_EQ(dialog.lv_ship->tiles(), (QStringList{"船A", "船B", "船C"}));

    // The same dialog fails first and succeeds afterwards, which shows that a failure leaves it
    // open with the button enabled.
    records = false;
    // The press is aimed at the middle of the second tile in the list's own coordinates. sendEvent
    // delivers it before returning, so the goods text can be checked at once.
    const QPointF at = dialog.lv_ship->tileRect(1).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, dialog.lv_ship->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(dialog.lv_ship, &press);
    EXPECT_EQ(dialog.edt_goods->text(), QStringLiteral("铁矿 (船B) 外部卸船"));
    EXPECT_TRUE(DialogTesting::savePicture(&dialog, QStringLiteral("FrmPelta2_ShipOutside")));
    DialogTesting::tap(dialog.BtnWeigh);
    EXPECT_EQ(dialog.edt_msg->text(), failure);
    EXPECT_TRUE(dialog.BtnWeigh->isEnabled());
    EXPECT_TRUE(dialog.isVisible());

    records = true;
    // No tile is touched again, so the second try relies on the choice surviving the failure. Only
    // this success closes the dialog as accepted.
    DialogTesting::tap(dialog.BtnWeigh);
    EXPECT_EQ(grossCalls.size(), 2u);
    EXPECT_TRUE(dialog.weighDone());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

} // namespace
