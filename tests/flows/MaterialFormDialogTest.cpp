// The material dialog as the driver uses it: the tiles of the load places,
// the reader's card number and Enter, a touch on a tile and "绑内转物料".

#include "station/ui/FlowTile.h"
#include "station/ui/UFrmNFCMaterialCar.h"
#include "tests/flows/MaterialFormFixture.h"
#include "tests/station/DialogTesting.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace MaterialFormTesting;

namespace {

// Sends a mouse press with no release, so choosing a tile must happen on the press. The point is
// the centre of the tile in the list's own coordinates.
void touchTile(FlowTileList* tiles, int index) {
    const QPointF at = tiles->tileRect(index).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, tiles->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // sendEvent delivers at once, so the caller can check the selection on its next line and the
    // event may live on the stack.
    QApplication::sendEvent(tiles, &press);
}

// Types as the reader does, key by key with Return at the end. Qt's digit keys are consecutive, so
// Key_0 + 5 is Key_5.
void typeCard(QLineEdit* input, const QString& digits) {
    for (const QChar digit : digits) {
        DialogTesting::key(input, Qt::Key_0 + digit.digitValue(), QString(digit));
    }
    DialogTesting::key(input, Qt::Key_Return, QStringLiteral("\r"));
}

} // namespace

TEST_F(MaterialFormTest, DialogBindsABlankCardOnATouchedTileAndClosesWeighed) {
    TFrmNFCMaterialCar dialog(lane, talk);
    dialog.edt_carNo->setText(QStringLiteral("闽A12345"));
    dialog.lbl_inputPlate->setText(Arrive);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("NFC刷卡 绑定物料【内转】"));
    // Two tiles for three load places: 二号料场 has two goods and is left out, and the Latin prefix of
    // the first name is dropped.
    EXPECT_EQ(dialog.lv_load->tiles(), (QStringList{QStringLiteral("一号"), QStringLiteral("三号料场")}));
    // The reader types into whatever has the focus, so the form must open with it in the card
    // input.
    EXPECT_EQ(dialog.focusWidget(), dialog.edt_nfcIdNew);

    typeCard(dialog.edt_nfcIdNew, Typed);
    EXPECT_EQ(dialog.edt_nfcId->text(), Number);
    EXPECT_EQ(dialog.edt_msgNfc->text(), QStringLiteral("nfc未绑定商品 请选择启运地！"));
    EXPECT_TRUE(dialog.edt_nfcIdNew->text().isEmpty());
    EXPECT_TRUE(dialog.isVisible()); // Enter is the reader's, not a button's

    touchTile(dialog.lv_load, 0);
    EXPECT_EQ(dialog.lv_load->selected(), 0);
    EXPECT_EQ(dialog.edt_goods->text(), QStringLiteral("石灰石 (一号 )"));
    EXPECT_TRUE(DialogTesting::savePicture(&dialog, QStringLiteral("FrmNFCMaterialCar")));

    transfer.answer(AddPath, "null");
    // Binding looks the card up twice: before adding it, when it must still be blank, and
    // afterwards, when the bound card is read for the weighing. One fixed answer could not serve
    // both.
    transfer.server().onSequence(CardsPath, {FakeHttpServer::Reply::json(envelope("[]", "nfc未绑定商品")),
                                             FakeHttpServer::Reply::json(envelope(card("0", "一期")))});
    DialogTesting::tap(dialog.BtnNFCMaterialCar);
    EXPECT_EQ(transfer.server().count(AddPath), 1);
    ASSERT_EQ(lane.weighings.size(), 1u);
    EXPECT_TRUE(dialog.weighDone());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    // The lane is told True when the form opens and must hear False last, when it has closed.
    EXPECT_EQ(lane.formOpenCalls.back(), false);
}

TEST_F(MaterialFormTest, DialogRefusesBindingAtTheSecondWeighingAndStaysUsable) {
    // Set before the dialog is shown, because the form looks for the plate's open weighing then;
    // with none, a caption of 出场过磅 would turn back to 进场过磅.
    weighing.server().on(WeighingsPath, R"({"code":0,"data":{"list":[{"id":"W1","nfcId":"000000FF",)"
                                        R"("nfcUuid":"SN-9","arriveType":"01内转称重"}]}})");
    TFrmNFCMaterialCar dialog(lane, talk);
    dialog.edt_carNo->setText(QStringLiteral("闽A12345"));
    dialog.lbl_inputPlate->setText(Leave);
    dialog.show();
    DialogTesting::tap(dialog.BtnNFCMaterialCar);
    EXPECT_EQ(dialog.edt_msgNfc->text(), QStringLiteral("必须先过空车，才需要绑卡!"));
    EXPECT_TRUE(dialog.BtnNFCMaterialCar->isEnabled());
    EXPECT_TRUE(dialog.edt_nfcIdNew->isEnabled());
    EXPECT_TRUE(dialog.isVisible());

    // "内转" gives the expected card's number as the reader types it.
    QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(2, 2), dialog.lbl_inside->mapToGlobal(QPointF(2, 2)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // The open weighing holds 000000FF; the double click puts it into the input as decimal 255,
    // without leading zeros.
    QApplication::sendEvent(dialog.lbl_inside, &twice);
    EXPECT_EQ(dialog.edt_nfcIdNew->text(), QStringLiteral("255"));
}
