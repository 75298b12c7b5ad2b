// The card check dialog as the staff use it: the reader types a card number
// and Enter, the staff press "解绑".

#include "station/ui/UFrmNfcCheck.h"
#include "tests/flows/NfcCheckFormFixture.h"
#include "tests/station/DialogTesting.h"

#include <QLineEdit>
#include <QPushButton>

using namespace NfcCheckFormTesting;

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

    for (const QChar digit : QStringLiteral("0000000255")) {
        DialogTesting::key(dialog.edt_nfcIdNew, Qt::Key_0 + digit.digitValue(), QString(digit));
    }
    DialogTesting::key(dialog.edt_nfcIdNew, Qt::Key_Return, QStringLiteral("\r"));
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
