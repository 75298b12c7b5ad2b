// The material form's rules: its tiles (names, sizes, rows), the goods of a
// load place on the tile's first touch, the binding of a blank card and the
// swipe, against the internal-transfer and weighing back-ends on loopback and
// a fake of lane A's card weighing.

#include "flows/FlowTiles.h"
#include "flows/NfcMaterialForm.h"

#include "tests/flows/MaterialFormFixture.h"

namespace {

using namespace MaterialFormTesting;

// The text rules of a tile. The Latin prefix goes in either case, and at the end of a name too,
// but stays when it is the whole name or when a single Latin letter would remain: "Ostrela" is
// kept, "Ostrelab" gives "ab".
TEST(FlowTiles, DisplayNameFontAndFormHeight) {
    const std::pair<const char*, const char*> names[] = {
        {"Ostrel石", "石"},     {"Ostrel", "Ostrel"}, {"OSTREL一号ostrel", "一号"},
        {"Ostrela", "Ostrela"}, {"Ostrelab", "ab"},   {"二号料场", "二号料场"},
    };
    for (const auto& [name, shown] : names) {
        EXPECT_EQ(flows::LoadPlaceDisplayName(QString::fromUtf8(name)), QString::fromUtf8(shown)) << name;
    }
    // The sizes fit a width of two for a Chinese character and one for a Latin letter, halved and
    // rounded down: ABC is 3, so 1, and gets 45 like 石; 一号A is 5, so 2, and gets 28 like 一号. From
    // five on the size stays 12.
    const std::pair<const char*, int> fonts[] = {
        {"石", 45},      {"ABC", 45},      {"一号", 28},      {"一号A", 28},      {"一二三", 20},
        {"一二三A", 20}, {"一二三四", 15}, {"一二三四A", 15}, {"一二三四五", 12}, {"一二三四五六七", 12},
    };
    for (const auto& [text, size] : fonts) {
        EXPECT_EQ(flows::TileFontFor(QString::fromUtf8(text)).size, size) << text;
    }
    EXPECT_EQ(flows::TileFontFor(QStringLiteral("一号")).dy, 20);
    EXPECT_EQ(flows::TileFontFor(QStringLiteral("石")).dy, 10);
    // Eight tiles make a row and each row adds 140: 8 tiles give 140, 9 give 280, 17 give 420.
    // Outside 1 to 24 the height falls back to that of one row, so 25 gives 140 again.
    const std::pair<int, int> heights[] = {{0, 140},  {1, 140},  {8, 140},  {9, 280},  {12, 280},
                                           {16, 280}, {17, 420}, {24, 420}, {25, 140}, {128, 140}};
    for (const auto& [count, extra] : heights) {
        EXPECT_EQ(flows::TileFormExtraHeight(count), extra) << count;
    }
    EXPECT_EQ(flows::TileRows(9), 2);
}

TEST(FlowTiles, LoadPlacesByGoodsCountAtMost128) {
    // The goods count comes in several shapes: a number, a text, "3.0" and " 1 " with blanks,
    // which still counts as one. The bare 7 is no object and must be passed over without losing
    // the entries after it.
    const QString reply =
        QStringLiteral(R"({"code":"0","result":[{"loadId":"L1","loadName":"一号","loadGoodCount":1},)"
                       R"({"loadId":"L2","loadName":"二号","loadGoodCount":"2"},{"loadId":"L3","loadGoodCount":"3.0"},)"
                       R"(7,{"loadId":"L4","loadGoodCount":" 1 "}]})");
    QStringList one, all;
    // With False only places with exactly one goods are kept, with True those with more as well.
    for (const auto& p : flows::ReadLoadPlaces(reply, false)) {
        one << p.loadId;
    }
    for (const auto& p : flows::ReadLoadPlaces(reply, true)) {
        all << p.loadId;
    }
    EXPECT_EQ(one, (QStringList{"L1", "L4"}));
    EXPECT_EQ(all, (QStringList{"L1", "L2", "L3", "L4"}));
    // A null reply gives an empty list, not a failure.
    EXPECT_TRUE(flows::ReadLoadPlaces(QString(), true).isEmpty());

    std::string many = R"({"result":[)";
    // 130 places, P0 to P129, are two more than the list takes. The first 128 are kept, so the
    // last one is P127.
    for (int i = 0; i < 130; ++i) {
        many += (i ? "," : "") + std::string(R"({"loadId":"P)") + std::to_string(i) + R"(","loadGoodCount":1})";
    }
    many += "]}";
    const auto places = flows::ReadLoadPlaces(QString::fromStdString(many), false);
    // Has to stop the test when it fails, since last() on an empty list is not allowed.
    ASSERT_EQ(places.size(), 128);
    EXPECT_EQ(places.last().loadId, QStringLiteral("P127"));
}

TEST_F(MaterialFormTest, TilesFollowTheGoodsCountAndItsSwitch) {
    // SetUp has already shown the form once. Of its three places L1 and L3 have one goods each; L2
    // has two and gets no tile, which is why tile 1 is L3.
    ASSERT_EQ(form.tiles.size(), 2);
    EXPECT_EQ(form.tiles[0].displayName, QStringLiteral("一号"));
    EXPECT_EQ(form.tiles[1].place.loadId, QStringLiteral("L3"));
    EXPECT_EQ(form.extraHeight, 140);
    EXPECT_TRUE(form.message.isEmpty());
    EXPECT_EQ(lane.formOpenCalls, std::vector<bool>{true});

    // The switch is global to the program, so the fixture's TearDown clears it for the tests that
    // follow. FormShow reads it anew, so the open form needs to be shown again.
    UnitOrvane::OVConfig_enableNFCMaterialCar.configValue2 = QStringLiteral("1");
    form.FormShow();
    EXPECT_EQ(form.tiles.size(), 3);

    // An empty list of places is reported as a failed fetch, and the tiles of the previous showing
    // must not stay.
    transfer.answer(PlacesPath, "[]");
    form.FormShow();
    EXPECT_TRUE(form.tiles.isEmpty());
    EXPECT_EQ(form.message, QStringLiteral("内转卸载地 获取失败"));
    form.FormClose();
    EXPECT_EQ(lane.formOpenCalls.back(), false);
}

TEST_F(MaterialFormTest, GoodsOfALoadPlaceAreFetchedOnTheTilesFirstTouch) {
    // The second touch uses the goods the first one fetched, so the back-end is asked once.
    form.Touch(0);
    form.Touch(0);
    EXPECT_EQ(transfer.server().count(GoodsPath), 1);
    EXPECT_EQ(transfer.lastBody(GoodsPath), Json::parse(R"({"loadId":"L1"})"));
    EXPECT_EQ(form.loadId, QStringLiteral("L1"));
    // The form keeps the full name of the place for the binding; only the text shown to the driver
    // uses the shortened one.
    EXPECT_EQ(form.loadName, QStringLiteral("Ostrel一号"));
    EXPECT_EQ(form.goodsId, QStringLiteral("G7"));
    EXPECT_EQ(form.chosen, QStringLiteral("石灰石 (一号 )"));

    transfer.answer(GoodsPath, "[]");
    // A place without goods can still be touched, but leaves the goods id empty and says so. An
    // empty answer is not remembered, so the next touch asks again: one request for tile 0 and two
    // for tile 1 make 3.
    form.Touch(1);
    EXPECT_EQ(form.message, QStringLiteral("卸载地三号料场获取绑定商品失败!"));
    EXPECT_EQ(form.chosen, QStringLiteral(" 商品缺失 (三号料场 )"));
    EXPECT_TRUE(form.goodsId.isEmpty());
    form.Touch(1); // not fetched yet: asked again
    EXPECT_EQ(transfer.server().count(GoodsPath), 3);

    // An index of -1 takes the choice back, including the names, so nothing of the last tile can
    // get into a binding.
    form.Touch(-1);
    EXPECT_TRUE(form.loadId.isEmpty() && form.loadName.isEmpty() && form.goodsId.isEmpty() && form.goodsName.isEmpty());
}

// Each row has one thing wrong and the rest right, so its message can only come from the check it
// is meant for. The wrong card number has nine digits where eight are expected.
TEST_F(MaterialFormTest, BindRefusesBeforeAskingTheBackEnd) {
    const struct {
        const char* name;
        QString caption;
        QString shown;
        int tile;
        QString message;
    } cases[] = {
        {"second weighing", Leave, Number, 0, QStringLiteral("必须先过空车，才需要绑卡!")},
        {"no card", Arrive, QString(), 0, QStringLiteral("必须先刷卡才能绑定物料!")},
        {"card number of 9", Arrive, QStringLiteral("1000000FF"), 0, QStringLiteral("卡号错误请重新刷卡!")},
        {"no load place", Arrive, Number, -1, QStringLiteral("必须选择启运地，才能绑定物料!")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The requests of SetUp and of earlier rows would otherwise be counted below. Touch may
        // still fetch goods, which is why only the look-up and the binding are counted.
        transfer.server().clearRequests();
        form.caption = c.caption;
        form.nfcId = c.shown;
        form.Touch(c.tile);
        form.Bind();
        EXPECT_EQ(form.message, c.message);
        EXPECT_EQ(transfer.server().count(CardsPath) + transfer.server().count(AddPath), 0);
        // A refusal must release the form, or the driver could not try again.
        EXPECT_FALSE(form.busy);
    }
}

TEST_F(MaterialFormTest, ABlankCardBoundOnATileIsWeighed) {
    // Swiping a blank card only shows its number and asks for a load place; the weighing has to
    // wait for the binding.
    swipeBlankOnFirstTile();
    EXPECT_EQ(form.message, QStringLiteral("nfc未绑定商品 请选择启运地！"));
    EXPECT_EQ(form.nfcId, Number);
    EXPECT_TRUE(lane.weighings.empty());

    transfer.answer(AddPath, "null");
    // First answer: the card is still blank and may be bound. Second answer: the card as bound,
    // from which the weighing takes the serial number SN-9.
    transfer.server().onSequence(CardsPath, {FakeHttpServer::Reply::json(envelope("[]", "nfc未绑定商品")),
                                             FakeHttpServer::Reply::json(envelope(card("0", "一期")))});
    form.Bind();
    EXPECT_EQ(transfer.lastBody(AddPath),
              Json::parse(R"({"carType":"0","isTare":"0","flag":"0","nfcid":"000000FF","loadId1":"L1",)"
                          R"("loadName1":"Ostrel一号","goodsId":"G7","goodsName":"石灰石"})"));
    // The shift tare is asked for by plate, not by card.
    EXPECT_EQ(transfer.lastBody(ShiftPath), Json::parse(R"({"carNumber":"闽A12345"})"));
    ASSERT_EQ(lane.weighings.size(), 1u);
    const FakeCardWeighing::Weighing& call = lane.weighings.front();
    // The fake lane's truck is at visit 7. The form hands on the visit it was opened for, by which
    // a truck that has since left can be told apart.
    EXPECT_EQ(call.truck.visit, 7u);
    EXPECT_TRUE(call.arriveType.isEmpty());
    EXPECT_EQ(call.nfcId, Number);
    EXPECT_EQ(call.nfcUuid, QStringLiteral("SN-9"));
    EXPECT_EQ(call.isTare, QStringLiteral("0"));
    EXPECT_EQ(call.card.NFCId, Number);
    EXPECT_TRUE(call.strict);
    EXPECT_TRUE(form.weighDone);
}

// Three places where a binding can stop, in their order: the add call, the second look-up, the
// weighing. Only the last row gets as far as the lane, and each row must leave the form free for
// another try.
TEST_F(MaterialFormTest, BindingThatFailsKeepsTheFormOpenWithItsReason) {
    const struct {
        const char* name;
        std::string addCode;     // the binding's answer code
        std::string lookUpAgain; // the cards after the binding
        bool weighs;
        QString message;
    } cases[] = {
        {"binding refused", "\"5\"", "[]", false, QStringLiteral("内转绑定物料失败，请5秒后再点击")},
        {"bound card not found again", "\"0\"", "[]", false, QStringLiteral("查询内转物料失败，请5秒后再点击")},
        {"weighing refused", "\"0\"", card("0", "一期"), true, QStringLiteral("出场过磅失败！请重试")},
    };
    // Makes the fake lane refuse the weighing; the first two rows never ask it.
    lane.result = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is searched for the back-end's reason below, and a line from an earlier row
        // would be found as well.
        QDir(TestSupport::programDir() + QStringLiteral("/Log")).removeRecursively();
        lane.weighings.clear();
        // The previous row left its own sequence on this path; the swipe needs a blank card again.
        transfer.answer(CardsPath, "[]", "\"0\"", "nfc未绑定商品");
        swipeBlankOnFirstTile();
        // The text 卡号已存在 is sent in each row, but it is a reason only with a code other than 0, so
        // only the refused binding may put it into FailLog.
        transfer.answer(AddPath, "null", c.addCode, "卡号已存在");
        transfer.server().onSequence(CardsPath, {FakeHttpServer::Reply::json(envelope("[]", "nfc未绑定商品")),
                                                 FakeHttpServer::Reply::json(envelope(c.lookUpAgain))});
        form.Bind();
        EXPECT_EQ(form.message, c.message);
        EXPECT_EQ(lane.weighings.size(), c.weighs ? 1u : 0u);
        EXPECT_FALSE(form.weighDone);
        EXPECT_FALSE(form.busy);
        EXPECT_EQ(dayLog(QStringLiteral("FailLog")).contains(QStringLiteral("卡号已存在")), c.addCode != "\"0\"");
    }
}

// A bound card is never added again; the rows differ in what the driver is told. "Already weighed"
// needs both the goods of the chosen tile and a recorded weighing with this very card number:
// 000000FE, or goods G8 against the tile's G7, gives the plain message.
TEST_F(MaterialFormTest, ACardAlreadyBoundIsNotBoundAgain) {
    const struct {
        const char* name;
        std::string cards;
        std::string weighingNfcId; // the weighing recorded for SN-9; empty: none
        QString message;
    } cases[] = {
        {"phase 2 ship card", card("1", "二期"), "", QStringLiteral("该卡为二期船绑物料，本页面为内转刷卡【非装船】")},
        {"phase 1 ship card", card("1", "一期"), "", QStringLiteral("该卡为一期船绑物料，本页面为内转刷卡【非卸船】")},
        {"same goods and place", card("0", "一期"), "", QStringLiteral("该卡已绑定 石灰石,请重新刷卡过磅！")},
        {"same goods and place, weighed", card("0", "一期"), "000000FF",
         QStringLiteral("该卡已绑定 石灰石且已过磅,请先收料后重新刷卡！")},
        {"weighed with another card", card("0", "一期"), "000000FE",
         QStringLiteral("该卡已绑定 石灰石,请重新刷卡过磅！")},
        {"other goods", card("0", "一期", "G8"), "000000FF", QStringLiteral("该卡已绑定 石灰石,请重新刷卡过磅！")},
    };
    // One touch is enough for all rows, since Bind leaves the chosen place and goods alone when it
    // refuses.
    form.Touch(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        transfer.server().clearRequests();
        transfer.answer(CardsPath, c.cards);
        // An empty id stands for no recorded weighing and gives an empty list.
        const std::string list =
            c.weighingNfcId.empty() ? "" : R"({"id":"W1","nfcId":")" + c.weighingNfcId + R"(","tFlag":"1"})";
        weighing.server().on(WeighingsPath, R"({"code":0,"data":{"list":[)" + list + "]}}");
        form.nfcId = Number;
        form.Bind();
        EXPECT_EQ(form.message, c.message);
        EXPECT_EQ(transfer.server().count(AddPath), 0);
        EXPECT_TRUE(lane.weighings.empty());
    }
}

// A swipe of a bound card weighs at once, without a tile. Ship cards are turned away by carType,
// and a shift tare of "0" counts as none, which matters only when the driver has ticked that the
// tare is weighed.
TEST_F(MaterialFormTest, SwipeWeighsABoundVehicleCard) {
    const struct {
        const char* name;
        std::string cards;
        std::string shiftTare;
        bool tareWeighed;
        QString message;
    } cases[] = {
        {"phase 2 ship card", card("1", "二期"), "15.2", true,
         QStringLiteral("该卡为二期船绑物料，本页面为内转刷卡【非二期装船】")},
        {"phase 1 ship card", card("1", "一期"), "15.2", true,
         QStringLiteral("该卡为一期船绑物料，本页面为内转刷卡【非卸船】")},
        {"no shift tare", card("0", "一期"), "0", true,
         QStringLiteral("闽A12345没有班次皮重，请核对车牌（或修改）再过重车")},
        {"no shift tare needed", card("0", "一期"), "0", false, QString()},
        {"vehicle card", card("0", "一期"), "15.2", true, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The form and the fake lane are shared by the rows, so what the last row left has to go,
        // or a message or a weighing could pass for this row's.
        lane.weighings.clear();
        form.message.clear();
        form.weighDone = false;
        transfer.answer(CardsPath, c.cards);
        transfer.answer(ShiftPath, R"({"tareWeigh":")" + c.shiftTare + R"("})");
        form.tareWeighed = c.tareWeighed;
        form.nfcIdNew = Typed;
        form.Swipe();
        EXPECT_EQ(form.message, c.message);
        // An empty expected message means the row weighs; the three checks here all follow from
        // that one column.
        EXPECT_EQ(lane.weighings.size(), c.message.isEmpty() ? 1u : 0u);
        EXPECT_EQ(form.weighDone, c.message.isEmpty());
        // The input is emptied after a refusal too, so the next card's digits do not run on behind
        // the old ones.
        EXPECT_TRUE(form.nfcIdNew.isEmpty());
    }
}

TEST_F(MaterialFormTest, SwipeAtTheSecondWeighingWantsTheCardOfTheOpenWeighing) {
    weighing.server().on(WeighingsPath, R"({"code":0,"data":{"list":[{"id":"W1","nfcId":"000000FF",)"
                                        R"("nfcUuid":"SN-9","arriveType":"01内转称重"}]}})");
    // At the second weighing the card comes from the paged list, not from getAllNFC as at the
    // first.
    transfer.server().on("/api/nfc/getNFCList", envelope(R"({"list":)" + card("0", "一期") + "}"));
    form.caption = Leave;
    form.FormShow();
    // 254 is 000000FE, one off the 000000FF of the open weighing, so the truck came back with a
    // different card.
    form.nfcIdNew = QStringLiteral("254");
    form.Swipe();
    EXPECT_EQ(form.message, QStringLiteral("不是该车牌号称毛重【绑定的nfcid卡号】 请换卡"));
    EXPECT_TRUE(lane.weighings.empty());

    form.nfcIdNew = Typed;
    form.Swipe();
    EXPECT_TRUE(form.message.isEmpty());
    ASSERT_EQ(lane.weighings.size(), 1u);
    EXPECT_EQ(lane.weighings.front().nfcUuid, QStringLiteral("SN-9"));
    // No tare flag is passed at the exit, unlike the "0" of a first weighing.
    EXPECT_TRUE(lane.weighings.front().isTare.isEmpty());

    // With no open weighing there is nothing to complete, so FormShow turns the caption back to
    // the first weighing, whatever the caller had set.
    noWeighing();
    form.caption = Leave;
    form.FormShow();
    EXPECT_EQ(form.caption, Arrive);
}

} // namespace

namespace {

using namespace MaterialFormTesting;

TEST_F(MaterialFormTest, TheFormClosesWhenLaneAMovedOn) {
    // Another truck on the lane when the form opens: nothing is asked.
    transfer.server().clearRequests();
    // The form still holds the plate from SetUp, so the lane's truck no longer matches it.
    lane.truck.plate = QStringLiteral("闽B99999");
    form.FormShow();
    EXPECT_TRUE(form.visitEnded);
    EXPECT_EQ(transfer.server().count(PlacesPath), 0);

    // The truck leaves while its weighing is asked for.
    lane.truck.plate = QStringLiteral("闽A12345");
    form.FormShow();
    EXPECT_FALSE(form.visitEnded);
    transfer.answer(CardsPath, card("0", "一期"));
    // The refusal alone would give a failure message. Together with the changed visit it must end
    // the form quietly instead, with a line in the memo only.
    lane.result = false;
    // Runs inside the weighing call, so the visit goes from 7 to 8 between the form's request and
    // its answer.
    lane.during = [this] { lane.truck.visit = 8; };
    form.message.clear();
    form.nfcIdNew = Typed;
    form.Swipe();
    EXPECT_EQ(lane.weighings.size(), 1u);
    EXPECT_TRUE(form.visitEnded);
    EXPECT_FALSE(form.weighDone);
    EXPECT_TRUE(form.message.isEmpty());
    EXPECT_TRUE(talk.memo.join('\n').contains(QStringLiteral("已不在地磅A")));
}

} // namespace

namespace {

using namespace MaterialFormTesting;

TEST_F(MaterialFormTest, ACardWhoseLookUpFailedIsNotBound) {
    swipeBlankOnFirstTile();
    transfer.server().clearRequests();
    // The swipe above may have announced something itself; only what Bind says is to be counted.
    talk.announced.clear();
    // An error code with a null result does not mean a blank card. Taken as one, it would lead to
    // an add for a card that may well be bound already.
    transfer.answer(CardsPath, "null", "\"500\"", "服务器忙");
    form.Bind();
    EXPECT_EQ(form.message, QStringLiteral("服务器忙"));
    EXPECT_EQ(transfer.server().count(AddPath), 0);
    // The back-end's reason is spoken once as well as shown, and the size must be right before
    // front() is read.
    ASSERT_EQ(talk.announced.size(), 1u);
    EXPECT_EQ(talk.announced.front().text, QStringLiteral("服务器忙"));
    EXPECT_FALSE(form.busy);
}

} // namespace
