// The real main screen weighing ship trucks of both phases and phase-2
// vehicles on lane A: the hidden 船刷卡 button opens the ship card form, the
// hidden 内转刷卡 button the vehicle card form, into which the reader types
// the card's number; the hidden 解绑收料 button opens the card check form.

#include "station/ui/UFrmNfcCheck.h"
#include "station/ui/UFrmNfcShip.h"
#include "station/ui/UFrmPasswordUpdate.h"
#include "tests/flows/MainFormFlowsFixture.h"
#include "tests/station/DialogTesting.h"

#include <gtest/gtest.h>

namespace {

using namespace MainFormFlows;

// A card as the internal-transfer back-end binds it (also phase-2 cards).
std::string boundCard(const std::string& number, const std::string& uid, const std::string& project,
                      const std::string& carType) {
    // The delivery id follows the phase: "一期" gives D1, which the internal-transfer back-end
    // lists, and any other project gives D2, the delivery of the phase-2 back-end. The arguments
    // are pasted into the JSON unescaped, so they must hold no quotes or backslashes.
    return R"({"id":"C)" + uid + R"(","NFCId":")" + number + R"(","serialNumber":")" + uid +
           R"(","isTare":"0","flag":"1","carType":")" + carType + R"(","project":")" + project + R"(","deliverId":")" +
           (project == "一期" ? "D1" : "D2") +
           R"(","shipNo":"船01","goodsId":"G9","goodsName":"熟料","loadId1":"P3","loadName1":"一号料场",)"
           R"("loadId2":"U5","loadName2":"二号码头"})";
}

// Adds the ship and phase-2 answers to the card weighing fixture. Each test binds a card with
// cardBound, then runs whole weighings through weighs; a trip's second weighing relies on the
// record its first one left in the store.
class MainFormShipWeighing : public MainFormCardWeighing {
protected:
    void SetUp() override {
        MainFormCardWeighing::SetUp();
        // A skip in the base's SetUp only returns from that function, so it has to be asked for
        // again here before going on.
        if (IsSkipped()) {
            return;
        }
        // Takes the place of the empty delivery list the base set for the same path. D1 is the id
        // boundCard writes into a phase-1 card, so the ship form can find the card's delivery.
        transfer.answer("/api/deliver/list",
                        R"({"list":[{"id":"D1","deliverNo":"SH0001","carNumber":"船01","consignorId":"K1",)"
                        R"("consignorName":"货主甲","flag":"1"}],"total":1})");
        // The id L1 comes back as the externalCode of the phase-1 record, and the detail list of
        // the exit must name the same L1.
        transfer.answer("/api/weigh/inShipWeight", R"({"id":"L1","planStartDate":"2026-12-15 08:00:00"})");
        // Empty for the entry: no truck of this delivery is under way yet. The phase-1 test
        // replaces it between its two weighings.
        transfer.answer("/api/delicer/detail/list", "[]");
        transfer.answer("/api/weigh/outShipWeight", "{}");
        transfer.answer("/api/class/weigh/update", "{}");
        pelta2.answer("/api/sys/getWhDeliver",
                      R"({"id":"D2","deliverNo":"CX0001","carNumber":"船88","supplierName":"海运甲","flag":"1"})");
        pelta2.answer("/api/sys/getWhDeliverDetailPage", R"({"list":[],"total":0})");
        pelta2.answer("/api/sys/arrive_weigh", R"({"id":"PL1"})");
        // The open phase-2 weighing as the exit finds it: the same PL1 that arrive_weigh handed
        // out, with the 30.5 of the first weighing as gross weight.
        pelta2.answer("/api/sys/getWhDeliverDetail",
                      R"({"id":"PL1","carNo":"闽A12345","deliverId":"D2","grossWeight":"30.5","flag":"1",)"
                      R"("whDeliver":{"deliverNo":"CX0001","carNumber":"船88","supplierName":"海运甲"}})");
        pelta2.answer("/api/sys/leave_weigh", "{}");
        pelta2.answer("/api/sys/inside/getWhInsideWeighPage", R"({"list":[],"total":0})");
        // IW1 ties the vehicle card's trip together: the record keeps it as externalCode and
        // getWhInsideWeigh answers with the same id for the exit.
        pelta2.answer("/api/sys/inside/arrive", R"({"id":"IW1","inWeighNo":"FL0001"})");
        pelta2.answer("/api/sys/inside/getWhInsideWeigh",
                      R"({"id":"IW1","inWeighNo":"FL0001","carNo":"闽A12345","inGrossWeigh":"30.5","flag":"1"})");
        pelta2.answer("/api/sys/inside/leave", "{}");
        pelta2.answer("/api/sys/getReceiptSalePage", R"({"list":[],"total":0})");
    }

    // The card the reader types: bound in the internal-transfer back-end (for
    // the first weighing and a phase-1 exit) and in the phase-2 back-end.
    void cardBound(const std::string& number, const std::string& uid, const std::string& project,
                   const std::string& carType) {
        // One card text serves both internal-transfer look-ups, so the bare array and the paged
        // list cannot disagree about the card.
        const std::string card = boundCard(number, uid, project, carType);
        transfer.answer("/api/nfc/getAllNFC", "[" + card + "]");
        transfer.answer("/api/nfc/getNFCList", R"({"list":[)" + card + "]}");
        // The phase-2 back-end calls the card's number nfcSequence and gives no project. Its
        // deliverId is D2 whatever project the caller passes.
        pelta2.answer("/api/sys/getNfcMaterialPage",
                      R"({"list":[{"id":"C)" + uid + R"(","nfcSequence":")" + number + R"(","serialNumber":")" + uid +
                          R"(","isTare":"0","flag":"1","carType":")" + carType +
                          R"(","deliverId":"D2","loadId2":"U5","loadName2":"二号码头"}]})");
    }

    // tareTicked is False for trips of two weighings and True when the shift's known tare is to
    // complete the trip in one.
    bool swipesShip(const QString& digits, bool tareTicked) {
        return swipesAt<TFrmNFCShip>(form->BtnNFCShip, digits, tareTicked);
    }

    // One weighing printed to the PDF queue: the ticket's title is in it, the
    // barrier opened at the lane's exit camera.
    void weighs(const char* name, const std::function<bool()>& swipe, const QString& title, QByteArray scaleLine,
                QString display) {
        SCOPED_TRACE(name);
        // Every weighing of a test gets its own file, ship-1.pdf, then ship-2.pdf, so a title
        // cannot be found in the ticket of an earlier weighing.
        const QString pdf = TestSupport::programDir() + QStringLiteral("/ship-%1.pdf").arg(++m_pdfs);
        TicketTests::PdfInsteadOfPrinter toPdf(pdf);
        // The truck arrives on an empty scale: arrives resets the lane, reads 0 吨 and sends the
        // plate, and only then does the load follow. The wrapper is needed because an ASSERT
        // inside a helper leaves just the helper, not this function.
        ASSERT_NO_FATAL_FAILURE(arrives(kPlate));
        ASSERT_NO_FATAL_FAILURE(scaleReads(scaleLine, display));
        // Counted right before the swipe, so that the check below sees only openings asked for by
        // this weighing.
        const int gatesBefore = camera11.gateRequests();
        // The swipe comes back after the modal card form has closed, with the lane's done flag as
        // its result. On failure the card form's line and the main screen's line together show
        // which of them refused.
        ASSERT_TRUE(swipe()) << formMessage.toStdString() << " / " << form->edt_msg->text().toStdString();
        // Blanks are taken out because text read back from a PDF can have them between the
        // characters of a title.
        EXPECT_TRUE(pdfText(pdf).remove(QLatin1Char(' ')).contains(title)) << title.toStdString();
        // The request reaches the simulator through the event loop, hence the wait. The count must
        // match exactly: no opening at all runs into the timeout.
        EXPECT_TRUE(processUntil([&] { return camera11.gateRequests() == gatesBefore + 1; }));
    }

    // Asks the store anew at each call, so a record read after the exit shows what the exit wrote.
    // Trips of the truck come in order: [0] is the first, [1] the next.
    std::vector<Record> records() const { return store.recordsOf(kPlate.toStdString()); }

private:
    int m_pdfs = 0;
};

TEST_F(MainFormShipWeighing, PhaseOneShipTripInAndOut) {
    // The reader types the number in decimal and the back-ends keep it as eight hex digits: 255 is
    // 000000FF.
    cardBound("000000FF", "UID-1", "一期", "1");
    // The scale line carries 30500 and the screen shows 30.5 吨; scaleReads waits for exactly that
    // text, so the two arguments must be changed together.
    ASSERT_NO_FATAL_FAILURE(weighs(
        "gross", [this] { return swipesShip(QStringLiteral("255"), false); }, QStringLiteral("船毛重单"),
        "COM1 30500 stable", QStringLiteral("30.5 吨")));
    ASSERT_EQ(records().size(), 1u);
    EXPECT_EQ(field(records()[0], "arriveType"), "15船评铁");
    EXPECT_EQ(field(records()[0], "externalCode"), "L1");

    // From here on the delivery has a truck under way. The entry carries the L1 of the first
    // weighing, the card's serial number and the plate, which gives the exit something to match.
    transfer.answer("/api/delicer/detail/list", R"([{"id":"L1","idCard":"UID-1","carNo":"闽A12345"}])");
    ASSERT_NO_FATAL_FAILURE(weighs(
        "tare", [this] { return swipesShip(QStringLiteral("255"), false); }, QStringLiteral("船过磅单"),
        "COM1 12100 stable", QStringLiteral("12.1 吨")));
    // Still record 0: the exit completes the record of the entry. The same 12.1 must also reach
    // the internal-transfer back-end in the next check.
    EXPECT_EQ(field(records()[0], "leaveWeighAmount"), "12.1");
    EXPECT_EQ(JsonUtil::text(transfer.lastBody("/api/weigh/outShipWeight"), "tareWeight"), QStringLiteral("12.1"));
}

TEST_F(MainFormShipWeighing, PhaseTwoShipTripLeavesItsTareForTheNextTripOfTheShift) {
    // 256 typed in decimal is 00000100 in hex.
    cardBound("00000100", "UID-2", "二期", "1");
    ASSERT_NO_FATAL_FAILURE(weighs(
        "gross", [this] { return swipesShip(QStringLiteral("256"), false); }, QStringLiteral("船毛重单"),
        "COM1 30500 stable", QStringLiteral("30.5 吨")));
    ASSERT_EQ(records().size(), 1u);
    EXPECT_EQ(field(records()[0], "arriveType"), "42船销售");
    // The gross weighing alone leaves tFlag at 1; the later trip that is finished in one weighing
    // is expected to have 2.
    EXPECT_EQ(field(records()[0], "tFlag"), "1");

    // The exit's card is looked up in the phase-2 back-end, its phase with it.
    ASSERT_NO_FATAL_FAILURE(weighs(
        "tare", [this] { return swipesShip(QStringLiteral("256"), false); }, QStringLiteral("船过磅单"),
        "COM1 12100 stable", QStringLiteral("12.1 吨")));
    EXPECT_EQ(field(records()[0], "leaveWeighAmount"), "12.1");
    EXPECT_EQ(JsonUtil::text(pelta2.lastBody("/api/sys/leave_weigh"), "tareWeight"), QStringLiteral("12.1"));
    // The base fixture answers select_car with null, so the shift knows no tare for this truck and
    // the exit has to add the one it just weighed.
    const JsonUtil::Json shift = transfer.lastBody("/api/class/weigh/add");
    ASSERT_EQ(JsonUtil::text(shift, "tareWeigh"), QStringLiteral("12.1"));

    // The shift now knows the truck's tare: the next trip is one weighing.
    transfer.answer("/api/class/weigh/select_car",
                    R"({"id":"B2","carNumber":"闽A12345","tareWeigh":"12.1","useCount":"0"})");
    // A fresh card for the next trip, 257 being 00000101 in hex. The plate stays the same, and the
    // shift tare is kept by plate.
    cardBound("00000101", "UID-3", "二期", "1");
    // Only the loaded truck is weighed: 30.5 from the scale, 12.1 from the shift. The ticket is
    // therefore the final 船过磅单 at once, with no 船毛重单 before it.
    ASSERT_NO_FATAL_FAILURE(weighs(
        "next trip", [this] { return swipesShip(QStringLiteral("257"), true); }, QStringLiteral("船过磅单"),
        "COM1 30500 stable", QStringLiteral("30.5 吨")));
    // A second record, not a change to the first, which was closed by its own exit.
    ASSERT_EQ(records().size(), 2u);
    const Record next = records()[1];
    EXPECT_EQ(field(next, "tFlag"), "2");
    EXPECT_EQ(field(next, "leaveWeighAmount"), "12.1");
    // Using the shift tare is counted: select_car gave useCount 0, so the update must send 1.
    EXPECT_EQ(JsonUtil::text(transfer.lastBody("/api/class/weigh/update"), "useCount"), QStringLiteral("1"));
}

TEST_F(MainFormShipWeighing, PhaseTwoVehicleCardInAndOut) {
    // carType 0 marks a vehicle card and 1 a ship card. This one goes through the vehicle form,
    // although its phase-2 answer carries a delivery id as well.
    cardBound("000000FF", "UID-1", "二期", "0");
    ASSERT_NO_FATAL_FAILURE(weighs(
        "gross", [this] { return swipes(QStringLiteral("255"), false); }, QStringLiteral("内转毛重单"), "COM1 30500 stable",
        QStringLiteral("30.5 吨")));
    ASSERT_EQ(records().size(), 1u);
    EXPECT_EQ(field(records()[0], "arriveType"), "44内转发料");
    EXPECT_EQ(field(records()[0], "externalCode"), "IW1");

    // The exit prints 发料过磅单, not the 内转过磅单 one might expect after the 内转毛重单 of the entry.
    ASSERT_NO_FATAL_FAILURE(weighs(
        "tare", [this] { return swipes(QStringLiteral("255"), false); }, QStringLiteral("发料过磅单"), "COM1 12100 stable",
        QStringLiteral("12.1 吨")));
    EXPECT_EQ(field(records()[0], "leaveWeighAmount"), "12.1");
    // This call names the field inTareWeigh, whereas leave_weigh and outShipWeight use tareWeight.
    EXPECT_EQ(JsonUtil::text(pelta2.lastBody("/api/sys/inside/leave"), "inTareWeigh"), QStringLiteral("12.1"));
}

TEST_F(MainFormShipWeighing, TheCheckButtonsFormUnbindsACardAfterTheOperatorPassword) {
    UnitOrvane::ReprintPwd = QStringLiteral("14e1b600b1fd579f47433b88e8d85291"); // 123456, stored
    transfer.answer("/api/nfc/getAllNFC", "[" + boundCard("000000FF", "UID-1", "一期", "0") + "]");
    bool buttonHidden = false;
    int keypads = 0;
    // Has to be armed before the button is clicked: the click does not return while the modal form
    // is open, and the timer acts from inside that form's event loop.
    whenShown<TFrmNFCCheck>([](TFrmNFCCheck& d) { return d.edt_nfcIdNew->isEnabled(); },
                            [&](TFrmNFCCheck& d) {
                                // Looked at while the form is open, since the button is back on
                                // the screen once the click has returned.
                                buttonHidden = !form->BtnNFCCheck->isVisible();
                                QTest::keyClicks(d.edt_nfcIdNew, QStringLiteral("0000000255"));
                                QTest::keyClick(d.edt_nfcIdNew, Qt::Key_Return);
                                // Armed before BtnUnbind is clicked for the same reason. The two
                                // waits cannot take each other's window, because each casts the
                                // active modal widget to its own class.
                                whenShown<TFrmPasswordUpdate>([](TFrmPasswordUpdate&) { return true; },
                                                              [&](TFrmPasswordUpdate& keypad) {
                                                                  ++keypads;
                                                                  for (const QChar digit : QStringLiteral("123456")) {
                                                                      DialogTesting::tap(
                                                                          keypad.digitKeys[digit.digitValue()]);
                                                                  }
                                                                  DialogTesting::tap(keypad.BtnSave);
                                                                  // A keypad that did not accept the digits would stay
                                                                  // open and hold up the click on BtnUnbind; closing
                                                                  // it lets the test go on and fail at the message.
                                                                  if (keypad.isVisible()) {
                                                                      keypad.reject();
                                                                  }
                                                              });
                                d.BtnUnbind->click();
                                formMessage = d.edt_msgNfc->text();
                                // Ends the form's event loop, without which the click on
                                // BtnNFCCheck would not return.
                                d.reject();
                            });
    form->BtnNFCCheck->click();
    EXPECT_TRUE(buttonHidden);
    EXPECT_TRUE(form->BtnNFCCheck->isVisible());
    EXPECT_EQ(keypads, 1);
    EXPECT_TRUE(formMessage.endsWith(QStringLiteral("【解绑一期成功】"))) << formMessage.toStdString();
    EXPECT_EQ(transfer.server().count("/api/nfc/update"), 1);
}

} // namespace
