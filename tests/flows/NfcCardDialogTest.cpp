// The vehicle and ship card forms as the driver meets them: the reader types the card's
// number and Enter into the input, offscreen, against the back-ends on
// loopback and a fake lane A.

#include "station/ui/UFrmNfc.h"
#include "station/ui/UFrmNfcCheck.h"
#include "station/ui/UFrmNfcShip.h"
#include "tests/flows/CardFormFixture.h"
#include "tests/station/DialogTesting.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Runs the real dialogs against a fake lane, so a test sees both the widgets and what the lane was
// asked to weigh. A callback set in lane.during runs inside the weighing, which lets a test act on
// the form while a swipe is still being handled.
class NfcCardDialogTest : public CardFormFixture {
protected:
    // Opened as the main screen opens it; the look-up on showing has run.
    void open(NfcCardDialog& dlg, const QString& caption) {
        // Plate and caption must be in place before show(), because showing looks up the plate's
        // open weighing and may replace the caption.
        dlg.setPlate(QStringLiteral("闽A12345"));
        dlg.setCaption(caption);
        dlg.show();
        QCoreApplication::processEvents();
        // A swipe typed while the rules are busy would be ignored. The assertion returns only from
        // this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_FALSE(dlg.rules().busy());
    }
    // The reader: decimal digits, then Enter.
    static void swipe(QLineEdit* input, const QString& digits) {
        QTest::keyClicks(input, digits);
        QTest::keyClick(input, Qt::Key_Return);
    }
    // An entry with a bound vehicle (or ship) card and a shift tare.
    void entryCard(const std::string& carType = "0") {
        // With no open weighing the form takes the first-weighing path: the card is looked up by
        // its number, then the plate's shift tare is checked. Car type "0" is a vehicle card, "1"
        // a ship card.
        noOpenWeighing();
        internalTransfer.answer(CardByNumberPath, "[" + card(carType, "一期") + "]");
        shiftTare("15.2");
    }
};

} // namespace

TEST_F(NfcCardDialogTest, AReaderSwipeWeighsOnceAndClosesTheForm) {
    entryCard();
    TFrmNFC dlg(lane, talk);
    ASSERT_NO_FATAL_FAILURE(open(dlg, flows::CaptionArrive));
    EXPECT_EQ(dlg.windowTitle(), "内部转运NFC刷卡");
    EXPECT_FALSE(dlg.BtnNFCMaterialCar->isVisible());
    EXPECT_TRUE(dlg.ckb_tareWeigh->isChecked());
    EXPECT_EQ(dlg.lbl_nfcType->text(), "内转");
    EXPECT_EQ(dlg.BtnLeave->text(), "下地磅");
    EXPECT_EQ(dlg.BtnCheck->text(), "卡使用检测");
    EXPECT_EQ(dlg.edt_carNo->text(), "闽A12345");
    // focusWidget() names the child that holds the focus within the window even when the window is
    // not active, so it can be checked offscreen.
    EXPECT_EQ(dlg.focusWidget(), dlg.edt_nfcIdNew);
    EXPECT_EQ(lane.formOpenCalls, std::vector<bool>{true});

    // The reader swipes again while the weighing lets events run.
    bool inputEnabled = true;
    // inputEnabled starts as true, so the check below passes only if this callback ran and found
    // the input disabled.
    lane.during = [&] {
        inputEnabled = dlg.edt_nfcIdNew->isEnabled();
        swipe(dlg.edt_nfcIdNew, QStringLiteral("255"));
    };
    swipe(dlg.edt_nfcIdNew, QStringLiteral("255"));
    EXPECT_FALSE(inputEnabled);
    ASSERT_EQ(lane.weighings.size(), 1u);
    // Decimal 255 is FF in hex, padded to eight digits.
    EXPECT_EQ(lane.weighings.front().nfcId, "000000FF");
    // A second look-up would mean that the nested swipe had got past the form.
    EXPECT_EQ(internalTransfer.server().count(CardByNumberPath), 1);
    EXPECT_TRUE(dlg.weighDone());
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(lane.formOpenCalls, (std::vector<bool>{true, false}));
}

TEST_F(NfcCardDialogTest, AFailedExitKeepsTheFormOpenForTheNextSwipe) {
    openWeighing("01内转称重");
    internalTransfer.answer(CardByUuidPath, R"({"list":[)" + card("0", "一期") + "]}");
    // The lane refuses the weighing, so the form must show the lane's message and not count as
    // weighed.
    lane.result = false;
    lane.message = QStringLiteral("内转称重回写皮重失败");
    TFrmNFC dlg(lane, talk);
    ASSERT_NO_FATAL_FAILURE(open(dlg, flows::CaptionArrive));
    // The open weighing wins over the entry caption that was passed in.
    EXPECT_EQ(dlg.lbl_inputPlate->text(), flows::CaptionLeave);

    // "关闭" pressed while the exit is weighed closes the form only afterwards.
    size_t openCallsDuring = 0;
    lane.during = [&] {
        dlg.BtnClose->click();
        openCallsDuring = lane.formOpenCalls.size();
    };
    swipe(dlg.edt_nfcIdNew, QStringLiteral("255"));
    // Only the opening had been reported at that moment, so the click did not close the form in
    // the middle of the weighing.
    EXPECT_EQ(openCallsDuring, 1u);
    EXPECT_EQ(dlg.edt_msgNfc->text(), "内转称重回写皮重失败");
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_FALSE(dlg.weighDone());

    // Without the close the form stays open, ready for another swipe.
    TFrmNFC again(lane, talk);
    // The old callback would press the first form's close button again.
    lane.during = nullptr;
    ASSERT_NO_FATAL_FAILURE(open(again, flows::CaptionLeave));
    swipe(again.edt_nfcIdNew, QStringLiteral("255"));
    EXPECT_TRUE(again.isVisible());
    EXPECT_EQ(again.edt_msgNfc->text(), "内转称重回写皮重失败");
    EXPECT_EQ(again.edt_nfcId->text(), "000000FF");
    EXPECT_TRUE(again.edt_nfcIdNew->text().isEmpty());
    EXPECT_TRUE(again.edt_nfcIdNew->isEnabled());
    EXPECT_EQ(again.focusWidget(), again.edt_nfcIdNew);
    // One attempt from each form: the fake lane records a weighing even when it reports failure.
    EXPECT_EQ(lane.weighings.size(), 2u);
}

TEST_F(NfcCardDialogTest, TheFormClosesWhenTheTruckLeftTheLane) {
    entryCard();
    TFrmNFC dlg(lane, talk);
    ASSERT_NO_FATAL_FAILURE(open(dlg, flows::CaptionArrive));
    // The plate stays the same and only the visit number moves on from 7, so comparing plates
    // alone would not notice the change.
    lane.truck.visit = 8;
    swipe(dlg.edt_nfcIdNew, QStringLiteral("255"));
    EXPECT_TRUE(lane.weighings.empty());
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_FALSE(dlg.weighDone());
    EXPECT_EQ(lane.formOpenCalls, (std::vector<bool>{true, false}));
}

TEST_F(NfcCardDialogTest, TheShipFormKeepsTheInputOpenYetWeighsOneSwipe) {
    entryCard("1");
    TFrmNFCShip dlg(lane, talk);
    ASSERT_NO_FATAL_FAILURE(open(dlg, flows::CaptionArrive));
    EXPECT_EQ(dlg.windowTitle(), "船运NFC刷卡");
    EXPECT_EQ(dlg.lbl_nfcType->text(), "卸船");
    EXPECT_FALSE(dlg.BtnNFCMaterialCar->isVisible());

    bool inputEnabled = false;
    QString shown;
    // The input stays enabled here, so the nested swipe is really typed in and the rules have to
    // drop it.
    lane.during = [&] {
        inputEnabled = dlg.edt_nfcIdNew->isEnabled();
        shown = dlg.edt_msgNfc->text();
        swipe(dlg.edt_nfcIdNew, QStringLiteral("255"));
    };
    swipe(dlg.edt_nfcIdNew, QStringLiteral("255"));
    EXPECT_TRUE(inputEnabled);
    EXPECT_EQ(shown, QStringLiteral(" 船号:S1 商品:石灰石 卸载地:一号料场 备注:r 【一期】"));
    ASSERT_EQ(lane.weighings.size(), 1u);
    EXPECT_EQ(internalTransfer.server().count(CardByNumberPath), 1);
    EXPECT_TRUE(dlg.weighDone());
    EXPECT_FALSE(dlg.isVisible());
}

TEST_F(NfcCardDialogTest, CardCheckOpensTheCheckFormOverBothCardForms) {
    entryCard();
    TFrmNFC vehicle(lane, talk);
    TFrmNFCShip ship(lane, talk);
    for (NfcCardDialog* dlg : std::initializer_list<NfcCardDialog*>{&vehicle, &ship}) {
        SCOPED_TRACE(dlg->windowTitle().toStdString());
        ASSERT_NO_FATAL_FAILURE(open(*dlg, flows::CaptionArrive));
        QString title;
        bool modal = false;
        QWidget* parent = nullptr;
        // Set up before the tap, since the tap is what opens the check form. The values are copied
        // out because the callback closes that form.
        DialogTesting::ModalAnswer answer([&](QDialog& shown) {
            auto* check = qobject_cast<TFrmNFCCheck*>(&shown);
            ASSERT_NE(check, nullptr);
            title = check->windowTitle();
            modal = check->isModal();
            parent = check->parentWidget();
            check->BtnClose->click();
        });
        DialogTesting::tap(dlg->BtnCheck);
        EXPECT_EQ(answer.dialogs(), 1);
        EXPECT_FALSE(answer.leftOpen());
        EXPECT_EQ(title, flows::NfcCheckCaption);
        EXPECT_TRUE(modal);
        EXPECT_EQ(parent, dlg);
        // The card form goes on, ready for a swipe.
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_EQ(dlg->focusWidget(), dlg->edt_nfcIdNew);
        EXPECT_FALSE(dlg->weighDone());
        // Closes this card form before the loop opens the next one on the same lane.
        dlg->BtnClose->click();
    }
    EXPECT_TRUE(lane.weighings.empty());
}

TEST_F(NfcCardDialogTest, CardCheckOpensNothingWhileASwipeIsHandled) {
    entryCard();
    TFrmNFC dlg(lane, talk);
    ASSERT_NO_FATAL_FAILURE(open(dlg, flows::CaptionArrive));
    lane.during = [&] { dlg.BtnCheck->click(); };
    {
        DialogTesting::ModalAnswer answer([&](QDialog&) {});
        swipe(dlg.edt_nfcIdNew, QStringLiteral("255"));
        EXPECT_EQ(answer.dialogs(), 0);
    }
    EXPECT_EQ(lane.weighings.size(), 1u);
    EXPECT_TRUE(dlg.weighDone());
}

TEST_F(NfcCardDialogTest, ADoubleClickOnTheTypeFillsInTheExpectedCardAfterThePassword) {
    openWeighing("01内转称重");
    internalTransfer.answer(CardByUuidPath, R"({"list":[)" + card("0", "一期") + "]}");
    TFrmNFC dlg(lane, talk);
    ASSERT_NO_FATAL_FAILURE(open(dlg, flows::CaptionLeave));

    talk.password = false;
    QTest::mouseDClick(dlg.lbl_nfcType, Qt::LeftButton);
    // The password was asked, yet its refusal leaves the input empty.
    EXPECT_EQ(talk.passwordsAsked.size(), 1);
    EXPECT_TRUE(dlg.edt_nfcIdNew->text().isEmpty());

    talk.password = true;
    QTest::mouseDClick(dlg.lbl_nfcType, Qt::LeftButton);
    EXPECT_EQ(talk.passwordsAsked.size(), 2);
    // The expected number 000000FF is turned back into the decimal digits a reader would type, so
    // Enter alone then takes the same path as a swipe.
    EXPECT_EQ(dlg.edt_nfcIdNew->text(), "255");
    EXPECT_EQ(dlg.focusWidget(), dlg.edt_nfcIdNew);
    QTest::keyClick(dlg.edt_nfcIdNew, Qt::Key_Return);
    ASSERT_EQ(lane.weighings.size(), 1u);
    EXPECT_EQ(lane.weighings.front().nfcId, "000000FF");
    EXPECT_TRUE(dlg.weighDone());
}
