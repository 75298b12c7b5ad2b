// The card check dialog as the staff use it: the reader types a card number
// and Enter, the staff press "解绑" or "临时收料"; a card swiped while such an
// action waits for a back-end is not taken.

#include "station/ui/UFrmNfcCheck.h"
#include "tests/flows/NfcCheckFormFixture.h"
#include "tests/station/DialogTesting.h"

#include <QDir>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>

#include <atomic>
#include <string>

using namespace NfcCheckFormTesting;

namespace {

// The reader types a card's ten digits and Enter into the dialog's input.
void swipe(TFrmNFCCheck& dialog, const QString& digits) {
    for (const QChar digit : digits) {
        DialogTesting::key(dialog.edt_nfcIdNew, Qt::Key_0 + digit.digitValue(), QString(digit));
    }
    DialogTesting::key(dialog.edt_nfcIdNew, Qt::Key_Return, QStringLiteral("\r"));
}

// The fixture's card 000000FF, or a second one, 00000100 (typed 0000000256), by the number asked for.
FakeHttpServer::Reply cardOf(const FakeHttpServer::Recorded& request) {
    const bool second = request.text().contains(QStringLiteral("00000100"));
    const std::string card =
        second ? R"({"id":"N2","NFCId":"00000100","serialNumber":"SN-10","isTare":"0","carType":"0",)"
                 R"("goodsName":"煤","loadName1":"二号料场","remark":"","project":"一期"})"
               : R"({"id":"N1","NFCId":"000000FF","serialNumber":"SN-9","isTare":"0","carType":"0","shipNo":"S1",)"
                 R"("goodsName":"石灰石","loadName1":"一号料场","remark":"r","project":"一期"})";
    return FakeHttpServer::Reply::json(R"({"code":"0","msg":"成功","result":[)" + card + "]}");
}

} // namespace

TEST_F(NfcCheckFormTest, DialogShowsTheSwipedCardAndUnbindsItAfterThePassword) {
    UnitOrvane::OVConfig_enableBaseInLoad.configName = QStringLiteral("0");
    bindCard("一期");
    recordWeighing("");
    markAnswers(true);
    TFrmNFCCheck dialog(talk);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("NFC刷卡检测 "));
    EXPECT_FALSE(dialog.BtnBaseInLoad->isVisible());
    EXPECT_TRUE(dialog.BtnBaseInLoad2->isVisible());

    swipe(dialog, QStringLiteral("0000000255"));
    EXPECT_EQ(dialog.edt_nfcId->text(), CardNumber);
    EXPECT_EQ(dialog.edt_msgNfc->text(), QStringLiteral("0000000255") + described(QStringLiteral("一期")));
    EXPECT_TRUE(dialog.edt_nfcIdNew->text().isEmpty());
    EXPECT_TRUE(dialog.edt_nfcIdNew->isEnabled());
    EXPECT_EQ(dialog.focusWidget(), dialog.edt_nfcIdNew);
    EXPECT_TRUE(dialog.isVisible()); // Enter is the reader's, not a button's
    EXPECT_EQ(transfer.server().count(MarkFirstPath), 0);

    DialogTesting::tap(dialog.BtnUnbind);
    EXPECT_EQ(talk.passwordsAsked.size(), 1);
    EXPECT_EQ(dialog.edt_msgNfc->text(), described(QStringLiteral("一期")) + QStringLiteral("【解绑一期成功】"));
    EXPECT_EQ(transfer.server().count(MarkFirstPath), 1);
    EXPECT_TRUE(dialog.BtnUnbind->isVisible() && dialog.BtnUnbind->isEnabled());
}

TEST_F(NfcCheckFormTest, DialogIgnoresASecondCardSwipedWhileAStaffActionWaitsForItsBackEnd) {
    UnitOrvane::OVConfig_enableBaseInLoad.configValue2 = QStringLiteral("P1");
    UnitOrvane::OVConfig_enableBaseInLoad.configValue3 = QStringLiteral("临时料场");
    transfer.answer(InsidePath, R"({"list":[{"id":"I1","idCard":"SN-9","flag":"1","loadId2":"","loadName2":""}]})");
    transfer.answer(EditPlacePath, "null");
    const QString second = QStringLiteral("0000000256");

    // While the call to the armed path runs, the reader swipes the second
    // card: its keys come in with the window messages let through after it.
    std::atomic<TFrmNFCCheck*> target{nullptr};
    std::atomic<const std::string*> armed{nullptr};
    const auto swipeSecondDuring = [&target, &armed, second](const std::string& path) {
        const std::string* at = armed.load();
        if (at == nullptr || *at != path) {
            return;
        }
        armed = nullptr;
        TFrmNFCCheck* dialog = target.load();
        QMetaObject::invokeMethod(
            dialog, [dialog, second] { swipe(*dialog, second); }, Qt::QueuedConnection);
    };
    transfer.server().on(CardsPath, [swipeSecondDuring](const FakeHttpServer::Recorded& r) {
        swipeSecondDuring(CardsPath);
        return cardOf(r);
    });
    transfer.server().on(MarkFirstPath, [swipeSecondDuring](const FakeHttpServer::Recorded&) {
        swipeSecondDuring(MarkFirstPath);
        return FakeHttpServer::Reply::json(R"({"code":"0","msg":"成功","result":null})");
    });

    const struct {
        const char* name;
        bool unbind; // else 临时收料
        std::string tFlag;
        QString outcome;
    } actions[] = {
        {"解绑", true, "", described(QStringLiteral("一期")) + QStringLiteral("【解绑一期成功】")},
        {"临时收料", false, "2", QStringLiteral("临时收料成功")},
    };
    for (const auto& a : actions) {
        // The action's look-up of the shown card, then its marking of the card.
        for (const std::string* during : {&CardsPath, &MarkFirstPath}) {
            SCOPED_TRACE(std::string(a.name) + " during " + *during);
            QDir(TestSupport::programDir() + QStringLiteral("/Log")).removeRecursively();
            recordWeighing(a.tFlag);
            TFrmNFCCheck dialog(talk);
            dialog.show();
            swipe(dialog, QStringLiteral("0000000255"));
            ASSERT_EQ(dialog.edt_nfcId->text(), CardNumber);
            transfer.server().clearRequests();

            target = &dialog;
            armed = during;
            DialogTesting::tap(a.unbind ? dialog.BtnUnbind : dialog.BtnBaseInLoad);
            EXPECT_EQ(armed.load(), nullptr); // the second card was swiped

            // The first card's number and its outcome stay together.
            EXPECT_EQ(dialog.edt_nfcId->text(), CardNumber);
            EXPECT_EQ(dialog.edt_msgNfc->text(), a.outcome);
            EXPECT_EQ(transfer.server().count(MarkFirstPath), 1);
            EXPECT_EQ(JsonUtil::text(transfer.lastBody(MarkFirstPath), "id"), QStringLiteral("N1"));
            // The second swipe was ignored: never looked up, logged, the input ready again.
            for (const FakeHttpServer::Recorded& r : transfer.server().requests(CardsPath)) {
                EXPECT_FALSE(r.text().contains(QStringLiteral("00000100")));
            }
            EXPECT_TRUE(dayLog(QStringLiteral("NfcCheck")).contains(second));
            EXPECT_TRUE(dialog.edt_nfcIdNew->text().isEmpty());
            EXPECT_TRUE(dialog.edt_nfcIdNew->isEnabled());
        }
    }
}
