// The rules of the vehicle card form against the back-ends on loopback: the
// phase found on showing, the checks of a swipe at the first and the second
// weighing, and that one swipe gives at most one weighing of the form's truck.

#include "flows/NfcCardForm.h"
#include "backend/UnitOrvane.h"
#include "tests/flows/CardFormFixture.h"

#include <QCoreApplication>
#include <QTimer>

using flows::NfcCardForm;
using Outcome = flows::NfcCardForm::Outcome;

namespace {

// Drives the form's rules without any widget: a test fills in the state, calls Shown() to find the
// phase, then Enter() with the reader's text, and compares the outcome, the message and what the
// fake lane recorded. Callbacks in the fakes change the lane or swipe again at the moments when
// the form is waiting.
class NfcCardFormTest : public CardFormFixture {
protected:
    // Built after the base fixture's lane and talk, which it is given here, and destroyed before
    // them. Tests that loop over cases make a form of their own for each case, so no state carries
    // over.
    NfcCardForm form{flows::NfcCardFormKind::Vehicle(), lane, talk};

    // The form opened by the main screen with lane A's plate and caption.
    void open(const QString& caption) {
        form.state().plate = QStringLiteral("闽A12345");
        form.state().caption = caption;
        // Shown() returns false when the lane no longer holds the form's plate; a swipe makes no
        // sense after that.
        ASSERT_TRUE(form.Shown());
    }
    // An announcement counts only with exactly this text and lane 0; the same text sent to a
    // single lane does not.
    bool announcedBothLanes(const QString& text) const {
        for (const auto& a : talk.announced) {
            if (a.text == text && a.lane == 0) {
                return true;
            }
        }
        return false;
    }
};

} // namespace

TEST_F(NfcCardFormTest, ShowingTakesThePhaseFromThePlatesOpenWeighing) {
    // Each row pairs the in-yard reply with the caption passed in and the one expected afterwards.
    // An open weighing gives the exit caption and its card number, an empty list gives the entry
    // caption, and a failed look-up leaves the passed caption standing with no card number.
    const struct {
        const char* name;
        Reply inYard;
        QString caption; // as the main screen passed it
        QString shown;
        QString nfcId;
    } cases[] = {
        // The cement bill's caption says exit, but the card truck has no open weighing.
        {"no open weighing", Reply::json(R"({"code":0,"data":{"list":[]}})"), flows::CaptionLeave, flows::CaptionArrive,
         ""},
        {"open weighing under the entry caption",
         Reply::json(R"({"code":0,"data":{"list":[{"id":"W1","nfcId":"000000FF","nfcUuid":"SN-1",
                          "arriveType":"01内转称重"}]}})"),
         flows::CaptionArrive, flows::CaptionLeave, "000000FF"},
        {"look-up failed", Reply::withStatus(500), flows::CaptionArrive, flows::CaptionArrive, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NfcCardForm f(flows::NfcCardFormKind::Vehicle(), lane, talk);
        weighing.server().on(InYardPath, c.inYard);
        f.state().plate = QStringLiteral("闽A12345");
        f.state().caption = c.caption;
        // A leftover value that Shown() has to clear; without it the empty check below would prove
        // nothing.
        f.state().isTare = QStringLiteral("stale");
        ASSERT_TRUE(f.Shown());
        EXPECT_EQ(f.state().caption, c.shown);
        EXPECT_EQ(f.state().nfcId, c.nfcId);
        EXPECT_TRUE(f.state().isTare.isEmpty());
        EXPECT_FALSE(f.state().weighDone);
        // The plate is searched for in the raw request body, so the look-up must be for this plate
        // and carry it unescaped.
        EXPECT_EQ(weighing.server().last(InYardPath).body.find("闽A12345") != std::string::npos, true);
    }
    // Every form told the lane it opened and closed.
    EXPECT_EQ(lane.formOpenCalls, (std::vector<bool>{true, false, true, false, true, false}));
}

TEST_F(NfcCardFormTest, FirstWeighingChecksTheCardAndTheShiftTare) {
    // tareQueries shows the order of the checks: a card that is unbound or of the wrong kind is
    // refused before the shift tare is asked for (0), while a missing tare is found only by asking
    // (1). With tareRequired false a tare of "0" does no harm, as it is never queried.
    const struct {
        const char* name;
        std::string cards; // the array of the number look-up
        std::string tare;  // the plate's shift tare
        bool tareRequired;
        Outcome outcome;
        QString message;
        bool announced;
        int tareQueries;
    } cases[] = {
        {"weighed", "[" + card("0", "一期") + "]", "15.2", true, Outcome::Weighed, {}, false, 1},
        {"unbound card", "[]", "15.2", true, Outcome::Refused, QStringLiteral("nfc未绑定商品"), true, 0},
        {"phase-2 ship card", "[" + card("1", "二期") + "]", "15.2", true, Outcome::Refused,
         QStringLiteral("该卡为二期船绑物料，本页面为内转刷卡【非二期装船】"), false, 0},
        {"phase-1 ship card", "[" + card("1", "一期") + "]", "15.2", true, Outcome::Refused,
         QStringLiteral("该卡为船绑物料，本页面为内转刷卡【非卸船】"), false, 0},
        {"no shift tare", "[" + card("0", "一期") + "]", "0", true, Outcome::Refused,
         QStringLiteral("闽A12345没有班次皮重，请核对车牌（或修改）再过重车"), false, 1},
        {"no shift tare needed", "[" + card("0", "一期") + "]", "0", false, Outcome::Weighed, {}, false, 0},
        // A card without a serial number never matches: the lane's message line is shown.
        {"card without serial", "[" + card("0", "一期", "000000FF", "") + "]", "15.2", true, Outcome::Refused,
         QStringLiteral("出场过磅失败！请重试"), false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fakes are shared by all rows, so their records are emptied to make the counts below
        // belong to one case.
        lane.weighings.clear();
        talk.announced.clear();
        internalTransfer.server().clearRequests();
        noOpenWeighing();
        internalTransfer.answer(CardByNumberPath, c.cards);
        shiftTare(c.tare);
        NfcCardForm f(flows::NfcCardFormKind::Vehicle(), lane, talk);
        f.state().plate = QStringLiteral("闽A12345");
        ASSERT_TRUE(f.Shown());
        // Set between showing and swiping, so the value that matters is the one present when
        // Enter() runs.
        f.state().tareRequired = c.tareRequired;

        // The blank and the line end around the digits must be ignored: " 255\r\n" gives the same
        // number as "255", 000000FF.
        EXPECT_EQ(f.Enter(QStringLiteral(" 255\r\n")), c.outcome);
        EXPECT_EQ(f.state().cardNumber, QStringLiteral("000000FF"));
        // At the first weighing the look-up sends the card number alone, as the serial number is
        // not known yet.
        EXPECT_EQ(internalTransfer.lastBody(CardByNumberPath), JsonUtil::Json::parse(R"({"nfcid":"000000FF"})"));
        EXPECT_EQ(internalTransfer.server().count(ShiftTarePath), c.tareQueries);
        EXPECT_EQ(f.state().message, c.message);
        // For weighed rows the message is empty, and this checks that no empty text was announced.
        EXPECT_EQ(announcedBothLanes(c.message), c.announced);
        EXPECT_EQ(f.state().weighDone, c.outcome == Outcome::Weighed);
        if (c.outcome != Outcome::Weighed) {
            EXPECT_TRUE(lane.weighings.empty());
            // The checks below read the first weighing, which does not exist for a refused card.
            continue;
        }
        ASSERT_EQ(lane.weighings.size(), 1u);
        const FakeCardWeighing::Weighing& w = lane.weighings.front();
        // The weighing carries the visit the form was opened for, not just the plate.
        EXPECT_EQ(w.truck.visit, 7u);
        // The business type comes from an open weighing, and at the first weighing there is none.
        EXPECT_TRUE(w.arriveType.isEmpty());
        EXPECT_EQ(w.nfcId, QStringLiteral("000000FF"));
        // The serial number of the card that was looked up is passed on as nfcUuid.
        EXPECT_EQ(w.nfcUuid, QStringLiteral("SN-1"));
        // The first weighing is marked "1" even in the row that needs no shift tare; the second
        // weighing leaves this empty.
        EXPECT_EQ(w.isTare, QStringLiteral("1"));
        EXPECT_EQ(w.card.goodsName, QStringLiteral("石灰石"));
        EXPECT_TRUE(w.strict);
    }
}

TEST_F(NfcCardFormTest, SecondWeighingChecksTheCardAgainstTheOpenWeighing) {
    // The rows follow the checks of the second weighing: the open weighing must have a card, the
    // typed number must match it, the business must belong to this form, and only then is the card
    // fetched and its kind checked. "256" becomes 00000100, which differs from 000000FF, so that
    // row is refused as another card.
    const struct {
        const char* name;
        std::string arriveType;
        std::string openNfcId;
        const char* typed;
        bool phaseTwo;      // which back-end knows the card
        std::string listed; // the list of that back-end
        Outcome outcome;
        QString message;
        // Rows that leave this out run on the vehicle form; the ship rows name their kind as the
        // last value.
        const flows::NfcCardFormKind* kind = &flows::NfcCardFormKind::Vehicle();
    } cases[] = {
        {"phase-1 card", "01内转称重", "000000ff", "255", false, "[" + card("0", "一期") + "]", Outcome::Weighed, {}},
        {"phase-2 card", "44内转发料", "000000FF", "255", true, "[" + card("0", "") + "]", Outcome::Weighed, {}},
        {"open weighing without a card", "00无", "", "255", false, "[]", Outcome::Refused,
         QStringLiteral("该车牌号称皮重 非内转车辆【请点击称重】")},
        {"another card", "01内转称重", "000000FF", "256", false, "[]", Outcome::Refused,
         QStringLiteral("不是该车牌号称毛重【绑定的nfcid卡号】 请换卡")},
        {"ship business", "15船评铁", "000000FF", "255", false, "[]", Outcome::Refused,
         QStringLiteral("15船评铁 【不是 内转刷卡】 请点船刷卡 或称重")},
        {"unknown card", "01内转称重", "000000FF", "255", false, "[]", Outcome::Refused, QStringLiteral("uuid不存在")},
        {"ship card", "01内转称重", "000000FF", "255", false, "[" + card("1", "一期") + "]", Outcome::Refused,
         QStringLiteral("该卡为船绑物料，本页面为内转刷卡【非卸船】")},
        {"ship form: phase-1 ship card",
         "15船评铁",
         "000000FF",
         "255",
         false,
         "[" + card("1", "一期") + "]",
         Outcome::Weighed,
         {},
         &flows::NfcCardFormKind::Ship()},
        {"ship form: phase-2 ship card",
         "42船销售",
         "000000FF",
         "255",
         true,
         "[" + card("1", "二期") + "]",
         Outcome::Weighed,
         {},
         &flows::NfcCardFormKind::Ship()},
        {"ship form: internal-transfer business", "01内转称重", "000000FF", "255", false, "[]", Outcome::Refused,
         QStringLiteral("01内转称重 不是船刷卡 【请点击内转刷卡 或称重】 "), &flows::NfcCardFormKind::Ship()},
        {"ship form: vehicle card", "15船评铁", "000000FF", "255", false, "[" + card("0", "一期") + "]",
         Outcome::Refused, QStringLiteral("该卡为内转绑物料，本页面为卸船刷卡【非内转】"),
         &flows::NfcCardFormKind::Ship()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lane.weighings.clear();
        internalTransfer.server().clearRequests();
        phaseTwo.server().clearRequests();
        openWeighing(c.arriveType, c.openNfcId);
        // Both back-ends get an answer, with an empty list from the one that does not know the
        // card, so asking the wrong one ends in a refusal instead of a weighing.
        internalTransfer.answer(CardByUuidPath, R"({"list":)" + (c.phaseTwo ? "[]" : c.listed) + "}");
        phaseTwo.answer(PhaseTwoCardPath, R"({"list":)" + (c.phaseTwo ? c.listed : "[]") + "}");
        NfcCardForm f(*c.kind, lane, talk);
        f.state().plate = QStringLiteral("闽A12345");
        // The entry caption is passed on purpose: Shown() has to switch it to the exit caption, or
        // Enter() would run the first-weighing checks.
        f.state().caption = flows::CaptionArrive;
        ASSERT_TRUE(f.Shown());
        ASSERT_EQ(f.state().caption, flows::CaptionLeave);

        EXPECT_EQ(f.Enter(QString::fromLatin1(c.typed)), c.outcome);
        EXPECT_EQ(f.state().message, c.message);
        // Fatal on a mismatch, because front() below needs an element.
        ASSERT_EQ(lane.weighings.size(), c.outcome == Outcome::Weighed ? 1u : 0u);
        if (c.outcome != Outcome::Weighed) {
            continue;
        }
        const FakeCardWeighing::Weighing& w = lane.weighings.front();
        // The number is handed on as the open weighing holds it. In the first row that is the
        // lower-case 000000ff, which still matches the typed 255 although the look-up sends
        // 000000FF, so letter case must not count in the comparison.
        EXPECT_EQ(w.nfcId, QString::fromStdString(c.openNfcId));
        EXPECT_EQ(w.nfcUuid, QStringLiteral("SN-1"));
        EXPECT_TRUE(w.isTare.isEmpty());
        // The card's type follows the form: "1" on the ship form, "0" on the vehicle form.
        EXPECT_EQ(w.card.carType,
                  c.kind == &flows::NfcCardFormKind::Ship() ? QStringLiteral("1") : QStringLiteral("0"));
        if (c.phaseTwo) {
            // The phase-2 binding goes into the card; a card without a project stays a phase-2 card.
            EXPECT_EQ(phaseTwo.lastBody(PhaseTwoCardPath).value("nfcSequence", ""), "000000FF");
            // The business type of the open weighing picks the back-end, so a phase-2 card is not
            // searched for in phase 1 first.
            EXPECT_EQ(internalTransfer.server().count(CardByUuidPath), 0);
            EXPECT_EQ(w.card.project, flows::PhaseTwo);
            EXPECT_EQ(w.card.shipNo, QStringLiteral("S1"));
            EXPECT_EQ(w.card.goodsName, QStringLiteral("石灰石"));
            EXPECT_EQ(w.card.serialNumber, QStringLiteral("SN-1"));
        } else {
            // Here the serial number goes along with the card number, unlike the look-up of the
            // first weighing.
            const JsonUtil::Json body = internalTransfer.lastBody(CardByUuidPath);
            EXPECT_EQ(body.value("nfcid", ""), "000000FF");
            EXPECT_EQ(body.value("serialNumber", ""), "SN-1");
            EXPECT_EQ(w.card.project, flows::PhaseOne);
        }
    }
}

TEST_F(NfcCardFormTest, AFailedExitKeepsTheFormOpenWithTheLanesMessage) {
    openWeighing("01内转称重");
    internalTransfer.answer(CardByUuidPath, R"({"list":[)" + card("0", "一期") + "]}");
    open(flows::CaptionLeave);
    // Set after opening, so only the weighing itself fails; the card has passed its checks by
    // then.
    lane.result = false;
    lane.message = QStringLiteral("内转称重回写皮重失败");
    EXPECT_EQ(form.Enter(QStringLiteral("255")), Outcome::Refused);
    EXPECT_EQ(form.state().message, QStringLiteral("内转称重回写皮重失败"));
    EXPECT_FALSE(form.state().weighDone);
    // The lane was asked once: the form does not try again by itself after a failure.
    EXPECT_EQ(lane.weighings.size(), 1u);
}

TEST_F(NfcCardFormTest, ASecondSwipeWhileTheFirstIsHandledIsIgnored) {
    noOpenWeighing();
    internalTransfer.answer(CardByNumberPath, "[" + card("0", "一期") + "]");
    shiftTare("15.2");
    open(flows::CaptionArrive);
    std::vector<Outcome> during;
    // Calls Enter() again from inside the weighing of the first call, the way a second swipe
    // arrives when events run in between.
    lane.during = [&] { during.push_back(form.Enter(QStringLiteral("255"))); };
    EXPECT_EQ(form.Enter(QStringLiteral("255")), Outcome::Weighed);
    // One entry also shows that the callback ran exactly once; an empty list would mean that
    // nothing was tested.
    EXPECT_EQ(during, std::vector<Outcome>{Outcome::Ignored});
    EXPECT_EQ(lane.weighings.size(), 1u);
    EXPECT_EQ(internalTransfer.server().count(CardByNumberPath), 1);
}

TEST_F(NfcCardFormTest, ATruckThatLeftDuringALookUpIsNotWeighed) {
    noOpenWeighing();
    internalTransfer.answer(CardByNumberPath, "[" + card("0", "一期") + "]");
    shiftTare("15.2");
    open(flows::CaptionArrive);
    // The lane finishes and admits the next truck while the card is looked up.
    QTimer::singleShot(0, [this] { lane.truck = {QStringLiteral("闽B99999"), 8}; });
    EXPECT_EQ(form.Enter(QStringLiteral("255")), Outcome::VisitEnded);
    EXPECT_TRUE(lane.weighings.empty());
    // The visit is checked again right after the card look-up, so the shift tare of a truck that
    // has gone is not asked for.
    EXPECT_EQ(internalTransfer.server().count(ShiftTarePath), 0);
    // last() needs a non-empty list, hence the fatal check.
    ASSERT_FALSE(talk.memo.isEmpty());
    // The note names the truck the form was opened for, not the one that has taken its place.
    EXPECT_TRUE(talk.memo.last().contains(QStringLiteral("闽A12345")));

    // A form opened for a plate the lane no longer holds closes at once.
    NfcCardForm late(flows::NfcCardFormKind::Vehicle(), lane, talk);
    late.state().plate = QStringLiteral("闽A12345");
    EXPECT_FALSE(late.Shown());
    // The one look-up is from the first form; the late form stopped before asking the back-end.
    EXPECT_EQ(weighing.server().count(InYardPath), 1);
}

TEST_F(NfcCardFormTest, ShipFormFirstWeighingWarnsOfAWornShiftTareAndShowsTheTrip) {
    // Start of the warning text, followed in the rows by the number of uses.
    const QString head = QStringLiteral("闽A12345的皮重 15.2");
    const QString phaseOneTrip = QStringLiteral(" 船号:S1 商品:石灰石 卸载地:一号料场 备注:r 【一期】");
    // The warning counts the present trip as well: a stored count of "2" is reported as three uses
    // and "3" as four, while "0" and "1" give no warning. A warning does not stop the weighing, so
    // those rows still expect Weighed. The phase-2 trip text names a different unloading place
    // from the phase-1 one.
    const struct {
        const char* name;
        std::string card;
        std::string useCount;
        bool tareRequired;
        Outcome outcome;
        QString message;
        QStringList warnings;
    } cases[] = {
        {"phase-1 ship card", card("1", "一期"), "1", true, Outcome::Weighed, phaseOneTrip, {}},
        {"phase-2 ship card",
         card("1", "二期"),
         "0",
         true,
         Outcome::Weighed,
         QStringLiteral(" 船号:S1 商品:石灰石 卸载地:二号码头 备注:r 【二期】"),
         {}},
        {"tare used twice",
         card("1", "一期"),
         "2",
         true,
         Outcome::Weighed,
         phaseOneTrip,
         {head + QStringLiteral("已使用三次,卸车后返回先过皮！")}},
        {"tare used three times",
         card("1", "一期"),
         "3",
         true,
         Outcome::Weighed,
         phaseOneTrip,
         {head + QStringLiteral("已使用【4次】,卸车后返回先过皮！")}},
        // Without the shift tare's look-up there is no count to warn of.
        {"no shift tare needed", card("1", "一期"), "3", false, Outcome::Weighed, phaseOneTrip, {}},
        {"vehicle card",
         card("0", "一期"),
         "1",
         true,
         Outcome::Refused,
         QStringLiteral("该卡为内转绑物料，本页面为卸船刷卡【非内转】"),
         {}},
        // No phase-2 text of its own for the other form's cards.
        {"phase-2 vehicle card",
         card("0", "二期"),
         "1",
         true,
         Outcome::Refused,
         QStringLiteral("该卡为内转绑物料，本页面为卸船刷卡【非内转】"),
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lane.weighings.clear();
        talk.okMessages.clear();
        noOpenWeighing();
        internalTransfer.answer(CardByNumberPath, "[" + c.card + "]");
        shiftTare("15.2", c.useCount);
        NfcCardForm f(flows::NfcCardFormKind::Ship(), lane, talk);
        f.state().plate = QStringLiteral("闽A12345");
        ASSERT_TRUE(f.Shown());
        f.state().tareRequired = c.tareRequired;
        QString messageAtWeighing;
        // Reads the message from inside the weighing, which proves that the trip is shown before
        // the lane starts and not only afterwards.
        lane.during = [&] { messageAtWeighing = f.state().message; };

        EXPECT_EQ(f.Enter(QStringLiteral("255")), c.outcome);
        // The whole list is compared, so an extra warning fails the case just as a missing one
        // does.
        EXPECT_EQ(talk.okMessages, c.warnings);
        ASSERT_EQ(lane.weighings.size(), c.outcome == Outcome::Weighed ? 1u : 0u);
        if (c.outcome == Outcome::Weighed) {
            EXPECT_EQ(messageAtWeighing, c.message);
            EXPECT_EQ(lane.weighings.front().card.carType, QStringLiteral("1"));
        } else {
            EXPECT_EQ(f.state().message, c.message);
        }
    }
}

TEST_F(NfcCardFormTest, ATruckThatLeftDuringTheShiftTareWarningIsNotWeighed) {
    noOpenWeighing();
    internalTransfer.answer(CardByNumberPath, "[" + card("1", "一期") + "]");
    // A count of "2" is what brings up the warning box this test depends on.
    shiftTare("15.2", "2");
    NfcCardForm f(flows::NfcCardFormKind::Ship(), lane, talk);
    f.state().plate = QStringLiteral("闽A12345");
    ASSERT_TRUE(f.Shown());
    // Runs while the box is open. The plate stays and the visit goes from 7 to 8, as if the truck
    // had left before the operator confirmed.
    talk.okBoxOpen = [this] { lane.truck.visit = 8; };
    // The visit is checked once more after the box closes, since it can stay open for any length
    // of time.
    EXPECT_EQ(f.Enter(QStringLiteral("255")), Outcome::VisitEnded);
    EXPECT_EQ(talk.okMessages.size(), 1);
    EXPECT_TRUE(lane.weighings.empty());
}

TEST_F(NfcCardFormTest, OnlyTheShipFormLetsMessagesThroughAndStillTakesOneSwipeAtATime) {
    for (const flows::NfcCardFormKind* kind : {&flows::NfcCardFormKind::Vehicle(), &flows::NfcCardFormKind::Ship()}) {
        SCOPED_TRACE(kind->caption.toStdString());
        lane.weighings.clear();
        internalTransfer.server().clearRequests();
        noOpenWeighing();
        // Picks a card the form accepts: a form that refuses type "1" gets a "0" card, and the
        // other way round.
        internalTransfer.answer(CardByNumberPath, "[" + card(kind->refusedCarType == "1" ? "0" : "1", "一期") + "]");
        shiftTare("15.2");
        NfcCardForm f(*kind, lane, talk);
        f.state().plate = QStringLiteral("闽A12345");
        ASSERT_TRUE(f.Shown());
        std::vector<Outcome> during;
        // The callback stands for the events handled while a swipe is in progress, and uses the
        // chance to swipe again.
        f.setLetThrough([&] { during.push_back(f.Enter(QStringLiteral("255"))); });

        EXPECT_EQ(f.Enter(QStringLiteral("255")), Outcome::Weighed);
        // The ship form calls it once and the nested swipe is ignored; the vehicle form must not
        // call it at all.
        EXPECT_EQ(during, kind->letsMessagesThrough ? std::vector<Outcome>{Outcome::Ignored} : std::vector<Outcome>{});
        EXPECT_EQ(lane.weighings.size(), 1u);
        EXPECT_EQ(internalTransfer.server().count(CardByNumberPath), 1);
    }
    // Without this the loop would also pass if neither kind let messages through.
    EXPECT_TRUE(flows::NfcCardFormKind::Ship().letsMessagesThrough);
}

TEST_F(NfcCardFormTest, TheExpectedCardIsFilledInOnlyAfterTheOperatorPassword) {
    // The password is asked only when a fill-in is possible: vehicle form, second weighing and an
    // empty input. In the other rows asked is false although the password would be accepted. An
    // empty typed value means that nothing is filled in.
    const struct {
        const char* name;
        const flows::NfcCardFormKind* kind;
        bool openWeighing; // second weighing with card 000000FF expected
        QString input;
        bool password;
        bool asked;
        std::optional<QString> typed;
    } cases[] = {
        {"given", &flows::NfcCardFormKind::Vehicle(), true, {}, true, true, QStringLiteral("255")},
        {"refused", &flows::NfcCardFormKind::Vehicle(), true, {}, false, true, std::nullopt},
        {"input not empty", &flows::NfcCardFormKind::Vehicle(), true, QStringLiteral("2"), true, false, std::nullopt},
        {"first weighing", &flows::NfcCardFormKind::Vehicle(), false, {}, true, false, std::nullopt},
        {"ship form", &flows::NfcCardFormKind::Ship(), true, {}, true, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        talk.passwordsAsked.clear();
        if (c.openWeighing) {
            openWeighing("01内转称重");
        } else {
            noOpenWeighing();
        }
        NfcCardForm f(*c.kind, lane, talk);
        f.state().plate = QStringLiteral("闽A12345");
        ASSERT_TRUE(f.Shown());
        talk.password = c.password;
        // The expected 000000FF comes back as "255", the digits the reader would type.
        EXPECT_EQ(f.ExpectedCardTyped(c.input), c.typed);
        // Comparing the whole list checks which password was asked for and that it was asked once
        // at most.
        EXPECT_EQ(talk.passwordsAsked, c.asked ? QStringList{UnitOrvane::ReprintPwd} : QStringList{});
    }
    // The truck left while the password was asked.
    openWeighing("01内转称重");
    open(flows::CaptionLeave);
    talk.password = true;
    // Changes the visit while the password is being asked.
    talk.during = [this] { lane.truck.visit = 8; };
    // Even a correct password gives nothing once the visit has changed, so the card expected for
    // the old truck is not typed in for the next one.
    EXPECT_EQ(form.ExpectedCardTyped({}), std::nullopt);
}
