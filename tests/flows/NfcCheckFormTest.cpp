// The card check form's rules against the three back-ends on loopback: the
// card look-up in the internal-transfer back-end, the weighing recorded for
// the card in the weighing back-end, and the marking of a card in the
// back-end of its phase.

#include "tests/flows/NfcCheckFormFixture.h"

using flows::NfcReceipt;
using namespace NfcCheckFormTesting;

// Two checks with separate messages come before any look-up: the typed text must have ten
// characters, and its hex form eight. 4294967296 passes the first but converts to 100000000, nine
// hex digits, so it stops at the second.
TEST_F(NfcCheckFormTest, SwipeChecksTheLengthsThenShowsWhatTheCardIsBoundTo) {
    // The rejected rows still come with a bound, weighed card, so a missing look-up can only be
    // due to the typed number.
    const struct {
        const char* name;
        QString typed;
        std::optional<std::string> project; // bound card; nothing: not bound
        std::string tFlag;                  // recorded weighing; empty: none
        QString message;
        bool lookedUp;
    } cases[] = {
        {"nine digits", QStringLiteral("255000000"), "一期", "1", QStringLiteral("卡号错误, 请重新刷卡"), false},
        {"eleven characters", QStringLiteral("00000002550"), "一期", "1", QStringLiteral("卡号错误, 请重新刷卡"),
         false},
        {"ten digits above 32 bits", QStringLiteral("4294967296"), "一期", "1", QStringLiteral("卡号错误, 请重新刷卡2"),
         false},
        {"bound, not weighed", QStringLiteral("0000000255"), "一期", "",
         QStringLiteral("0000000255") + described(QStringLiteral("一期")), true},
        {"bound and weighed", QStringLiteral("0000000255"), "二期", "1",
         QStringLiteral("0000000255") + described(QStringLiteral("二期")) + QStringLiteral("【已过磅】"), true},
        {"not bound", QStringLiteral("0000000255"), std::nullopt, "",
         QStringLiteral("0000000255未绑定商品 未使用可重新绑卡 "), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The count below must cover this row alone; requests left from the row before would spoil
        // the expected 0 or 1.
        transfer.server().clearRequests();
        if (c.project) {
            bindCard(*c.project);
        } else {
            transfer.answer(CardsPath, "[]");
        }
        recordWeighing(c.tFlag);
        form.nfcIdNew = c.typed;
        form.Swipe();
        EXPECT_EQ(form.message, c.message);
        // Zero requests show that a rejected number is stopped before the back-end is asked, not
        // merely reported differently afterwards.
        EXPECT_EQ(transfer.server().count(CardsPath), c.lookedUp ? 1 : 0);
        if (c.lookedUp) {
            EXPECT_EQ(form.nfcId, CardNumber);
            EXPECT_EQ(transfer.lastBody(CardsPath), Json::parse(R"({"nfcid":"000000FF"})"));
            if (c.project) {
                // The weighing is looked for by the card's serial number.
                EXPECT_EQ(parse(weighing.server().last(WeighingsPath).text()).value("nfcUuid", ""), "SN-9");
            }
        }
        // A serial number is held only when the look-up ran and found a card. The unbound row
        // follows a bound one, so SN-9 must not linger.
        EXPECT_EQ(form.card().serialNumber, c.project && c.lookedUp ? QStringLiteral("SN-9") : QString());
        // The input is emptied and enabled after rejected numbers too; otherwise the next ten
        // digits would be appended to the old ones and fail the length check.
        EXPECT_TRUE(form.nfcIdNew.isEmpty());
        EXPECT_TRUE(form.inputEnabled);
        // Each further row starts from a form just shown, as the first one does after SetUp.
        form.FormShow();
    }
}

// The card's project picks the back-end to mark: 一期 goes to internal transfer, 二期 to phase 2, an
// empty project to neither. A recorded weighing blocks the unbinding only if it was made with this
// very card.
TEST_F(NfcCheckFormTest, UnbindMarksAnUnweighedCardInTheBackEndOfItsPhase) {
    const struct {
        const char* name;
        std::optional<std::string> project; // bound card; nothing: not bound
        std::string tFlag;                  // recorded weighing; empty: none
        // A weighing found by serial number counts only if this equals the shown number: 000000FE
        // against 000000FF lets the unbinding go ahead, even with tFlag 2.
        std::string weighedNfcId;           // the card number of that weighing
        bool markOk;
        QString message; // after the description, or the whole line when not bound
        // Both counts are checked in every row, so a mark sent to the wrong phase's back-end fails
        // the test even if the message is right.
        int firstMarks;  // requests to each back-end's marking
        int secondMarks;
        // The back-end's own reason goes to FailLog only; the staff see the general retry text in
        // the message.
        bool failLogged;
    } cases[] = {
        {"weighed", "一期", "1", "000000FF", true, QStringLiteral("【已过磅】无法解绑 "), 0, 0, false},
        {"weighed for another card", "一期", "2", "000000FE", true, QStringLiteral("【解绑一期成功】"), 1, 0, false},
        {"phase 1", "一期", "", "", true, QStringLiteral("【解绑一期成功】"), 1, 0, false},
        {"phase 1 refused", "一期", "", "", false, QStringLiteral("【解绑一期失败】，稍等5秒后重新点击解绑 "), 1, 0,
         true},
        {"phase 2", "二期", "", "", true, QStringLiteral("【解绑二期成功】"), 0, 1, false},
        {"phase 2 refused", "二期", "", "", false, QStringLiteral("【解绑二期失败】，稍等5秒后重新点击解绑 "), 0, 1,
         true},
        {"no phase", "", "", "", true, QStringLiteral("【无法解绑-未知系统】，稍等5秒后重新点击解绑 "), 0, 0, false},
        {"not bound", std::nullopt, "", "", true, QStringLiteral("未绑定商品 无需解绑 "), 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // FailLog is checked for absence as well as presence, so a refusal logged by an earlier
        // row would make the next successful row fail.
        QDir(TestSupport::programDir() + QStringLiteral("/Log")).removeRecursively();
        transfer.server().clearRequests();
        pelta2.server().clearRequests();
        if (c.project) {
            bindCard(*c.project);
        } else {
            transfer.answer(CardsPath, "[]");
        }
        recordWeighing(c.tFlag, c.weighedNfcId);
        // Both back-ends get the same answer, so only the counts tell which one was asked.
        markAnswers(c.markOk);
        // The number is set without a swipe, so Unbind has to look the card up itself. The last
        // row depends on this: the card is gone from the back-end although earlier rows found it.
        form.nfcId = CardNumber;
        form.Unbind();
        // A bound card's description stays in front of the outcome. With an empty project it ends
        // in 【】, followed by 【无法解绑-未知系统】.
        EXPECT_EQ(form.message, c.project ? described(QString::fromStdString(*c.project)) + c.message : c.message);
        EXPECT_EQ(transfer.server().count(MarkFirstPath), c.firstMarks);
        EXPECT_EQ(pelta2.server().count(MarkSecondPath), c.secondMarks);
        // A body can be compared only where a mark was sent; in the other rows there is no request
        // of this row to read.
        if (c.firstMarks > 0) {
            EXPECT_EQ(transfer.lastBody(MarkFirstPath), Json::parse(R"({"id":"N1","flag":"1"})"));
        }
        if (c.secondMarks > 0) {
            EXPECT_EQ(pelta2.lastBody(MarkSecondPath), Json::parse(R"({"id":"N1","flag":"1"})"));
        }
        EXPECT_EQ(dayLog(QStringLiteral("FailLog")).contains(QStringLiteral("卡已停用")), c.failLogged);
        // The busy flag must drop on every way out, refusals and early stops included.
        EXPECT_FALSE(form.unbindBusy);
    }
}

// The order of the guards matters: without a card the staff are told to swipe and no password is
// asked; with a card the password comes before any back-end request.
TEST_F(NfcCheckFormTest, StaffActionsNeedACardShownAndTheOperatorPassword) {
    bindCard("一期");
    recordWeighing("");
    markAnswers(true);
    // All three actions go through the same checks, so a guard missing from one of them shows up
    // under its name.
    const struct {
        const char* name;
        std::function<void(flows::NfcCheckForm&)> action;
    } actions[] = {
        {"解绑", [](flows::NfcCheckForm& f) { f.Unbind(); }},
        {"临时收料", [](flows::NfcCheckForm& f) { f.Receive(NfcReceipt::Temporary); }},
        {"内转收料", [](flows::NfcCheckForm& f) { f.Receive(NfcReceipt::InsideTransfer); }},
    };
    for (const auto& a : actions) {
        SCOPED_TRACE(a.name);
        // The form works on this same talk object, so assigning a fresh one in place drops the
        // words and passwords recorded for the previous action.
        talk = LaneFakes::Talk{};
        form.nfcId.clear();
        a.action(form);
        EXPECT_EQ(form.message, QStringLiteral("先刷卡判断！"));
        EXPECT_EQ(talk.spoken, QStringList{QStringLiteral("请刷卡")});
        EXPECT_TRUE(talk.passwordsAsked.isEmpty());

        form.nfcId = CardNumber;
        // Clears the 先刷卡判断！ left by the first half; the check below needs to see that a refused
        // password writes no message of its own.
        form.message.clear();
        talk.password = false;
        a.action(form);
        EXPECT_EQ(talk.passwordsAsked, QStringList{UnitOrvane::ReprintPwd});
        EXPECT_TRUE(form.message.isEmpty());
        // A refused password must not leave an action busy; index 0 is the temporary receipt,
        // index 1 the inside transfer.
        EXPECT_FALSE(form.unbindBusy || form.receiptBusy[0] || form.receiptBusy[1]);
    }
    // A refused password reaches no back-end.
    EXPECT_TRUE(transfer.server().requests().empty());
    // Nothing is cleared inside the loop, so these totals cover all three actions.
    EXPECT_TRUE(pelta2.server().requests().empty());
    EXPECT_TRUE(weighing.server().requests().empty());

    // The same form and the same answers now let the unbinding through, which shows that the empty
    // request lists above came from the password and not from the set-up.
    talk.password = true;
    form.Unbind();
    EXPECT_EQ(transfer.server().count(MarkFirstPath), 1);
}

// A failed look-up is kept apart from an empty result. Treating the two alike would call a bound
// card free, or release one whose weighing could not be read.
TEST_F(NfcCheckFormTest, FailedLookUpsAreShownAndNothingIsReleased) {
    markAnswers(true);
    // The card back-end does not answer: its message stays, the card is not called unbound.
    transfer.server().on(CardsPath, FakeHttpServer::Reply::withStatus(500));
    // Ten digits that convert to eight hex digits pass the length checks, so the swipe does reach
    // the failing back-end.
    form.nfcIdNew = QStringLiteral("0000000255");
    form.Swipe();
    EXPECT_FALSE(form.message.isEmpty());
    EXPECT_FALSE(form.message.contains(QStringLiteral("未绑定商品")));
    // Sets the card number explicitly, so that Unbind gets past its check for a shown card
    // whatever the failed swipe left there.
    form.nfcId = CardNumber;
    form.Unbind();
    EXPECT_FALSE(form.message.contains(QStringLiteral("未绑定商品")));

    // The weighing back-end does not answer: a card that may carry a weighing is neither released nor told
    // to be unbound.
    bindCard("一期");
    // The card is bound again by now, so the weighing look-up is the only one that fails and the
    // description can still be shown.
    weighing.server().on(WeighingsPath, FakeHttpServer::Reply::withStatus(500));
    const QString failed = described(QStringLiteral("一期")) + QStringLiteral("【查询过磅记录失败】，稍等5秒后重试 ");
    form.Unbind();
    EXPECT_EQ(form.message, failed);
    // Receive runs into the same failure and must give the same line, without the wording of
    // either receipt button.
    form.Receive(NfcReceipt::Temporary);
    EXPECT_EQ(form.message, failed);
    // The requests are never cleared in this test, so zero covers the failed card look-up as well
    // as the failed weighing look-up.
    EXPECT_EQ(marks(), 0);
    // Receive stops at the failed weighing and does not go on to the inside weighing.
    EXPECT_EQ(transfer.server().count(InsidePath), 0);
}

// Each button follows its own item, and only the exact text 1 shows it: 0, 2 and an empty value
// all hide it.
TEST_F(NfcCheckFormTest, ReceiptButtonsShowOnlyWhenTheirItemIsOne) {
    const struct {
        const char* first;
        const char* second;
        bool firstShown;
        bool secondShown;
    } cases[] = {{"1", "1", true, true}, {"0", "1", false, true}, {"1", "", true, false}, {"", "2", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + "/" + c.second);
        UnitOrvane::OVConfig_enableBaseInLoad.configName = QString::fromLatin1(c.first);
        UnitOrvane::OVConfig_enableBaseInLoad2.configName = QString::fromLatin1(c.second);
        // SetUp already showed the form with both items at 1, so it is shown again after they
        // change.
        form.FormShow();
        EXPECT_EQ(form.receiptVisible[0], c.firstShown);
        EXPECT_EQ(form.receiptVisible[1], c.secondShown);
    }
}

// The outcome depends on project, carType and tFlag. tFlag 1 means still in the yard, so the card
// is kept; tFlag 2 means out of the yard, so it can be released. Only a phase 1 vehicle also needs
// its inside weighing, whose unloading place is booked before the card is marked.
TEST_F(NfcCheckFormTest, ReceiptBooksTheUnloadingPlaceOfAPhaseOneVehicleAndReleasesTheCard) {
    // Each button has its own default place, configValue2 as id and configValue3 as name.
    // Different values for the two show which item was read: P1 for the temporary receipt, P2 for
    // the inside transfer.
    UnitOrvane::OVConfig_enableBaseInLoad.configValue2 = QStringLiteral("P1");
    UnitOrvane::OVConfig_enableBaseInLoad.configValue3 = QStringLiteral("临时料场");
    UnitOrvane::OVConfig_enableBaseInLoad2.configValue2 = QStringLiteral("P2");
    UnitOrvane::OVConfig_enableBaseInLoad2.configValue3 = QStringLiteral("内转料场");
    // Flag 1 with no unloading place: the receipt still has to be booked, at the default place of
    // the button pressed.
    const std::string insideOpen = R"({"list":[{"id":"I1","idCard":"SN-9","flag":"1","loadId2":"","loadName2":""}]})";
    // A place already on the inside weighing wins over the button's default, so U7 is booked and
    // not P1.
    const std::string insideOwnPlace =
        R"({"list":[{"id":"I1","idCard":"SN-9","flag":"1","loadId2":"U7","loadName2":"三号库"}]})";
    // Flag 3 means already received: no booking is sent, and the card is released at once if the
    // vehicle is out of the yard.
    const std::string insideReceived = R"({"list":[{"id":"I1","idCard":"SN-9","flag":"3"}]})";
    const std::string insideNone = R"({"list":[]})";
    const struct {
        const char* name;
        NfcReceipt which;
        std::string project;
        std::string carType;
        std::string tFlag; // recorded weighing; empty: none
        // Ships and phase 2 cards are given an open inside weighing as well, so their empty
        // editedPlace shows that it is left alone.
        std::string inside;
        bool editOk;
        bool markOk;
        bool appended; // message after the description, else the whole line
        QString message;
        std::string editedPlace; // unload place id booked; empty: none booked
        // Sum over both back-ends. A refused mark counts too, since the request was sent: the rows
        // with a refused release expect 1.
        int marks;
    } cases[] = {
        {"not weighed", NfcReceipt::Temporary, "一期", "0", "", insideOpen, true, true, true,
         QStringLiteral("未过磅 不能收料，请点击解绑"), "", 0},
        {"phase 1 vehicle in the yard: booked at the default place", NfcReceipt::Temporary, "一期", "0", "1",
         insideOpen, true, true, false, QStringLiteral("已临时收料成功，【请空车 内转刷卡】"), "P1", 0},
        {"the same by the inside-transfer button", NfcReceipt::InsideTransfer, "一期", "0", "1", insideOpen, true, true,
         false, QStringLiteral("已内转收料成功，【请空车 内转刷卡】"), "P2", 0},
        {"phase 1 vehicle already received, in the yard", NfcReceipt::Temporary, "一期", "0", "1", insideReceived, true,
         true, false, QStringLiteral("无需收料【请空车 内转刷卡】"), "", 0},
        {"phase 1 vehicle out of the yard: own place booked, card released", NfcReceipt::Temporary, "一期", "0", "2",
         insideOwnPlace, true, true, false, QStringLiteral("临时收料成功"), "U7", 1},
        {"phase 1 vehicle received before, released", NfcReceipt::InsideTransfer, "一期", "0", "2", insideReceived,
         true, true, false, QStringLiteral("内转收料成功"), "", 1},
        {"phase 1 vehicle without inside weighing", NfcReceipt::Temporary, "一期", "0", "2", insideNone, true, true,
         true, QStringLiteral("【已过磅】无法收料【获取内转信息失败】 "), "", 0},
        {"phase 1 booking refused", NfcReceipt::Temporary, "一期", "0", "2", insideOpen, false, true, true,
         QStringLiteral("【已过磅】收料失败，稍等5秒后重新点击收料 "), "P1", 0},
        {"phase 1 release refused", NfcReceipt::InsideTransfer, "一期", "0", "2", insideReceived, true, false, false,
         QStringLiteral("内转收料失败，稍等5秒后重新点击收料 "), "", 1},
        {"phase 1 ship in the yard", NfcReceipt::Temporary, "一期", "1", "1", insideOpen, true, true, false,
         QStringLiteral("晋A12345过完一期船毛重【请空车再一期船刷卡】无法收料 "), "", 0},
        {"phase 1 ship out of the yard", NfcReceipt::InsideTransfer, "一期", "1", "2", insideOpen, true, true, false,
         QStringLiteral("内转收料成功"), "", 1},
        {"phase 2 vehicle in the yard", NfcReceipt::Temporary, "二期", "0", "1", insideOpen, true, true, false,
         QStringLiteral("晋A12345过完二期车毛重【请空车再二期内转刷卡】无法收料 "), "", 0},
        {"phase 2 ship in the yard", NfcReceipt::InsideTransfer, "二期", "1", "1", insideOpen, true, true, false,
         QStringLiteral("晋A12345过完二期船毛重【请空车再船刷卡】无法收料 "), "", 0},
        {"phase 2 released", NfcReceipt::Temporary, "二期", "0", "2", insideOpen, true, true, false,
         QStringLiteral("临时收料成功"), "", 1},
        {"phase 2 release refused", NfcReceipt::Temporary, "二期", "1", "2", insideOpen, true, false, false,
         QStringLiteral("临时收料失败，稍等5秒后重新点击收料 "), "", 1},
        {"no phase", NfcReceipt::Temporary, "", "1", "2", insideOpen, true, true, false,
         QStringLiteral("未知系统 无法收料"), "", 0},
        {"no phase, inside-transfer button", NfcReceipt::InsideTransfer, "", "1", "2", insideOpen, true, true, false,
         QStringLiteral("未知系统 不能收料 "), "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(TestSupport::programDir() + QStringLiteral("/Log")).removeRecursively();
        transfer.server().clearRequests();
        pelta2.server().clearRequests();
        bindCard(c.project, c.carType);
        recordWeighing(c.tFlag);
        transfer.answer(InsidePath, c.inside);
        transfer.answer(EditPlacePath, "null", c.editOk ? "\"0\"" : "\"7\"", c.editOk ? "成功" : "已收料");
        // Sets marking answers even for rows that expect no mark, so an unwanted mark would
        // succeed and be caught by the count.
        markAnswers(c.markOk);
        form.nfcId = CardNumber;
        form.Receive(c.which);
        const QString description = described(QString::fromStdString(c.project), c.carType == "1");
        EXPECT_EQ(form.message, c.appended ? description + c.message : c.message);
        if (c.editedPlace.empty()) {
            EXPECT_EQ(transfer.server().count(EditPlacePath), 0);
        } else {
            // Booking sends the inside weighing's id I1 with flag 3, the value that marks it as
            // received in the rows above.
            const Json edit = transfer.lastBody(EditPlacePath);
            EXPECT_EQ(edit.value("id", ""), "I1");
            EXPECT_EQ(edit.value("flag", ""), "3");
            EXPECT_EQ(edit.value("loadId2", ""), c.editedPlace);
            // Id and name must come from the same source: P1 sent with the name of U7 would book a
            // place that contradicts itself.
            const std::map<std::string, std::string> names{{"P1", "临时料场"}, {"P2", "内转料场"}, {"U7", "三号库"}};
            EXPECT_EQ(edit.value("loadName2", ""), names.at(c.editedPlace));
        }
        EXPECT_EQ(marks(), c.marks);
        if (c.marks > 0) {
            // marks() cannot tell the two back-ends apart, so the body is read from the one that
            // belongs to the card's project.
            const Json mark = c.project == "一期" ? transfer.lastBody(MarkFirstPath) : pelta2.lastBody(MarkSecondPath);
            EXPECT_EQ(mark, Json::parse(R"({"id":"N1","flag":"1"})"));
        }
        // Refused links are logged.
        const QString failLog = dayLog(QStringLiteral("FailLog"));
        // The booking's reason 已收料 and the marking's reason 卡已停用 differ, so each log entry can be
        // traced to the request that was refused.
        EXPECT_EQ(failLog.contains(QStringLiteral("已收料")), !c.editOk);
        EXPECT_EQ(failLog.contains(QStringLiteral("卡已停用")), !c.markOk);
        // Both flags are checked whichever button was used, after refusals and early stops too.
        EXPECT_FALSE(form.receiptBusy[0] || form.receiptBusy[1]);
    }
}
